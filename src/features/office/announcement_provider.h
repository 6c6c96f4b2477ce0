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

    // Fetches the count and notifies. Returns at once while a fetch runs. Never
    // throws: a failure is logged and keeps the old count.
    QCoro::Task<> loadUnreadCount();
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
