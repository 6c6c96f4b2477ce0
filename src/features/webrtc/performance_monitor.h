#pragma once

#include <QList>
#include <QtGlobal>

// One connection set-up, as the performance monitor records it.
struct ConnectionMetrics
{
    // From startConnectionTimer to stopConnectionTimer.
    qint64 setupMilliseconds = 0;
    int iceCandidateCount = 0;
    friend bool operator==(const ConnectionMetrics &, const ConnectionMetrics &) = default;
};

// Times how long a one-to-one connection takes to connect and counts the
// remote ICE candidates it needed; keeps the last `historyLimit` records.
class PerformanceMonitor
{
public:
    explicit PerformanceMonitor(int historyLimit = 100)
        : m_historyLimit(historyLimit)
    {
    }

    void startConnectionTimer();
    void incrementIceCandidateCount() { ++m_iceCandidateCount; }
    // Records the set-up that started with startConnectionTimer; the oldest
    // record goes when the history is full.
    void stopConnectionTimer();
    // A new set-up may start; the history stays.
    void reset();
    // Forgets the history.
    void dispose() { m_history.clear(); }

    qint64 connectionStartTime() const { return m_connectionStartTime; }
    int iceCandidateCount() const { return m_iceCandidateCount; }
    // Oldest first.
    const QList<ConnectionMetrics> &history() const { return m_history; }
    int historyLimit() const { return m_historyLimit; }

private:
    int m_historyLimit;
    // Epoch milliseconds; 0 when no set-up is timed.
    qint64 m_connectionStartTime = 0;
    int m_iceCandidateCount = 0;
    QList<ConnectionMetrics> m_history;
};
