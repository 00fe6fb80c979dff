/*
 * Tests the backups panel against a real backup root that a fixture builds afresh for each test
 * with three finished backups. Each test opens a panel on the root through panel(), which waits
 * for the first Refreshed, then clicks buttons or the list and checks the columns, the space and
 * work labels, the files left on disk and the message boxes the fixture's recording presenter saw.
 * Answers to questions are queued on that presenter before the click that asks them. WaitForWork
 * then waits for the background job to end and for the list to be read again, so later checks see
 * its result.
 */
#include "BackupFiles.h"
#include "BackupProgress.h"
#include "BackupRecord.h"
#include "BackupRootFixture.h"
#include "BackupVerifier.h"
#include "BackupsPanel.h"
#include "MessageBoxPresenter.h"
#include "RecordingMessageBoxPresenter.h"
#include "RecordingShellPresenter.h"
#include "UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>

namespace {

// Collects one column's text over the top-level rows in their current display order, so it follows
// any sorting; an empty list gives an empty QStringList.
QStringList Column(const QTreeWidget* List, int Column) {
    QStringList cells;
    for (int row = 0; row < List->topLevelItemCount(); ++row)
        cells << List->topLevelItem(row)->text(Column);
    return cells;
}

// The row of the backup whose first cell is Name.
int RowOf(const QTreeWidget* List, const QString& Name) {
    // Gives -1 when no row shows Name, because indexOf returns -1, so callers test presence with
    // >= 0; Name is matched as the list shows it, e.g. "3" or "4.partial".
    return int(Column(List, BackupsPanel::ColNumber).indexOf(Name));
}

UniqueFd OpenFolder(const QString& Path) {
    // The descriptor is owned by UniqueFd and closed when it goes out of scope; a failed open
    // gives -1, on which flock returns -1 and the test's check fails.
    return UniqueFd(open(QFile::encodeName(Path).constData(), O_RDONLY | O_DIRECTORY));
}

// Spoils a file of the backup Number, so that a verify finds it changed.
void Spoil(const QString& Root, int Number) {
    QFile file(Root + QStringLiteral("Thunderbird%1/prefs.js").arg(Number));
    // Opening in append mode keeps the file's content and adds a line, so its hash no longer
    // matches; a failed QVERIFY here leaves only Spoil, and the caller goes on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write("// changed on the backup disk\n");
}

} // namespace

// The window's list of backups: what it shows of each backup and of the disk, how it follows
// its root, and verifying and deleting from it.
class TestBackupsPanel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsEveryKindOfBackupNewestFirst();
    void followsTheRoot();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void listReadAgainWhileTheQuestionIsOpen();
    void backupBeingWrittenIsNotDeleted();
    void verifyPutsItsResultInTheList();
    void doubleClickShowsTheBackup();

private:
    void backUp(int Number);
    // Lists the root and waits until the list shows it.
    std::unique_ptr<BackupsPanel> panel();
    static bool WaitForWork(BackupsPanel& Panel);

    // Made in init and dropped in cleanup, so no test sees another test's backups or recorded
    // message boxes.
    std::unique_ptr<BackupRootFixture> F;
};

void TestBackupsPanel::init() {
    F = std::make_unique<BackupRootFixture>();
    QVERIFY(F->home.isValid());
    // With three backups there is an older one, a middle one and a newest complete one, which the
    // delete tests rely on.
    for (int number = 1; number <= 3; ++number)
        backUp(number);
}

void TestBackupsPanel::cleanup() {
    F.reset();
}

void TestBackupsPanel::backUp(int Number) {
    // A failed backup makes QCOMPARE print the fixture's returned text in place of an empty
    // string.
    QCOMPARE(F->backUp(Number), QString());
}

std::unique_ptr<BackupsPanel> TestBackupsPanel::panel() {
    auto made = std::make_unique<BackupsPanel>();
    // The spy is attached before setRoot and refresh start the listing, so the emission they cause
    // is recorded.
    QSignalSpy refreshed(made.get(), &BackupsPanel::Refreshed);
    made->setRoot(F->root);
    made->refresh();
    // A timeout gives nullptr; every caller QVERIFYs the pointer, so a list that never loads fails
    // the test instead of looking empty.
    if (!refreshed.wait(30000))
        return nullptr;
    return made;
}

bool TestBackupsPanel::WaitForWork(BackupsPanel& Panel) {
    QSignalSpy ended(&Panel, &BackupsPanel::WorkEnded);
    QSignalSpy refreshed(&Panel, &BackupsPanel::Refreshed);
    // When the panel is not busy the work has already ended and only the re-read is awaited;
    // otherwise WorkEnded comes first, and a false from it skips the second wait.
    return (!Panel.Busy() || ended.wait(30000)) && refreshed.wait(30000);
}

void TestBackupsPanel::listsEveryKindOfBackupNewestFirst() {
    // 1 complete; 2 lost two files; 3 was spoiled on the disk and verified since; 4 cut off.
    const UniqueFd root = OpenFolder(F->root);
    // Adds two lost files to backup 2's saved record, so the list must report them from the record
    // alone.
    BackupRecord record;
    QVERIFY(BackupRecord::Load(root.get(), 2, record));
    record.notCopied.append({QStringLiteral("Mail/Inbox"), QStringLiteral("Input/output error")});
    record.notCopied.append({QStringLiteral("Mail/Sent"), QStringLiteral("Input/output error")});
    QCOMPARE(record.save(root.get()), QString());
    Spoil(F->root, 3);
    // The verify stores its result, giving backup 3 a damaged state for the list to show.
    QVERIFY(BackupVerifier(F->root, 3).run({}).outcome == BackupVerifier::Outcome::Damaged);
    // A .partial folder without a record stands for an unfinished backup, and Photos is not a
    // backup name, so the list must have four rows and no row for Photos.
    QVERIFY(QDir().mkpath(F->root + QStringLiteral("Thunderbird4.partial/Mail")));
    QVERIFY(QDir().mkpath(F->root + QStringLiteral("Photos")));

    const auto listed = panel();
    QVERIFY(listed);
    const QTreeWidget* list = listed->lstBackups;
    QCOMPARE(Column(list, BackupsPanel::ColNumber),
             QStringList({QStringLiteral("4.partial"), QStringLiteral("3"), QStringLiteral("2"),
                          QStringLiteral("1")}));
    const QStringList states = Column(list, BackupsPanel::ColState);
    QCOMPARE(states.at(0), QStringLiteral("unfinished"));
    QVERIFY2(states.at(1).contains(QStringLiteral("damaged")), qPrintable(states.at(1)));
    QCOMPARE(states.at(2), QStringLiteral("incomplete, 2 files missing"));
    // The files it lost are named from its record, long after the backup's own log is gone.
    const QString details = list->topLevelItem(2)->toolTip(BackupsPanel::ColState);
    QVERIFY2(details.contains(QStringLiteral("Not copied:\n  Mail/Inbox - Input/output error\n"
                                             "  Mail/Sent - Input/output error")),
             qPrintable(details));
    QCOMPARE(states.at(3), QStringLiteral("complete"));
    const QLocale locale;
    // Backup 1's size is the byte count from its record, formatted the same way in the default
    // locale.
    QCOMPARE(list->topLevelItem(3)->text(BackupsPanel::ColSize),
             DataSizeText(RecordOf(F->root, 1).bytes, locale));
    // Backup 1 shares its unchanged files with 2 and 3: deleting it frees next to nothing.
    QVERIFY(list->topLevelItem(3)->text(BackupsPanel::ColOnlyHere) != QStringLiteral("?"));
    // The count includes the unfinished backup but not Photos.
    QVERIFY2(listed->lblSpace->text().startsWith(QStringLiteral("4 backups, ")),
             qPrintable(listed->lblSpace->text()));
    QVERIFY2(listed->lblSpace->text().endsWith(QStringLiteral("free on the backup disk.")),
             qPrintable(listed->lblSpace->text()));

    // Sorting by a size sorts by bytes, not by the text.
    auto* sortable = listed->lstBackups;
    // The unfinished backup holds only empty folders, so sorting by bytes puts it first ascending.
    sortable->sortByColumn(BackupsPanel::ColSize, Qt::AscendingOrder);
    QCOMPARE(sortable->topLevelItem(0)->text(BackupsPanel::ColNumber), QStringLiteral("4.partial"));
}

void TestBackupsPanel::followsTheRoot() {
    const auto listed = panel();
    QVERIFY(listed);
    QCOMPARE(listed->lstBackups->topLevelItemCount(), 3);
    listed->SelectBackup(2);

    QSignalSpy refreshed(listed.get(), &BackupsPanel::Refreshed);
    // This folder does not exist: the list empties, the label says why and Delete turns off with
    // nothing to delete.
    listed->setRoot(F->home.filePath(QStringLiteral("other")));
    QVERIFY(refreshed.wait(30000));
    QCOMPARE(listed->lstBackups->topLevelItemCount(), 0);
    QVERIFY2(listed->lblSpace->text().startsWith(
                 QStringLiteral("No backups yet: the folder does not exist.")),
             qPrintable(listed->lblSpace->text()));
    QVERIFY(!listed->btnDelete->isEnabled());

    // A backup made elsewhere shows by itself, and the selection stays.
    listed->setRoot(F->root);
    QVERIFY(refreshed.wait(30000));
    listed->SelectBackup(2);
    // The fourth backup is made outside the panel and no refresh is called, so QTRY polls until
    // the panel notices it on its own.
    backUp(4);
    QTRY_COMPARE_WITH_TIMEOUT(listed->lstBackups->topLevelItemCount(), 4, 30000);
    QCOMPARE(Column(listed->lstBackups, BackupsPanel::ColNumber),
             QStringList({QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("2"),
                          QStringLiteral("1")}));
    // The selection is kept by backup number across the re-read, not by row.
    QCOMPARE(listed->SelectedBackup(), 2);
}

// Each row gives the backup to delete, the answers queued, how many questions must be asked and
// whether the backup must be gone; backup 3 is the newest complete one and needs a second yes, and
// a no at either question stops the delete.
void TestBackupsPanel::deleteAsksFirst_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("deleted");
    const int yes = MessageBoxPresenter::idYes;
    const int no = MessageBoxPresenter::idNo;
    QTest::newRow("older, yes") << 2 << QList<int>{yes} << 1 << true;
    QTest::newRow("older, no") << 2 << QList<int>{no} << 1 << false;
    QTest::newRow("newest complete, yes twice") << 3 << QList<int>{yes, yes} << 2 << true;
    QTest::newRow("newest complete, then no") << 3 << QList<int>{yes, no} << 2 << false;
}

// Deleting asks first and names what it frees; the newest complete backup takes a second yes.
// A deleted backup goes as a whole: its folder and the files beside it.
void TestBackupsPanel::deleteAsksFirst() {
    QFETCH(int, number);
    QFETCH(QList<int>, answers);
    QFETCH(int, questions);
    QFETCH(bool, deleted);
    const auto listed = panel();
    QVERIFY(listed);
    listed->SelectBackup(number);
    F->boxes.setNextAnswers(answers);

    QTest::mouseClick(listed->btnDelete, Qt::LeftButton);
    // Only a delete that goes ahead starts work to wait for; after a no the checks run straight
    // away.
    if (deleted)
        QVERIFY(WaitForWork(*listed));

    QCOMPARE(F->boxes.boxes().size(), questions);
    // The first question names the space freed, either as an amount or as next to none.
    QVERIFY2(F->boxes.boxes().first().text.contains(QStringLiteral("This frees ")) ||
                 F->boxes.boxes().first().text.contains(QStringLiteral("next to no space")),
             qPrintable(F->boxes.boxes().first().text));
    if (questions == 2)
        QVERIFY2(F->boxes.boxes().at(1).text.startsWith(
                     QStringLiteral("Thunderbird3 is your newest complete backup. The newest "
                                    "complete backup left would be Thunderbird2")),
                 qPrintable(F->boxes.boxes().at(1).text));
    const QString name = QStringLiteral("Thunderbird%1").arg(number);
    // The folder, its .json record and its .sha256 file must all go or all stay.
    for (const QString& suffix :
         {QStringLiteral("/prefs.js"), QStringLiteral(".json"), QStringLiteral(".sha256")})
        QCOMPARE(QFile::exists(F->root + name + suffix), !deleted);
    QCOMPARE(RowOf(listed->lstBackups, QString::number(number)) >= 0, !deleted);
    // Once the work ends no entry of the root has .deleting in its name.
    QVERIFY(!QDir(F->root)
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                 .join(u' ')
                 .contains(QStringLiteral(".deleting")));
    // The backups left are whole.
    for (int left = 1; left <= 3; ++left)
        if (left != number || !deleted)
            QCOMPARE(StandardToolCheck(F->root, left), QString());
}

// A question waits for the user while a backup made elsewhere changes the list: what is deleted
// is still what was asked about, and a backup that is no longer the newest needs no second yes.
void TestBackupsPanel::listReadAgainWhileTheQuestionIsOpen() {
    const auto listed = panel();
    QVERIFY(listed);
    listed->SelectBackup(3);
    QSignalSpy refreshed(listed.get(), &BackupsPanel::Refreshed);
    bool made = false;
    // Runs when a box is shown; std::exchange makes only the first call act, making backup 4 and
    // waiting until the panel lists it while the question is still open.
    F->boxes.onShow = [&] {
        if (std::exchange(made, true))
            return;
        backUp(4);
        QVERIFY(refreshed.wait(30000));
        QCOMPARE(listed->lstBackups->topLevelItemCount(), 4);
    };

    QTest::mouseClick(listed->btnDelete, Qt::LeftButton);
    QVERIFY(WaitForWork(*listed));

    // One question only: by the time of the answer backup 3 is no longer the newest complete
    // backup.
    QCOMPARE(F->boxes.boxes().size(), 1);
    QVERIFY(!QFile::exists(F->root + QStringLiteral("Thunderbird3")));
    for (int left : {1, 2, 4})
        QCOMPARE(StandardToolCheck(F->root, left), QString());
    QCOMPARE(Column(listed->lstBackups, BackupsPanel::ColNumber),
             QStringList({QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("1")}));
}

void TestBackupsPanel::backupBeingWrittenIsNotDeleted() {
    QVERIFY(QDir().mkpath(F->root + QStringLiteral("Thunderbird4.partial/Mail")));
    const UniqueFd held = OpenFolder(F->root + QStringLiteral("Thunderbird4.partial"));
    // An exclusive, non-blocking lock on the .partial folder marks it as being written; held stays
    // open, and the lock held, until the test ends.
    QCOMPARE(flock(held.get(), LOCK_EX | LOCK_NB), 0);
    const auto listed = panel();
    QVERIFY(listed);
    listed->SelectBackup(4);

    QTest::mouseClick(listed->btnDelete, Qt::LeftButton);
    QVERIFY(WaitForWork(*listed));

    QVERIFY(QFile::exists(F->root + QStringLiteral("Thunderbird4.partial/Mail")));
    // The delete question and then a box saying the backup is being written, which leaves the
    // folder and its row in place.
    QCOMPARE(F->boxes.boxes().size(), 2);
    QVERIFY2(F->boxes.boxes().at(1).text.contains(QStringLiteral("is being written")),
             qPrintable(F->boxes.boxes().at(1).text));
    QVERIFY(RowOf(listed->lstBackups, QStringLiteral("4.partial")) >= 0);
}

void TestBackupsPanel::verifyPutsItsResultInTheList() {
    const auto listed = panel();
    QVERIFY(listed);
    listed->SelectBackup(3);
    QTest::mouseClick(listed->btnVerify, Qt::LeftButton);
    QVERIFY(WaitForWork(*listed));
    // The row is looked up again after every verify because the list is read again.
    int row = RowOf(listed->lstBackups, QStringLiteral("3"));
    QVERIFY2(listed->lstBackups->topLevelItem(row)
                 ->text(BackupsPanel::ColState)
                 .contains(QStringLiteral("intact")),
             qPrintable(listed->lstBackups->topLevelItem(row)->text(BackupsPanel::ColState)));
    // An intact result asks nothing and goes only to the list and the work label.
    QVERIFY(F->boxes.boxes().isEmpty());
    QVERIFY2(listed->lblWork->text().contains(QStringLiteral("is intact")),
             qPrintable(listed->lblWork->text()));

    Spoil(F->root, 3);
    QTest::mouseClick(listed->btnVerify, Qt::LeftButton);
    QVERIFY(WaitForWork(*listed));
    row = RowOf(listed->lstBackups, QStringLiteral("3"));
    QVERIFY(listed->lstBackups->topLevelItem(row)
                ->text(BackupsPanel::ColState)
                .contains(QStringLiteral("damaged")));
    // A damaged result shows one box in addition to updating the list.
    QCOMPARE(F->boxes.boxes().size(), 1);
    QVERIFY2(F->boxes.boxes().first().text.contains(QStringLiteral("is damaged")),
             qPrintable(F->boxes.boxes().first().text));
}

void TestBackupsPanel::doubleClickShowsTheBackup() {
    // Records requests to show a folder instead of opening anything.
    RecordingShellPresenter shell;
    const auto listed = panel();
    QVERIFY(listed);
    listed->show();
    QVERIFY(QTest::qWaitForWindowExposed(listed.get()));
    QTreeWidget* list = listed->lstBackups;
    const QRect cell = list->visualItemRect(list->topLevelItem(RowOf(list, QStringLiteral("2"))));
    // A single click first selects the row, and the double click then lands on the same cell.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(shell.calls().size(), 1);
    // The backup's folder is opened as a local file URL with a trailing slash.
    QCOMPARE(shell.calls().first().url,
             QUrl::fromLocalFile(F->root + QStringLiteral("Thunderbird2/")));
}

QTEST_MAIN(TestBackupsPanel)
#include "TestBackupsPanel.moc"
