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
//   info id is "conversationId" and answers their record (one who is in it
//   already gets it as it is; one who left is back in status "normal"); 404
//   "群聊不存在" for an unknown group, 403 "群聊已解散" for a dismissed one,
//   403 "该群不允许扫码进群" when its "allowQrCodeJoin" is false, 400
//   "参数错误" without "conversationId" or "sharedUserId".
// - The paths below answer {code 200, message "success"} with no data unless
//   said, 400 "参数错误" for a body without a text "conversationId" or what
//   else the path needs, 404 "会话不存在" when the user has no record of the
//   conversation (named by either id) or its info is unknown, and 403
//   "群聊已解散" for a change of a dismissed group, delete and clear aside.
//   The group paths (join to dismiss) need the user among the info's
//   "members" (403 "不是群成员"); each of their changes moves "updatedAt" of
//   the info and of every record of the group to now, so an incremental
//   "conversation/list" hands the records out again (FakeChatModel has the
//   rules in full). The leader is the info's "leader" ("userId" without one).
// - "conversation/join" {members}: any member lists the ids not yet members;
//   each gets a record of their own, or theirs back in status "normal".
// - "conversation/leave" {members}: the user's own id leaves (the leader may
//   not: 403 "群主不能退出群聊"); the leader removes any other member, an
//   administrator those neither leader nor administrator, nobody else anyone
//   (403 "无权限"), all or nothing. Non-members are passed over. The removed
//   leave "members" and "admins"; their records stay, in status "leave".
// - "conversation/getMembers" answers the members' accounts as data, in the
//   order of the info's "members".
// - "conversation/update" {settings...} writes the entries over the user's own
//   record only, moving only its "updatedAt"; 400 for "objectId", "userId",
//   "status" or "deleteAt", or no entry at all.
// - "conversation/updateInfo" {settings...} writes the entries over the shared
//   info: "notice" ({objectId, text}, else 400), "allowQrCodeJoin" and
//   "onlyAdminCanRename" by the leader or an administrator only, "name" by
//   any member unless "onlyAdminCanRename" is true (403 "无权限"); 400 for
//   "objectId", "type", "status", "userId", "leader", "admins" or "members",
//   which other paths keep, or no entry at all.
// - "conversation/addAdmin" and "conversation/removeAdmin" {adminId}: the
//   leader only (403 "无权限") adds a member other than the leader to
//   "admins" or takes them out (400 "参数错误" for anyone else).
// - "conversation/transferOwner" {leader}: the leader only (403 "无权限")
//   hands the group to another member (400 "参数错误" for anyone else):
//   "leader" and "userId" become them, and they leave "admins".
// - "conversation/dismiss": the leader only (403 "无权限"); info "status"
//   becomes "dismissed".
// - "conversation/delete" removes the user's own record: "conversation/list"
//   and "get" no longer hand it to them; others keep theirs.
// - "conversation/clear" sets "deleteAt" of the user's record to now and hides
//   every message stored so far from the user.
// Messages (the "conversationId" of a body is the conversation-info id):
// - "message/loadList" answers the user's messages of the conversation,
//   newest first, as data.array: a page of "pageSize" (20) before the cursor
//   "lastCreatedAt" and, on equal times, "lastObjectId" (the newest page when
//   "lastCreatedAt" is null).
// - "message/batchRead" marks the range "from" to "to" read (mode "range")
//   and announces the messages newly read (messagesRead).
// - "message/delete" hides "messageIds" from the user and announces those
//   stored (messagesDeleted).
// - "message/revoke" recalls the user's own message and announces it
//   (messageRecalled); 404 "消息不存在", 403 "只能撤回自己的消息".
// - "message/readReceipts" answers {total, hasMore, readers} of a message,
//   "limit" readers after "offset" (refuseNextReadReceipts: once 500).
// - "message/activeCall" answers {item} of the call going on, {} when none.
// - "message/pendingCalls" answers the waiting call messages later than
//   "sinceMs", in the order added, as data.items.
// - GET "message/search" with "conversation_id", "keyword" and "type"
//   answers the user's messages whose text holds the keyword and whose
//   content type is the type ("call": any call message) as data.array.
// - "report/submit" files the body as a report and answers {objectId}.
// Bodies that lack what a path needs get code 400.
//
// The signals below announce changes the paths made; FakeMessageExchange
// pushes them on the sockets of those they concern.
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
    static constexpr auto kJoinPath = "conversation/join";
    static constexpr auto kLeavePath = "conversation/leave";
    static constexpr auto kGetMembersPath = "conversation/getMembers";
    static constexpr auto kUpdateConversationPath = "conversation/update";
    static constexpr auto kUpdateInfoPath = "conversation/updateInfo";
    static constexpr auto kAddAdminPath = "conversation/addAdmin";
    static constexpr auto kRemoveAdminPath = "conversation/removeAdmin";
    static constexpr auto kTransferOwnerPath = "conversation/transferOwner";
    static constexpr auto kDismissPath = "conversation/dismiss";
    static constexpr auto kDeleteConversationPath = "conversation/delete";
    static constexpr auto kClearConversationPath = "conversation/clear";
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

    // `count` readers "reader-001"... read a minute apart from `firstReadAt`,
    // named "成员1"...; every 8th has no nickname (nor an account), every 10th
    // no read time.
    static QList<FakeChatModel::Reader> sampleReaders(int count, const QDateTime &firstReadAt);
    // The next "message/readReceipts" request is answered 500 "获取已读成员失败".
    void refuseNextReadReceipts() { ++m_refusedReadReceipts; }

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
    // "message/revoke" recalled `message` (as stored) of `conversationId`,
    // which `userId` sent. Emitted before the request is answered.
    void messageRecalled(const QString &userId, const QString &conversationId, const QJsonObject &message,
                         const QString &requestToken);
    // The signals below, too, come before the request is answered, and only
    // for a change made.

    // "message/delete" hid `messageIds` (those of the body's that are stored)
    // of `conversationId` from `userId`.
    void messagesDeleted(const QString &userId, const QString &conversationId, const QStringList &messageIds,
                         const QString &requestToken);
    // "conversation/update" or "conversation/clear" changed `userId`'s own
    // record, or "conversation/delete" removed it: `record` as they read it
    // now, a removed one as they read it before with "status" "delete".
    void recordChanged(const QString &userId, const QJsonObject &record);
    // "conversation/updateInfo", "addAdmin", "removeAdmin", "transferOwner"
    // or "dismiss" changed the shared conversation `infoId`.
    void infoChanged(const QString &infoId);
    // "conversation/join", "leave" or "joinByQrCode" changed the "members"
    // of `infoId`, which listed `formerMembers` before.
    void membersChanged(const QString &infoId, const QStringList &formerMembers);

private:
    using Answer = FakeResponse (FakeChatRoutes::*)(const FakeRequest &request);
    using MembersChange = FakeChatModel::Change (FakeChatModel::*)(const QString &userId, const QString &id,
                                                                   const QStringList &memberIds);
    struct Script
    {
        std::optional<FakeResponse> reply;
        std::chrono::milliseconds delay{0};
    };

    void route(const QString &path, Answer answer, const QString &method = QStringLiteral("POST"));
    QString requester(const FakeRequest &request) const;
    // The info id of the conversation `userId` names by either id, and its
    // "members"; none when the user has no record of it.
    std::optional<std::pair<QString, QStringList>> membership(const QString &userId, const QString &id) const;
    // Answers `change`; one made announces the user's record of `id` as they read it now (recordChanged).
    FakeResponse announceRecord(const QString &userId, const QString &id, const FakeChatModel::Change &change);
    // Answers `change`; one made announces the info of `id` (infoChanged).
    FakeResponse announceInfo(const QString &userId, const QString &id, const FakeChatModel::Change &change);
    // When the members of the info in `before` differ from those it lists, announces it (membersChanged).
    void announceMembers(const std::optional<std::pair<QString, QStringList>> &before);

    FakeResponse conversationList(const FakeRequest &request);
    FakeResponse conversationGet(const FakeRequest &request);
    FakeResponse createConversation(const FakeRequest &request);
    FakeResponse joinByQrCode(const FakeRequest &request);
    FakeResponse join(const FakeRequest &request);
    FakeResponse leave(const FakeRequest &request);
    // A change of the body's "conversationId" with its "members".
    FakeResponse changeMembers(const FakeRequest &request, MembersChange change);
    // The body's "conversationId", and the requester.
    std::pair<QString, QString> requestedConversation(const FakeRequest &request) const;
    FakeResponse getMembers(const FakeRequest &request);
    FakeResponse updateConversation(const FakeRequest &request);
    FakeResponse updateInfo(const FakeRequest &request);
    FakeResponse addAdmin(const FakeRequest &request);
    FakeResponse removeAdmin(const FakeRequest &request);
    FakeResponse setAdmin(const FakeRequest &request, bool admin);
    FakeResponse transferOwner(const FakeRequest &request);
    FakeResponse dismiss(const FakeRequest &request);
    FakeResponse deleteConversation(const FakeRequest &request);
    FakeResponse clearConversation(const FakeRequest &request);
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
    int m_refusedReadReceipts = 0;
};
