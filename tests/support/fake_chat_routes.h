#pragma once

#include "fake_chat_model.h"
#include "fake_response.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class FakeBrevantServer;
class FakeUserRoutes;
struct FakeRequest;

// The fake server's chat paths, answered {code 200, data} from a FakeChatModel
// for the requesting user (the session the "token" header names, else the
// "userId" header), unless a test scripts the path.
//
// Conversations:
// - "conversation/list" orders the user's records by "updatedAt", newest
//   first (equal times by "objectId"), keeps those after "endTime" and before
//   "startTime" (both bounds exclusive unless setInclusiveTimeBounds, each
//   only when the request has it) and
//   answers the first "pageSize" (20 when the request has none) as data.results.
// - "conversation/get" answers the user's record whose own id or info id is
//   the body's "conversationId" as data; 404 "会话不存在" otherwise.
// - "conversation/create" makes a group of the requesting user and the body's
//   "members", named by the body's "name" (FakeChatModel::createGroup), and
//   answers the creator's record; 400 without a list of member ids.
// - "conversation/joinByQrCode" makes the user a member of the group whose
//   info id is "conversationId" and answers their record; 404 "群聊不存在"
//   for an unknown group, 400 "参数错误" without "conversationId" or
//   "sharedUserId".
// Messages (the "conversationId" of a body is the conversation-info id):
// - "message/loadList" answers the user's messages of the conversation,
//   newest first, as data.array: a page of "pageSize" (20) before the cursor
//   "lastCreatedAt" and, on equal times, "lastObjectId" (the newest page when
//   "lastCreatedAt" is null).
// - "message/batchRead" marks the range "from" to "to" read (mode "range")
//   and announces the messages newly read (messagesRead).
// - "message/delete" hides "messageIds" from the user.
// - "message/revoke" recalls the user's own message; 404 "消息不存在", 403
//   "只能撤回自己的消息".
// - "message/readReceipts" answers {total, hasMore, readers} of a message,
//   "limit" readers after "offset".
// - "message/activeCall" answers {item} of the call going on, {} when none.
// - "message/pendingCalls" answers the waiting call messages later than
//   "sinceMs", in the order added, as data.items.
// - GET "message/search" with "conversation_id", "keyword" and "type"
//   answers the user's messages whose text holds the keyword and whose
//   content type is the type ("call": any call message) as data.array.
// - "report/submit" files the body as a report and answers {objectId}.
// Bodies that lack what a path needs get code 400.
//
// Every request stays in the server's own record (FakeBrevantServer::requestsTo).
class FakeChatRoutes : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kConversationListPath = "conversation/list";
    static constexpr auto kConversationGetPath = "conversation/get";
    static constexpr auto kCreateConversationPath = "conversation/create";
    static constexpr auto kJoinByQrCodePath = "conversation/joinByQrCode";
    static constexpr auto kLoadListPath = "message/loadList";
    static constexpr auto kBatchReadPath = "message/batchRead";
    static constexpr auto kDeleteMessagesPath = "message/delete";
    static constexpr auto kRevokePath = "message/revoke";
    static constexpr auto kReadReceiptsPath = "message/readReceipts";
    static constexpr auto kActiveCallPath = "message/activeCall";
    static constexpr auto kPendingCallsPath = "message/pendingCalls";
    static constexpr auto kSearchPath = "message/search";
    static constexpr auto kReportPath = "report/submit";

    // A conversation record as the server keeps it: the user's membership
    // `objectId` of the group conversation `infoId`, updated at `updatedAt`,
    // with nothing unread, not pinned, not muted. Tests add keys to it.
    static QJsonObject conversationRecord(const QString &objectId, const QString &infoId, const QDateTime &updatedAt);
    // A call signal message of `type` ("callInvite", "callHangup"...) sent
    // by "caller" in the conversation `conversationId`.
    static QJsonObject callMessage(const QString &objectId, const QString &conversationId, const QString &type,
                                   const QDateTime &createdAt);

    // Installs the routes on `server`, replacing earlier handlers of the same
    // paths. Names and avatars come from `accounts` when given.
    explicit FakeChatRoutes(FakeBrevantServer &server, const FakeUserRoutes *accounts = nullptr,
                            QObject *parent = nullptr);
    ~FakeChatRoutes() override;

    FakeChatModel &model() { return m_model; }
    const FakeChatModel &model() const { return m_model; }

    // A record every user reads as their own (FakeChatModel::addConversation).
    void addConversation(const QJsonObject &conversation) { m_model.addConversation(conversation); }
    // A call message waiting for its receiver; its "createdAt" is ISO-8601 text.
    void addPendingCall(const QJsonObject &message) { m_model.addPendingCall(message); }

    // Scripts: later requests to `path` (served here or not; POST unless it is
    // the search) get `reply` as it is, ...
    void setReply(const QString &path, const FakeResponse &reply);
    // ... the envelope {code} or {code, message}, in the clear (a 401 is
    // code 401), ...
    void failWith(const QString &path, int code, const std::optional<QString> &message = std::nullopt);
    // ... and their answer after `delay`, whichever it is.
    void setDelay(const QString &path, std::chrono::milliseconds delay);
    // Back to the model's answers without delay.
    void clearScript(const QString &path);
    // "conversation/list" takes its "startTime" and "endTime" as inclusive
    // bounds, as some servers do (records at a bound come again).
    void setInclusiveTimeBounds(bool inclusive) { m_inclusiveTimeBounds = inclusive; }

    // The bodies of the requests to `path` received so far, in order: parsed,
    // and as the text the client sealed (key order and null versus absent
    // keys show there).
    QList<QJsonObject> requestBodies(const QString &path) const;
    QList<QByteArray> requestTexts(const QString &path) const;

signals:
    // "message/batchRead" marked `messages` of `conversationId` read by
    // `readerId`; each as stored, with its "readCount". Emitted before the
    // request is answered.
    void messagesRead(const QString &readerId, const QString &conversationId, const QList<QJsonObject> &messages);

private:
    using Answer = FakeResponse (FakeChatRoutes::*)(const FakeRequest &request);
    struct Script
    {
        std::optional<FakeResponse> reply;
        std::chrono::milliseconds delay{0};
    };

    void route(const QString &path, Answer answer, const QString &method = QStringLiteral("POST"));
    QString requester(const FakeRequest &request) const;

    FakeResponse conversationList(const FakeRequest &request);
    FakeResponse conversationGet(const FakeRequest &request);
    FakeResponse createConversation(const FakeRequest &request);
    FakeResponse joinByQrCode(const FakeRequest &request);
    FakeResponse loadList(const FakeRequest &request);
    FakeResponse batchRead(const FakeRequest &request);
    FakeResponse deleteMessages(const FakeRequest &request);
    FakeResponse revoke(const FakeRequest &request);
    FakeResponse readReceipts(const FakeRequest &request);
    FakeResponse activeCall(const FakeRequest &request);
    FakeResponse pendingCalls(const FakeRequest &request);
    FakeResponse search(const FakeRequest &request);
    FakeResponse submitReport(const FakeRequest &request);
    FakeResponse unserved(const FakeRequest &request);

    FakeBrevantServer &m_server;
    FakeChatModel m_model;
    QHash<QString, Script> m_scripts;
    QHash<QString, QString> m_routed; // path -> method
    bool m_inclusiveTimeBounds = false;
};
