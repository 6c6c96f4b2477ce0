/*
 * Answers questions about a received request from its stored fields, computing each result anew on
 * every call.
 */
#include "fake_request.h"

#include "core/utils/json_text.h"

using namespace Qt::StringLiterals;

QString FakeRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : rawHeaders)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return QString::fromUtf8(value);
    return {};
}

bool FakeRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &header : rawHeaders)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString FakeRequest::apiPath() const
{
    const QString prefix = QString::fromLatin1(kApiPathPrefix);
    // The bare prefix also gives an empty string, just like a path outside the API.
    return path.startsWith(prefix) ? path.mid(prefix.size()) : QString();
}

bool FakeRequest::isWebSocketUpgrade() const
{
    return header("Upgrade").compare(u"websocket"_s, Qt::CaseInsensitive) == 0;
}

QJsonValue FakeRequest::json() const
{
    // An envelope that did not open leaves decryptedBody unset, so the raw body is parsed.
    return JsonText::parse(decryptedBody.value_or(body)).value_or(QJsonValue::Undefined);
}
