// Times the backup's tree copy against `cp -a` on the same profile-like tree, alternating the
// two, and prints the ratio of the medians last: "ratio R", where R <= 1.05 is the goal.

#include "FolderTreeCopy.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

struct Tree {
    qint64 files = 0;
    qint64 bytes = 0;
};

// The names Thunderbird gives mail folders and their summaries, the same in every account and
// sub-folder: the copy must not be fooled by names that repeat or have no dot.
const char* const FileNames[] = {"Inbox",  "Inbox.msf",  "Sent",     "Sent.msf",
                                 "Drafts", "Drafts.msf", "Trash",    "Trash.msf",
                                 "Junk",   "Junk.msf",   "Archives", "Archives.msf"};
const char* const FolderNames[] = {"INBOX.sbd", "Archives.sbd", "2023.sbd",   "2024.sbd",
                                   "Lists.sbd", "Work.sbd",     "Family.sbd", "Old.sbd"};

bool WriteFile(const QString& Path, const char* Data, qint64 Size) {
    QFile file(Path);
    return file.open(QIODevice::WriteOnly) && file.write(Data, Size) == Size;
}

Tree BuildTree(const QString& Root, int Small, int Big, int BigMb) {
    Tree tree;
    QRandomGenerator random(20240229);
    std::vector<quint32> words((size_t(8) << 20) / sizeof(quint32));
    random.fillRange(words.data(), words.size());
    const std::string_view noise(reinterpret_cast<const char*>(words.data()),
                                 words.size() * sizeof(quint32));

    constexpr int FilesPerFolder = int(std::size(FileNames));
    for (int i = 0; i < Small; ++i) {
        const int folderIndex = i / FilesPerFolder;
        QString folder = Root + QStringLiteral("/ImapMail/imap.server%1").arg(folderIndex % 4);
        for (int level = 0, rest = folderIndex / 4; level <= folderIndex % 4; ++level, rest /= 8)
            folder += u'/' + QLatin1String(FolderNames[rest % 8]);
        folder += QStringLiteral("/Folder%1.sbd").arg(folderIndex);
        if (i % FilesPerFolder == 0 && !QDir().mkpath(folder))
            qFatal("Cannot create %s", qPrintable(folder));
        const qint64 size = 1024 * random.bounded(1, 65);
        const qint64 offset = random.bounded(qint64(noise.size()) - size);
        if (!WriteFile(folder + u'/' + QLatin1String(FileNames[i % FilesPerFolder]),
                       noise.data() + offset, size))
            qFatal("Cannot write in %s", qPrintable(folder));
        ++tree.files;
        tree.bytes += size;
    }
    const QString local = Root + QStringLiteral("/Mail/Local Folders");
    QDir().mkpath(local);
    for (int i = 0; i < Big; ++i) {
        QFile file(local + QStringLiteral("/Big%1").arg(i));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("Cannot write %s", qPrintable(file.fileName()));
        const qint64 size = qint64(BigMb) << 20;
        for (qint64 done = 0; done < size;) {
            const qint64 block = std::min<qint64>(size - done, qint64(1) << 20);
            if (file.write(noise.data() + random.bounded(qint64(noise.size()) - block), block) !=
                block)
                qFatal("Cannot write %s", qPrintable(file.fileName()));
            done += block;
        }
        ++tree.files;
        tree.bytes += size;
    }
    return tree;
}

double Seconds(std::chrono::steady_clock::duration Elapsed) {
    return std::chrono::duration<double>(Elapsed).count();
}

double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    const size_t middle = Values.size() / 2;
    return Values.size() % 2 ? Values[middle] : (Values[middle - 1] + Values[middle]) / 2;
}

double TimeEngine(const QString& From, const QString& To, const Tree& Expected) {
    const auto start = std::chrono::steady_clock::now();
    const TreeCopyResult result = CopyFolderTree(From, To);
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    if (result.failed != 0 || result.filesCopied != Expected.files ||
        result.bytesCopied != Expected.bytes)
        qFatal("The engine copied %lld files, %lld bytes, %d failed",
               static_cast<long long>(result.filesCopied),
               static_cast<long long>(result.bytesCopied), result.failed);
    return seconds;
}

double TimeCp(const QString& From, const QString& To) {
    const auto start = std::chrono::steady_clock::now();
    const int exitCode = QProcess::execute(QStringLiteral("cp"),
                                           {QStringLiteral("-a"), QStringLiteral("--"), From, To});
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    if (exitCode != 0)
        qFatal("cp -a failed with %d", exitCode);
    return seconds;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Backup tree copy against cp -a on a profile-like tree."));
    parser.addHelpOption();
    const QCommandLineOption dirOption(
        QStringLiteral("dir"),
        QStringLiteral("Folder to work in (default: beside the build's bin folder)."),
        QStringLiteral("path"));
    const QCommandLineOption smallOption(QStringLiteral("small"),
                                         QStringLiteral("Small files, 1-64 KiB (3000)."),
                                         QStringLiteral("N"), QStringLiteral("3000"));
    const QCommandLineOption bigOption(QStringLiteral("big"), QStringLiteral("Big files (3)."),
                                       QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption bigMbOption(QStringLiteral("big-mb"),
                                         QStringLiteral("Size of each big file in MiB (300)."),
                                         QStringLiteral("M"), QStringLiteral("300"));
    const QCommandLineOption runsOption(QStringLiteral("runs"),
                                        QStringLiteral("Runs of each copier (5)."),
                                        QStringLiteral("R"), QStringLiteral("5"));
    parser.addOptions({dirOption, smallOption, bigOption, bigMbOption, runsOption});
    parser.process(app);

    const int small = parser.value(smallOption).toInt();
    const int big = parser.value(bigOption).toInt();
    const int bigMb = parser.value(bigMbOption).toInt();
    const int runs = std::max(1, parser.value(runsOption).toInt());
    // Beside the build by default: the same disk the developer builds on, not a RAM-backed /tmp.
    const QString base = parser.isSet(dirOption)
                             ? parser.value(dirOption)
                             : QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    QTemporaryDir work(base + QStringLiteral("/bench-backup-XXXXXX"));
    if (!work.isValid())
        qFatal("Cannot create a work folder in %s", qPrintable(base));

    const QString profile = work.filePath(QStringLiteral("profile"));
    const Tree tree = BuildTree(profile, small, big, bigMb);
    std::printf("tree: %lld files, %.1f MiB (%d small 1-64 KiB, %d x %d MiB) in %s\n",
                static_cast<long long>(tree.files), double(tree.bytes) / (1 << 20), small, big,
                bigMb, qPrintable(work.path()));

    std::vector<double> engine;
    std::vector<double> cp;
    for (int run = 1; run <= runs; ++run) {
        // Alternating who goes first keeps any warm-up or writeback from favouring one side.
        for (int turn = 0; turn < 2; ++turn) {
            const bool engineTurn = (turn == 0) == (run % 2 == 1);
            const QString out = work.filePath(QStringLiteral("out"));
            sync();
            const double seconds =
                engineTurn ? TimeEngine(profile, out, tree) : TimeCp(profile, out);
            (engineTurn ? engine : cp).push_back(seconds);
            std::printf("run %d %-7s %8.3f s\n", run, engineTurn ? "engine" : "cp -a", seconds);
            std::fflush(stdout);
            std::filesystem::remove_all(QFile::encodeName(out).toStdString());
        }
    }
    std::printf("median engine %.3f s, cp -a %.3f s\n", Median(engine), Median(cp));
    std::printf("ratio %.3f\n", Median(engine) / Median(cp));
    return 0;
}
