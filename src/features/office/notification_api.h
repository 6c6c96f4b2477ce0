#pragma once

#include <QCoroTask>

class ApiService;
struct NotificationUnreadSummary;

// The client of the server's "notification/" area. Failing replies throw
// ApiError with the server's message or the call's default text; a reply whose
// data cannot be read throws ModelParseError; transport failures arrive as
// HttpError.
class NotificationApi
{
public:
    explicit NotificationApi(ApiService &api);

    // The process instance, over ApiService::instance().
    static NotificationApi &instance();

    QCoro::Task<NotificationUnreadSummary> unreadCount();

private:
    ApiService &m_api;
};
