#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>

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

private:
    ApiService &m_api;
};
