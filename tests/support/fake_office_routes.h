#pragma once

#include "fake_response.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

class FakeBrevantServer;

// The fake server's unread counts of the office area: POST
// "org/announcement/unread-count" and "notification/unread-count". Each
// answers {code 200, data} with the counts set here (none unread at first), or
// the reply scripted for it.
class FakeOfficeRoutes : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kAnnouncementUnreadPath = "org/announcement/unread-count";
    static constexpr auto kNotificationUnreadPath = "notification/unread-count";

    // Installs the routes on `server`, replacing earlier handlers of the same paths.
    explicit FakeOfficeRoutes(FakeBrevantServer &server, QObject *parent = nullptr);
    ~FakeOfficeRoutes() override;

    // Later announcement requests get data {unreadCount: count}.
    void setAnnouncementUnreadCount(int count);
    // Later notification requests get data {unreadCount: total, byCategory}.
    void setNotificationUnread(int total, const QJsonObject &byCategory);
    // Later requests to `path` (one of the two above) get `reply` as it is.
    void setReply(const QString &path, const FakeResponse &reply);

    // Requests `path` received so far.
    int requestCount(const QString &path) const;

private:
    FakeBrevantServer &m_server;
    QHash<QString, FakeResponse> m_replies;
};
