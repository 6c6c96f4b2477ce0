/*
 * Looks up and replaces headers without regard to case, and tells and serializes the JSON forms of
 * a body.
 */
#include "core/api/http_request.h"

#include "core/utils/json_text.h"

// Replaces the first match and keeps its spelling: setting "content-type" over "Content-Type"
// changes only the value.
void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &[key, existing] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            existing = value;
            return;
        }
    }
    headers.emplaceBack(name, value);
}

QByteArray HttpRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) return value;
    // A missing header and an empty one look the same to the caller.
    return {};
}

bool HttpRequest::hasJsonObjectBody() const
{
    if (std::holds_alternative<OrderedJsonObject>(body)) return true;
    const auto *json = std::get_if<QJsonValue>(&body);
    return json && json->isObject();
}

QByteArray HttpRequest::jsonBodyText() const
{
    if (const auto *ordered = std::get_if<OrderedJsonObject>(&body)) return ordered->toJsonText();
    if (const auto *json = std::get_if<QJsonValue>(&body)) return JsonText::compact(*json);
    // Multipart and absent bodies give an empty text.
    return {};
}
