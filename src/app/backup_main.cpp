// pelliwick-backup PROFILE_FOLDER BACKUP_ROOT NUMBER: the window's backup without the window.
#include "BackupCommand.h"
#include "BackupProgress.h"
#include "BackupPruning.h"
#include "BackupSchedule.h"
#include "BackupStateText.h"
#include "ConsoleBackupView.h"
#include "DesktopNotification.h"
#include "ListCommand.h"
#include "PathText.h"
#include "ProcessLauncher.h"
#include "ProgramCommandLine.h"
#include "ProgressLimiter.h"
#include "RestoreCommand.h"
#include "RestoreConsole.h"
#include "SavedBackupSettings.h"
#include "ThunderbirdLock.h"
#include "UnattendedBackupState.h"
#include "VerifyCommand.h"

#include <QCommandLineOption>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// These match the exit codes the help text lists for each mode; a mode uses only some of them.
constexpr int ExitOk = 0;
constexpr int ExitFilesFailed = 1;
constexpr int ExitRefused = 2;
constexpr int ExitCancelled = 3;
// A due backup has been put off for too long, and no desktop notification could tell the user.
constexpr int ExitNotTold = 4;

// The view whose backup, or the verify, a signal cancels; only an atomic store happens in the
// handler.
BackupView* CancelTarget = nullptr;
// Each is set when its command starts and stays set; the handler skips the ones still null.
VerifyCommand* CancelVerifyTarget = nullptr;
RestoreView* CancelRestoreTarget = nullptr;
// A deletion stops between two files; what is left of the backup it was deleting is removed by
// the next deletion or pruning.
std::atomic<bool> CancelPruning{false};

// One handler for all three signals; it raises the pruning flag whether or not a pruning runs, so
// each mode only has to register its own target.
void CancelOnSignal(int) {
    CancelPruning.store(true);
    if (CancelTarget != nullptr)
        CancelTarget->requestCancel();
    if (CancelVerifyTarget != nullptr)
        CancelVerifyTarget->requestCancel();
    if (CancelRestoreTarget != nullptr)
        CancelRestoreTarget->requestCancel();
}

// Installed again by each caller, with no flags: the handler stays installed after each signal,
// and no other signal is held off while it runs.
void CatchTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = CancelOnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// Ctrl-C and a polite kill stop the copy between two blocks; the backup then ends as cancelled,
// its unfinished copy kept for the next run to resume.
void CancelOnTerminationSignals(BackupView& view) {
    // The target is set before the handler is installed, so a signal caught at once already finds
    // it.
    CancelTarget = &view;
    CatchTerminationSignals();
}

// A verify stops between two blocks too, and stores nothing in the backup's record.
void CancelOnTerminationSignals(VerifyCommand& command) {
    CancelVerifyTarget = &command;
    CatchTerminationSignals();
}

// A restore stops while it copies and changes nothing; once the copy is complete it goes on.
void CancelOnTerminationSignals(RestoreView& view) {
    CancelRestoreTarget = &view;
    CatchTerminationSignals();
}

// The problem, when there is one, comes before the help text; every wrong command line ends with
// exit code 2.
int Usage(const ProgramCommandLine& commandLine, const QString& problem) {
    QTextStream err(stderr);
    if (!problem.isEmpty())
        err << problem << Qt::endl;
    err << commandLine.HelpText() << Qt::flush;
    return ExitRefused;
}

// A name the system's encoding cannot turn into text would name some other folder once turned
// back into bytes.
bool RepresentedExactly(int argc, char* argv[], const QString& text) {
    // encodeName turns the parsed text back into the system's bytes; argv[0], the program, is
    // skipped. A name holding a byte that is not valid in a UTF-8 locale decodes to different
    // text, encodes back to different bytes, matches no argument and is refused.
    const QByteArray bytes = QFile::encodeName(text);
    for (int i = 1; i < argc; ++i)
        if (bytes == QByteArray(argv[i]))
            return true;
    return false;
}

// The same for the value of an option, given as "--name VALUE" or "--name=VALUE".
bool OptionValueRepresentedExactly(int argc, char* argv[], const QCommandLineOption& Option,
                                   const QString& Value) {
    // "--replace /x" gives the value as an argument of its own, which the first comparison finds;
    // "--replace=/x" is matched against each name of the option.
    const QByteArray bytes = QFile::encodeName(Value);
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == bytes)
            return true;
        for (const QString& name : Option.names())
            if (argument == "--" + name.toLatin1() + '=' + bytes)
                return true;
    }
    return false;
}

// Every other outcome, refusals included, is exit code 2.
int ExitCodeOf(BackupCommand::Outcome Outcome) {
    switch (Outcome) {
    case BackupCommand::Outcome::Ok:
        return ExitOk;
    case BackupCommand::Outcome::FilesFailed:
        return ExitFilesFailed;
    case BackupCommand::Outcome::Cancelled:
        return ExitCancelled;
    default:
        return ExitRefused;
    }
}

// Refused leaves the switch and gets 2, as does any value outside the enum.
int ExitCodeOf(RestoreCommand::Outcome Outcome) {
    switch (Outcome) {
    case RestoreCommand::Outcome::Ok:
        return ExitOk;
    case RestoreCommand::Outcome::Cancelled:
        return ExitCancelled;
    case RestoreCommand::Outcome::Refused:
        break;
    }
    return ExitRefused;
}

// Damaged is 1 as files that failed are for a backup: the problems are named on standard output.
int ExitCodeOf(BackupVerifier::Outcome Outcome) {
    switch (Outcome) {
    case BackupVerifier::Outcome::Intact:
        return ExitOk;
    case BackupVerifier::Outcome::Damaged:
        return ExitFilesFailed;
    case BackupVerifier::Outcome::Cancelled:
        return ExitCancelled;
    case BackupVerifier::Outcome::CannotCheck:
        break;
    }
    return ExitRefused;
}

// "K/N" with 1 <= K <= N.
bool ParseSubset(const QString& Text, BackupVerifier::Subset& Subset) {
    // "2/5" and "3/3" are taken; "0/3", "4/3", "1/2/3" and "a/3" are not. The fields are written
    // even when the text is refused; the caller then returns without using them.
    const QStringList numbers = Text.split(u'/');
    bool indexOk = false;
    bool countOk = false;
    if (numbers.size() != 2)
        return false;
    Subset.index = numbers[0].toInt(&indexOk);
    Subset.count = numbers[1].toInt(&countOk);
    return indexOk && countOk && Subset.index >= 1 && Subset.index <= Subset.count;
}

// --verify BACKUP_ROOT NUMBER [--subset K/N]
int Verify(const ProgramCommandLine& CommandLine, const QStringList& Arguments,
           const QString& SubsetText) {
    if (Arguments.size() != 2)
        return Usage(CommandLine, QStringLiteral("--verify takes BACKUP_ROOT and NUMBER."));
    bool numeric = false;
    const int number = Arguments[1].toInt(&numeric);
    // The same range as a backup's NUMBER, so a backup that could not have been made is refused
    // before the verifier looks.
    if (!numeric || number < 0 || number > BackupCommand::MaxBackupNumber)
        return Usage(CommandLine, QStringLiteral("NUMBER must be a whole number from 0 to ") +
                                      QString::number(BackupCommand::MaxBackupNumber) + u'.');
    BackupVerifier::Subset subset;
    // No --subset leaves the default Subset, which checks the whole backup.
    if (!SubsetText.isEmpty() && !ParseSubset(SubsetText, subset))
        return Usage(CommandLine, QStringLiteral("--subset takes K/N, two whole numbers with 1 <= "
                                                 "K <= N."));
    VerifyCommand command(Arguments[0], number, subset);
    // Registered before run, and command lives until this function returns, so a signal during the
    // check reaches it.
    CancelOnTerminationSignals(command);
    return ExitCodeOf(command.run());
}

// --restore BACKUP_ROOT NUMBER --as-new-profile NAME [--thunderbird-folder DIR], or
// --restore BACKUP_ROOT NUMBER --replace PROFILE_FOLDER
int Restore(const ProgramCommandLine& CommandLine, const QStringList& Arguments,
            RestoreCommand::Request Request, bool EvenIfIncomplete) {
    if (Arguments.size() != 2)
        return Usage(CommandLine, QStringLiteral("--restore takes BACKUP_ROOT and NUMBER."));
    bool numeric = false;
    Request.number = Arguments[1].toInt(&numeric);
    if (!numeric || Request.number < 0 || Request.number > BackupCommand::MaxBackupNumber)
        return Usage(CommandLine, QStringLiteral("NUMBER must be a whole number from 0 to ") +
                                      QString::number(BackupCommand::MaxBackupNumber) + u'.');
    // Exactly one of the two must be given: both or neither is refused.
    if (Request.newProfileName.isEmpty() == Request.replaceProfile.isEmpty())
        return Usage(CommandLine, QStringLiteral("--restore takes either --as-new-profile NAME or "
                                                 "--replace PROFILE_FOLDER."));
    // Only a new profile is added to a profiles.ini, so only it needs Thunderbird's folder.
    if (!Request.thunderbirdFolder.isEmpty() && Request.newProfileName.isEmpty())
        return Usage(CommandLine,
                     QStringLiteral("--thunderbird-folder goes with --as-new-profile."));
    // The root is set only once every check has passed.
    Request.root = Arguments[0];
    RestoreConsole view(EvenIfIncomplete);
    CancelOnTerminationSignals(view);
    return ExitCodeOf(RestoreCommand(view, Request).run());
}

// The progress of a pruning run: on a terminal one line rewritten in place at most every 100 ms;
// into a file or a pipe none, since a deletion takes seconds.
class PruneProgressLine {
public:
    // Decided once: a program that redirects its output midway still gets the mode it started
    // with.
    explicit PruneProgressLine(QTextStream& Out)
        : FOut(Out), FTerminal(isatty(STDOUT_FILENO) == 1) {}

    // "\r\033[K" goes back to the start of the line and clears it, so a shorter text leaves no
    // tail of the one before.
    void show(const BackupDeletion::Progress& SoFar) {
        if (!FTerminal || !FLimiter.due())
            return;
        FOut << "\r\033[K" << BackupDeletion::ProgressText(SoFar) << Qt::flush;
        FShown = true;
    }

    // Clears the line only when something was written, so what follows starts at the left margin,
    // and a file or pipe gets nothing.
    void end() {
        if (FShown)
            FOut << "\r\033[K" << Qt::flush;
        FShown = false;
    }

private:
    QTextStream& FOut;
    const bool FTerminal;
    ProgressLimiter FLimiter;
    bool FShown = false;
};

// "Pelliwick - Error: " and the text, on the stream given.
void ShowPruneError(QTextStream& Err, const QString& Text) {
    Err << QCoreApplication::applicationName() << " - Error: " << Text << Qt::endl;
}

// One line per backup to delete, with the reason that keepLast gives; then the leftovers of
// interrupted deletions; then the space, or "an unknown amount" when bytesFreed is negative.
void ShowPlan(const BackupPruning::Plan& Plan, const QStringList& Leftovers, QTextStream& Out) {
    for (const BackupList::Entry& backup : Plan.toDelete)
        Out << "Would delete " << BackupPruning::Describe(backup) << ": "
            << BackupPruning::Reason(Plan.keepLast) << '.' << Qt::endl;
    for (const QString& leftover : Leftovers)
        Out << "Would finish deleting " << leftover << ", left by an interrupted deletion."
            << Qt::endl;
    if (!Plan.toDelete.isEmpty())
        Out << "Would free "
            << (Plan.bytesFreed < 0 ? QStringLiteral("an unknown amount of space")
                                    : DataSizeText(Plan.bytesFreed))
            << '.' << Qt::endl;
}

// A run that ended but left problems gives 1; a refusal or a failure gives 2.
int ExitCodeOf(const BackupDeletion::Result& Result) {
    switch (Result.outcome) {
    case BackupDeletion::Outcome::Done:
        return Result.problems.isEmpty() ? ExitOk : ExitFilesFailed;
    case BackupDeletion::Outcome::Cancelled:
        return ExitCancelled;
    case BackupDeletion::Outcome::Refused:
    case BackupDeletion::Outcome::Failed:
        break;
    }
    return ExitRefused;
}

// Keeps the last KeepLast complete backups of Root: says what it deletes, or would delete with
// DryRun, and why. Spared: the backup just made, never deleted, or -1.
int PruneRoot(const QString& Root, int KeepLast, bool DryRun, int Spared) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    BackupPruning::Plan plan;
    // PlanFor returns a reason only when the root cannot be read, which ends the run before
    // anything is deleted.
    if (const QString why = BackupPruning::PlanFor(Root, KeepLast, plan, Spared); !why.isEmpty()) {
        ShowPruneError(err, QStringLiteral("Cannot read the backup root ") + Root +
                                QStringLiteral(": ") + why);
        return ExitRefused;
    }
    // Leftovers are looked for whatever the plan, so a run with nothing to delete still finishes
    // an interrupted deletion.
    const QStringList leftovers = BackupDeletion(Root).leftovers();
    // With KeepLast 1 this reads "no more than 1 complete backup", with 3 "backups"; it is also
    // printed when leftovers still need deleting.
    if (plan.toDelete.isEmpty())
        out << "Nothing to delete: no more than " << KeepLast << " complete backup"
            << (KeepLast == 1 ? "" : "s") << " in " << Root << '.' << Qt::endl;
    // A dry run returns before the signal handler is installed or anything is deleted.
    if (DryRun) {
        ShowPlan(plan, leftovers, out);
        return ExitOk;
    }
    // Nothing planned and nothing left over: done, without touching the root.
    if (plan.toDelete.isEmpty() && leftovers.isEmpty())
        return ExitOk;
    PruneProgressLine progress(out);
    BackupDeletion::Options options;
    options.cancel = &CancelPruning;
    options.onProgress = [&progress](const BackupDeletion::Progress& SoFar) {
        progress.show(SoFar);
    };
    // Only now are signals caught; BackupPruning::Run stops on CancelPruning through
    // options.cancel.
    CatchTerminationSignals();
    const BackupDeletion::Result result = BackupPruning::Run(Root, plan, options);
    // Cleared before the results are printed, so the first of them does not land on the progress
    // line.
    progress.end();
    for (const QString& line : result.done)
        out << line << Qt::endl;
    for (const QString& problem : result.problems)
        err << "Not deleted: " << problem << Qt::endl;
    // "Freed" is said only after a run without problems whose size was known; after a refusal,
    // failure or cancel the error is shown instead.
    if (result.outcome != BackupDeletion::Outcome::Done)
        ShowPruneError(err, result.error);
    else if (result.problems.isEmpty() && !plan.toDelete.isEmpty() && plan.bytesFreed >= 0)
        out << "Freed " << DataSizeText(plan.bytesFreed) << '.' << Qt::endl;
    return ExitCodeOf(result);
}

// --prune BACKUP_ROOT --keep-last N [--dry-run]
int Prune(const ProgramCommandLine& CommandLine, const QStringList& Arguments,
          const QString& KeepLastText, bool DryRun) {
    if (Arguments.size() != 1)
        return Usage(CommandLine, QStringLiteral("--prune takes BACKUP_ROOT only."));
    bool numeric = false;
    const int keepLast = KeepLastText.toInt(&numeric);
    // 0 is refused here, although in the window's settings it keeps all backups; BackUpSaved does
    // not prune then.
    if (!numeric || keepLast < 1)
        return Usage(CommandLine,
                     QStringLiteral("--keep-last takes a whole number of 1 or more: how many of "
                                    "the newest complete backups to keep."));
    // The texts name the folders whatever folder the command ran in.
    const QString root = WithTrailingDelimiter(QDir::isAbsolutePath(Arguments[0])
                                                   ? Arguments[0]
                                                   : QDir::currentPath() + u'/' + Arguments[0]);
    // -1 spares no backup: every complete one beyond the newest keepLast may go.
    return PruneRoot(root, keepLast, DryRun, -1);
}

// NextNumber is read from the view after the run and printed whatever the outcome, so a refused
// backup prints the number it was given.
int Backup(const QString& Profile, const QString& Root, int Number, bool EvenIfRunning, bool Full,
           int& NextNumber, QString* Problem = nullptr) {
    ConsoleBackupView view(Profile, Root, Number, EvenIfRunning);
    view.setFullCopy(Full);
    CancelOnTerminationSignals(view);
    const BackupCommand::Outcome outcome = BackupCommand(view).run();
    NextNumber = view.backupNumber();
    QTextStream(stdout) << "Next backup number: " << NextNumber << Qt::endl;
    // Problem gets the view's last problem, which TellFailure uses as its notification text.
    if (Problem != nullptr)
        *Problem = view.problem();
    return ExitCodeOf(outcome);
}

// Reads the window's saved folders and number once the number lock is held; says why not on
// standard error, and in Problem.
bool ReadSavedSettings(const BackupNumberLock& Lock, SavedBackupSettings& Saved, QString& Problem) {
    // Either failure is printed on standard error and left in Problem; TellFailure shows it in a
    // notification in the unattended case.
    if (!Lock.held())
        Problem = QStringLiteral("Cannot lock the backup number: ") + BackupNumberLock::FileName();
    else if (!SavedBackupSettings::Read(Saved))
        Problem = QStringLiteral("No saved settings: start Pelliwick once and choose the folders.");
    else
        return true;
    QTextStream(stderr) << Problem << Qt::endl;
    return false;
}

// Backs up with the window's saved folders and number, stores the next number and keeps the last
// backups as the settings say. The caller holds the number lock from reading the number to here,
// so that a backup of the window meanwhile neither reuses nor loses one.
int BackUpSaved(const SavedBackupSettings& Saved, bool EvenIfRunning, bool Full,
                QString* Problem = nullptr) {
    // next starts at the saved number, so a run that does not move it writes nothing.
    int next = Saved.number;
    // A full copy is made when the command line or the window's setting asks for one.
    const int exitCode = Backup(Saved.input, Saved.root, Saved.number, EvenIfRunning,
                                Full || Saved.fullCopy, next, Problem);
    if (next != Saved.number)
        SavedBackupSettings::WriteNumber(next);
    // Only after a backup that went well: a backup disk that fails must not eat the history. The
    // backup's outcome stays the exit code; a pruning that fails says so on standard error.
    if (exitCode == ExitOk && Saved.keepLast > 0) {
        // With keepLast 3: "Keeping the last 3 complete backups, as the settings say."
        QTextStream(stdout)
            << "Keeping "
            << (Saved.keepLast == 1
                    ? QStringLiteral("the last complete backup")
                    : QStringLiteral("the last %1 complete backups").arg(Saved.keepLast))
            << ", as the settings say." << Qt::endl;
        // The backup just made is spared; PruneRoot's exit code is dropped, so the backup's stays
        // the program's.
        PruneRoot(WithTrailingDelimiter(Saved.root), Saved.keepLast, false, Saved.number);
    }
    return exitCode;
}

int BackupFromSavedSettings(bool EvenIfRunning, bool Full) {
    // The lock object lives until this function returns, so reading the number, the backup,
    // storing the next number and pruning all run under it.
    const BackupNumberLock lock(true);
    SavedBackupSettings saved;
    QString problem;
    if (!ReadSavedSettings(lock, saved, problem))
        return ExitRefused;
    return BackUpSaved(saved, EvenIfRunning, Full);
}

// A time in milliseconds from the environment, for tests that cannot wait as long as a user.
int MillisecondsFromEnvironment(const char* Name, int Default) {
    // Any value that is not a whole number, or is negative, gives Default: "0" means no wait at
    // all, "-5" the full Default.
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(Name, &ok);
    return ok && value >= 0 ? value : Default;
}

// Started because Thunderbird removed its lock link, the backup may find the profile still held
// for a moment: it waits for Thunderbird to let go, up to 30 s. Returns what keeps the backup
// from being made, or an empty text.
QString WaitForTheWayToClear(const SavedBackupSettings& Saved) {
    // Returned as it stands unless Thunderbird is the reason and is still in the middle of closing
    // this profile.
    const QString reason = BackupSchedule::WaitingReason(Saved.input, Saved.root);
    if (reason != BackupSchedule::WaitingForThunderbird || !ThunderbirdClosingProfile(Saved.input))
        return reason;
    QTextStream(stdout) << "Waiting for Thunderbird to close the profile..." << Qt::endl;
    // Polled every 200 ms: with the default 30000 ms, about 150 times at most. The reason is asked
    // for again afterwards, so Thunderbird may still be it.
    const QDeadlineTimer deadline(MillisecondsFromEnvironment("PELLIWICK_CLOSE_WAIT_MS", 30000));
    while (ThunderbirdClosingProfile(Saved.input) && !deadline.hasExpired())
        QThread::msleep(200);
    return BackupSchedule::WaitingReason(Saved.input, Saved.root);
}

// Tells the user through a desktop notification; where none can be shown, on standard error.
bool Tell(DesktopNotification& Notification, const QString& Summary, const QString& Body) {
    // True when the notification was shown; otherwise summary, body and why not go to standard
    // error.
    QString whyNot;
    if (Notification.show(Summary, Body, &whyNot))
        return true;
    QTextStream(stderr) << QCoreApplication::applicationName() << " - " << Summary << ": " << Body
                        << Qt::endl
                        << "(No desktop notification: " << whyNot << ".)" << Qt::endl;
    return false;
}

// A due backup that cannot be made now: normal for a while, told once a day when it has been
// going on for longer than the settings allow. Exit code 4 when it could not be told.
int PutOff(const SavedBackupSettings& Saved, const BackupSchedule& Schedule, const QString& Reason,
           const QDateTime& Now, DesktopNotification& Notification, bool& Shown) {
    // Reads the stored state, records this put-off and prints since when the backup has waited,
    // then decides whether to notify.
    UnattendedBackupState state = UnattendedBackupState::Read();
    state.putOff(Now, Reason);
    QTextStream(stdout) << "Backup due, but " << Reason << " (put off since "
                        << BackupTimeText(state.firstPutOff()) << ")." << Qt::endl;
    int exitCode = ExitOk;
    // Notified only once overdue by autoWarnDays and when mayTell allows; told is recorded only
    // after a notification was shown, so a failed one is tried at the next run and gives exit code
    // 4.
    if (state.overdue(Now, Saved.autoWarnDays) && state.mayTell(Now)) {
        Shown = Tell(Notification, QStringLiteral("Backup overdue"),
                     Schedule.sinceText() + QStringLiteral(": ") + Reason +
                         QStringLiteral(", since ") + BackupTimeText(state.firstPutOff()) + u'.');
        if (Shown)
            state.told(Now);
        else
            exitCode = ExitNotTold;
    }
    // Written whether or not anything was told; a write that fails only shows on standard error
    // and changes no exit code.
    if (const QString problem = state.write(); !problem.isEmpty())
        QTextStream(stderr) << problem << Qt::endl;
    return exitCode;
}

// "disk full" becomes "disk full."; "Done!" and "Why?" stay as they are.
QString Sentence(const QString& Text) {
    return Text.endsWith(u'.') || Text.endsWith(u'!') || Text.endsWith(u'?') ? Text : Text + u'.';
}

// A failed unattended backup is told every time: it will not get better by waiting. Since, when
// given, says since when there has been no backup; MadeIncomplete, that the try made a backup
// that lacks files, which holds off the next try (BackupIfDueUnderLock).
void TellFailure(const QString& Problem, const QString& Since, const QDateTime& Now,
                 DesktopNotification& Notification, bool& Shown, bool MadeIncomplete = false) {
    // Unlike PutOff, nothing here asks mayTell: each failure notifies. The put-off time is
    // recorded too, so a later put-off counts from the first failure.
    UnattendedBackupState state = UnattendedBackupState::Read();
    state.putOff(Now, Problem);
    if (MadeIncomplete)
        state.madeIncomplete(Now);
    // With no Since: "The unattended backup failed: " and the problem as one sentence; with one,
    // that sentence follows after a space.
    Shown = Tell(Notification, QStringLiteral("Backup failed"),
                 QStringLiteral("The unattended backup failed: ") + Sentence(Problem) +
                     (Since.isEmpty() ? QString() : u' ' + Sentence(Since)));
    if (Shown)
        state.told(Now);
    if (const QString problem = state.write(); !problem.isEmpty())
        QTextStream(stderr) << problem << Qt::endl;
}

// The stored put-off and incomplete marks go; a failure to remove them only shows on standard
// error.
void ClearUnattendedState() {
    if (const QString why = UnattendedBackupState::Clear(); !why.isEmpty())
        QTextStream(stderr) << why << Qt::endl;
}

// The due check, the backup and what is told, all under the number lock: of two due backups
// started together, the second finds the first's backup and makes none.
int BackupIfDueUnderLock(bool Full, DesktopNotification& Notification, bool& Shown) {
    // The lock is taken before the time is read and held through the due check, the wait for
    // Thunderbird and the backup.
    const BackupNumberLock lock(true);
    const QDateTime now = QDateTime::currentDateTime();
    SavedBackupSettings saved;
    QString problem;
    // Missing settings or a lock not held are told as a failure, since no later try will fix them
    // alone.
    if (!ReadSavedSettings(lock, saved, problem)) {
        TellFailure(problem, QString(), now, Notification, Shown);
        return ExitRefused;
    }
    const BackupSchedule schedule(saved.root, saved.autoDays, now);
    const UnattendedBackupState state = UnattendedBackupState::Read();
    // Not due means a complete backup younger than autoDays exists; its message says when the next
    // is due.
    if (!schedule.due()) {
        QTextStream(stdout) << schedule.notDueMessage() << Qt::endl;
        // A good backup made since (in the window, say) ends whatever was put off.
        if (state.firstPutOff().isValid())
            ClearUnattendedState();
        return ExitOk;
    }
    // A profile with a file that cannot be read makes an incomplete backup at every try: tried
    // again at once, that would fill the backup disk with them, one an hour.
    if (const QDateTime last = state.lastIncomplete();
        last.isValid() && now < last.addDays(saved.autoDays))
        return PutOff(saved, schedule,
                      QStringLiteral("the last try, %1, could not copy every file; the next try "
                                     "is due %2")
                          .arg(BackupTimeText(last), BackupTimeText(last.addDays(saved.autoDays))),
                      now, Notification, Shown);
    // After the incomplete-backup check: an empty reason means the profile and backup disk are
    // free, possibly only after the wait for Thunderbird.
    if (const QString reason = WaitForTheWayToClear(saved); !reason.isEmpty())
        return PutOff(saved, schedule, reason, now, Notification, Shown);
    // An unattended backup never runs while Thunderbird uses the profile: EvenIfRunning is always
    // false here.
    const int exitCode = BackUpSaved(saved, false, Full, &problem);
    // A good backup ends any put-off and any incomplete mark.
    if (exitCode == ExitOk) {
        ClearUnattendedState();
        return ExitOk;
    }
    // Exit code 1 marks an incomplete backup: with autoDays 7 and an incomplete try at 10:00, the
    // next try is due seven days later at 10:00 and earlier runs are put off.
    TellFailure(problem, schedule.sinceText(), now, Notification, Shown,
                exitCode == ExitFilesFailed);
    return exitCode;
}

// Opens the window: the pelliwick beside this program, else the one on the PATH. Run by systemd,
// every process of the service ends with it, so the window gets a scope of its own there.
void OpenWindow() {
    // Beside this program first, so an unpacked copy opens its own window rather than one
    // installed elsewhere.
    QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/pelliwick");
    if (!QFileInfo(program).isExecutable())
        program = QStandardPaths::findExecutable(QStringLiteral("pelliwick"));
    if (program.isEmpty()) {
        QTextStream(stderr) << "Cannot open Pelliwick: pelliwick was not found." << Qt::endl;
        return;
    }
    // systemd sets INVOCATION_ID for the processes it starts; systemd-run --user --scope then puts
    // the window in a scope of its own. Without systemd-run the window is started directly.
    const QString scope = qEnvironmentVariableIsEmpty("INVOCATION_ID")
                              ? QString()
                              : QStandardPaths::findExecutable(QStringLiteral("systemd-run"));
    const bool started =
        scope.isEmpty() ? ProcessLauncher::current().startDetached(program, {})
                        : ProcessLauncher::current().startDetached(
                              scope, {QStringLiteral("--user"), QStringLiteral("--scope"),
                                      QStringLiteral("--quiet"), QStringLiteral("--"), program});
    // A window that cannot be started only shows on standard error; the exit code stays the
    // backup's.
    if (!started)
        QTextStream(stderr) << "Cannot start " << program << Qt::endl;
}

// --saved --if-due: the unattended backup. The user's answer to a notification is awaited once
// the number lock is released, so that the window can back up meanwhile.
int BackupIfDue(bool Full) {
    // The notification outlives the locked call, so a click on it can still be waited for once the
    // lock is released; by default up to 10 minutes.
    DesktopNotification notification;
    bool shown = false;
    const int exitCode = BackupIfDueUnderLock(Full, notification, shown);
    if (shown && notification.waitForClick(
                     MillisecondsFromEnvironment("PELLIWICK_NOTIFICATION_WAIT_MS", 10 * 60 * 1000)))
        OpenWindow();
    return exitCode;
}

// --saved is passed in only so that it can be refused here: a list needs a root given on the
// command line.
int List(const ProgramCommandLine& CommandLine, const QStringList& Positional, bool Json,
         bool Saved) {
    if (Saved || Positional.size() != 1)
        return Usage(CommandLine, QStringLiteral("--list takes BACKUP_ROOT only."));
    QTextStream out(stdout);
    QTextStream err(stderr);
    return ListBackupsCommand(Positional[0], Json, out, err);
}

} // namespace

int main(int argc, char* argv[]) {
    // A console application: nothing here opens a window but OpenWindow, which starts another
    // process.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pelliwick"));
    ProgramCommandLine commandLine(
        QStringLiteral("pelliwick-backup"),
        QStringLiteral(
            "Copies the Thunderbird profile PROFILE_FOLDER into\n"
            "BACKUP_ROOT/ThunderbirdNUMBER/ and prints the next backup number.\n"
            "With --saved, the folders and the number are those the Pelliwick window\n"
            "saved, and the next number is stored there.\n"
            "A profile that a running Thunderbird uses is refused unless\n"
            "--even-if-running is given. Files unchanged since the newest complete\n"
            "earlier backup in BACKUP_ROOT are shared with it (hard-linked, or cloned\n"
            "where the file system can) rather than copied; --full copies every file.\n"
            "Put -- before a folder whose name starts with a dash.\n"
            "With --verify BACKUP_ROOT NUMBER, it copies nothing: it reads every file\n"
            "of the backup BACKUP_ROOT/ThunderbirdNUMBER/ again and checks it against\n"
            "the backup's checksum manifest, names each file that changed, is missing,\n"
            "cannot be read or is not in the manifest, and stores the result in the\n"
            "backup's record.\n"
            "With --list BACKUP_ROOT, it prints one line per backup in BACKUP_ROOT,\n"
            "newest last: number, when it was made, files, size and state (complete,\n"
            "incomplete, unfinished, intact or damaged at the last verify); with --json\n"
            "the same as JSON.\n"
            "With --restore BACKUP_ROOT NUMBER --as-new-profile NAME, it copies the\n"
            "backup into a new profile folder of Thunderbird's and adds it to\n"
            "profiles.ini as the profile NAME (thunderbird -P NAME starts it); the\n"
            "other profiles and the default stay as they are. With --restore\n"
            "BACKUP_ROOT NUMBER --replace PROFILE_FOLDER, the profile folder is moved\n"
            "aside to PROFILE_FOLDER.before-restore-<time> and the backup takes its\n"
            "place (refused while Thunderbird uses it). Either way the profile appears\n"
            "only once it is copied whole and on the disk, every file a copy of its\n"
            "own. A backup that is incomplete, was found damaged or has no record is\n"
            "restored only with --even-if-incomplete.\n"
            "With --prune BACKUP_ROOT --keep-last N, it keeps the N newest complete\n"
            "backups in BACKUP_ROOT and deletes the complete ones older than them,\n"
            "each as a whole, and says what it deleted and the space freed; with\n"
            "--dry-run it only says what it would delete. Unfinished and incomplete\n"
            "backups, those without a record or found damaged, and anything else in\n"
            "BACKUP_ROOT are never deleted. With --saved, the window's setting \"keep\n"
            "the last N backups\" is applied the same way after a backup that went well.\n"
            "With --saved --if-due (for a timer), it backs up only when one is due: when\n"
            "the newest complete backup is as many days old as the window's interval\n"
            "says, or there is none; otherwise it says when the next one is due. A due\n"
            "backup waits while Thunderbird uses the profile or the backup disk is\n"
            "missing; when that goes on for longer than the settings allow, and when an\n"
            "unattended backup fails, a desktop notification says so (a click on it\n"
            "opens Pelliwick), or standard error where no notification can be shown."),
        QStringLiteral("  0  backup ok\n"
                       "  1  some files were not copied (each is named on standard error)\n"
                       "  2  backup refused or not finished, or a wrong command line\n"
                       "     (the number did not move on)\n"
                       "  3  backup cancelled (Ctrl-C, SIGTERM, SIGHUP)\n"
                       "With --saved --if-due also 0 when no backup was due, or one was put off\n"
                       "(Thunderbird open, backup disk missing) for less long than allowed, and\n"
                       "  4  a due backup has been put off for longer than allowed, and no\n"
                       "     desktop notification could say so (it is on standard error)\n"
                       "With --verify:\n"
                       "  0  the backup is intact\n"
                       "  1  the backup is damaged: files changed, missing, unreadable or extra\n"
                       "     (each is named on standard output)\n"
                       "  2  the backup cannot be checked (no such backup, no manifest or a\n"
                       "     damaged one), or a wrong command line\n"
                       "  3  the check was cancelled (Ctrl-C, SIGTERM, SIGHUP)\n"
                       "With --list:\n"
                       "  0  listed (also when there are no backups)\n"
                       "  2  the backup root cannot be read, or a wrong command line\n"
                       "With --restore:\n"
                       "  0  restored\n"
                       "  2  restore refused or failed, nothing changed: no such backup, an\n"
                       "     incomplete one, a name taken, Thunderbird uses the profile, or\n"
                       "     files could not be copied (each is named on standard error), or a\n"
                       "     wrong command line\n"
                       "  3  restore cancelled (Ctrl-C, SIGTERM, SIGHUP), nothing changed\n"
                       "With --prune:\n"
                       "  0  done (also when there was nothing to delete, and with --dry-run)\n"
                       "  1  done, but backups or leftovers that could not be deleted were\n"
                       "     left alone (each is named on standard error)\n"
                       "  2  the backup root cannot be read, a deletion failed (what is left\n"
                       "     of that backup is removed by the next run), or a wrong command line\n"
                       "  3  cancelled (Ctrl-C, SIGTERM, SIGHUP): the backup being deleted is\n"
                       "     removed by the next run; the older ones already deleted stay deleted\n"
                       "With --saved, the exit code is the backup's also when pruning follows.\n"));
    const QCommandLineOption saved(QStringLiteral("saved"),
                                   QStringLiteral("Back up with the folders and the number the "
                                                  "window saved, and store the next number."));
    const QCommandLineOption ifDue(
        QStringLiteral("if-due"),
        QStringLiteral("With --saved: back up only when the last complete backup is as old as "
                       "the window's interval (spnAutoDays, in days), and not while Thunderbird "
                       "uses the profile or the backup disk is missing; tell the user when "
                       "that has gone on for longer than AutoWarnDays. For timers."));
    const QCommandLineOption evenIfRunning(
        QStringLiteral("even-if-running"),
        QStringLiteral("Back up even while Thunderbird uses the profile."));
    const QCommandLineOption full(
        QStringLiteral("full"),
        QStringLiteral("Copy every file: share nothing with earlier backups."));
    const QCommandLineOption verify(
        QStringLiteral("verify"),
        QStringLiteral("Check the backup BACKUP_ROOT/ThunderbirdNUMBER/ against its manifest "
                       "instead of backing up; give BACKUP_ROOT NUMBER only."));
    const QCommandLineOption subset(
        QStringLiteral("subset"),
        QStringLiteral("With --verify: check only the K-th of N subsets of the backup's files, so "
                       "that N runs with K = 1 to N check each file once. Files that are not in "
                       "the manifest are looked for in every run."),
        QStringLiteral("K/N"));
    const QCommandLineOption list(
        QStringLiteral("list"),
        QStringLiteral("List the backups in BACKUP_ROOT instead of backing up; give BACKUP_ROOT "
                       "only."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("With --list: print the list as JSON."));
    const QCommandLineOption restore(
        QStringLiteral("restore"),
        QStringLiteral("Restore the backup BACKUP_ROOT/ThunderbirdNUMBER/ as a Thunderbird "
                       "profile instead of backing up; give BACKUP_ROOT NUMBER and "
                       "--as-new-profile or --replace."));
    const QCommandLineOption asNewProfile(
        QStringLiteral("as-new-profile"),
        QStringLiteral("With --restore: make the backup a new profile of this name."),
        QStringLiteral("NAME"));
    const QCommandLineOption replace(
        QStringLiteral("replace"),
        QStringLiteral("With --restore: put the backup in place of this profile folder, which is "
                       "kept beside it."),
        QStringLiteral("PROFILE_FOLDER"));
    const QCommandLineOption thunderbirdFolder(
        QStringLiteral("thunderbird-folder"),
        QStringLiteral("With --as-new-profile: the folder that holds Thunderbird's profiles.ini "
                       "(default: the first of ~/.thunderbird, the snap's and the flatpak's that "
                       "has one)."),
        QStringLiteral("DIR"));
    const QCommandLineOption evenIfIncomplete(
        QStringLiteral("even-if-incomplete"),
        QStringLiteral("With --restore: restore a backup that is incomplete, was found damaged "
                       "or has no record."));
    const QCommandLineOption prune(
        QStringLiteral("prune"),
        QStringLiteral("Delete the complete backups in BACKUP_ROOT older than the newest "
                       "--keep-last N complete ones instead of backing up; give BACKUP_ROOT "
                       "only."));
    const QCommandLineOption keepLast(
        QStringLiteral("keep-last"),
        QStringLiteral("With --prune: how many of the newest complete backups to keep (1 or "
                       "more)."),
        QStringLiteral("N"));
    const QCommandLineOption dryRun(
        QStringLiteral("dry-run"),
        QStringLiteral("With --prune: say what would be deleted and the space it would free, "
                       "and delete nothing."));
    commandLine.Parser.addOption(saved);
    commandLine.Parser.addOption(ifDue);
    commandLine.Parser.addOption(verify);
    commandLine.Parser.addOption(list);
    commandLine.Parser.addOption(json);
    commandLine.Parser.addOption(subset);
    commandLine.Parser.addOption(restore);
    commandLine.Parser.addOption(asNewProfile);
    commandLine.Parser.addOption(replace);
    commandLine.Parser.addOption(thunderbirdFolder);
    commandLine.Parser.addOption(evenIfIncomplete);
    commandLine.Parser.addOption(prune);
    commandLine.Parser.addOption(keepLast);
    commandLine.Parser.addOption(dryRun);
    commandLine.Parser.addOption(evenIfRunning);
    commandLine.Parser.addOption(full);
    commandLine.Parser.addPositionalArgument(QStringLiteral("PROFILE_FOLDER"),
                                             QStringLiteral("The Thunderbird profile to back up."));
    commandLine.Parser.addPositionalArgument(
        QStringLiteral("BACKUP_ROOT"), QStringLiteral("The folder that holds the backups (a full "
                                                      "path; created when missing)."));
    commandLine.Parser.addPositionalArgument(
        QStringLiteral("NUMBER"), QStringLiteral("The backup number, 0 to ") +
                                      QString::number(BackupCommand::MaxBackupNumber) + u'.');

    // parse rather than process, so that a wrong command line exits with 2 and the help text
    // through Usage; help and version are answered before parse errors are shown.
    const bool parsed = commandLine.Parser.parse(QCoreApplication::arguments());
    if (commandLine.AnswerHelpOrVersion())
        return ExitOk;
    if (!parsed)
        return Usage(commandLine, commandLine.Parser.errorText());
    const QStringList positional = commandLine.Parser.positionalArguments();
    // Each positional argument must come back to the bytes that were typed, else the program would
    // use another folder than the one given.
    for (const QString& argument : positional)
        if (!RepresentedExactly(argc, argv, argument))
            return Usage(commandLine,
                         QStringLiteral("The folder name \"") + argument +
                             QStringLiteral("\" holds bytes that are not valid in the system's "
                                            "encoding, so it cannot be used as given."));
    // Only options whose values name a profile or folder are checked; --keep-last and --subset
    // take numbers.
    for (const QCommandLineOption& option : {asNewProfile, replace, thunderbirdFolder})
        if (commandLine.Parser.isSet(option) &&
            !OptionValueRepresentedExactly(argc, argv, option, commandLine.Parser.value(option)))
            return Usage(commandLine,
                         QStringLiteral("The value of --") + option.names().constFirst() +
                             QStringLiteral(" holds bytes that are not valid in the system's "
                                            "encoding, so it cannot be used as given."));
    // --prune is checked first and allows only its own two options beside it.
    if (commandLine.Parser.isSet(prune)) {
        for (const QCommandLineOption& option :
             {saved, ifDue, verify, list, restore, json, subset, evenIfRunning, full, asNewProfile,
              replace, thunderbirdFolder, evenIfIncomplete})
            if (commandLine.Parser.isSet(option))
                return Usage(commandLine, QStringLiteral("--prune goes with --keep-last and "
                                                         "--dry-run only."));
        if (!commandLine.Parser.isSet(keepLast))
            return Usage(commandLine, QStringLiteral("--prune needs --keep-last N."));
        return Prune(commandLine, positional, commandLine.Parser.value(keepLast),
                     commandLine.Parser.isSet(dryRun));
    }
    // Outside pruning these two would otherwise be silently ignored.
    for (const QCommandLineOption& option : {keepLast, dryRun})
        if (commandLine.Parser.isSet(option))
            return Usage(commandLine, QStringLiteral("--") + option.names().constFirst() +
                                          QStringLiteral(" goes with --prune."));
    if (commandLine.Parser.isSet(ifDue) && !commandLine.Parser.isSet(saved))
        return Usage(commandLine, QStringLiteral("--if-due goes with --saved."));
    // --restore goes before --verify and --list, so a mix of them names restore in its refusal.
    const bool restoring = commandLine.Parser.isSet(restore);
    if (restoring && (commandLine.Parser.isSet(saved) || commandLine.Parser.isSet(verify) ||
                      commandLine.Parser.isSet(list)))
        return Usage(commandLine, QStringLiteral("--restore goes with none of --saved, --verify "
                                                 "and --list."));
    if (restoring) {
        RestoreCommand::Request request;
        request.newProfileName = commandLine.Parser.value(asNewProfile);
        request.replaceProfile = commandLine.Parser.value(replace);
        request.thunderbirdFolder = commandLine.Parser.value(thunderbirdFolder);
        // isSet with an empty value, as "--as-new-profile=" gives, is refused here; Restore would
        // otherwise call it a missing option.
        if (commandLine.Parser.isSet(asNewProfile) && request.newProfileName.isEmpty())
            return Usage(commandLine, QStringLiteral("--as-new-profile needs a name."));
        if (commandLine.Parser.isSet(replace) && request.replaceProfile.isEmpty())
            return Usage(commandLine, QStringLiteral("--replace needs a profile folder."));
        return Restore(commandLine, positional, request,
                       commandLine.Parser.isSet(evenIfIncomplete));
    }
    // Without --restore, its options would be silently ignored.
    for (const QCommandLineOption& option :
         {asNewProfile, replace, thunderbirdFolder, evenIfIncomplete})
        if (commandLine.Parser.isSet(option))
            return Usage(commandLine, QStringLiteral("--") + option.names().constFirst() +
                                          QStringLiteral(" goes with --restore."));
    // The subset text is empty when --subset was not given, which Verify reads as the whole
    // backup.
    if (commandLine.Parser.isSet(verify))
        return commandLine.Parser.isSet(saved)
                   ? Usage(commandLine, QStringLiteral("--verify and --saved do not go together."))
                   : Verify(commandLine, positional, commandLine.Parser.value(subset));
    // Reached only without --verify, so a subset here would have no check to apply to.
    if (commandLine.Parser.isSet(subset))
        return Usage(commandLine, QStringLiteral("--subset goes with --verify."));
    // With --list the remaining backup options are not checked; List refuses --saved and any root
    // count other than one.
    if (commandLine.Parser.isSet(list))
        return List(commandLine, positional, commandLine.Parser.isSet(json),
                    commandLine.Parser.isSet(saved));
    if (commandLine.Parser.isSet(json))
        return Usage(commandLine, QStringLiteral("--json goes with --list."));
    const bool even = commandLine.Parser.isSet(evenIfRunning);
    const bool fullCopy = commandLine.Parser.isSet(full);
    // --if-due takes its folders from the settings, so positional arguments are refused, and it
    // must wait for Thunderbird rather than back up past it.
    if (commandLine.Parser.isSet(ifDue)) {
        if (!positional.isEmpty())
            return Usage(commandLine, QString());
        if (even)
            return Usage(commandLine, QStringLiteral("--if-due does not go with --even-if-running: "
                                                     "it waits for Thunderbird to close."));
        return BackupIfDue(fullCopy);
    }
    // --saved alone backs up at once, even if not due, and takes no folders on the command line.
    if (commandLine.Parser.isSet(saved))
        return positional.isEmpty() ? BackupFromSavedSettings(even, fullCopy)
                                    : Usage(commandLine, QString());
    // Without a mode option: PROFILE_FOLDER, BACKUP_ROOT and NUMBER, all three.
    if (positional.size() != 3)
        return Usage(commandLine, QString());

    bool numeric = false;
    const int number = positional[2].toInt(&numeric);
    if (!numeric || number < 0 || number > BackupCommand::MaxBackupNumber)
        return Usage(commandLine, QStringLiteral("NUMBER must be a whole number from 0 to ") +
                                      QString::number(BackupCommand::MaxBackupNumber) + u'.');
    // The next number is printed by Backup and stored nowhere: keeping it is left to the caller.
    int next = number;
    return Backup(positional[0], positional[1], number, even, fullCopy, next);
}
