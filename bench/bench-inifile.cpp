// What the INI store costs on a typical small settings file and on a generated one of about
// 59 MB (10 000 sections of 100 keys, a million lines). Per file and step, the median over the
// rounds:
//   cold read      a new object reads 30 values right after the file's time stamp changed, as
//                  at a program start (the file's contents are the same);
//   warm read      the same with the file untouched since the last read;
//   same writes    30 writes of the values the file already holds;
//   changed writes 30 writes (10 on the large file) that each change a value;
//   form save      one form's 30 keys in one section, 5 of them changed, saved the way a form's
//                  state is saved.
// The files' time stamps are set an hour back before every round, as settings files written
// in an earlier session are. Last, the resident memory of the process.

#include "BenchFiles.h"
#include "BenchTiming.h"
#include "TIniFile.h"
#include "TIniFileBatch.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int LargeSections = 10'000;
constexpr int KeysPerSection = 100;
constexpr int Values = 30;
constexpr int ChangedInForm = 5;

struct Spot {
    QString section;
    QString key;
};

[[noreturn]] void Fail(const QString& what) {
    std::fprintf(stderr, "bench-inifile: %s\n", qPrintable(what));
    std::exit(1);
}

// A different time each call, so that a reader that keys on the time stamp must look again.
void SetOldTimeStamp(const QString& path, int round) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600 + round;
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
        Fail(QStringLiteral("cannot set the time of %1").arg(path));
}

QByteArray LargeIni() {
    QByteArray bytes;
    bytes.reserve(52 * LargeSections * KeysPerSection);
    for (int s = 0; s < LargeSections; ++s) {
        bytes += "[Section" + QByteArray::number(s) + "]\n";
        for (int k = 0; k < KeysPerSection; ++k)
            bytes += "Key" + QByteArray::number(k) + "=Folder value " + QByteArray::number(s) +
                     '/' + QByteArray::number(k) + " with some text to fill the line\n";
    }
    return bytes;
}

QByteArray SmallIni() {
    QByteArray bytes = "[frmMain]\n";
    for (int k = 0; k < Values; ++k)
        bytes += "Key" + QByteArray::number(k) + "=" + QByteArray::number(k * 17) + "\n";
    bytes += "\n[frmLog]\nWindowState=0\nTop=100\nLeft=200\nWidth=640\nHeight=480\n";
    return bytes;
}

std::vector<Spot> SpreadSpots(int sections) {
    std::vector<Spot> spots;
    for (int i = 0; i < Values; ++i)
        spots.push_back({QStringLiteral("Section%1").arg(i * sections / Values),
                         QStringLiteral("Key%1").arg(i * 37 % KeysPerSection)});
    return spots;
}

std::vector<Spot> FormSpots(const QString& section) {
    std::vector<Spot> spots;
    for (int k = 0; k < Values; ++k)
        spots.push_back({section, QStringLiteral("Key%1").arg(k)});
    return spots;
}

std::vector<QString> ReadValues(const QString& path, const std::vector<Spot>& spots) {
    const TIniFile ini(path);
    std::vector<QString> values;
    for (const Spot& spot : spots)
        values.push_back(ini.ReadString(spot.section, spot.key, QString()));
    return values;
}

void SaveFormLike(const QString& path, const std::vector<Spot>& spots,
                  const std::vector<QString>& values, int round) {
    TIniFile ini(path);
    TIniFileBatch batch(ini);
    for (std::size_t i = 0; i < spots.size(); ++i) {
        const bool changed = i < ChangedInForm;
        ini.WriteString(spots[i].section, spots[i].key,
                        changed ? QStringLiteral("form %1").arg(round) : values[i]);
    }
    batch.Commit();
}

struct Steps {
    std::vector<double> cold, warm, same, changed, form;
};

void MeasureRound(const QString& path, const std::vector<Spot>& spots,
                  const std::vector<Spot>& form, int changes, int round, Steps& steps) {
    SetOldTimeStamp(path, round);
    auto start = Clock::now();
    const std::vector<QString> values = ReadValues(path, spots);
    steps.cold.push_back(MsSince(start));

    start = Clock::now();
    if (ReadValues(path, spots) != values)
        Fail(QStringLiteral("a second read gave other values"));
    steps.warm.push_back(MsSince(start));

    start = Clock::now();
    {
        TIniFile ini(path);
        for (std::size_t i = 0; i < spots.size(); ++i)
            ini.WriteString(spots[i].section, spots[i].key, values[i]);
    }
    steps.same.push_back(MsSince(start));

    start = Clock::now();
    {
        TIniFile ini(path);
        for (int i = 0; i < changes; ++i)
            ini.WriteString(spots[i].section, spots[i].key, QStringLiteral("new %1").arg(round));
    }
    steps.changed.push_back(MsSince(start));

    SetOldTimeStamp(path, round);
    const std::vector<QString> formValues = ReadValues(path, form);
    start = Clock::now();
    SaveFormLike(path, form, formValues, round);
    steps.form.push_back(MsSince(start));
}

void Measure(const QString& path, const QByteArray& bytes, const std::vector<Spot>& spots,
             const std::vector<Spot>& form, int changes, int rounds) {
    if (const QString error = WriteAll(path, bytes, TWriteEnd::Flushed); !error.isEmpty())
        Fail(error);
    Steps steps;
    // Round 0 warms the page cache and the allocator and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        Steps one;
        MeasureRound(path, spots, form, changes, round, round == 0 ? one : steps);
    }
    std::printf("%10lld bytes, %2d rounds: cold read %d values %10.3f ms, warm read %10.3f ms, "
                "%d same writes %10.3f ms, %d changed writes %10.3f ms, form save %10.3f ms\n",
                static_cast<long long>(bytes.size()), rounds, Values, Median(steps.cold),
                Median(steps.warm), Values, Median(steps.same), changes, Median(steps.changed),
                Median(steps.form));
    std::fflush(stdout);
}

long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Beside the build rather than in /tmp, which may be a RAM disk where fsync costs nothing.
    QTemporaryDir folder(QCoreApplication::applicationDirPath() +
                         QStringLiteral("/../bench-inifile-XXXXXX"));
    if (!folder.isValid())
        Fail(QStringLiteral("cannot create a temporary folder: %1").arg(folder.errorString()));

    Measure(folder.filePath(QStringLiteral("small.ini")), SmallIni(),
            FormSpots(QStringLiteral("frmMain")), FormSpots(QStringLiteral("frmMain")), Values, 21);
    Measure(folder.filePath(QStringLiteral("large.ini")), LargeIni(), SpreadSpots(LargeSections),
            FormSpots(QStringLiteral("Section%1").arg(LargeSections / 2)), 10, 3);
    std::printf("resident %ld KiB\n", ResidentKiB());
    return 0;
}
