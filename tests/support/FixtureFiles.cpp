/*
 * Writes fixture files and reads files back for tests; in WriteFile, QVERIFY and QCOMPARE return
 * on the first failure and mark the running test failed.
 */
#include "FixtureFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

void WriteFile(const QString& path, const QByteArray& content) {
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}
