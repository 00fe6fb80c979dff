/*
 * Derives the backup root inside the temporary home and backs up Thunderbird's default profile
 * there through BackUpForTest.
 */
#include "BackupRootFixture.h"

#include "BackupFiles.h"

#include <QDir>

BackupRootFixture::BackupRootFixture()
    : root(home.filePath(QStringLiteral("backups/"))),
      thunderbird(QDir::homePath() + QStringLiteral("/.thunderbird")) {}

QString BackupRootFixture::backUp(int Number) const {
    return BackUpForTest(thunderbird.defaultProfile(), root, Number);
}
