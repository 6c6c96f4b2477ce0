#pragma once

#include "platform/desktop_notifier.h"

#include <QDBusConnection>
#include <QHash>

// Notifications through the desktop's org.freedesktop.Notifications service
// (GNOME Shell, Plasma, dunst, mako, xfce4-notifyd and others). Each toast
// asks the desktop to keep quiet, since the client plays its own message
// sound, and to take it down after a few seconds. The payloads of the toasts
// on screen are kept by the number the desktop gave them, until the desktop
// reports them closed.
class FreedesktopDesktopNotifier : public DesktopNotifier
{
    Q_OBJECT

public:
    static constexpr auto kService = "org.freedesktop.Notifications";
    static constexpr auto kPath = "/org/freedesktop/Notifications";
    static constexpr auto kInterface = "org.freedesktop.Notifications";
    static constexpr auto kAppName = "Brevant";
    // Long enough to read a line, short enough not to pile up in a busy chat.
    static constexpr int kExpireTimeoutMilliseconds = 5000;

    // Over the session bus; tests pass a private bus.
    explicit FreedesktopDesktopNotifier(QObject *parent = nullptr);
    explicit FreedesktopDesktopNotifier(const QDBusConnection &bus, QObject *parent = nullptr);

    // The process's notifier, over the session bus.
    static FreedesktopDesktopNotifier &shared();

    QCoro::Task<> initialize() override;
    QCoro::Task<> show(DesktopToast toast) override;

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    bool m_subscribed = false;
    // The service reads bodies as markup, so they go out escaped.
    bool m_bodyMarkup = false;
    // Payloads of the toasts on screen, by the service's notification id.
    QHash<uint, QString> m_payloads;
};
