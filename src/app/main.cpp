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
        // The application object outlives every window: its destructor destroys them first, each
        // saving its state, then saves the global settings.
        TAppData appData(QStringLiteral("Pelliwick"), QString(), true);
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
