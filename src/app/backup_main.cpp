// pelliwick-backup PROFILE_FOLDER BACKUP_ROOT NUMBER: the window's backup without the window.
#include "BackupCommand.h"
#include "ConsoleBackupView.h"
#include "ProgramCommandLine.h"
#include "SavedBackupSettings.h"

#include <QCommandLineOption>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <csignal>
#include <cstdio>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFilesFailed = 1;
constexpr int ExitRefused = 2;
constexpr int ExitCancelled = 3;

// The view whose backup a signal cancels; only an atomic store happens in the handler.
BackupView* CancelTarget = nullptr;

void CancelOnSignal(int) {
    if (CancelTarget != nullptr)
        CancelTarget->requestCancel();
}

// Ctrl-C and a polite kill stop the copy between two blocks; the backup then ends as cancelled,
// its unfinished copy kept for the next run to resume.
void CancelOnTerminationSignals(BackupView& view) {
    CancelTarget = &view;
    struct sigaction action {};
    action.sa_handler = CancelOnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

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
    const QByteArray bytes = QFile::encodeName(text);
    for (int i = 1; i < argc; ++i)
        if (bytes == QByteArray(argv[i]))
            return true;
    return false;
}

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

int Backup(const QString& Profile, const QString& Root, int Number, bool EvenIfRunning,
           int& NextNumber) {
    ConsoleBackupView view(Profile, Root, Number, EvenIfRunning);
    CancelOnTerminationSignals(view);
    const BackupCommand::Outcome outcome = BackupCommand(view).run();
    NextNumber = view.backupNumber();
    QTextStream(stdout) << "Next backup number: " << NextNumber << Qt::endl;
    return ExitCodeOf(outcome);
}

// The window's saved folders and number. The number lock is held from reading the number to
// storing the next one, so that a backup of the window meanwhile neither reuses nor loses one.
int BackupFromSavedSettings(bool EvenIfRunning) {
    const BackupNumberLock lock(true);
    SavedBackupSettings saved;
    if (!lock.held() || !SavedBackupSettings::Read(saved)) {
        QTextStream(stderr) << (lock.held() ? "No saved settings: start Pelliwick once and "
                                              "choose the folders."
                                            : "Cannot lock the backup number: ")
                            << (lock.held() ? QString() : BackupNumberLock::FileName()) << Qt::endl;
        return ExitRefused;
    }
    int next = saved.number;
    const int exitCode = Backup(saved.input, saved.root, saved.number, EvenIfRunning, next);
    if (next != saved.number)
        SavedBackupSettings::WriteNumber(next);
    return exitCode;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pelliwick"));
    ProgramCommandLine commandLine(
        QStringLiteral("pelliwick-backup"),
        QStringLiteral("Copies the Thunderbird profile PROFILE_FOLDER into\n"
                       "BACKUP_ROOT/ThunderbirdNUMBER/ and prints the next backup number.\n"
                       "With --saved, the folders and the number are those the Pelliwick window\n"
                       "saved, and the next number is stored there.\n"
                       "A profile that a running Thunderbird uses is refused unless\n"
                       "--even-if-running is given. Put -- before a folder whose name starts with\n"
                       "a dash."),
        QStringLiteral("  0  backup ok\n"
                       "  1  some files were not copied (each is named on standard error)\n"
                       "  2  backup refused or not finished, or a wrong command line\n"
                       "     (the number did not move on)\n"
                       "  3  backup cancelled (Ctrl-C, SIGTERM, SIGHUP)\n"));
    const QCommandLineOption saved(QStringLiteral("saved"),
                                   QStringLiteral("Back up with the folders and the number the "
                                                  "window saved, and store the next number."));
    const QCommandLineOption evenIfRunning(
        QStringLiteral("even-if-running"),
        QStringLiteral("Back up even while Thunderbird uses the profile."));
    commandLine.Parser.addOption(saved);
    commandLine.Parser.addOption(evenIfRunning);
    commandLine.Parser.addPositionalArgument(QStringLiteral("PROFILE_FOLDER"),
                                             QStringLiteral("The Thunderbird profile to back up."));
    commandLine.Parser.addPositionalArgument(
        QStringLiteral("BACKUP_ROOT"), QStringLiteral("The folder that holds the backups (a full "
                                                      "path; created when missing)."));
    commandLine.Parser.addPositionalArgument(
        QStringLiteral("NUMBER"), QStringLiteral("The backup number, 0 to ") +
                                      QString::number(BackupCommand::MaxBackupNumber) + u'.');

    const bool parsed = commandLine.Parser.parse(QCoreApplication::arguments());
    if (commandLine.AnswerHelpOrVersion())
        return ExitOk;
    if (!parsed)
        return Usage(commandLine, commandLine.Parser.errorText());
    const QStringList positional = commandLine.Parser.positionalArguments();
    for (const QString& argument : positional)
        if (!RepresentedExactly(argc, argv, argument))
            return Usage(commandLine,
                         QStringLiteral("The folder name \"") + argument +
                             QStringLiteral("\" holds bytes that are not valid in the system's "
                                            "encoding, so it cannot be used as given."));
    const bool even = commandLine.Parser.isSet(evenIfRunning);
    if (commandLine.Parser.isSet(saved))
        return positional.isEmpty() ? BackupFromSavedSettings(even) : Usage(commandLine, QString());
    if (positional.size() != 3)
        return Usage(commandLine, QString());

    bool numeric = false;
    const int number = positional[2].toInt(&numeric);
    if (!numeric || number < 0 || number > BackupCommand::MaxBackupNumber)
        return Usage(commandLine, QStringLiteral("NUMBER must be a whole number from 0 to ") +
                                      QString::number(BackupCommand::MaxBackupNumber) + u'.');
    int next = number;
    return Backup(positional[0], positional[1], number, even, next);
}
