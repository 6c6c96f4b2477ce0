#include "core/api/message_api.h"

#include "core/api/api_reply.h"
#include "core/api/api_reply_list.h"
#include "core/api/api_service.h"
#include "core/models/message_model.h"
#include "core/services/auth_manager.h"

using namespace Qt::StringLiterals;

MessageApi::MessageApi(ApiService &api)
    : m_api(api)
{
}

MessageApi &MessageApi::instance()
{
    // Replies checked here may carry code 401: make sure its handler is in place.
    AuthManager::instance();
    static MessageApi api(ApiService::instance());
    return api;
}

QCoro::Task<QList<MessageModel>> MessageApi::getPendingCalls(qint64 sinceMs)
{
    const QJsonObject body{{u"sinceMs"_s, sinceMs}};
    const HttpResponse response = co_await m_api.post(u"message/pendingCalls"_s, jsonBody(body), PostOptions{});
    const QJsonObject data = ApiReply::dataObject(response, u"获取未处理通话邀请失败"_s);
    co_return ApiReply::modelList<MessageModel>(data, u"items"_s);
}
