/*
 * Drives a QWebSocket and turns its signals into the base class's states. A connect makes the
 * channel ready, an error before that fails the handshake, a later one is passed on as
 * errorOccurred(), and the disconnect finishes the channel. m_closeRequested remembers that this
 * side asked for the end: it blocks further sends and keeps our own close from being recorded as
 * the server's.
 */
#include "core/utils/websocket/qt_websocket_channel.h"

#include "core/utils/websocket/websocket_error.h"

#include <QStringDecoder>
#include <QUrl>
#include <QWebSocket>

using namespace Qt::StringLiterals;

QtWebSocketChannel::QtWebSocketChannel(QObject *parent)
    : WebSocketChannel(parent)
    , m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
{
    connect(m_socket, &QWebSocket::connected, this, &QtWebSocketChannel::markReady);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &QtWebSocketChannel::receiveText);
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &QtWebSocketChannel::handleError);
    connect(m_socket, &QWebSocket::aboutToClose, this, &QtWebSocketChannel::handleAboutToClose);
    connect(m_socket, &QWebSocket::disconnected, this,
            [this] { markFinished(readableHandshakeError(m_socket->errorString())); });
}

QtWebSocketChannel::~QtWebSocketChannel()
{
    // The socket goes first so that none of its signals reaches a half-destroyed channel.
    m_socket->disconnect(this);
}

void QtWebSocketChannel::open(const QUrl &url)
{
    m_socket->open(url);
}

void QtWebSocketChannel::sendText(const QString &text)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState || m_closeRequested || isFinished())
        throw WebSocketError(u"WebSocket is not open"_s);
    const qint64 written = m_socket->sendTextMessage(text);
    // A count of zero is a failure only for a non-empty text, since an empty frame has no payload
    // to count.
    if (written < 0 || (written == 0 && !text.isEmpty()))
        throw WebSocketError(u"WebSocket send failed: "_s + m_socket->errorString());
}

void QtWebSocketChannel::close(int code, const QString &reason)
{
    if (isFinished()) return;
    // Set before the socket is told to close, so that an aboutToClose raised during that call is
    // already known as ours.
    m_closeRequested = true;
    switch (m_socket->state()) {
    case QAbstractSocket::ConnectedState:
        m_socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
        break;
    case QAbstractSocket::ClosingState:
        break; // the close handshake is under way
    default:
        // No handshake to close yet: give the attempt up.
        abort();
        // Ends the channel even if abort() brings no disconnected signal, as for a socket that was
        // never opened. If the signal came first, this call does nothing.
        markFinished(u"Connection closed before the handshake completed"_s);
        break;
    }
}

void QtWebSocketChannel::abort()
{
    m_socket->abort();
}

void QtWebSocketChannel::handleError()
{
    const QString error = readableHandshakeError(m_socket->errorString());
    // A failed handshake only settles ready() here; the channel counts as finished once
    // markFinished() runs.
    if (!isReady()) {
        markHandshakeFailed(error);
        return;
    }
    if (!isFinished()) emit errorOccurred(error);
}

void QtWebSocketChannel::handleAboutToClose()
{
    // Our own close reports no server code; one the server started does.
    if (!m_closeRequested) markServerClose(m_socket->closeCode());
}

QString QtWebSocketChannel::readableHandshakeError(const QString &error)
{
    for (const QChar c : error)
        if (c.unicode() > 0xff) return error; // already beyond Latin-1: decoded properly
    // "é" sent as the UTF-8 bytes C3 A9 arrives as two characters; toLatin1() restores the bytes
    // and decoding gives "é" again. A real Latin-1 "é" is the lone byte E9, which is invalid
    // UTF-8, so the text is returned unchanged. Stateless makes a sequence cut off at the end
    // count as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(error.toLatin1());
    return decoder.hasError() ? error : decoded;
}
