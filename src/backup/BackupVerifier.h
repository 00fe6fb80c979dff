#pragma once

#include "TreeCopyResult.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>

#include <atomic>
#include <functional>

// Checks a finished backup against its manifest: every file the manifest lists is read again from
// inside <root>Thunderbird<N>/ and its SHA-256 digest compared, and the regular files the folder
// holds beyond the manifest are named. Paths are resolved beneath the backup folder without
// following any symbolic link, so a link that found its way into a backup never leads a check
// (and its reads) elsewhere. The outcome is stored in the backup's record, when it has one.
class BackupVerifier {
public:
    enum class Outcome { Intact, Damaged, CannotCheck, Cancelled };

    struct Problem {
        enum class Kind { Changed, Missing, Unreadable, Extra };
        Kind kind = Kind::Changed;
        // Relative to the backup folder: the name's bytes, whatever their encoding.
        QByteArray path;
        // Why an unreadable file or folder could not be read; empty otherwise.
        QString reason;
    };

    // The index-th of count subsets of the manifest: the entries whose position in it, modulo
    // count, is index - 1. So count runs with index 1 to count check every entry once, whatever
    // machine they run on.
    struct Subset {
        int index = 1;
        int count = 1;
        bool whole() const { return count == 1; }
    };

    struct Options {
        Subset subset;
        // Called for each problem as soon as it is found: folders that cannot be listed first,
        // then the manifest's files in its order, extra files last.
        std::function<void(const Problem& problem)> onProblem;
        // The counts so far: files read count as copied, a name whose digest was already known
        // (another name of a file read before) or that could not be read as kept. Called after
        // each block and each file, not limited in rate.
        std::function<void(const TreeCopyResult& soFar)> onProgress;
        // Set (from any thread, or a signal handler), it stops the check between two blocks.
        const std::atomic<bool>* cancel = nullptr;
        // Resolve paths in one go with openat2 where the kernel has it. False takes them one
        // component at a time, as on kernels without it.
        bool kernelResolve = true;
    };

    struct Result {
        Outcome outcome = Outcome::CannotCheck;
        Subset subset;
        // Why the backup cannot be checked, in words for the user.
        QString whyNot;
        QList<Problem> problems;
        // The manifest's entries in the subset checked; how many were checked, and their bytes.
        qint64 entries = 0;
        qint64 filesChecked = 0;
        qint64 bytesChecked = 0;
        // What was actually read: a file with several names is read once.
        qint64 filesRead = 0;
        qint64 bytesRead = 0;
        // Empty when the outcome was stored in the backup's record; else why it was not.
        QString recordNote;

        qint64 count(Problem::Kind kind) const;
    };

    // Root: the backup root, with a trailing delimiter.
    BackupVerifier(const QString& Root, int Number);

    Result run(const Options& options) const;

    // One line for the user: "Backup Thunderbird3 is intact: 3,011 files, 3.4 GB checked.",
    // "Backup Thunderbird3, subset 2 of 3, is damaged: 1 changed, ...", or how far a cancelled
    // check went; why not for one that could not be made.
    QString summary(const Result& result, const QLocale& locale = QLocale()) const;

    // <root>Thunderbird<N>/, as the problems' paths are relative to it.
    QString folder() const;

private:
    QString FRoot;
    int FNumber;
};
