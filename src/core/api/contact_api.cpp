#include "core/api/contact_api.h"

#include "core/api/api_reply.h"
#include "core/api/api_reply_list.h"
#include "core/api/api_service.h"
#include "core/models/contact_model.h"
#include "core/models/contact_request_model.h"
#include "core/models/model_json.h"
#include "core/models/user_model.h"
#include "core/services/auth_manager.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {
const auto kContactApiTag = u"ContactApi"_s;
constexpr int kContactListPageSize = 100;
constexpr int kFriendApplyPageSize = 20; // the server has no paging parameter here: the first page only

// The lists fail with the same text when the server refuses without a message.
const auto kContactFetchFailedText = u"获取失败"_s;
const auto kBlockCheckFailedText = u"检查失败"_s;
const auto kFriendApplyFailedText = u"发送失败"_s;
const auto kFriendApplyAnswerFailedText = u"处理失败"_s;
const auto kBlockFailedText = u"操作失败"_s;
const auto kDeleteFailedText = u"删除失败"_s;
const auto kRemarkFailedText = u"设置失败"_s;

// The records under data."results", read one by one in the order received;
// one that does not parse fails the whole list, and so does a reply without
// the list (no data, no "results", or "results" not a list).
template <typename Model>
QList<Model> resultsOf(const QJsonValue &reply)
{
    const QJsonValue results = ApiReply::asObject(reply).value("results"_L1);
    if (!results.isArray()) ModelJson::failType(u"results", "a list"_L1, results);
    return ApiReply::modelList<Model>(results.toArray(), u"results");
}

} // namespace

ContactApi::ContactApi(ApiService &api)
    : m_api(api)
{
}

ContactApi &ContactApi::instance()
{
    // Replies checked here may carry code 401: make sure its handler is in place.
    AuthManager::instance();
    static ContactApi api(ApiService::instance());
    return api;
}

QCoro::Task<QList<ContactModel>> ContactApi::getContactList(std::optional<IsoDateTime> endTime)
{
    QJsonObject body{{u"pageSize"_s, kContactListPageSize}};
    // Microseconds and all: the server compares the cursor with its own times.
    if (endTime) body.insert(u"endTime"_s, endTime->toString());
    const QJsonValue reply = co_await ApiReply::post(m_api, u"contact/list"_s, jsonBody(body), kContactFetchFailedText);
    co_return resultsOf<ContactModel>(reply);
}

QCoro::Task<QList<ContactRequestModel>> ContactApi::getFriendApplyList()
{
    const QJsonObject body{{u"pageSize"_s, kFriendApplyPageSize}};
    const QJsonValue reply =
        co_await ApiReply::post(m_api, u"contact/listRequests"_s, jsonBody(body), kContactFetchFailedText);
    co_return resultsOf<ContactRequestModel>(reply);
}

QCoro::Task<QList<ContactModel>> ContactApi::getBlockList()
{
    const QJsonValue reply =
        co_await ApiReply::get(m_api, u"contact/loadBlockList"_s, QUrlQuery(), kContactFetchFailedText);
    // The list is the data itself: no "results" level here.
    if (!reply.isArray()) ModelJson::failType(u"data", "a list"_L1, reply);
    co_return ApiReply::modelList<ContactModel>(reply.toArray(), u"data");
}

QCoro::Task<std::optional<UserModel>> ContactApi::searchUser(QString query)
{
    try {
        const QJsonObject body{{u"query"_s, query}};
        const QJsonValue reply = co_await ApiReply::post(m_api, u"user/search"_s, jsonBody(body), u"搜索失败"_s);
        // No data reads as an empty record, which names no user and so fails to parse.
        co_return UserModel::fromJson(ApiReply::asObject(reply));
    } catch (...) {
        Logger::error(u"搜索用户失败: "_s + errorText(std::current_exception()), kContactApiTag);
        co_return std::nullopt;
    }
}

QCoro::Task<QJsonObject> ContactApi::checkBlockStatus(QString toUserId)
{
    const QJsonObject body{{u"toUserId"_s, toUserId}};
    const QJsonValue reply =
        co_await ApiReply::post(m_api, u"contact/checkBlockStatus"_s, jsonBody(body), kBlockCheckFailedText);
    co_return ApiReply::asObject(reply);
}

QCoro::Task<QJsonObject> ContactApi::getContactDetail(QString toUserId)
{
    const QJsonObject body{{u"toUserId"_s, toUserId}};
    const QJsonValue reply = co_await ApiReply::post(m_api, u"contact/get"_s, jsonBody(body), kContactFetchFailedText);
    co_return ApiReply::asObject(reply);
}

QCoro::Task<> ContactApi::sendFriendApply(QJsonObject body)
{
    co_await ApiReply::post(m_api, u"contact/apply"_s, jsonBody(std::move(body)), kFriendApplyFailedText);
}

QCoro::Task<> ContactApi::handleFriendApply(QString requestId, bool accept, std::optional<QString> message)
{
    const QJsonObject body{
        {u"objectId"_s, requestId}, {u"accept"_s, accept}, {u"message"_s, ModelJson::toJson(message)}};
    co_await ApiReply::post(m_api, u"contact/accept"_s, jsonBody(body), kFriendApplyAnswerFailedText);
}

QCoro::Task<> ContactApi::blockUser(QString contactId)
{
    QJsonObject body{{u"objectId"_s, contactId}, {u"isBlocked"_s, true}};
    co_await updateContact(std::move(body), kBlockFailedText);
}

QCoro::Task<> ContactApi::unblockUser(QString contactId)
{
    QJsonObject body{{u"objectId"_s, contactId}, {u"isBlocked"_s, false}};
    co_await updateContact(std::move(body), kBlockFailedText);
}

QCoro::Task<> ContactApi::deleteContact(QString contactId)
{
    QJsonObject body{{u"objectId"_s, contactId}, {u"status"_s, u"delete"_s}};
    co_await updateContact(std::move(body), kDeleteFailedText);
}

QCoro::Task<> ContactApi::setContactRemark(QString contactId, ContactRemark remark)
{
    // Every key goes, null for what was not given: the server keeps those fields.
    QJsonObject body{{u"objectId"_s, contactId},
                     {u"remarkName"_s, ModelJson::toJson(remark.remarkName)},
                     {u"tags"_s, ModelJson::toJson(remark.tags)},
                     {u"phones"_s, ModelJson::toJson(remark.phones)},
                     {u"memo"_s, ModelJson::toJson(remark.memo)}};
    co_await updateContact(std::move(body), kRemarkFailedText);
}

QCoro::Task<> ContactApi::updateContact(QJsonObject body, QString defaultText)
{
    co_await ApiReply::post(m_api, u"contact/update"_s, jsonBody(std::move(body)), std::move(defaultText));
}
