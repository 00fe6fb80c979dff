#include "BackupFiles.h"

#include <QFile>
#include <QProcess>

QString StandardToolCheck(const QString& Root, int Number) {
    QProcess check;
    check.setWorkingDirectory(Root + QStringLiteral("Thunderbird%1").arg(Number));
    check.start(QStringLiteral("sha256sum"),
                {QStringLiteral("-c"), QStringLiteral("--strict"), QStringLiteral("--quiet"),
                 QStringLiteral("../Thunderbird%1.sha256").arg(Number)});
    if (!check.waitForFinished(60000))
        return QStringLiteral("sha256sum did not run");
    const QString said =
        QString::fromLocal8Bit(check.readAllStandardOutput() + check.readAllStandardError());
    return check.exitCode() == 0 ? QString() : QStringLiteral("sha256sum: ") + said;
}

QList<BackupManifest::Entry> ManifestOf(const QString& Root, int Number) {
    QFile file(Root + QString::fromLatin1(BackupManifest::FileName(Number)));
    QList<BackupManifest::Entry> entries;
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
