/*
 * Removes one backup folder of a root, or finishes folders left by interrupted deletions, always
 * working through the root's descriptor and never following links below it. deleteBackup first
 * runs finishLeftovers when asked to. It then calls deleteOne, which opens and locks the folder,
 * checks it still bears its name, renames it to Thunderbird<N>.deleting, syncs the root and
 * removes the side files. Next, RemoveLockedFolder is handed the descriptor opened before the
 * rename. There TreeRemoval counts the tree, then removes it entry by entry, reporting progress
 * and checking the cancel flag between entries. finishLeftovers repeats the side-file and tree
 * steps for each .deleting folder it can lock.
 */
#include "BackupDeletion.h"

#include "BackupList.h"
#include "BackupManifest.h"
#include "BackupRecord.h"
#include "BackupSources.h"
#include "FileCopy.h"
#include "FolderEntries.h"
#include "PathText.h"
#include "ReplaceFileAt.h"
#include "StagingJournal.h"
#include "UniqueFd.h"

#include <QByteArrayView>
#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Outcome = BackupDeletion::Outcome;
using Result = BackupDeletion::Result;

// ParseFolderName refuses a name with this suffix, since ".deleting" is not digits, so listings
// never take such a folder for a backup.
constexpr QByteArrayView LeftoverSuffix = ".deleting";
// The suffix ParseFolderName reads as an unfinished backup.
constexpr QByteArrayView StagingSuffix = ".partial";

// BaseName(7) gives "Thunderbird7", with no padding.
QByteArray BaseName(int Number) {
    return "Thunderbird" + QByteArray::number(Number);
}

// ReasonText("Cannot remove", "/b/Thunderbird3/x", ENOENT) gives "Cannot remove /b/Thunderbird3/x:
// " followed by SystemErrorText of the number.
QString ReasonText(const char* What, const QString& Path, int Error) {
    return QString::fromLatin1(What) + u' ' + Path + QStringLiteral(": ") + SystemErrorText(Error);
}

// Device and inode identify an item whatever it is called, so two stats match even across renames.
bool SameItem(const struct stat& A, const struct stat& B) {
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

// The entry itself is stat'ed, so a link, even a dangling one, counts as existing.
bool EntryExists(int Folder, const QByteArray& Name) {
    struct stat status {};
    return fstatat(Folder, Name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether Name in Folder is still the very folder Opened.
bool StillNamed(int Folder, const QByteArray& Name, int Opened) {
    struct stat named {};
    struct stat held {};
    return fstatat(Folder, Name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstat(Opened, &held) == 0 && SameItem(named, held);
}

// A folder of the profile may have come with a mode that forbids its owner to list or remove its
// entries. It belongs to the backup being deleted alone (only files are shared between backups),
// so its mode is widened.
void LetOwnerEmpty(int Folder) {
    // Only the permission bits (07777) are kept and the owner's read, write and search bits added:
    // a mode of 0500 becomes 0700. A failing fstat or fchmod is ignored here; the later listing or
    // unlink reports it.
    struct stat status {};
    if (fstat(Folder, &status) == 0 && (status.st_mode & 0700) != 0700)
        fchmod(Folder, (status.st_mode & 07777) | 0700);
}

// Opens the folder Name in Parent, never through a link, so that its entries can be listed and
// removed (LetOwnerEmpty). Returns 0 or the error number.
int OpenFolderForRemoval(int Parent, const char* Name, UniqueFd& Folder) {
    // With O_NOFOLLOW a link in the folder's place fails to open instead of being followed.
    constexpr int Flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Folder = UniqueFd(openat(Parent, Name, Flags));
    // On EACCES the mode is widened through an O_PATH descriptor, which needs no read permission
    // on the folder, and the open is retried.
    if (!Folder.valid() && errno == EACCES) {
        // A path through /proc names the folder found here, whatever is renamed in meanwhile.
        const UniqueFd path(openat(Parent, Name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!path.valid())
            return errno;
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(path.get());
        // chmod on the /proc name reaches the folder the O_PATH descriptor holds; any failure is
        // reported as EACCES, the first open's error.
        if (chmod(proc.constData(), 0700) != 0)
            return EACCES;
        // The retry opens the same /proc name, so it gets the folder whose mode was just widened.
        Folder = UniqueFd(open(proc.constData(), Flags));
    }
    if (!Folder.valid())
        return errno;
    // Also widens a folder that opened at once but lacks write or search bits, so its entries can
    // be unlinked.
    LetOwnerEmpty(Folder.get());
    return 0;
}

// name holds the bytes on disk; folder is true only for a real directory, never for a link to one.
struct Item {
    QByteArray name;
    bool folder = false;
};

// What the open folder Folder holds (its descriptor is not taken over); false, with errno, when
// it cannot be read to the end.
bool ListFolder(int Folder, std::vector<Item>& Items) {
    // Every entry is collected before any is removed, so removals never change a listing still
    // being read.
    return ForEachEntryIn(Folder, [Folder, &Items](const dirent& Entry) {
        Item item{QByteArray(Entry.d_name), Entry.d_type == DT_DIR};
        // Where the file system gives no type, the entry itself is stat'ed, so a link to a folder
        // counts as a file.
        if (Entry.d_type == DT_UNKNOWN) {
            struct stat status {};
            item.folder = fstatat(Folder, Entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISDIR(status.st_mode);
        }
        Items.push_back(std::move(item));
    });
}

// Empties one folder tree, entry by entry, never following a link: a link is removed as the
// link it is, and a file shared with other backups only loses this backup's name.
class TreeRemoval {
public:
    // Start supplies the backup number and the backup counts; the file counts go on from its
    // values.
    TreeRemoval(const BackupDeletion::Options& Options, const BackupDeletion::Progress& Start)
        : FOptions(Options), FProgress(Start) {}

    // Everything the open folder Folder (named Path, with a trailing delimiter) holds; the folder
    // itself stays.
    Outcome empty(int Folder, const QString& Path) {
        // Widened before the count lists the folder, since listing needs read permission.
        LetOwnerEmpty(Folder);
        // The whole tree is counted before anything is removed, so the first report already has
        // the total, and an error or cancel while counting removes nothing.
        if (!countFiles(Folder, Path))
            return outcome();
        report();
        return removeContents(Folder, Path) ? Outcome::Done : outcome();
    }

    const QString& error() const { return FError; }
    const BackupDeletion::Progress& progress() const { return FProgress; }

private:
    // A cancel seen by stopped() wins over an error.
    Outcome outcome() const { return FCancelled ? Outcome::Cancelled : Outcome::Failed; }

    bool stopped() {
        // Checked before every entry, in both the counting and the removing pass.
        FCancelled = FOptions.cancel != nullptr && FOptions.cancel->load();
        return FCancelled;
    }

    bool fail(const char* What, const QString& Path, int Error) {
        FError = ReasonText(What, Path, Error);
        return false;
    }

    void report() const {
        if (FOptions.onProgress)
            FOptions.onProgress(FProgress);
    }

    // Every non-folder entry, links included, adds to files; subfolders are opened as for removal,
    // so their modes are widened during the count.
    bool countFiles(int Folder, const QString& Path) {
        std::vector<Item> items;
        if (!ListFolder(Folder, items))
            return fail("Cannot read", Path, errno);
        for (const Item& item : items) {
            if (stopped())
                return false;
            if (!item.folder) {
                ++FProgress.files;
                continue;
            }
            UniqueFd folder;
            const QString path = Path + QFile::decodeName(item.name) + u'/';
            if (const int error = OpenFolderForRemoval(Folder, item.name.constData(), folder);
                error != 0)
                return error == ENOENT || fail("Cannot open", path, error);
            if (!countFiles(folder.get(), path))
                return false;
        }
        return true;
    }

    // Depth first, in listing order: each subfolder is emptied, then removed, before the next
    // entry.
    bool removeContents(int Folder, const QString& Path) {
        std::vector<Item> items;
        if (!ListFolder(Folder, items))
            return fail("Cannot read", Path, errno);
        for (const Item& item : items) {
            if (stopped())
                return false;
            const QString path = Path + QFile::decodeName(item.name);
            // The type found by the listing decides, so a link to a folder is unlinked as a file
            // and its target is left alone.
            if (item.folder ? !removeFolder(Folder, item.name, path + u'/')
                            : !removeFile(Folder, item.name, path))
                return false;
        }
        return true;
    }

    bool removeFile(int Folder, const QByteArray& Name, const QString& Path) {
        // Without AT_REMOVEDIR only this name goes; a file hard-linked from other backups keeps
        // its data under their names. An entry already gone (ENOENT) still counts as removed.
        if (unlinkat(Folder, Name.constData(), 0) != 0 && errno != ENOENT)
            return fail("Cannot remove", Path, errno);
        ++FProgress.filesRemoved;
        // Files added while the tree was counted are removed all the same.
        FProgress.files = std::max(FProgress.files, FProgress.filesRemoved);
        report();
        return true;
    }

    bool removeFolder(int Parent, const QByteArray& Name, const QString& Path) {
        UniqueFd folder;
        if (const int error = OpenFolderForRemoval(Parent, Name.constData(), folder); error != 0)
            return error == ENOENT || fail("Cannot open", Path, error);
        if (!removeContents(folder.get(), Path))
            return false;
        // ENOENT is accepted when the folder is already gone.
        if (unlinkat(Parent, Name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            return fail("Cannot remove", Path, errno);
        return true;
    }

    // Held by reference: the Options must outlive the removal.
    const BackupDeletion::Options& FOptions;
    BackupDeletion::Progress FProgress;
    QString FError;
    bool FCancelled = false;
};

// The manifest, sources and record of Number belong to the folder Thunderbird<N>, the journal to
// Thunderbird<N>.partial: each goes once its folder is gone. A backup of the same number made
// since keeps its own.
QString RemoveSideFiles(int Root, const QString& RootPath, int Number) {
    QList<QByteArray> names;
    // After the rename the deleted folder holds neither name, so a name still present belongs to
    // another backup of the same number. For 3, a running Thunderbird3.partial keeps its journal
    // while the manifest, sources and record go.
    if (!EntryExists(Root, BaseName(Number)))
        names << BackupManifest::FileName(Number) << BackupSources::FileName(Number)
              << BackupRecord::FileName(Number);
    if (!EntryExists(Root, BaseName(Number) + StagingSuffix.toByteArray()))
        names << StagingJournal::FileName(Number);
    // ENOENT is accepted, so a rerun over a leftover finds them gone; the first other failure
    // stops the loop.
    for (const QByteArray& name : std::as_const(names))
        if (unlinkat(Root, name.constData(), 0) != 0 && errno != ENOENT)
            return ReasonText("Cannot remove", RootPath + QFile::decodeName(name), errno);
    return {};
}

// Removes the folder Folder, named Name in Root and locked by this run, with everything in it.
Result RemoveLockedFolder(int Root, const QString& RootPath, const QByteArray& Name, int Folder,
                          const BackupDeletion::Options& Options,
                          const BackupDeletion::Progress& Start) {
    Result result;
    const QString path = RootPath + QFile::decodeName(Name) + u'/';
    TreeRemoval removal(Options, Start);
    result.outcome = removal.empty(Folder, path);
    // A cancel gets its own text telling where the rest stays; a failure takes the removal's
    // error.
    if (result.outcome == Outcome::Cancelled)
        result.error = QStringLiteral("Deleting was cancelled: what is left stays in ") + path +
                       QStringLiteral(" and is removed by the next deletion or pruning in ") +
                       RootPath;
    if (result.outcome != Outcome::Done) {
        if (result.outcome == Outcome::Failed)
            result.error = removal.error();
        return result;
    }
    // The emptied folder is removed by name only while the name still leads to it; when something
    // else has taken the name, nothing more is removed and the outcome stays Done.
    if (StillNamed(Root, Name, Folder) && unlinkat(Root, Name.constData(), AT_REMOVEDIR) != 0 &&
        errno != ENOENT) {
        result.outcome = Outcome::Failed;
        result.error = ReasonText("Cannot remove", path, errno);
    }
    return result;
}

// The number of a leftover "Thunderbird<N>.deleting", or -1.
int LeftoverNumber(const QByteArray& Name) {
    // "Thunderbird12.deleting" is chopped to "Thunderbird12" and gives 12;
    // "Thunderbird12.partial.deleting" parses as unfinished and gives -1.
    if (!Name.endsWith(LeftoverSuffix))
        return -1;
    int number = -1;
    bool unfinished = false;
    return BackupList::ParseFolderName(Name.chopped(LeftoverSuffix.size()), number, unfinished) &&
                   !unfinished
               ? number
               : -1;
}

QList<QByteArray> LeftoverNames(int Root) {
    QList<QByteArray> names;
    std::vector<Item> items;
    ListFolder(Root, items);
    for (const Item& item : items)
        if (item.folder && LeftoverNumber(item.name) >= 0)
            names.append(item.name);
    // Sorted bytewise: "Thunderbird10.deleting" comes before "Thunderbird9.deleting".
    std::sort(names.begin(), names.end());
    return names;
}

// Unlike the entries below it, the root itself is opened through any link.
UniqueFd OpenRoot(const QString& Root) {
    return UniqueFd(open(QFile::encodeName(Root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Result Stopped(Outcome Why, const QString& Error) {
    Result result;
    result.outcome = Why;
    result.error = Error;
    return result;
}

// Read once, before anything is changed.
bool Cancelled(const BackupDeletion::Options& Options) {
    return Options.cancel != nullptr && Options.cancel->load();
}

} // namespace

// With the delimiter kept, names are appended to FRoot directly.
BackupDeletion::BackupDeletion(const QString& Root) : FRoot(WithTrailingDelimiter(Root)) {}

QByteArray BackupDeletion::LeftoverName(int Number) {
    return BaseName(Number) + LeftoverSuffix.toByteArray();
}

// Only lists; a root that cannot be opened gives an empty list.
QStringList BackupDeletion::leftovers() const {
    QStringList folders;
    const UniqueFd root = OpenRoot(FRoot);
    if (root.valid())
        for (const QByteArray& name : LeftoverNames(root.get()))
            folders.append(FRoot + QFile::decodeName(name) + u'/');
    return folders;
}

BackupDeletion::Result BackupDeletion::finishLeftovers(const Options& options) const {
    const UniqueFd root = OpenRoot(FRoot);
    if (!root.valid())
        return Stopped(Outcome::Failed, ReasonText("Cannot open the backup root", FRoot, errno));
    Result result;
    for (const QByteArray& name : LeftoverNames(root.get())) {
        const QString path = FRoot + QFile::decodeName(name) + u'/';
        UniqueFd folder;
        if (const int error = OpenFolderForRemoval(root.get(), name.constData(), folder);
            error != 0) {
            // Removed by another run between the listing and the open.
            if (error == ENOENT)
                continue;
            return Stopped(Outcome::Failed, ReasonText("Cannot open", path, error));
        }
        // Another run is removing it just now.
        if (flock(folder.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            continue;
        Progress start;
        start.number = LeftoverNumber(name);
        // Side files go before the tree, in the same order as deleteOne.
        if (const QString failure = RemoveSideFiles(root.get(), FRoot, start.number);
            !failure.isEmpty())
            return Stopped(Outcome::Failed, failure);
        Result removed = RemoveLockedFolder(root.get(), FRoot, name, folder.get(), options, start);
        // The lines for leftovers finished so far are kept; later leftovers are not tried.
        if (removed.outcome != Outcome::Done) {
            removed.done = result.done;
            return removed;
        }
        result.done.append(QStringLiteral("Finished deleting ") + path +
                           QStringLiteral(", left by an interrupted deletion."));
    }
    return result;
}

BackupDeletion::Result BackupDeletion::deleteBackup(int Number, bool Unfinished,
                                                    const Options& options) const {
    // Without finishLeftovers this stays Done with no lines, so nothing below changes the result.
    Result leftovers;
    if (options.finishLeftovers)
        leftovers = finishLeftovers(options);
    // A cancel among leftovers ends the run before the backup asked for is touched.
    if (leftovers.outcome == Outcome::Cancelled)
        return leftovers;
    Result result = deleteOne(Number, Unfinished, options);
    result.done = leftovers.done + result.done;
    // A leftover failure becomes a problem; the outcome is that of the backup asked for.
    if (leftovers.outcome == Outcome::Failed)
        result.problems.prepend(leftovers.error);
    return result;
}

BackupDeletion::Result BackupDeletion::deleteOne(int Number, bool Unfinished,
                                                 const Options& options) const {
    // Number 3 with Unfinished gives "Thunderbird3.partial", without it "Thunderbird3".
    const QByteArray name =
        BaseName(Number) + (Unfinished ? StagingSuffix.toByteArray() : QByteArray());
    const QString path = FRoot + QFile::decodeName(name) + u'/';
    // Checked before anything is touched, so this Cancelled means nothing changed.
    if (Cancelled(options))
        return Stopped(Outcome::Cancelled, QStringLiteral("Cancelled: nothing was deleted."));
    const UniqueFd root = OpenRoot(FRoot);
    if (!root.valid())
        return Stopped(Outcome::Failed, ReasonText("Cannot open the backup root", FRoot, errno));
    // Changed in nothing until it is known to be deleted.
    const UniqueFd folder(
        openat(root.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // O_NOFOLLOW makes a link fail with ELOOP, and a non-folder gives ENOTDIR; both are refused as
    // not a backup folder.
    if (const int error = folder.valid() ? 0 : errno; error != 0) {
        if (error == ENOENT)
            return Stopped(Outcome::Refused, QStringLiteral("There is no backup ") + path);
        if (error == ELOOP || error == ENOTDIR)
            return Stopped(Outcome::Refused, path + QStringLiteral(" is not a backup folder."));
        return Stopped(Outcome::Failed, ReasonText("Cannot open", path, error));
    }
    // The lock lasts as long as the folder's descriptor, which stays open through
    // RemoveLockedFolder.
    if (flock(folder.get(), LOCK_EX | LOCK_NB) != 0) {
        // Held elsewhere: by a writing backup for a .partial folder, otherwise by another
        // deletion.
        if (errno == EWOULDBLOCK)
            return Stopped(Outcome::Refused,
                           Unfinished ? QStringLiteral("A backup is being written into ") + path +
                                            QStringLiteral(" just now: it cannot be deleted "
                                                           "until that backup has ended.")
                                      : path + QStringLiteral(" is being deleted just now."));
        // Without the lock nothing tells whether a backup writes into it.
        if (Unfinished)
            return Stopped(
                Outcome::Refused,
                ReasonText("Cannot tell whether a backup is being written into", path, errno));
    }
    // The lock may have come only after the backup that held it renamed this very folder.
    if (!StillNamed(root.get(), name, folder.get()))
        return Stopped(Outcome::Refused, path + QStringLiteral(" changed while it was looked at; "
                                                               "nothing was deleted."));
    // Both Thunderbird3 and Thunderbird3.partial are renamed to Thunderbird3.deleting, so an
    // existing leftover of that number blocks either.
    const QByteArray leftover = LeftoverName(Number);
    const QString leftoverPath = FRoot + QFile::decodeName(leftover) + u'/';
    // Returns 0 or the error; EEXIST or ENOTEMPTY means something already bears the leftover name.
    if (const int error =
            RenameWithoutReplacing(root.get(), name.constData(), leftover.constData());
        error != 0)
        return Stopped(Outcome::Failed,
                       error == EEXIST || error == ENOTEMPTY
                           ? leftoverPath + QStringLiteral(" is in the way; nothing was deleted.")
                           : ReasonText("Cannot rename", path, error));
    // Once the new name is on the disk, no crash can bring back a backup without its record.
    if (fsync(root.get()) != 0)
        return Stopped(Outcome::Failed,
                       ReasonText("Cannot write the rename to the disk in", FRoot, errno) +
                           QStringLiteral("; the next deletion in the root finishes it."));
    // A failure from here on leaves the .deleting folder, which finishLeftovers takes up with its
    // side files.
    if (const QString failure = RemoveSideFiles(root.get(), FRoot, Number); !failure.isEmpty())
        return Stopped(Outcome::Failed, failure);
    Progress start;
    start.number = Number;
    // Removes through the descriptor opened before the rename, so the tree removed is the one that
    // was locked.
    Result result = RemoveLockedFolder(root.get(), FRoot, leftover, folder.get(), options, start);
    if (result.outcome == Outcome::Done)
        result.done.append(QStringLiteral("Deleted ") + path + u'.');
    return result;
}

// Number 3, backup 2 of 3, 1234 of 3011 files in an English locale gives "Deleting Thunderbird3 (2
// of 3): 1,234 of 3,011 files"; the number itself is never grouped.
QString BackupDeletion::ProgressText(const Progress& SoFar, const QLocale& Locale) {
    return QStringLiteral("Deleting Thunderbird%1%2: %3 of %4 files")
        .arg(QString::number(SoFar.number),
             SoFar.backups > 1 ? QStringLiteral(" (%1 of %2)").arg(SoFar.backup).arg(SoFar.backups)
                               : QString(),
             Locale.toString(SoFar.filesRemoved), Locale.toString(SoFar.files));
}
