#include "MessageBoxPresenter.h"
#include "QtShellPresenter.h"
#include "RecordingMessageBoxPresenter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The desktop's shell: a folder goes to xdg-open, and an opener that finds no program for it is
// reported rather than passed over.
class TestQtShellPresenter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void openerExitStatusIsReported_data();
    void openerExitStatusIsReported();

private:
    QTemporaryDir FTemp;
};

void TestQtShellPresenter::initTestCase() {
    QVERIFY(FTemp.isValid());
    // No session bus: items go to the opener rather than to a file manager over D-Bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            "unix:path=" + QFile::encodeName(FTemp.filePath(QStringLiteral("no-bus"))));
    qputenv("PATH", QFile::encodeName(FTemp.path()) + ':' + qgetenv("PATH"));
}

void TestQtShellPresenter::openerExitStatusIsReported_data() {
    QTest::addColumn<int>("exitCode");
    QTest::newRow("a file manager took it") << 0;
    QTest::newRow("no program for folders") << 3;
}

void TestQtShellPresenter::openerExitStatusIsReported() {
    QFETCH(int, exitCode);
    // A stand-in for xdg-open that notes what it was given and ends as a real one would.
    const QString opener = FTemp.filePath(QStringLiteral("xdg-open"));
    const QString noted = FTemp.filePath(QStringLiteral("opened"));
    QFile::remove(noted);
    QFile script(opener);
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(noted) + "'\nexit " +
                 QByteArray::number(exitCode) + "\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    RecordingMessageBoxPresenter boxes;
    const QString folder = FTemp.filePath(QStringLiteral("mail folder"));
    QVERIFY(QDir().mkpath(folder));

    QVERIFY(QtShellPresenter().showItem(folder + QStringLiteral("/Inbox")));

    const auto given = [&noted] {
        QFile note(noted);
        return note.open(QIODevice::ReadOnly) ? QString::fromUtf8(note.readAll()) : QString();
    };
    QTRY_COMPARE(given(), folder);
    if (exitCode == 0) {
        QTest::qWait(200);
        QCOMPARE(boxes.boxes().size(), 0);
    } else {
        QTRY_COMPARE(boxes.boxes().size(), 1);
        QVERIFY2(boxes.boxes().first().text.contains(QStringLiteral("exit code 3")),
                 qPrintable(boxes.boxes().first().text));
        QCOMPARE(boxes.boxes().first().icon(), MessageBoxPresenter::mbIconError);
    }
}

QTEST_MAIN(TestQtShellPresenter)
#include "TestQtShellPresenter.moc"
