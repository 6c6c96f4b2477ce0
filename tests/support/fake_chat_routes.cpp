/*
 * Plays the chat part of a fake server for tests. Handlers registered through route() check the
 * request body, work out which user is asking, let m_model decide, and wrap the outcome in an
 * envelope. Tests can put a script before a path, holding a canned reply, a delay or both, and
 * route() looks it up as each request arrives. Handlers that change the model emit a signal once
 * the change has gone through, and those reporting new members need a snapshot taken before the
 * model is touched. Refusals come back as the model's own code and message and emit nothing.
 */
#include "fake_chat_routes.h"

#include "core/models/iso_date_time.h"
#include "fake_brevant_server.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kDefaultConversationPageSize = 20;
constexpr int kDefaultHistoryPageSize = 20;
constexpr int kDefaultReadersPageSize = 50;

// The user of requests that name none, as conversationRecord() has it.
const auto kChatDefaultUser = u"u_self"_s;

// The time under `key`; the epoch for a record without a readable one.
IsoDateTime chatRecordTime(const QJsonObject &record, const QString &key)
{
    // The fallback keeps such a record comparable, so the newest-first sort of conversationList()
    // can still place it.
    return IsoDateTime::parse(record.value(key).toString()).value_or(IsoDateTime());
}

// A bound the request may carry: none when absent or null, an error reply when unreadable.
std::optional<IsoDateTime> chatRequestBound(const QJsonObject &request, const QString &key, bool *unreadable)
{
    const QJsonValue value = request.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    const auto time = IsoDateTime::parse(value.toString());
    // The flag is set but not cleared here, so one flag can collect the result of several bounds.
    // The caller has to start it at false, and must check it, since the returned nullopt looks the
    // same as an absent bound.
    if (!time) *unreadable = true;
    return time;
}

QJsonArray chatArray(const QList<QJsonObject> &records)
{
    QJsonArray array;
    for (const QJsonObject &record : records)
        array.append(record);
    return array;
}

// Callers with nothing to hand back leave the data undefined, which is distinct from a JSON null.
FakeResponse chatSuccess(const QJsonValue &data = QJsonValue::Undefined)
{
    return FakeResponse::envelope(200, u"success"_s, data);
}

FakeResponse chatBadRequest(const QString &message = u"参数错误"_s)
{
    return FakeResponse::envelope(400, message);
}

QString chatText(const QJsonObject &body, QLatin1StringView key)
{
    // A missing key and a value that is not a string both read as an empty string, so one
    // isEmpty() check in a handler refuses absent, mistyped and empty fields alike.
    return body.value(key).toString();
}

// {createdAt, objectId} of one end of a read range.
std::optional<std::pair<IsoDateTime, QString>> chatRangeEnd(const QJsonObject &body, QLatin1StringView key)
{
    // A missing or mistyped end becomes an empty object here and then fails the id check below, so
    // it needs no test of its own.
    const QJsonObject end = body.value(key).toObject();
    const auto time = IsoDateTime::parse(end.value("createdAt"_L1).toString());
    const QString id = end.value("objectId"_L1).toString();
    if (!time || id.isEmpty()) return std::nullopt;
    return std::pair{*time, id};
}

// The "members" of a body: a non-empty list of user ids.
std::optional<QStringList> chatMemberIds(const QJsonObject &body)
{
    const QJsonArray members = body.value("members"_L1).toArray();
    QStringList ids;
    for (const QJsonValue &member : members) {
        // One unusable entry refuses the whole list, so the model is not asked for a partial
        // change. Duplicates are passed on as they came.
        if (member.toString().isEmpty()) return std::nullopt;
        ids.append(member.toString());
    }
    if (ids.isEmpty()) return std::nullopt;
    return ids;
}

// The entries of a settings body other than "conversationId"; none when one
// of them is a key that other paths keep, or there are none.
std::optional<QJsonObject> chatSettings(QJsonObject body, std::initializer_list<QLatin1StringView> keptKeys)
{
    // The body is taken by value, so the removal leaves the caller's copy alone. For example,
    // {"conversationId": "c1", "name": "n"} yields {"name": "n"}, while {"conversationId": "c1"}
    // alone yields none.
    body.remove("conversationId"_L1);
    // Mere presence counts: a kept key refuses the whole body even when its value is null, and the
    // permitted entries beside it are not applied either.
    for (const QLatin1StringView key : keptKeys)
        if (body.contains(key)) return std::nullopt;
    if (body.isEmpty()) return std::nullopt;
    return body;
}

FakeResponse chatAnswer(const FakeChatModel::Change &change)
{
    // A Change that holds a value is a refusal and an empty one means success, so in this class
    // the success branch reads "if (!change)".
    return change ? FakeResponse::envelope(change->code, change->message) : chatSuccess();
}

// The info id and "members" of the shared conversation `infoId`; none when it is unknown.
std::optional<std::pair<QString, QStringList>> chatInfoMembers(const FakeChatModel &model, const QString &infoId)
{
    if (!model.info(infoId)) return std::nullopt;
    // The pair holds its own list, so a snapshot taken before a change can be compared with the
    // list after it.
    return std::pair{infoId, model.memberIds(infoId)};
}

bool isChatCallMessage(const QJsonObject &message)
{
    // Matches by prefix, so a type counts as a call when it is "call" or begins with it.
    return message.value("content"_L1).toObject().value("type"_L1).toString().startsWith("call"_L1);
}
} // namespace

// Registers the handlers by path. A path absent from this list gets a route only when a test
// scripts it through setReply() or setDelay().
FakeChatRoutes::FakeChatRoutes(FakeBrevantServer &server, const FakeUserRoutes *accounts, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_model(accounts)
{
    const auto path = [](const char *name) { return QString::fromLatin1(name); };
    route(path(kConversationListPath), &FakeChatRoutes::conversationList);
    route(path(kConversationGetPath), &FakeChatRoutes::conversationGet);
    route(path(kCreateConversationPath), &FakeChatRoutes::createConversation);
    route(path(kJoinByQrCodePath), &FakeChatRoutes::joinByQrCode);
    route(path(kJoinPath), &FakeChatRoutes::join);
    route(path(kLeavePath), &FakeChatRoutes::leave);
    route(path(kGetMembersPath), &FakeChatRoutes::getMembers);
    route(path(kUpdateConversationPath), &FakeChatRoutes::updateConversation);
    route(path(kUpdateInfoPath), &FakeChatRoutes::updateInfo);
    route(path(kAddAdminPath), &FakeChatRoutes::addAdmin);
    route(path(kRemoveAdminPath), &FakeChatRoutes::removeAdmin);
    route(path(kTransferOwnerPath), &FakeChatRoutes::transferOwner);
    route(path(kDismissPath), &FakeChatRoutes::dismiss);
    route(path(kDeleteConversationPath), &FakeChatRoutes::deleteConversation);
    route(path(kClearConversationPath), &FakeChatRoutes::clearConversation);
    route(path(kLoadListPath), &FakeChatRoutes::loadList);
    route(path(kBatchReadPath), &FakeChatRoutes::batchRead);
    route(path(kDeleteMessagesPath), &FakeChatRoutes::deleteMessages);
    route(path(kRevokePath), &FakeChatRoutes::revoke);
    route(path(kReadReceiptsPath), &FakeChatRoutes::readReceipts);
    route(path(kActiveCallPath), &FakeChatRoutes::activeCall);
    route(path(kPendingCallsPath), &FakeChatRoutes::pendingCalls);
    // The one GET among these routes: search() takes its parameters from the query string, while
    // the others rely on route()'s default method and read a JSON body.
    route(path(kSearchPath), &FakeChatRoutes::search, u"GET"_s);
    route(path(kReportPath), &FakeChatRoutes::submitReport);
}

FakeChatRoutes::~FakeChatRoutes() = default;

// Builds a group as the default user sees it. The user's own part comes from userRecord(), and the
// shared part sits under "info" with a separate id, which also serves as the group's name. The one
// time given is used for creation and update, and the default user is the only member.
QJsonObject FakeChatRoutes::conversationRecord(const QString &objectId, const QString &infoId,
                                               const QDateTime &updatedAt)
{
    const QString time = IsoDateTime::fromDateTime(updatedAt).toString();
    QJsonObject record = FakeChatModel::userRecord(objectId, kChatDefaultUser, u"group"_s, time);
    record.insert(u"info"_s, QJsonObject{{u"objectId"_s, infoId},
                                         {u"createdAt"_s, time},
                                         {u"updatedAt"_s, time},
                                         {u"userId"_s, kChatDefaultUser},
                                         {u"name"_s, infoId},
                                         {u"status"_s, u"normal"_s},
                                         {u"type"_s, u"group"_s},
                                         {u"members"_s, QJsonArray{kChatDefaultUser}}});
    return record;
}

// Builds a voice call message sent by the user "caller". The type has to begin with "call" for
// search() to find the message under its "call" filter.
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

void FakeChatRoutes::setReply(const QString &path, const FakeResponse &reply)
{
    // Scripts are consulted only inside a handler made by route(), so a path without one is given
    // the unserved() handler first. A path that is already routed keeps its handler and method.
    if (!m_routed.contains(path)) route(path, &FakeChatRoutes::unserved);
    m_scripts[path].reply = reply;
}

void FakeChatRoutes::failWith(const QString &path, int code, const std::optional<QString> &message)
{
    QJsonObject envelope{{u"code"_s, code}};
    // Without a message the key is left out altogether, which lets a test tell a missing message
    // from an empty one.
    if (message) envelope.insert(u"message"_s, *message);
    FakeResponse reply = FakeResponse::json(envelope);
    // In the clear: a sealed reply without data is read as it stands anyway.
    reply.encrypt = false;
    setReply(path, reply);
}

void FakeChatRoutes::setDelay(const QString &path, std::chrono::milliseconds delay)
{
    // Registered for the same reason as in setReply(). With only a delay set, the path's usual
    // handler still produces the reply and just its delivery is held back.
    if (!m_routed.contains(path)) route(path, &FakeChatRoutes::unserved);
    m_scripts[path].delay = delay;
}

void FakeChatRoutes::clearScript(const QString &path)
{
    // Drops the canned reply and the delay together, but the route stays: a path registered only
    // for its script answers with the 404 of unserved() from then on.
    m_scripts.remove(path);
}

QList<QJsonObject> FakeChatRoutes::requestBodies(const QString &path) const
{
    QList<QJsonObject> bodies;
    for (const FakeRequest &request : m_server.requestsTo(path))
        bodies.append(request.json().toObject());
    return bodies;
}

QList<QByteArray> FakeChatRoutes::requestTexts(const QString &path) const
{
    QList<QByteArray> texts;
    for (const FakeRequest &request : m_server.requestsTo(path))
        texts.append(request.decryptedBody.value_or(request.body));
    return texts;
}

void FakeChatRoutes::route(const QString &path, Answer answer, const QString &method)
{
    m_routed.insert(path, method);
    // The handler stays with the server and may be called after this object is gone. The QPointer
    // is null by then, and the handler answers 404 without touching a dead object.
    m_server.on(method, path, [self = QPointer(this), path, answer](const FakeRequest &request) {
        if (!self) return FakeResponse::json(QJsonObject(), 404);
        // Looked up for each request, so a script set after registration takes effect at once. It
        // is a copy, so slots that change the scripts while the handler emits signals cannot
        // disturb this reply.
        const Script script = self->m_scripts.value(path);
        // A canned reply replaces the handler entirely: the model stays unchanged and no signals
        // are emitted.
        FakeResponse response = script.reply ? *script.reply : (self->*answer)(request);
        // The longer delay wins and they are not added up: a reply with 500 ms under a script of
        // 200 ms waits 500 ms.
        response.delay = std::max(response.delay, script.delay);
        return response;
    });
}

QString FakeChatRoutes::requester(const FakeRequest &request) const
{
    // A known session decides the user, whatever the "userId" header says. The header counts only
    // without a session, and the default user stands in when both are missing.
    if (const auto session = m_server.session(request.header("token"))) return session->userId;
    const QString userId = request.header("userId");
    return userId.isEmpty() ? kChatDefaultUser : userId;
}

FakeResponse FakeChatRoutes::unserved(const FakeRequest &request)
{
    return FakeResponse::envelope(404, u"No chat route for "_s + request.apiPath());
}

FakeResponse FakeChatRoutes::conversationList(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    bool unreadable = false;
    // Despite the names, startTime is the newer limit and endTime the older one, since the list
    // runs from newest to oldest: the records kept lie before startTime and after endTime.
    const auto startTime = chatRequestBound(body, u"startTime"_s, &unreadable);
    const auto endTime = chatRequestBound(body, u"endTime"_s, &unreadable);
    if (unreadable) return chatBadRequest(u"时间格式错误"_s);
    const int pageSize = body.value("pageSize"_L1).toInt(kDefaultConversationPageSize);

    QList<QJsonObject> matching;
    for (const QJsonObject &conversation : m_model.conversationsOf(requester(request))) {
        const IsoDateTime updatedAt = chatRecordTime(conversation, u"updatedAt"_s);
        // Written as skip conditions. With startTime 12:00, a record updated at exactly 12:00 is
        // skipped by default and kept when m_inclusiveTimeBounds is set; the endTime line treats
        // its own limit the same way.
        if (startTime && (m_inclusiveTimeBounds ? *startTime < updatedAt : !(updatedAt < *startTime))) continue;
        if (endTime && (m_inclusiveTimeBounds ? updatedAt < *endTime : !(updatedAt > *endTime))) continue;
        matching.append(conversation);
    }
    // Newest first, with the smaller id first among equal times, so the page cut below falls in
    // the same place on repeated requests.
    std::stable_sort(matching.begin(), matching.end(), [](const QJsonObject &a, const QJsonObject &b) {
        const IsoDateTime aTime = chatRecordTime(a, u"updatedAt"_s);
        const IsoDateTime bTime = chatRecordTime(b, u"updatedAt"_s);
        if (aTime != bTime) return aTime > bTime;
        return a.value("objectId"_L1).toString() < b.value("objectId"_L1).toString();
    });
    // A negative length would make mid() return the whole list, so a negative page size is raised
    // to 0 and gives an empty page.
    return chatSuccess(QJsonObject{{u"results"_s, chatArray(matching.mid(0, std::max(pageSize, 0)))}});
}

FakeResponse FakeChatRoutes::conversationGet(const FakeRequest &request)
{
    const QString id = chatText(request.json().toObject(), "conversationId"_L1);
    if (id.isEmpty()) return chatBadRequest();
    // Looked up through the requesting user, so the reply is that user's own record of the
    // conversation.
    const auto conversation = m_model.conversationOf(requester(request), id);
    if (!conversation) return FakeResponse::envelope(404, u"会话不存在"_s);
    return chatSuccess(*conversation);
}

FakeResponse FakeChatRoutes::createConversation(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    const QJsonValue members = body.value("members"_L1);
    // Looser than chatMemberIds(): the array must be there, but an empty one, or one with empty
    // ids, is passed on to createGroup().
    if (!members.isArray()) return chatBadRequest(u"缺少成员"_s);
    QStringList memberIds;
    for (const QJsonValue &member : members.toArray()) {
        if (!member.isString()) return chatBadRequest(u"成员格式错误"_s);
        memberIds.append(member.toString());
    }
    return chatSuccess(m_model.createGroup(requester(request), memberIds, chatText(body, "name"_L1)));
}

FakeResponse FakeChatRoutes::joinByQrCode(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    const QString conversationId = chatText(body, "conversationId"_L1);
    // The sharing user must be named, but the id is only checked for presence and goes no further.
    if (conversationId.isEmpty() || chatText(body, "sharedUserId"_L1).isEmpty()) return chatBadRequest();
    // The id in this request is looked up directly as the shared info id, not through a record of
    // the requesting user as changeMembers() does. The snapshot has to precede joinGroup(), or
    // there would be no old list to compare with.
    const auto before = chatInfoMembers(m_model, conversationId);
    const auto joined = m_model.joinGroup(requester(request), conversationId);
    if (const auto *refused = std::get_if<FakeChatModel::Refusal>(&joined)) return chatAnswer(*refused);
    announceMembers(before);
    return chatSuccess(std::get<QJsonObject>(joined));
}

FakeResponse FakeChatRoutes::join(const FakeRequest &request)
{
    return changeMembers(request, &FakeChatModel::invite);
}

FakeResponse FakeChatRoutes::leave(const FakeRequest &request)
{
    return changeMembers(request, &FakeChatModel::removeMembers);
}

// Shared body of join() and leave(), which differ only in the model method they pass in.
FakeResponse FakeChatRoutes::changeMembers(const FakeRequest &request, MembersChange change)
{
    const QJsonObject body = request.json().toObject();
    const QString conversationId = chatText(body, "conversationId"_L1);
    const auto members = chatMemberIds(body);
    if (conversationId.isEmpty() || !members) return chatBadRequest();
    const QString userId = requester(request);
    // Taken before the change for two reasons: the old member list is needed for comparison, and
    // the info id is found through the requester's record, which a user who removes themselves may
    // no longer have.
    const auto before = membership(userId, conversationId);
    const FakeChatModel::Change outcome = (m_model.*change)(userId, conversationId, *members);
    if (!outcome) announceMembers(before);
    return chatAnswer(outcome);
}

std::pair<QString, QString> FakeChatRoutes::requestedConversation(const FakeRequest &request) const
{
    // The conversation id comes first and the user id second. Both are strings, so a swap at a
    // call site would still compile.
    return {chatText(request.json().toObject(), "conversationId"_L1), requester(request)};
}

std::optional<std::pair<QString, QStringList>> FakeChatRoutes::membership(const QString &userId,
                                                                          const QString &id) const
{
    const auto record = m_model.conversationOf(userId, id);
    if (!record) return std::nullopt;
    // Goes from the user's own record to the shared conversation through the id under "info", as
    // the two have separate ids.
    return chatInfoMembers(m_model, record->value("info"_L1).toObject().value("objectId"_L1).toString());
}

// The model call is an argument, so it has finished before this body runs, and the record read
// here is the updated one. If the user has no such record, the reply still goes out but no signal
// does.
FakeResponse FakeChatRoutes::announceRecord(const QString &userId, const QString &id,
                                            const FakeChatModel::Change &change)
{
    if (!change) {
        if (const auto record = m_model.conversationOf(userId, id)) emit recordChanged(userId, *record);
    }
    return chatAnswer(change);
}

FakeResponse FakeChatRoutes::announceInfo(const QString &userId, const QString &id, const FakeChatModel::Change &change)
{
    if (!change) {
        // The signal carries the shared info id, not the conversation id the request used, because
        // the change concerns the whole group.
        if (const auto group = membership(userId, id)) emit infoChanged(group->first);
    }
    return chatAnswer(change);
}

void FakeChatRoutes::announceMembers(const std::optional<std::pair<QString, QStringList>> &before)
{
    if (!before) return;
    const auto after = chatInfoMembers(m_model, before->first);
    // An accepted change that leaves the list as it was emits nothing. The signal carries the old
    // list, so receivers can still reach members who were just removed and take the current list
    // from the model. The comparison includes the order of the ids.
    if (after && after->second != before->second) emit membersChanged(before->first, before->second);
}

FakeResponse FakeChatRoutes::getMembers(const FakeRequest &request)
{
    const QString conversationId = chatText(request.json().toObject(), "conversationId"_L1);
    if (conversationId.isEmpty()) return chatBadRequest();
    const auto members = m_model.groupMembers(requester(request), conversationId);
    if (const auto *refused = std::get_if<FakeChatModel::Refusal>(&members)) return chatAnswer(*refused);
    return chatSuccess(chatArray(std::get<QList<QJsonObject>>(members)));
}

FakeResponse FakeChatRoutes::updateConversation(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    const QString conversationId = chatText(body, "conversationId"_L1);
    // These keys identify the record or mark its deletion, so a settings request may not carry
    // them.
    const auto settings = chatSettings(body, {"objectId"_L1, "userId"_L1, "status"_L1, "deleteAt"_L1});
    if (conversationId.isEmpty() || !settings) return chatBadRequest();
    const QString userId = requester(request);
    return announceRecord(userId, conversationId, m_model.updateRecord(userId, conversationId, *settings));
}

FakeResponse FakeChatRoutes::updateInfo(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    const QString conversationId = chatText(body, "conversationId"_L1);
    // Owner, admins and members have handlers of their own that go through separate model methods;
    // refusing the keys here keeps a plain settings request from bypassing those.
    const auto settings = chatSettings(
        body, {"objectId"_L1, "type"_L1, "status"_L1, "userId"_L1, "leader"_L1, "admins"_L1, "members"_L1});
    if (conversationId.isEmpty() || !settings) return chatBadRequest();
    if (settings->contains("notice"_L1)) {
        const QJsonObject notice = settings->value("notice"_L1).toObject();
        // The notice needs an id that is not empty and a text that is a string, though the text
        // itself may be empty. A notice that is not an object reads as an empty one and is refused
        // here.
        if (chatText(notice, "objectId"_L1).isEmpty() || !notice.value("text"_L1).isString()) return chatBadRequest();
    }
    const QString userId = requester(request);
    return announceInfo(userId, conversationId, m_model.updateInfo(userId, conversationId, *settings));
}

FakeResponse FakeChatRoutes::addAdmin(const FakeRequest &request)
{
    return setAdmin(request, true);
}

FakeResponse FakeChatRoutes::removeAdmin(const FakeRequest &request)
{
    return setAdmin(request, false);
}

// Two users are involved: adminId is the one whose role changes, and the requester is the one the
// model judges.
FakeResponse FakeChatRoutes::setAdmin(const FakeRequest &request, bool admin)
{
    const QJsonObject body = request.json().toObject();
    const QString conversationId = chatText(body, "conversationId"_L1);
    const QString adminId = chatText(body, "adminId"_L1);
    if (conversationId.isEmpty() || adminId.isEmpty()) return chatBadRequest();
    const QString userId = requester(request);
    return announceInfo(userId, conversationId, m_model.setAdmin(userId, conversationId, adminId, admin));
}

FakeResponse FakeChatRoutes::transferOwner(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    const QString conversationId = chatText(body, "conversationId"_L1);
    const QString leader = chatText(body, "leader"_L1);
    if (conversationId.isEmpty() || leader.isEmpty()) return chatBadRequest();
    const QString userId = requester(request);
    return announceInfo(userId, conversationId, m_model.transferOwner(userId, conversationId, leader));
}

FakeResponse FakeChatRoutes::dismiss(const FakeRequest &request)
{
    const auto [conversationId, userId] = requestedConversation(request);
    if (conversationId.isEmpty()) return chatBadRequest();
    return announceInfo(userId, conversationId, m_model.dismiss(userId, conversationId));
}

FakeResponse FakeChatRoutes::deleteConversation(const FakeRequest &request)
{
    const auto [conversationId, userId] = requestedConversation(request);
    if (conversationId.isEmpty()) return chatBadRequest();
    // Copied before the removal, because the signal needs the record's content after the model has
    // let go of it.
    auto removed = m_model.conversationOf(userId, conversationId);
    const FakeChatModel::Change change = m_model.removeRecord(userId, conversationId);
    if (!change && removed) {
        // The status is changed on the copy alone, to tell receivers of recordChanged that this
        // record is gone.
        removed->insert(u"status"_s, u"delete"_s);
        emit recordChanged(userId, *removed);
    }
    return chatAnswer(change);
}

FakeResponse FakeChatRoutes::clearConversation(const FakeRequest &request)
{
    const auto [conversationId, userId] = requestedConversation(request);
    if (conversationId.isEmpty()) return chatBadRequest();
    return announceRecord(userId, conversationId, m_model.clearHistory(userId, conversationId));
}

FakeResponse FakeChatRoutes::loadList(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    const QString conversationId = chatText(body, "conversationId"_L1);
    if (conversationId.isEmpty()) return chatBadRequest();
    bool unreadable = false;
    const auto lastCreatedAt = chatRequestBound(body, u"lastCreatedAt"_s, &unreadable);
    if (unreadable) return chatBadRequest(u"时间格式错误"_s);
    const QString lastObjectId = chatText(body, "lastObjectId"_L1);
    const int pageSize = body.value("pageSize"_L1).toInt(kDefaultHistoryPageSize);

    // Strictly before the cursor: an earlier time, or on the cursor's own time a smaller id.
    std::optional<std::pair<IsoDateTime, QString>> before;
    // The object id counts only beside a time. A request with lastObjectId but no lastCreatedAt is
    // treated as one for the first page.
    if (lastCreatedAt) before = std::pair{*lastCreatedAt, lastObjectId};
    const QList<QJsonObject> page = m_model.messagePage(requester(request), conversationId, before, pageSize);
    return chatSuccess(QJsonObject{{u"array"_s, chatArray(page)}});
}

FakeResponse FakeChatRoutes::batchRead(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    const QString conversationId = chatText(body, "conversationId"_L1);
    const auto from = chatRangeEnd(body, "from"_L1);
    const auto to = chatRangeEnd(body, "to"_L1);
    if (conversationId.isEmpty() || chatText(body, "mode"_L1) != "range"_L1 || !from || !to) return chatBadRequest();
    const QString readerId = requester(request);
    const QList<QJsonObject> read =
        m_model.markRead(readerId, conversationId, from->first, from->second, to->first, to->second);
    // A range in which markRead() reports nothing is still a success with count 0, but emits no
    // signal.
    if (!read.isEmpty()) emit messagesRead(readerId, conversationId, read);
    return chatSuccess(QJsonObject{{u"count"_s, read.size()}});
}

FakeResponse FakeChatRoutes::deleteMessages(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    const QString conversationId = chatText(body, "conversationId"_L1);
    const QJsonValue ids = body.value("messageIds"_L1);
    if (conversationId.isEmpty() || !ids.isArray()) return chatBadRequest();
    QStringList messageIds;
    for (const QJsonValue &id : ids.toArray()) {
        if (!id.isString()) return chatBadRequest();
        messageIds.append(id.toString());
    }
    const QString userId = requester(request);
    // The reply is the same success whether or not something was hidden; only the ids the model
    // reports back reach the signal. The token goes along so that receivers can tell which session
    // made the request.
    const QStringList hidden = m_model.deleteFor(userId, conversationId, messageIds);
    if (!hidden.isEmpty()) emit messagesDeleted(userId, conversationId, hidden, request.header("token"));
    return chatSuccess();
}

FakeResponse FakeChatRoutes::revoke(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    const QString messageId = chatText(body, "messageId"_L1);
    const QString conversationId = chatText(body, "conversationId"_L1);
    if (messageId.isEmpty() || conversationId.isEmpty()) return chatBadRequest();
    const QString userId = requester(request);
    switch (m_model.revoke(userId, conversationId, messageId)) {
    case FakeChatModel::Revoke::revoked:
        // The message is read after the revocation, so receivers get its new state. Dereferencing
        // the result relies on the model keeping a message it has just revoked.
        emit messageRecalled(userId, conversationId, *m_model.message(conversationId, messageId),
                             request.header("token"));
        return chatSuccess();
    case FakeChatModel::Revoke::unknownMessage:
        return FakeResponse::envelope(404, u"消息不存在"_s);
    // Leaves the switch for the 403 reply below, which also gives the function a return after the
    // last case.
    case FakeChatModel::Revoke::notSender:
        break;
    }
    return FakeResponse::envelope(403, u"只能撤回自己的消息"_s);
}

FakeResponse FakeChatRoutes::readReceipts(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    const QString conversationId = chatText(body, "conversationId"_L1);
    const QString messageId = chatText(body, "messageId"_L1);
    if (!m_model.message(conversationId, messageId)) return FakeResponse::envelope(404, u"消息不存在"_s);
    // Lets tests make a set number of requests fail: with 2, the next two get a 500 and the third
    // is answered. The message check comes first, so an unknown message does not use up a failure,
    // whereas a request with a bad limit does.
    if (m_refusedReadReceipts > 0) {
        --m_refusedReadReceipts;
        return FakeResponse::envelope(500, u"获取已读成员失败"_s);
    }
    const int limit = body.value("limit"_L1).toInt(kDefaultReadersPageSize);
    const int offset = body.value("offset"_L1).toInt(0);
    if (limit < 0 || offset < 0) return chatBadRequest();

    const QList<FakeChatModel::Reader> readers = m_model.readers(conversationId, messageId);
    QJsonArray page;
    // An offset past the end gives an empty page, not an error, and so does a limit of 0.
    for (const FakeChatModel::Reader &reader : readers.mid(offset, limit)) {
        const QJsonObject user = m_model.userJson(reader.userId);
        QJsonObject entry{{u"userId"_s, reader.userId},
                          {u"nickname"_s, reader.nickname.value_or(user.value("nickname"_L1).toString())},
                          {u"avatar"_s, user.value("avatar"_L1).toString()}};
        // A reader without a known time is listed without the key, not with an empty or null
        // value.
        if (reader.readAt) entry.insert(u"readAt"_s, reader.readAt->toString());
        page.append(entry);
    }
    return chatSuccess(QJsonObject{{u"total"_s, readers.size()},
                                   {u"hasMore"_s, qsizetype(offset) + limit < readers.size()},
                                   {u"readers"_s, page}});
}

// Makes readers with regular gaps, so lists show the incomplete cases too: each 8th has no
// nickname and each 10th no read time, which leaves number 40 with neither. A count of 0 or less
// gives an empty list.
QList<FakeChatModel::Reader> FakeChatRoutes::sampleReaders(int count, const QDateTime &firstReadAt)
{
    QList<FakeChatModel::Reader> readers;
    for (int i = 1; i <= count; ++i) {
        // Padding to three digits keeps the ids in numeric order when sorted as text, up to
        // reader-999.
        FakeChatModel::Reader reader{.userId = u"reader-%1"_s.arg(i, 3, 10, QChar(u'0')), .readAt = {}, .nickname = {}};
        if (i % 8 != 0) reader.nickname = u"成员%1"_s.arg(i);
        // Read times are a minute apart, starting at firstReadAt: reader 3 comes 120 seconds after
        // it.
        if (i % 10 != 0) reader.readAt = IsoDateTime::fromDateTime(firstReadAt.addSecs(60 * (i - 1)));
        readers.append(reader);
    }
    return readers;
}

FakeResponse FakeChatRoutes::activeCall(const FakeRequest &request)
{
    const QString conversationId = chatText(request.json().toObject(), "conversationId"_L1);
    if (conversationId.isEmpty()) return chatBadRequest();
    const auto call = m_model.activeCall(conversationId);
    // Without a call the data is an empty object, so clients see a missing "item" and not a null
    // one.
    return chatSuccess(call ? QJsonObject{{u"item"_s, *call}} : QJsonObject());
}

FakeResponse FakeChatRoutes::pendingCalls(const FakeRequest &request)
{
    const QJsonValue since = request.json().toObject().value("sinceMs"_L1);
    // The value has to be a JSON number; digits in a string are refused. It is read as 64 bits
    // below, because milliseconds since the epoch do not fit into an int.
    if (!since.isDouble()) return chatBadRequest(u"缺少 sinceMs"_s);
    return chatSuccess(QJsonObject{{u"items"_s, chatArray(m_model.pendingCallsSince(since.toInteger()))}});
}

FakeResponse FakeChatRoutes::search(const FakeRequest &request)
{
    // Full decoding turns percent escapes back into characters, so a keyword that is not ASCII can
    // match the message text.
    const QString conversationId = request.query.queryItemValue(u"conversation_id"_s, QUrl::FullyDecoded);
    if (conversationId.isEmpty()) return chatBadRequest();
    const QString keyword = request.query.queryItemValue(u"keyword"_s, QUrl::FullyDecoded);
    const QString type = request.query.queryItemValue(u"type"_s, QUrl::FullyDecoded);

    QList<QJsonObject> found;
    for (const QJsonObject &message : m_model.messagesOf(requester(request), conversationId)) {
        const QJsonObject content = message.value("content"_L1).toObject();
        // An empty keyword or type switches its filter off; when both are given, a message must
        // pass both. The keyword match is case-sensitive.
        if (!keyword.isEmpty() && !chatText(content, "text"_L1).contains(keyword)) continue;
        // The type "call" stands for the whole family recognised by isChatCallMessage(), while
        // other types must match exactly.
        if (!type.isEmpty() && (type == "call"_L1 ? !isChatCallMessage(message) : chatText(content, "type"_L1) != type))
            continue;
        found.append(message);
    }
    return chatSuccess(QJsonObject{{u"array"_s, chatArray(found)}});
}

FakeResponse FakeChatRoutes::submitReport(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    // Only these three fields are required, but the whole body is handed to the model, so further
    // fields reach the stored report's method as well.
    for (const auto key : {"targetType"_L1, "targetId"_L1, "reason"_L1})
        if (chatText(body, key).isEmpty()) return chatBadRequest();
    return chatSuccess(QJsonObject{{u"objectId"_s, m_model.addReport(requester(request), body)}});
}
