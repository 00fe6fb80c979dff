/*
 * Checks ShellDeleteItem, ExploreFolder and ShowInExplorer against real files in a temporary
 * folder. initTestCase points HOME and the XDG data and config folders into that folder first, so
 * trashed items land in a trash the test can inspect. Each check makes a
 * RecordingMessageBoxPresenter and, for desktop calls, a RecordingShellPresenter holding the
 * answer to give. It then reads back what they recorded during the check. Items stay in the shared
 * work folder across checks, so each check uses its own names.
 */
#include "MessageBoxPresenter.h"
#include "RecordingMessageBoxPresenter.h"
#include "RecordingShellPresenter.h"
#include "ShellActions.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestShellActions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void deleteToTrash_data();
    void deleteToTrash();
    void deleteOutright();
    void deleteKeepsLinkTarget();
    void confirmation_data();
    void confirmation();
    void deleteMissingItem();
    void exploreMissingFolder();
    void exploreFolder_data();
    void exploreFolder();
    void showInExplorer_data();
    void showInExplorer();

private:
    // A file, or with folder true a folder holding one file, named Name in the work folder.
    QString makeItem(const QString& name, bool folder);

    // Lives for the whole run; the home, the trash and the work folder are all inside it.
    QTemporaryDir FTemp;
    QString FWork;
    // The trash under the test's XDG_DATA_HOME, holding files/<name> and info/<name>.trashinfo for
    // each trashed item.
    QString FTrash;
};

void TestShellActions::initTestCase() {
    QApplication::setApplicationDisplayName(QStringLiteral("Pelliwick"));
    QVERIFY(FTemp.isValid());
    // Home and the trash on the same file system as the items, so that they go to the home
    // trash under XDG_DATA_HOME and never to the user's own.
    const QString home = FTemp.filePath(QStringLiteral("home"));
    const QString dataHome = home + QStringLiteral("/.local/share");
    QVERIFY(QDir().mkpath(dataHome));
    // Set before the first check, since deleteToTrash looks for trashed items only under this
    // home.
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    FTrash = dataHome + QStringLiteral("/Trash");
    FWork = FTemp.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(FWork));
}

// Returns the item's path, or an empty string when the folder or file could not be made; callers
// QVERIFY it. The file gets the four bytes "data", and a short write counts as failure.
QString TestShellActions::makeItem(const QString& name, bool folder) {
    const QString path = FWork + u'/' + name;
    QString file = path;
    if (folder) {
        if (!QDir().mkpath(path))
            return {};
        file = path + QStringLiteral("/inner.txt");
    }
    QFile created(file);
    if (!created.open(QIODevice::WriteOnly) || created.write("data") != 4)
        return {};
    return path;
}

void TestShellActions::deleteToTrash_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::newRow("file") << "trashed.txt" << false;
    QTest::newRow("folder") << "Trashed Folder" << true;
}

void TestShellActions::deleteToTrash() {
    QFETCH(QString, name);
    QFETCH(bool, folder);
    const QString path = makeItem(name, folder);
    QVERIFY(!path.isEmpty());
    // The flags are, in order, move to the trash, ask for confirmation, and silent; here the item
    // goes to the trash without asking.
    QVERIFY(ShellDeleteItem(path, true, false, false));
    QVERIFY(!QFileInfo::exists(path));
    const QString trashed = FTrash + QStringLiteral("/files/") + name;
    // The trashed item keeps its name and its kind, and a folder keeps its contents.
    QCOMPARE(QFileInfo(trashed).isDir(), folder);
    QVERIFY(QFileInfo::exists(folder ? trashed + QStringLiteral("/inner.txt") : trashed));
    QVERIFY(
        QFileInfo::exists(FTrash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo")));
}

void TestShellActions::deleteOutright() {
    const QString path = makeItem(QStringLiteral("Gone"), true);
    QVERIFY(!path.isEmpty());
    QVERIFY(QDir().mkpath(path + QStringLiteral("/deeper/still")));
    // Without the trash flag the folder goes with its nested folders, and nothing appears in the
    // trash.
    QVERIFY(ShellDeleteItem(path, false, false, false));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(FTrash + QStringLiteral("/files/Gone")));
}

void TestShellActions::deleteKeepsLinkTarget() {
    const QString target = makeItem(QStringLiteral("Target"), true);
    QVERIFY(!target.isEmpty());
    const QString link = FWork + QStringLiteral("/Link");
    QVERIFY(QFile::link(target, link));
    // Deleting a link to a folder removes only the link; the target and its inner file stay.
    QVERIFY(ShellDeleteItem(link, false, false, false));
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo::exists(target + QStringLiteral("/inner.txt")));
}

void TestShellActions::confirmation_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("refused") << true << false << MessageBoxPresenter::idNo << true << false;
    QTest::newRow("accepted") << true << false << MessageBoxPresenter::idYes << true << true;
    // Silent wins over confirm: nothing is asked, and the item is deleted even though the recorder
    // would answer No.
    QTest::newRow("silent asks nothing")
        << true << true << MessageBoxPresenter::idNo << false << true;
    QTest::newRow("no confirmation")
        << false << false << MessageBoxPresenter::idNo << false << true;
}

void TestShellActions::confirmation() {
    QFETCH(bool, confirm);
    QFETCH(bool, silent);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, deleted);
    const QString path = makeItem(QStringLiteral("asked.txt"), false);
    QVERIFY(!path.isEmpty());
    // The recorder gives every box the row's answer, so idNo makes ShellDeleteItem return false
    // and keep the file.
    RecordingMessageBoxPresenter boxes(answer);
    QCOMPARE(ShellDeleteItem(path, false, confirm, silent), deleted);
    QCOMPARE(QFileInfo::exists(path), !deleted);
    QCOMPARE(boxes.boxes().size(), asked ? 1 : 0);
    if (asked) {
        const RecordingMessageBoxPresenter::Box& box = boxes.boxes()[0];
        QCOMPARE(box.flags, MessageBoxPresenter::mbYesNo | MessageBoxPresenter::mbIconQuestion);
        // The caption is the display name set in initTestCase followed by " - Confirm", and the
        // text ends with the item's path.
        QCOMPARE(box.caption, QStringLiteral("Pelliwick - Confirm"));
        QVERIFY(box.text.endsWith(path));
    }
    // Removes whatever a refused row left behind, so asked.txt does not linger in the work folder.
    QFile::remove(path);
}

void TestShellActions::deleteMissingItem() {
    RecordingMessageBoxPresenter boxes(MessageBoxPresenter::idYes);
    // A missing item and an empty path both give false and show no box, even with confirmation
    // asked and Yes ready.
    QVERIFY(!ShellDeleteItem(FWork + QStringLiteral("/missing.txt"), true, true, false));
    QVERIFY(!ShellDeleteItem(QString(), false, false, true));
    QVERIFY(boxes.boxes().isEmpty());
}

void TestShellActions::exploreMissingFolder() {
    RecordingMessageBoxPresenter boxes;
    RecordingShellPresenter shell;
    const QString missing = FWork + QStringLiteral("/no such folder");
    // A missing folder is reported in an error box and never handed to the desktop.
    QVERIFY(!ExploreFolder(missing));
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes()[0].text, QStringLiteral("Folder does not exist:\r\n") + missing);
    QVERIFY(shell.calls().isEmpty());
}

void TestShellActions::exploreFolder_data() {
    QTest::addColumn<bool>("desktopAnswer");
    QTest::addColumn<QString>("message");
    QTest::newRow("opened") << true << QString();
    QTest::newRow("desktop fails")
        << false << QStringLiteral("Cannot open the folder in the file manager:\r\n") + FWork;
}

void TestShellActions::exploreFolder() {
    QFETCH(bool, desktopAnswer);
    QFETCH(QString, message);
    RecordingMessageBoxPresenter boxes;
    // The desktop's answer becomes ExploreFolder's result. The folder is opened by URL, and only a
    // refusal brings an error box naming it.
    RecordingShellPresenter shell(desktopAnswer);
    QCOMPARE(ExploreFolder(FWork), desktopAnswer);
    QCOMPARE(shell.calls().size(), 1);
    QCOMPARE(shell.calls()[0].kind, RecordingShellPresenter::Kind::Open);
    QCOMPARE(shell.calls()[0].url, QUrl::fromLocalFile(FWork));
    QCOMPARE(boxes.boxes().size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(boxes.boxes()[0].text, message);
        QCOMPARE(boxes.boxes()[0].icon(), MessageBoxPresenter::mbIconError);
    }
}

void TestShellActions::showInExplorer_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("desktopAnswer");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("message"); // before the path
    const QString file = QStringLiteral("Cannot show the file in the file manager:\r\n");
    const QString folder = QStringLiteral("Cannot show the folder in the file manager:\r\n");
    QTest::newRow("existing file") << "shown.txt" << true << true << QString();
    QTest::newRow("existing folder") << "Shown Folder" << true << true << QString();
    QTest::newRow("desktop fails, file") << "shown.txt" << false << false << file;
    QTest::newRow("desktop fails, folder") << "Shown Folder" << false << false << folder;
    // The caller asked for something that is not there; the desktop is not to blame.
    QTest::newRow("missing file") << "missing.txt" << false << false << QString();
}

void TestShellActions::showInExplorer() {
    QFETCH(QString, name);
    QFETCH(bool, desktopAnswer);
    QFETCH(QString, message);
    // Both items are made for every row so that the file and folder rows find them; making them
    // again only rewrites the file.
    QVERIFY(!makeItem(QStringLiteral("shown.txt"), false).isEmpty());
    QVERIFY(!makeItem(QStringLiteral("Shown Folder"), true).isEmpty());
    RecordingMessageBoxPresenter boxes;
    RecordingShellPresenter shell(desktopAnswer);
    const QString path = FWork + u'/' + name;
    QTEST(ShowInExplorer(path), "expected");
    QCOMPARE(boxes.boxes().size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        // The error text says file or folder by what the path is, then gives the path.
        QCOMPARE(boxes.boxes()[0].text, message + path);
        QCOMPARE(boxes.boxes()[0].icon(), MessageBoxPresenter::mbIconError);
    }
    // A missing path ends with false, no box and no call to the desktop.
    if (!QFileInfo::exists(path)) {
        QVERIFY(shell.calls().isEmpty());
        return;
    }
    QCOMPARE(shell.calls().size(), 1);
    // An existing item goes to the desktop as a plain path, to be shown rather than opened.
    QCOMPARE(shell.calls()[0].kind, RecordingShellPresenter::Kind::Show);
    QCOMPARE(shell.calls()[0].path, path);
}

QTEST_MAIN(TestShellActions)
#include "TestShellActions.moc"
