/*
 * Posts each org request through ApiService and turns the reply into a count, a page of the feed
 * or nothing. The calls share one path: suspend on the post, then pass the reply through
 * ApiReply::dataObject with a fallback text of their own, so a failing reply leaves the coroutine
 * as an exception before its data is read.
 */
#include "features/office/org_api.h"

#include "core/api/api_reply.h"
#include "core/api/api_service.h"
#include "core/api/ordered_json_object.h"
#include "core/models/json_record.h"
#include "core/models/model_json.h"
#include "core/services/auth_manager.h"

using namespace Qt::StringLiterals;

OrgApi::OrgApi(ApiService &api)
    : m_api(api)
{
}

OrgApi &OrgApi::instance()
{
    // Replies checked here may carry code 401: make sure its handler is in place.
    AuthManager::instance();
    static OrgApi api(ApiService::instance());
    return api;
}

QCoro::Task<int> OrgApi::getUnreadAnnouncementCount()
{
    const HttpResponse response = co_await m_api.post(u"org/announcement/unread-count"_s, jsonBody({}), PostOptions{});
    const QJsonObject data = ApiReply::dataObject(response, u"获取未读公告数量失败"_s);
    co_return ModelJson::intOr(JsonRecord(data), u"unreadCount", 0);
}

QCoro::Task<AnnouncementFeedResult> OrgApi::getAnnouncements(QString filter, int page)
{
    const OrderedJsonObject body{{u"page"_s, page}, {u"pageSize"_s, kAnnouncementPageSize}, {u"filter"_s, filter}};
    const HttpResponse response = co_await m_api.post(u"org/announcement/feed"_s, body, PostOptions{});
    co_return AnnouncementFeedResult::fromJson(ApiReply::dataObject(response, u"获取公告失败"_s));
}

QCoro::Task<> OrgApi::markAnnouncementRead(QString objectId)
{
    const QJsonObject body{{u"objectId"_s, objectId}};
    const HttpResponse response = co_await m_api.post(u"org/announcement/read"_s, jsonBody(body), PostOptions{});
    // The returned object is dropped: the call is made for its check, so completing without an
    // exception is the only sign of success.
    ApiReply::dataObject(response, u"标记公告已读失败"_s);
}
