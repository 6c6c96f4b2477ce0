#pragma once

#include "fake_response.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class FakeBrevantServer;
class FakeWebSocketEndpoint;
struct FakeRequest;

// The fake server's contact paths, for the requesting user (the session the
// "token" header names, else the "userId" header). Contacts added with
// addContact belong to whoever asks; those the server makes itself (an
// accepted friend request) belong to one user. Each path answers from the
// records held here, or the reply scripted for it.
//
// "contact/list" pages by time: it answers the user's contacts, deleted ones
// too, whose "updatedAt" is later than the body's "endTime" (all of them
// without one; "not earlier" with setInclusiveTimeBounds), oldest first
// (records of equal time in the order they were added), at most the body's
// "pageSize" (100 when absent), as {code 200, data {"results": [...]}}. A
// client that asks again with the "updatedAt" of the last contact of a full
// page gets the next page, provided no two contacts share that time.
//
// "contact/update" {objectId: a contact id, and any of "remarkName",
// "tags", "phones", "memo", "isBlocked", "status"} changes that contact of
// the user: a key with a value replaces the field, a null or absent key keeps
// it, and "updatedAt" becomes now, so the next "contact/list" hands the
// contact out again; "status" "delete" leaves a tombstone that it lists.
// Refused: 404 "联系人不存在" for an id that is no live contact id of the user
// (a user id sent by mistake), 400 "参数错误" for a value of the wrong type.
//
// "contact/apply" {toUserId, message, remarkName, memo, tags} stores a
// pending request from the user (one already pending to the same addressee
// takes the new greeting) with both users' records, and pushes it as
// "friendApply" to the addressee; 400 "参数错误" without a "toUserId".
//
// "contact/accept" {objectId, accept, message} answers a pending request
// addressed to the user: its status becomes "accepted" or "rejected", a
// message (the reason) is added to its greetings, and "contactRequestHandled"
// {"apply_id", "status"} is pushed to the sender. An acceptance makes each of
// the two a contact of the other; the sender's contact takes the remark
// name, memo and tags of the request. Refused: 404 "申请不存在", 403 "无权处理"
// for a request to someone else, 400 "申请已处理" when it is not pending, 400
// "参数错误" without a boolean "accept".
//
// GET "contact/loadBlockList" answers the user's live contacts whose
// "isBlocked" is true, as the data itself.
//
// "contact/listRequests" answers the first "pageSize" requests (20 when
// absent) from or to the user, in the order they were added.
//
// "contact/checkBlockStatus" answers {blocked, reason, message} as set for
// the body's "toUserId" (reason and message only when not empty), and
// {blocked false} for anyone else.
//
// "contact/get" {toUserId} answers {code 200, data {"contact": the record}}
// for a live contact of the user whose user has that id, else {data {"user":
// the record}} for a user added here, else {code 404, "用户不存在"}.
//
// "user/search" answers {code 200, data: the user record} for the first user
// added here whose "objectId", "phone" or "email" equals the body's "query",
// and {code 404, "用户不存在"} when there is none.
//
// Pushes go out only once setWebSocket named the endpoint.
class FakeContactRoutes : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kContactListPath = "contact/list";
    static constexpr auto kFriendRequestListPath = "contact/listRequests";
    static constexpr auto kUserSearchPath = "user/search";
    static constexpr auto kBlockStatusPath = "contact/checkBlockStatus";
    static constexpr auto kFriendApplyPath = "contact/apply";
    static constexpr auto kContactDetailPath = "contact/get";
    static constexpr auto kContactUpdatePath = "contact/update";
    static constexpr auto kFriendApplyAnswerPath = "contact/accept";
    static constexpr auto kBlockListPath = "contact/loadBlockList"; // GET

    // Whether a receiver takes the user's messages.
    struct BlockStatus
    {
        bool blocked = false;
        QString reason; // "deletedBy": the receiver removed the user from their contacts
        QString message;
    };

    // A contact's own notes; each is written only when given, so an absent
    // list and an empty one stay apart.
    struct ContactNotes
    {
        std::optional<QString> remarkName;
        std::optional<QStringList> phones;
        std::optional<QStringList> tags;
        std::optional<QString> memo;
        std::optional<bool> isBlocked;
    };

    // Installs the routes on `server`, replacing earlier handlers of the same paths.
    explicit FakeContactRoutes(FakeBrevantServer &server, QObject *parent = nullptr);
    ~FakeContactRoutes() override;

    // A contact record as the server sends it: contact id `objectId`, a user
    // record with `userId` and `nickname`, created and updated at `updatedAt`
    // (ISO-8601 text), and "status" when one is given ("delete" marks a
    // removed contact).
    static QJsonObject contactRecord(const QString &objectId, const QString &userId, const QString &nickname,
                                     const QString &updatedAt, const QString &status = {});
    // `contact` with the notes given written into it.
    static QJsonObject withNotes(QJsonObject contact, const ContactNotes &notes);
    // A friend request record from `userId` to `toUserId` with one greeting line.
    static QJsonObject friendRequestRecord(const QString &objectId, const QString &userId, const QString &toUserId,
                                           const QString &status, const QString &updatedAt);

    // Pushes go to the sockets of this endpoint from now on (none: no pushes).
    void setWebSocket(FakeWebSocketEndpoint *endpoint) { m_webSocket = endpoint; }
    // "contact/list" takes "endTime" as inclusive: contacts of that very time come again.
    void setInclusiveTimeBounds(bool inclusive) { m_inclusiveTimeBounds = inclusive; }

    // Adds a contact record of whoever asks; one with the "objectId" of a
    // held record replaces it in place (the server's own update of that contact).
    void addContact(const QJsonObject &contact);
    // Adds a friend request record; the same "objectId" replaces it in place.
    void addFriendRequest(const QJsonObject &request);

    // Adds a user record that "user/search" finds and new records carry.
    void addUser(const QJsonObject &user);

    // The contact record with contact id `contactId` as held now.
    std::optional<QJsonObject> contact(const QString &contactId) const;
    // The contacts of `userId` that the server made itself, in the order made.
    QList<QJsonObject> contactsMadeFor(const QString &userId) const;
    // The friend request record `requestId` as held now.
    std::optional<QJsonObject> friendRequest(const QString &requestId) const;
    // Every friend request record, in the order added.
    QList<QJsonObject> friendRequests() const { return m_requests; }

    // What "contact/checkBlockStatus" answers for `toUserId` from now on.
    void setBlockStatus(const QString &toUserId, const BlockStatus &status);

    // Later requests to `path` (one of the paths above) get `reply` as it is.
    void setReply(const QString &path, const FakeResponse &reply);
    // Later requests to `path` are answered from the records again.
    void clearReply(const QString &path);

    // Requests to `path` received so far.
    int requestCount(const QString &path) const;

private:
    struct StoredContact
    {
        QString ownerId; // empty: a contact of whoever asks
        QJsonObject record;
    };

    QString requester(const FakeRequest &request) const;
    QList<const StoredContact *> contactsOf(const QString &userId) const;
    StoredContact *liveContact(const QString &userId, const QString &contactId);
    QJsonObject userRecord(const QString &userId, const QJsonValue &carried) const;
    void makeContact(const QString &ownerId, const QJsonObject &user, const QJsonObject &notes);
    void push(const QString &userId, const QString &type, const QJsonObject &data);

    FakeResponse contactPage(const FakeRequest &request);
    FakeResponse friendRequestPage(const FakeRequest &request);
    FakeResponse userSearch(const FakeRequest &request);
    FakeResponse blockStatus(const FakeRequest &request);
    FakeResponse contactDetail(const FakeRequest &request);
    FakeResponse friendApply(const FakeRequest &request);
    FakeResponse friendApplyAnswer(const FakeRequest &request);
    FakeResponse contactUpdate(const FakeRequest &request);
    FakeResponse blockList(const FakeRequest &request);
    static void upsert(QList<QJsonObject> &records, const QJsonObject &record);

    FakeBrevantServer &m_server;
    FakeWebSocketEndpoint *m_webSocket = nullptr;
    bool m_inclusiveTimeBounds = false;
    QList<StoredContact> m_contacts;
    QList<QJsonObject> m_requests;
    // What a request asks of the contact its acceptance makes for its sender, by request id.
    QHash<QString, QJsonObject> m_requestNotes;
    QList<QJsonObject> m_users;
    QHash<QString, BlockStatus> m_blockStatus; // by receiver
    QHash<QString, FakeResponse> m_replies;
    int m_madeRecords = 0;
};
