#include "core/api/report_api.h"

#include "core/api/api_reply.h"
#include "core/api/api_service.h"
#include "core/api/ordered_json_object.h"
#include "core/services/auth_manager.h"

using namespace Qt::StringLiterals;

ReportApi::ReportApi(ApiService &api)
    : m_api(api)
{
}

ReportApi &ReportApi::instance()
{
    // Replies checked here may carry code 401: make sure its handler is in place.
    AuthManager::instance();
    static ReportApi api(ApiService::instance());
    return api;
}

QCoro::Task<QString> ReportApi::submit(QString targetType, QString targetId, QString reason, QString description,
                                       std::optional<QString> conversationId, std::optional<QJsonObject> messageContent)
{
    OrderedJsonObject body{{u"targetType"_s, targetType}, {u"targetId"_s, targetId}, {u"reason"_s, reason}};
    if (conversationId && !conversationId->isEmpty()) body.insert(u"conversationId"_s, *conversationId);
    if (!description.isEmpty()) body.insert(u"description"_s, description);
    if (messageContent) body.insert(u"messageContent"_s, *messageContent);
    const QJsonValue reply =
        co_await ApiReply::post(m_api, u"report/submit"_s, std::move(body), u"举报提交失败，请稍后重试"_s);
    // Data of another shape, or an id that is no text, reads as none: the report itself went through.
    co_return reply.toObject().value("objectId"_L1).toString();
}
