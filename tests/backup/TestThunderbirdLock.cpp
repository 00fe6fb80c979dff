/*
 * Checks ThunderbirdUsesProfile against each mix of signs a profile folder can show: an empty
 * .parentlock, which every row has, a lock on that file held by HeldProfileLock, and a "lock"
 * symlink whose text names a host and a process. The placeholders in the link text are replaced by
 * this process's id or an ended process's id before the link is made. In the rows, a held lock
 * always counts as in use, and so does a link naming a live process with the host form the "here"
 * row uses.
 */
#include "HeldProfileLock.h"
#include "ThunderbirdLock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class TestThunderbirdLock : public QObject {
    Q_OBJECT

private slots:
    void init();
    void signs_data();
    void signs();

private:
    std::unique_ptr<QTemporaryDir> FTemp;
    QString FProfile;
};

void TestThunderbirdLock::init() {
    FTemp = std::make_unique<QTemporaryDir>();
    QVERIFY(FTemp->isValid());
    // A trailing slash, so file names can be appended directly.
    FProfile = FTemp->path() + u'/';
}

void TestThunderbirdLock::signs_data() {
    QTest::addColumn<bool>("lockHeld");
    QTest::addColumn<QString>("lockLink");
    QTest::addColumn<bool>("inUse");
    // "<pid>" stands for a live process, "<dead>" for one that has ended.
    QTest::newRow("neither file nor link") << false << QString() << false;
    QTest::newRow("left by a Thunderbird that ended")
        << false << QStringLiteral("127.0.0.1:+<dead>") << false;
    QTest::newRow("lock held") << true << QString() << true;
    QTest::newRow("lock held beside a stale link")
        << true << QStringLiteral("127.0.0.1:+<dead>") << true;
    QTest::newRow("link to a live process here")
        << false << QStringLiteral("127.0.1.1:+<pid>") << true;
    // The same live process as the row above, but under another host, does not count.
    QTest::newRow("link to a process on another host")
        << false << QStringLiteral("192.0.2.7:+<pid>") << false;
    // Link text without the host and process form does not count.
    QTest::newRow("link that is not Thunderbird's")
        << false << QStringLiteral("elsewhere") << false;
}

void TestThunderbirdLock::signs() {
    QFETCH(bool, lockHeld);
    QFETCH(QString, lockLink);
    QFETCH(bool, inUse);
    // Thunderbird leaves the file behind when it ends: it is there in every case.
    QFile parentLock(FProfile + QStringLiteral(".parentlock"));
    QVERIFY(parentLock.open(QIODevice::WriteOnly));
    parentLock.close();
    std::unique_ptr<HeldProfileLock> holder;
    if (lockHeld) {
        // holder keeps the lock until the test ends.
        holder = std::make_unique<HeldProfileLock>(FProfile);
        QVERIFY(holder->isHeld());
    }
    if (!lockLink.isEmpty()) {
        lockLink.replace(QStringLiteral("<pid>"), QString::number(getpid()));
        lockLink.replace(QStringLiteral("<dead>"), QString::number(DeadProcessId()));
        // QFile::link makes a symlink whose target is the text itself, and nothing by that name
        // needs to exist.
        QVERIFY(QFile::link(lockLink, FProfile + QStringLiteral("lock")));
    }

    QCOMPARE(ThunderbirdUsesProfile(FProfile), inUse);
}

QTEST_GUILESS_MAIN(TestThunderbirdLock)
#include "TestThunderbirdLock.moc"
