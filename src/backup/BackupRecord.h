#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// What is known of one backup beyond its folder, kept beside it as <root>Thunderbird<N>.json
// (never inside it, so that the folder stays identical to the profile): when it was made and from
// which profile, by which program, what it holds, what did not make it in, and the outcome of the
// last check of it against its manifest.
struct BackupRecord {
    struct Problem {
        QString path;
        QString reason;
    };

    // The format of the file; a reader refuses a newer one than it knows.
    static constexpr int Format = 1;

    int number = -1;
    QDateTime started;
    QDateTime ended;
    QString profile;
    QString program;
    // Whether it went on with the unfinished copy of an interrupted backup.
    bool resumed = false;
    qint64 files = 0;
    qint64 bytes = 0;
    qint64 folders = 0;
    qint64 links = 0;
    // The manifest's file name and the digest it uses.
    QString manifest;
    QString digest = QStringLiteral("sha256");
    // The file that tells what each profile file looked like when it was copied (BackupSources);
    // empty in a record of a Pelliwick that kept none, whose backup later ones cannot share.
    QString sources;
    // The earlier backup whose unchanged files this one shares (-1: none, a full copy), and how
    // many files and bytes it took over from it rather than copying them.
    int sharedWith = -1;
    qint64 filesShared = 0;
    qint64 bytesShared = 0;
    // The profile's items that are not in the backup, and items in it without all their metadata.
    QList<Problem> notCopied;
    QList<Problem> warnings;

    // The last verify: when, and how many files were found changed, missing, unreadable or extra
    // (all 0: intact). Not valid while the backup was never verified.
    QDateTime verified;
    qint64 verifiedChanged = 0;
    qint64 verifiedMissing = 0;
    qint64 verifiedUnreadable = 0;
    qint64 verifiedExtra = 0;
    // Which of how many subsets of the files the last verify checked (1 of 1: all of them).
    int verifiedSubset = 1;
    int verifiedSubsets = 1;

    // Every file of the profile made it in.
    bool complete() const { return notCopied.isEmpty(); }
    // Found damaged by its last verify.
    bool verifiedDamaged() const { return verified.isValid() && !verifiedIntact(); }
    bool verifiedIntact() const {
        return verifiedChanged + verifiedMissing + verifiedUnreadable + verifiedExtra == 0;
    }

    // "Thunderbird<N>.json"
    static QByteArray FileName(int Number);

    QByteArray toJson() const;
    // Returns an empty text, or why Json is not a record this program can read.
    static QString FromJson(const QByteArray& Json, BackupRecord& Record);

    // Reads or writes the record of Number in the open backup root RootFd. Load returns false
    // when there is no record or it cannot be read (Why says which). Save replaces the file whole
    // (ReplaceFileAt); Error, when given, gets the error number of a failure.
    static bool Load(int RootFd, int Number, BackupRecord& Record, QString* Why = nullptr);
    QString save(int RootFd, int* Error = nullptr) const;
};
