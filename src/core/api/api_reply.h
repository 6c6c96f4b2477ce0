#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>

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

// What code 401 starts; installed once by the session layer.
void setUnauthorizedHandler(std::function<void()> handler);
} // namespace ApiReply
