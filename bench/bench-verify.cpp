// Times `pelliwick-backup --verify ROOT 1` against `sha256sum -c` on the same manifest, on a
// Thunderbird-like backup: many small mail files and summaries in nested folders, and three big
// local mail files. The backup folder, its manifest and its record are made here, as the backup
// would leave them. Both sides are child processes started the same way, on a warm cache (one
// warm-up round each first), in rounds that alternate who goes first; the last line, "ratio R",
// is the median of the per-round ratios (ours / sha256sum). R <= 1.0 is the goal.

#include "BackupManifest.h"
#include "BackupRecord.h"
#include "BenchProfileTree.h"
#include "BenchTiming.h"
#include "Sha256.h"
#include "UniqueFd.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <vector>

namespace {

constexpr int Number = 1;

QByteArray DigestOfFile(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Cannot read ") + Path);
    Sha256 hash;
    std::vector<char> buffer(std::size_t(1) << 20);
    for (qint64 got; (got = file.read(buffer.data(), qint64(buffer.size()))) > 0;)
        hash.add(buffer.data(), got);
    return hash.result();
}

// The manifest and the record beside the backup folder, as the backup writes them.
void WriteManifestAndRecord(const QString& Root, const Tree& Contents) {
    const QString folder = Root + QStringLiteral("/Thunderbird1");
    QStringList paths;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        paths.append(QDir(folder).relativeFilePath(it.next()));
    paths.sort();
    BackupManifest manifest;
    for (const QString& path : paths)
        manifest.add(QFile::encodeName(path), DigestOfFile(folder + u'/' + path));
    QFile file(Root + u'/' + QLatin1String(BackupManifest::FileName(Number)));
    if (!file.open(QIODevice::WriteOnly) || file.write(manifest.text()) < 0 || !file.flush())
        Fail(QStringLiteral("Cannot write the manifest"));

    BackupRecord record;
    record.number = Number;
    record.files = Contents.files;
    record.bytes = Contents.bytes;
    record.manifest = QLatin1String(BackupManifest::FileName(Number));
    const UniqueFd rootFd(open(QFile::encodeName(Root).constData(), O_RDONLY | O_DIRECTORY));
    if (const QString failure = record.save(rootFd.get()); !failure.isEmpty())
        Fail(QStringLiteral("Cannot write the record: ") + failure);
}

// Either side's exit code other than 0 means the backup was not found intact.
double RunChecked(const QString& Program, const QStringList& Arguments) {
    int exitCode = 0;
    const double seconds = RunTimed(Program, Arguments, exitCode);
    if (exitCode != 0)
        Fail(Program +
             QStringLiteral(" did not find the backup intact (exit code %1)").arg(exitCode));
    return seconds;
}

struct Bench {
    QString cli;
    QString root;

    double timeOurs() const {
        return RunChecked(cli, {QStringLiteral("--verify"), root, QString::number(Number)});
    }

    double timeSha256sum() const {
        return RunChecked(
            QStringLiteral("sh"),
            {QStringLiteral("-c"),
             QStringLiteral("cd \"$0\" && sha256sum -c --quiet ../Thunderbird1.sha256"),
             root + QStringLiteral("/Thunderbird1")});
    }
};

void PrintRound(const QString& Round, double Ours, double Theirs) {
    std::printf("round %s: pelliwick-backup --verify %.3f s, sha256sum -c %.3f s, ratio %.3f\n",
                qPrintable(Round), Ours, Theirs, Ours / Theirs);
    std::fflush(stdout);
}

int Run(const QString& Cli, const QString& Base, int Rounds, int Scale) {
    QTemporaryDir work(Base + QStringLiteral("/bench-verify-XXXXXX"));
    if (!work.isValid())
        Fail(QStringLiteral("Cannot create a work folder in ") + Base);
    WorkToRemove = work.path();
    Bench bench{Cli, work.filePath(QStringLiteral("backups"))};
    std::printf("building the backup in %s\n", qPrintable(bench.root));
    std::fflush(stdout);
    RandomFiles random(20240229);
    const Tree tree = BuildThunderbird(random, bench.root + QStringLiteral("/Thunderbird1"), Scale);
    WriteManifestAndRecord(bench.root, tree);
    std::printf("%lld files, %.1f MiB\n", static_cast<long long>(tree.files),
                double(tree.bytes) / (1 << 20));

    PrintRound(QStringLiteral("warm-up"), bench.timeOurs(), bench.timeSha256sum());
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> ratios;
    for (int round = 1; round <= Rounds; ++round) {
        // Whoever goes second finds the machine as the first left it: taking turns keeps that
        // from favouring one side.
        double mine = 0;
        double other = 0;
        if (round % 2 == 1) {
            mine = bench.timeOurs();
            other = bench.timeSha256sum();
        } else {
            other = bench.timeSha256sum();
            mine = bench.timeOurs();
        }
        PrintRound(QString::number(round), mine, other);
        ours.push_back(mine);
        theirs.push_back(other);
        ratios.push_back(mine / other);
    }
    std::printf("median pelliwick-backup --verify %.3f s (%.0f MB/s), sha256sum -c %.3f s "
                "(%.0f MB/s)\n",
                Median(ours), double(tree.bytes) / 1e6 / Median(ours), Median(theirs),
                double(tree.bytes) / 1e6 / Median(theirs));
    std::printf("ratio %.3f\n", Median(ratios));
    std::fflush(stdout);
    WorkToRemove.clear();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("pelliwick-backup --verify against sha256sum -c on a Thunderbird-like "
                       "backup."));
    parser.addHelpOption();
    const QCommandLineOption cliOption = BackupProgramOption();
    const QCommandLineOption dirOption = WorkFolderOption();
    const QCommandLineOption roundsOption(QStringLiteral("rounds"),
                                          QStringLiteral("Timed rounds (9)."), QStringLiteral("N"),
                                          QStringLiteral("9"));
    const QCommandLineOption scaleOption(
        QStringLiteral("scale"),
        QStringLiteral("N times fewer small files, big files N times smaller, for a quick check "
                       "(1: 3,000 small files and 900 MiB of big ones)."),
        QStringLiteral("N"), QStringLiteral("1"));
    parser.addOptions({cliOption, dirOption, roundsOption, scaleOption});
    parser.process(app);

    int rounds = 0;
    int scale = 0;
    if (!RoundsAndScale(parser, roundsOption, scaleOption, rounds, scale))
        return 2;
    const QString cli = BackupProgram(parser, cliOption);
    if (cli.isEmpty())
        return 2;
    const QString base = WorkFolder(parser, dirOption);
    std::printf("pelliwick-backup: %s\n", qPrintable(cli));
    return Run(cli, base, rounds, scale);
}
