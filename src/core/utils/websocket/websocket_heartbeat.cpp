#include "core/utils/websocket/websocket_heartbeat.h"

#include "core/utils/clock.h"
#include "core/utils/logger.h"
#include "core/utils/websocket/websocket_channel.h"
#include "core/utils/websocket/websocket_error.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
const QString kWebSocketHeartbeatTag = u"WebSocket"_s;

QCoro::Task<> runStep(SimpleLock &lock, std::function<void()> step)
{
    // Named first: GCC 12 destroys a temporary passed by value inside a coroutine twice.
    auto action = [&step]() -> QCoro::Task<> {
        step();
        co_return;
    };
    try {
        co_await lock.synchronized(std::move(action));
    } catch (const LockError &) {
        // The heartbeat went away before this step's turn came.
    }
}
} // namespace

WebSocketHeartbeat::WebSocketHeartbeat(WebSocketTimings timings, QObject *parent)
    : QObject(parent)
    , m_timings(timings)
    , m_pingTimer(new QTimer(this))
    , m_deadlineTimer(new QTimer(this))
{
    m_pingTimer->setTimerType(Qt::PreciseTimer);
    m_deadlineTimer->setTimerType(Qt::PreciseTimer);
    m_deadlineTimer->setSingleShot(true);
    connect(m_pingTimer, &QTimer::timeout, this, [this] { runLocked([this] { sendPing(); }); });
}

WebSocketHeartbeat::~WebSocketHeartbeat() = default;

void WebSocketHeartbeat::runLocked(std::function<void()> step)
{
    runStep(m_lock, std::move(step));
}

void WebSocketHeartbeat::startHeartbeat(std::shared_ptr<WebSocketChannel> channel, ErrorHandler onError)
{
    runLocked([this, channel = std::move(channel), onError = std::move(onError)]() mutable {
        start(std::move(channel), std::move(onError));
    });
}

void WebSocketHeartbeat::start(std::shared_ptr<WebSocketChannel> channel, ErrorHandler onError)
{
    if (m_running && channel == m_channel) {
        Logger::info(u"heartbeat already started"_s, kWebSocketHeartbeatTag);
        return;
    }
    if (m_running) {
        // A reconnect brought a new socket while the old one's heartbeat still
        // ran: pinging the old one would leave the new one silent and end in a
        // false timeout.
        Logger::info(u"heartbeat moving to the new channel"_s, kWebSocketHeartbeatTag);
    }
    if (m_disposed) {
        Logger::warning(u"heartbeat was disposed, resetting for reconnect"_s, kWebSocketHeartbeatTag);
        m_disposed = false;
    }
    m_running = true;
    m_pingTimer->stop();
    m_deadlineTimer->stop();
    m_channel = std::move(channel);
    m_onError = std::move(onError);
    m_pingTimer->start(m_timings.heartbeatInterval);
}

void WebSocketHeartbeat::stopHeartbeat()
{
    runLocked([this] { stop(); });
}

void WebSocketHeartbeat::cleanup()
{
    runLocked([this] {
        m_disposed = true;
        stop();
        m_lastPing = {};
        m_lastPong = {};
    });
}

void WebSocketHeartbeat::stop()
{
    m_running = false;
    m_pingTimer->stop();
    m_deadlineTimer->stop();
    m_deadlineTimer->disconnect(this);
    // Let go of the socket: whoever closed it forces it shut only once the last holder is gone.
    m_channel.reset();
    m_onError = {};
}

void WebSocketHeartbeat::handlePong()
{
    runLocked([this] { m_lastPong = now(); });
}

void WebSocketHeartbeat::sendPing()
{
    if (!m_running || m_disposed || !m_channel) return;
    if (m_channel->closeCode()) {
        // The server has begun closing but the socket has not ended yet; if it
        // never does, the deadline of the last good ping reports it.
        Logger::info(u"channel already closed"_s, kWebSocketHeartbeatTag);
        return;
    }

    std::optional<QString> failure;
    try {
        m_deadlineTimer->stop();
        m_deadlineTimer->disconnect(this);
        const QDateTime pingTime = now();
        m_lastPing = pingTime;
        m_channel->sendText(QString::fromLatin1(kPingFrame));
        connect(m_deadlineTimer, &QTimer::timeout, this,
                [this, pingTime] { runLocked([this, pingTime] { checkDeadline(pingTime); }); });
        m_deadlineTimer->start(m_timings.heartbeatDeadline);
    } catch (const WebSocketError &error) {
        failure = error.message();
    }
    if (!failure) return;
    Logger::warning(u"error sending heartbeat: "_s + *failure, kWebSocketHeartbeatTag);
    if (m_running && !m_disposed && m_onError) m_onError(QVariant(*failure));
}

void WebSocketHeartbeat::checkDeadline(const QDateTime &pingTime)
{
    if (!m_running || m_disposed) return;
    if (m_lastPing.isValid() && m_lastPing > pingTime) {
        Logger::info(u"heartbeat timeout check skipped - newer heartbeat sent"_s, kWebSocketHeartbeatTag);
        return;
    }
    if (m_lastPong.isValid() && m_lastPong >= pingTime) return;

    const QDateTime current = now();
    const qint64 elapsedMs = pingTime.msecsTo(current);
    Logger::error(u"heartbeat timeout: ping sent at %1, now %2, elapsed %3ms"_s
                      .arg(pingTime.toString(Qt::ISODateWithMs), current.toString(Qt::ISODateWithMs))
                      .arg(elapsedMs),
                  kWebSocketHeartbeatTag);
    m_running = false;
    if (m_onError) m_onError(QVariant(u"Heartbeat timeout after %1ms"_s.arg(elapsedMs)));
}
