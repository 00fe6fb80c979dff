/*
 * Runs RestoreCommand end to end against a fixture Thunderbird folder inside a temporary home.
 * Each test builds that folder and a backup numbered Number, runs the command through restore()
 * with a RecordingRestoreView that stores every report, then checks the outcome, the view's texts
 * and the files on disk. Refusals and cancels are checked by comparing a Snapshot of the whole
 * home taken before and after the run. A copy of its own is shown by inode numbers or shared
 * extents differing from the backup's, and kills are made by throwing Killed from the step
 * observer and then running the same request again. init must run before makeThunderbird, because
 * FRoot and the home both come from it.
 */
#include "BackupFiles.h"
#include "BackupRecord.h"
#include "BenchXfsImage.h"
#include "FixtureFiles.h"
#include "FolderTreeCopy.h"
#include "HeldProfileLock.h"
#include "RestoreCommand.h"
#include "RestoreView.h"
#include "TemporaryHome.h"
#include "ThunderbirdFixture.h"
#include "TreeDifferences.h"
#include "UniqueFd.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTest>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The backup number every test backs up to and restores from; backupFolder() spells out
// Thunderbird5 by hand, so the two must change together.
constexpr int Number = 5;

// A restore view that records everything the command tells it.
class RecordingRestoreView final : public RestoreView {
public:
    // Each list grows in call order, so last() is the latest text, which is what the tests read
    // from captions.
    QStringList captions;
    QStringList infos;
    QStringList warnings;
    QStringList errors;
    // Only the path is kept and the reason is dropped, so a test can compare this list against
    // exact paths.
    QStringList notCopied;
    // Each entry is the path and the what text joined by ": ".
    QStringList notKept;
    // What the restore asked about, and the answer.
    QStringList asked;
    // The answer given to every restoreAllTheSame question; tests set it to true to see whether a
    // restore goes on past a doubt that otherwise ends in a refusal.
    bool allTheSame = false;
    int progressReports = 0;
    // Rewritten on each warning, so it tells only whether the latest warning came before the first
    // progress report.
    bool warnedBeforeCopying = false;
    // Called after each progress report has been counted; cancelChangesNothing uses it to cancel
    // from inside the copy.
    std::function<void()> onProgress;

    void setCaption(const QString& caption) override { captions << caption; }
    void reportInfo(const QString& text) override { infos << text; }
    void reportWarning(const QString& text) override {
        warnings << text;
        warnedBeforeCopying = progressReports == 0;
    }
    void reportNotCopied(const QString& path, const QString&) override { notCopied << path; }
    void reportNotKept(const QString& path, const QString& what) override {
        notKept << path + QStringLiteral(": ") + what;
    }
    bool restoreAllTheSame(const QString& why) override {
        asked << why;
        return allTheSame;
    }
    void showError(const QString& text) override { errors << text; }
    void showProgress(const TreeCopyResult&, qint64) override {
        ++progressReports;
        if (onProgress)
            onProgress();
    }

    // Joins every text list except captions; it serves as the failure message, so a failed check
    // shows everything the command said.
    QString all() const {
        return (infos + warnings + errors + asked + notCopied + notKept).join(u'\n');
    }
};

// Thrown where a step is done: the restore stops there as a kill would stop it, with nothing
// tidied up.
struct Killed : std::exception {};

// Every file and folder name below Folder with the file's contents, for telling that nothing
// changed.
QMap<QString, QByteArray> Snapshot(const QString& Folder) {
    QMap<QString, QByteArray> entries;
    // Hidden and System bring in dotfiles and special files. Without FollowSymlinks, a link to a
    // folder is listed but not walked into.
    QDirIterator it(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        // Anything other than a regular, non-link file gets one fixed marker, so for those entries
        // only presence and name are compared.
        entries.insert(info.filePath(), info.isFile() && !info.isSymLink()
                                            ? Contents(info.filePath())
                                            : QByteArray("<not a file>"));
    }
    return entries;
}

// The regular files below Folder, by their paths relative to it.
QStringList FilesIn(const QString& Folder) {
    QStringList files;
    // NoSymLinks leaves out links, and each path is made relative so the same name can be joined
    // to both the restored and the backup folder.
    QDirIterator it(Folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(Folder).relativeFilePath(it.next());
    return files;
}

// Returns 0 when lstat fails. Because lstat is used, a link yields its own inode rather than its
// target's.
ino_t InodeOf(const QString& Path) {
    struct stat status {};
    return lstat(QFile::encodeName(Path).constData(), &status) == 0 ? status.st_ino : 0;
}

// The one folder in Folder named as a restored profile Name, or an empty text.
QString RestoredFolder(const QString& Folder, const QString& Name) {
    // The pattern is eight one-character wildcards, a dot and Name, so "restored" matches a folder
    // such as "ab12cd34.restored". Zero matches or more than one give an empty text, and the
    // trailing slash lets relative file paths be appended directly.
    const QStringList found = QDir(Folder).entryList(
        {QStringLiteral("????????.") + Name}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    return found.size() == 1 ? QDir(Folder).filePath(found.first()) + u'/' : QString();
}

} // namespace

// Restoring a backup as a new Thunderbird profile or in place of one: whole or not at all, a
// copy of its own, profiles.ini changed by one appended section, and a kill at any step leaving
// a state the next restore finishes.
class TestRestoreCommand : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    // Each _data slot fills QTest rows, and the slot of the same name then runs once per row, with
    // init before it and cleanup after.
    void restoresAsNewProfile_data();
    void restoresAsNewProfile();
    void refusalChangesNothing_data();
    void refusalChangesNothing();
    void replaceKeepsTheOldProfileBeside();
    void replaceRefusedWhileThunderbirdHoldsTheProfile();
    void killedAtEachStep_data();
    void killedAtEachStep();
    void cancelChangesNothing();
    void warnsOfANewerThunderbird_data();
    void warnsOfANewerThunderbird();
    void restoredFilesShareNoBlocks();

private:
    // A Thunderbird folder at Relative below the home folder (or Base), and a backup of its
    // default profile as number 5.
    void makeThunderbird(const QString& Relative, const QString& Base = QString());
    // FRoot already ends in a slash, so the name is simply appended.
    QString backupFolder() const { return FRoot + QStringLiteral("Thunderbird5/"); }
    // The installed version comes from Installed through the lambda set below, not from the
    // system. OnStep is handed to the command untouched, even when it is empty.
    RestoreCommand::Outcome
    restore(RecordingRestoreView& View, RestoreCommand::Request Request,
            std::function<void(RestoreCommand::Step)> OnStep = {},
            const QString& Installed = QString::fromLatin1(ThunderbirdFixture::LastVersion));
    RestoreCommand::Request asNewProfile(const QString& Name) const;
    RestoreCommand::Request inPlaceOf(const QString& Profile) const;

    std::unique_ptr<TemporaryHome> FHome;
    std::unique_ptr<ThunderbirdFixture> FThunderbird;
    // Backup root with a trailing slash; init sets it inside the home, and
    // restoredFilesShareNoBlocks moves it onto the disk image.
    QString FRoot;
};

void TestRestoreCommand::init() {
    FHome = std::make_unique<TemporaryHome>();
    QVERIFY(FHome->isValid());
    // The backups live inside the temporary home, so a Snapshot of the home also covers the backup
    // folder and its record.
    FRoot = FHome->filePath(QStringLiteral("backups/"));
}

void TestRestoreCommand::cleanup() {
    // The fixture is released before the home because its folder lies inside the home.
    FThunderbird.reset();
    FHome.reset();
}

void TestRestoreCommand::makeThunderbird(const QString& Relative, const QString& Base) {
    // Base is empty in every test except the disk-image one, which puts Thunderbird on the mounted
    // image.
    const QString base = Base.isEmpty() ? QDir::homePath() : Base;
    FThunderbird = std::make_unique<ThunderbirdFixture>(base + u'/' + Relative);
    // BackUpForTest returns an empty text on success. A failed QCOMPARE here returns only from
    // this helper, so the calling test runs on with a failure already recorded.
    QCOMPARE(BackUpForTest(FThunderbird->defaultProfile(), FRoot, Number), QString());
}

RestoreCommand::Outcome
TestRestoreCommand::restore(RecordingRestoreView& View, RestoreCommand::Request Request,
                            std::function<void(RestoreCommand::Step)> OnStep,
                            const QString& Installed) {
    // A fresh command for each call, so a second run of a killed request starts with nothing from
    // the first run except what that run left on disk.
    RestoreCommand command(View, std::move(Request));
    command.setInstalledVersion([Installed] { return Installed; });
    command.setStepObserver(std::move(OnStep));
    return command.run();
}

// Only newProfileName is set here and only replaceProfile in inPlaceOf; the tests pick the kind of
// restore through which one is filled.
RestoreCommand::Request TestRestoreCommand::asNewProfile(const QString& Name) const {
    RestoreCommand::Request request;
    request.root = FRoot;
    request.number = Number;
    request.newProfileName = Name;
    return request;
}

RestoreCommand::Request TestRestoreCommand::inPlaceOf(const QString& Profile) const {
    RestoreCommand::Request request;
    request.root = FRoot;
    request.number = Number;
    request.replaceProfile = Profile;
    return request;
}

// named says whether the request names the Thunderbird folder outright; the names cover non-ASCII
// letters, spaces, quotes and an apostrophe.
void TestRestoreCommand::restoresAsNewProfile_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain install") << ".thunderbird" << false << "restored";
    QTest::newRow("snap") << "snap/thunderbird/common/.thunderbird" << false << "Ärger 2";
    QTest::newRow("flatpak") << ".var/app/org.mozilla.Thunderbird/.thunderbird" << false
                             << "Bob's \"old\" mail";
    // A folder outside the usual places, so the command can only reach it when it is named.
    QTest::newRow("folder named") << "elsewhere/thunderbird" << true << "restored";
}

void TestRestoreCommand::restoresAsNewProfile() {
    QFETCH(QString, folder);
    QFETCH(bool, named);
    QFETCH(QString, name);
    makeThunderbird(folder);
    // A folder that is found first unless another one is named.
    const QString decoy = QDir::homePath() + QStringLiteral("/.thunderbird/profiles.ini");
    if (named)
        WriteFile(decoy, "[Profile0]\nName=decoy\nIsRelative=1\nPath=decoy\n");
    RestoreCommand::Request request = asNewProfile(name);
    if (named)
        request.thunderbirdFolder = FThunderbird->folder();
    RecordingRestoreView view;

    QCOMPARE(restore(view, request), RestoreCommand::Outcome::Ok);

    QCOMPARE(view.errors, QStringList());
    // Only the last caption is compared, so the captions shown earlier in the run are free to
    // differ.
    QCOMPARE(view.captions.last(), QStringLiteral("Restore ok"));
    // "new" is the state a finished restore leaves; killedAtEachStep relies on the same check to
    // report "old" and "pending" for earlier stops.
    QCOMPARE(FThunderbird->newProfileState(name, backupFolder()), QStringLiteral("new"));
    // The hint must hold the exact text StartCommand gives for this name.
    QVERIFY2(view.infos.join(u'\n').contains(QStringLiteral("Start it with: ") +
                                             RestoreCommand::StartCommand(name)),
             qPrintable(view.all()));
    // A copy of its own: no file of the backup is shared with it.
    const QString restored = RestoredFolder(FThunderbird->folder(), name);
    const QStringList files = FilesIn(restored);
    // Requiring at least 8 files stops an empty or missing folder from passing the inode loop with
    // nothing checked.
    QVERIFY(files.size() >= 8);
    for (const QString& file : files)
        QVERIFY2(InodeOf(restored + file) != InodeOf(backupFolder() + file), qPrintable(file));
    // Everything else as it was; the profile itself never touched.
    QCOMPARE(Contents(FThunderbird->folder() + QStringLiteral("installs.ini")),
             FThunderbird->installsBefore());
    // An empty list shows that the backup folder and the default profile still hold the same tree
    // after the restore.
    QCOMPARE(TreeDifferences(backupFolder(), FThunderbird->defaultProfile()), QStringList());
    if (named)
        QCOMPARE(Contents(decoy), QByteArray("[Profile0]\nName=decoy\nIsRelative=1\nPath=decoy\n"));
}

void TestRestoreCommand::refusalChangesNothing_data() {
    // change picks one edit made before the run; refusal is a text the view must show;
    // allowedWhenTold says whether answering yes to restoreAllTheSame turns the refusal into a
    // restore.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("allowedWhenTold");
    // The name differs from an existing profile only in letter case and is refused even when the
    // user is asked.
    QTest::newRow("name taken in other letters") << ""
                                                 << "WORK"
                                                 << "already has a profile named \"work\"" << false;
    QTest::newRow("incomplete backup") << "incomplete"
                                       << "restored"
                                       << "Backup Thunderbird5 is incomplete" << true;
    QTest::newRow("damaged at last verify") << "damaged"
                                            << "restored"
                                            << "found damaged by its last verify" << true;
    QTest::newRow("no record") << "no record"
                               << "restored"
                               << "Backup Thunderbird5 has no record" << true;
    QTest::newRow("garbled record") << "garbled record"
                                    << "restored"
                                    << "cannot be read" << true;
    QTest::newRow("missing backup") << "missing"
                                    << "restored"
                                    << "There is no backup Thunderbird5" << false;
    QTest::newRow("only an unfinished backup") << "partial"
                                               << "restored"
                                               << "Backup Thunderbird5 is unfinished" << false;
    QTest::newRow("no Thunderbird folder") << "no profiles.ini"
                                           << "restored"
                                           << "No Thunderbird folder was found" << false;
    QTest::newRow("walk stops before the new one")
        << "broken walk"
        << "restored"
        << "Thunderbird stops reading the profiles there" << false;
    // A named pipe in the backup cannot be copied as a file; both the count in the message and the
    // exact notCopied list are checked.
    QTest::newRow("a file cannot be copied")
        << "fifo"
        << "restored"
        << "1 item of the backup could not be copied, so nothing was restored" << false;
    QTest::newRow("slash in the name") << ""
                                       << "a/b"
                                       << "cannot hold a '/'" << false;
    QTest::newRow("dots for a name") << ""
                                     << ".."
                                     << "cannot be a profile's name" << false;
    QTest::newRow("line break in the name") << ""
                                            << "a\nb"
                                            << "control character" << false;
}

void TestRestoreCommand::refusalChangesNothing() {
    QFETCH(QString, change);
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    QFETCH(bool, allowedWhenTold);
    makeThunderbird(QStringLiteral(".thunderbird"));
    const QByteArray root = QFile::encodeName(FRoot);
    const UniqueFd rootFd(open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    BackupRecord record;
    // Each row starts from the backup's real record, so rows that change nothing in it save it
    // back unchanged.
    QVERIFY(BackupRecord::Load(rootFd.get(), Number, record));
    if (change == u"incomplete")
        record.notCopied.append({FThunderbird->defaultProfile() + QStringLiteral("key4.db"),
                                 QStringLiteral("Permission denied")});
    if (change == u"damaged") {
        // A current verify time together with verifiedChanged makes the record read as damaged at
        // its last verify.
        record.verified = QDateTime::currentDateTimeUtc();
        record.verifiedChanged = 2;
    }
    // The record is saved for every row before the edits below remove or garble its file; saving
    // afterwards would write the file back.
    QCOMPARE(record.save(rootFd.get()), QString());
    const QString json = FRoot + QLatin1String(BackupRecord::FileName(Number));
    if (change == u"no record")
        QVERIFY(QFile::remove(json));
    if (change == u"garbled record")
        WriteFile(json, "{\"format\": 1, ");
    if (change == u"missing")
        QVERIFY(QDir(backupFolder()).removeRecursively());
    if (change == u"partial")
        QVERIFY(QDir().rename(backupFolder(), FRoot + QStringLiteral("Thunderbird5.partial")));
    if (change == u"no profiles.ini")
        QVERIFY(QDir().rename(FThunderbird->folder(), QDir::homePath() + QStringLiteral("/tb")));
    if (change == u"broken walk") {
        QFile ini(FThunderbird->iniPath());
        QVERIFY(ini.open(QIODevice::Append));
        // Appends a third section that has no IsRelative line.
        ini.write("\n[Profile2]\nName=half\nPath=half\n");
        ini.close();
        FThunderbird->acceptCurrentIni();
    }
    const QString fifo = backupFolder() + QStringLiteral("pipe");
    if (change == u"fifo")
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Taken after every edit, so the comparison below sees only what the refused restore itself
    // changed.
    const QMap<QString, QByteArray> before = Snapshot(QDir::homePath());

    RecordingRestoreView view;
    QCOMPARE(restore(view, asNewProfile(name)), RestoreCommand::Outcome::Refused);

    QCOMPARE(view.captions.last(), QStringLiteral("Restore failed"));
    QVERIFY2(view.all().contains(refusal), qPrintable(view.all()));
    // Equal maps: no entry anywhere in the home, backups included, was added, removed or changed.
    QCOMPARE(Snapshot(QDir::homePath()), before);
    if (change == u"fifo")
        QCOMPARE(view.notCopied, QStringList{fifo});
    // Rows whose refusal cannot be overruled end here.
    if (!allowedWhenTold)
        return;
    // A second run on the same untouched state that answers yes: the refusal text must now come as
    // a warning, and the restore must finish.
    RecordingRestoreView told;
    told.allTheSame = true;
    QCOMPARE(restore(told, asNewProfile(name)), RestoreCommand::Outcome::Ok);
    QVERIFY2(told.warnings.join(u'\n').contains(refusal), qPrintable(told.all()));
    QCOMPARE(FThunderbird->newProfileState(name, backupFolder()), QStringLiteral("new"));
}

void TestRestoreCommand::replaceKeepsTheOldProfileBeside() {
    makeThunderbird(QStringLiteral(".thunderbird"));
    const QString work = FThunderbird->workProfile();
    // A copy of the work profile taken before the restore, which replacedState compares against.
    const QString pristine = FHome->filePath(QStringLiteral("pristine"));
    QVERIFY(ThunderbirdFixture::CopyAsIs(work, pristine));
    RecordingRestoreView view;

    QCOMPARE(restore(view, inPlaceOf(work)), RestoreCommand::Outcome::Ok);

    QCOMPARE(view.errors, QStringList());
    QCOMPARE(ThunderbirdFixture::replacedState(work, pristine, backupFolder()),
             QStringLiteral("new"));
    // The old profile is kept beside the new one under its cleaned path plus ".before-restore-"
    // and a suffix, and an info line says where.
    QVERIFY2(
        view.infos.join(u'\n').contains(QDir::cleanPath(work) + QStringLiteral(".before-restore-")),
        qPrintable(view.all()));
    // Both ini files are byte for byte as before, since replacing a profile leaves its
    // registration alone.
    QCOMPARE(Contents(FThunderbird->iniPath()), FThunderbird->iniBefore());
    QCOMPARE(Contents(FThunderbird->folder() + QStringLiteral("installs.ini")),
             FThunderbird->installsBefore());
    for (const QString& file : FilesIn(work))
        QVERIFY2(InodeOf(work + file) != InodeOf(backupFolder() + file), qPrintable(file));
}

void TestRestoreCommand::replaceRefusedWhileThunderbirdHoldsTheProfile() {
    makeThunderbird(QStringLiteral(".thunderbird"));
    const QString work = FThunderbird->workProfile();
    // An empty .parentlock with no lock held on it, so the file alone does not mark the profile as
    // in use.
    WriteFile(work + QStringLiteral(".parentlock"), QByteArray());
    const QString pristine = FHome->filePath(QStringLiteral("pristine"));
    QVERIFY(ThunderbirdFixture::CopyAsIs(work, pristine));
    // The snapshot is taken before the lock is held.
    const QMap<QString, QByteArray> before = Snapshot(QDir::homePath());
    // Kept in scope for the whole test, so the lock stays held while the restore runs.
    const HeldProfileLock thunderbird(work);
    QVERIFY(thunderbird.isHeld());
    RecordingRestoreView view;

    QCOMPARE(restore(view, inPlaceOf(work)), RestoreCommand::Outcome::Refused);

    QVERIFY2(view.errors.join(u'\n').contains(QStringLiteral("Thunderbird is using the profile")),
             qPrintable(view.all()));
    QCOMPARE(ThunderbirdFixture::replacedState(work, pristine, backupFolder()),
             QStringLiteral("old"));
    QCOMPARE(Snapshot(QDir::homePath()), before);
}

// state is what stateNow must report straight after the kill. A new profile stays "old" up to and
// including writing the pending profiles.ini, is "pending" once the folder is in place, and "new"
// once it is registered. A replace is "moved aside" between moving the old profile away and
// putting the new folder in place.
void TestRestoreCommand::killedAtEachStep_data() {
    using Step = RestoreCommand::Step;
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("state");
    QTest::newRow("new: copied") << false << int(Step::Copied) << "old";
    QTest::newRow("new: flushed") << false << int(Step::Flushed) << "old";
    QTest::newRow("new: old profiles.ini kept") << false << int(Step::OldIniKept) << "old";
    QTest::newRow("new: new profiles.ini written")
        << false << int(Step::PendingIniWritten) << "old";
    QTest::newRow("new: folder in place") << false << int(Step::FolderInPlace) << "pending";
    QTest::newRow("new: registered") << false << int(Step::Registered) << "new";
    QTest::newRow("replace: copied") << true << int(Step::Copied) << "old";
    QTest::newRow("replace: flushed") << true << int(Step::Flushed) << "old";
    QTest::newRow("replace: moved aside")
        << true << int(Step::OldProfileMovedAside) << "moved aside";
    QTest::newRow("replace: in place") << true << int(Step::FolderInPlace) << "new";
}

void TestRestoreCommand::killedAtEachStep() {
    QFETCH(bool, inPlace);
    QFETCH(int, step);
    QFETCH(QString, state);
    makeThunderbird(QStringLiteral(".thunderbird"));
    const QString name = QStringLiteral("restored");
    const QString work = FThunderbird->workProfile();
    const QString pristine = FHome->filePath(QStringLiteral("pristine"));
    QVERIFY(ThunderbirdFixture::CopyAsIs(work, pristine));
    // The same const request is used for both runs, because the second run must finish the first
    // one without being told anything more.
    const RestoreCommand::Request request = inPlace ? inPlaceOf(work) : asNewProfile(name);
    const auto stateNow = [&] {
        return inPlace ? ThunderbirdFixture::replacedState(work, pristine, backupFolder())
                       : FThunderbird->newProfileState(name, backupFolder());
    };
    RecordingRestoreView killed;
    // stopped stays false if the chosen step is never reported, which fails the test instead of
    // letting it pass quietly.
    bool stopped = false;
    try {
        restore(killed, request, [step](RestoreCommand::Step Done) {
            if (int(Done) == step)
                throw Killed();
        });
    } catch (const Killed&) {
        stopped = true;
    }
    QVERIFY(stopped);
    QCOMPARE(stateNow(), state);
    // A kill after the last step leaves nothing for a second run to finish.
    if (state == u"new")
        return;

    // The next restore of the same kind finishes what was begun.
    RecordingRestoreView again;
    QCOMPARE(restore(again, request), RestoreCommand::Outcome::Ok);
    QCOMPARE(stateNow(), QStringLiteral("new"));
    const QString said = again.infos.join(u'\n');
    // Each leftover state has its own message in the second run: "pending" adds the registration,
    // "moved aside" tells of the earlier move, and "old" goes on with the copy the first run left.
    if (state == u"pending")
        QVERIFY2(said.contains(QStringLiteral("it is added now")), qPrintable(said));
    else if (state == u"moved aside")
        QVERIFY2(said.contains(QStringLiteral("had moved the profile")), qPrintable(said));
    else
        QVERIFY2(said.contains(QStringLiteral("Going on with the copy an interrupted restore "
                                              "left")),
                 qPrintable(said));
}

void TestRestoreCommand::cancelChangesNothing() {
    makeThunderbird(QStringLiteral(".thunderbird"));
    const QMap<QString, QByteArray> before = Snapshot(QDir::homePath());
    RecordingRestoreView view;
    // The cancel is requested at the first progress report, from inside the view's own callback,
    // while the copy is under way.
    view.onProgress = [&view] { view.requestCancel(); };

    QCOMPARE(restore(view, asNewProfile(QStringLiteral("restored"))),
             RestoreCommand::Outcome::Cancelled);

    QCOMPARE(view.captions.last(), QStringLiteral("Restore cancelled"));
    QCOMPARE(view.errors, QStringList());
    // A cancelled copy leaves no trace in the home, and the backup is untouched too.
    QCOMPARE(Snapshot(QDir::homePath()), before);
}

void TestRestoreCommand::warnsOfANewerThunderbird_data() {
    QTest::addColumn<QString>("installed");
    // installed is what the version lookup returns. said is either a warning prefix that the
    // joined warnings must start with, an info line that must appear exactly, or empty for no
    // message at all.
    QTest::addColumn<QString>("said");
    // The profile was last used by 115.5.0.
    QTest::newRow("older installed")
        << "115.4.1"
        << "Warning: The backup was last used by Thunderbird 115.5.0, which is newer than the "
           "installed Thunderbird 115.4.1. Thunderbird refuses to open a profile that a newer "
           "version has used, since it may not read what that one wrote. To open it all the "
           "same: thunderbird --allow-downgrade -P restored";
    // A beta of the same release counts as older, so it still warns.
    QTest::newRow("beta of the same installed")
        << "115.5.0b2"
        << "Warning: The backup was last used by Thunderbird 115.5.0, which is newer";
    QTest::newRow("same installed") << "115.5.0"
                                    << "";
    QTest::newRow("newer installed") << "128.0"
                                     << "";
    // With no installed version there is no warning, only an info line saying the version could
    // not be found.
    QTest::newRow("none found")
        << ""
        << "The backup was last used by Thunderbird 115.5.0; the version of the installed "
           "Thunderbird could not be found.";
}

void TestRestoreCommand::warnsOfANewerThunderbird() {
    QFETCH(QString, installed);
    QFETCH(QString, said);
    makeThunderbird(QStringLiteral(".thunderbird"));
    RecordingRestoreView view;

    QCOMPARE(restore(view, asNewProfile(QStringLiteral("restored")), {}, installed),
             RestoreCommand::Outcome::Ok);

    // Prefixing "Warning: " lets the data column hold warnings and info lines in one form.
    const QString warnings = view.warnings.isEmpty()
                                 ? QString()
                                 : QStringLiteral("Warning: ") + view.warnings.join(u'\n');
    if (said.startsWith(QStringLiteral("Warning: "))) {
        QVERIFY2(warnings.startsWith(said), qPrintable(view.all()));
        // The warning must come before the first progress report, so the user sees it before
        // copying starts.
        QVERIFY(view.warnedBeforeCopying);
    } else {
        QCOMPARE(warnings, QString());
        if (!said.isEmpty())
            QVERIFY2(view.infos.contains(said), qPrintable(view.all()));
    }
}

// On a disk that can clone, a plain copy shares blocks with its source; the restore does not.
void TestRestoreCommand::restoredFilesShareNoBlocks() {
    // Skips with the given reason when a disk image cannot be made here.
    if (const QString why = XfsImage::Unavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    XfsImage disk(FHome->filePath(QString()));
    QString why;
    // 512 shifted left by 20 is 536870912 bytes, that is 512 MiB.
    if (!disk.make(qint64(512) << 20, why))
        QSKIP(qPrintable(why));
    // FRoot moves onto the image so that the backup and the restore share one file system that can
    // clone.
    FRoot = disk.mountPoint() + QStringLiteral("/backups/");
    makeThunderbird(QStringLiteral("thunderbird"), disk.mountPoint());
    const QString inbox = QStringLiteral("Mail/Local Folders/Inbox");
    const QString plain = disk.mountPoint() + QStringLiteral("/plain copy/");
    // A plain CopyFolderTree of the backup must share blocks with it; otherwise a zero from the
    // restore below would prove nothing.
    CopyFolderTree(backupFolder(), plain);
    QVERIFY2(SharedBytes(plain + inbox) > 0, "the disk does not clone, so the test shows nothing");
    RestoreCommand::Request request = asNewProfile(QStringLiteral("restored"));
    request.thunderbirdFolder = FThunderbird->folder();
    RecordingRestoreView view;

    QCOMPARE(restore(view, request), RestoreCommand::Outcome::Ok);

    QCOMPARE(FThunderbird->newProfileState(QStringLiteral("restored"), backupFolder()),
             QStringLiteral("new"));
    const QString restored = RestoredFolder(FThunderbird->folder(), QStringLiteral("restored"));
    // SharedBytes must be 0 for every restored file, so none of its extents are shared with
    // another file.
    for (const QString& file : FilesIn(restored))
        QVERIFY2(SharedBytes(restored + file) == 0, qPrintable(file));
    // Released here, while the image is still mounted, because the fixture's folder lies on it and
    // disk is destroyed when this function returns.
    FThunderbird.reset();
}

QTEST_GUILESS_MAIN(TestRestoreCommand)
#include "TestRestoreCommand.moc"
