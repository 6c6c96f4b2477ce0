/*
 * Watches one network reply with a single one-shot timer. The reply's signals move a phase along
 * from queued through connecting and sending to receiving, and each step restarts or stops the
 * timer with that phase's limit. When the timer fires, the current phase decides which timeout is
 * recorded, and the reply is aborted.
 */
#include "core/api/request_watchdog.h"

#include <QNetworkReply>

// The reply is the parent, so the watchdog is destroyed with it and m_reply needs no separate
// check.
RequestWatchdog::RequestWatchdog(QNetworkReply *reply, std::chrono::milliseconds connectTimeout,
                                 std::optional<std::chrono::milliseconds> sendTimeout,
                                 std::chrono::milliseconds receiveTimeout, bool hasBody)
    : QObject(reply)
    , m_reply(reply)
    , m_connectTimeout(connectTimeout)
    , m_sendTimeout(sendTimeout)
    , m_receiveTimeout(receiveTimeout)
    , m_hasBody(hasBody)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RequestWatchdog::expire);

    // No clock runs while the request waits for a connection. A new socket
    // starts the connect clock; a reused one goes straight on to sending.
    connect(reply, &QNetworkReply::socketStartedConnecting, this, &RequestWatchdog::connecting);
    // Any of these means a connection exists; QNetworkReply has no signal for
    // the moment a plain TCP connection is made.
    connect(reply, &QNetworkReply::encrypted, this, &RequestWatchdog::connected);
    connect(reply, &QNetworkReply::uploadProgress, this, &RequestWatchdog::uploaded);
    connect(reply, &QNetworkReply::requestSent, this, &RequestWatchdog::sent);
    connect(reply, &QNetworkReply::metaDataChanged, this, &RequestWatchdog::received);
    connect(reply, &QNetworkReply::readyRead, this, &RequestWatchdog::received);
    connect(reply, &QNetworkReply::downloadProgress, this, &RequestWatchdog::received);
    connect(reply, &QNetworkReply::finished, this, [this] {
        m_phase = Phase::done;
        m_timer.stop();
    });
}

void RequestWatchdog::connecting()
{
    if (m_phase == Phase::done) return;
    m_phase = Phase::connecting;
    arm(m_connectTimeout);
}

void RequestWatchdog::connected()
{
    // Once sending or receiving has begun, a late connection signal must not set the phase back.
    if (m_phase != Phase::queued && m_phase != Phase::connecting) return;
    // Without a body there is nothing to send, so the wait for the answer starts at once.
    m_phase = m_hasBody ? Phase::sending : Phase::receiving;
    arm(m_phase == Phase::sending ? m_sendTimeout : m_receiveTimeout);
}

void RequestWatchdog::uploaded(qint64 sent)
{
    // A report of zero bytes proves neither a connection nor progress.
    if (sent <= 0) return;
    if (m_phase == Phase::queued || m_phase == Phase::connecting) connected();
    if (m_phase == Phase::sending) arm(m_sendTimeout); // progress restarts the send clock
}

void RequestWatchdog::sent()
{
    if (m_phase == Phase::queued || m_phase == Phase::connecting || m_phase == Phase::sending) {
        m_phase = Phase::receiving;
        arm(m_receiveTimeout);
    }
}

void RequestWatchdog::received()
{
    // An answer may arrive before the upload ends. The phase then moves to receiving, and later
    // upload progress no longer touches the timer.
    if (m_phase == Phase::done) return;
    m_phase = Phase::receiving;
    arm(m_receiveTimeout); // data restarts the receive clock
}

void RequestWatchdog::arm(std::optional<std::chrono::milliseconds> limit)
{
    // A missing, zero or negative limit means no timeout. The timer must be stopped then, or the
    // previous phase's clock would run on.
    if (limit && limit->count() > 0)
        m_timer.start(*limit);
    else
        m_timer.stop();
}

void RequestWatchdog::expire()
{
    switch (m_phase) {
    case Phase::connecting:
        m_expired = Expired::connect;
        break;
    case Phase::sending:
        m_expired = Expired::send;
        break;
    case Phase::receiving:
        m_expired = Expired::receive;
        break;
    case Phase::queued:
    case Phase::done:
        return;
    }
    // Aborting emits finished, whose handler sets the phase to done, so the reason has to be
    // recorded before this call.
    m_reply->abort();
}
