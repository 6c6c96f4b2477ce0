#pragma once

#include "core/api/multipart_form.h"
#include "core/api/ordered_json_object.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

class DownloadCancelToken;

// A body as the caller gave it: nothing, JSON, a multipart form, or a JSON
// object whose keys go out in the order the caller inserted them.
using HttpBody = std::variant<std::monostate, QJsonValue, MultipartForm, OrderedJsonObject>;

inline HttpBody jsonBody(QJsonObject object)
{
    return QJsonValue(std::move(object));
}

// One request before it is sent. The hooks of a client may change headers and
// the body to send; `body` always keeps what the caller gave, so a request that
// is sent again is prepared from scratch.
struct HttpRequest
{
    QByteArray method = "GET";
    QString path; // relative to the client's base URL, or an absolute URL
    QUrl url;     // where it goes; the client resolves it before its hooks run
    QUrlQuery query;
    QList<std::pair<QByteArray, QByteArray>> headers;
    HttpBody body;

    // Set by a hook that replaced the body (the encrypted envelope); sent instead of `body`.
    std::optional<QByteArray> preparedBody;

    std::optional<std::chrono::milliseconds> receiveTimeout; // overrides the client's
    std::optional<std::chrono::milliseconds> sendTimeout;    // overrides the client's
    std::function<void(qint64 sent, qint64 total)> onSendProgress;
    QString savePath; // when set, the answer's body goes to this file
    // When set, cancelling it aborts the request on the wire; a request whose
    // token is cancelled already is not sent. Fails with HttpError::Kind::cancel.
    std::shared_ptr<DownloadCancelToken> cancelToken;

    // Marks of the client's own steps.
    bool isTokenRefresh = false;      // the refresh call itself never triggers a refresh
    bool retriedAfterRefresh = false; // a repeated request is not refreshed again
    // The caller reads a sealed reply's data from its text (HttpResponse::dataText).
    bool keepsDataText = false;

    void setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(QByteArrayView name) const;
    bool hasJsonObjectBody() const;
    // The compact text of a JSON body (either form); empty for any other body.
    QByteArray jsonBodyText() const;
};
