#pragma once

#include "BackupRecord.h"

#include <QList>
#include <QString>

// The backups in a backup root, as its folders and the records beside them tell: every folder
// <root>Thunderbird<N>/ and <root>Thunderbird<N>.partial/ (N in 0..99999, written without leading
// zeros), by ascending number, a finished folder before the unfinished one of the same number.
// Nothing else counts as a backup: not a link or a plain file with such a name, nor a record or a
// manifest without its folder.
class BackupList {
public:
    enum class State {
        // A record that lists no file left out.
        Complete,
        // A record that lists files of the profile that could not be copied.
        Incomplete,
        // A .partial folder: a backup cut off, or being written just now.
        Unfinished,
        // A folder without a record: made by hand or by a Pelliwick that kept none.
        NoRecord,
        // A folder whose record is there but cannot be read.
        UnreadableRecord,
    };

    struct Entry {
        int number = -1;
        // Full path, with a trailing delimiter.
        QString folder;
        State state = State::NoRecord;
        // Why the record cannot be read (UnreadableRecord only).
        QString why;
        // The record read (Complete and Incomplete only).
        BackupRecord record;
        qint64 files = 0;
        qint64 bytes = 0;
        // What deleting it would free (HeldOnlyHere); -1 when it cannot be told.
        qint64 bytesOnlyHere = -1;
        // Files and bytes were counted in the folder now, since no record says what it holds.
        bool counted = false;
        // The checksum manifest stands beside the folder.
        bool manifest = false;

        qint64 missing() const { return record.notCopied.size(); }
        bool verified() const { return record.verified.isValid(); }
    };

    static constexpr int HighestNumber = 99999;

    // Reads the root: absolute, with or without its trailing delimiter. Everything in it is
    // looked at through the root's descriptor without following links, so that a link in the
    // root never leads the listing elsewhere. Returns an empty text, or why the root cannot be
    // read.
    static QString Read(const QString& Root, QList<Entry>& Entries);
    // The same without measuring anything (files, bytes and bytesOnlyHere stay as the records
    // say, or 0 and -1): quick however many backups the root holds, for a check made every hour.
    static QString ReadRecords(const QString& Root, QList<Entry>& Entries);

    // Whether Name is that of a backup folder, and which: "Thunderbird<N>" or
    // "Thunderbird<N>.partial".
    static bool ParseFolderName(const QByteArray& Name, int& Number, bool& Unfinished);
};
