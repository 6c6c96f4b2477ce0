#pragma once

#include "features/office/notification_unread_summary.h"

#include <QCoroTask>
#include <QObject>

class NotificationApi;

// The notification centre's state: the unread summary that the bell and the
// centre show. The notification list and its paging come with the centre's
// pages; until then no list is ever loaded.
class NotificationProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(NotificationUnreadSummary unread READ unread NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)

public:
    // Over NotificationApi::instance().
    explicit NotificationProvider(QObject *parent = nullptr);
    explicit NotificationProvider(NotificationApi &api, QObject *parent = nullptr);
    ~NotificationProvider() override;

    const NotificationUnreadSummary &unread() const { return m_unread; }
    // A first page of the list has been stored since start or the last clear().
    bool loaded() const { return m_loaded; }

    // Fetches the unread summary and notifies. Never throws: on a failure the
    // old summary stays and nobody is notified.
    QCoro::Task<> loadUnread();
    // The server says notifications changed: reloads the summary (and the list,
    // once one has been loaded). Waits for nothing.
    Q_INVOKABLE void handleRemoteUpdated();
    // Sign-out: back to the empty summary, nothing loaded; replies still under
    // way are dropped. Notifies.
    Q_INVOKABLE void clear();

signals:
    void changed();

private:
    NotificationApi &m_api;
    NotificationUnreadSummary m_unread;
    bool m_loaded = false;
    // Raised by clear(): a reply to a request sent before it belongs to the previous user.
    quint64 m_generation = 0;
};
