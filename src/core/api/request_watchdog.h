#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

class QNetworkReply;

// Enforces the connect, send and receive timeouts of one reply, which
// QNetworkAccessManager does not distinguish: no sign of a connection within
// the connect timeout; no upload progress for the send timeout; no answer, or
// no new data, for the receive timeout. It aborts the reply and remembers why.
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
    enum class Phase { connecting, sending, receiving, done };

    void connected();
    void uploaded(qint64 sent);
    void sent();
    void received();
    void arm(std::optional<std::chrono::milliseconds> limit);
    void expire();

    QNetworkReply *m_reply;
    QTimer m_timer;
    std::optional<std::chrono::milliseconds> m_sendTimeout;
    std::chrono::milliseconds m_receiveTimeout;
    bool m_hasBody;
    Phase m_phase = Phase::connecting;
    Expired m_expired = Expired::none;
};
