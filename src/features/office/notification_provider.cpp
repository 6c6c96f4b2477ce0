#include "features/office/notification_provider.h"

#include "features/office/notification_api.h"

#include <QPointer>

NotificationProvider::NotificationProvider(QObject *parent)
    : NotificationProvider(NotificationApi::instance(), parent)
{
}

NotificationProvider::NotificationProvider(NotificationApi &api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
}

NotificationProvider::~NotificationProvider() = default;

QCoro::Task<> NotificationProvider::loadUnread()
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    NotificationUnreadSummary summary;
    try {
        summary = co_await m_api.unreadCount();
    } catch (const std::exception &) {
        // The badge keeps what it showed; the next load tries again.
        co_return;
    }
    if (!self || m_generation != generation) co_return;
    m_unread = std::move(summary);
    emit changed();
}

void NotificationProvider::handleRemoteUpdated()
{
    QCoro::connect(loadUnread(), this, [] {});
    // The list is reloaded here as well once the notification centre loads one;
    // until then `m_loaded` stays false.
}

void NotificationProvider::clear()
{
    ++m_generation;
    m_unread = {};
    m_loaded = false;
    emit changed();
}
