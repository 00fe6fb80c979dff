/*
 * Restores one numbered backup, either as a new Thunderbird profile or in place of an existing
 * profile folder, reporting each step to a view. run checks the request, opens the backup folder,
 * weighs its record and then takes one of the two branches. Each branch refuses when space is
 * short, copies the backup into a StagedRestore and puts the copy in place only after the copy and
 * its flush succeeded; a failure before that discards the staging copy. A new profile is then
 * registered by swapping in a rewritten profiles.ini through a pending file. A replaced profile is
 * first moved aside under a timestamped name.
 */
#include "RestoreCommand.h"

#include "BackupProgress.h"
#include "BackupRecord.h"
#include "BackupStateText.h"
#include "Drives.h"
#include "EBackupWriteError.h"
#include "ECopyCancelled.h"
#include "Exception.h"
#include "FileCopy.h"
#include "FolderEntries.h"
#include "PathText.h"
#include "ProfilesIni.h"
#include "ReplaceFileAt.h"
#include "RestoreView.h"
#include "StagedBackup.h"
#include "StagedRestore.h"
#include "ThunderbirdLock.h"
#include "ThunderbirdProfiles.h"
#include "ThunderbirdVersion.h"
#include "TreeSize.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The view's caption while run works, and then one of ok, failed or cancelled at its end.
const QString CaptionRunning = QStringLiteral("Restoring...");
const QString CaptionOk = QStringLiteral("Restore ok");
const QString CaptionFailed = QStringLiteral("Restore failed");
const QString CaptionCancelled = QStringLiteral("Restore cancelled");
const QString CrLf = QStringLiteral("\r\n");

// Always looked up by name inside the open Thunderbird folder, never by path.
const QByteArray IniName("profiles.ini");
// A folder name holds at most this many bytes; the staging folder's name is the longest.
constexpr qsizetype MaxNameBytes = 255;
// The random prefix of a new profile folder's name "<salt>.<name>"; RandomSalt, IsSalt and
// NameProblem's length check all rely on it.
constexpr qsizetype SaltLength = 8;

// The names in the open folder Folder, without "." and "..".
std::vector<QByteArray> NamesIn(int Folder) {
    std::vector<QByteArray> names;
    ForEachEntryIn(Folder, [&names](const dirent& Entry) { names.emplace_back(Entry.d_name); });
    // Byte order gives callers a fixed order; NewestMovedAside relies on it by keeping the last
    // match.
    std::sort(names.begin(), names.end());
    return names;
}

bool EntryExists(int Folder, const QByteArray& Name) {
    struct stat status {};
    // Any failure other than ENOENT counts as an entry, so a name that cannot be checked is never
    // taken as free. A link counts as an entry whether or not it leads anywhere.
    return fstatat(Folder, Name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

bool IsFolderAt(int Folder, const QByteArray& Name) {
    // The entry itself is examined, so a link to a folder is not a folder here.
    struct stat status {};
    return fstatat(Folder, Name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(status.st_mode);
}

// Eight characters as Thunderbird salts a profile's folder name with.
QByteArray RandomSalt() {
    static const char Characters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray salt;
    for (qsizetype i = 0; i < SaltLength; ++i)
        salt += Characters[QRandomGenerator::global()->bounded(int(sizeof Characters - 1))];
    return salt;
}

bool IsSalt(const QByteArray& Text) {
    // Accepts exactly what RandomSalt makes: SaltLength lowercase letters or digits.
    // chooseFolderName uses it to recognise a leftover staging folder's prefix.
    return Text.size() == SaltLength && std::all_of(Text.cbegin(), Text.cend(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

// Whether Name is a relative path Thunderbird's walk would resolve to the entry Folder in the
// Thunderbird folder.
bool NamesFolder(const ProfilesIni::Profile& Profile, const QByteArray& Folder) {
    // Both "x" and "x/" match; no other spelling of the same folder is recognised.
    return Profile.path.toUtf8() == Folder || Profile.path.toUtf8() == Folder + '/';
}

// "A/B" with resolved links: whether one of two existing folders lies in the other, or they are
// one folder.
bool Nested(const QString& A, const QString& B) {
    // canonicalFilePath is empty for a path that does not exist, which leaves just "/" and fails
    // the size check, so a missing folder is never nested. The added '/' keeps "/a/bc" from
    // counting as inside "/a/b".
    const QString a = QFileInfo(A).canonicalFilePath() + u'/';
    const QString b = QFileInfo(B).canonicalFilePath() + u'/';
    return a.size() > 1 && b.size() > 1 && (a.startsWith(b) || b.startsWith(a));
}

QString ShellQuoted(const QString& Text) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.,:+@%/=-]+$"));
    // A text made only of these characters that does not start with '-' goes out as it is.
    // Anything else is put in single quotes, each quote inside becoming '\'' , e.g. it's gives
    // 'it'\''s'.
    if (plain.match(Text).hasMatch() && !Text.startsWith(u'-'))
        return Text;
    QString quoted = Text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

// The newest of the entries "<Base>.before-restore-<time>" in Folder, or an empty text.
QByteArray NewestMovedAside(int Folder, const QByteArray& Base) {
    const QByteArray prefix = Base + ".before-restore-";
    // The stamp in the name is yyyy-MM-ddTHH-mm-ss, so byte order is time order and the last
    // folder matched in the sorted names is the newest. A "-2" added on a clash sorts after the
    // plain stamp of the same second.
    QByteArray newest;
    for (const QByteArray& name : NamesIn(Folder))
        if (name.startsWith(prefix) && IsFolderAt(Folder, name))
            newest = name;
    return newest;
}

} // namespace

// The installed version is looked up only when warnOfNewerThunderbird calls the stored function.
RestoreCommand::RestoreCommand(RestoreView& View, Request Request)
    : FView(View), FRequest(std::move(Request)),
      FInstalledVersion([] { return InstalledThunderbirdVersion(); }) {}

RestoreCommand::~RestoreCommand() = default;

QString RestoreCommand::NameProblem(const QString& Name) {
    if (Name.isEmpty())
        return QStringLiteral("The profile needs a name.");
    if (Name == u"." || Name == u"..")
        return QStringLiteral("\"%1\" cannot be a profile's name.").arg(Name);
    if (Name.contains(u'/'))
        return QStringLiteral("A profile's name cannot hold a '/': it is part of the profile "
                              "folder's name.");
    // The name becomes a Name= line of profiles.ini, where a CR or LF would end the line. Other
    // control characters and the Unicode line and paragraph separators are refused too.
    for (const QChar c : Name)
        if (c.category() == QChar::Other_Control || c == u'\u2028' || c == u'\u2029')
            return QStringLiteral("A profile's name cannot hold a control character such as a "
                                  "line break or a tab.");
    if (Name.front().isSpace() || Name.back().isSpace())
        return QStringLiteral("A profile's name cannot start or end with a blank.");
    // encodeName must give exactly the UTF-8 bytes, so the folder on disk carries the name's
    // UTF-8. The staging folder's name is the longest: salt, '.', the name, and the length of
    // StagingName for an empty name. If that length is 20, the name may have up to 255 - 8 - 1 -
    // 20 = 226 bytes.
    if (QFile::encodeName(Name) != Name.toUtf8() ||
        SaltLength + 1 + Name.toUtf8().size() + StagedRestore::StagingName(QByteArray()).size() >
            MaxNameBytes)
        return QStringLiteral("The profile's name is too long for a folder name.");
    return {};
}

QString RestoreCommand::StartCommand(const QString& Name, bool AllowDowngrade) {
    // The name is shell-quoted so the line can be pasted into a shell; e.g. "Work mail" gives
    // thunderbird -P 'Work mail'.
    return QStringLiteral("thunderbird ") +
           (AllowDowngrade ? QStringLiteral("--allow-downgrade ") : QString()) +
           QStringLiteral("-P ") + ShellQuoted(Name);
}

RestoreCommand::Outcome RestoreCommand::run() {
    FView.setCaption(CaptionRunning);
    const bool asNewProfile = !FRequest.newProfileName.isEmpty();
    // Exactly one target must be given; both empty or both set is refused.
    if (asNewProfile == !FRequest.replaceProfile.isEmpty())
        return refuse(QStringLiteral("Restore either as a new profile or in place of a profile "
                                     "folder."));
    if (const QString why = asNewProfile ? NameProblem(FRequest.newProfileName) : QString();
        !why.isEmpty())
        return refuse(why);
    // openBackup fails only when no restore is possible at all. A record that speaks against
    // restoring sets FDeclined instead and lets the view decide.
    if (const QString why = openBackup(); !why.isEmpty())
        return refuse(why);
    // The view has said why it does not restore such a backup.
    if (FDeclined) {
        FView.setCaption(CaptionFailed);
        return Outcome::Refused;
    }
    return asNewProfile ? restoreAsNewProfile() : restoreInPlace();
}

QString RestoreCommand::openBackup() {
    if (FRequest.root.isEmpty())
        return QStringLiteral("No backup folder specified!");
    FRoot = WithTrailingDelimiter(FRequest.root);
    const QString name = StagedBackup::FolderName(FRequest.number);
    FBackupFolder = FRoot + name + u'/';
    // The root is opened following links, but the backup folder inside it is opened with
    // O_NOFOLLOW, so a link named like a backup ends in ELOOP or ENOTDIR below.
    FRootFd =
        UniqueFd(open(QFile::encodeName(FRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!FRootFd.valid())
        return QStringLiteral("Cannot open the backup folder %1: %2")
            .arg(FRoot, SystemErrorText(errno));
    FBackupFd = UniqueFd(openat(FRootFd.get(), QFile::encodeName(name).constData(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!FBackupFd.valid()) {
        // errno is saved at once, since EntryExists below makes calls that can change it.
        const int error = errno;
        // A missing folder beside its .partial entry means the backup never got its final name,
        // which is told apart from a backup that does not exist at all.
        if (error == ENOENT &&
            EntryExists(FRootFd.get(), QFile::encodeName(name + QStringLiteral(".partial"))))
            return QStringLiteral("Backup %1 is unfinished: there is only %2, the copy of a "
                                  "backup that is still being made or was interrupted. It cannot "
                                  "be restored.")
                .arg(name, StagedBackup::StagingFolder(FRoot, FRequest.number));
        if (error == ENOENT)
            return QStringLiteral("There is no backup %1: %2 does not exist.")
                .arg(name, FBackupFolder);
        if (error == ELOOP || error == ENOTDIR)
            return QStringLiteral("%1 is not a backup folder.").arg(FRoot + name);
        return QStringLiteral("Cannot open the backup folder %1: %2")
            .arg(FBackupFolder, SystemErrorText(error));
    }
    BackupRecord record;
    QString why;
    const bool found = BackupRecord::Load(FRootFd.get(), FRequest.number, record, &why);
    FDeclined = !recordAllowsRestore(why, found, record);
    // The size is measured only when the restore goes on: spaceRefusal and the copy's progress
    // totals use it.
    if (!FDeclined)
        FBackupSize = MeasureTree(FBackupFolder);
    return {};
}

bool RestoreCommand::recordAllowsRestore(const QString& Why, bool Found,
                                         const BackupRecord& Record) {
    // The checks run in order and only the first problem is named: no record file, an unreadable
    // record, a record of another number, an incomplete backup, then damage found by the last
    // verify.
    const QString name = StagedBackup::FolderName(FRequest.number);
    const QString recordPath = FRoot + QFile::decodeName(BackupRecord::FileName(FRequest.number));
    QString problem;
    // Found is false both for a missing and for an unreadable record; whether the record file
    // stands tells the two apart.
    if (!Found && !EntryExists(FRootFd.get(), BackupRecord::FileName(FRequest.number)))
        problem = QStringLiteral("Backup %1 has no record (%2), so whether every file of the "
                                 "profile made it in is not known.")
                      .arg(name, recordPath);
    else if (!Found)
        problem = QStringLiteral("The record of backup %1 cannot be read (%2), so whether every "
                                 "file of the profile made it in is not known.")
                      .arg(name, Why);
    else if (Record.number != FRequest.number)
        problem = QStringLiteral("The record %1 is that of backup %2, so whether backup %3 is "
                                 "complete is not known.")
                      .arg(recordPath)
                      .arg(Record.number)
                      .arg(name);
    else if (!Record.complete())
        problem = QStringLiteral("Backup %1 is incomplete: %2 of the profile could not be copied "
                                 "into it (%3 first).")
                      .arg(name,
                           CountText(Record.notCopied.size(), QStringLiteral("item"),
                                     QStringLiteral("items")),
                           Record.notCopied.first().path);
    else if (Record.verifiedDamaged())
        problem = QStringLiteral("Backup %1 was found damaged by its last verify, on %2 (%3).")
                      .arg(name, BackupTimeText(Record.verified),
                           BackupDamageText(Record, QLocale(QLocale::English)));
    if (problem.isEmpty())
        return true;
    // Declining returns false, which run turns into a refusal whose reason the view has already
    // given. Accepting carries the problem on as a warning.
    if (!FView.restoreAllTheSame(problem))
        return false;
    FView.reportWarning(problem + QStringLiteral(" Restoring it all the same."));
    return true;
}

void RestoreCommand::warnOfNewerThunderbird(const QString& StartHint) {
    QByteArray compatibility;
    // Nothing is said when compatibility.ini cannot be read or names no version, since there is
    // then nothing to compare.
    if (!ReadFileAt(FBackupFd.get(), "compatibility.ini", compatibility).isEmpty())
        return;
    const QString used = ProfileLastVersion(compatibility);
    if (used.isEmpty())
        return;
    const QString installed = FInstalledVersion ? FInstalledVersion() : QString();
    if (installed.isEmpty()) {
        FView.reportInfo(QStringLiteral("The backup was last used by Thunderbird %1; the version "
                                        "of the installed Thunderbird could not be found.")
                             .arg(used));
        return;
    }
    // Only a backup last used by a newer Thunderbird than the installed one is warned about; the
    // same or an older version passes silently.
    if (CompareMozillaVersions(used, installed) <= 0)
        return;
    FView.reportWarning(
        QStringLiteral("The backup was last used by Thunderbird %1, which is newer than the "
                       "installed Thunderbird %2. Thunderbird refuses to open a profile that a "
                       "newer version has used, since it may not read what that one wrote. To "
                       "open it all the same: %3")
            .arg(used, installed, StartHint));
}

QString RestoreCommand::spaceRefusal(const QString& Folder, qint64 Copied) const {
    // Copied is what a resumed staging copy already holds, so only the rest must fit; e.g. a 5 GB
    // backup with 2 GB already staged needs 3 GB free. A negative free size means the free space
    // is not known, and the restore is not refused.
    const qint64 needed = FBackupSize.bytes - Copied;
    const qint64 free = FreeSpaceFor(Folder);
    if (free < 0 || needed <= free)
        return {};
    const QString device = DeviceHolding(Folder);
    return QStringLiteral("Not enough space on %1 for the restore: it needs %2, and %3 are free.")
        .arg(device.isEmpty() ? QStringLiteral("the disk of ") + Folder : device,
             DataSizeText(needed), DataSizeText(free));
}

RestoreCommand::Outcome RestoreCommand::copyInto(StagedRestore& Staging, int RootMode) {
    QStringList notCopied;
    TreeCopyOptions options;
    // Each failed path is reported at once and also kept, in the order of failure, for the message
    // below.
    options.onFailure = [this, &notCopied](const QString& path, const QString& why) {
        notCopied << path;
        FView.reportNotCopied(path, why);
    };
    options.onWarning = [this](const QString& path, const QString& what) {
        FView.reportNotKept(path, what);
    };
    QElapsedTimer clock;
    clock.start();
    // Progress carries the milliseconds since the clock started just before the copy.
    options.onProgress = [this, &clock](const TreeCopyResult& soFar) {
        FView.showProgress(soFar, clock.elapsed());
    };
    options.cancel = &FView.cancelFlag();
    // The totals come from openBackup's measurement of the backup folder.
    options.totalFiles = FBackupSize.files;
    options.totalBytes = FBackupSize.bytes;
    if (Staging.resumed())
        FView.reportInfo(QStringLiteral("Going on with the copy an interrupted restore left in ") +
                         Staging.stagingFolder());
    TreeCopyResult result;
    try {
        result = Staging.fill(FBackupFolder, options, RootMode);
        if (result.failed > 0) {
            // Each was reported as it failed; the first few are named again here.
            constexpr qsizetype Named = 5;
            // E.g. seven failures give five paths, each on its own line, followed by "and 2 more".
            QString named = notCopied.mid(0, Named).join(CrLf);
            if (notCopied.size() > Named)
                named += CrLf + QStringLiteral("and %1 more").arg(notCopied.size() - Named);
            return refuseAndDiscard(
                Staging,
                QStringLiteral("%1 of the backup could not be copied, so nothing was restored: "
                               "a profile is restored whole or not at all.")
                        .arg(CountText(result.failed, QStringLiteral("item"),
                                       QStringLiteral("items"))) +
                    CrLf + named);
        }
        step(Step::Copied);
        // The flush can still fail after every file was copied, and the staging copy is then
        // discarded like after any other failure.
        if (const QString failure = Staging.flush(options, result); !failure.isEmpty())
            return refuseAndDiscard(Staging, failure);
    } catch (const ECopyCancelled&) {
        return cancelled(Staging);
    } catch (const EBackupWriteError& e) {
        // A write error names the device holding the staging folder when one is known, and
        // otherwise the folder itself.
        const QString device = DeviceHolding(Staging.stagingFolder());
        return refuseAndDiscard(
            Staging,
            QStringLiteral("Cannot write to %1: %2 (while copying %3). Nothing was restored.")
                .arg(device.isEmpty() ? Staging.stagingFolder() : device, e.message(), e.path()));
    } catch (const Exception& e) {
        return refuseAndDiscard(Staging, e.message());
    }
    step(Step::Flushed);
    // A cancel that came during the last moments of the flush still stops the restore: nothing
    // is in place yet. From here on it goes to its end.
    if (FView.cancelFlag().load())
        return cancelled(Staging);
    // Reached only when the copy and flush both succeeded and no cancel was seen.
    FView.reportInfo(
        QStringLiteral("%1, %2 copied.")
            .arg(CountText(result.filesDone(), QStringLiteral("file"), QStringLiteral("files")),
                 DataSizeText(result.bytesDone())));
    return Outcome::Ok;
}

QString RestoreCommand::chooseThunderbirdFolder(QString& Folder) const {
    if (!FRequest.thunderbirdFolder.isEmpty()) {
        // A folder given in the request is made absolute against the current folder and taken
        // without looking for a profiles.ini here; restoreAsNewProfile checks for it.
        Folder = QDir::cleanPath(QDir::current().absoluteFilePath(FRequest.thunderbirdFolder));
        return {};
    }
    const QString home = FRequest.homeFolder.isEmpty() ? QDir::homePath() : FRequest.homeFolder;
    Folder = ThunderbirdFolderWithProfilesIni(home);
    if (!Folder.isEmpty())
        return {};
    const QStringList folders = ThunderbirdFolders(home);
    return QStringLiteral("No Thunderbird folder was found: none of %1 holds a profiles.ini. "
                          "Start Thunderbird once so that it makes one, or name the folder that "
                          "holds Thunderbird's profiles.ini.")
        .arg(folders.join(QStringLiteral(", ")));
}

RestoreCommand::Outcome RestoreCommand::restoreAsNewProfile() {
    const QString name = FRequest.newProfileName;
    QString folder;
    if (const QString why = chooseThunderbirdFolder(folder); !why.isEmpty())
        return refuse(why);
    FThunderbirdFolder = WithTrailingDelimiter(folder);
    const QString iniPath = FThunderbirdFolder + QLatin1String(IniName);
    // The folder stays open for the whole restore: the lock taken on it, and each later lookup of
    // profiles.ini and of profile folders, go through this descriptor.
    FThunderbirdFd =
        UniqueFd(open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!FThunderbirdFd.valid())
        return refuse(QStringLiteral("Cannot open the Thunderbird folder %1: %2")
                          .arg(FThunderbirdFolder, SystemErrorText(errno)));
    // One restore at a time adds to a Thunderbird folder's profiles.ini.
    if (flock(FThunderbirdFd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return refuse(QStringLiteral("Another restore into %1 is running just now; wait until it "
                                     "has finished.")
                          .arg(FThunderbirdFolder));
    QByteArray contents;
    // A missing profiles.ini gets its own message before any attempt to read it.
    if (!EntryExists(FThunderbirdFd.get(), IniName))
        return refuse(QStringLiteral("There is no profiles.ini in %1, so it is not a folder of "
                                     "Thunderbird's profiles.")
                          .arg(FThunderbirdFolder));
    if (const QString why = ReadFileAt(FThunderbirdFd.get(), IniName, contents); !why.isEmpty())
        return refuse(QStringLiteral("Cannot read %1: %2").arg(iniPath, why));

    QString registered;
    // A pending file from an interrupted restore is settled first, since it may add a profile that
    // this restore's name and number must take into account.
    if (const QString why = finishPendingRegistration(registered); !why.isEmpty())
        return refuse(why);
    // When the interrupted restore was of this very name, its profile is now registered and
    // nothing is copied again.
    if (!registered.isEmpty() && registered.compare(name, Qt::CaseInsensitive) == 0) {
        FView.reportInfo(QStringLiteral("Start it with: ") + StartCommand(registered) +
                         QStringLiteral(" (or choose it in thunderbird --ProfileManager)"));
        FView.setCaption(CaptionOk);
        return Outcome::Ok;
    }
    // A registration has just replaced profiles.ini, so it is read again before the name and
    // number are checked.
    if (!registered.isEmpty() && !ReadFileAt(FThunderbirdFd.get(), IniName, contents).isEmpty())
        return refuse(QStringLiteral("Cannot read %1 again.").arg(iniPath));
    const ProfilesIni ini(contents);
    if (const ProfilesIni::Profile* taken = ini.findByName(name))
        return refuse(QStringLiteral("Thunderbird already has a profile named \"%1\" in %2 (names "
                                     "are the same without regard to case). Choose another "
                                     "name.")
                          .arg(taken->name, iniPath));
    if (const QString why = ini.whyNewProfileUnseen(); !why.isEmpty())
        return refuse(QStringLiteral("A profile cannot be added to %1: %2.").arg(iniPath, why));

    // The folder name is chosen against the contents read before the copy; a leftover staging
    // folder for this name can be taken over.
    const QByteArray folderName = chooseFolderName(QFile::encodeName(name), contents);
    if (folderName.isEmpty())
        return refuse(QStringLiteral("No free folder name for the profile was found in ") +
                      FThunderbirdFolder);
    StagedRestore staging(FThunderbirdFd.get(), FThunderbirdFolder, folderName);
    const QByteArray stagingName = StagedRestore::StagingName(folderName);
    // A staging copy left by an interrupted restore is measured and counted as bytes already
    // copied.
    if (const QString refusal = spaceRefusal(
            FThunderbirdFolder,
            IsFolderAt(FThunderbirdFd.get(), stagingName)
                ? MeasureTree(FThunderbirdFolder + QFile::decodeName(stagingName)).bytes
                : 0);
        !refusal.isEmpty())
        return refuse(refusal);
    warnOfNewerThunderbird(StartCommand(name, true));
    if (const QString refusal = staging.open(); !refusal.isEmpty())
        return refuse(refusal);
    // The new profile's root folder gets mode 0700.
    if (const Outcome copied = copyInto(staging, 0700); copied != Outcome::Ok)
        return copied;

    // profiles.ini as it is now: Thunderbird may have changed it while the copy ran.
    if (const QString why = ReadFileAt(FThunderbirdFd.get(), IniName, contents); !why.isEmpty())
        return refuseAndDiscard(staging, QStringLiteral("Cannot read %1: %2").arg(iniPath, why));
    const ProfilesIni now(contents);
    // The checks are repeated on the fresh contents, and the new section is appended to these, not
    // to the contents read before the copy.
    if (now.findByName(name) != nullptr)
        return refuseAndDiscard(staging,
                                QStringLiteral("A profile named \"%1\" was added to %2 while the "
                                               "backup was copied. Choose another name.")
                                    .arg(name, iniPath));
    if (const QString why = now.whyNewProfileUnseen(); !why.isEmpty())
        return refuseAndDiscard(
            staging, QStringLiteral("A profile cannot be added to %1: %2.").arg(iniPath, why));
    const QString folderText = QFile::decodeName(folderName);
    const QByteArray updated = now.withProfileAdded(name, folderText);
    // The order makes a crash harmless. First the old ini is kept, then the updated one is written
    // as the pending file, then the folder gets its final name, and only then does the pending
    // file replace profiles.ini. A crash leaves either no folder under the final name, so the
    // pending file is dropped, or the folder and a pending file that finishPendingRegistration
    // completes.
    if (const QString failure = writeBesideIni(KeptIniName, contents); !failure.isEmpty())
        return refuseAndDiscard(staging, failure);
    step(Step::OldIniKept);
    if (const QString failure = writeBesideIni(PendingIniName, updated); !failure.isEmpty())
        return refuseAndDiscard(staging, failure);
    step(Step::PendingIniWritten);
    if (const QString failure = staging.putInPlace(); !failure.isEmpty()) {
        // The pending file is removed, since its profile's folder never got its name.
        unlinkat(FThunderbirdFd.get(), PendingIniName, 0);
        return refuseAndDiscard(staging, failure);
    }
    step(Step::FolderInPlace);
    // On failure the folder stays in place and is not discarded; the pending file still describes
    // it, so the next restore registers it.
    if (renameat(FThunderbirdFd.get(), PendingIniName, FThunderbirdFd.get(), IniName) != 0 ||
        fsync(FThunderbirdFd.get()) != 0) {
        const int error = errno;
        return refuse(QStringLiteral("The backup was copied into %1, but %2 could not be "
                                     "replaced: %3. The next restore into %4 adds the profile "
                                     "to it (%5 holds the new profiles.ini).")
                          .arg(staging.finalFolder(), iniPath, SystemErrorText(error),
                               FThunderbirdFolder, QLatin1String(PendingIniName)));
    }
    step(Step::Registered);
    // now.nextNumber() is the number withProfileAdded gave the new section.
    FView.reportInfo(
        QStringLiteral("Restored %1 as the new profile \"%2\" in %3, listed as "
                       "[Profile%4] in %5 (as it was before: %6).")
            .arg(StagedBackup::FolderName(FRequest.number), name, staging.finalFolder())
            .arg(now.nextNumber())
            .arg(iniPath, FThunderbirdFolder + QLatin1String(KeptIniName)));
    FView.reportInfo(QStringLiteral("Start it with: ") + StartCommand(name) +
                     QStringLiteral(" (or choose it in thunderbird --ProfileManager)"));
    FView.setCaption(CaptionOk);
    return Outcome::Ok;
}

QString RestoreCommand::finishPendingRegistration(QString& RegisteredName) {
    const int folder = FThunderbirdFd.get();
    if (!EntryExists(folder, PendingIniName))
        return {};
    QByteArray pending;
    QByteArray current;
    const QString pendingPath = FThunderbirdFolder + QLatin1String(PendingIniName);
    if (const QString why = ReadFileAt(folder, PendingIniName, pending); !why.isEmpty())
        return QStringLiteral("Cannot read %1, left by an interrupted restore: %2")
            .arg(pendingPath, why);
    if (const QString why = ReadFileAt(folder, IniName, current); !why.isEmpty())
        return QStringLiteral("Cannot read %1: %2")
            .arg(FThunderbirdFolder + QLatin1String(IniName), why);
    // It is profiles.ini with one profile added, written just before that profile's folder got
    // its name: the folder is there only when it is complete.
    const ProfilesIni before(current);
    const ProfilesIni after(pending);
    const ProfilesIni::Profile* added = nullptr;
    // The added section is the one numbered before.nextNumber(), the number withProfileAdded would
    // have given it.
    for (const ProfilesIni::Profile& profile : after.profiles())
        if (profile.number == before.nextNumber())
            added = &profile;
    const QByteArray path = added == nullptr ? QByteArray() : added->path.toUtf8();
    // The pending file is still good only when it is the current profiles.ini with bytes appended,
    // and its new section is relative with a single folder name as its path whose name no current
    // profile holds. If profiles.ini was rewritten meanwhile, current is no longer a prefix of
    // pending and the file is dropped.
    const bool fits = pending.size() > current.size() && pending.startsWith(current) &&
                      added != nullptr && added->isRelative && !path.isEmpty() &&
                      !path.contains('/') && before.findByName(added->name) == nullptr;
    if (fits && IsFolderAt(folder, path)) {
        // This is the same last step restoreAsNewProfile would have taken.
        if (renameat(folder, PendingIniName, folder, IniName) != 0 || fsync(folder) != 0)
            return QStringLiteral("Cannot put %1, left by an interrupted restore, in place of "
                                  "profiles.ini: %2")
                .arg(pendingPath, SystemErrorText(errno));
        RegisteredName = added->name;
        FView.reportInfo(QStringLiteral("An interrupted restore had copied the profile \"%1\" "
                                        "into %2 completely, but not yet added it to "
                                        "profiles.ini: it is added now.")
                             .arg(added->name, FThunderbirdFolder + added->path + u'/'));
        return {};
    }
    // Its copy never got its name, or profiles.ini changed since: it is of no use.
    if (unlinkat(folder, PendingIniName, 0) != 0)
        return QStringLiteral("Cannot remove %1, left by an interrupted restore: %2")
            .arg(pendingPath, SystemErrorText(errno));
    // The warning is given only when that folder actually stands and its profile name is still
    // free.
    if (added != nullptr && !path.isEmpty() && !path.contains('/') && IsFolderAt(folder, path) &&
        before.findByName(added->name) == nullptr)
        FView.reportWarning(QStringLiteral("An interrupted restore copied the profile \"%1\" "
                                           "into %2, but profiles.ini changed since, so it was "
                                           "not added to it. Remove the folder, or add it with "
                                           "Thunderbird's profile manager.")
                                .arg(added->name, FThunderbirdFolder + added->path + u'/'));
    fsync(folder);
    return {};
}

QByteArray RestoreCommand::chooseFolderName(const QByteArray& Name,
                                            const QByteArray& IniContents) const {
    const int folder = FThunderbirdFd.get();
    const ProfilesIni ini(IniContents);
    // A final name is usable when nothing stands under it and no profile's Path= names it.
    const auto usable = [&](const QByteArray& Final) {
        if (EntryExists(folder, Final))
            return false;
        return std::none_of(
            ini.profiles().cbegin(), ini.profiles().cend(),
            [&Final](const ProfilesIni::Profile& Profile) { return NamesFolder(Profile, Final); });
    };
    // The copy of an interrupted restore of this name is taken over (StagedRestore::open).
    const QByteArray suffix = '.' + StagedRestore::StagingName(Name);
    for (const QByteArray& entry : NamesIn(folder)) {
        // A leftover matches only when it is exactly a salt followed by '.' + StagingName(Name),
        // and is a folder; its salt then gives the final name.
        if (entry.size() != SaltLength + suffix.size() || !entry.endsWith(suffix) ||
            !IsSalt(entry.left(SaltLength)) || !IsFolderAt(folder, entry))
            continue;
        const QByteArray final = entry.left(SaltLength) + '.' + Name;
        // One that another restore is writing into just now is left to it.
        const UniqueFd leftover(
            openat(folder, entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A shared lock that would block means another process holds an exclusive lock on that
        // folder, so it is passed over.
        if (leftover.valid() && flock(leftover.get(), LOCK_SH | LOCK_NB) != 0 &&
            errno == EWOULDBLOCK)
            continue;
        if (usable(final))
            return final;
    }
    // Then up to 100 fresh salts are tried. The candidate's staging name must be free as well, so
    // a new copy never lands in someone else's staging folder.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray final = RandomSalt() + '.' + Name;
        if (usable(final) && !EntryExists(folder, StagedRestore::StagingName(final)))
            return final;
    }
    // An empty name makes restoreAsNewProfile refuse.
    return {};
}

QString RestoreCommand::writeBesideIni(const char* Name, const QByteArray& Contents) const {
    const int folder = FThunderbirdFd.get();
    struct stat ini {};
    // profiles.ini is examined first so that the new file can take its owner and permission bits.
    if (fstatat(folder, IniName.constData(), &ini, AT_SYMLINK_NOFOLLOW) != 0)
        return QStringLiteral("Cannot read %1: %2")
            .arg(FThunderbirdFolder + QLatin1String(IniName), SystemErrorText(errno));
    const QByteArray name(Name);
    if (const QString failure = ReplaceFileAt(folder, name, Contents); !failure.isEmpty())
        return failure;
    // Thunderbird must be able to write it as it could write profiles.ini.
    if (geteuid() == 0)
        fchownat(folder, Name, ini.st_uid, ini.st_gid, AT_SYMLINK_NOFOLLOW);
    // The file type bits are masked out. The mode is set explicitly because ReplaceFileAt creates
    // the file with 0644, and the folder is flushed again afterwards.
    if (fchmodat(folder, Name, ini.st_mode & 07777, 0) != 0 || fsync(folder) != 0)
        return QStringLiteral("Cannot write %1: %2")
            .arg(FThunderbirdFolder + QLatin1String(Name), SystemErrorText(errno));
    return {};
}

RestoreCommand::Outcome RestoreCommand::restoreInPlace() {
    // A relative path is taken against the current folder and cleaned, so "a/b/../c/" becomes
    // "<current>/a/c", whose last part names the profile folder.
    const QString given =
        QDir::cleanPath(QDir::current().absoluteFilePath(FRequest.replaceProfile));
    const QFileInfo info(given);
    const QString base = info.fileName();
    // "/" gives an empty last part.
    if (base.isEmpty() || base == u"." || base == u"..")
        return refuse(QStringLiteral("%1 cannot be replaced by a profile.").arg(given));
    const QString parent = WithTrailingDelimiter(info.path());
    const QString profile = parent + base;
    const QByteArray baseName = QFile::encodeName(base);
    // The parent is opened following links, while the profile entry itself is examined without
    // following them.
    const UniqueFd parentFd(
        open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd.valid())
        return refuse(
            QStringLiteral("Cannot open the folder %1: %2").arg(parent, SystemErrorText(errno)));
    struct stat status {};
    const bool exists =
        fstatat(parentFd.get(), baseName.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    QByteArray movedAside;
    // ENOENT is the only failure that lets the restore go on, as a missing profile.
    if (!exists && errno != ENOENT)
        return refuse(QStringLiteral("Cannot look at %1: %2").arg(profile, SystemErrorText(errno)));
    if (exists && S_ISLNK(status.st_mode))
        return refuse(QStringLiteral("%1 is a symbolic link: give the profile folder it leads "
                                     "to.")
                          .arg(profile));
    if (exists && !S_ISDIR(status.st_mode))
        return refuse(QStringLiteral("%1 is not a profile folder but a %2.")
                          .arg(profile, FileTypeName(status.st_mode)));
    if (!exists) {
        // An interrupted restore may have moved the profile aside already.
        movedAside = NewestMovedAside(parentFd.get(), baseName);
        if (movedAside.isEmpty())
            return refuse(QStringLiteral("There is no profile folder %1.").arg(profile));
        FView.reportInfo(QStringLiteral("An interrupted restore had moved the profile %1 aside "
                                        "to %2 already; the backup is put in its place now.")
                             .arg(profile, parent + QFile::decodeName(movedAside)));
    }
    if (exists && ThunderbirdUsesProfile(profile))
        return refuse(QStringLiteral("Thunderbird is using the profile %1. Close Thunderbird and "
                                     "restore again.")
                          .arg(profile));
    // Nested resolves links, so a backup reached through a link inside the profile, or the
    // reverse, is refused as well.
    if (exists && Nested(profile, FBackupFolder))
        return refuse(QStringLiteral("The profile %1 and the backup %2 lie one in the other.")
                          .arg(profile, FBackupFolder));

    StagedRestore staging(parentFd.get(), parent, baseName);
    const QByteArray stagingName = StagedRestore::StagingName(baseName);
    if (const QString refusal =
            spaceRefusal(parent, IsFolderAt(parentFd.get(), stagingName)
                                     ? MeasureTree(parent + QFile::decodeName(stagingName)).bytes
                                     : 0);
        !refusal.isEmpty())
        return refuse(refusal);
    // The hint names the profile folder itself, since this profile keeps whatever name it has in
    // profiles.ini.
    warnOfNewerThunderbird(QStringLiteral("thunderbird --allow-downgrade -profile ") +
                           ShellQuoted(profile));
    if (const QString refusal = staging.open(); !refusal.isEmpty())
        return refuse(refusal);
    // -1 is passed as the root mode, where a new profile gets 0700.
    if (const Outcome copied = copyInto(staging, -1); copied != Outcome::Ok)
        return copied;

    // Thunderbird may have been started while the copy ran.
    const bool stillThere =
        fstatat(parentFd.get(), baseName.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (stillThere && ThunderbirdUsesProfile(profile))
        return refuseAndDiscard(staging, QStringLiteral("Thunderbird was started with the "
                                                        "profile %1 while the backup was "
                                                        "copied. Close it and restore again.")
                                             .arg(profile));
    if (stillThere) {
        // The C locale keeps the digits plain, and the stamp has no ':' and sorts as time, which
        // NewestMovedAside relies on.
        const QByteArray stamp =
            QLocale::c()
                .toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd'T'HH-mm-ss"))
                .toLatin1();
        int error = EEXIST;
        // Up to 99 names are tried: the stamp alone, then with -2, -3 and so on. Only a clash
        // (EEXIST, or ENOTEMPTY from a folder already there) leads to the next; e.g. two restores
        // in one second give ...T10-00-00 and ...T10-00-00-2.
        for (int attempt = 1; attempt < 100 && (error == EEXIST || error == ENOTEMPTY); ++attempt) {
            movedAside = baseName + ".before-restore-" + stamp +
                         (attempt == 1 ? QByteArray() : '-' + QByteArray::number(attempt));
            error = renameat2(parentFd.get(), baseName.constData(), parentFd.get(),
                              movedAside.constData(), RENAME_NOREPLACE) == 0
                        ? 0
                        : errno;
            // Without RENAME_NOREPLACE, a check for the name comes just before a plain rename, as
            // in RenameWithoutReplacing.
            if (error == EINVAL || error == ENOSYS)
                error = EntryExists(parentFd.get(), movedAside) ? EEXIST
                        : renameat(parentFd.get(), baseName.constData(), parentFd.get(),
                                   movedAside.constData()) == 0
                            ? 0
                            : errno;
        }
        if (error == 0 && fsync(parentFd.get()) != 0) {
            // Not known to be on the disk: the profile goes back to its name.
            error = errno;
            renameat2(parentFd.get(), movedAside.constData(), parentFd.get(), baseName.constData(),
                      RENAME_NOREPLACE);
        }
        if (error != 0)
            return refuseAndDiscard(staging, QStringLiteral("Cannot move the profile %1 aside: %2")
                                                 .arg(profile, SystemErrorText(error)));
        step(Step::OldProfileMovedAside);
    }
    // When the profile was missing at the start, movedAside still holds the folder an earlier
    // restore moved aside; the undo below and the messages then name that folder.
    if (const QString failure = staging.putInPlace(); !failure.isEmpty()) {
        // Back to where it was, so that the profile is there as before.
        const bool back = renameat2(parentFd.get(), movedAside.constData(), parentFd.get(),
                                    baseName.constData(), RENAME_NOREPLACE) == 0;
        fsync(parentFd.get());
        return refuseAndDiscard(
            staging, failure + CrLf +
                         (back ? QStringLiteral("The profile %1 stays as it was.").arg(profile)
                               : QStringLiteral("The profile as it was is in %1.")
                                     .arg(parent + QFile::decodeName(movedAside))));
    }
    step(Step::FolderInPlace);
    // On success the profile as it was stays in movedAside and is never removed here.
    FView.reportInfo(QStringLiteral("Restored %1 into %2. The profile as it was is kept in %3; "
                                    "remove it once it is no longer needed.")
                         .arg(StagedBackup::FolderName(FRequest.number), staging.finalFolder(),
                              parent + QFile::decodeName(movedAside) + u'/'));
    FView.reportInfo(QStringLiteral("Start Thunderbird as usual: the profile keeps its place in "
                                    "profiles.ini."));
    FView.setCaption(CaptionOk);
    return Outcome::Ok;
}

void RestoreCommand::step(Step Done) {
    // FOnStep is optional; each Step marks a stage reached, in the order the restore reaches them.
    if (FOnStep)
        FOnStep(Done);
}

RestoreCommand::Outcome RestoreCommand::refuse(const QString& Message) {
    // Every refusal sets the failed caption and shows the message as an error.
    FView.setCaption(CaptionFailed);
    FView.showError(Message);
    return Outcome::Refused;
}

RestoreCommand::Outcome RestoreCommand::refuseAndDiscard(StagedRestore& Staging,
                                                         const QString& Message) {
    // discard's text, when not empty, is added to the message on a line of its own.
    const QString left = Staging.discard();
    return refuse(left.isEmpty() ? Message : Message + CrLf + left);
}

RestoreCommand::Outcome RestoreCommand::cancelled(StagedRestore& Staging) {
    // A cancel is acted on only before anything is put in place, so the message can say nothing
    // was changed.
    const QString left = Staging.discard();
    FView.setCaption(CaptionCancelled);
    FView.reportInfo(left.isEmpty() ? QStringLiteral("Restore cancelled: nothing was changed.")
                                    : QStringLiteral("Restore cancelled: nothing was changed, "
                                                     "but ") +
                                          left);
    return Outcome::Cancelled;
}
