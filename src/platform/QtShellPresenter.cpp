#include "QtShellPresenter.h"

#include "MessageBoxPresenter.h"
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// A file manager that is not running yet is started by the bus on the first call, so a
// service that is only activatable counts as well.
bool fileManagerAvailable(const QDBusConnection& bus) {
    const QDBusConnectionInterface* busInterface = bus.interface();
    if (!busInterface)
        return false;
    if (busInterface->isServiceRegistered(fileManagerService).value())
        return true;
    return busInterface->activatableServiceNames().value().contains(fileManagerService);
}

bool showItemsOverDBus(const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !fileManagerAvailable(bus))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        fileManagerService, QStringLiteral("/org/freedesktop/FileManager1"), fileManagerService,
        QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Starting a file manager can take a few seconds; a hung one must not freeze the program.
    constexpr int timeoutMs = 10000;
    return bus.call(call, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

// Runs the opener on Path and tells the user when it ends in failure; false when it cannot be
// started. The opener ends once it has handed the item on, or when no program takes it.
bool openWatched(const QString& opener, const QString& path) {
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    process->setArguments({path});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, opener, path](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status == QProcess::NormalExit && exitCode == 0)
                             return;
                         MessageBoxPresenter::current().showMessageBox(
                             QGuiApplication::applicationDisplayName(),
                             QStringLiteral("No program could open %1: %2 ended with exit code "
                                            "%3. Is a file manager installed?")
                                 .arg(path, QFileInfo(opener).fileName())
                                 .arg(status == QProcess::NormalExit ? exitCode : -1),
                             MessageBoxPresenter::mbOk | MessageBoxPresenter::mbIconError);
                     });
    process->start();
    if (process->waitForStarted())
        return true;
    delete process;
    return false;
}

} // namespace

bool QtShellPresenter::openUrl(const QUrl& url) {
#ifdef Q_OS_LINUX
    if (url.isLocalFile())
        if (const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
            !opener.isEmpty())
            return openWatched(opener, url.toLocalFile());
#endif
    return QDesktopServices::openUrl(url);
}

bool QtShellPresenter::showItem(const QString& path) {
    const QFileInfo item(path);
    if (showItemsOverDBus(item.absoluteFilePath()))
        return true;
    return openUrl(QUrl::fromLocalFile(item.absolutePath()));
}
