// Times the command-line backup, pelliwick-backup, against `cp -a` followed by `sync -f` on three
// trees: a Thunderbird-like profile, many small files, and two big files. Both sides are child
// processes started the same way, and both end with their data on disk, so the figure compares
// like with like; `cp -a` alone is printed too, for reference. Each shape gets a warm-up round and
// then rounds that alternate who goes first; its figure is "ratio R", the median of the per-round
// ratios, which keeps one slow round from moving it. The last line is "worst ratio R", the largest
// of the shapes' figures; R <= 1.0 is the goal.

#include "BenchProfileTree.h"
#include "BenchTiming.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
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

struct Shape {
    const char* name;
    const char* letter;
    Tree (*build)(RandomFiles&, const QString&, int);
};

const Shape Shapes[] = {
    {"thunderbird", "a", BuildThunderbird}, {"small", "b", BuildSmall}, {"big", "c", BuildBig}};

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

    double timeEngine(int Round) const {
        const QString root = work + QStringLiteral("/out-engine-%1").arg(Round);
        // Data from the copy before, still being written back, is not this copy's to pay for.
        sync();
        int exitCode = 0;
        const double seconds = RunTimed(cli, {profile, root, QStringLiteral("1")}, exitCode);
        if (exitCode != 0)
            Fail(QStringLiteral("pelliwick-backup exited with %1").arg(exitCode));
        // The manifest and the record sit beside the backup folder, not in it.
        Check(QStringLiteral("pelliwick-backup"), root + QStringLiteral("/Thunderbird1"), tree);
        Remove(root);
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
            times.engine = timeEngine(Round);
            timeCp(Round, times);
        } else {
            timeCp(Round, times);
            times.engine = timeEngine(Round);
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
    std::printf("%s %s engine %.3f s, cp -a+sync %.3f s, cp -a %.3f s, ratio %.3f\n", Shape,
                qPrintable(Round), Times.engine, Times.cpSync, Times.cp,
                Times.engine / Times.cpSync);
    std::fflush(stdout);
}

// Runs one shape in a work folder of its own, removed before the next shape is built, and
// returns its ratio.
double RunShape(const Shape& What, const QString& Base, const QString& Cli, int Rounds, int Scale) {
    QTemporaryDir work(Base + QStringLiteral("/bench-backup-XXXXXX"));
    if (!work.isValid())
        Fail(QStringLiteral("Cannot create a work folder in ") + Base);
    WorkToRemove = work.path();

    Bench bench;
    bench.cli = Cli;
    bench.work = work.path();
    bench.profile = work.filePath(QStringLiteral("profile"));
    std::printf("%s: building the tree in %s\n", What.name, qPrintable(work.path()));
    std::fflush(stdout);
    RandomFiles random(20240229);
    bench.tree = What.build(random, bench.profile, Scale);
    sync();
    std::printf("%s: %lld files, %.1f MiB\n", What.name, static_cast<long long>(bench.tree.files),
                double(bench.tree.bytes) / (1 << 20));
    std::fflush(stdout);

    PrintRound(What.name, QStringLiteral("warm-up"), bench.round(0));
    std::vector<double> engine;
    std::vector<double> cpSync;
    std::vector<double> cp;
    std::vector<double> ratio;
    std::vector<double> ratioCp;
    for (int round = 1; round <= Rounds; ++round) {
        const RoundTimes times = bench.round(round);
        PrintRound(What.name, QString::number(round), times);
        engine.push_back(times.engine);
        cpSync.push_back(times.cpSync);
        cp.push_back(times.cp);
        ratio.push_back(times.engine / times.cpSync);
        ratioCp.push_back(times.engine / times.cp);
    }
    std::printf("median engine %.3f s, cp -a+sync %.3f s, cp -a %.3f s\n", Median(engine),
                Median(cpSync), Median(cp));
    std::printf("ratio vs cp -a: %.3f\n", Median(ratioCp));
    std::printf("ratio %.3f\n", Median(ratio));
    std::fflush(stdout);
    WorkToRemove.clear();
    return Median(ratio);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("pelliwick-backup against cp -a + sync -f on three kinds of tree."));
    parser.addHelpOption();
    const QCommandLineOption cliOption = BackupProgramOption();
    const QCommandLineOption dirOption = WorkFolderOption();
    const QCommandLineOption shapesOption(
        QStringLiteral("shapes"),
        QStringLiteral("Trees to time, comma-separated: a or thunderbird, b or small, c or big "
                       "(default: all three)."),
        QStringLiteral("list"), QStringLiteral("thunderbird,small,big"));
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
            std::fprintf(stderr, "Unknown shape %s: use a/thunderbird, b/small or c/big.\n",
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

    double worst = 0;
    for (const Shape* shape : chosen)
        worst = std::max(worst, RunShape(*shape, base, cli, rounds, scale));
    std::printf("worst ratio %.3f\n", worst);
    return 0;
}
