#include "QtProcessLauncher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>

bool QtProcessLauncher::startDetached(const QString& Program, const QStringList& Arguments) {
    return QProcess::startDetached(Program, Arguments);
}

void QtProcessLauncher::quitApplication() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    // Queued like a posted quit message: the caller's handler finishes first, and a request made
    // before the loop runs still ends it once it starts. exit() rather than quit(), since quit()
    // first asks the windows to close and any of them could refuse.
    QMetaObject::invokeMethod(
        application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}
