#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class QFile;

// Where the server's REST API lives; paths that do not begin with "/" are relative to it.
constexpr char kApiPathPrefix[] = "/im/v1/";

// How fast the fake server reads a request body: at most `bytesPerStep`,
// then nothing until `step` has passed. The client's send progress then
// rises in steps instead of jumping to the end on a fast loopback.
struct FakeBodyPace
{
    qint64 bytesPerStep = 64 * 1024;
    std::chrono::milliseconds step{20};
};

// One HTTP request as the fake server received it.
struct FakeRequest
{
    QString method; // as sent, e.g. "POST"
    QString path;   // percent-decoded, without the query, e.g. "/im/v1/user/login"
    QUrlQuery query;
    QList<std::pair<QByteArray, QByteArray>> rawHeaders; // in the order received, values trimmed
    QByteArray body;                                     // as sent (a chunked body already joined)
    // Instead of `body`, for paths the server spools to disk: the body as
    // sent, in a temporary file that lives as long as a copy of the request.
    std::shared_ptr<QFile> bodyFile;

    // Set for a request marked "X-Encrypted: true": the opened envelope, or why it did not open.
    bool encrypted = false;
    std::optional<QByteArray> decryptedBody;
    QString decryptError;

    int connectionId = 0;    // requests that share a connection share its id
    qint64 receivedAtMs = 0; // monotonic milliseconds since the server started

    // The first value of a header, looked up case-insensitively; empty when absent.
    QString header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // The path below "/im/v1/" (e.g. "user/login"); empty for paths outside it.
    QString apiPath() const;
    // True for a WebSocket handshake ("Upgrade: websocket").
    bool isWebSocketUpgrade() const;
    // The body the application meant: the decrypted body when there is one, else the raw
    // body, parsed as JSON; undefined when it is not JSON.
    QJsonValue json() const;
};

Q_DECLARE_METATYPE(FakeRequest)
