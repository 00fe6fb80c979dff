#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A freedesktop notification service on a test's bus that records each notification and answers
// it as a user would: with a click (the default action), by closing it, or not at all.
class RecordingNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    enum class Answer { Click, Close, None };

    struct Notification {
        QString appName;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    RecordingNotificationServer(const QDBusConnection& Bus, Answer Reply);
    ~RecordingNotificationServer() override;

    // Whether it owns the service's name on the bus.
    bool isRegistered() const { return FRegistered; }
    const QList<Notification>& notifications() const { return FNotifications; }

public slots:
    uint Notify(const QString& AppName, uint ReplacesId, const QString& Icon,
                const QString& Summary, const QString& Body, const QStringList& Actions,
                const QVariantMap& Hints, int ExpireTimeout);
    QStringList GetCapabilities() const;
    void CloseNotification(uint Id);

signals:
    void ActionInvoked(uint Id, const QString& ActionKey);
    void NotificationClosed(uint Id, uint Reason);

private:
    void answer(uint Id);

    QDBusConnection FBus;
    Answer FReply;
    bool FRegistered = false;
    QList<Notification> FNotifications;
};
