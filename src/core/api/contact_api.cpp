#include "core/api/contact_api.h"

#include "core/api/api_reply.h"
#include "core/api/api_service.h"
#include "core/models/contact_model.h"
#include "core/models/contact_request_model.h"
#include "core/models/iso_date_time.h"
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

// Both lists fail with the same text when the server refuses without a message.
const auto kContactFetchFailedText = u"获取失败"_s;
const auto kBlockCheckFailedText = u"检查失败"_s;
const auto kFriendApplyFailedText = u"发送失败"_s;

// The records under data."results", read one by one in the order received;
// one that does not parse fails the whole list.
template <typename Model>
QList<Model> resultsOf(const HttpResponse &response, const QString &defaultText)
{
    const QJsonObject data = ApiReply::dataObject(response, defaultText);
    const QJsonValue results = data.value("results"_L1);
    if (!results.isArray()) ModelJson::failType(u"results", "a list"_L1, results);
    const QJsonArray records = results.toArray();
    QList<Model> models;
    models.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QJsonValue record = records.at(i);
        if (!record.isObject()) ModelJson::failElement(u"results", i, "an object"_L1, record);
        models.append(Model::fromJson(record.toObject()));
    }
    return models;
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

QCoro::Task<QList<ContactModel>> ContactApi::getContactList(std::optional<QDateTime> endTime)
{
    QJsonObject body{{u"pageSize"_s, kContactListPageSize}};
    if (endTime) body.insert(u"endTime"_s, IsoDateTime::fromDateTime(*endTime).toString());
    const HttpResponse response = co_await m_api.post(u"contact/list"_s, jsonBody(body), PostOptions{});
    co_return resultsOf<ContactModel>(response, kContactFetchFailedText);
}

QCoro::Task<QList<ContactRequestModel>> ContactApi::getFriendApplyList()
{
    const QJsonObject body{{u"pageSize"_s, kFriendApplyPageSize}};
    const HttpResponse response = co_await m_api.post(u"contact/listRequests"_s, jsonBody(body), PostOptions{});
    co_return resultsOf<ContactRequestModel>(response, kContactFetchFailedText);
}

QCoro::Task<std::optional<UserModel>> ContactApi::searchUser(QString query)
{
    try {
        const QJsonObject body{{u"query"_s, query}};
        const HttpResponse response = co_await m_api.post(u"user/search"_s, jsonBody(body), PostOptions{});
        // No data reads as an empty record, which names no user and so fails to parse.
        co_return UserModel::fromJson(ApiReply::dataObject(response, u"搜索失败"_s));
    } catch (...) {
        Logger::error(u"搜索用户失败: "_s + errorText(std::current_exception()), kContactApiTag);
        co_return std::nullopt;
    }
}

QCoro::Task<QJsonObject> ContactApi::checkBlockStatus(QString toUserId)
{
    const QJsonObject body{{u"toUserId"_s, toUserId}};
    auto request = m_api.post(u"contact/checkBlockStatus"_s, jsonBody(body), PostOptions{});
    const HttpResponse response = co_await request;
    co_return ApiReply::dataObject(response, kBlockCheckFailedText);
}

QCoro::Task<QJsonObject> ContactApi::getContactDetail(QString toUserId)
{
    const QJsonObject body{{u"toUserId"_s, toUserId}};
    auto request = m_api.post(u"contact/get"_s, jsonBody(body), PostOptions{});
    const HttpResponse response = co_await request;
    co_return ApiReply::dataObject(response, kContactFetchFailedText);
}

QCoro::Task<> ContactApi::sendFriendApply(QJsonObject body)
{
    auto request = m_api.post(u"contact/apply"_s, jsonBody(std::move(body)), PostOptions{});
    const HttpResponse response = co_await request;
    ApiReply::data(response, kFriendApplyFailedText);
}
