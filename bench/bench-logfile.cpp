// Saves and loads RAM logs of 10 thousand and 1 million lines of the shared line mix, and writes
// and reads the same bytes with one plain buffered QFile write and readAll, alternating the two
// in every round so that both meet the same page cache and disk state. The log's save waits until
// its file is on the disk, so the plain write does too: both sides pay for the same fsync. Prints
// per size the median times and the save and load ratios (log over plain), and last "ratio R": the
// worse of the two at 1 million lines. A log file that costs little more than its bytes keeps R
// under 1.25.

#include "BenchFiles.h"
#include "BenchLogLine.h"
#include "BenchTiming.h"
#include "TRamLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

[[noreturn]] void Fail(const QString& what) {
    std::fprintf(stderr, "bench-logfile: %s\n", qPrintable(what));
    std::exit(1);
}

std::unique_ptr<TRamLog> MakeLog(int Lines) {
    auto log = std::make_unique<TRamLog>(false);
    const QString prefix = QStringLiteral("Copied ImapMail/imap.example.com/INBOX.sbd/Folder");
    const QString suffix = QStringLiteral("/Inbox.msf");
    for (int i = 0; i < Lines; ++i)
        LogLine(*log, i, prefix + QString::number(i) + suffix);
    return log;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

struct Result {
    double save = 0;
    double write = 0;
    double load = 0;
    double read = 0;
};

Result Measure(const QTemporaryDir& folder, int Lines, int Rounds) {
    const QString logPath = folder.filePath(QStringLiteral("log.bin"));
    const QString plainPath = folder.filePath(QStringLiteral("plain.bin"));
    const auto log = MakeLog(Lines);
    log->SaveToFile(logPath);
    const QByteArray bytes = ReadAll(logPath);

    std::vector<double> saves, writes, loads, reads;
    // Round 0 warms the caches and the allocator and is not counted.
    for (int round = 0; round <= Rounds; ++round) {
        // Which of the pair goes first alternates, so neither always follows the other's work.
        const bool logFirst = round % 2 == 0;
        double save = 0, write = 0, load = 0, read = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == logFirst) {
                auto start = Clock::now();
                log->SaveToFile(logPath);
                save = MsSince(start);
                // Constructed and destroyed outside the timing: only the load itself counts.
                auto loaded = std::make_unique<TRamLog>(false);
                start = Clock::now();
                const bool ok = loaded->LoadFromFile(logPath);
                load = MsSince(start);
                if (!ok || loaded->Count() != Lines)
                    Fail(QStringLiteral("the saved log did not load back"));
            } else {
                auto start = Clock::now();
                // On the disk, as the log's save leaves its file.
                const QString error = WriteAll(plainPath, bytes, TWriteEnd::OnDisk);
                write = MsSince(start);
                if (!error.isEmpty())
                    Fail(error);
                start = Clock::now();
                const QByteArray back = ReadAll(plainPath);
                read = MsSince(start);
                if (back.size() != bytes.size())
                    Fail(QStringLiteral("the plain file did not read back"));
            }
        }
        if (round == 0)
            continue;
        saves.push_back(save);
        writes.push_back(write);
        loads.push_back(load);
        reads.push_back(read);
    }
    std::printf("%9d lines, %10lld bytes: save %9.3f ms, write %9.3f ms, save ratio %6.3f; "
                "load %9.3f ms, read %9.3f ms, load ratio %6.3f\n",
                Lines, static_cast<long long>(bytes.size()), Median(saves), Median(writes),
                Median(saves) / Median(writes), Median(loads), Median(reads),
                Median(loads) / Median(reads));
    std::fflush(stdout);
    return {Median(saves), Median(writes), Median(loads), Median(reads)};
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Beside the build rather than in /tmp, which may be a RAM disk with other costs.
    QTemporaryDir folder(QCoreApplication::applicationDirPath() +
                         QStringLiteral("/../bench-logfile-XXXXXX"));
    if (!folder.isValid())
        Fail(QStringLiteral("cannot create a temporary folder: %1").arg(folder.errorString()));

    Measure(folder, 10'000, 21);
    const Result large = Measure(folder, 1'000'000, 7);
    std::printf("ratio %.3f\n", std::max(large.save / large.write, large.load / large.read));
    return 0;
}
