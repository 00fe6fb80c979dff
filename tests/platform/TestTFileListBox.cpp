/*
 * Drives a TFileListBox over a fixture folder that holds four files and a sub-folder named like a
 * text file. The tests cover how SetMask and SetDirectory fill Items in code-unit order, and how
 * the focused row ItemIndex, the selection and FileName interact in single and multi select. They
 * also cover how DeleteSelected drops rows without touching files, and how clicks, arrow keys, the
 * linked line edit, the slot ApplyFilePath and tool tips behave. Tests that need row positions
 * call show first, so the list is exposed and laid out before geometry is read.
 */
#include "TFileListBox.h"

#include "FixtureFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using namespace Qt::StringLiterals;

class TestTFileListBox : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void listsMatchingFilesInNameOrder();
    void focusAndSelection();
    void leavingMultiSelectKeepsFocusedRow();
    void deleteSelectedKeepsFiles_data();
    void deleteSelectedKeepsFiles();
    void itemAtPos();
    void applyFilePath_data();
    void applyFilePath();
    void userClick();
    void keyboardMovesLikeAClick();
    void hintOverRows();

private:
    // Returns the full path of an entry in the fixture folder.
    QString path(const QString& name) const { return FFolder + u'/' + name; }
    void show(TFileListBox& list);

    QTemporaryDir FTemp;
    QString FFolder;
};

void TestTFileListBox::initTestCase() {
    QVERIFY(FTemp.isValid());
    FFolder = FTemp.filePath(u"files"_s);
    // "sub.txt" is a folder that matches "*.txt", so the list must tell it apart from a file.
    QVERIFY(QDir().mkpath(FFolder + u"/sub.txt"_s));
    for (const QString& name : {u"a.txt"_s, u"B.TXT"_s, u"c.log"_s, u"report.txt"_s})
        WriteFile(path(name), {});
}

// Gives the list a fixed size and waits until its window is exposed, so geometry and mouse tests
// see real row rectangles.
void TestTFileListBox::show(TFileListBox& list) {
    list.resize(240, 320);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
}

void TestTFileListBox::listsMatchingFilesInNameOrder() {
    TFileListBox list;
    list.SetMask(u"*.txt"_s);
    list.SetDirectory(FFolder);
    // Directory() returns the folder with a trailing "/".
    QCOMPARE(list.Directory(), FFolder + u'/');
    // Folders never count, whatever their names; names sort by code unit, upper case first.
    QCOMPARE(list.Items(), (QStringList{u"B.TXT"_s, u"a.txt"_s, u"report.txt"_s}));
    // Filling the list selects nothing, and FileName stays empty while no row is selected.
    QCOMPARE(list.ItemIndex(), -1);
    QCOMPARE(list.FileName(), QString());
}

void TestTFileListBox::focusAndSelection() {
    TFileListBox list;
    list.SetDirectory(FFolder);
    // In single select, focusing a row also selects it. Selecting another row moves the focus and
    // drops the old selection.
    list.SetItemIndex(1);
    QVERIFY(list.Selected(1));
    QCOMPARE(list.FileName(), path(list.Items()[1]));
    list.SetSelected(2, true);
    QCOMPARE(list.ItemIndex(), 2);
    QVERIFY(!list.Selected(1));
    list.SetItemIndex(-1);
    QCOMPARE(list.selectedItems().size(), 0);

    list.SetMultiSelect(true);
    // In multi select, focusing alone selects nothing, so FileName stays empty until the focused
    // row is also selected.
    list.SetItemIndex(1);
    QVERIFY(!list.Selected(1));
    QCOMPARE(list.FileName(), QString());
    list.SetSelected(0, true);
    list.SetSelected(1, true);
    QCOMPARE(list.ItemIndex(), 1);
    QCOMPARE(list.FileName(), path(list.Items()[1]));
    // Unselecting the focused row empties FileName, even though row 0 is still selected.
    list.SetSelected(1, false);
    QVERIFY(list.Selected(0));
    QCOMPARE(list.FileName(), QString());
}

void TestTFileListBox::leavingMultiSelectKeepsFocusedRow() {
    TFileListBox list;
    list.SetDirectory(FFolder);
    list.SetMultiSelect(true);
    for (int i = 0; i < 3; ++i)
        list.SetSelected(i, true);
    list.SetItemIndex(1);
    // Leaving multi select keeps only the focused row selected, out of the three.
    list.SetMultiSelect(false);
    QCOMPARE(list.selectedItems().size(), 1);
    QVERIFY(list.Selected(1));
}

void TestTFileListBox::deleteSelectedKeepsFiles_data() {
    QTest::addColumn<bool>("multi");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("focused");
    QTest::addColumn<QString>("focusedAfter");

    // Qt would hand the selection on to the next row; the list keeps none.
    QTest::newRow("single") << false << QList<int>{1} << 1 << QString();
    QTest::newRow("single, last row") << false << QList<int>{2} << 2 << QString();
    // In multi select, focus and selection are set apart. Focus stays on a.txt while B.TXT and
    // report.txt are selected, so only a.txt remains, still focused at its new index 0.
    QTest::newRow("focus on a kept row") << true << QList<int>{0, 2} << 1 << u"a.txt"_s;
    QTest::newRow("focus on a removed row") << true << QList<int>{0, 2} << 2 << QString();
}

void TestTFileListBox::deleteSelectedKeepsFiles() {
    QFETCH(bool, multi);
    QFETCH(QList<int>, selected);
    QFETCH(int, focused);
    QFETCH(QString, focusedAfter);

    TFileListBox list;
    list.SetMultiSelect(multi);
    list.SetMask(u"*.txt"_s);
    list.SetDirectory(FFolder);
    list.SetItemIndex(focused);
    for (int row : selected)
        list.SetSelected(row, true);
    QStringList kept = list.Items();
    // Removes from the end so that each earlier index still points at the same name.
    for (auto it = selected.crbegin(); it != selected.crend(); ++it)
        kept.removeAt(*it);

    list.DeleteSelected();
    QCOMPARE(list.Items(), kept);
    QCOMPARE(list.selectedItems().size(), 0);
    // indexOf returns -1 for an empty focusedAfter, which matches the rows whose focused entry was
    // removed.
    QCOMPARE(list.ItemIndex(), int(kept.indexOf(focusedAfter)));
    // Deleting from the list must leave every file on disk.
    for (const QString& name : {u"a.txt"_s, u"B.TXT"_s, u"report.txt"_s})
        QVERIFY(QFile::exists(path(name)));
}

void TestTFileListBox::itemAtPos() {
    TFileListBox list;
    list.SetDirectory(FFolder);
    show(list);
    const QRect last = list.visualItemRect(list.item(list.count() - 1));
    QCOMPARE(list.ItemAtPos(list.visualItemRect(list.item(1)).center()), 1);
    QCOMPARE(list.ItemAtPos(last.center()), list.count() - 1);
    // One row height below the last row. The viewport check makes sure the point is empty space
    // inside the list rather than outside it.
    const QPoint below(last.center().x(), last.bottom() + last.height());
    QVERIFY(list.viewport()->rect().contains(below));
    QCOMPARE(list.ItemAtPos(below), -1);
}

void TestTFileListBox::applyFilePath_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("folder") << u"files"_s << u"files/"_s << QString();
    QTest::newRow("file") << u"files/report.txt"_s << u"files/"_s << u"files/report.txt"_s;
    // A missing file in an existing folder still moves the list to that folder, but selects
    // nothing.
    QTest::newRow("missing file") << u"files/gone.txt"_s << u"files/"_s << QString();
    // A folder that does not exist leaves the list in its starting folder.
    QTest::newRow("missing folder") << u"nowhere/a.txt"_s << u"start/"_s << QString();
}

void TestTFileListBox::applyFilePath() {
    QFETCH(QString, relative);
    QFETCH(QString, directory);
    QFETCH(QString, fileName);

    const QString start = FTemp.filePath(u"start"_s);
    QVERIFY(QDir().mkpath(start));
    TFileListBox list;
    list.SetDirectory(start);
    // The path edit reaches the list by the method's name only.
    QVERIFY(QMetaObject::invokeMethod(&list, "ApplyFilePath", Qt::DirectConnection,
                                      Q_ARG(QString, FTemp.filePath(relative))));
    QCOMPARE(list.Directory(), FTemp.filePath(directory));
    QCOMPARE(list.FileName(), fileName.isEmpty() ? QString() : FTemp.filePath(fileName));
    QCOMPARE(list.selectedItems().size(), fileName.isEmpty() ? 0 : 1);
}

void TestTFileListBox::userClick() {
    TFileListBox list;
    list.SetMask(u"*.txt"_s);
    list.SetDirectory(FFolder);
    QLineEdit edit;
    list.SetFileEdit(&edit);
    show(list);
    QStringList events;
    // Both handlers log into one list, so the test sees the order in which the two signals arrive.
    connect(&list, &TFileListBox::OnClick, &list, [&] { events << u"click"_s; });
    connect(&list, &TFileListBox::OnChange, &list,
            [&] { events << u"change "_s + QString::number(list.ItemIndex()); });

    const QPoint second = list.visualItemRect(list.item(1)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second);
    // A click on a new row emits OnClick before OnChange, and the linked edit receives the bare
    // file name.
    QCOMPARE(events, (QStringList{u"click"_s, u"change 1"_s}));
    QCOMPARE(edit.text(), u"a.txt"_s);

    events.clear();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second);
    // Clicking the row that is already current emits OnClick but no OnChange.
    QCOMPARE(events, QStringList{u"click"_s});

    list.SetFileEdit(nullptr);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.item(2)).center());
    // After SetFileEdit(nullptr), clicks no longer write to the old edit.
    QCOMPARE(edit.text(), u"a.txt"_s);
}

void TestTFileListBox::keyboardMovesLikeAClick() {
    TFileListBox list;
    list.SetMask(u"*.txt"_s);
    list.SetDirectory(FFolder);
    list.SetItemIndex(0);
    QSignalSpy clicks(&list, &TFileListBox::OnClick);
    QSignalSpy changes(&list, &TFileListBox::OnChange);
    QTest::keyClick(&list, Qt::Key_Down);
    // An arrow key that moves the focus emits one OnClick and one OnChange, as a mouse click
    // would.
    QCOMPARE(list.ItemIndex(), 1);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(changes.count(), 1);
    QTest::keyClick(&list, Qt::Key_Up);
    // The second Up press is already at row 0 and moves nothing, so it emits no OnClick and the
    // count stays at 2.
    QTest::keyClick(&list, Qt::Key_Up);
    QCOMPARE(list.ItemIndex(), 0);
    QCOMPARE(clicks.count(), 2);
}

void TestTFileListBox::hintOverRows() {
    TFileListBox list;
    list.SetDirectory(FFolder);
    list.setToolTip(u"Pick a file"_s);
    show(list);
    const QPoint at = list.visualItemRect(list.item(0)).center();
    // Sends a tool-tip help event at the first row's centre to the given widget, as a resting
    // mouse pointer would.
    auto rest = [&](QWidget* target) {
        QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(target, &help);
    };

    list.SetShowHint(false);
    rest(&list);
    rest(list.viewport());
    // With hints off, neither the list nor its viewport shows the tip.
    QVERIFY(!QToolTip::isVisible());
    list.SetShowHint(true);
    // With hints on, an event at the viewport shows the list's own tool tip text.
    rest(list.viewport());
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), u"Pick a file"_s);
    // Hides the tip so it does not stay up into a later test.
    QToolTip::hideText();
}

QTEST_MAIN(TestTFileListBox)
#include "TestTFileListBox.moc"
