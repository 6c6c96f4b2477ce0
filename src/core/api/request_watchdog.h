#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

class QNetworkReply;

// Enforces the connect, send and receive timeouts of one reply, which
// QNetworkAccessManager does not distinguish: no connection within the
// connect timeout of the socket starting to connect; no upload progress for
// the send timeout; no answer, or no new data, for the receive timeout. It
// aborts the reply and remembers why.
//
// Time spent waiting for a free connection (Qt opens at most six per host)
// counts against none of them: a request queued behind slow ones is not late.
class RequestWatchdog : public QObject
{
    Q_OBJECT
public:
    enum class Expired { none, connect, send, receive };

    RequestWatchdog(QNetworkReply *reply, std::chrono::milliseconds connectTimeout,
                    std::optional<std::chrono::milliseconds> sendTimeout, std::chrono::milliseconds receiveTimeout,
                    bool hasBody);

    Expired expired() const { return m_expired; }

private:
    enum class Phase { queued, connecting, sending, receiving, done };

    void connecting();
    void connected();
    void uploaded(qint64 sent);
    void sent();
    void received();
    void arm(std::optional<std::chrono::milliseconds> limit);
    void expire();

    QNetworkReply *m_reply;
    QTimer m_timer;
    std::chrono::milliseconds m_connectTimeout;
    std::optional<std::chrono::milliseconds> m_sendTimeout;
    std::chrono::milliseconds m_receiveTimeout;
    bool m_hasBody;
    Phase m_phase = Phase::queued;
    Expired m_expired = Expired::none;
};
