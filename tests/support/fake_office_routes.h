#pragma once

#include "fake_response.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>

class FakeBrevantServer;

// The fake server's office area: POST "org/announcement/unread-count" and
// "notification/unread-count" answer {code 200, data} with the counts set
// here (none unread at first), or the reply scripted for them.
//
// The announcement feed: POST "org/announcement/feed" {page, pageSize,
// filter} answers one page of the announcements added here, newest first as
// added ("unread" keeps those not read), with the unread total; POST
// "org/announcement/read" {objectId} marks one read (an unknown id is refused
// with code 404). While failing, both answer code 500 with kFailureMessage.
class FakeOfficeRoutes : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kAnnouncementUnreadPath = "org/announcement/unread-count";
    static constexpr auto kNotificationUnreadPath = "notification/unread-count";
    static constexpr auto kAnnouncementFeedPath = "org/announcement/feed";
    static constexpr auto kAnnouncementReadPath = "org/announcement/read";
    static constexpr auto kFailureMessage = "公告服务暂不可用";

    // Installs the routes on `server`, replacing earlier handlers of the same paths.
    explicit FakeOfficeRoutes(FakeBrevantServer &server, QObject *parent = nullptr);
    ~FakeOfficeRoutes() override;

    // Later announcement requests get data {unreadCount: count}.
    void setAnnouncementUnreadCount(int count);
    // Later notification requests get data {unreadCount: total, byCategory}.
    void setNotificationUnread(int total, const QJsonObject &byCategory);
    // Later requests to `path` (any of the four) get `reply` as it is.
    void setReply(const QString &path, const FakeResponse &reply);

    // Requests `path` received so far.
    int requestCount(const QString &path) const;

    // An announcement record ({objectId, title, content, targetType,
    // publisherName, createdAt, isRead}), unread and for everyone.
    static QJsonObject announcementRecord(const QString &objectId, const QString &title, const QDateTime &createdAt);
    // Adds records to the end of the feed.
    void addAnnouncement(const QJsonObject &record);
    void addAnnouncements(int count, const QDateTime &newest);
    QList<QJsonObject> announcements() const { return m_announcements; }
    // Feed and read requests fail (code 500) while set.
    void setAnnouncementsFailing(bool failing) { m_announcementsFailing = failing; }
    // Feed and read replies wait this long.
    void setFeedDelay(std::chrono::milliseconds delay) { m_feedDelay = delay; }
    void setReadDelay(std::chrono::milliseconds delay) { m_readDelay = delay; }
    // The bodies of the feed requests received so far, in order.
    QList<QJsonObject> feedRequests() const;

private:
    FakeResponse answerFeed(const QJsonObject &request) const;
    FakeResponse answerRead(const QJsonObject &request);
    int unreadAnnouncements() const;

    FakeBrevantServer &m_server;
    QHash<QString, FakeResponse> m_replies;
    QList<QJsonObject> m_announcements;
    bool m_announcementsFailing = false;
    std::chrono::milliseconds m_feedDelay{0};
    std::chrono::milliseconds m_readDelay{0};
};
