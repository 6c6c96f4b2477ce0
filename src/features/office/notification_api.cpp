#include "features/office/notification_api.h"

#include "core/api/api_reply.h"
#include "core/api/api_service.h"
#include "core/services/auth_manager.h"
#include "features/office/notification_unread_summary.h"

using namespace Qt::StringLiterals;

NotificationApi::NotificationApi(ApiService &api)
    : m_api(api)
{
}

NotificationApi &NotificationApi::instance()
{
    // Replies checked here may carry code 401: make sure its handler is in place.
    AuthManager::instance();
    static NotificationApi api(ApiService::instance());
    return api;
}

QCoro::Task<NotificationUnreadSummary> NotificationApi::unreadCount()
{
    const HttpResponse response = co_await m_api.post(u"notification/unread-count"_s, jsonBody({}), PostOptions{});
    co_return NotificationUnreadSummary::fromJson(ApiReply::dataObject(response, u"获取未读通知数量失败"_s));
}
