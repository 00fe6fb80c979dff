// What counting a profile before its backup costs: the count (one walk, no file contents read)
// against the copy of the same tree, on 30 000 files of 1-4 KB in 300 folders. Both run in this
// process on a warm cache, alternating, median of 9 rounds after a warm-up; the copy is not
// flushed, so the figure is the count's share of the copying itself. Last line "ratio R": count
// over copy; the goal is R < 0.10.

#include "BenchTiming.h"
#include "FolderTreeCopy.h"
#include "TreeSize.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

constexpr int Folders = 300;
constexpr int FilesPerFolder = 100;

TreeSize BuildTree(const QString& Root) {
    QRandomGenerator random(20261216);
    TreeSize tree;
    QByteArray data(4096, 0);
    for (int folder = 0; folder < Folders; ++folder) {
        const QString path = Root + QStringLiteral("/Mail/Folder%1.sbd").arg(folder);
        if (!QDir().mkpath(path))
            qFatal("Cannot create %s", qPrintable(path));
        for (int file = 0; file < FilesPerFolder; ++file) {
            const int size = int(random.bounded(1024, 4097));
            random.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
            QFile out(path + QStringLiteral("/Message%1").arg(file));
            if (!out.open(QIODevice::WriteOnly) || out.write(data.constData(), size) != size)
                qFatal("Cannot write in %s", qPrintable(path));
            ++tree.files;
            tree.bytes += size;
        }
    }
    return tree;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Beside the build: the disk the backups of a developer's machine go to, not a RAM-backed /tmp.
    QTemporaryDir work(QCoreApplication::applicationDirPath() +
                       QStringLiteral("/../bench-count-XXXXXX"));
    if (!work.isValid())
        qFatal("Cannot create a work folder");
    const QString profile = work.filePath(QStringLiteral("profile"));
    const TreeSize tree = BuildTree(profile);
    std::printf("tree: %lld files, %.1f MiB\n", static_cast<long long>(tree.files),
                double(tree.bytes) / (1 << 20));

    std::vector<double> counts;
    std::vector<double> copies;
    for (int round = 0; round <= 9; ++round) {
        auto start = Clock::now();
        const TreeSize counted = MeasureTree(profile);
        const double count = Seconds(Clock::now() - start);
        if (counted.files != tree.files || counted.bytes != tree.bytes)
            qFatal("The count found %lld files, %lld bytes", static_cast<long long>(counted.files),
                   static_cast<long long>(counted.bytes));
        const QString out = work.filePath(QStringLiteral("copy"));
        start = Clock::now();
        const TreeCopyResult copied = CopyFolderTree(profile, out);
        const double copy = Seconds(Clock::now() - start);
        if (copied.failed != 0 || copied.filesCopied != tree.files)
            qFatal("The copy failed");
        std::filesystem::remove_all(QFile::encodeName(out).toStdString());
        // The first round warms the cache and is not counted.
        if (round == 0)
            continue;
        counts.push_back(count);
        copies.push_back(copy);
        std::printf("round %d count %.4f s, copy %.4f s\n", round, count, copy);
    }
    std::printf("median count %.4f s, copy %.4f s\n", Median(counts), Median(copies));
    std::printf("ratio %.3f\n", Median(counts) / Median(copies));
    return 0;
}
