#pragma once

#include "core/utils/websocket/simple_lock.h"
#include "core/utils/websocket/websocket_timings.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>

#include <chrono>
#include <functional>

class QTimer;

// What getQueuedMessagesWithSize hands over.
struct QueuedMessages
{
    QList<QJsonObject> messages; // oldest first
    int previousSize = 0;
};

// Holds the frames that could not be sent while the socket was down, and
// watches acknowledgements: a frame written with a temporary message id
// starts a timer for that id, the server's acknowledgement stops it, and when
// it runs out while a frame with that id still waits here, that frame is
// handed back for sending after a growing delay, up to kMaxRetries times.
// Every operation runs under the queue's own lock, timer callbacks included.
class WebSocketMessageQueue : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxQueuedMessages = 100;
    static constexpr int kMaxRetries = 30;
    static constexpr double kRetryGrowthFactor = 2.0;

    // A retry is due: the owner puts the frame back with queueMessage, without
    // awaiting it (the queue's lock is held while this runs).
    using RetryCallback = std::function<void(const QJsonObject &frame)>;
    // The frame of `id` was given up after `retries` retries.
    using FailedCallback = std::function<void(const QString &id, int retries)>;
    // Uniform in [0, 1); drawn once per scheduled retry.
    using RandomSource = std::function<double()>;

    // `random` defaults to the system's generator.
    WebSocketMessageQueue(RetryCallback onRetry, FailedCallback onFailed, WebSocketTimings timings = {},
                          RandomSource random = {}, QObject *parent = nullptr);
    ~WebSocketMessageQueue() override;

    // Keeps a frame for later; one with a temporary id replaces the queued
    // frames of that id. Only the newest kMaxQueuedMessages stay.
    QCoro::Task<> queueMessage(QJsonObject frame);
    // A frame with this id has just been written to the socket.
    QCoro::Task<> recordMessageTimestamp(QString id);
    // The acknowledgement of this id has arrived. Works after cleanup too.
    QCoro::Task<> removeMessageTimestamp(QString id);
    // Forgets send times older than the acknowledgement timeout.
    QCoro::Task<> cleanupExpiredMessages();
    // Takes every queued frame out.
    QCoro::Task<QueuedMessages> getQueuedMessagesWithSize();
    // Drops everything and refuses frames until reopen().
    QCoro::Task<> cleanup();
    // Accepts frames again after a cleanup (the next connect).
    void reopen() { m_disposed = false; }

    bool isDisposed() const { return m_disposed; }
    int size() const { return int(m_frames.size()); }
    bool isAwaitingAcknowledgement(const QString &id) const { return m_sendTimes.contains(id); }
    // Retries scheduled so far for `id` since it was last sent.
    int retryCount(const QString &id) const;

    // The frame's temporary message id: its top-level "tempMessageId", else
    // the one inside "data" (where chat messages carry it); empty without one.
    static QString tempMessageId(const QJsonObject &frame);
    // The wait before a retry when `retriesSoFar` retries were scheduled before,
    // for the random draw `random` in [0, 1).
    static std::chrono::milliseconds retryDelay(int retriesSoFar, double random, const WebSocketTimings &timings);

private:
    struct RetryState
    {
        int count = 0;
        QJsonObject frame;
    };

    QCoro::Task<> runLocked(const std::function<void()> &step);
    // For timers: runs the step under the lock with nobody waiting for it.
    void fireLocked(std::function<void()> step);
    QCoro::Task<> runDetached(std::function<void()> step);
    void enqueue(QJsonObject frame);
    void startAcknowledgementTimer(const QString &id);
    void handleMessageTimeout(const QString &id);
    void scheduleRetry(const QString &id, const QJsonObject &frame);
    void executeRetry(const QString &id);
    void cancelRetry(const QString &id);
    void removeFramesWithId(const QString &id);
    static void discard(QTimer *timer);

    RetryCallback m_onRetry;
    FailedCallback m_onFailed;
    WebSocketTimings m_timings;
    RandomSource m_random;
    QList<QJsonObject> m_frames;
    QHash<QString, QDateTime> m_sendTimes;
    QHash<QString, QTimer *> m_acknowledgementTimers;
    QHash<QString, RetryState> m_retryStates;
    QHash<QString, QTimer *> m_retryTimers;
    bool m_disposed = false;
    SimpleLock m_lock;
};
