#pragma once

#include "fake_response.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class FakeBrevantServer;

// The fake server's contact lists: POST "contact/list" and
// "contact/listRequests", each answering {code 200, data {"results": [...]}}
// from the records added here, or the reply scripted for the path.
//
// "contact/list" pages by time: it answers the contacts whose "updatedAt" is
// later than the body's "endTime" (all of them without one), oldest first
// (records of equal time in the order they were added), at most the body's
// "pageSize" (100 when absent). A client that asks again with the "updatedAt"
// of the last contact of a full page gets the next page, provided no two
// contacts share that time.
//
// "contact/listRequests" answers the first "pageSize" requests (20 when
// absent) in the order they were added.
//
// "contact/checkBlockStatus" answers {blocked, reason, message} as set for
// the body's "toUserId" (reason and message only when not empty), and
// {blocked false} for anyone else. "contact/apply" takes every friend request
// with {code 200}.
//
// "contact/get" {toUserId} answers {code 200, data {"contact": the record}}
// for a contact added here (and not deleted) whose user has that id, else {data {"user": the
// record}} for a user added here, else {code 404, "用户不存在"}.
//
// "user/search" answers {code 200, data: the user record} for the first user
// added here whose "objectId", "phone" or "email" equals the body's "query",
// and {code 404, "用户不存在"} when there is none.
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

    // Whether a receiver takes the user's messages.
    struct BlockStatus
    {
        bool blocked = false;
        QString reason; // "deletedBy": the receiver removed the user from their contacts
        QString message;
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
    // A friend request record from `userId` to `toUserId` with one greeting line.
    static QJsonObject friendRequestRecord(const QString &objectId, const QString &userId, const QString &toUserId,
                                           const QString &status, const QString &updatedAt);

    // Adds a contact record; one with the "objectId" of a held record replaces
    // it in place (the server's own update of that contact).
    void addContact(const QJsonObject &contact);
    // Adds a friend request record; the same "objectId" replaces it in place.
    void addFriendRequest(const QJsonObject &request);

    // Adds a user record that "user/search" finds.
    void addUser(const QJsonObject &user);

    // What "contact/checkBlockStatus" answers for `toUserId` from now on.
    void setBlockStatus(const QString &toUserId, const BlockStatus &status);

    // Later requests to `path` (one of the paths above) get `reply` as it is.
    void setReply(const QString &path, const FakeResponse &reply);
    // Later requests to `path` are answered from the records again.
    void clearReply(const QString &path);

    // Requests to `path` received so far.
    int requestCount(const QString &path) const;

private:
    FakeResponse contactPage(const QJsonObject &body) const;
    FakeResponse friendRequestPage(const QJsonObject &body) const;
    FakeResponse userSearch(const QJsonObject &body) const;
    FakeResponse blockStatus(const QJsonObject &body) const;
    FakeResponse contactDetail(const QJsonObject &body) const;
    FakeResponse friendApply(const QJsonObject &body) const;
    static void upsert(QList<QJsonObject> &records, const QJsonObject &record);

    FakeBrevantServer &m_server;
    QList<QJsonObject> m_contacts;
    QList<QJsonObject> m_requests;
    QList<QJsonObject> m_users;
    QHash<QString, BlockStatus> m_blockStatus; // by receiver
    QHash<QString, FakeResponse> m_replies;
};
