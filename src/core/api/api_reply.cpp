/*
 * Turns the server's reply envelope into plain data or an exception. The request functions note
 * the session's generation, wait for the reply, and pass it to checkedData(), which holds the rule
 * they share. The generation decides whether a 401 may start the process-wide handler. The record
 * functions then narrow the data to an object.
 */
#include "core/api/api_reply.h"

#include "core/api/api_error.h"
#include "core/api/api_service.h"
#include "core/api/http_response.h"
#include "core/models/model_parse_error.h"

#include <QJsonObject>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
// Built on first use and empty until a handler is set, in which case a 401 only throws.
std::function<void()> &unauthorizedHandler()
{
    static std::function<void()> handler;
    return handler;
}

// The code must be a JSON number: the string "200" fails. A reply that is not an object reads as
// an empty one and throws the default message, as does {code: 500, message: ""}. The handler runs
// before the throw, so it must return for the caller to get its ApiError.
QJsonValue checkedData(const HttpResponse &response, const QString &defaultMessage, bool sameSession)
{
    const QJsonObject reply = response.data.toObject();
    const QJsonValue code = reply.value("code"_L1);
    if (code.isDouble() && code.toDouble() == 200) return reply.value("data"_L1);
    if (code.isDouble() && code.toDouble() == 401 && sameSession) {
        if (const auto &handler = unauthorizedHandler()) handler();
    }
    const QString message = reply.value("message"_L1).toString();
    throw ApiError(message.isEmpty() ? defaultMessage : message);
}
} // namespace

QJsonValue ApiReply::data(const HttpResponse &response, const QString &defaultMessage)
{
    // Nothing was awaited here, so the reply is taken to belong to the present session.
    return checkedData(response, defaultMessage, true);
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
    // A sign-in made while the request was out is not the session the reply speaks of.
    const QPointer<ApiService> client(&api);
    // Read before the wait; read afterwards it would always match. After the wait only the guarded
    // pointer is used, never the reference.
    const quint64 generation = api.sessionGeneration();
    const HttpResponse response = co_await api.post(std::move(path), std::move(body), PostOptions{});
    // A client gone meanwhile (its session with it) has no session left to end.
    co_return checkedData(response, defaultMessage, client && client->sessionGeneration() == generation);
}

QCoro::Task<ApiReply::DataOrText> ApiReply::postKeepingText(ApiService &api, QString path, HttpBody body,
                                                            QString defaultMessage)
{
    const QPointer<ApiService> client(&api);
    const quint64 generation = api.sessionGeneration();
    PostOptions options;
    options.keepsDataText = true;
    HttpResponse response = co_await api.post(std::move(path), std::move(body), std::move(options));
    // The check comes first, so a failed reply throws before its text is handed on.
    QJsonValue data = checkedData(response, defaultMessage, client && client->sessionGeneration() == generation);
    co_return DataOrText{.data = std::move(data), .text = std::move(response.dataText)};
}

QCoro::Task<QJsonValue> ApiReply::get(ApiService &api, QString path, QUrlQuery query, QString defaultMessage)
{
    const QPointer<ApiService> client(&api);
    const quint64 generation = api.sessionGeneration();
    const HttpResponse response = co_await api.get(std::move(path), std::move(query));
    co_return checkedData(response, defaultMessage, client && client->sessionGeneration() == generation);
}

void ApiReply::setUnauthorizedHandler(std::function<void()> handler)
{
    // Replaces the former handler; an empty function turns the handling off.
    unauthorizedHandler() = std::move(handler);
}
