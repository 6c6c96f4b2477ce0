/*
 * Turns each conversation operation into one POST: the arguments become a JSON body,
 * ApiReply::post sends it and checks the answer, and the data is read into models where the caller
 * needs it. A failure leaves as an exception from the awaited post, so the code after it runs only
 * on success. The object holds no state besides the reference to the ApiService, so calls do not
 * depend on each other here.
 */
#include "core/api/conversation_api.h"

#include "core/api/api_reply.h"
#include "core/api/api_reply_list.h"
#include "core/api/api_service.h"
#include "core/models/conversation_model.h"
#include "core/models/user_model.h"
#include "core/services/auth_manager.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {
// Sent with every list request; further records are reached by moving the time bounds, as no page
// number is sent.
constexpr int kConversationPageSize = 20;

const auto kUpdateSettingFailedText = u"更新失败"_s;

// A reply's data that is the user's record of a conversation; none when there is none.
std::optional<ConversationModel> conversationOf(const QJsonValue &reply)
{
    // An empty object counts as no record and never reaches fromJson, so callers get none instead
    // of a model built from nothing.
    const QJsonObject data = ApiReply::asObject(reply);
    if (data.isEmpty()) return std::nullopt;
    return ConversationModel::fromJson(data);
}

// The settings go in after the id, and insert replaces an existing key: an entry named
// "conversationId" in `settings` would win over the argument.
QJsonObject withConversationId(const QString &conversationId, const QJsonObject &settings)
{
    QJsonObject body{{u"conversationId"_s, conversationId}};
    for (auto entry = settings.begin(); entry != settings.end(); ++entry)
        body.insert(entry.key(), entry.value());
    return body;
}

// Shared by join and leave, whose requests differ only in the endpoint and the default error text.
QJsonObject groupBody(const QString &conversationId, const QStringList &members)
{
    return QJsonObject{{u"members"_s, QJsonArray::fromStringList(members)}, {u"conversationId"_s, conversationId}};
}
} // namespace

// Only a reference is kept, so `api` must outlive this object and the calls still running on it.
ConversationApi::ConversationApi(ApiService &api)
    : m_api(api)
{
}

ConversationApi &ConversationApi::instance()
{
    // Replies checked here may carry code 401: make sure its handler is in place.
    AuthManager::instance();
    // Built on the first call, after AuthManager, and shared by all later callers.
    static ConversationApi api(ApiService::instance());
    return api;
}

// Parameters of these coroutines are taken by value: the frame keeps its own copies, where a
// reference could dangle once the call suspends.
QCoro::Task<QList<ConversationModel>> ConversationApi::getConversationList(std::optional<IsoDateTime> startTime,
                                                                           std::optional<IsoDateTime> endTime)
{
    QJsonObject body{{u"pageSize"_s, kConversationPageSize}};
    // An absent bound leaves its key out of the body altogether instead of sending null, so with
    // neither bound only the page size goes out.
    if (startTime) body.insert(u"startTime"_s, startTime->toString());
    if (endTime) body.insert(u"endTime"_s, endTime->toString());
    const QJsonValue reply = co_await ApiReply::post(m_api, u"conversation/list"_s, jsonBody(body), u"获取失败"_s);
    co_return ApiReply::modelList<ConversationModel>(ApiReply::asObject(reply), u"results"_s);
}

QCoro::Task<std::optional<ConversationModel>> ConversationApi::getConversationDetail(QString conversationId)
{
    const QJsonObject body{{u"conversationId"_s, conversationId}};
    const QJsonValue reply =
        co_await ApiReply::post(m_api, u"conversation/get"_s, jsonBody(body), u"获取会话详情失败"_s);
    co_return conversationOf(reply);
}

QCoro::Task<ConversationModel> ConversationApi::createGroupConversation(QStringList members)
{
    const QJsonObject body{{u"conversationType"_s, u"group"_s},
                           {u"members"_s, QJsonArray::fromStringList(members)},
                           {u"name"_s, newGroupName()}};
    const QJsonValue reply =
        co_await ApiReply::post(m_api, u"conversation/create"_s, jsonBody(body), u"创建群聊失败"_s);
    // Unlike conversationOf, empty data is not turned into none here: a created group must come
    // with its record, so the data goes straight to fromJson.
    co_return ConversationModel::fromJson(ApiReply::asObject(reply));
}

QString ConversationApi::newGroupName()
{
    return u"群聊"_s;
}

QCoro::Task<> ConversationApi::join(QString conversationId, QStringList members)
{
    // The reply's data is dropped; awaiting the post still matters, as it lets a refusal reach the
    // caller as an exception.
    co_await ApiReply::post(m_api, u"conversation/join"_s, jsonBody(groupBody(conversationId, members)), u"邀请失败"_s);
}

QCoro::Task<> ConversationApi::leave(QString conversationId, QStringList members)
{
    co_await ApiReply::post(m_api, u"conversation/leave"_s, jsonBody(groupBody(conversationId, members)),
                            u"移除失败"_s);
}

QCoro::Task<QList<UserModel>> ConversationApi::getMembers(QString conversationId)
{
    const QJsonObject body{{u"conversationId"_s, conversationId}};
    // The member array is the data itself, not a field inside it as "results" is for the
    // conversation list.
    const QJsonValue reply =
        co_await ApiReply::post(m_api, u"conversation/getMembers"_s, jsonBody(body), u"获取成员信息失败"_s);
    // Data of any other shape reads as an empty list (QJsonValue::toArray).
    co_return ApiReply::modelList<UserModel>(reply.toArray(), u"data");
}

QCoro::Task<bool> ConversationApi::updateConversationSetting(QString conversationId, QJsonObject settings)
{
    co_await ApiReply::post(m_api, u"conversation/update"_s, jsonBody(withConversationId(conversationId, settings)),
                            kUpdateSettingFailedText);
    // Reached only when the post did not throw, so false is never returned; callers must catch
    // exceptions to notice a failure.
    co_return true;
}

QCoro::Task<bool> ConversationApi::updateConversationInfoSetting(QString conversationId, QJsonObject settings)
{
    co_await ApiReply::post(m_api, u"conversation/updateInfo"_s, jsonBody(withConversationId(conversationId, settings)),
                            kUpdateSettingFailedText);
    co_return true;
}

// The admin comes first here and in removeGroupAdmin, but transferGroupOwner takes the
// conversation first. All are plain QStrings, so swapped arguments still compile.
QCoro::Task<> ConversationApi::addGroupAdmin(QString adminId, QString conversationId)
{
    const QJsonObject body{{u"conversationId"_s, conversationId}, {u"adminId"_s, adminId}};
    co_await ApiReply::post(m_api, u"conversation/addAdmin"_s, jsonBody(body), u"添加管理员失败"_s);
}

QCoro::Task<> ConversationApi::removeGroupAdmin(QString adminId, QString conversationId)
{
    const QJsonObject body{{u"conversationId"_s, conversationId}, {u"adminId"_s, adminId}};
    co_await ApiReply::post(m_api, u"conversation/removeAdmin"_s, jsonBody(body), u"移除管理员失败"_s);
}

QCoro::Task<> ConversationApi::transferGroupOwner(QString conversationId, QString leader)
{
    const QJsonObject body{{u"conversationId"_s, conversationId}, {u"leader"_s, leader}};
    co_await ApiReply::post(m_api, u"conversation/transferOwner"_s, jsonBody(body), u"转让群主失败"_s);
}

QCoro::Task<> ConversationApi::dismissGroup(QString conversationId)
{
    const QJsonObject body{{u"conversationId"_s, conversationId}};
    co_await ApiReply::post(m_api, u"conversation/dismiss"_s, jsonBody(body), u"解散群聊失败"_s);
}

QCoro::Task<std::optional<ConversationModel>> ConversationApi::joinByQrCode(QString conversationId,
                                                                            QString sharedUserId)
{
    const QJsonObject body{{u"conversationId"_s, conversationId}, {u"sharedUserId"_s, sharedUserId}};
    const QJsonValue reply =
        co_await ApiReply::post(m_api, u"conversation/joinByQrCode"_s, jsonBody(body), u"扫码进群失败"_s);
    // None does not mean the join failed, since a refusal throws; it means the answer held no
    // record.
    co_return conversationOf(reply);
}

QCoro::Task<> ConversationApi::deleteConversation(QString conversationId)
{
    // The key is the same as in the group calls, but the value is the user's record id, not the
    // conversation-info id.
    const QJsonObject body{{u"conversationId"_s, conversationId}};
    co_await ApiReply::post(m_api, u"conversation/delete"_s, jsonBody(body), u"删除会话失败"_s);
}

QCoro::Task<> ConversationApi::clearConversation(QString conversationId)
{
    const QJsonObject body{{u"conversationId"_s, conversationId}};
    co_await ApiReply::post(m_api, u"conversation/clear"_s, jsonBody(body), u"清空失败"_s);
}
