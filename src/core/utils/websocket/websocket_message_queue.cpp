/*
 * Holds JSON frames until a caller takes them, and watches recorded sends for a missing
 * acknowledgement. The queue's operations and its timers wrap their work in steps that run under
 * one lock, so the frame list and the maps keyed by message id change one step at a time.
 * Recording a send starts an acknowledgement timer; if it fires while a frame with that id is
 * still queued, a delayed retry hands a copy to the retry callback. Cleanup sets a disposed flag
 * that nothing here clears.
 */
#include "core/utils/websocket/websocket_message_queue.h"

#include "core/utils/clock.h"
#include "core/utils/logger.h"

#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace {
const QString kWebSocketMessageQueueTag = u"WebSocket"_s;
const QString kTempMessageIdKey = u"tempMessageId"_s;
} // namespace

WebSocketMessageQueue::WebSocketMessageQueue(RetryCallback onRetry, FailedCallback onFailed, WebSocketTimings timings,
                                             RandomSource random, QObject *parent)
    : QObject(parent)
    , m_onRetry(std::move(onRetry))
    , m_onFailed(std::move(onFailed))
    , m_timings(timings)
    , m_random(random ? std::move(random) : [] { return QRandomGenerator::global()->generateDouble(); })
{
}

WebSocketMessageQueue::~WebSocketMessageQueue() = default;

// A string id at the top level wins over one inside `data`: {"data":{"tempMessageId":"a1"}} yields
// a1 because the outer key is absent. A `data` that is no object reads as an empty one, and
// without a string id the result is empty.
QString WebSocketMessageQueue::tempMessageId(const QJsonObject &frame)
{
    if (const QJsonValue id = frame.value(kTempMessageIdKey); id.isString()) return id.toString();
    if (const QJsonValue id = frame.value(u"data"_s).toObject().value(kTempMessageIdKey); id.isString())
        return id.toString();
    return {};
}

// Adds up to half of the base as random spread, then caps the sum, so the spread can't exceed the
// maximum. With an initial delay of 1000 ms, no retries so far and random 0.5, the base is 1000
// and the delay 1000 + 1000 * 0.5 * 0.5 = 1250 ms, unless the cap is lower.
std::chrono::milliseconds WebSocketMessageQueue::retryDelay(int retriesSoFar, double random,
                                                            const WebSocketTimings &timings)
{
    const double base = std::pow(kRetryGrowthFactor, retriesSoFar) * double(timings.retryInitialDelay.count());
    const double delay = std::min(base + base * 0.5 * random, double(timings.retryMaxDelay.count()));
    return std::chrono::milliseconds(qint64(delay));
}

int WebSocketMessageQueue::retryCount(const QString &id) const
{
    const auto found = m_retryStates.constFind(id);
    return found == m_retryStates.cend() ? 0 : found->count;
}

// Holds the step by reference, so the caller must keep it alive until this task finishes; awaiting
// callers keep it in their own coroutine frame.
QCoro::Task<> WebSocketMessageQueue::runLocked(const std::function<void()> &step)
{
    // Steps are named before they are passed: GCC 12 destroys a temporary
    // passed by value inside a coroutine twice.
    std::function<QCoro::Task<>()> action = [&step]() -> QCoro::Task<> {
        step();
        co_return;
    };
    co_await m_lock.synchronized(std::move(action));
}

void WebSocketMessageQueue::fireLocked(std::function<void()> step)
{
    runDetached(std::move(step));
}

// Owns the step by value, because fireLocked returns at once while the step may still wait for the
// lock. LockError ends here since no caller awaits the result.
QCoro::Task<> WebSocketMessageQueue::runDetached(std::function<void()> step)
{
    try {
        co_await runLocked(step);
    } catch (const LockError &) {
        // The queue went away before this step's turn came; nothing touches it after.
    }
}

void WebSocketMessageQueue::discard(QTimer *timer)
{
    if (!timer) return;
    timer->stop();
    // It may be the very timer whose timeout is running this step.
    timer->deleteLater();
}

QCoro::Task<> WebSocketMessageQueue::queueMessage(QJsonObject frame)
{
    const std::function<void()> step = [this, &frame] { enqueue(std::move(frame)); };
    co_await runLocked(step);
}

void WebSocketMessageQueue::enqueue(QJsonObject frame)
{
    if (m_disposed) {
        Logger::warning(u"queueMessage called on disposed queue"_s, kWebSocketMessageQueueTag);
        return;
    }
    // A frame queued again under its id replaces the older copy and moves to the end; frames
    // without an id are not compared.
    if (const QString id = tempMessageId(frame); !id.isEmpty()) removeFramesWithId(id);
    m_frames.append(std::move(frame));
    if (m_frames.size() > kMaxQueuedMessages) {
        const qsizetype removed = m_frames.size() - kMaxQueuedMessages;
        m_frames.remove(0, removed);
        // Frames are lost here, so the line must show at the default log level.
        Logger::warning(u"message queue truncated, removed %1 messages"_s.arg(removed), kWebSocketMessageQueueTag);
    }
}

void WebSocketMessageQueue::removeFramesWithId(const QString &id)
{
    m_frames.removeIf([&id](const QJsonObject &queued) { return tempMessageId(queued) == id; });
}

QCoro::Task<> WebSocketMessageQueue::recordMessageTimestamp(QString id)
{
    const std::function<void()> step = [this, &id] {
        if (m_disposed) return;
        m_sendTimes.insert(id, now());
        cancelRetry(id); // a new send starts the retry count again
        startAcknowledgementTimer(id);
    };
    co_await runLocked(step);
}

void WebSocketMessageQueue::startAcknowledgementTimer(const QString &id)
{
    // Keeps one timer per id, so the timer of an earlier send can't cut short the wait for the new
    // one.
    discard(m_acknowledgementTimers.take(id));
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // The id is copied into both lambdas because the caller's reference may be gone when the timer
    // fires.
    connect(timer, &QTimer::timeout, this, [this, id] { fireLocked([this, id] { handleMessageTimeout(id); }); });
    m_acknowledgementTimers.insert(id, timer);
    timer->start(m_timings.acknowledgementTimeout);
}

QCoro::Task<> WebSocketMessageQueue::removeMessageTimestamp(QString id)
{
    const std::function<void()> step = [this, &id] {
        // Needs no disposed check: after cleanup the maps are empty, and discard ignores the null
        // that take returns for an unknown id.
        m_sendTimes.remove(id);
        discard(m_acknowledgementTimers.take(id));
        cancelRetry(id);
    };
    co_await runLocked(step);
}

void WebSocketMessageQueue::cancelRetry(const QString &id)
{
    discard(m_retryTimers.take(id));
    m_retryStates.remove(id);
}

void WebSocketMessageQueue::handleMessageTimeout(const QString &id)
{
    if (m_disposed) return;
    m_sendTimes.remove(id);
    discard(m_acknowledgementTimers.take(id));

    const auto queued = std::find_if(m_frames.cbegin(), m_frames.cend(),
                                     [&id](const QJsonObject &frame) { return tempMessageId(frame) == id; });
    // A frame that is not waiting here was delivered or handed on: nothing to retry.
    if (queued != m_frames.cend()) scheduleRetry(id, *queued);
}

void WebSocketMessageQueue::scheduleRetry(const QString &id, const QJsonObject &frame)
{
    const int retries = retryCount(id);
    if (retries >= kMaxRetries) {
        Logger::error(u"Message %1 reached max retries (%2), giving up"_s.arg(id).arg(retries),
                      kWebSocketMessageQueueTag);
        // State and frames go before the callback runs, so it finds the id already forgotten.
        m_retryStates.remove(id);
        removeFramesWithId(id);
        if (m_onFailed) m_onFailed(id, retries);
        return;
    }

    const auto delay = retryDelay(retries, m_random(), m_timings);
    Logger::info(u"Scheduling retry for message %1 (attempt %2/%3) in %4ms"_s.arg(id)
                     .arg(retries + 1)
                     .arg(kMaxRetries)
                     .arg(delay.count()),
                 kWebSocketMessageQueueTag);
    // Stores a copy of the frame, since `frame` refers into m_frames, which may be emptied before
    // the retry timer fires.
    m_retryStates.insert(id, RetryState{retries + 1, frame});
    discard(m_retryTimers.take(id));
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id] { fireLocked([this, id] { executeRetry(id); }); });
    m_retryTimers.insert(id, timer);
    timer->start(delay);
}

void WebSocketMessageQueue::executeRetry(const QString &id)
{
    if (m_disposed) return;
    const auto state = m_retryStates.constFind(id);
    // A newly recorded send or removeMessageTimestamp may have dropped the state while this step
    // waited for the lock.
    if (state == m_retryStates.cend()) return;
    discard(m_retryTimers.take(id));
    Logger::info(u"Executing retry for message %1 (attempt %2)"_s.arg(id).arg(state->count), kWebSocketMessageQueueTag);
    // The state stays: the count goes on should this frame time out again before it is sent.
    if (m_onRetry) m_onRetry(state->frame);
}

QCoro::Task<> WebSocketMessageQueue::cleanupExpiredMessages()
{
    const std::function<void()> step = [this] {
        if (m_disposed) return;
        const QDateTime current = now();
        for (auto it = m_sendTimes.begin(); it != m_sendTimes.end();) {
            // The comparison is strict, so an entry exactly as old as the timeout stays. Erasing
            // returns the next iterator, which is why only the other branch advances.
            if (it.value().msecsTo(current) > m_timings.acknowledgementTimeout.count()) {
                discard(m_acknowledgementTimers.take(it.key()));
                it = m_sendTimes.erase(it);
            } else {
                ++it;
            }
        }
    };
    co_await runLocked(step);
}

QCoro::Task<QueuedMessages> WebSocketMessageQueue::getQueuedMessagesWithSize()
{
    QueuedMessages taken;
    const std::function<void()> step = [this, &taken] {
        if (m_disposed) return;
        taken.previousSize = int(m_frames.size());
        // Leaves the queue empty, so a second caller can't take the same frames. A later
        // acknowledgement timeout no longer finds them here and schedules no retry.
        taken.messages = std::exchange(m_frames, {});
    };
    co_await runLocked(step);
    co_return taken;
}

QCoro::Task<> WebSocketMessageQueue::cleanup()
{
    const std::function<void()> step = [this] {
        // Steps still waiting for the lock see this flag once they run, so a late timeout neither
        // schedules a retry nor calls back.
        m_disposed = true;
        m_frames.clear();
        m_sendTimes.clear();
        // Timers are discarded before the maps are cleared, because clearing drops only the
        // pointers and would leave the timers running.
        for (QTimer *timer : std::as_const(m_acknowledgementTimers))
            discard(timer);
        for (QTimer *timer : std::as_const(m_retryTimers))
            discard(timer);
        m_acknowledgementTimers.clear();
        m_retryTimers.clear();
        m_retryStates.clear();
    };
    co_await runLocked(step);
}
