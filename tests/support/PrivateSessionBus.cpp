/*
 * Starts a dbus-daemon with a configuration written into the temporary folder, reads the address
 * it prints, and connects the test process under a name unique to this object. Any step that fails
 * returns early and leaves the address empty, so isValid is false. The destructor drops the
 * connection before ending the daemon.
 */
#include "PrivateSessionBus.h"

#include <QFile>
#include <QUuid>

namespace {

QByteArray Configuration(const QString& Folder) {
    // Listens on the socket <Folder>/bus with EXTERNAL authentication, and the default policy lets
    // any client send to, own or eavesdrop on any name.
    return QByteArrayLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:path=") +
           QFile::encodeName(Folder) +
           QByteArrayLiteral("/bus</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n");
}

} // namespace

PrivateSessionBus::PrivateSessionBus()
    : FConnectionName(QStringLiteral("private-session-bus-") + QUuid::createUuid().toString()) {
    if (!FFolder.isValid())
        return;
    const QString config = FFolder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(Configuration(FFolder.path())) < 0)
        return;
    file.close();
    FDaemon.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
    // The address is printed once the bus listens.
    while (FDaemon.waitForReadyRead(10000) && !FDaemon.canReadLine()) {
    }
    if (!FDaemon.canReadLine())
        return;
    FAddress = QString::fromUtf8(FDaemon.readLine()).trimmed();
    QDBusConnection::connectToBus(FAddress, FConnectionName);
}

PrivateSessionBus::~PrivateSessionBus() {
    QDBusConnection::disconnectFromBus(FConnectionName);
    if (FDaemon.state() == QProcess::NotRunning)
        return;
    FDaemon.terminate();
    // A daemon that ignores termination for 10 seconds is killed.
    if (!FDaemon.waitForFinished(10000)) {
        FDaemon.kill();
        FDaemon.waitForFinished();
    }
}
