/*
 * Exports this object's slots and signals on the given bus under the freedesktop notification path
 * and service name. It records each Notify call and, once the reply has gone, answers as the
 * preset Answer says. Ids are positions in the record counted from 1, so the first Notify returns
 * 1 and the third returns 3. ReplacesId and ExpireTimeout are ignored, so a replacement gets a new
 * id.
 */
#include "RecordingNotificationServer.h"

#include <QTimer>

namespace {

const QString ServiceName = QStringLiteral("org.freedesktop.Notifications");
const QString ObjectPath = QStringLiteral("/org/freedesktop/Notifications");
// NotificationClosed's reason for a notification the user dismissed.
constexpr uint DismissedByUser = 2;

} // namespace

RecordingNotificationServer::RecordingNotificationServer(const QDBusConnection& Bus, Answer Reply)
    : FBus(Bus), FReply(Reply) {
    // Counts as registered only when both steps succeed; because of &&, registerService is not
    // tried when registerObject fails.
    FRegistered =
        FBus.registerObject(ObjectPath, this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
        FBus.registerService(ServiceName);
}

RecordingNotificationServer::~RecordingNotificationServer() {
    FBus.unregisterService(ServiceName);
    FBus.unregisterObject(ObjectPath);
}

uint RecordingNotificationServer::Notify(const QString& AppName, uint, const QString& Icon,
                                         const QString& Summary, const QString& Body,
                                         const QStringList& Actions, const QVariantMap& Hints,
                                         int) {
    FNotifications.append({AppName, Icon, Summary, Body, Actions, Hints});
    const uint id = uint(FNotifications.size());
    // After this call's reply has gone, as a real service answers.
    QTimer::singleShot(0, this, [this, id] { answer(id); });
    return id;
}

QStringList RecordingNotificationServer::GetCapabilities() const {
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

void RecordingNotificationServer::CloseNotification(uint Id) {
    emit NotificationClosed(Id, 3);
}

void RecordingNotificationServer::answer(uint Id) {
    // Click emits the default action before the close, the order in which a clicked notification
    // is reported.
    switch (FReply) {
    case Answer::Click:
        emit ActionInvoked(Id, QStringLiteral("default"));
        emit NotificationClosed(Id, DismissedByUser);
        break;
    case Answer::Close:
        emit NotificationClosed(Id, DismissedByUser);
        break;
    case Answer::None:
        break;
    }
}
