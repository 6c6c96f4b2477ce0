/*
 * Keeps the state that channels share: one result for the handshake, one for the end, and the
 * frames that arrive before listen(). Subclasses report what happens through receiveText() and the
 * mark functions. markFinished() settles both results and emits finished(), which dispose() uses
 * to delay deletion until the socket has ended.
 */
#include "core/utils/websocket/websocket_channel.h"

#include "core/utils/websocket/websocket_error.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

WebSocketChannel::WebSocketChannel(QObject *parent)
    : QObject(parent)
{
}

WebSocketChannel::~WebSocketChannel()
{
    m_ready.setError(std::make_exception_ptr(WebSocketError(u"Channel destroyed before the handshake completed"_s)));
    m_closed.finish();
}

QCoro::Task<> WebSocketChannel::ready() const
{
    // A copy: the wait must not touch the channel, which may be gone when it resumes.
    const SharedResult<> ready = m_ready;
    co_await ready;
}

QCoro::Task<> WebSocketChannel::closed() const
{
    const SharedResult<> closed = m_closed;
    co_await closed;
}

void WebSocketChannel::dispose(WebSocketChannel *channel, std::chrono::milliseconds closeLimit)
{
    if (channel->m_isFinished) {
        channel->deleteLater();
        return;
    }
    // Deleting a socket in the middle of its close handshake would cut the
    // close frame off; let it end first, within the limit.
    QObject::connect(channel, &WebSocketChannel::finished, channel, &QObject::deleteLater);
    // With the channel as context, the callback is dropped if the channel is deleted earlier.
    // markFinished() follows abort() because deletion hangs on finished(), which an abort alone
    // need not bring about.
    QTimer::singleShot(closeLimit, channel, [channel] {
        channel->abort();
        channel->markFinished(u"Channel closed"_s);
    });
}

void WebSocketChannel::listen()
{
    if (m_listening) return;
    m_listening = true;
    // A receiver may delete the channel while handling a frame, so the guard is tested before
    // m_held is read again.
    const QPointer<WebSocketChannel> self(this);
    while (self && !m_held.isEmpty())
        emit textMessageReceived(m_held.takeFirst());
}

void WebSocketChannel::receiveText(const QString &text)
{
    if (m_listening)
        emit textMessageReceived(text);
    else
        m_held.append(text);
}

void WebSocketChannel::markReady()
{
    // A success reported after the end is ignored, so a finished channel cannot turn ready.
    if (m_isFinished || m_isReady) return;
    m_isReady = true;
    m_ready.finish();
}

void WebSocketChannel::markHandshakeFailed(const QString &error)
{
    m_ready.setError(std::make_exception_ptr(WebSocketError(error)));
}

void WebSocketChannel::markServerClose(int code)
{
    // The first code is kept; a later report does not overwrite it.
    if (!m_closeCode) m_closeCode = code;
}

void WebSocketChannel::markFinished(const QString &error)
{
    if (m_isFinished) return;
    // Set before the waits are settled and the signal goes out, so a nested call returns at once
    // and finished() is emitted a single time.
    m_isFinished = true;
    m_ready.setError(std::make_exception_ptr(
        WebSocketError(error.isEmpty() ? u"Connection closed before the handshake completed"_s : error)));
    m_closed.finish();
    emit finished();
}
