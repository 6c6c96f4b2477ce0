#pragma once

#include "core/utils/shared_result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class QUrl;

// One WebSocket to the server as the transport sees it: open it, learn when the
// handshake succeeded or why it failed, write text frames, close it with a
// code and a reason, and hear its incoming text frames until it ends. The
// product uses QtWebSocketChannel; tests can drive a fake one.
class WebSocketChannel : public QObject
{
    Q_OBJECT
public:
    explicit WebSocketChannel(QObject *parent = nullptr);
    // Fails a pending ready() and closed() wait, so nobody waits for a channel that is gone.
    ~WebSocketChannel() override;

    // Starts the handshake.
    virtual void open(const QUrl &url) = 0;
    // Writes one text frame; throws WebSocketError when the socket cannot take it.
    virtual void sendText(const QString &text) = 0;
    // Starts the close handshake with `code` and `reason`; a handshake still
    // in progress is abandoned. Returns at once: await closed() for the end.
    virtual void close(int code, const QString &reason) = 0;

    // Completes once the handshake has succeeded; throws WebSocketError with
    // the handshake's error otherwise, or when the channel ends first.
    QCoro::Task<> ready() const;
    // Completes once the socket has ended; never throws.
    QCoro::Task<> closed() const;

    // Text frames are held from the handshake on until the first listen(),
    // which delivers them in arrival order; from then on each frame is
    // emitted as it arrives. The server may speak as soon as it accepts, well
    // before whoever opened the socket gets round to reading it.
    void listen();
    bool isListening() const { return m_listening; }

    bool isReady() const { return m_isReady; }
    bool isFinished() const { return m_isFinished; }
    // The close code the server sent, once it has started a close handshake.
    std::optional<int> closeCode() const { return m_closeCode; }

    // The deleter for shared channels: deletes now when the socket has ended,
    // otherwise once it ends, forcing it closed after `closeLimit`.
    static void dispose(WebSocketChannel *channel, std::chrono::milliseconds closeLimit);
    template <typename Channel>
    static std::shared_ptr<WebSocketChannel> makeShared(Channel *channel, std::chrono::milliseconds closeLimit)
    {
        return std::shared_ptr<WebSocketChannel>(channel,
                                                 [closeLimit](WebSocketChannel *c) { dispose(c, closeLimit); });
    }

signals:
    // Only once listen() was called.
    void textMessageReceived(const QString &text);
    // An error of an open socket; its end follows with finished().
    void errorOccurred(const QString &error);
    // The incoming stream has ended: the socket is closed. Emitted once.
    void finished();

protected:
    // A text frame from the server: delivered, or held until listen().
    void receiveText(const QString &text);
    void markReady();
    void markHandshakeFailed(const QString &error);
    void markServerClose(int code);
    // Ends the channel: a handshake still pending fails with `error`.
    void markFinished(const QString &error = {});
    // Drops the connection at once, without a close handshake.
    virtual void abort() = 0;

private:
    SharedResult<> m_ready;
    SharedResult<> m_closed;
    bool m_isReady = false;
    bool m_isFinished = false;
    std::optional<int> m_closeCode;
    QStringList m_held;
    bool m_listening = false;
};
