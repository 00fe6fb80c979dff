#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A session bus of the test's own: a dbus-daemon listening on a socket in a temporary folder,
// open to this user only, ended with this object. Programs under test reach it through
// DBUS_SESSION_BUS_ADDRESS = address(), never the user's own bus.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isValid() const { return !FAddress.isEmpty() && connection().isConnected(); }
    QString address() const { return FAddress; }
    // The test process's own connection to it.
    QDBusConnection connection() const { return QDBusConnection(FConnectionName); }

private:
    QTemporaryDir FFolder;
    QProcess FDaemon;
    QString FAddress;
    QString FConnectionName;
};
