#pragma once

#include "BenchTiming.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

// The Thunderbird-like profile the benchmarks that run pelliwick-backup build, the way they stop
// when something goes wrong, and where they find the program and room to work.

struct Tree {
    qint64 files = 0;
    qint64 bytes = 0;
};

// A fatal stop skips destructors, and the trees are gigabytes on the build's disk: the work
// folder in use is removed by hand first.
inline QString WorkToRemove;

inline std::filesystem::path NativePath(const QString& Path) {
    return QFile::encodeName(Path).toStdString();
}

[[noreturn]] inline void Fail(const QString& Message) {
    if (!WorkToRemove.isEmpty()) {
        std::error_code ignored;
        std::filesystem::remove_all(NativePath(WorkToRemove), ignored);
    }
    qFatal("%s", qPrintable(Message));
}

inline void MakeFolder(const QString& Path) {
    if (!QDir().mkpath(Path))
        Fail(QStringLiteral("Cannot create ") + Path);
}

// Fresh random bytes for every block of every file: nothing repeats, so neither compression nor
// deduplication nor shared extents can make one side's copy cheaper than the other's, and no file
// is cheaper to read than another.
class RandomFiles {
public:
    explicit RandomFiles(quint32 Seed) : FRandom(Seed), FWords(BlockBytes / sizeof(quint32)) {}

    void write(const QString& Path, qint64 Size, Tree& Into) {
        QFile file(Path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            Fail(QStringLiteral("Cannot create ") + Path + QStringLiteral(": ") +
                 file.errorString());
        for (qint64 done = 0; done < Size;) {
            const qint64 block = std::min<qint64>(Size - done, BlockBytes);
            FRandom.fillRange(FWords.data(), qsizetype((block + 3) / 4));
            if (file.write(reinterpret_cast<const char*>(FWords.data()), block) != block)
                Fail(QStringLiteral("Cannot write ") + Path + QStringLiteral(": ") +
                     file.errorString());
            done += block;
        }
        ++Into.files;
        Into.bytes += Size;
    }

    int bounded(int Lowest, int Highest) { return FRandom.bounded(Lowest, Highest); }

private:
    static constexpr qint64 BlockBytes = qint64(1) << 20;
    QRandomGenerator FRandom;
    std::vector<quint32> FWords;
};

// The names Thunderbird gives mail folders and their summaries, the same in every account and
// sub-folder: the copy must not be fooled by names that repeat or have no dot.
inline constexpr const char* FileNames[] = {"Inbox",  "Inbox.msf",  "Sent",     "Sent.msf",
                                            "Drafts", "Drafts.msf", "Trash",    "Trash.msf",
                                            "Junk",   "Junk.msf",   "Archives", "Archives.msf"};
inline constexpr const char* FolderNames[] = {"INBOX.sbd", "Archives.sbd", "2023.sbd",   "2024.sbd",
                                              "Lists.sbd", "Work.sbd",     "Family.sbd", "Old.sbd"};

// Accounts with sub-folders nested up to four deep, 1-64 KiB mail files and summaries, and three
// big local mail files of 300 MiB, the kind that grow for years without being compacted.
inline Tree BuildThunderbird(RandomFiles& Random, const QString& Root, int Scale) {
    Tree tree;
    const int small = std::max(1, 3000 / Scale);
    constexpr int FilesPerFolder = int(std::size(FileNames));
    for (int i = 0; i < small; ++i) {
        const int folderIndex = i / FilesPerFolder;
        QString folder = Root + QStringLiteral("/ImapMail/imap.server%1").arg(folderIndex % 4);
        for (int level = 0, rest = folderIndex / 4; level <= folderIndex % 4; ++level, rest /= 8)
            folder += u'/' + QLatin1String(FolderNames[rest % 8]);
        folder += QStringLiteral("/Folder%1.sbd").arg(folderIndex);
        if (i % FilesPerFolder == 0)
            MakeFolder(folder);
        Random.write(folder + u'/' + QLatin1String(FileNames[i % FilesPerFolder]),
                     qint64(1024) * Random.bounded(1, 65), tree);
    }
    const QString local = Root + QStringLiteral("/Mail/Local Folders");
    MakeFolder(local);
    for (int i = 0; i < 3; ++i)
        Random.write(local + QStringLiteral("/Big%1").arg(i), (qint64(300) << 20) / Scale, tree);
    return tree;
}

// Both sides go through here, so each pays the same for starting a process. Their messages on
// standard error stay visible; the engine's status lines on standard output would only clutter
// the figures.
inline double RunTimed(const QString& Program, const QStringList& Arguments, int& ExitCode) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    const auto start = Clock::now();
    process.start(Program, Arguments);
    if (!process.waitForStarted(-1))
        Fail(QStringLiteral("Cannot start ") + Program + QStringLiteral(": ") +
             process.errorString());
    process.waitForFinished(-1);
    const double seconds = Seconds(Clock::now() - start);
    if (process.exitStatus() != QProcess::NormalExit)
        Fail(Program + QStringLiteral(" crashed: ") + process.errorString());
    ExitCode = process.exitCode();
    return seconds;
}

// The --rounds and --scale values, whole numbers of 1 or more; false, having said so, otherwise.
inline bool RoundsAndScale(const QCommandLineParser& Parser, const QCommandLineOption& Rounds,
                           const QCommandLineOption& Scale, int& RoundsValue, int& ScaleValue) {
    bool roundsOk = false;
    RoundsValue = Parser.value(Rounds).toInt(&roundsOk);
    bool scaleOk = false;
    ScaleValue = Parser.value(Scale).toInt(&scaleOk);
    if (roundsOk && RoundsValue >= 1 && scaleOk && ScaleValue >= 1)
        return true;
    std::fprintf(stderr, "--rounds and --scale take a whole number of 1 or more.\n");
    return false;
}

inline QCommandLineOption BackupProgramOption() {
    return QCommandLineOption(
        QStringLiteral("cli"),
        QStringLiteral("The pelliwick-backup to time (default: the one beside this program)."),
        QStringLiteral("path"));
}

inline QCommandLineOption WorkFolderOption() {
    return QCommandLineOption(
        QStringLiteral("dir"),
        QStringLiteral("Folder to work in (default: beside the build's bin folder)."),
        QStringLiteral("path"));
}

// The pelliwick-backup to run, absolute. Empty, once standard error says why, when there is no
// program there to run.
inline QString BackupProgram(const QCommandLineParser& Parser, const QCommandLineOption& Cli) {
    const QString cli = QFileInfo(Parser.isSet(Cli) ? Parser.value(Cli)
                                                    : QCoreApplication::applicationDirPath() +
                                                          QStringLiteral("/pelliwick-backup"))
                            .absoluteFilePath();
    if (!QFileInfo(cli).isExecutable()) {
        std::fprintf(stderr, "No pelliwick-backup at %s: build it, or give --cli.\n",
                     qPrintable(cli));
        return {};
    }
    return cli;
}

// Beside the build by default: the same disk the developer builds on, not a RAM-backed /tmp.
// Absolute, as pelliwick-backup refuses a relative backup root.
inline QString WorkFolder(const QCommandLineParser& Parser, const QCommandLineOption& Dir) {
    return QDir(Parser.isSet(Dir) ? Parser.value(Dir)
                                  : QCoreApplication::applicationDirPath() + QStringLiteral("/.."))
        .absolutePath();
}
