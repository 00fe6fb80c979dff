// Pelliwick: numbered backups of a Thunderbird profile.
#include "Exception.h"
#include "TAppData.h"
#include "TApplication.h"
#include "TfrmMain.h"
#include "TfrmRamLog.h"

int main(int argc, char* argv[]) {
    TApplication app(argc, argv);
    try {
        // The application object outlives every window: its destructor destroys them first, each
        // saving its state, then saves the global settings.
        TAppData appData(QStringLiteral("Pelliwick"), QString(), true);
        AppData->CreateMainForm<TfrmMain>(true, true, flNone);
        TfrmRamLog::CreateFormAppData();
        return TApplication::exec();
    } catch (const Exception& e) {
        TApplication::ReportError(e.message());
    } catch (const std::exception& e) {
        TApplication::ReportError(QString::fromLocal8Bit(e.what()));
    }
    return 1;
}
