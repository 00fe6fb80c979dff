// Pelliwick: numbered backups of a Thunderbird profile.
#include "Exception.h"
#include "ProgramCommandLine.h"
#include "ProgramIdentity.h"
#include "TAppData.h"
#include "TApplication.h"
#include "TerminationSignals.h"
#include "TfrmMain.h"
#include "TfrmRamLog.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

const QString AlreadyRunning =
    QStringLiteral("Pelliwick is already running; its window was brought to the front.");

// Why a start ends without a window of its own goes to standard error, where the terminal or
// the desktop's log that started it shows it.
void SayWhy(const QString& Line) {
    QTextStream(stderr) << Line << u'\n';
}

void ReportStartError(const QString& Reason) {
    SayWhy(QStringLiteral("Pelliwick could not start: ") + Reason);
    TApplication::ReportError(Reason);
}

enum class TStartRole { Running, HandedOver, Unregistered };

// Between two copies started together, or a copy started while another one ends, one takes the
// name and the other hands over. A copy that is ending gives the name up just after it stopped
// answering, and one that is starting answers once its window is up, so both are tried again
// for a few of a sender's waits; only a copy that hangs outlasts them.
TStartRole TakeNameOrHandOver(TAppData& AppData, const QString& CommandLine) {
    constexpr int pauseMs = 50;
    const QDeadlineTimer deadline(3 * SingleInstanceServer::Timeout);
    for (;;) {
        if (AppData.ListenForOtherInstances())
            return TStartRole::Running;
        if (AppData.ResurectInstance(CommandLine) == TWMCopyData::Accepted)
            return TStartRole::HandedOver;
        if (deadline.hasExpired())
            return TStartRole::Unregistered;
        QThread::msleep(pauseMs);
    }
}

// --help and --version are answered before the window's application object exists, so that they
// work without a display. Every other argument is left to Qt and to the single-instance hand-over.
std::optional<int> AnswerHelpOrVersion(int argc, char* argv[]) {
    ProgramCommandLine commandLine(
        QStringLiteral("pelliwick"),
        QStringLiteral("Makes numbered backups of a Thunderbird mail profile: opens the\n"
                       "Pelliwick window. A second start brings the running window to the front.\n"
                       "For backups without a window, see pelliwick-backup --help."),
        QStringLiteral("  0  the window was closed, or the running Pelliwick was brought to the\n"
                       "     front\n"
                       "  1  Pelliwick could not start (the reason is shown)\n"));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    commandLine.Parser.parse(arguments);
    if (commandLine.AnswerHelpOrVersion())
        return 0;
    return std::nullopt;
}

// The arguments given to Qt, with the X11 window class instance set to the application id (unless
// the user chose one), so that desktops that match windows by WM_CLASS find the menu entry.
class WindowClassArguments {
public:
    WindowClassArguments(int argc, char* argv[]) : FArguments(argv, argv + argc) {
        const bool named = std::any_of(FArguments.begin(), FArguments.end(),
                                       [](const char* a) { return std::strcmp(a, "-name") == 0; });
        if (!named) {
            FArguments.push_back(FNameOption.data());
            FArguments.push_back(FAppId.data());
        }
        FCount = int(FArguments.size());
        FArguments.push_back(nullptr);
    }

    WindowClassArguments(const WindowClassArguments&) = delete;
    WindowClassArguments& operator=(const WindowClassArguments&) = delete;

    int& Count() { return FCount; }
    char** Values() { return FArguments.data(); }

private:
    QByteArray FNameOption = QByteArrayLiteral("-name");
    QByteArray FAppId = ProgramAppId().toUtf8();
    std::vector<char*> FArguments;
    int FCount = 0;
};

} // namespace

int main(int argc, char* argv[]) {
    if (const std::optional<int> exitCode = AnswerHelpOrVersion(argc, argv))
        return *exitCode;
    WindowClassArguments qtArguments(argc, argv);
    TApplication app(qtArguments.Count(), qtArguments.Values());
    ApplyProgramIdentity();
    try {
        const QString appName = QStringLiteral("Pelliwick");
        const QString commandLine = QCoreApplication::arguments().join(u' ');
        // One Pelliwick per user: a second start brings the running one to the front and ends,
        // with no window and nothing written, so that two windows never fight over the number.
        // Only a copy that says it shows its window counts: one that is ending does not.
        if (TAppData::ResurectInstance(appName, commandLine) == TWMCopyData::Accepted) {
            SayWhy(AlreadyRunning);
            return 0;
        }
        // The application object outlives every window: its destructor destroys them first, each
        // saving its state, then saves the global settings.
        TAppData appData(appName, QString(), true);
        switch (TakeNameOrHandOver(appData, commandLine)) {
        case TStartRole::Running:
            break;
        case TStartRole::HandedOver:
            SayWhy(AlreadyRunning);
            return 0;
        case TStartRole::Unregistered: {
            // Better a second window than none: the user asked for one.
            const QString warning = QStringLiteral(
                "Another Pelliwick seems to run but does not answer, or the runtime folder cannot "
                "be written: this window opens anyway, and a later start will not find it.");
            appData.LogWarn(warning);
            SayWhy(warning);
            break;
        }
        }
        TfrmMain* frmMain = AppData->CreateMainForm<TfrmMain>(true, true, flNone);
        TfrmRamLog::CreateFormAppData();
        // A logout or `kill` stops a running backup and ends the program the normal way, so that
        // the window's state and the settings are saved.
        TerminationSignals terminationSignals;
        // Once this copy is told to end, a new start opens its own window rather than hand over
        // to this one, even while a running backup keeps it a little longer.
        const auto stopListening = [&appData] { appData.StopListeningForOtherInstances(); };
        QObject::connect(&terminationSignals, &TerminationSignals::received, frmMain,
                         stopListening);
        QObject::connect(frmMain, &TForm::OnClose, frmMain, stopListening);
        QObject::connect(&terminationSignals, &TerminationSignals::received, frmMain,
                         &TfrmMain::StopAndQuit);
        return TApplication::exec();
    } catch (const Exception& e) {
        ReportStartError(e.message());
    } catch (const std::exception& e) {
        ReportStartError(QString::fromLocal8Bit(e.what()));
    }
    return 1;
}
