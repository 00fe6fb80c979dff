/*
 * Tests the restore dialog against a backup-root fixture in which each test starts with backup 3
 * of the default profile. Each test builds a dialog with dialog(), then works it through its
 * widgets. restore() clicks Restore and waits for RestoreEnded, turning the outcome into an int:
 * -1 when no restore began, such as after a No answer, and -2 when none ended within 60 s. Message
 * boxes go to the fixture's boxes, which give a preset answer to each question asked before a
 * restore and keep every message for the test to inspect.
 */
#include "BackupFiles.h"
#include "BackupRecord.h"
#include "BackupRootFixture.h"
#include "FixtureFiles.h"
#include "MessageBoxPresenter.h"
#include "RecordingMessageBoxPresenter.h"
#include "RestoreCommand.h"
#include "RestoreDialog.h"
#include "UniqueFd.h"

#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <fcntl.h>
#include <memory>

namespace {

using Outcome = RestoreCommand::Outcome;

// The texts of a column of the list, top to bottom.
QStringList Column(const QTreeWidget* List, int Column) {
    QStringList cells;
    for (int row = 0; row < List->topLevelItemCount(); ++row)
        cells << List->topLevelItem(row)->text(Column);
    return cells;
}

// Local date as yyyy-MM-dd, the form the tests expect at the start of the list's date column and
// in suggested profile names.
QString Today() {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// The window's restore: choosing the backup and the way, the questions asked first, the restore
// in a worker with progress and Cancel, and the message at its end.
class TestRestoreDialog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsTheBackupsAndPicksTheNewestWhole();
    void restoresAsANewProfile();
    void replacingAsksFirst_data();
    void replacingAsksFirst();
    void doubtfulBackupIsAskedAbout_data();
    void doubtfulBackupIsAskedAbout();
    void cancelChangesNothing();
    void refusalIsShownAndTheDialogStays();

private:
    // A backup of the fixture's default profile as Number.
    void backUp(int Number);
    std::unique_ptr<RestoreDialog> dialog(const QString& CurrentProfile = QString());
    // Clicks Restore and waits for the restore's end; -1 when none began.
    int restore(RestoreDialog& Dialog);

    // Made in init and dropped in cleanup, so each test gets its own home, backup root, profiles
    // and recorded boxes.
    std::unique_ptr<BackupRootFixture> F;
};

void TestRestoreDialog::init() {
    F = std::make_unique<BackupRootFixture>();
    QVERIFY(F->home.isValid());
    // Gives every test a complete backup numbered 3.
    backUp(3);
}

void TestRestoreDialog::cleanup() {
    F.reset();
}

void TestRestoreDialog::backUp(int Number) {
    // The fixture returns an empty string on success and an error text otherwise, which QCOMPARE
    // then shows.
    QCOMPARE(F->backUp(Number), QString());
}

std::unique_ptr<RestoreDialog> TestRestoreDialog::dialog(const QString& CurrentProfile) {
    // An empty CurrentProfile stands for the fixture's work profile.
    auto made = std::make_unique<RestoreDialog>(
        F->root, CurrentProfile.isEmpty() ? F->thunderbird.workProfile() : CurrentProfile);
    // The dialog gets the installed version from this callback, so here it is always
    // ThunderbirdFixture::LastVersion whatever the machine has.
    made->setInstalledVersion([] { return QString::fromLatin1(ThunderbirdFixture::LastVersion); });
    return made;
}

int TestRestoreDialog::restore(RestoreDialog& Dialog) {
    // Made before the click so that a RestoreEnded sent during the click is still counted.
    QSignalSpy ended(&Dialog, &RestoreDialog::RestoreEnded);
    QTest::mouseClick(Dialog.btnRestore, Qt::LeftButton);
    // Not running right after the click means the dialog stopped before starting, for instance on
    // a No to its question.
    if (!Dialog.Running())
        return -1;
    // -2 keeps a timeout apart from -1 and from every Outcome in the failure message.
    if (!ended.wait(60000))
        return -2;
    // First argument of the first RestoreEnded, cast to int so callers compare it with
    // int(Outcome::...).
    return int(ended.first().first().value<Outcome>());
}

void TestRestoreDialog::listsTheBackupsAndPicksTheNewestWhole() {
    backUp(4);
    // 4 lost a file, 5 was cut off: the one to offer is 3.
    const UniqueFd root(open(QFile::encodeName(F->root).constData(), O_RDONLY | O_DIRECTORY));
    BackupRecord record;
    QVERIFY(BackupRecord::Load(root.get(), 4, record));
    // One file not copied turns backup 4 into "incomplete, 1 file missing" in the list.
    record.notCopied.append({QStringLiteral("Mail/Inbox"), QStringLiteral("Input/output error")});
    QCOMPARE(record.save(root.get()), QString());
    // A Thunderbird5.partial folder without a record shows as backup 5, unfinished.
    QVERIFY(QDir().mkpath(F->root + QStringLiteral("Thunderbird5.partial")));
    const auto restoring = dialog();

    const QTreeWidget* list = restoring->lstBackups;
    // Newest first: 5, 4, 3.
    QCOMPARE(Column(list, 0),
             QStringList({QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3")}));
    QCOMPARE(Column(list, 2), QStringList({QStringLiteral("unfinished"),
                                           QStringLiteral("incomplete, 1 file missing"),
                                           QStringLiteral("complete")}));
    // The unfinished backup has no end time, so its date column shows "-".
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("-"));
    // Backup 3 was made in init, so its date starts with today.
    QVERIFY2(list->topLevelItem(2)->text(1).startsWith(Today()),
             qPrintable(list->topLevelItem(2)->text(1)));
    QVERIFY(!(restoring->lstBackups->topLevelItem(0)->flags() & Qt::ItemIsSelectable));
    // The default choice passes over unfinished 5 and incomplete 4 to 3, the newest complete one,
    // and suggests "Thunderbird3 " plus today's date as the new profile's name.
    QCOMPARE(restoring->SelectedBackup(), 3);
    QCOMPARE(restoring->edtProfileName->text(), QStringLiteral("Thunderbird3 ") + Today());
    QVERIFY(restoring->rdoNewProfile->isChecked());
    QVERIFY(restoring->btnRestore->isEnabled());

    // The unfinished one cannot be chosen; another one can, and brings its own name.
    restoring->SelectBackup(5);
    // Choosing the unselectable row 5 is ignored: 3 stays chosen.
    QCOMPARE(restoring->SelectedBackup(), 3);
    restoring->SelectBackup(4);
    // An incomplete backup can still be chosen, and its suggestion replaces the untouched one.
    QCOMPARE(restoring->edtProfileName->text(), QStringLiteral("Thunderbird4 ") + Today());
    // A name the user typed stays.
    QTest::keyClicks(restoring->edtProfileName, QStringLiteral(" mine"));
    // Once the user has edited the name, choosing another backup no longer replaces it.
    restoring->SelectBackup(3);
    QCOMPARE(restoring->edtProfileName->text(),
             QStringLiteral("Thunderbird4 ") + Today() + QStringLiteral(" mine"));
}

void TestRestoreDialog::restoresAsANewProfile() {
    const auto restoring = dialog();
    restoring->show();
    const QString name = restoring->edtProfileName->text();

    // The default way, a new profile under the suggested name.
    QCOMPARE(restore(*restoring), int(Outcome::Ok));

    // "new" means the profile of that name now holds backup 3's contents.
    QCOMPARE(F->thunderbird.newProfileState(name, F->root + QStringLiteral("Thunderbird3/")),
             QStringLiteral("new"));
    // The one message says how to open the profile; the dialog is done.
    QCOMPARE(F->boxes.boxes().size(), 1);
    QVERIFY2(F->boxes.boxes().first().text.contains(RestoreCommand::StartCommand(name)),
             qPrintable(F->boxes.boxes().first().text));
    QVERIFY(!restoring->isVisible());
    QCOMPARE(restoring->result(), int(QDialog::Accepted));

    // The name is taken now: the next suggestion differs.
    F->thunderbird.acceptCurrentIni();
    // A throwaway dialog: with the restored name taken in profiles.ini, the suggestion for 3 gets
    // " (2)".
    QCOMPARE(dialog()->SuggestedName(3), name + QStringLiteral(" (2)"));
}

void TestRestoreDialog::replacingAsksFirst_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("state");
    // A No leaves the work profile as it was ("old"); a Yes leaves the restored one ("new").
    QTest::newRow("no") << int(MessageBoxPresenter::idNo) << "old";
    QTest::newRow("yes") << int(MessageBoxPresenter::idYes) << "new";
}

void TestRestoreDialog::replacingAsksFirst() {
    QFETCH(int, answer);
    QFETCH(QString, state);
    const QString work = F->thunderbird.workProfile();
    const QString pristine = F->home.filePath(QStringLiteral("pristine"));
    // A copy taken before the restore, against which replacedState judges the work profile
    // afterwards.
    QVERIFY(ThunderbirdFixture::CopyAsIs(work, pristine));
    F->boxes.setAnswer(answer);
    const auto restoring = dialog(work);
    restoring->rdoReplace->setChecked(true);
    // Replacing keeps the current profile's name, so the name field is off.
    QVERIFY(!restoring->edtProfileName->isEnabled());

    const int outcome = restore(*restoring);

    QVERIFY(!F->boxes.boxes().isEmpty());
    const QString question = F->boxes.boxes().first().text;
    // The question must name the profile's cleaned path and the before-restore- name it is set
    // aside under.
    QVERIFY2(question.contains(QDir::cleanPath(work)) &&
                 question.contains(QStringLiteral("w5x6y7z8.work.before-restore-")),
             qPrintable(question));
    // After a No nothing starts, so restore() returns -1.
    QCOMPARE(outcome, answer == MessageBoxPresenter::idYes ? int(Outcome::Ok) : -1);
    QCOMPARE(ThunderbirdFixture::replacedState(work, pristine,
                                               F->root + QStringLiteral("Thunderbird3/")),
             state);
    // Replacing leaves profiles.ini unchanged whatever the answer.
    QCOMPARE(Contents(F->thunderbird.iniPath()), F->thunderbird.iniBefore());
}

void TestRestoreDialog::doubtfulBackupIsAskedAbout_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("state");
    QTest::newRow("no") << int(MessageBoxPresenter::idNo) << "old";
    QTest::newRow("yes") << int(MessageBoxPresenter::idYes) << "new";
}

void TestRestoreDialog::doubtfulBackupIsAskedAbout() {
    QFETCH(int, answer);
    QFETCH(QString, state);
    // Found damaged by its last check.
    const UniqueFd root(open(QFile::encodeName(F->root).constData(), O_RDONLY | O_DIRECTORY));
    BackupRecord record;
    QVERIFY(BackupRecord::Load(root.get(), 3, record));
    record.verified = QDateTime::currentDateTimeUtc();
    // Checked just now and found with 2 changed files: a backup that the dialog asks about before
    // restoring.
    record.verifiedChanged = 2;
    QCOMPARE(record.save(root.get()), QString());
    F->boxes.setAnswer(answer);
    const auto restoring = dialog();
    const QString name = restoring->edtProfileName->text();

    const int outcome = restore(*restoring);

    QVERIFY(!F->boxes.boxes().isEmpty());
    QVERIFY2(F->boxes.boxes().first().text.contains(QStringLiteral("damaged at last verify")),
             qPrintable(F->boxes.boxes().first().text));
    // As with replacing, a No means no restore begins.
    QCOMPARE(outcome, answer == MessageBoxPresenter::idYes ? int(Outcome::Ok) : -1);
    QCOMPARE(F->thunderbird.newProfileState(name, F->root + QStringLiteral("Thunderbird3/")),
             state);
}

void TestRestoreDialog::cancelChangesNothing() {
    const auto restoring = dialog();
    restoring->show();
    const QString name = restoring->edtProfileName->text();
    // Waited on later, after Cancel, instead of through restore(), which would return only at the
    // end.
    QSignalSpy ended(restoring.get(), &RestoreDialog::RestoreEnded);
    QTest::mouseClick(restoring->btnRestore, Qt::LeftButton);
    // The restore runs in a worker, so it is still going right after the click and the Close
    // button has become Cancel.
    QVERIFY(restoring->Running());
    QCOMPARE(restoring->btnClose->text(), QStringLiteral("Cancel"));
    QVERIFY(!restoring->btnRestore->isEnabled());
    QVERIFY(!restoring->lstBackups->isEnabled());

    // Clicking the Cancel (Close) button while running cancels the restore rather than closing the
    // dialog.
    QTest::mouseClick(restoring->btnClose, Qt::LeftButton);

    QVERIFY(ended.wait(60000));
    QCOMPARE(ended.first().first().value<Outcome>(), Outcome::Cancelled);
    // "old": no profile of that name is left behind.
    QCOMPARE(F->thunderbird.newProfileState(name, F->root + QStringLiteral("Thunderbird3/")),
             QStringLiteral("old"));
    // Open for another try.
    QVERIFY(restoring->isVisible());
    QVERIFY(restoring->btnRestore->isEnabled());
    QCOMPARE(restoring->btnClose->text(), QStringLiteral("Close"));
    QCOMPARE(restoring->windowTitle(), QStringLiteral("Restore cancelled"));
}

void TestRestoreDialog::refusalIsShownAndTheDialogStays() {
    const auto restoring = dialog();
    restoring->show();
    // Thunderbird got a profile of that name meanwhile.
    const QString name = restoring->edtProfileName->text();
    QFile ini(F->thunderbird.iniPath());
    QVERIFY(ini.open(QIODevice::Append));
    // Added after the dialog made its suggestion, so the name is free when suggested but taken
    // when Restore is clicked.
    ini.write("\n[Profile2]\nName=" + name.toUtf8() + "\nIsRelative=1\nPath=taken\n");
    ini.close();
    // profiles.ini as the test left it; a refusal must not write to it.
    const QByteArray before = Contents(F->thunderbird.iniPath());

    QCOMPARE(restore(*restoring), int(Outcome::Refused));

    QCOMPARE(F->boxes.boxes().size(), 1);
    // One error box and nothing else.
    QCOMPARE(F->boxes.boxes().first().icon(), int(MessageBoxPresenter::mbIconError));
    QVERIFY2(F->boxes.boxes().first().text.contains(QStringLiteral("already has a profile named")),
             qPrintable(F->boxes.boxes().first().text));
    QCOMPARE(Contents(F->thunderbird.iniPath()), before);
    QVERIFY(restoring->isVisible());
    QCOMPARE(restoring->windowTitle(), QStringLiteral("Restore failed"));
}

QTEST_MAIN(TestRestoreDialog)
#include "TestRestoreDialog.moc"
