#include "fake_chat_routes.h"

#include "core/models/iso_date_time.h"
#include "fake_brevant_server.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
constexpr int kDefaultConversationPageSize = 20;

// The time under `key`; the epoch for a record without a readable one.
IsoDateTime recordTime(const QJsonObject &record, const QString &key)
{
    return IsoDateTime::parse(record.value(key).toString()).value_or(IsoDateTime());
}

// A bound the request may carry: none when absent, an error reply when unreadable.
std::optional<IsoDateTime> requestBound(const QJsonObject &request, const QString &key, bool *unreadable)
{
    const QJsonValue value = request.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    const auto time = IsoDateTime::parse(value.toString());
    if (!time) *unreadable = true;
    return time;
}

FakeResponse chatSuccess(const QString &key, const QJsonArray &records)
{
    return FakeResponse::envelope(200, u"success"_s, QJsonObject{{key, records}});
}
} // namespace

FakeChatRoutes::FakeChatRoutes(FakeBrevantServer &server, QObject *parent)
    : QObject(parent)
    , m_server(server)
{
    route(QString::fromLatin1(kConversationListPath), &FakeChatRoutes::conversationList);
    route(QString::fromLatin1(kPendingCallsPath), &FakeChatRoutes::pendingCalls);
    m_server.on(u"POST"_s, QString::fromLatin1(kCreateConversationPath),
                [self = QPointer(this)](const FakeRequest &request) {
                    if (!self) return FakeResponse::json(QJsonObject(), 404);
                    const auto scripted = self->m_replies.constFind(QString::fromLatin1(kCreateConversationPath));
                    if (scripted != self->m_replies.constEnd()) return *scripted;
                    return self->createConversation(request);
                });
    route(QString::fromLatin1(kJoinByQrCodePath), &FakeChatRoutes::joinByQrCode);
}

FakeChatRoutes::~FakeChatRoutes() = default;

QJsonObject FakeChatRoutes::conversationRecord(const QString &objectId, const QString &infoId,
                                               const QDateTime &updatedAt)
{
    const QString time = IsoDateTime::fromDateTime(updatedAt).toString();
    return QJsonObject{
        {u"objectId"_s, objectId},
        {u"createdAt"_s, time},
        {u"updatedAt"_s, time},
        {u"type"_s, u"group"_s},
        {u"userId"_s, u"u_self"_s},
        {u"status"_s, u"normal"_s},
        {u"unreadCount"_s, 0},
        {u"info"_s, QJsonObject{{u"objectId"_s, infoId},
                                {u"createdAt"_s, time},
                                {u"updatedAt"_s, time},
                                {u"userId"_s, u"u_self"_s},
                                {u"name"_s, infoId},
                                {u"status"_s, u"normal"_s},
                                {u"type"_s, u"group"_s},
                                {u"members"_s, QJsonArray{u"u_self"_s}}}},
    };
}

QJsonObject FakeChatRoutes::callMessage(const QString &objectId, const QString &conversationId, const QString &type,
                                        const QDateTime &createdAt)
{
    return QJsonObject{
        {u"objectId"_s, objectId},
        {u"createdAt"_s, IsoDateTime::fromDateTime(createdAt).toString()},
        {u"userId"_s, u"caller"_s},
        {u"conversationId"_s, conversationId},
        {u"content"_s, QJsonObject{{u"type"_s, type}, {u"callType"_s, u"voice"_s}}},
    };
}

void FakeChatRoutes::addConversation(const QJsonObject &conversation)
{
    const QString id = conversation.value("objectId"_L1).toString();
    const auto same = std::find_if(m_conversations.begin(), m_conversations.end(), [&id](const QJsonObject &stored) {
        return stored.value("objectId"_L1).toString() == id;
    });
    if (same != m_conversations.end())
        *same = conversation;
    else
        m_conversations.append(conversation);
}

void FakeChatRoutes::addPendingCall(const QJsonObject &message)
{
    m_pendingCalls.append(message);
}

void FakeChatRoutes::setReply(const QString &path, const FakeResponse &reply)
{
    m_replies.insert(path, reply);
}

QList<QJsonObject> FakeChatRoutes::requestBodies(const QString &path) const
{
    QList<QJsonObject> bodies;
    for (const FakeRequest &request : m_server.requestsTo(path))
        bodies.append(request.json().toObject());
    return bodies;
}

void FakeChatRoutes::route(const QString &path, Answer answer)
{
    m_server.on(u"POST"_s, path, [self = QPointer(this), path, answer](const FakeRequest &request) {
        if (!self) return FakeResponse::json(QJsonObject(), 404);
        if (const auto scripted = self->m_replies.constFind(path); scripted != self->m_replies.constEnd())
            return *scripted;
        return (self->*answer)(request.json().toObject());
    });
}

FakeResponse FakeChatRoutes::conversationList(const QJsonObject &request) const
{
    bool unreadable = false;
    const auto startTime = requestBound(request, u"startTime"_s, &unreadable);
    const auto endTime = requestBound(request, u"endTime"_s, &unreadable);
    if (unreadable) return FakeResponse::envelope(400, u"时间格式错误"_s);
    const int pageSize = request.value("pageSize"_L1).toInt(kDefaultConversationPageSize);

    QList<QJsonObject> matching;
    for (const QJsonObject &conversation : m_conversations) {
        const IsoDateTime updatedAt = recordTime(conversation, u"updatedAt"_s);
        if (startTime && !(updatedAt < *startTime)) continue;
        if (endTime && !(updatedAt > *endTime)) continue;
        matching.append(conversation);
    }
    std::stable_sort(matching.begin(), matching.end(), [](const QJsonObject &a, const QJsonObject &b) {
        const IsoDateTime aTime = recordTime(a, u"updatedAt"_s);
        const IsoDateTime bTime = recordTime(b, u"updatedAt"_s);
        if (aTime != bTime) return aTime > bTime;
        return a.value("objectId"_L1).toString() < b.value("objectId"_L1).toString();
    });
    QJsonArray results;
    for (qsizetype i = 0; i < matching.size() && i < pageSize; ++i)
        results.append(matching.at(i));
    return chatSuccess(u"results"_s, results);
}

FakeResponse FakeChatRoutes::pendingCalls(const QJsonObject &request) const
{
    const QJsonValue since = request.value("sinceMs"_L1);
    if (!since.isDouble()) return FakeResponse::envelope(400, u"缺少 sinceMs"_s);
    QJsonArray items;
    for (const QJsonObject &message : m_pendingCalls)
        if (recordTime(message, u"createdAt"_s).toMSecsSinceEpoch() > since.toInteger()) items.append(message);
    return chatSuccess(u"items"_s, items);
}

FakeResponse FakeChatRoutes::createConversation(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    const QJsonValue members = body.value("members"_L1);
    if (!members.isArray()) return FakeResponse::envelope(400, u"缺少成员"_s);
    QString creator = request.header("userId");
    if (creator.isEmpty()) creator = u"u_self"_s;

    QJsonArray everyone{creator};
    for (const QJsonValue &member : members.toArray()) {
        if (!member.isString()) return FakeResponse::envelope(400, u"成员格式错误"_s);
        if (member.toString() != creator) everyone.append(member);
    }
    ++m_groupsCreated;
    const QString number = QString::number(m_groupsCreated);
    QJsonObject record = conversationRecord(u"c_group_"_s + number, u"g_"_s + number, QDateTime::currentDateTimeUtc());
    record.insert(u"userId"_s, creator);
    QJsonObject info = record.value("info"_L1).toObject();
    info.insert(u"name"_s, body.value("name"_L1).toString());
    info.insert(u"userId"_s, creator);
    info.insert(u"members"_s, everyone);
    record.insert(u"info"_s, info);
    addConversation(record);
    return FakeResponse::envelope(200, u"success"_s, record);
}

FakeResponse FakeChatRoutes::joinByQrCode(const QJsonObject &request) const
{
    const QString conversationId = request.value("conversationId"_L1).toString();
    if (conversationId.isEmpty() || request.value("sharedUserId"_L1).toString().isEmpty())
        return FakeResponse::envelope(400, u"参数错误"_s);
    for (const QJsonObject &conversation : m_conversations) {
        if (conversation.value("info"_L1).toObject().value("objectId"_L1).toString() == conversationId)
            return FakeResponse::envelope(200, u"success"_s, conversation);
    }
    return FakeResponse::envelope(404, u"群聊不存在"_s);
}
