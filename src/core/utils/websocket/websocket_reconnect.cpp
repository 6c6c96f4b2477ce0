/*
 * Runs delayed reconnect attempts on one single-shot timer. Scheduling counts the attempt, works
 * out its delay and arms the timer; on expiry the caller's action runs as a coroutine that nobody
 * awaits. The count survives both a cancel and a finished attempt, so the limit holds across a
 * chain of failures until resetReconnectAttempts is called.
 */
#include "core/utils/websocket/websocket_reconnect.h"

#include "core/utils/logger.h"
#include "core/utils/text_error.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
const QString kWebSocketReconnectTag = u"WebSocket"_s;

// The wait before jitter: attempt 1 uses the first delay, attempt 2 the base delay, and later ones
// double it, so attempt 5 waits 8 times the base (exponent 5 - 2 = 3).
qint64 baseDelayMs(int attempt, const WebSocketTimings &timings)
{
    if (attempt <= 1) return timings.reconnectFirstDelay.count();
    return qint64(std::ldexp(double(timings.reconnectBaseDelay.count()), attempt - 2));
}
} // namespace

WebSocketReconnect::WebSocketReconnect(WebSocketTimings timings, RandomSource random, QObject *parent)
    : QObject(parent)
    , m_timings(timings)
    , m_random(random ? std::move(random) : [] { return QRandomGenerator::global()->generateDouble(); })
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
}

WebSocketReconnect::~WebSocketReconnect() = default;

std::chrono::milliseconds WebSocketReconnect::reconnectDelay(int attempt, double random,
                                                             const WebSocketTimings &timings)
{
    // Jitter adds up to half of the base, and the cap is applied last. With a base of 4000 ms and
    // a draw of 0.5 the wait is 5000 ms, unless the maximum is lower.
    const qint64 base = baseDelayMs(attempt, timings);
    const auto delay = qint64(double(base) + double(base) * 0.5 * random);
    return std::chrono::milliseconds(std::min(delay, qint64(timings.reconnectMaxDelay.count())));
}

void WebSocketReconnect::scheduleReconnect(std::function<void()> onGiveUp, std::function<void()> onScheduled,
                                           std::function<QCoro::Task<>()> action)
{
    m_timer->stop();
    // Without this, handlers from earlier schedules would stay connected and one timeout would
    // start several attempts.
    m_timer->disconnect(this);

    if (m_attempts >= kMaxAttempts) {
        Logger::warning(u"max reconnect attempts reached"_s, kWebSocketReconnectTag);
        m_isReconnecting = false;
        if (onGiveUp) onGiveUp();
        return;
    }

    const int attempt = ++m_attempts;
    const auto delay = reconnectDelay(attempt, m_random(), m_timings);
    // The cap can push the delay below the base; taking the smaller of the two then logs a jitter
    // of 0 instead of a negative number.
    const qint64 jitterMs = delay.count() - std::min(baseDelayMs(attempt, m_timings), qint64(delay.count()));
    Logger::info(u"reconnect attempt %1/%2 in %3ms (jitter: %4ms)"_s.arg(attempt)
                     .arg(kMaxAttempts)
                     .arg(delay.count())
                     .arg(jitterMs),
                 kWebSocketReconnectTag);
    // Set before the callback, so that isReconnecting() is already true when onScheduled looks at
    // it.
    m_isReconnecting = true;
    if (onScheduled) onScheduled();

    connect(m_timer, &QTimer::timeout, this, [this, attempt, action = std::move(action)] {
        // resetReconnectAttempts clears the flag but leaves the timer running; this check is what
        // makes that timeout harmless.
        if (!m_isReconnecting) {
            Logger::info(u"reconnect cancelled: state changed"_s, kWebSocketReconnectTag);
            return;
        }
        runAttempt(attempt, action);
    });
    m_timer->start(delay);
}

// The action is taken by value, so the coroutine owns its copy even if the timer's handler is
// disconnected while it is suspended. Failures are caught here because no caller awaits the task.
QCoro::Task<> WebSocketReconnect::runAttempt(int attempt, std::function<QCoro::Task<>()> action)
{
    Logger::info(u"attempting reconnect (attempt %1)"_s.arg(attempt), kWebSocketReconnectTag);
    std::optional<QString> failure;
    try {
        co_await action();
    } catch (const TextError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure) Logger::warning(u"reconnect failed: "_s + *failure, kWebSocketReconnectTag);
}

void WebSocketReconnect::cancelReconnect()
{
    m_timer->stop();
    m_timer->disconnect(this);
    m_isReconnecting = false;
}

void WebSocketReconnect::resetReconnectAttempts()
{
    m_attempts = 0;
    m_isReconnecting = false;
}
