/*
 * Stamps a start time, turns a later established call into a latency in milliseconds, and counts
 * the other events. The start must be recorded first: without a valid start time no latency is
 * stored or logged.
 */
#include "core/utils/websocket/websocket_connection_quality.h"

#include "core/utils/clock.h"
#include "core/utils/logger.h"

using namespace Qt::StringLiterals;

namespace {
const QString kWebSocketConnectionQualityTag = u"ConnectionQuality"_s;
} // namespace

void WebSocketConnectionQuality::recordConnectionStart()
{
    m_connectStart = now();
}

void WebSocketConnectionQuality::recordConnectionEstablished()
{
    m_connectEstablished = now();
    if (!m_connectStart.isValid()) return;
    const qint64 latencyMs = m_connectStart.msecsTo(m_connectEstablished);
    m_latencies.append(latencyMs);
    // Drops from the front, so an eleventh latency pushes out the oldest and ten remain.
    while (m_latencies.size() > kMaxLatencies)
        m_latencies.removeFirst();
    Logger::info(u"Connection established in %1ms"_s.arg(latencyMs), kWebSocketConnectionQualityTag);
}

void WebSocketConnectionQuality::recordReconnection()
{
    ++m_reconnections;
    Logger::warning(u"Reconnection count: %1"_s.arg(m_reconnections), kWebSocketConnectionQualityTag);
}

void WebSocketConnectionQuality::recordMessageSent()
{
    ++m_messagesSent;
}

void WebSocketConnectionQuality::recordMessageLoss()
{
    ++m_messagesLost;
}
