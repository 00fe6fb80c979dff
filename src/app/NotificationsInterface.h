#pragma once

#include <QDBusAbstractInterface>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

// The freedesktop notification service (org.freedesktop.Notifications at
// /org/freedesktop/Notifications) on a bus: its Notify call, and its two signals as Qt signals,
// so that they connect like any other.
class NotificationsInterface final : public QDBusAbstractInterface {
    Q_OBJECT

public:
    explicit NotificationsInterface(const QDBusConnection& Bus, QObject* Parent = nullptr);

    // Shows a notification; the reply is its id. Actions alternate keys and labels.
    QDBusPendingReply<uint> notify(const QString& AppName, uint ReplacesId, const QString& Icon,
                                   const QString& Summary, const QString& Body,
                                   const QStringList& Actions, const QVariantMap& Hints,
                                   int ExpireTimeoutMs);

signals:
    // The signals' names are the service's own.
    void ActionInvoked(uint Id, const QString& ActionKey);
    void NotificationClosed(uint Id, uint Reason);
};
