/*
 * Measures one connection set-up at a time by the wall clock and appends the result to a bounded
 * history; counting begins again at zero with each start.
 */
#include "features/webrtc/performance_monitor.h"

#include <QDateTime>

void PerformanceMonitor::startConnectionTimer()
{
    m_connectionStartTime = QDateTime::currentMSecsSinceEpoch();
    m_iceCandidateCount = 0;
}

void PerformanceMonitor::stopConnectionTimer()
{
    // With no start noted the record gets 0 ms, not the time since the epoch.
    const qint64 setup = m_connectionStartTime > 0 ? QDateTime::currentMSecsSinceEpoch() - m_connectionStartTime : 0;
    m_history.append(ConnectionMetrics{.setupMilliseconds = setup, .iceCandidateCount = m_iceCandidateCount});
    while (m_history.size() > m_historyLimit)
        m_history.removeFirst();
}

void PerformanceMonitor::reset()
{
    m_connectionStartTime = 0;
    m_iceCandidateCount = 0;
}
