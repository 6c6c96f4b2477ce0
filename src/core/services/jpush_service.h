#pragma once

#include "core/utils/app_lifecycle_state.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The client's side of the mobile push service: the user's alias for
// targeted pushes, the badge, delivered notifications and taps on them.
// There is no such service on the desktop, so every push operation only logs
// that it skipped its work; the communication facade still calls them at the
// fixed points of the session. Payload parsing and the tap and lifecycle
// reactions are kept for a platform layer that delivers those events; nothing
// here does. The operations are virtual so that a platform layer (and
// tests, which record them) can stand in.
class JPushService
{
public:
    virtual ~JPushService() = default;

    // Given the tapped notification's conversation id and message id.
    using NotificationOpenedCallback =
        std::function<void(const std::optional<QString> &conversationId, const std::optional<QString> &messageId)>;

    static JPushService &instance();

    bool isInitialized() const { return m_initialized; }

    // Each completes at once and never fails, also before initialize().
    virtual QCoro::Task<> initialize();
    virtual QCoro::Task<> setAlias(QString alias);
    virtual QCoro::Task<> deleteAlias();
    virtual QCoro::Task<> clearAllNotifications();
    virtual QCoro::Task<> setBadge();
    // Starts setBadge() without waiting.
    void resetUnreadCount();

    void didChangeAppLifecycleState(AppLifecycleState state);

    void setNotificationOpenedCallback(NotificationOpenedCallback callback);
    bool hasNotificationOpenedCallback() const { return bool(m_notificationOpened); }
    // A tap on a notification, with its payload text.
    void onNotificationResponse(const std::optional<QString> &payload);

    // Forgets the callback and the initialised flag; also fine without initialize().
    virtual void dispose();

protected:
    JPushService() = default;

private:
    bool m_initialized = false;
    NotificationOpenedCallback m_notificationOpened;
};

// A tap delivered while the application was in the background: handled by
// the process instance.
void onBackgroundNotificationResponse(const std::optional<QString> &payload);
