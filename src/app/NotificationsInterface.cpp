/*
 * Binds the freedesktop notification service to a Qt D-Bus proxy: the constructor fixes its
 * service name, object path and interface on the given bus.
 */
#include "NotificationsInterface.h"

#include <QDBusMetaType>

NotificationsInterface::NotificationsInterface(const QDBusConnection& Bus, QObject* Parent)
    : QDBusAbstractInterface(QStringLiteral("org.freedesktop.Notifications"),
                             QStringLiteral("/org/freedesktop/Notifications"),
                             "org.freedesktop.Notifications", Bus, Parent) {}

QDBusPendingReply<uint> NotificationsInterface::notify(const QString& AppName, uint ReplacesId,
                                                       const QString& Icon, const QString& Summary,
                                                       const QString& Body,
                                                       const QStringList& Actions,
                                                       const QVariantMap& Hints,
                                                       int ExpireTimeoutMs) {
    // Sends Notify without blocking, with the arguments in the order the method takes them; the
    // pending reply later holds the new notification's id.
    return asyncCall(QStringLiteral("Notify"), AppName, ReplacesId, Icon, Summary, Body, Actions,
                     Hints, ExpireTimeoutMs);
}
