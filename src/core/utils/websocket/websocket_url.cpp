/*
 * Builds the socket address from the struct's fields through one shared function, so the text used
 * to connect and the text written to logs differ in the token's value alone.
 */
#include "core/utils/websocket/websocket_url.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString compose(const WebSocketUrl &url, const QString &tokenText)
{
    // The base goes in as it stands and a "?" follows it, so it must not carry a query of its own.
    return url.base + u'?' + u"userId="_s + encoded(url.userId) + u"&token="_s + tokenText + u"&platform="_s +
           encoded(url.platform) + u"&key="_s + encoded(url.key);
}
} // namespace

QString WebSocketUrl::toString() const
{
    return compose(*this, encoded(token));
}

QString WebSocketUrl::toLogString() const
{
    return compose(*this, u"[REDACTED]"_s);
}
