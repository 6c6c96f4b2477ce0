#include "fake_contact_routes.h"

#include "core/models/iso_date_time.h"
#include "fake_brevant_server.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kDefaultContactPageSize = 100;
constexpr int kDefaultFriendRequestPageSize = 20;

// A record's time as the client would read it; the epoch for a missing or unreadable one.
IsoDateTime recordTime(const QJsonValue &value)
{
    return IsoDateTime::parse(value.toString()).value_or(IsoDateTime());
}

FakeResponse resultsReply(const QList<QJsonObject> &records)
{
    QJsonArray results;
    for (const QJsonObject &record : records)
        results.append(record);
    return FakeResponse::envelope(200, u"success"_s, QJsonObject{{u"results"_s, results}});
}
} // namespace

FakeContactRoutes::FakeContactRoutes(FakeBrevantServer &server, QObject *parent)
    : QObject(parent)
    , m_server(server)
{
    using Answer = FakeResponse (FakeContactRoutes::*)(const QJsonObject &body) const;
    const std::pair<const char *, Answer> routes[] = {
        {kContactListPath, &FakeContactRoutes::contactPage},
        {kFriendRequestListPath, &FakeContactRoutes::friendRequestPage},
        {kUserSearchPath, &FakeContactRoutes::userSearch},
        {kBlockStatusPath, &FakeContactRoutes::blockStatus},
        {kFriendApplyPath, &FakeContactRoutes::friendApply},
        {kContactDetailPath, &FakeContactRoutes::contactDetail},
    };
    for (const auto &[name, answer] : routes) {
        const QString path = QString::fromLatin1(name);
        m_server.on(u"POST"_s, path, [self = QPointer(this), path, answer](const FakeRequest &request) {
            if (!self) return FakeResponse::json(QJsonObject(), 404);
            if (const auto scripted = self->m_replies.constFind(path); scripted != self->m_replies.cend())
                return *scripted;
            return (self.data()->*answer)(request.json().toObject());
        });
    }
}

FakeContactRoutes::~FakeContactRoutes() = default;

QJsonObject FakeContactRoutes::contactRecord(const QString &objectId, const QString &userId, const QString &nickname,
                                             const QString &updatedAt, const QString &status)
{
    QJsonObject contact{
        {u"objectId"_s, objectId},
        {u"createdAt"_s, updatedAt},
        {u"updatedAt"_s, updatedAt},
        {u"user"_s, QJsonObject{{u"objectId"_s, userId}, {u"nickname"_s, nickname}, {u"avatar"_s, QString()}}},
    };
    if (!status.isEmpty()) contact.insert(u"status"_s, status);
    return contact;
}

QJsonObject FakeContactRoutes::friendRequestRecord(const QString &objectId, const QString &userId,
                                                   const QString &toUserId, const QString &status,
                                                   const QString &updatedAt)
{
    return QJsonObject{
        {u"objectId"_s, objectId},
        {u"userId"_s, userId},
        {u"toUserId"_s, toUserId},
        {u"messages"_s, QJsonArray{QJsonObject{{u"userId"_s, userId}, {u"message"_s, u"你好"_s}}}},
        {u"status"_s, status},
        {u"createdAt"_s, updatedAt},
        {u"updatedAt"_s, updatedAt},
    };
}

void FakeContactRoutes::addContact(const QJsonObject &contact)
{
    upsert(m_contacts, contact);
}

void FakeContactRoutes::addFriendRequest(const QJsonObject &request)
{
    upsert(m_requests, request);
}

void FakeContactRoutes::addUser(const QJsonObject &user)
{
    m_users.append(user);
}

void FakeContactRoutes::setBlockStatus(const QString &toUserId, const BlockStatus &status)
{
    m_blockStatus.insert(toUserId, status);
}

void FakeContactRoutes::setReply(const QString &path, const FakeResponse &reply)
{
    m_replies.insert(path, reply);
}

void FakeContactRoutes::clearReply(const QString &path)
{
    m_replies.remove(path);
}

int FakeContactRoutes::requestCount(const QString &path) const
{
    return int(m_server.requestsTo(path).size());
}

FakeResponse FakeContactRoutes::contactPage(const QJsonObject &body) const
{
    const int pageSize = body.value("pageSize"_L1).toInt(kDefaultContactPageSize);
    const QJsonValue endTime = body.value("endTime"_L1);
    QList<QJsonObject> newer;
    for (const QJsonObject &contact : m_contacts) {
        if (endTime.isUndefined() || recordTime(contact.value("updatedAt"_L1)) > recordTime(endTime))
            newer.append(contact);
    }
    std::stable_sort(newer.begin(), newer.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return recordTime(a.value("updatedAt"_L1)) < recordTime(b.value("updatedAt"_L1));
    });
    return resultsReply(newer.mid(0, pageSize));
}

FakeResponse FakeContactRoutes::friendRequestPage(const QJsonObject &body) const
{
    return resultsReply(m_requests.mid(0, body.value("pageSize"_L1).toInt(kDefaultFriendRequestPageSize)));
}

FakeResponse FakeContactRoutes::userSearch(const QJsonObject &body) const
{
    const QJsonValue query = body.value("query"_L1);
    for (const QJsonObject &user : m_users) {
        for (const auto key : {"objectId"_L1, "phone"_L1, "email"_L1}) {
            if (query.isString() && user.value(key) == query) return FakeResponse::envelope(200, u"success"_s, user);
        }
    }
    return FakeResponse::envelope(404, u"用户不存在"_s);
}

FakeResponse FakeContactRoutes::contactDetail(const QJsonObject &body) const
{
    const QJsonValue userId = body.value("toUserId"_L1);
    for (const QJsonObject &contact : m_contacts)
        if (contact.value("user"_L1).toObject().value("objectId"_L1) == userId &&
            contact.value("status"_L1) != "delete"_L1)
            return FakeResponse::envelope(200, u"success"_s, QJsonObject{{u"contact"_s, contact}});
    for (const QJsonObject &user : m_users)
        if (user.value("objectId"_L1) == userId)
            return FakeResponse::envelope(200, u"success"_s, QJsonObject{{u"user"_s, user}});
    return FakeResponse::envelope(404, u"用户不存在"_s);
}

FakeResponse FakeContactRoutes::blockStatus(const QJsonObject &body) const
{
    const BlockStatus status = m_blockStatus.value(body.value("toUserId"_L1).toString());
    QJsonObject data{{u"blocked"_s, status.blocked}};
    if (!status.reason.isEmpty()) data.insert(u"reason"_s, status.reason);
    if (!status.message.isEmpty()) data.insert(u"message"_s, status.message);
    return FakeResponse::envelope(200, u"success"_s, data);
}

FakeResponse FakeContactRoutes::friendApply(const QJsonObject &) const
{
    return FakeResponse::envelope(200, u"success"_s);
}

void FakeContactRoutes::upsert(QList<QJsonObject> &records, const QJsonObject &record)
{
    const QJsonValue id = record.value("objectId"_L1);
    const auto held = std::find_if(records.begin(), records.end(),
                                   [&](const QJsonObject &existing) { return existing.value("objectId"_L1) == id; });
    if (held != records.end())
        *held = record;
    else
        records.append(record);
}
