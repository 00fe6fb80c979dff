#pragma once

#include <QObject>
#include <QString>

#include <memory>

class NotificationsInterface;

// One desktop notification of Pelliwick's through the freedesktop notification service on the
// session bus: the program's name and icon, its menu entry (so that the desktop files it under
// Pelliwick), and a default action, which a click on the notification invokes.
class DesktopNotification final : public QObject {
    Q_OBJECT

public:
    DesktopNotification();
    ~DesktopNotification() override;

    // Shows Summary and Body. False when there is no session bus or no notification service on
    // it; WhyNot then says which.
    bool show(const QString& Summary, const QString& Body, QString* WhyNot = nullptr);
    // Waits at most TimeoutMs for the user's answer to the notification shown: true when it was
    // clicked (its default action), false when it was closed or nothing came in time.
    bool waitForClick(int TimeoutMs);

    static const QString AppName;
    static const QString IconAndEntry;

signals:
    void answered();

private:
    void onActionInvoked(uint Id, const QString& ActionKey);
    void onClosed(uint Id, uint Reason);

    std::unique_ptr<NotificationsInterface> FService;
    uint FId = 0;
    bool FAnswered = false;
    bool FClicked = false;
};
