#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class ApiService;
struct ContactModel;
struct ContactRequestModel;
struct UserModel;

// The client of the server's "contact/" area. Failing replies throw ApiError
// with the server's message or the call's default text; a reply whose data
// cannot be read (data or its "results" missing or of the wrong type, a record
// that does not parse) throws ModelParseError; transport failures arrive as
// HttpError.
class ContactApi
{
public:
    explicit ContactApi(ApiService &api);

    // The process instance, over ApiService::instance().
    static ContactApi &instance();

    // One page of the incremental contact list: {"pageSize": 100} plus, when a
    // time is given, "endTime" as ISO-8601 text in UTC. The server decides
    // which contacts that time selects; they come back in its order.
    QCoro::Task<QList<ContactModel>> getContactList(std::optional<QDateTime> endTime);
    // The first page of friend requests to and from the user: {"pageSize": 20}.
    QCoro::Task<QList<ContactRequestModel>> getFriendApplyList();
    // The user the server finds for `query` ({"query"}; data is the user's
    // record). Never throws: a refusal, a failed request or a reply without a
    // readable user is logged and gives none.
    QCoro::Task<std::optional<UserModel>> searchUser(QString query);
    // Whether the user may send to `toUserId` ({"toUserId"}): the reply's
    // data, of which callers read "blocked" (true: sending is refused),
    // "reason" ("deletedBy": the peer removed the user from their contacts)
    // and "message" (the text to show). Fails with "检查失败" when the server
    // gives no message.
    QCoro::Task<QJsonObject> checkBlockStatus(QString toUserId);
    // One user as the signed-in user sees them ({"toUserId"}): the reply's
    // data, holding "contact" (their contact record) or, for a user who is
    // not a contact, "user" (their user record). Fails with "获取失败" when
    // the server gives no message.
    QCoro::Task<QJsonObject> getContactDetail(QString toUserId);
    // A friend request: `body` goes as given ({"toUserId", "message",
    // "remarkName", "memo", "tags"}). Fails with "发送失败" when the server
    // gives no message.
    QCoro::Task<> sendFriendApply(QJsonObject body);

private:
    ApiService &m_api;
};
