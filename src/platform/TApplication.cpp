#include "TApplication.h"

#include "Exception.h"
#include "MessageBoxPresenter.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    // Exceptions must not unwind through Qt's event dispatch; this is the last place to stop them.
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception& e) {
        ReportError(e.message());
    } catch (const std::exception& e) {
        ReportError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void TApplication::ReportError(const QString& Text) {
    MessageBoxPresenter::current().showMessageBox(applicationDisplayName(), Text,
                                                  MessageBoxPresenter::mbOk |
                                                      MessageBoxPresenter::mbIconError);
}
