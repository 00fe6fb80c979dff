/*
 * Reads back what a backup run left beside its folder and runs a backup for tests. Each reader
 * turns a missing or unreadable file into a recognisable value instead of failing, so a test's
 * comparison shows the problem.
 */
#include "BackupFiles.h"

#include "BackupCommand.h"
#include "RecordingBackupView.h"
#include "UniqueFd.h"

#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <vector>

QString StandardToolCheck(const QString& Root, int Number) {
    QProcess check;
    check.setWorkingDirectory(Root + QStringLiteral("Thunderbird%1").arg(Number));
    // --strict fails on malformed lines and --quiet drops the OK lines, so any output names only
    // failures; the relative path reaches the checksum file one folder up.
    check.start(QStringLiteral("sha256sum"),
                {QStringLiteral("-c"), QStringLiteral("--strict"), QStringLiteral("--quiet"),
                 QStringLiteral("../Thunderbird%1.sha256").arg(Number)});
    // A program that cannot start never finishes either, so both cases give this text, after at
    // most 60 seconds.
    if (!check.waitForFinished(60000))
        return QStringLiteral("sha256sum did not run");
    const QString said =
        QString::fromLocal8Bit(check.readAllStandardOutput() + check.readAllStandardError());
    return check.exitCode() == 0 ? QString() : QStringLiteral("sha256sum: ") + said;
}

QList<BackupManifest::Entry> ManifestOf(const QString& Root, int Number) {
    QFile file(Root + QString::fromLatin1(BackupManifest::FileName(Number)));
    QList<BackupManifest::Entry> entries;
    // The marker is appended to whatever Parse has already put into entries.
    if (!file.open(QIODevice::ReadOnly) ||
        !BackupManifest::Parse(file.readAll(), entries).isEmpty())
        entries.append(BackupManifest::Entry{"<unreadable manifest>", {}});
    return entries;
}

BackupRecord RecordOf(const QString& Root, int Number) {
    BackupRecord record;
    QFile file(Root + QString::fromLatin1(BackupRecord::FileName(Number)));
    if (file.open(QIODevice::ReadOnly))
        BackupRecord::FromJson(file.readAll(), record);
    return record;
}

qint64 SharedBytes(const QString& Path) {
    const UniqueFd file(open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC));
    constexpr unsigned Extents = 256;
    // Room for 256 extents after the header; the zeroed buffer leaves fm_start at 0, and
    // FIEMAP_FLAG_SYNC writes out pending data first so that it is mapped too.
    std::vector<char> buffer(sizeof(fiemap) + Extents * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = Extents;
    if (!file.valid() || ioctl(file.get(), FS_IOC_FIEMAP, map) != 0)
        return -1;
    qint64 shared = 0;
    // For a file split into more than 256 extents, only the first 256 are counted.
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i)
        if (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED)
            shared += qint64(map->fm_extents[i].fe_length);
    return shared;
}

QString BackUpForTest(const QString& Profile, const QString& Root, int Number) {
    RecordingBackupView view;
    view.input = Profile;
    view.root = Root;
    view.number = Number;
    view.backUpWhileThunderbirdRunsAnswer = true;
    if (BackupCommand(view).run() == BackupCommand::Outcome::Ok)
        return {};
    // E.g. errors {"a"}, notCopied {"b"} and captions {"X", "Y"} give "a\nb (X, Y)".
    return (view.errors + view.notCopied).join(u'\n') + QStringLiteral(" (") +
           view.captions.join(QStringLiteral(", ")) + u')';
}
