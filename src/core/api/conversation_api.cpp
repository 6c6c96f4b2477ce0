#include "core/api/conversation_api.h"

#include "core/api/api_reply.h"
#include "core/api/api_reply_list.h"
#include "core/api/api_service.h"
#include "core/models/conversation_model.h"
#include "core/services/auth_manager.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {
constexpr int kConversationPageSize = 20;
} // namespace

ConversationApi::ConversationApi(ApiService &api)
    : m_api(api)
{
}

ConversationApi &ConversationApi::instance()
{
    // Replies checked here may carry code 401: make sure its handler is in place.
    AuthManager::instance();
    static ConversationApi api(ApiService::instance());
    return api;
}

QCoro::Task<QList<ConversationModel>> ConversationApi::getConversationList(std::optional<IsoDateTime> startTime,
                                                                           std::optional<IsoDateTime> endTime)
{
    QJsonObject body{{u"pageSize"_s, kConversationPageSize}};
    if (startTime) body.insert(u"startTime"_s, startTime->toString());
    if (endTime) body.insert(u"endTime"_s, endTime->toString());
    const HttpResponse response = co_await m_api.post(u"conversation/list"_s, jsonBody(body), PostOptions{});
    const QJsonObject data = ApiReply::dataObject(response, u"获取失败"_s);
    co_return ApiReply::modelList<ConversationModel>(data, u"results"_s);
}

QCoro::Task<ConversationModel> ConversationApi::createGroupConversation(QStringList members)
{
    const QJsonObject body{{u"conversationType"_s, u"group"_s},
                           {u"members"_s, QJsonArray::fromStringList(members)},
                           {u"name"_s, newGroupName()}};
    const HttpResponse response = co_await m_api.post(u"conversation/create"_s, jsonBody(body), PostOptions{});
    co_return ConversationModel::fromJson(ApiReply::dataObject(response, u"创建群聊失败"_s));
}

QString ConversationApi::newGroupName()
{
    return u"群聊"_s;
}

QCoro::Task<std::optional<ConversationModel>> ConversationApi::joinByQrCode(QString conversationId,
                                                                            QString sharedUserId)
{
    const QJsonObject body{{u"conversationId"_s, conversationId}, {u"sharedUserId"_s, sharedUserId}};
    const HttpResponse response = co_await m_api.post(u"conversation/joinByQrCode"_s, jsonBody(body), PostOptions{});
    const QJsonObject data = ApiReply::dataObject(response, u"扫码进群失败"_s);
    if (data.isEmpty()) co_return std::nullopt;
    co_return ConversationModel::fromJson(data);
}
