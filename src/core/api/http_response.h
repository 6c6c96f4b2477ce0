#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QUrl>

#include <optional>
#include <utility>

// What the server answered: the status and the decoded body (a JSON value, or
// the text itself when the body is not JSON; undefined when there is none).
struct HttpResponse
{
    int statusCode = 0;
    QJsonValue data = QJsonValue::Undefined;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QUrl url;
    // A sealed reply's opened data as JSON text, when the request kept it
    // (HttpRequest::keepsDataText); "data" in `data` is then null.
    std::optional<QByteArray> dataText;

    QByteArray header(QByteArrayView name) const;
};
