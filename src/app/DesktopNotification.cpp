/*
 * Shows one notification through the notification service on the session bus and waits for the
 * user's answer. show creates the service proxy, connects its action and close signals, sends the
 * notification and blocks until the reply gives the notification's id. The two handlers accept
 * only events for that id, and only the first one; it sets FAnswered and emits answered.
 * waitForClick runs a local event loop until answered fires or the timeout passes, so it gives a
 * result only after a successful show.
 */
#include "DesktopNotification.h"

#include "NotificationsInterface.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QEventLoop>
#include <QTimer>

namespace {

// A bus that does not answer must not hold up a backup service for long.
constexpr int CallTimeoutMs = 10000;

} // namespace

const QString DesktopNotification::AppName = QStringLiteral("Pelliwick");
const QString DesktopNotification::IconAndEntry = QStringLiteral("com.ostrevan.Pelliwick");

DesktopNotification::DesktopNotification() = default;

DesktopNotification::~DesktopNotification() = default;

bool DesktopNotification::show(const QString& Summary, const QString& Body, QString* WhyNot) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (WhyNot != nullptr)
            *WhyNot = QStringLiteral("no session bus (") + bus.lastError().message() + u')';
        return false;
    }
    // A new proxy replaces any earlier one, so signals meant for an earlier notification no longer
    // arrive here.
    FService = std::make_unique<NotificationsInterface>(bus);
    FService->setTimeout(CallTimeoutMs);
    // Connected before the call: an answer may come right after the reply.
    connect(FService.get(), &NotificationsInterface::ActionInvoked, this,
            &DesktopNotification::onActionInvoked);
    connect(FService.get(), &NotificationsInterface::NotificationClosed, this,
            &DesktopNotification::onClosed);
    // Id 0 asks for a new notification; the action list pairs the key "default" with its label; an
    // expiry of -1 lets the server choose how long it stays.
    QDBusPendingReply<uint> reply =
        FService->notify(AppName, 0, IconAndEntry, Summary, Body,
                         {QStringLiteral("default"), QStringLiteral("Open Pelliwick")},
                         {{QStringLiteral("desktop-entry"), IconAndEntry}}, -1);
    // Blocks this thread; CallTimeoutMs bounds the wait.
    reply.waitForFinished();
    if (reply.isError()) {
        if (WhyNot != nullptr)
            *WhyNot = QStringLiteral("no notification service (") + reply.error().message() + u')';
        FService.reset();
        return false;
    }
    FId = reply.value();
    return true;
}

bool DesktopNotification::waitForClick(int TimeoutMs) {
    if (!FService)
        return false;
    // An answer that has already come returns at once, without running a loop.
    if (!FAnswered) {
        QEventLoop loop;
        // The timer and the connection both target the loop, so neither outlives it.
        QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
        connect(this, &DesktopNotification::answered, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return FClicked;
}

void DesktopNotification::onActionInvoked(uint Id, const QString& ActionKey) {
    if (Id != FId || FAnswered)
        return;
    // Any other action key counts as an answer, but not as a click.
    FClicked = ActionKey == QStringLiteral("default");
    FAnswered = true;
    emit answered();
}

// Closing counts as an answer with FClicked left false, so waitForClick ends early with false.
void DesktopNotification::onClosed(uint Id, uint) {
    if (Id != FId || FAnswered)
        return;
    FAnswered = true;
    emit answered();
}
