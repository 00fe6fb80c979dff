#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Runs the command-line front end as a user would and checks what it prints and returns.
class TestBackupCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void outcomes_data();
    void outcomes();

private:
    QTemporaryDir FTemp;
    QString FProfile;
};

void TestBackupCli::initTestCase() {
    QVERIFY(FTemp.isValid());
    FProfile = FTemp.filePath(QStringLiteral("profile"));
    QVERIFY(QDir().mkpath(FProfile + QStringLiteral("/Mail/Local Folders")));
    QFile inbox(FProfile + QStringLiteral("/Mail/Local Folders/Inbox"));
    QVERIFY(inbox.open(QIODevice::WriteOnly));
    QVERIFY(inbox.write("From someone\n") > 0);
}

void TestBackupCli::outcomes_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("withFifo");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("lastCaption");
    QTest::addColumn<QString>("nextNumber");
    QTest::newRow("ok") << "ok"
                        << "7" << false << 0 << "Backup ok"
                        << "8";
    QTest::newRow("a file fails") << "fails"
                                  << "0" << true << 1 << "Failed to copy 1 files!"
                                  << "1";
    QTest::newRow("relative root refused") << ""
                                           << "3" << false << 2 << "Backup abborted"
                                           << "3";
    QTest::newRow("bad number") << "bad"
                                << "x7" << false << 2 << ""
                                << "";
}

void TestBackupCli::outcomes() {
    QFETCH(QString, root);
    QFETCH(QString, number);
    QFETCH(bool, withFifo);
    QFETCH(int, exitCode);
    QFETCH(QString, lastCaption);
    QFETCH(QString, nextNumber);

    const QString fifo = FProfile + QStringLiteral("/pipe");
    if (withFifo)
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString rootArgument = root.isEmpty() ? QStringLiteral("relative/backups")
                                                : FTemp.filePath(QStringLiteral("out-") + root);
    QProcess cli;
    cli.start(QStringLiteral(PELLIWICK_BACKUP_CLI), {FProfile, rootArgument, number});
    QVERIFY(cli.waitForFinished(60000));
    if (withFifo)
        QVERIFY(QFile::remove(fifo));

    QCOMPARE(cli.exitCode(), exitCode);
    const QString out = QString::fromLocal8Bit(cli.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    if (lastCaption.isEmpty()) {
        QVERIFY(err.contains(QStringLiteral("Usage:")));
        return;
    }
    QCOMPARE(out, QStringLiteral("Backing up...\n") + lastCaption +
                      QStringLiteral("\nNext backup number: ") + nextNumber + u'\n');
    if (withFifo)
        QVERIFY2(err.contains(QStringLiteral("Not copied: ") + fifo), qPrintable(err));
    if (exitCode == 0)
        QVERIFY(QFile::exists(rootArgument + QStringLiteral("/Thunderbird") + number +
                              QStringLiteral("/Mail/Local Folders/Inbox")));
}

QTEST_GUILESS_MAIN(TestBackupCli)
#include "TestBackupCli.moc"
