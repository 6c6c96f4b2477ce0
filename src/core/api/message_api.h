#pragma once

#include <QCoroTask>
#include <QList>

class ApiService;
struct MessageModel;

// The client of the server's "message/" area. Failing replies throw ApiError
// with the server's message or the call's default text; a reply whose data
// cannot be read throws ModelParseError; transport failures arrive as
// HttpError.
class MessageApi
{
public:
    explicit MessageApi(ApiService &api);

    // The process instance, over ApiService::instance().
    static MessageApi &instance();

    // The call messages the server holds for the user that are newer than
    // `sinceMs` (epoch milliseconds): data.items, read with
    // MessageModel::fromJson; none gives an empty list.
    QCoro::Task<QList<MessageModel>> getPendingCalls(qint64 sinceMs);

private:
    ApiService &m_api;
};
