#include "core/api/api_reply.h"

#include "core/api/api_error.h"
#include "core/api/api_service.h"
#include "core/api/http_response.h"
#include "core/models/model_parse_error.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {
std::function<void()> &unauthorizedHandler()
{
    static std::function<void()> handler;
    return handler;
}
} // namespace

QJsonValue ApiReply::data(const HttpResponse &response, const QString &defaultMessage)
{
    const QJsonObject reply = response.data.toObject();
    const QJsonValue code = reply.value("code"_L1);
    if (code.isDouble() && code.toDouble() == 200) return reply.value("data"_L1);
    if (code.isDouble() && code.toDouble() == 401) {
        if (const auto &handler = unauthorizedHandler()) handler();
    }
    const QString message = reply.value("message"_L1).toString();
    throw ApiError(message.isEmpty() ? defaultMessage : message);
}

QJsonObject ApiReply::dataObject(const HttpResponse &response, const QString &defaultMessage)
{
    return asObject(data(response, defaultMessage));
}

QJsonObject ApiReply::asObject(const QJsonValue &value)
{
    if (value.isObject()) return value.toObject();
    if (value.isNull() || value.isUndefined()) return {};
    throw ModelParseError(u"the reply's \"data\" is not an object"_s);
}

QCoro::Task<QJsonValue> ApiReply::post(ApiService &api, QString path, HttpBody body, QString defaultMessage)
{
    const HttpResponse response = co_await api.post(std::move(path), std::move(body), PostOptions{});
    co_return data(response, defaultMessage);
}

void ApiReply::setUnauthorizedHandler(std::function<void()> handler)
{
    unauthorizedHandler() = std::move(handler);
}
