/*
 * Answers calls that arrive over a local socket, one line per call and one line per reply. Each
 * connection gets its own serve() coroutine, which cuts the input into lines and hands them to
 * answer(); that picks the registered handler and turns its result or exception into the reply.
 * Nothing can connect before listen(). Handlers are looked up anew for each call, so they can be
 * set or replaced later. invokeMethod() works apart from the socket and acts on the window manager
 * directly.
 */
#include "platform/local_window_channel.h"

#include "core/utils/error_text.h"
#include "platform/platform_error.h"
#include "platform/window_channel_frame.h"
#include "platform/window_manager.h"

#include <QCoreApplication>
#include <qcorolocalsocket.h>
#include <QLocalServer>
#include <QLocalSocket>

using namespace Qt::StringLiterals;

LocalWindowChannel::LocalWindowChannel(WindowManager &windowManager, QObject *parent)
    : QObject(parent)
    , m_windowManager(windowManager)
    , m_server(new QLocalServer(this))
{
    // Other users' processes may not call this window.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &LocalWindowChannel::onNewConnection);
}

LocalWindowChannel::~LocalWindowChannel() = default;

QString LocalWindowChannel::serverNameFor(qint64 processId)
{
    // Built from the process id alone, so whoever knows the id can work out the name.
    return u"brevant-window-"_s + QString::number(processId);
}

void LocalWindowChannel::listen()
{
    const QString name = serverNameFor(QCoreApplication::applicationPid());
    // A socket file left by a process that had this id before and died.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) throw PlatformError(u"cannot listen on "_s + name + u": "_s + m_server->errorString());
}

QString LocalWindowChannel::fullServerName() const
{
    return m_server->fullServerName();
}

void LocalWindowChannel::setMethodCallHandler(const QString &channel, Handler handler)
{
    // Replaces a handler set earlier for the same channel.
    m_channelHandlers.insert(channel, std::move(handler));
}

void LocalWindowChannel::setWindowMethodHandler(Handler handler)
{
    m_windowMethodHandler = std::move(handler);
}

QCoro::Task<QJsonValue> LocalWindowChannel::invokeMethod(QString channel, QString method, QJsonValue)
{
    // The host's side of the window's channels: a close becomes an event.
    if (method == "installCloseInterceptor"_L1) {
        m_windowManager.setPreventClose(true);
        co_return QJsonValue(true);
    }
    throw PlatformError(u"no host method "_s + method + u" on "_s + channel);
}

void LocalWindowChannel::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // The server is the socket's parent and would otherwise keep it until its own end.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Not awaited: connections are served side by side.
        QCoro::connect(serve(socket), this, [] {});
    }
}

QCoro::Task<> LocalWindowChannel::serve(QPointer<QLocalSocket> socket)
{
    // Both pointers are checked again after each wait, as either object may be gone by then.
    const QPointer<LocalWindowChannel> self(this);
    while (self && socket && socket->state() == QLocalSocket::ConnectedState) {
        if (!socket->canReadLine()) {
            // Checked while the line is still incomplete, so the buffer does not grow without end
            // waiting for a newline.
            if (socket->bytesAvailable() > WindowChannelFrame::kMaxLineBytes) {
                socket->write(WindowChannelFrame::errorLine(u"the call is too long"_s));
                socket->disconnectFromServer();
                co_return;
            }
            // Waits without a time limit; the loop condition then notices a closed connection.
            co_await qCoro(socket.data()).waitForReadyRead(-1);
            continue;
        }
        QByteArray line = socket->readLine();
        line.chop(1);
        // The next line is read only after this reply, so replies on a connection keep the order
        // of the calls.
        const QByteArray reply = co_await answer(std::move(line));
        // The window or the caller may have gone while the handler ran.
        if (!self || !socket) co_return;
        socket->write(reply);
        socket->flush();
    }
}

QCoro::Task<QByteArray> LocalWindowChannel::answer(QByteArray line)
{
    QString error;
    const std::optional<WindowChannelFrame> frame = WindowChannelFrame::parse(line, &error);
    if (!frame) co_return WindowChannelFrame::errorLine(error);
    // A frame without a channel is meant for the window itself. The handler is copied, so
    // replacing it during the call does not destroy the one running.
    const Handler handler = frame->channel.isEmpty() ? m_windowMethodHandler : m_channelHandlers.value(frame->channel);
    // A call nobody handles gets a null result, not an error.
    if (!handler) co_return WindowChannelFrame::resultLine(QJsonValue());
    try {
        co_return WindowChannelFrame::resultLine(co_await handler(frame->method, frame->arguments));
    } catch (const std::exception &failure) {
        // A failing handler costs the caller an error reply, and the connection stays open for
        // further calls.
        co_return WindowChannelFrame::errorLine(errorText(failure));
    }
}
