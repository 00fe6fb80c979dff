#include "QtShellPresenter.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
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

} // namespace

bool QtShellPresenter::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool QtShellPresenter::showItem(const QString& path) {
    const QFileInfo item(path);
    if (showItemsOverDBus(item.absoluteFilePath()))
        return true;
    return openUrl(QUrl::fromLocalFile(item.absolutePath()));
}
