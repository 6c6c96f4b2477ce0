#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

class ApiService;

// The client of "report/submit": a user's report of another user, a group or
// a message. Fails like the other feature APIs: ApiError with the server's
// message or "举报提交失败，请稍后重试", HttpError for the transport.
class ReportApi
{
public:
    explicit ReportApi(ApiService &api);

    // The process instance, over ApiService::instance().
    static ReportApi &instance();

    // The new report's id, or "" when the reply names none. The conversation
    // id goes out only when it is not empty, the description only when it is
    // not empty, the reported message's content only when given.
    QCoro::Task<QString> submit(QString targetType, QString targetId, QString reason, QString description,
                                std::optional<QString> conversationId = std::nullopt,
                                std::optional<QJsonObject> messageContent = std::nullopt);

private:
    ApiService &m_api;
};
