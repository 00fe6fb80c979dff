// Pelliwick: numbered backups of a Thunderbird profile.
#include "Exception.h"
#include "TAppData.h"
#include "TApplication.h"
#include "TerminationSignals.h"
#include "TfrmMain.h"
#include "TfrmRamLog.h"

int main(int argc, char* argv[]) {
    TApplication app(argc, argv);
    try {
        const QString appName = QStringLiteral("Pelliwick");
        const QString commandLine = QCoreApplication::arguments().join(u' ');
        // One Pelliwick per user: a second start brings the running one to the front and ends,
        // with no window and nothing written, so that two windows never fight over the number.
        if (TAppData::InstanceRunning(appName)) {
            TAppData::ResurectInstance(appName, commandLine);
            return 0;
        }
        // The application object outlives every window: its destructor destroys them first, each
        // saving its state, then saves the global settings.
        TAppData appData(appName, QString(), true);
        // Two copies started at the same moment: the one that could not take the name hands over.
        if (!appData.ListenForOtherInstances() && appData.InstanceRunning()) {
            appData.ResurectInstance(commandLine);
            return 0;
        }
        TfrmMain* frmMain = AppData->CreateMainForm<TfrmMain>(true, true, flNone);
        TfrmRamLog::CreateFormAppData();
        // A logout or `kill` stops a running backup and ends the program the normal way, so that
        // the window's state and the settings are saved.
        TerminationSignals terminationSignals;
        QObject::connect(&terminationSignals, &TerminationSignals::received, frmMain,
                         &TfrmMain::StopAndQuit);
        return TApplication::exec();
    } catch (const Exception& e) {
        TApplication::ReportError(e.message());
    } catch (const std::exception& e) {
        TApplication::ReportError(QString::fromLocal8Bit(e.what()));
    }
    return 1;
}
