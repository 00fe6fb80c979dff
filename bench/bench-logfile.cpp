// Saves and loads RAM logs of 10 thousand and 1 million lines of the shared line mix, and writes
// and reads the same bytes with one plain buffered QFile write and readAll, alternating the two
// in every round so that both meet the same page cache and disk state. The log's save waits until
// its file is on the disk, so the plain write does too: both sides pay for the same fsync. Prints
// per size the median times and the save and load ratios (log over plain), and last "ratio R": the
// worse of the two at 1 million lines. A log file that costs little more than its bytes keeps R
// under 1.25.
//
// Under each size a second line gives the median CPU time of the same four steps and the page
// faults each took. On a shared machine the CPU time is the steadier figure where the wall time
// also counts the wait for a processor, and the faults show what fresh memory cost: in a virtual
// machine a fault can cost more than the bytes it maps take to decode.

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
#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#endif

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

// Minor page faults of this thread so far; 0 where the system does not count them per thread.
double PageFaults() {
#if defined(Q_OS_LINUX)
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_minflt);
#else
    return 0;
#endif
}

// One step's wall time, CPU time and page faults over the rounds.
struct Step {
    std::vector<double> wall, cpu, faults;

    template <typename Work> void Time(Work&& work) {
        const double faultsBefore = PageFaults();
        const double cpuStart = ThreadNs();
        const auto start = Clock::now();
        work();
        wall.push_back(MsSince(start));
        cpu.push_back(ThreadMsSince(cpuStart));
        faults.push_back(PageFaults() - faultsBefore);
    }
    void DropWarmUp() {
        wall.clear();
        cpu.clear();
        faults.clear();
    }
};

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

    Step save, write, load, read;
    // Round 0 warms the caches and the allocator and is not counted.
    for (int round = 0; round <= Rounds; ++round) {
        // Which of the pair goes first alternates, so neither always follows the other's work.
        const bool logFirst = round % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == logFirst) {
                save.Time([&] { log->SaveToFile(logPath); });
                // Constructed and destroyed outside the timing: only the load itself counts.
                auto loaded = std::make_unique<TRamLog>(false);
                bool ok = false;
                load.Time([&] { ok = loaded->LoadFromFile(logPath); });
                if (!ok || loaded->Count() != Lines)
                    Fail(QStringLiteral("the saved log did not load back"));
            } else {
                QString error;
                // On the disk, as the log's save leaves its file.
                write.Time([&] { error = WriteAll(plainPath, bytes, TWriteEnd::OnDisk); });
                if (!error.isEmpty())
                    Fail(error);
                qsizetype back = 0;
                read.Time([&] { back = ReadAll(plainPath).size(); });
                if (back != bytes.size())
                    Fail(QStringLiteral("the plain file did not read back"));
            }
        }
        if (round == 0)
            for (Step* step : {&save, &write, &load, &read})
                step->DropWarmUp();
    }
    const Result wall{Median(save.wall), Median(write.wall), Median(load.wall), Median(read.wall)};
    std::printf("%9d lines, %10lld bytes: save %9.3f ms, write %9.3f ms, save ratio %6.3f; "
                "load %9.3f ms, read %9.3f ms, load ratio %6.3f\n",
                Lines, static_cast<long long>(bytes.size()), wall.save, wall.write,
                wall.save / wall.write, wall.load, wall.read, wall.load / wall.read);
    std::printf("%33s cpu  save %9.3f ms, write %9.3f ms, save ratio %6.3f; "
                "load %9.3f ms, read %9.3f ms, load ratio %6.3f\n",
                "", Median(save.cpu), Median(write.cpu), Median(save.cpu) / Median(write.cpu),
                Median(load.cpu), Median(read.cpu), Median(load.cpu) / Median(read.cpu));
    std::printf("%33s page faults  save %.0f, write %.0f, load %.0f, read %.0f\n", "",
                Median(save.faults), Median(write.faults), Median(load.faults),
                Median(read.faults));
    std::fflush(stdout);
    return wall;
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
