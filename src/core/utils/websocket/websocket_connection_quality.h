#pragma once

#include <QDateTime>
#include <QList>

// Counts connects, reconnections, sent and lost frames, and keeps the newest
// connect latencies. It only feeds log lines.
class WebSocketConnectionQuality
{
public:
    static constexpr int kMaxLatencies = 10;

    void recordConnectionStart();
    // Appends the latency since the last start, when one is known.
    void recordConnectionEstablished();
    void recordReconnection();
    void recordMessageSent();
    void recordMessageLoss();

    int reconnections() const { return m_reconnections; }
    int messagesSent() const { return m_messagesSent; }
    int messagesLost() const { return m_messagesLost; }
    // Milliseconds, oldest first, at most kMaxLatencies.
    const QList<qint64> &latencies() const { return m_latencies; }

private:
    QDateTime m_connectStart;
    QDateTime m_connectEstablished;
    int m_messagesSent = 0;
    int m_reconnections = 0;
    int m_messagesLost = 0;
    QList<qint64> m_latencies;
};
