#pragma once

#include "fake_response.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class FakeBrevantServer;
struct FakeRequest;

// The fake server's chat lists: POST "conversation/list" and
// "message/pendingCalls", answered {code 200, data} from the records added
// here, or with the reply scripted for the path.
//
// "conversation/list" orders the stored conversations by "updatedAt", newest
// first (equal times by "objectId"), keeps those after "endTime" and before
// "startTime" (both bounds exclusive, each only when the request has it) and
// answers the first "pageSize" of them (20 when the request has none) as
// data.results.
//
// "conversation/joinByQrCode" answers the stored conversation whose
// info."objectId" is the request's "conversationId" (the user's own record of
// the group) as data; code 404 "群聊不存在" for an unknown group and code 400
// "参数错误" when "conversationId" or "sharedUserId" is missing or empty.
//
// "message/pendingCalls" answers the stored call messages whose "createdAt" is
// later than the request's "sinceMs", in the order they were added, as
// data.items.
//
// "conversation/create" makes a group of the requesting user (the "userId"
// header) and the body's "members", named by the body's "name", stores it
// for the list and answers the creator's record of it as data: objectId
// "c_group_<n>", conversation-info id "g_<n>", n counting from 1. A body
// without a list of member ids is refused with code 400.
//
// Every request stays in the server's own record (FakeBrevantServer::requestsTo).
class FakeChatRoutes : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kConversationListPath = "conversation/list";
    static constexpr auto kPendingCallsPath = "message/pendingCalls";
    static constexpr auto kJoinByQrCodePath = "conversation/joinByQrCode";

    // A conversation record as the server keeps it: the user's membership
    // `objectId` of the group conversation `infoId`, updated at `updatedAt`,
    // with nothing unread, not pinned, not muted. Tests add keys to it.
    static QJsonObject conversationRecord(const QString &objectId, const QString &infoId, const QDateTime &updatedAt);
    // A call signal message of `type` ("callInvite", "callHangup"...) sent
    // by "caller" in the conversation `conversationId`.
    static QJsonObject callMessage(const QString &objectId, const QString &conversationId, const QString &type,
                                   const QDateTime &createdAt);

    // Installs the routes on `server`, replacing earlier handlers of the same paths.
    explicit FakeChatRoutes(FakeBrevantServer &server, QObject *parent = nullptr);
    ~FakeChatRoutes() override;

    // Stores a conversation record as the list hands it out; one with the same
    // "objectId" is replaced. Its "updatedAt" is ISO-8601 text.
    void addConversation(const QJsonObject &conversation);
    // Stores a call message; its "createdAt" is ISO-8601 text.
    void addPendingCall(const QJsonObject &message);
    // Later requests to `path` (one of the three above) get `reply` as it is.
    void setReply(const QString &path, const FakeResponse &reply);

    // The JSON bodies of the requests to `path` received so far, opened, in order.
    QList<QJsonObject> requestBodies(const QString &path) const;

private:
    using Answer = FakeResponse (FakeChatRoutes::*)(const QJsonObject &request) const;
    void route(const QString &path, Answer answer);
    FakeResponse conversationList(const QJsonObject &request) const;
    FakeResponse pendingCalls(const QJsonObject &request) const;
    FakeResponse joinByQrCode(const QJsonObject &request) const;

    FakeBrevantServer &m_server;
    QList<QJsonObject> m_conversations;
    QList<QJsonObject> m_pendingCalls;
    QHash<QString, FakeResponse> m_replies;

    // Group creation.
public:
    static constexpr auto kCreateConversationPath = "conversation/create";

private:
    FakeResponse createConversation(const FakeRequest &request);

    int m_groupsCreated = 0;
};
