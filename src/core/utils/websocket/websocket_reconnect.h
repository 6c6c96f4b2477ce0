#pragma once

#include "core/utils/websocket/websocket_timings.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>

class QTimer;

// Spaces the automatic reconnect attempts after a connection error: at most
// kMaxAttempts, each after a growing, randomised delay. A failing attempt
// comes back through the caller's error path, which schedules the next one,
// so the attempts form a chain until one succeeds or the limit is reached.
class WebSocketReconnect : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxAttempts = 5;
    // Uniform in [0, 1).
    using RandomSource = std::function<double()>;

    // One random source for the scheduler's life; by default the system's.
    explicit WebSocketReconnect(WebSocketTimings timings = {}, RandomSource random = {}, QObject *parent = nullptr);
    ~WebSocketReconnect() override;

    // Schedules the next attempt and calls `onScheduled`, or calls `onGiveUp`
    // once all attempts are used. A failure of `action` is logged and swallowed.
    void scheduleReconnect(std::function<void()> onGiveUp, std::function<void()> onScheduled,
                           std::function<QCoro::Task<>()> action);
    // Cancels the pending attempt; the count stays.
    void cancelReconnect();
    // Starts counting from the first attempt again; a pending timer then fires without effect.
    void resetReconnectAttempts();

    bool isReconnecting() const { return m_isReconnecting; }
    int attempts() const { return m_attempts; }

    // The wait before attempt `attempt` (from 1) for the random draw `random`.
    static std::chrono::milliseconds reconnectDelay(int attempt, double random, const WebSocketTimings &timings);

private:
    QCoro::Task<> runAttempt(int attempt, std::function<QCoro::Task<>()> action);

    WebSocketTimings m_timings;
    RandomSource m_random;
    QTimer *m_timer;
    int m_attempts = 0;
    bool m_isReconnecting = false;
};
