/*
 * The push operations log a line and finish without suspending, while taps and lifecycle changes
 * are really handled. A tap's payload text goes through JPushPayload::parse(), is narrowed to
 * typed ids and a flag by two helpers, and reaches the registered callback; a value of the wrong
 * type throws and is caught in the same handler. The callback must be set before a tap arrives, as
 * taps are not kept for later.
 */
#include "core/services/jpush_service.h"

#include "core/services/jpush_payload.h"
#include "core/utils/logger.h"

#include <QMetaType>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
const auto kJPushServiceTag = u"JPushService"_s;

void logSkipped(const QString &message)
{
    Logger::info(message, kJPushServiceTag);
}

// An id of the payload: text, or none; anything else cannot be an id.
std::optional<QString> payloadId(const QVariantMap &values, const QString &key)
{
    // An absent key yields an invalid QVariant, which also counts as null, so a missing key and a
    // written null both come out as none.
    const QVariant value = values.value(key);
    if (value.isNull()) return std::nullopt;
    // The parser turns true and false into bools, so an id written as either is rejected here,
    // while 42 is still text and passes.
    if (value.typeId() != QMetaType::QString)
        throw std::runtime_error(("\"" + key + "\" is not a text: " + value.toString()).toStdString());
    return value.toString();
}

// The flag's counterpart of payloadId(): 1 or yes is text after parsing and throws instead of
// counting as true.
std::optional<bool> payloadFlag(const QVariantMap &values, const QString &key)
{
    const QVariant value = values.value(key);
    if (value.isNull()) return std::nullopt;
    if (value.typeId() != QMetaType::Bool)
        throw std::runtime_error(("\"" + key + "\" is not a bool: " + value.toString()).toStdString());
    return value.toBool();
}
} // namespace

JPushService &JPushService::instance()
{
    static JPushService service;
    return service;
}

QCoro::Task<> JPushService::initialize()
{
    logSkipped(u"Windows平台不支持极光推送，跳过初始化"_s);
    co_return;
}

QCoro::Task<> JPushService::setAlias(QString)
{
    logSkipped(u"非移动平台不支持极光推送，跳过设置Alias"_s);
    co_return;
}

QCoro::Task<> JPushService::deleteAlias()
{
    logSkipped(u"非移动平台不支持极光推送，跳过删除Alias"_s);
    co_return;
}

QCoro::Task<> JPushService::clearAllNotifications()
{
    logSkipped(u"非移动平台不支持极光推送，跳过清除通知"_s);
    co_return;
}

QCoro::Task<> JPushService::setBadge()
{
    logSkipped(u"非移动平台不支持极光推送，跳过设置Badge"_s);
    co_return;
}

void JPushService::resetUnreadCount()
{
    // Completes at once: nothing is left running.
    setBadge();
}

void JPushService::didChangeAppLifecycleState(AppLifecycleState state)
{
    Logger::info(u"JPushService - App生命周期变化: "_s + appLifecycleStateName(state), kJPushServiceTag);
    switch (state) {
    case AppLifecycleState::resumed:
        Logger::info(u"JPushService - App resumed to foreground"_s, kJPushServiceTag);
        // The tasks of this call and the next are dropped, so the handler waits for neither. Both
        // lead to virtual methods, so an override's work starts here too.
        resetUnreadCount();
        clearAllNotifications();
        break;
    case AppLifecycleState::paused:
        Logger::info(u"JPushService - App paused to background"_s, kJPushServiceTag);
        break;
    case AppLifecycleState::detached:
        Logger::info(u"JPushService - App detached"_s, kJPushServiceTag);
        break;
    // Listed instead of left to a default, so a compiler that checks enum switches can point out a
    // state added later.
    case AppLifecycleState::inactive:
    case AppLifecycleState::hidden:
        break;
    }
}

void JPushService::setNotificationOpenedCallback(NotificationOpenedCallback callback)
{
    m_notificationOpened = std::move(callback);
}

void JPushService::onNotificationResponse(const std::optional<QString> &payload)
{
    Logger::info(u"用户点击了本地通知: payload="_s + payload.value_or(u"null"_s), kJPushServiceTag);
    if (!payload || payload->isEmpty()) return;
    // All three values are read before the callback runs, so one of the wrong type keeps it from
    // being called: an isCall of 1 logs an error even when both ids are fine.
    try {
        const QVariantMap values = JPushPayload::parse(*payload);
        const auto conversationId = payloadId(values, u"conversationId"_s);
        const auto messageId = payloadId(values, u"messageId"_s);
        const auto isCall = payloadFlag(values, u"isCall"_s);
        if (isCall.value_or(false)) Logger::info(u"用户点击了通话通知"_s, kJPushServiceTag);
        // Both ids may be none: a payload without any usable pair parses to an empty map and still
        // gets here.
        if (m_notificationOpened) m_notificationOpened(conversationId, messageId);
    } catch (const std::exception &error) {
        Logger::error(u"解析通知payload失败: "_s + QString::fromUtf8(error.what()), kJPushServiceTag);
    }
}

void JPushService::dispose()
{
    // Nothing made the service a lifecycle observer, so there is nothing to unregister.
    m_notificationOpened = nullptr;
    m_initialized = false;
    Logger::info(u"JPushService已释放"_s, kJPushServiceTag);
}

void onBackgroundNotificationResponse(const std::optional<QString> &payload)
{
    JPushService::instance().onNotificationResponse(payload);
}
