// Times the command-line backup, pelliwick-backup, against `cp -a` followed by `sync -f` on three
// trees: a Thunderbird-like profile, many small files, and two big files. Both sides are child
// processes started the same way, and both end with their data on disk, so the figure compares
// like with like; `cp -a` alone is printed too, for reference. Each shape gets a warm-up round and
// then rounds that alternate who goes first; its figure is "ratio R", the median of the per-round
// ratios, which keeps one slow round from moving it; R <= 1.0 is the goal.
//
// A fourth shape, repeat, times backups that follow an earlier one in the same root: a full
// backup, a repeat of the unchanged profile and a repeat after 1% of its files changed, against
// `rsync -a --link-dest` followed by `sync -f`, and adds up the room the unchanged repeat took on
// the disk. Where an XFS image can be made and mounted, it also counts the blocks that each repeat
// wrote on a file system that can clone. Each of its figures has a goal of its own.
//
// The last lines name the figure furthest from its goal and give "worst ratio R", the largest of
// the figures each divided by its goal: R <= 1.0 when every goal is met.

#include "BenchDiskUse.h"
#include "BenchFiles.h"
#include "BenchProfileTree.h"
#include "BenchTiming.h"
#include "BenchXfsImage.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

struct RoundTimes {
    double engine = 0;
    double cpSync = 0;
    double cp = 0;
    // The restore of the engine's backup as a new profile; 0 when the shape times none.
    double restore = 0;
};

// Where the cost per file shows: 30 000 files of 1-4 KiB in 300 folders.
Tree BuildSmall(RandomFiles& Random, const QString& Root, int Scale) {
    Tree tree;
    const int files = std::max(1, 30000 / Scale);
    const int folders = std::max(1, 300 / Scale);
    const int perFolder = (files + folders - 1) / folders;
    for (int i = 0; i < files; ++i) {
        const QString folder = Root + QStringLiteral("/Folder%1").arg(i / perFolder);
        if (i % perFolder == 0)
            MakeFolder(folder);
        Random.write(folder + QStringLiteral("/File%1").arg(i % perFolder),
                     Random.bounded(1024, 4097), tree);
    }
    return tree;
}

// Where the cost per byte shows: two files of 1.5 GiB.
Tree BuildBig(RandomFiles& Random, const QString& Root, int Scale) {
    Tree tree;
    MakeFolder(Root);
    for (int i = 0; i < 2; ++i)
        Random.write(Root + QStringLiteral("/Big%1").arg(i), (qint64(1536) << 20) / Scale, tree);
    return tree;
}

// A figure a shape gives, with its goal: Value below Goal, or at most Goal, as Relation says.
struct Figure {
    QString name;
    double value = 0;
    const char* relation = "<=";
    double goal = 1;
    bool bytes = false;

    QString text() const {
        return bytes ? QString::number(qint64(value)) : QString::number(value, 'f', 3);
    }
    QString goalText() const {
        return QLatin1String(relation) + u' ' + QString::number(goal, 'g', 12);
    }
};

struct Shape;
using RunFunction = std::vector<Figure> (*)(const Shape&, const QString& Base, const QString& Cli,
                                            int Rounds, int Scale);

struct Shape {
    const char* name;
    const char* letter;
    Tree (*build)(RandomFiles&, const QString&, int);
    RunFunction run;
};

// Regular files and their bytes under Root, to check a copy was whole before its time counts.
Tree Walk(const QString& Root) {
    namespace fs = std::filesystem;
    Tree tree;
    std::error_code error;
    for (fs::recursive_directory_iterator it(NativePath(Root), error), end; !error && it != end;
         it.increment(error)) {
        if (it->symlink_status(error).type() != fs::file_type::regular)
            continue;
        const std::uintmax_t size = it->file_size(error);
        if (error)
            break;
        ++tree.files;
        tree.bytes += qint64(size);
    }
    if (error)
        Fail(QStringLiteral("Cannot walk ") + Root + QStringLiteral(": ") +
             QString::fromStdString(error.message()));
    return tree;
}

void Check(const QString& Who, const QString& Root, const Tree& Expected) {
    if (!QFileInfo::exists(Root))
        Fail(Who + QStringLiteral(" left nothing at ") + Root);
    const Tree found = Walk(Root);
    if (found.files != Expected.files || found.bytes != Expected.bytes)
        Fail(Who + QStringLiteral(" left %1 files, %2 bytes in %3; the profile has %4 files, %5 "
                                  "bytes")
                       .arg(found.files)
                       .arg(found.bytes)
                       .arg(Root)
                       .arg(Expected.files)
                       .arg(Expected.bytes));
}

void Remove(const QString& Path) {
    std::error_code error;
    std::filesystem::remove_all(NativePath(Path), error);
    if (error)
        Fail(QStringLiteral("Cannot remove ") + Path + QStringLiteral(": ") +
             QString::fromStdString(error.message()));
}

struct Bench {
    QString cli;
    QString profile;
    QString work;
    Tree tree;
    bool timesRestore = false;

    double timeEngine(int Round, double& Restore) const {
        const QString root = work + QStringLiteral("/out-engine-%1").arg(Round);
        // Data from the copy before, still being written back, is not this copy's to pay for.
        sync();
        int exitCode = 0;
        const double seconds = RunTimed(cli, {profile, root, QStringLiteral("1")}, exitCode);
        if (exitCode != 0)
            Fail(QStringLiteral("pelliwick-backup exited with %1").arg(exitCode));
        // The manifest and the record sit beside the backup folder, not in it.
        Check(QStringLiteral("pelliwick-backup"), root + QStringLiteral("/Thunderbird1"), tree);
        if (timesRestore)
            Restore = timeRestore(Round, root);
        Remove(root);
        return seconds;
    }

    // Restores the backup in Root as a new profile of a Thunderbird folder of its own.
    double timeRestore(int Round, const QString& Root) const {
        const QString thunderbird = work + QStringLiteral("/thunderbird-%1").arg(Round);
        MakeFolder(thunderbird);
        QFile ini(thunderbird + QStringLiteral("/profiles.ini"));
        if (!ini.open(QIODevice::WriteOnly) ||
            ini.write("[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\n"
                      "IsRelative=1\nPath=a1b2c3d4.default\nDefault=1\n") < 0)
            Fail(QStringLiteral("Cannot write ") + ini.fileName());
        ini.close();
        sync();
        int exitCode = 0;
        const double seconds =
            RunTimed(cli,
                     {QStringLiteral("--restore"), Root, QStringLiteral("1"),
                      QStringLiteral("--as-new-profile"), QStringLiteral("restored"),
                      QStringLiteral("--thunderbird-folder"), thunderbird},
                     exitCode);
        if (exitCode != 0)
            Fail(QStringLiteral("pelliwick-backup --restore exited with %1").arg(exitCode));
        Remove(thunderbird);
        return seconds;
    }

    void timeCp(int Round, RoundTimes& Times) const {
        const QString out = work + QStringLiteral("/out-cp-%1").arg(Round);
        sync();
        int exitCode = 0;
        Times.cp = RunTimed(QStringLiteral("cp"),
                            {QStringLiteral("-a"), QStringLiteral("--"), profile, out}, exitCode);
        if (exitCode != 0)
            Fail(QStringLiteral("cp -a exited with %1").arg(exitCode));
        // Only the file system of the copy, as the engine flushes only what it wrote.
        Times.cpSync =
            Times.cp + RunTimed(QStringLiteral("sync"),
                                {QStringLiteral("-f"), QStringLiteral("--"), out}, exitCode);
        if (exitCode != 0)
            Fail(QStringLiteral("sync -f exited with %1").arg(exitCode));
        Check(QStringLiteral("cp -a"), out, tree);
        Remove(out);
    }

    RoundTimes round(int Round) const {
        RoundTimes times;
        // Whoever goes second finds caches and the disk as the first left them: taking turns keeps
        // that from favouring one side.
        if (Round % 2 == 1) {
            times.engine = timeEngine(Round, times.restore);
            timeCp(Round, times);
        } else {
            timeCp(Round, times);
            times.engine = timeEngine(Round, times.restore);
        }
        return times;
    }
};

// Unlike the shared Median in BenchTiming.h, an even count (--rounds may be even) gives the mean
// of the two middle values.
double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    const size_t middle = Values.size() / 2;
    return Values.size() % 2 ? Values[middle] : (Values[middle - 1] + Values[middle]) / 2;
}

void PrintRound(const char* Shape, const QString& Round, const RoundTimes& Times) {
    std::printf("%s %s engine %.3f s, cp -a+sync %.3f s, cp -a %.3f s, ratio %.3f", Shape,
                qPrintable(Round), Times.engine, Times.cpSync, Times.cp,
                Times.engine / Times.cpSync);
    if (Times.restore > 0)
        std::printf(", restore %.3f s", Times.restore);
    std::printf("\n");
    std::fflush(stdout);
}

// Makes the work folder of a shape, removed when Work ends, and builds the shape's profile in it
// for Bench.
template <typename Timed>
void BuildShape(QTemporaryDir& Work, const QString& Base, const Shape& What, const QString& Cli,
                int Scale, Timed& Bench) {
    if (!Work.isValid())
        Fail(QStringLiteral("Cannot create a work folder in ") + Base);
    WorkToRemove = Work.path();
    Bench.cli = Cli;
    Bench.work = Work.path();
    Bench.profile = Work.filePath(QStringLiteral("profile"));
    std::printf("%s: building the tree in %s\n", What.name, qPrintable(Work.path()));
    std::fflush(stdout);
    RandomFiles random(20240229);
    Bench.tree = What.build(random, Bench.profile, Scale);
    sync();
}

// Runs one shape in a work folder of its own, removed before the next shape is built, and
// returns its ratio, whose goal is 1.0.
std::vector<Figure> RunShape(const Shape& What, const QString& Base, const QString& Cli, int Rounds,
                             int Scale) {
    QTemporaryDir work(Base + QStringLiteral("/bench-backup-XXXXXX"));
    Bench bench;
    BuildShape(work, Base, What, Cli, Scale, bench);
    // The restore of a Thunderbird-like backup is timed too: it must cost no more than a backup.
    bench.timesRestore = What.build == BuildThunderbird;
    std::printf("%s: %lld files, %.1f MiB\n", What.name, static_cast<long long>(bench.tree.files),
                double(bench.tree.bytes) / (1 << 20));
    std::fflush(stdout);

    PrintRound(What.name, QStringLiteral("warm-up"), bench.round(0));
    std::vector<double> engine;
    std::vector<double> cpSync;
    std::vector<double> cp;
    std::vector<double> ratio;
    std::vector<double> ratioCp;
    std::vector<double> ratioRestore;
    for (int round = 1; round <= Rounds; ++round) {
        const RoundTimes times = bench.round(round);
        PrintRound(What.name, QString::number(round), times);
        engine.push_back(times.engine);
        cpSync.push_back(times.cpSync);
        cp.push_back(times.cp);
        ratio.push_back(times.engine / times.cpSync);
        ratioCp.push_back(times.engine / times.cp);
        ratioRestore.push_back(times.restore / times.cpSync);
    }
    std::printf("median engine %.3f s, cp -a+sync %.3f s, cp -a %.3f s\n", Median(engine),
                Median(cpSync), Median(cp));
    std::printf("ratio vs cp -a: %.3f\n", Median(ratioCp));
    std::printf("ratio %.3f\n", Median(ratio));
    std::vector<Figure> figures{{QLatin1String(What.name), Median(ratio)}};
    if (bench.timesRestore) {
        std::printf("restore ratio %.3f (restore as a new profile / cp -a+sync)\n",
                    Median(ratioRestore));
        // Against its own goal: no dearer than the backup of the same tree.
        figures.push_back({QLatin1String(What.name) + QStringLiteral(" restore"),
                           Median(ratioRestore), "<=", Median(ratio)});
    }
    std::fflush(stdout);
    WorkToRemove.clear();
    return figures;
}

// The Thunderbird-like profile with a POP account beside it, whose six mail files of 300 MiB each
// bring it to about 3 GB, the size of a profile that has kept its mail for years.
Tree BuildRepeatProfile(RandomFiles& Random, const QString& Root, int Scale) {
    Tree tree = BuildThunderbird(Random, Root, Scale);
    const QString account = Root + QStringLiteral("/Mail/pop.server");
    MakeFolder(account);
    for (size_t i = 0; i < std::size(FileNames); i += 2)
        Random.write(account + u'/' + QLatin1String(FileNames[i]), (qint64(300) << 20) / Scale,
                     tree);
    return tree;
}

// Sets the file's modification time, to the nanosecond.
void SetModified(const QString& Path, std::filesystem::file_time_type Time) {
    std::error_code error;
    std::filesystem::last_write_time(NativePath(Path), Time, error);
    if (error)
        Fail(QStringLiteral("Cannot set the time of ") + Path + QStringLiteral(": ") +
             QString::fromStdString(error.message()));
}

std::filesystem::file_time_type Modified(const QString& Path) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(NativePath(Path), error);
    if (error)
        Fail(QStringLiteral("Cannot read the time of ") + Path + QStringLiteral(": ") +
             QString::fromStdString(error.message()));
    return time;
}

// Reads Size bytes at From, or to the end when Size is negative.
QByteArray ReadPart(const QString& Path, qint64 From = 0, qint64 Size = -1) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(From))
        Fail(QStringLiteral("Cannot read ") + Path + QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = Size < 0 ? file.readAll() : file.read(Size);
    if (Size >= 0 && bytes.size() != Size)
        Fail(QStringLiteral("Cannot read ") + Path + QStringLiteral(": ") + file.errorString());
    return bytes;
}

// What changes between the second and the third backup of a round: the largest file, a local
// mail file, grows by 1 MiB as mail arrives, and 30 files of at most 64 KiB, 1% of the profile's
// files, get new bytes of the same size, as Thunderbird rewrites its summaries; each file then
// reads a minute newer than it did. With --scale N both are N times less. undo() puts back every
// byte and time, so that each round backs up the same profile.
struct ProfileChange {
    static constexpr int SmallFiles = 30;
    static constexpr qint64 AddedBytes = qint64(1) << 20;
    static constexpr std::chrono::minutes Later{1};

    struct Saved {
        QString path;
        QByteArray bytes;
        std::filesystem::file_time_type modified;
    };

    QString profile;
    QString big;
    qint64 bigSize = 0;
    std::filesystem::file_time_type bigModified;
    qint64 added = 0;
    std::vector<Saved> small;
    QRandomGenerator random{20240301};

    // Picks the files: the largest, and small ones spread evenly over the profile's names.
    ProfileChange(const QString& Profile, int Scale) : profile(Profile), added(AddedBytes / Scale) {
        namespace fs = std::filesystem;
        std::vector<std::pair<QString, qint64>> files;
        std::error_code error;
        for (fs::recursive_directory_iterator it(NativePath(Profile), error), end;
             !error && it != end; it.increment(error))
            if (it->symlink_status(error).type() == fs::file_type::regular)
                files.emplace_back(QFile::decodeName(it->path().c_str()),
                                   qint64(it->file_size(error)));
        if (error)
            Fail(QStringLiteral("Cannot walk ") + Profile + QStringLiteral(": ") +
                 QString::fromStdString(error.message()));
        std::sort(files.begin(), files.end());
        std::vector<QString> candidates;
        for (const auto& [path, size] : files) {
            if (size > bigSize) {
                big = path;
                bigSize = size;
            }
            if (size <= (qint64(64) << 10))
                candidates.push_back(path);
        }
        const size_t count = std::min(candidates.size(), size_t(std::max(1, SmallFiles / Scale)));
        if (big.isEmpty() || count == 0)
            Fail(QStringLiteral("The profile in ") + Profile +
                 QStringLiteral(" has no file to change"));
        for (size_t i = 0; i < count; ++i) {
            const QString& path = candidates[i * candidates.size() / count];
            small.push_back({path, ReadPart(path), Modified(path)});
        }
        bigModified = Modified(big);
    }

    qint64 changedBytes() const {
        qint64 bytes = added;
        for (const Saved& file : small)
            bytes += file.bytes.size();
        return bytes;
    }

    Tree changedTree(const Tree& Unchanged) const {
        return {Unchanged.files, Unchanged.bytes + added};
    }

    QByteArray randomBytes(qint64 Size) {
        QByteArray bytes((Size + 3) / 4 * 4, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        bytes.truncate(Size);
        return bytes;
    }

    void apply() {
        for (const Saved& file : small) {
            const QString failure =
                WriteAll(file.path, randomBytes(file.bytes.size()), TWriteEnd::Flushed);
            if (!failure.isEmpty())
                Fail(failure);
            SetModified(file.path, file.modified + Later);
        }
        QFile file(big);
        const QByteArray tail = randomBytes(added);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) ||
            file.write(tail) != tail.size() || !file.flush())
            Fail(QStringLiteral("Cannot add to ") + big + QStringLiteral(": ") +
                 file.errorString());
        file.close();
        SetModified(big, bigModified + Later);
    }

    void undo() {
        for (const Saved& file : small) {
            const QString failure = WriteAll(file.path, file.bytes, TWriteEnd::Flushed);
            if (!failure.isEmpty())
                Fail(failure);
            SetModified(file.path, file.modified);
        }
        std::error_code error;
        std::filesystem::resize_file(NativePath(big), std::uintmax_t(bigSize), error);
        if (error)
            Fail(QStringLiteral("Cannot shorten ") + big + QStringLiteral(": ") +
                 QString::fromStdString(error.message()));
        SetModified(big, bigModified);
    }

    // A copy whose changed files kept their old bytes has the right size all the same: their
    // bytes are compared with the profile's, the small files whole and the big one's new end.
    void check(const QString& Who, const QString& Copy) const {
        const QDir from(profile);
        for (const Saved& file : small) {
            const QString copied = Copy + u'/' + from.relativeFilePath(file.path);
            if (ReadPart(copied) != ReadPart(file.path))
                Fail(Who + QStringLiteral(" kept the old bytes of ") + copied);
        }
        const QString copied = Copy + u'/' + from.relativeFilePath(big);
        if (QFileInfo(copied).size() != bigSize + added ||
            ReadPart(copied, bigSize, added) != ReadPart(big, bigSize, added))
            Fail(Who + QStringLiteral(" did not copy the new end of ") + copied);
    }
};

struct RepeatTimes {
    double full = 0;
    double unchanged = 0;
    double changed = 0;
    double rsyncUnchanged = 0;
    double rsyncChanged = 0;
    NewRoom room;      // what the unchanged repeat added to its root
    NewRoom rsyncRoom; // and what rsync's did
};

// Runs Engine then Rsync, or the other way round: whoever goes second finds caches and the disk
// as the first left them, and taking turns keeps that from favouring one side.
template <typename TEngine, typename TRsync>
void InTurn(bool EngineFirst, TEngine Engine, TRsync Rsync) {
    if (EngineFirst) {
        Engine();
        Rsync();
    } else {
        Rsync();
        Engine();
    }
}

struct RepeatBench {
    QString cli;
    QString profile;
    QString work;
    Tree tree;
    ProfileChange* change = nullptr;

    // pelliwick-backup of the profile into Root as backup Number, whole as Expected says.
    double backup(const QString& Root, int Number, const Tree& Expected) const {
        sync();
        int exitCode = 0;
        const double seconds = RunTimed(cli, {profile, Root, QString::number(Number)}, exitCode);
        if (exitCode != 0)
            Fail(QStringLiteral("pelliwick-backup exited with %1").arg(exitCode));
        Check(QStringLiteral("pelliwick-backup"),
              Root + QStringLiteral("/Thunderbird%1").arg(Number), Expected);
        return seconds;
    }

    // rsync -a of the profile into Root/Number, hard-linking what is unchanged since
    // Root/Number-1 when that is there, then sync -f of the copy's file system.
    double rsync(const QString& Root, int Number, const Tree& Expected) const {
        const QString out = Root + QStringLiteral("/%1").arg(Number);
        MakeFolder(Root);
        QStringList arguments{QStringLiteral("-a")};
        if (Number > 1)
            arguments << QStringLiteral("--link-dest=") + Root +
                             QStringLiteral("/%1").arg(Number - 1);
        arguments << QStringLiteral("--") << profile + u'/' << out + u'/';
        sync();
        int exitCode = 0;
        double seconds = RunTimed(QStringLiteral("rsync"), arguments, exitCode);
        if (exitCode != 0)
            Fail(QStringLiteral("rsync -a exited with %1").arg(exitCode));
        seconds += RunTimed(QStringLiteral("sync"),
                            {QStringLiteral("-f"), QStringLiteral("--"), out}, exitCode);
        if (exitCode != 0)
            Fail(QStringLiteral("sync -f exited with %1").arg(exitCode));
        Check(QStringLiteral("rsync -a"), out, Expected);
        return seconds;
    }

    RepeatTimes round(int Round) const {
        const QString engineRoot = work + QStringLiteral("/out-engine-%1").arg(Round);
        const QString rsyncRoot = work + QStringLiteral("/out-rsync-%1").arg(Round);
        const bool engineFirst = Round % 2 == 1;
        RepeatTimes times;
        InTurn(
            engineFirst, [&] { times.full = backup(engineRoot, 1, tree); },
            [&] { rsync(rsyncRoot, 1, tree); });
        InTurn(
            engineFirst,
            [&] {
                const InodeSet before = Inodes(engineRoot);
                times.unchanged = backup(engineRoot, 2, tree);
                times.room = NewRoomUnder(engineRoot, before);
            },
            [&] {
                const InodeSet before = Inodes(rsyncRoot);
                times.rsyncUnchanged = rsync(rsyncRoot, 2, tree);
                times.rsyncRoom = NewRoomUnder(rsyncRoot, before);
            });
        change->apply();
        const Tree changed = change->changedTree(tree);
        InTurn(
            engineFirst,
            [&] {
                times.changed = backup(engineRoot, 3, changed);
                change->check(QStringLiteral("pelliwick-backup"),
                              engineRoot + QStringLiteral("/Thunderbird3"));
            },
            [&] {
                times.rsyncChanged = rsync(rsyncRoot, 3, changed);
                change->check(QStringLiteral("rsync -a --link-dest"),
                              rsyncRoot + QStringLiteral("/3"));
            });
        change->undo();
        Remove(engineRoot);
        Remove(rsyncRoot);
        return times;
    }
};

void PrintRepeatRound(const QString& Round, const RepeatTimes& Times) {
    std::printf(
        "repeat %s engine full %.3f s, unchanged %.3f s, 1%% %.3f s; rsync --link-dest+sync "
        "unchanged %.3f s, 1%% %.3f s; unchanged repeat added %lld bytes (files %lld, "
        "folders %lld, manifest and record %lld), rsync's %lld\n",
        qPrintable(Round), Times.full, Times.unchanged, Times.changed, Times.rsyncUnchanged,
        Times.rsyncChanged, static_cast<long long>(Times.room.total()),
        static_cast<long long>(Times.room.files), static_cast<long long>(Times.room.folders),
        static_cast<long long>(Times.room.beside), static_cast<long long>(Times.rsyncRoom.total()));
    std::fflush(stdout);
}

void PrintFigure(const Figure& What, const char* Kind, const QString& Meaning) {
    std::printf("%s %s %s (goal %s)\n", Kind, qPrintable(What.text()), qPrintable(Meaning),
                qPrintable(What.goalText()));
    std::fflush(stdout);
}

constexpr double MiB = double(1 << 20);

// The three backups once more with their root on an XFS file system that can clone, where the
// file system's count of used blocks tells what each repeat wrote, clones and all.
std::vector<Figure> RepeatOnXfs(const RepeatBench& Bench, const QString& Base) {
    QString why = XfsImage::Unavailable();
    XfsImage image(Base);
    // Sparse, and big enough for three backups that share nothing, with room to spare.
    const qint64 size = std::max(qint64(8) << 30, 4 * Bench.tree.bytes);
    if (!why.isEmpty() || !image.make(size, why)) {
        std::printf("repeat: xfs skipped: %s\n", qPrintable(why));
        std::fflush(stdout);
        return {};
    }
    std::printf("repeat: xfs image mounted at %s\n", qPrintable(image.mountPoint()));
    std::fflush(stdout);
    const QString root = image.mountPoint() + QStringLiteral("/backups");
    const double full = Bench.backup(root, 1, Bench.tree);
    sync();
    const qint64 afterFull = UsedBytes(root);
    const double unchanged = Bench.backup(root, 2, Bench.tree);
    sync();
    const qint64 afterUnchanged = UsedBytes(root);
    Bench.change->apply();
    const double changed = Bench.backup(root, 3, Bench.change->changedTree(Bench.tree));
    Bench.change->check(QStringLiteral("pelliwick-backup on xfs"),
                        root + QStringLiteral("/Thunderbird3"));
    sync();
    const qint64 afterChanged = UsedBytes(root);
    Bench.change->undo();
    std::printf("repeat xfs engine full %.3f s, unchanged %.3f s, 1%% %.3f s\n", full, unchanged,
                changed);
    const Figure unchangedBytes{QStringLiteral("repeat xfs unchanged bytes"),
                                double(afterUnchanged - afterFull), "<", MiB, true};
    const Figure changedBytes{QStringLiteral("repeat xfs 1% bytes"),
                              double(afterChanged - afterUnchanged),
                              "<=", double(Bench.change->changedBytes()) + MiB, true};
    PrintFigure(unchangedBytes, "bytes", QStringLiteral("used on xfs by the unchanged repeat"));
    PrintFigure(changedBytes, "bytes",
                QStringLiteral("used on xfs by the 1% repeat, which changed %1 bytes")
                    .arg(Bench.change->changedBytes()));
    return {unchangedBytes, changedBytes};
}

// The repeat shape: the Thunderbird-like profile backed up in full and then twice again into the
// same root, unchanged and after a change, against rsync --link-dest into a root of its own.
std::vector<Figure> RunRepeat(const Shape& What, const QString& Base, const QString& Cli,
                              int Rounds, int Scale) {
    if (QStandardPaths::findExecutable(QStringLiteral("rsync")).isEmpty()) {
        std::printf("%s: skipped, rsync is missing\n", What.name);
        std::fflush(stdout);
        return {};
    }
    QTemporaryDir work(Base + QStringLiteral("/bench-backup-XXXXXX"));
    RepeatBench bench;
    BuildShape(work, Base, What, Cli, Scale, bench);
    ProfileChange change(bench.profile, Scale);
    bench.change = &change;
    std::printf("%s: %lld files, %.1f MiB; the change rewrites %zu small files and adds %lld bytes "
                "to a big one, %lld bytes in all\n",
                What.name, static_cast<long long>(bench.tree.files),
                double(bench.tree.bytes) / (1 << 20), change.small.size(),
                static_cast<long long>(change.added),
                static_cast<long long>(change.changedBytes()));
    std::fflush(stdout);

    PrintRepeatRound(QStringLiteral("warm-up"), bench.round(0));
    std::vector<double> full;
    std::vector<double> unchanged;
    std::vector<double> changed;
    std::vector<double> rsyncUnchanged;
    std::vector<double> rsyncChanged;
    std::vector<double> ratioFull;
    std::vector<double> ratioUnchanged;
    std::vector<double> ratioChanged;
    std::vector<double> room;
    std::vector<double> rsyncRoom;
    for (int round = 1; round <= Rounds; ++round) {
        const RepeatTimes times = bench.round(round);
        PrintRepeatRound(QString::number(round), times);
        full.push_back(times.full);
        unchanged.push_back(times.unchanged);
        changed.push_back(times.changed);
        rsyncUnchanged.push_back(times.rsyncUnchanged);
        rsyncChanged.push_back(times.rsyncChanged);
        ratioFull.push_back(times.unchanged / times.full);
        ratioUnchanged.push_back(times.unchanged / times.rsyncUnchanged);
        ratioChanged.push_back(times.changed / times.rsyncChanged);
        room.push_back(double(times.room.total()));
        rsyncRoom.push_back(double(times.rsyncRoom.total()));
    }
    std::printf("median engine full %.3f s, unchanged %.3f s, 1%% %.3f s; rsync --link-dest+sync "
                "unchanged %.3f s, 1%% %.3f s; unchanged repeat added %.0f bytes, rsync's %.0f\n",
                Median(full), Median(unchanged), Median(changed), Median(rsyncUnchanged),
                Median(rsyncChanged), Median(room), Median(rsyncRoom));
    std::vector<Figure> figures{
        {QStringLiteral("repeat unchanged/full"), Median(ratioFull), "<", 0.05},
        {QStringLiteral("repeat unchanged/rsync"), Median(ratioUnchanged), "<=", 1.0},
        {QStringLiteral("repeat 1%/rsync"), Median(ratioChanged), "<=", 1.1},
        {QStringLiteral("repeat unchanged bytes"), Median(room), "<", MiB, true}};
    PrintFigure(figures[0], "ratio", QStringLiteral("unchanged repeat / full backup"));
    PrintFigure(figures[1], "ratio", QStringLiteral("unchanged repeat / rsync --link-dest+sync"));
    PrintFigure(figures[2], "ratio", QStringLiteral("1% repeat / rsync --link-dest+sync"));
    PrintFigure(figures[3], "bytes", QStringLiteral("added to the disk by the unchanged repeat"));
    for (const Figure& figure : RepeatOnXfs(bench, Base))
        figures.push_back(figure);
    WorkToRemove.clear();
    return figures;
}

const Shape Shapes[] = {{"thunderbird", "a", BuildThunderbird, RunShape},
                        {"small", "b", BuildSmall, RunShape},
                        {"big", "c", BuildBig, RunShape},
                        {"repeat", "d", BuildRepeatProfile, RunRepeat}};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("pelliwick-backup against cp -a + sync -f on three kinds of tree, and its "
                       "repeat backups against rsync --link-dest + sync -f."));
    parser.addHelpOption();
    const QCommandLineOption cliOption = BackupProgramOption();
    const QCommandLineOption dirOption = WorkFolderOption();
    const QCommandLineOption shapesOption(
        QStringLiteral("shapes"),
        QStringLiteral("Trees to time, comma-separated: a or thunderbird, b or small, c or big, "
                       "d or repeat (default: all four)."),
        QStringLiteral("list"), QStringLiteral("thunderbird,small,big,repeat"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"),
                                          QStringLiteral("Timed rounds per tree (9)."),
                                          QStringLiteral("N"), QStringLiteral("9"));
    const QCommandLineOption scaleOption(
        QStringLiteral("scale"),
        QStringLiteral("N times fewer small files and folders, big files N times smaller, for a "
                       "quick check (1)."),
        QStringLiteral("N"), QStringLiteral("1"));
    parser.addOptions({cliOption, dirOption, shapesOption, roundsOption, scaleOption});
    parser.process(app);

    int rounds = 0;
    int scale = 0;
    if (!RoundsAndScale(parser, roundsOption, scaleOption, rounds, scale))
        return 2;
    std::vector<const Shape*> chosen;
    for (const QString& item : parser.value(shapesOption).split(u',', Qt::SkipEmptyParts)) {
        const QString name = item.trimmed().toLower();
        const auto found = std::find_if(std::begin(Shapes), std::end(Shapes), [&](const Shape& s) {
            return name == QLatin1String(s.name) || name == QLatin1String(s.letter);
        });
        if (found == std::end(Shapes)) {
            std::fprintf(stderr,
                         "Unknown shape %s: use a/thunderbird, b/small, c/big or d/repeat.\n",
                         qPrintable(item));
            return 2;
        }
        if (std::find(chosen.begin(), chosen.end(), &*found) == chosen.end())
            chosen.push_back(&*found);
    }
    if (chosen.empty()) {
        std::fprintf(stderr, "No shape to time.\n");
        return 2;
    }
    if (rounds < 9)
        std::fprintf(stderr, "Fewer than 9 rounds: the ratios are not steady enough to judge.\n");

    const QString cli = BackupProgram(parser, cliOption);
    if (cli.isEmpty())
        return 2;
    const QString base = WorkFolder(parser, dirOption);
    std::printf("engine: %s\n", qPrintable(cli));

    std::vector<Figure> figures;
    for (const Shape* shape : chosen)
        for (const Figure& figure : shape->run(*shape, base, cli, rounds, scale))
            figures.push_back(figure);
    if (figures.empty()) {
        std::printf("no figure: every shape chosen was skipped\n");
        return 0;
    }
    const Figure& worst =
        *std::max_element(figures.begin(), figures.end(), [](const Figure& a, const Figure& b) {
            return a.value / a.goal < b.value / b.goal;
        });
    std::printf("worst vs goal: %s %s (goal %s)\n", qPrintable(worst.name),
                qPrintable(worst.text()), qPrintable(worst.goalText()));
    std::printf("worst ratio %.3f\n", worst.value / worst.goal);
    return 0;
}
