#pragma once

#include "core/api/http_request.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <optional>

class ApiService;
struct HttpResponse;

// The one check every feature API applies to the server's {code, message, data}.
namespace ApiReply {
// The reply's "data" when its code is 200. Otherwise throws ApiError with the
// reply's message, or `defaultMessage` when it has none; code 401 first starts
// the handling of an expired session, without waiting for it.
QJsonValue data(const HttpResponse &response, const QString &defaultMessage);
// The same check for calls whose data is a record: absent or null data gives
// an empty object; data of any other type throws ModelParseError.
QJsonObject dataObject(const HttpResponse &response, const QString &defaultMessage);
// The record rule of dataObject for data already checked.
QJsonObject asObject(const QJsonValue &data);

// POSTs `body` to `path` (GETs `path` with `query`) and gives the reply's
// data after the check above; transport failures arrive as HttpError. A 401
// that answers a session replaced by a sign-in while the request was out
// fails the call but starts nothing: it says nothing of the session now.
QCoro::Task<QJsonValue> post(ApiService &api, QString path, HttpBody body, QString defaultMessage);
QCoro::Task<QJsonValue> get(ApiService &api, QString path, QUrlQuery query, QString defaultMessage);

// The checked data of a reply, or, when the reply was sealed, its opened JSON
// text, for a caller that reads it faster than the generic parse does
// (CryptoUtils::responseValue gives what the generic parse would have).
struct DataOrText
{
    QJsonValue data;
    std::optional<QByteArray> text;
};
QCoro::Task<DataOrText> postKeepingText(ApiService &api, QString path, HttpBody body, QString defaultMessage);

// What code 401 starts; installed once by the session layer.
void setUnauthorizedHandler(std::function<void()> handler);
} // namespace ApiReply
