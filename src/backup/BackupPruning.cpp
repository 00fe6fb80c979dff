/*
 * Plans and carries out the pruning of a backup root down to its newest complete backups. Choose
 * filters the listed entries through Prunable, sorts them newest first with Newer and splits them
 * at KeepLast. PlanFor adds what deleting them together frees, opening each folder without
 * following links. Run first finishes what earlier deletions left, then reloads each planned
 * backup's record before deleting it, so that a backup made since under a planned number is left
 * alone.
 */
#include "BackupPruning.h"

#include "BackupProgress.h"
#include "BackupStateText.h"
#include "HeldOnlyHere.h"
#include "PathText.h"
#include "UniqueFd.h"

#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <iterator>
#include <vector>

namespace {

using Entry = BackupList::Entry;
using Outcome = BackupDeletion::Outcome;

// A backup that may be deleted to keep the last N, and that counts among the N: one whose
// record says it is whole and when it was made, and that no verify found damaged.
bool Prunable(const Entry& Backup) {
    // Choose orders backups by their start time, so a backup without a valid one is neither
    // deleted nor counted among the kept.
    return Backup.state == BackupList::State::Complete && Backup.record.started.isValid() &&
           !Backup.record.verifiedDamaged();
}

QByteArray FolderName(int Number) {
    return "Thunderbird" + QByteArray::number(Number);
}

// Newest first: the spared backup, then by when each was made, the higher number first among
// those made at the same time.
bool Newer(const Entry& A, const Entry& B, int Spared) {
    // The spared backup sorts before every other, whatever its time: with Spared 7, Thunderbird7
    // made earlier than Thunderbird5 still comes first.
    if ((A.number == Spared) != (B.number == Spared))
        return A.number == Spared;
    if (A.record.started != B.record.started)
        return A.record.started > B.record.started;
    // Ties on the start time go by number, so Thunderbird4 comes before Thunderbird3.
    return A.number > B.number;
}

qint64 FreedTogether(const QString& Root, const QList<Entry>& Backups) {
    // Nothing to delete frees nothing, and the root is not even opened.
    if (Backups.isEmpty())
        return 0;
    const UniqueFd root(
        open(QFile::encodeName(Root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid())
        return -1;
    // The UniqueFds keep each folder open until HeldOnlyHere returns; descriptors only holds their
    // numbers.
    std::vector<UniqueFd> folders;
    QList<int> descriptors;
    for (const Entry& backup : Backups) {
        folders.emplace_back(openat(root.get(), FolderName(backup.number).constData(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A folder that is gone, or that is a link (O_NOFOLLOW) or not a directory, makes the
        // total unknown.
        if (!folders.back().valid())
            return -1;
        descriptors.append(folders.back().get());
    }
    return HeldOnlyHere(descriptors);
}

// Whether the backup Planned still stands in the root as it was planned with: a backup deleted
// and made anew under its number since is another backup.
bool StillAsPlanned(int Root, const Entry& Planned) {
    // False when the record cannot be loaded, is no longer complete, or carries another start
    // time.
    BackupRecord record;
    return BackupRecord::Load(Root, Planned.number, record) && record.complete() &&
           record.started == Planned.record.started;
}

} // namespace

BackupPruning::Plan BackupPruning::Choose(const QList<Entry>& Entries, int KeepLast, int Spared) {
    Plan plan;
    plan.keepLast = KeepLast;
    QList<Entry> complete;
    std::copy_if(Entries.cbegin(), Entries.cend(), std::back_inserter(complete), Prunable);
    std::sort(complete.begin(), complete.end(),
              [Spared](const Entry& A, const Entry& B) { return Newer(A, B, Spared); });
    // KeepLast below 0 keeps none, and above the count keeps all. With 5 prunable backups and
    // KeepLast 3, the 3 newest are kept and 2 are deleted.
    const qsizetype kept = std::clamp<qsizetype>(KeepLast, 0, complete.size());
    plan.kept = complete.first(kept);
    plan.toDelete = complete.sliced(kept);
    // Reversed so that the oldest comes first, the order in which Run deletes.
    std::reverse(plan.toDelete.begin(), plan.toDelete.end());
    return plan;
}

QString BackupPruning::PlanFor(const QString& Root, int KeepLast, Plan& Result, int Spared) {
    QList<Entry> entries;
    if (const QString why = BackupList::Read(Root, entries); !why.isEmpty())
        return why;
    Result = Choose(entries, KeepLast, Spared);
    Result.bytesFreed = FreedTogether(WithTrailingDelimiter(Root), Result.toDelete);
    return {};
}

BackupDeletion::Result BackupPruning::Run(const QString& Root, const Plan& Plan,
                                          const BackupDeletion::Options& Options) {
    const BackupDeletion deletion(Root);
    // Leftovers are finished once here, which is why each deletion below runs with finishLeftovers
    // off.
    BackupDeletion::Result result = deletion.finishLeftovers(Options);
    if (result.outcome == Outcome::Cancelled)
        return result;
    // Failing to finish leftovers does not stop the pruning: the error becomes a problem, and the
    // run goes on as Done.
    if (result.outcome == Outcome::Failed) {
        result.problems.append(result.error);
        result.outcome = Outcome::Done;
        result.error.clear();
    }
    const UniqueFd root(
        open(QFile::encodeName(deletion.root()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int backups = int(Plan.toDelete.size());
    // Every record is read again through this one descriptor of the root.
    for (int index = 0; index < backups; ++index) {
        const Entry& backup = Plan.toDelete[index];
        if (!StillAsPlanned(root.get(), backup)) {
            result.problems.append(deletion.root() + QFile::decodeName(FolderName(backup.number)) +
                                   QStringLiteral("/ is not the backup it was when the deletion "
                                                  "was planned; it was left alone."));
            continue;
        }
        BackupDeletion::Options options = Options;
        options.finishLeftovers = false;
        if (Options.onProgress)
            options.onProgress = [&Options, index, backups](BackupDeletion::Progress SoFar) {
                SoFar.backup = index + 1;
                SoFar.backups = backups;
                Options.onProgress(SoFar);
            };
        const BackupDeletion::Result one = deletion.deleteBackup(backup.number, false, options);
        // A refused backup is named in problems and the rest go on. A failure or a cancel ends the
        // run with its outcome and error, leaving the later backups in place.
        if (one.outcome == Outcome::Refused) {
            result.problems.append(one.error);
            continue;
        }
        if (one.outcome != Outcome::Done) {
            result.outcome = one.outcome;
            result.error = one.error;
            return result;
        }
        // The line describes the entry as it was planned, with the counts read when planning.
        result.done.append(DeletedText(backup, Plan.keepLast));
    }
    return result;
}

QString BackupPruning::Reason(int KeepLast) {
    return KeepLast == 1 ? QStringLiteral("older than the last complete backup")
                         : QStringLiteral("older than the last %1 complete backups").arg(KeepLast);
}

QString BackupPruning::Describe(const Entry& Backup, const QLocale& Locale) {
    QString text = QString::fromLatin1(FolderName(Backup.number)) + QStringLiteral(" (made ") +
                   BackupTimeText(Backup.record.started) + QStringLiteral(", ") +
                   Locale.toString(Backup.files) +
                   (Backup.files == 1 ? QStringLiteral(" file, ") : QStringLiteral(" files, ")) +
                   DataSizeText(Backup.bytes, Locale);
    // The "only here" part appears only when it could be measured.
    if (Backup.bytesOnlyHere >= 0)
        text += QStringLiteral(", ") + DataSizeText(Backup.bytesOnlyHere, Locale) +
                QStringLiteral(" only here");
    return text + u')';
}

QString BackupPruning::DeletedText(const Entry& Backup, int KeepLast, const QLocale& Locale) {
    return QStringLiteral("Deleted ") + Describe(Backup, Locale) + QStringLiteral(": ") +
           Reason(KeepLast) + u'.';
}
