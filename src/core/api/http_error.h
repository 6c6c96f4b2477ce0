#pragma once

#include "core/api/http_response.h"

#include <QString>

#include <exception>
#include <optional>

// A failed HTTP exchange, classified the way callers decide whether to retry.
class HttpError : public std::exception
{
public:
    enum class Kind {
        connectionError,   // refused, reset, unreachable, name not found
        connectionTimeout, // no connection within the connect timeout
        sendTimeout,       // the upload stalled
        receiveTimeout,    // the answer did not come, or stalled
        badResponse,       // an HTTP status outside 200 to 299
        badCertificate,    // the TLS handshake failed
        cancel,            // cancelled by the caller
        unknown,           // anything else (a protocol error, a local file that cannot be written)
    };

    HttpError(Kind kind, QString message, std::optional<HttpResponse> response = std::nullopt);

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    // Present for badResponse: the status and body the server sent.
    const std::optional<HttpResponse> &response() const { return m_response; }
    int statusCode() const { return m_response ? m_response->statusCode : 0; }
    // A connection failure met on the way through a proxy: it tells nothing
    // certain about the server itself.
    bool isProxyFailure() const { return m_proxyFailure; }
    void setProxyFailure(bool proxyFailure) { m_proxyFailure = proxyFailure; }
    const char *what() const noexcept override { return m_what.constData(); }

    static QString kindName(Kind kind);

private:
    Kind m_kind;
    QString m_message;
    std::optional<HttpResponse> m_response;
    QByteArray m_what;
    bool m_proxyFailure = false;
};
