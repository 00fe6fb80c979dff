/*
 * Checks the file list control against real files in a fresh folder per test. Each test builds a
 * list with newList, drives it by direct calls or by synthetic mouse and key events, and then
 * checks its rows, its selection, the signals it emitted and the files on disk. EventLog records
 * those signals in order, so a test can compare the exact sequence. The deletion tests install a
 * RecordingMessageBoxPresenter that answers and records message boxes, and trashedCopyOf finds a
 * deleted file in the trash under the temporary home by the content it was written with. init must
 * run before each test, because it creates the numbered folder and its four files.
 */
#include "TOvaloFileList.h"

#include "EAssertionFailed.h"
#include "FixtureFiles.h"
#include "MessageBoxPresenter.h"
#include "RecordingMessageBoxPresenter.h"
#include "TemporaryHome.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The tooltip a new list carries. Both defaults and hintFollowsMouse expect it to stay whenever
// the tooltip does not follow the mouse.
const QString deleteHint = u"Press the \"Delete\" key to delete the selected file from disk."_s;

// What a list told its listeners, in order.
class EventLog {
public:
    // Each signal appends a fixed word, and OnChangeEx also records its two indexes, current then
    // previous. For example, choosing row 2 with no row focused before logs "changeEx 2 -1". The
    // lambdas capture this object, so the log has to exist for as long as the list emits anything
    // a test reads.
    explicit EventLog(TOvaloFileList& list) {
        QObject::connect(&list, &TFileListBox::OnClick, &list, [this] { FLines << u"click"_s; });
        QObject::connect(&list, &TFileListBox::OnChange, &list, [this] { FLines << u"change"_s; });
        QObject::connect(&list, &TOvaloFileList::OnChangeEx, &list,
                         [this](TOvaloFileList*, int& current, int& previous) {
                             FLines << u"changeEx %1 %2"_s.arg(current).arg(previous);
                         });
        QObject::connect(&list, &TOvaloFileList::OnBeforeDelete, &list,
                         [this] { FLines << u"before"_s; });
        QObject::connect(&list, &TOvaloFileList::OnAfterDelete, &list,
                         [this] { FLines << u"after"_s; });
    }
    const QStringList& lines() const { return FLines; }
    // Lets a test discard the events caused by its setup steps, so that only the action under test
    // is compared.
    void clear() { FLines.clear(); }

private:
    QStringList FLines;
};

} // namespace

// A Qt test object: each private slot runs as a test, and each _data slot supplies the rows for
// the slot of the same name. Qt calls init before every test.
class TestOvaloFileList : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void defaults();
    void selectItemByPosition_data();
    void selectItemByPosition();
    void selectItemByName_data();
    void selectItemByName();
    void exactNameWinsOverCase();
    void clicks_data();
    void clicks();
    void invertAndDeselect();
    void moveSelection_data();
    void moveSelection();
    void deleteKey_data();
    void deleteKey();
    void deleteToTrash_data();
    void deleteToTrash();
    void deletionKeepsPosition_data();
    void deletionKeepsPosition();
    void deleteMissingFile_data();
    void deleteMissingFile();
    void deleteSelectedAndFocusKeepsFiles();
    void readFileNamesKeepsSelection();
    void hintFollowsMouse_data();
    void hintFollowsMouse();

private:
    // Joins with a plain '/'. FileName is compared against this form.
    QString path(const QString& name) const { return FFolder + u'/' + name; }
    bool writeFile(const QString& name) const;
    // The default mask "*.txt" lists three of the four files that init writes and leaves out
    // c.log.
    std::unique_ptr<TOvaloFileList> newList(const QString& mask = u"*.txt"_s) const;
    // Tests that click rows or hover over them need real geometry, which exists only once the
    // window has been exposed. The 320-pixel height leaves room below the three rows.
    static void show(TOvaloFileList& list);
    // Sends only a key release, with no press. deleteKey expects the list to delete on a release
    // only when autoRepeat is false.
    static void releaseKey(TOvaloFileList& list, bool autoRepeat);
    // Sent to the viewport with no buttons held, so the list sees a plain hover at the given
    // position.
    static void moveMouse(TOvaloFileList& list, const QPoint& at);
    // The name a file gets in the trash is not used; only its content identifies it.
    QString trashedCopyOf(const QString& original) const;

    TemporaryHome FHome;
    QString FFolder;
    int FRun = 0;
};

void TestOvaloFileList::initTestCase() {
    // Every folder and the trash lie under FHome, so nothing else can work if it could not be
    // created.
    QVERIFY(FHome.isValid());
    QApplication::setApplicationDisplayName(u"Pelliwick"_s);
}

// A fresh folder per test, inside the temporary home so that the trash used is the one there.
// Listed with "*.txt": B.TXT, a.txt, report.txt.
void TestOvaloFileList::init() {
    // Because FRun is incremented before use, the first test gets work/1 and the next work/2. No
    // test sees files that an earlier test left, deleted or trashed. c.log is written even though
    // "*.txt" hides it, because the "*.log" and "*" masks list it.
    FFolder = FHome.filePath(u"work/%1"_s.arg(++FRun));
    QVERIFY(QDir().mkpath(FFolder));
    for (const QString& name : {u"a.txt"_s, u"B.TXT"_s, u"c.log"_s, u"report.txt"_s})
        QVERIFY(writeFile(name));
}

// Each file holds its own path, which finds it again in the trash. False once the test failed,
// so that the caller stops there.
bool TestOvaloFileList::writeFile(const QString& name) const {
    WriteFile(path(name), path(name).toUtf8());
    return !QTest::currentTestFailed();
}

std::unique_ptr<TOvaloFileList> TestOvaloFileList::newList(const QString& mask) const {
    auto list = std::make_unique<TOvaloFileList>();
    list->SetMask(mask);
    list->SetDirectory(FFolder);
    return list;
}

void TestOvaloFileList::show(TOvaloFileList& list) {
    // The height matters to hintFollowsMouse, which hovers one row height below the last row and
    // needs that point to be inside the viewport.
    list.resize(240, 320);
    list.show();
    // QVERIFY returns only from this helper. If it fails, the failure is recorded but the calling
    // test carries on.
    QVERIFY(QTest::qWaitForWindowExposed(&list));
}

void TestOvaloFileList::releaseKey(TOvaloFileList& list, bool autoRepeat) {
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(&list, &release);
}

void TestOvaloFileList::moveMouse(TOvaloFileList& list, const QPoint& at) {
    QMouseEvent move(QEvent::MouseMove, at, list.viewport()->mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
}

QString TestOvaloFileList::trashedCopyOf(const QString& original) const {
    // Only regular files are scanned. The first file whose bytes equal the original path in UTF-8
    // is returned, and an empty string means no trashed copy was found.
    QDirIterator it(FHome.filePath(u"XDG_DATA_HOME/Trash/files"_s), QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll() == original.toUtf8())
            return file.fileName();
    }
    return {};
}

// A new list deletes on the Delete key, asks for confirmation first, makes hints follow the mouse,
// carries the delete hint as its tooltip and has no row selected.
void TestOvaloFileList::defaults() {
    const auto list = newList();
    QVERIFY(list->DelDeletesFile());
    QVERIFY(list->DelShowConfirm());
    QVERIFY(list->HintItemAuto());
    QCOMPARE(list->toolTip(), deleteHint);
    QCOMPARE(list->SelectedItem(), QString());
}

// Rows 0 to 2 are the three listed files. Position -1 and position 3, which equals the count, must
// throw EAssertionFailed with the given messages.
void TestOvaloFileList::selectItemByPosition_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("failure");

    QTest::newRow("first") << 0 << QString();
    QTest::newRow("last") << 2 << QString();
    QTest::newRow("negative") << -1 << u"Assertion failure"_s;
    QTest::newRow("count") << 3 << u"TOvaloFileList.SelectItem ItemPos< Count"_s;
}

void TestOvaloFileList::selectItemByPosition() {
    QFETCH(int, position);
    QFETCH(QString, failure);

    const auto list = newList();
    // Row 1 is preselected in multi-select mode. A failing call must leave that row selected and
    // emit nothing. A successful call must narrow the selection to one row and emit exactly one
    // "change".
    list->SetMultiSelect(true);
    list->SetSelected(1, true);
    EventLog log(*list);
    try {
        list->SelectItem(position);
        QVERIFY(failure.isEmpty());
    } catch (const EAssertionFailed& e) {
        QCOMPARE(e.message(), failure);
        QVERIFY(list->Selected(1));
        QVERIFY(log.lines().isEmpty());
        return;
    }
    QCOMPARE(list->ItemIndex(), position);
    QCOMPARE(list->SelectionCount(), 1);
    QVERIFY(list->Selected(position));
    // FileName is the folder joined to the text of the chosen row.
    QCOMPARE(list->FileName(), path(list->Items()[position]));
    QCOMPARE(log.lines(), QStringList{u"change"_s});
}

// Matching uses only the part after the last '/', ignores case only for ASCII letters, and leaves
// the selection on a.txt with no event when nothing matches or the match is already focused. For
// example, "A.TXT" matches the already selected a.txt, so nothing is emitted.
void TestOvaloFileList::selectItemByName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("changes");

    // A folder that does not hold the file. Only the last component of the name takes part in the
    // match.
    const QString other = FHome.filePath(u"Other/"_s);
    QTest::newRow("listed name") << u"report.txt"_s << u"report.txt"_s << true;
    QTest::newRow("ASCII case ignored") << u"REPORT.txt"_s << u"report.txt"_s << true;
    QTest::newRow("other folder") << other + u"Report.TXT"_s << u"report.txt"_s << true;
    QTest::newRow("unlisted") << u"c.log"_s << u"a.txt"_s << false;
    QTest::newRow("already focused") << u"A.TXT"_s << u"a.txt"_s << false;
    QTest::newRow("empty") << QString() << u"a.txt"_s << false;
    // Only '/' separates folders; a backslash belongs to the name.
    QTest::newRow("backslash") << u"Other\\report.txt"_s << u"a.txt"_s << false;
    // Letters beyond ASCII keep their case.
    QTest::newRow("non-ASCII case") << u"\u00c9t\u00e9.txt"_s << u"a.txt"_s << false;
}

void TestOvaloFileList::selectItemByName() {
    QFETCH(QString, name);
    QFETCH(QString, selected);
    QFETCH(bool, changes);

    // The extra file is written before the list reads the folder, so it is a listed row. The
    // non-ASCII row can then fail only because of case, not because the file is missing.
    QVERIFY(writeFile(u"\u00e9t\u00e9.txt"_s));
    const auto list = newList();
    // Every row starts from a.txt selected, which is the selection that is expected when a call
    // changes nothing.
    list->SelectItem(list->Items().indexOf(u"a.txt"_s));
    EventLog log(*list);
    list->SelectItem(name);
    QCOMPARE(list->SelectedItem(), selected);
    QCOMPARE(list->SelectionCount(), 1);
    QCOMPARE(list->FileName(), path(selected));
    QCOMPARE(log.lines(), changes ? QStringList{u"change"_s} : QStringList());
}

void TestOvaloFileList::exactNameWinsOverCase() {
    QVERIFY(writeFile(u"b.txt"_s));
    const auto list = newList();
    // Four rows means that B.TXT, a.txt, b.txt and report.txt all exist. On a file system that
    // ignores case, writing b.txt reuses B.TXT, which leaves three rows.
    if (list->count() != 4)
        QSKIP("the file system does not tell B.TXT and b.txt apart");
    list->SelectItem(u"b.txt"_s);
    QCOMPARE(list->SelectedItem(), u"b.txt"_s);
    list->SelectItem(u"B.TXT"_s);
    QCOMPARE(list->SelectedItem(), u"B.TXT"_s);
    // Neither listed name matches "b.TXT" exactly, and the list is expected to choose B.TXT.
    list->SelectItem(u"b.TXT"_s);
    QCOMPARE(list->SelectedItem(), u"B.TXT"_s);
}

// Each value names one way of clicking that clicks checks. Q_DECLARE_METATYPE lets the enum be a
// QTest column.
enum class Scenario {
    UserClick,
    ClickSameAgain,
    SelectItemClick,
    ForceFromNone,
    CurItemNone,
    MoveThenClick
};
Q_DECLARE_METATYPE(Scenario)

void TestOvaloFileList::clicks_data() {
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("user click") << Scenario::UserClick
                                << QStringList{u"click"_s, u"changeEx 2 -1"_s, u"change"_s};
    QTest::newRow("same row again") << Scenario::ClickSameAgain << QStringList{u"click"_s};
    QTest::newRow("SelectItemClick")
        << Scenario::SelectItemClick
        << QStringList{u"change"_s, u"click"_s, u"changeEx 2 -1"_s, u"change"_s};
    QTest::newRow("forced without selection")
        << Scenario::ForceFromNone
        << QStringList{u"change"_s, u"click"_s, u"changeEx 0 -1"_s, u"change"_s};
    QTest::newRow("current without focus") << Scenario::CurItemNone << QStringList();
    // Moving does not record the row, so the click compares with the row clicked before.
    QTest::newRow("move, then click")
        << Scenario::MoveThenClick
        << QStringList{u"change"_s, u"changeEx 1 0"_s, u"click"_s, u"changeEx 1 0"_s, u"change"_s};
}

void TestOvaloFileList::clicks() {
    QFETCH(Scenario, scenario);
    QFETCH(QStringList, events);

    const auto list = newList();
    // Clicks go to positions within the viewport, which exist only after the window is shown.
    show(*list);
    auto clickRow = [&](int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    };
    EventLog log(*list);
    switch (scenario) {
    case Scenario::UserClick:
        clickRow(2);
        break;
    case Scenario::ClickSameAgain:
        clickRow(1);
        // The log is cleared so that only the second click on row 1 is compared.
        log.clear();
        clickRow(1);
        break;
    case Scenario::SelectItemClick:
        list->SelectItemClick(2);
        break;
    case Scenario::ForceFromNone:
        list->SimulateClickCurItemForce();
        break;
    case Scenario::CurItemNone:
        // With focus cleared there is no current row, and the simulated click is expected to emit
        // nothing at all.
        list->SetItemIndex(-1);
        list->SimulateClickCurItem();
        break;
    case Scenario::MoveThenClick:
        clickRow(0);
        log.clear();
        // Moving from row 0 to row 1 logs "change" and "changeEx 1 0". The click on row 1 then
        // reports "changeEx 1 0" again, because row 0 is still the last row clicked.
        QVERIFY(list->MoveSelectionDwn());
        clickRow(1);
        break;
    }
    QCOMPARE(log.lines(), events);
}

void TestOvaloFileList::invertAndDeselect() {
    // The mask "*" lists every file. d.ini is written after the list is built, so the count of 5
    // shows that Update read the folder again.
    const auto list = newList(u"*"_s);
    QVERIFY(writeFile(u"d.ini"_s));
    list->Update();
    QCOMPARE(list->count(), 5);
    list->SetMultiSelect(true);
    list->SetSelected(1, true);
    list->SetSelected(3, true);
    // Inverting rows 1 and 3 out of five leaves rows 0, 2 and 4 selected, three in all.
    list->InvertSelection();
    QCOMPARE(list->SelectionCount(), 3);
    for (int row : {0, 2, 4})
        QVERIFY(list->Selected(row));
    list->DeselectAll();
    QCOMPARE(list->SelectionCount(), 0);
}

// With three rows, moving up from row 0 or down from row 2 returns false. Moving up with no focus
// fails, but moving down with no focus goes to row 0 and reports previous -1.
void TestOvaloFileList::moveSelection_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QString>("report");

    QTest::newRow("up from the first") << 0 << true << false << QString();
    QTest::newRow("up") << 2 << true << true << u"changeEx 1 2"_s;
    QTest::newRow("up without focus") << -1 << true << false << QString();
    QTest::newRow("down from the last") << 2 << false << false << QString();
    QTest::newRow("down") << 0 << false << true << u"changeEx 1 0"_s;
    QTest::newRow("down without focus") << -1 << false << true << u"changeEx 0 -1"_s;
}

void TestOvaloFileList::moveSelection() {
    QFETCH(int, start);
    QFETCH(bool, up);
    QFETCH(bool, moved);
    QFETCH(QString, report);

    const auto list = newList();
    list->SetItemIndex(start);
    EventLog log(*list);
    QCOMPARE(up ? list->MoveSelectionUp() : list->MoveSelectionDwn(), moved);
    // When no move happens, the list must keep its index and emit nothing.
    if (!moved) {
        QVERIFY(log.lines().isEmpty());
        QCOMPARE(list->ItemIndex(), start);
        return;
    }
    // For example, start 2 moving up gives target 1, and the expected report is "changeEx 1 2",
    // logged after "change".
    const int target = start + (up ? -1 : 1);
    QCOMPARE(list->ItemIndex(), target);
    QCOMPARE(list->SelectionCount(), 1);
    QVERIFY(list->Selected(target));
    QCOMPARE(log.lines(), (QStringList{u"change"_s, report}));
}

// A file is deleted only when the feature is on and the release is not an auto-repeat.
void TestOvaloFileList::deleteKey_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<bool>("deletes");

    QTest::newRow("on") << true << false << true;
    QTest::newRow("off") << false << false << false;
    QTest::newRow("held key repeating") << true << true << false;
}

void TestOvaloFileList::deleteKey() {
    QFETCH(bool, enabled);
    QFETCH(bool, autoRepeat);
    QFETCH(bool, deletes);

    // Confirmation is on by default, and the answer Yes lets the deletion go ahead. When no
    // deletion is expected, no box may be shown and the rows and selection must stay as they were.
    RecordingMessageBoxPresenter boxes(MessageBoxPresenter::idYes);
    const auto list = newList();
    list->SetDelDeletesFile(enabled);
    list->SelectItem(u"a.txt"_s);
    const QStringList before = list->Items();
    releaseKey(*list, autoRepeat);
    QCOMPARE(QFile::exists(path(u"a.txt"_s)), !deletes);
    QCOMPARE(list->Items().contains(u"a.txt"_s), !deletes);
    if (!deletes) {
        QVERIFY(boxes.boxes().isEmpty());
        QCOMPARE(list->Items(), before);
        QCOMPARE(list->SelectedItem(), u"a.txt"_s);
    }
}

void TestOvaloFileList::deleteToTrash_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("trashed");

    // The answer matters only when confirmation is on. "without asking" answers No to show that
    // the box is never consulted.
    QTest::newRow("confirmed") << true << MessageBoxPresenter::idYes << true;
    QTest::newRow("without asking") << false << MessageBoxPresenter::idNo << true;
    QTest::newRow("refused") << true << MessageBoxPresenter::idNo << false;
}

void TestOvaloFileList::deleteToTrash() {
    QFETCH(bool, confirm);
    QFETCH(int, answer);
    QFETCH(bool, trashed);

    RecordingMessageBoxPresenter boxes(answer);
    const auto list = newList();
    list->SetDelShowConfirm(confirm);
    list->SelectItem(u"a.txt"_s);
    const QString file = path(u"a.txt"_s);
    EventLog log(*list);
    list->DeleteCurrentFile();

    // In every row, including the refused one, a.txt leaves the list, report.txt becomes selected
    // and the events are "before", "change", "after". Only the disk differs: a refused file stays
    // on disk and has no copy in the trash.
    QCOMPARE(QFile::exists(file), !trashed);
    QCOMPARE(!trashedCopyOf(file).isEmpty(), trashed);
    QCOMPARE(list->Items(), (QStringList{u"B.TXT"_s, u"report.txt"_s}));
    QCOMPARE(list->SelectedItem(), u"report.txt"_s);
    QCOMPARE(log.lines(), (QStringList{u"before"_s, u"change"_s, u"after"_s}));

    QList<RecordingMessageBoxPresenter::Box> expected = boxes.boxes();
    // Confirmed gives 1 box (question), without asking gives 0, and refused gives 2 (the question,
    // then the warning).
    QCOMPARE(expected.size(), int(confirm) + int(!trashed));
    if (confirm) {
        QCOMPARE(expected.takeFirst().icon(), MessageBoxPresenter::mbIconQuestion);
    }
    if (!trashed) {
        QCOMPARE(expected.first().text, u"File not deleted.\r\n"_s + file);
        QCOMPARE(expected.first().icon(), MessageBoxPresenter::mbIconWarning);
    }
}

// After a deletion the row now at the same index is selected, or the row before it when the last
// row was deleted. Deleting the middle row a.txt, at index 1, selects report.txt, which is now at
// index 1. Deleting report.txt, at index 2, selects a.txt at index 1. Deleting the only row leaves
// nothing selected.
void TestOvaloFileList::deletionKeepsPosition_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("victim");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("selected");

    QTest::newRow("middle") << u"*.txt"_s << u"a.txt"_s << QStringList{u"B.TXT"_s, u"report.txt"_s}
                            << u"report.txt"_s;
    QTest::newRow("last") << u"*.txt"_s << u"report.txt"_s << QStringList{u"B.TXT"_s, u"a.txt"_s}
                          << u"a.txt"_s;
    QTest::newRow("only") << u"*.log"_s << u"c.log"_s << QStringList() << QString();
}

void TestOvaloFileList::deletionKeepsPosition() {
    QFETCH(QString, mask);
    QFETCH(QString, victim);
    QFETCH(QStringList, left);
    QFETCH(QString, selected);

    // With confirmation off, no box of any kind may appear.
    RecordingMessageBoxPresenter boxes;
    const auto list = newList(mask);
    list->SetDelShowConfirm(false);
    list->SelectItem(victim);
    list->DeleteCurrentFile();
    QVERIFY(!QFile::exists(path(victim)));
    QVERIFY(boxes.boxes().isEmpty());
    QCOMPARE(list->Items(), left);
    QCOMPARE(list->SelectedItem(), selected);
    QCOMPARE(list->SelectionCount(), selected.isEmpty() ? 0 : 1);
    // With nothing selected, FileName is empty rather than the bare folder.
    QCOMPARE(list->FileName(), selected.isEmpty() ? QString() : path(selected));
}

void TestOvaloFileList::deleteMissingFile_data() {
    QTest::addColumn<bool>("select");
    QTest::addColumn<QString>("text");

    // For the "gone from disk" row, the test appends the full path to this text.
    QTest::newRow("gone from disk") << true << u"File does not exist!\r\n"_s;
    QTest::newRow("nothing selected") << false << u"No file specified!"_s;
}

void TestOvaloFileList::deleteMissingFile() {
    QFETCH(bool, select);
    QFETCH(QString, text);

    RecordingMessageBoxPresenter boxes(MessageBoxPresenter::idYes);
    const auto list = newList();
    if (select) {
        list->SelectItem(u"a.txt"_s);
        // The file is removed after it is selected, so the list still shows a row with no file
        // behind it.
        QVERIFY(QFile::remove(path(u"a.txt"_s)));
        text += path(u"a.txt"_s);
    }
    const QStringList before = list->Items();
    const QString selected = list->SelectedItem();
    EventLog log(*list);
    // Both cases must show exactly one error box, keep the rows and the selection, and emit no
    // events, not even "before".
    list->DeleteCurrentFile();
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes()[0].text, text);
    QCOMPARE(boxes.boxes()[0].icon(), MessageBoxPresenter::mbIconError);
    QCOMPARE(list->Items(), before);
    QCOMPARE(list->SelectedItem(), selected);
    QVERIFY(log.lines().isEmpty());
}

void TestOvaloFileList::deleteSelectedAndFocusKeepsFiles() {
    const auto list = newList();
    list->SetMultiSelect(true);
    // SelectItem(2) focuses report.txt, and SetSelected then adds a.txt without moving focus. Only
    // the rows leave the list. Both files remain on disk, and the remaining B.TXT becomes
    // selected.
    list->SelectItem(2);
    list->SetSelected(1, true);
    list->DeleteSelectedAndFocus();
    QCOMPARE(list->Items(), QStringList{u"B.TXT"_s});
    QCOMPARE(list->SelectedItem(), u"B.TXT"_s);
    QVERIFY(list->Selected(0));
    QVERIFY(QFile::exists(path(u"a.txt"_s)));
    QVERIFY(QFile::exists(path(u"report.txt"_s)));

    // Without a focused row there is no position to go back to.
    const auto unfocused = newList();
    unfocused->SetMultiSelect(true);
    // B.TXT is selected but nothing is focused. It is removed and nothing is selected afterwards.
    unfocused->SetSelected(0, true);
    QCOMPARE(unfocused->ItemIndex(), -1);
    unfocused->DeleteSelectedAndFocus();
    QCOMPARE(unfocused->Items(), (QStringList{u"a.txt"_s, u"report.txt"_s}));
    QCOMPARE(unfocused->ItemIndex(), -1);
    QCOMPARE(unfocused->SelectionCount(), 0);
}

void TestOvaloFileList::readFileNamesKeepsSelection() {
    const auto list = newList();
    list->SelectItem(u"report.txt"_s);
    QVERIFY(writeFile(u"0.txt"_s));
    // The new file 0.txt sorts first and moves report.txt from index 2 to 3. The selection follows
    // the name, not the index.
    list->ReadFileNames();
    QCOMPARE(list->Items(), (QStringList{u"0.txt"_s, u"B.TXT"_s, u"a.txt"_s, u"report.txt"_s}));
    QCOMPARE(list->FileName(), path(u"report.txt"_s));
    QCOMPARE(list->SelectionCount(), 1);

    QVERIFY(QFile::remove(path(u"report.txt"_s)));
    // Once the selected file is gone, Update leaves no row focused or selected.
    list->Update();
    QCOMPARE(list->ItemIndex(), -1);
    QCOMPARE(list->SelectionCount(), 0);
}

// The tooltip follows the mouse only when both settings are on.
void TestOvaloFileList::hintFollowsMouse_data() {
    QTest::addColumn<bool>("showHint");
    QTest::addColumn<bool>("hintItemAuto");

    QTest::newRow("both on") << true << true;
    QTest::newRow("ShowHint off") << false << true;
    QTest::newRow("HintItemAuto off") << true << false;
}

void TestOvaloFileList::hintFollowsMouse() {
    QFETCH(bool, showHint);
    QFETCH(bool, hintItemAuto);

    const auto list = newList();
    list->SetShowHint(showHint);
    list->SetHintItemAuto(hintItemAuto);
    show(*list);
    const bool follows = showHint && hintItemAuto;
    // Row 1 is a.txt, and the point below is one row height under the last row, over no row.
    const QPoint second = list->visualItemRect(list->item(1)).center();
    const QRect last = list->visualItemRect(list->item(2));
    const QPoint below(last.center().x(), last.bottom() + last.height());

    moveMouse(*list, second);
    QCOMPARE(list->toolTip(), follows ? u"a.txt"_s : deleteHint);
    // Hovering over empty space keeps the name of the last row hovered instead of going back to
    // the delete hint.
    moveMouse(*list, below);
    QCOMPARE(list->toolTip(), follows ? u"a.txt"_s : deleteHint);
    if (!follows)
        return;

    // A tip already shown goes, so that the new name shows once the mouse rests.
    QToolTip::showText(list->mapToGlobal(second), u"a.txt"_s, list.get());
    QVERIFY(QToolTip::isVisible());
    // Moving to row 0 sets the tooltip to B.TXT. The visible tip is expected to close, which
    // QTRY_VERIFY waits for because that may happen only after the event loop runs.
    moveMouse(*list, list->visualItemRect(list->item(0)).center());
    QCOMPARE(list->toolTip(), u"B.TXT"_s);
    QTRY_VERIFY(!QToolTip::isVisible());
}

QTEST_MAIN(TestOvaloFileList)
#include "TestOvaloFileList.moc"
