#pragma once

#include "core/utils/websocket/simple_lock.h"
#include "core/utils/websocket/websocket_timings.h"

#include <QDateTime>
#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>

class QTimer;
class WebSocketChannel;

// Keeps the socket alive with a plain {"type":"ping"} every interval while
// connected, and reports a dead socket when no ping could be written for the
// deadline and no pong answered the last one. Every operation returns at once;
// the work runs under the heartbeat's own lock in call order.
class WebSocketHeartbeat : public QObject
{
    Q_OBJECT
public:
    // Receives the write error, or the text "Heartbeat timeout after <ms>ms".
    using ErrorHandler = std::function<void(const QVariant &error)>;

    static constexpr auto kPingFrame = R"({"type":"ping"})";

    explicit WebSocketHeartbeat(WebSocketTimings timings = {}, QObject *parent = nullptr);
    ~WebSocketHeartbeat() override;

    // The first ping goes out one interval after the start. Starting again on
    // the same channel only logs; starting on another channel moves over to it.
    void startHeartbeat(std::shared_ptr<WebSocketChannel> channel, ErrorHandler onError);
    // Stops and lets go of the channel.
    void stopHeartbeat();
    // Stops, lets go of the channel and forgets the ping and pong times; the next start revives it.
    void cleanup();
    void handlePong();

    bool isRunning() const { return m_running; }
    bool isDisposed() const { return m_disposed; }

private:
    void runLocked(std::function<void()> step);
    void start(std::shared_ptr<WebSocketChannel> channel, ErrorHandler onError);
    void stop();
    void sendPing();
    void checkDeadline(const QDateTime &pingTime);

    WebSocketTimings m_timings;
    QTimer *m_pingTimer;
    QTimer *m_deadlineTimer;
    std::shared_ptr<WebSocketChannel> m_channel;
    ErrorHandler m_onError;
    QDateTime m_lastPing;
    QDateTime m_lastPong;
    bool m_running = false;
    bool m_disposed = false;
    SimpleLock m_lock;
};
