#pragma once

#include "core/models/iso_date_time.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ApiService;
struct ContactModel;
struct ContactRequestModel;
struct UserModel;

// What "contact/update" changes of a contact's own notes: each value given
// replaces the server's, each one left out goes as null and keeps it.
struct ContactRemark
{
    std::optional<QString> remarkName;
    std::optional<QStringList> tags;
    std::optional<QStringList> phones;
    std::optional<QString> memo;
};

// The client of the server's "contact/" area. Every call goes through
// ApiReply: failing replies throw ApiError with the server's message or the
// call's default text (code 401 also starts the expired-session handling,
// unless a newer sign-in replaced the session the request went out under); a
// reply whose data cannot be read (data or its "results" missing or of the
// wrong type, a record that does not parse) throws ModelParseError; transport
// failures arrive as HttpError.
//
// Two ids occur: the user id (a UserModel's objectId) and the contact id (the
// ContactModel's own objectId). The changes of one contact take the contact id.
class ContactApi
{
public:
    explicit ContactApi(ApiService &api);

    // The process instance, over ApiService::instance().
    static ContactApi &instance();

    // One page of the incremental contact list: {"pageSize": 100} plus, when a
    // time is given, "endTime" as ISO-8601 text in UTC to the microsecond. The
    // server decides which contacts that time selects; they come back in its
    // order.
    QCoro::Task<QList<ContactModel>> getContactList(std::optional<IsoDateTime> endTime);
    // The first page of friend requests to and from the user: {"pageSize": 20}.
    QCoro::Task<QList<ContactRequestModel>> getFriendApplyList();
    // The contacts the user blocked: GET "contact/loadBlockList", whose data
    // is the list itself. Fails with "获取失败" when the server gives no message.
    QCoro::Task<QList<ContactModel>> getBlockList();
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
    // The answer to the friend request `requestId`: {"objectId", "accept",
    // "message": the text or null}. Fails with "处理失败" when the server
    // gives no message.
    QCoro::Task<> handleFriendApply(QString requestId, bool accept, std::optional<QString> message);

    // {"objectId": contactId, "isBlocked": true / false}. Fail with "操作失败"
    // when the server gives no message.
    QCoro::Task<> blockUser(QString contactId);
    QCoro::Task<> unblockUser(QString contactId);
    // {"objectId": contactId, "status": "delete"}. Fails with "删除失败" when
    // the server gives no message.
    QCoro::Task<> deleteContact(QString contactId);
    // {"objectId": contactId, "remarkName", "tags", "phones", "memo"}: all
    // five keys, null for each value `remark` leaves out. Fails with "设置失败"
    // when the server gives no message.
    QCoro::Task<> setContactRemark(QString contactId, ContactRemark remark);

private:
    QCoro::Task<> updateContact(QJsonObject body, QString defaultText);

    ApiService &m_api;
};
