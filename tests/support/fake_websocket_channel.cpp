/*
 * Stands in for a socket: open() only notes URL and time, writes stay in memory, and close() is
 * recorded and ends the channel unless endsOnClose is false.
 */
#include "fake_websocket_channel.h"

#include "core/utils/websocket/websocket_error.h"

#include <chrono>

using namespace Qt::StringLiterals;

namespace {
qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

FakeWebSocketChannel::FakeWebSocketChannel(QObject *parent)
    : WebSocketChannel(parent)
{
}

void FakeWebSocketChannel::open(const QUrl &url)
{
    m_url = url;
    m_openedAtMs = monotonicMs();
}

void FakeWebSocketChannel::sendText(const QString &text)
{
    if (m_writeError) throw WebSocketError(*m_writeError);
    // One close() call blocks writes, even with endsOnClose false.
    if (!isReady() || isFinished() || !m_closeCalls.isEmpty()) throw WebSocketError(u"WebSocket is not open"_s);
    m_sent.append(text);
}

void FakeWebSocketChannel::close(int code, const QString &reason)
{
    m_closeCalls.append({code, reason});
    // Repeated closes keep the first request's time; -1 means none yet.
    if (m_closeRequestedAtMs < 0) m_closeRequestedAtMs = monotonicMs();
    if (endsOnClose) markFinished();
}
