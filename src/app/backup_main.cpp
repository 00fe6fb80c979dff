// pelliwick-backup PROFILE_FOLDER BACKUP_ROOT NUMBER: the window's backup without the window.
#include "BackupCommand.h"
#include "ConsoleBackupView.h"
#include "SavedBackupSettings.h"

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

int Usage(const QString& problem) {
    QTextStream err(stderr);
    if (!problem.isEmpty())
        err << problem << Qt::endl;
    err << "Usage: pelliwick-backup [--even-if-running] PROFILE_FOLDER BACKUP_ROOT NUMBER"
        << Qt::endl
        << "       pelliwick-backup [--even-if-running] --saved" << Qt::endl
        << "Copies the profile into BACKUP_ROOT/ThunderbirdNUMBER/ and prints the next number."
        << Qt::endl
        << "With --saved, the folders and the number are those the window saved, and the next "
           "number is stored there."
        << Qt::endl
        << "A profile that a running Thunderbird uses is refused unless --even-if-running is given."
        << Qt::endl
        << "Exit codes: 0 backup ok, 1 some files not copied, 2 refused or not finished, "
           "3 cancelled (Ctrl-C, SIGTERM)."
        << Qt::endl;
    return ExitRefused;
}

// A name the system's encoding cannot turn into text would name some other folder once turned
// back into bytes.
bool RepresentedExactly(const char* argument, const QString& text) {
    return QFile::encodeName(text) == QByteArray(argument);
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
    const QStringList args = QCoreApplication::arguments();
    bool evenIfRunning = false;
    bool fromSaved = false;
    QStringList positional;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--even-if-running") {
            evenIfRunning = true;
            continue;
        }
        if (args[i] == u"--saved") {
            fromSaved = true;
            continue;
        }
        if (!RepresentedExactly(argv[i], args[i]))
            return Usage(QStringLiteral("The folder name \"") + args[i] +
                         QStringLiteral("\" holds bytes that are not valid in the system's "
                                        "encoding, so it cannot be used as given."));
        positional << args[i];
    }
    if (fromSaved)
        return positional.isEmpty() ? BackupFromSavedSettings(evenIfRunning) : Usage(QString());
    if (positional.size() != 3)
        return Usage(QString());

    bool numeric = false;
    const int number = positional[2].toInt(&numeric);
    if (!numeric || number < 0 || number > BackupCommand::MaxBackupNumber)
        return Usage(QStringLiteral("NUMBER must be a whole number from 0 to ") +
                     QString::number(BackupCommand::MaxBackupNumber) + u'.');
    int next = number;
    return Backup(positional[0], positional[1], number, evenIfRunning, next);
}
