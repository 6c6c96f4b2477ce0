/*
 * Answers the office requests from state the test can change at any time. The constructor
 * registers one handler per path, and each looks up its answer when a request arrives. The two
 * unread counts come straight from m_replies, whereas the feed and read routes use m_replies only
 * when a reply was scripted and otherwise work on m_announcements. Marking a record read therefore
 * changes later feed pages and their unread total, but not the separately set unread counts.
 */
#include "fake_office_routes.h"

#include "fake_brevant_server.h"

#include <QDateTime>
#include <QJsonArray>
#include <QPointer>

using namespace Qt::StringLiterals;

FakeOfficeRoutes::FakeOfficeRoutes(FakeBrevantServer &server, QObject *parent)
    : QObject(parent)
    , m_server(server)
{
    // Both count routes need an entry in m_replies, since their handlers have no other answer to
    // fall back on.
    setAnnouncementUnreadCount(0);
    setNotificationUnread(0, {});
    for (const QString &path :
         {QString::fromLatin1(kAnnouncementUnreadPath), QString::fromLatin1(kNotificationUnreadPath)}) {
        // The handler is kept by the server, so it holds a guarded pointer and answers 404 once
        // this object is gone.
        m_server.on(u"POST"_s, path, [self = QPointer(this), path](const FakeRequest &) {
            if (!self) return FakeResponse::json(QJsonObject(), 404);
            return self->m_replies.value(path);
        });
    }
    m_server.on(u"POST"_s, QString::fromLatin1(kAnnouncementFeedPath), [self = QPointer(this)](const FakeRequest &request) {
        if (!self) return FakeResponse::json(QJsonObject(), 404);
        const auto scripted = self->m_replies.constFind(QString::fromLatin1(kAnnouncementFeedPath));
        // A scripted reply goes out before answerFeed is reached, so neither the failing switch
        // nor the feed delay affects it.
        if (scripted != self->m_replies.constEnd()) return *scripted;
        return self->answerFeed(request.json().toObject());
    });
    m_server.on(u"POST"_s, QString::fromLatin1(kAnnouncementReadPath), [self = QPointer(this)](const FakeRequest &request) {
        if (!self) return FakeResponse::json(QJsonObject(), 404);
        const auto scripted = self->m_replies.constFind(QString::fromLatin1(kAnnouncementReadPath));
        if (scripted != self->m_replies.constEnd()) return *scripted;
        return self->answerRead(request.json().toObject());
    });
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

// Shares its entries with the two count setters, so for those paths the latest call wins.
void FakeOfficeRoutes::setReply(const QString &path, const FakeResponse &reply)
{
    m_replies.insert(path, reply);
}

int FakeOfficeRoutes::requestCount(const QString &path) const
{
    return int(m_server.requestsTo(path).size());
}

QJsonObject FakeOfficeRoutes::announcementRecord(const QString &objectId, const QString &title,
                                                 const QDateTime &createdAt)
{
    return {{u"objectId"_s, objectId},
            {u"title"_s, title},
            {u"content"_s, u"<p>"_s + title + u"的正文</p>"_s},
            {u"targetType"_s, u"all"_s},
            {u"publisherName"_s, u"行政部"_s},
            {u"createdAt"_s, createdAt.toUTC().toString(Qt::ISODateWithMs)},
            {u"isRead"_s, false}};
}

void FakeOfficeRoutes::addAnnouncement(const QJsonObject &record)
{
    m_announcements.append(record);
}

void FakeOfficeRoutes::addAnnouncements(int count, const QDateTime &newest)
{
    const qsizetype first = m_announcements.size();
    for (int i = 0; i < count; ++i) {
        // Numbering continues from the feed's size: with 3 records present, adding 2 creates a4
        // dated `newest` and a5 an hour earlier. To keep the feed newest first, a second call
        // needs an older `newest`.
        const qsizetype number = first + i + 1;
        addAnnouncement(announcementRecord(u"a%1"_s.arg(number), u"公告 %1"_s.arg(number), newest.addSecs(-3600 * i)));
    }
}

// Read from the server's own record of requests, so those that got a failure or a scripted reply
// are included.
QList<QJsonObject> FakeOfficeRoutes::feedRequests() const
{
    QList<QJsonObject> bodies;
    for (const FakeRequest &request : m_server.requestsTo(QString::fromLatin1(kAnnouncementFeedPath)))
        bodies.append(request.json().toObject());
    return bodies;
}

int FakeOfficeRoutes::unreadAnnouncements() const
{
    int unread = 0;
    for (const QJsonObject &record : m_announcements)
        if (!record.value("isRead"_L1).toBool()) ++unread;
    return unread;
}

FakeResponse FakeOfficeRoutes::answerFeed(const QJsonObject &request) const
{
    FakeResponse reply;
    if (m_announcementsFailing) {
        reply = FakeResponse::envelope(500, QString::fromUtf8(kFailureMessage));
    } else {
        const bool unreadOnly = request.value("filter"_L1).toString() == "unread"_L1;
        // A missing page becomes 1 and a missing size 20, and values below 1 are raised to 1, so
        // the start index below is never negative.
        const int page = std::max(1, request.value("page"_L1).toInt(1));
        const int pageSize = std::max(1, request.value("pageSize"_L1).toInt(20));
        QJsonArray matching;
        // Filtering comes before paging, so `total` counts the matching records. Under "unread",
        // marking one read moves the later ones up a place, possibly onto an earlier page.
        for (const QJsonObject &record : m_announcements)
            if (!unreadOnly || !record.value("isRead"_L1).toBool()) matching.append(record);
        QJsonArray pageItems;
        // With 45 matches and a size of 20, page 3 starts at index 40 and holds 5 records, and
        // page 4 is empty. The cast widens the product before it can overflow an int.
        for (qsizetype i = qsizetype(page - 1) * pageSize; i < matching.size() && pageItems.size() < pageSize; ++i)
            pageItems.append(matching.at(i));
        reply = FakeResponse::envelope(200, u"success"_s,
                                       QJsonObject{{u"announcements"_s, pageItems},
                                                   {u"total"_s, matching.size()},
                                                   {u"page"_s, page},
                                                   {u"pageSize"_s, pageSize},
                                                   {u"unreadCount"_s, unreadAnnouncements()}});
    }
    // Set after both branches, so failures are delayed as well.
    reply.delay = m_feedDelay;
    return reply;
}

FakeResponse FakeOfficeRoutes::answerRead(const QJsonObject &request)
{
    // The refusal stands unless a record matches below. While failing, no record is changed.
    FakeResponse reply = FakeResponse::envelope(404, u"公告不存在"_s);
    const QString objectId = request.value("objectId"_L1).toString();
    if (m_announcementsFailing) {
        reply = FakeResponse::envelope(500, QString::fromUtf8(kFailureMessage));
    } else {
        // The loop goes on after a match, so records sharing an id are all marked. Marking one
        // again succeeds and renews its readAt.
        for (QJsonObject &record : m_announcements) {
            if (record.value("objectId"_L1).toString() != objectId) continue;
            record.insert(u"isRead"_s, true);
            record.insert(u"readAt"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
            reply = FakeResponse::envelope(200, u"success"_s);
        }
    }
    reply.delay = m_readDelay;
    return reply;
}
