#include "fake_office_routes.h"

#include "fake_brevant_server.h"

#include <QPointer>

using namespace Qt::StringLiterals;

FakeOfficeRoutes::FakeOfficeRoutes(FakeBrevantServer &server, QObject *parent)
    : QObject(parent)
    , m_server(server)
{
    setAnnouncementUnreadCount(0);
    setNotificationUnread(0, {});
    for (const QString &path :
         {QString::fromLatin1(kAnnouncementUnreadPath), QString::fromLatin1(kNotificationUnreadPath)}) {
        m_server.on(u"POST"_s, path, [self = QPointer(this), path](const FakeRequest &) {
            if (!self) return FakeResponse::json(QJsonObject(), 404);
            return self->m_replies.value(path);
        });
    }
}

FakeOfficeRoutes::~FakeOfficeRoutes() = default;

void FakeOfficeRoutes::setAnnouncementUnreadCount(int count)
{
    setReply(QString::fromLatin1(kAnnouncementUnreadPath),
             FakeResponse::envelope(200, u"success"_s, QJsonObject{{u"unreadCount"_s, count}}));
}

void FakeOfficeRoutes::setNotificationUnread(int total, const QJsonObject &byCategory)
{
    setReply(QString::fromLatin1(kNotificationUnreadPath),
             FakeResponse::envelope(200, u"success"_s,
                                    QJsonObject{{u"unreadCount"_s, total}, {u"byCategory"_s, byCategory}}));
}

void FakeOfficeRoutes::setReply(const QString &path, const FakeResponse &reply)
{
    m_replies.insert(path, reply);
}

int FakeOfficeRoutes::requestCount(const QString &path) const
{
    return int(m_server.requestsTo(path).size());
}
