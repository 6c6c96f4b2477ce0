#pragma once

#include <QCoroTask>
#include <QObject>

class OrgApi;

// The number of unread announcements, shared by the conversation list's hint
// and the announcement pages.
class AnnouncementProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY changed)

public:
    // Over OrgApi::instance().
    explicit AnnouncementProvider(QObject *parent = nullptr);
    explicit AnnouncementProvider(OrgApi &api, QObject *parent = nullptr);
    ~AnnouncementProvider() override;

    int unreadCount() const { return m_unreadCount; }
    bool isLoading() const { return m_loading; }
    // The client the count is fetched with; the announcement pages load through it too.
    OrgApi &api() const { return m_api; }

    // Fetches the count and notifies. Returns at once while a fetch runs. Never
    // throws: a failure is logged and keeps the old count.
    QCoro::Task<> loadUnreadCount();
    // Marks one announcement read on the server; on success the count goes
    // down by one (never below 0), whether or not that announcement was
    // counted: callers ask only for announcements they show as unread. Never
    // throws: a failure is logged and gives false.
    QCoro::Task<bool> markRead(QString objectId);
    // The unread total of a feed reply: stored (a negative one as 0) and
    // announced only when it differs from the count held.
    void syncUnreadCount(int count);
    // Sign-out: the count becomes 0 and listeners are notified, also when it was 0.
    // A fetch still under way is forgotten.
    Q_INVOKABLE void clear();

signals:
    void changed();

private:
    OrgApi &m_api;
    int m_unreadCount = 0;
    bool m_loading = false;
    // Raised by clear(): a fetch that started before it belongs to the previous user.
    quint64 m_generation = 0;
};
