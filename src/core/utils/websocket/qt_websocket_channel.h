#pragma once

#include "core/utils/websocket/websocket_channel.h"

class QWebSocket;

// The product's channel over QWebSocket.
class QtWebSocketChannel final : public WebSocketChannel
{
    Q_OBJECT
public:
    explicit QtWebSocketChannel(QObject *parent = nullptr);
    ~QtWebSocketChannel() override;

    void open(const QUrl &url) override;
    void sendText(const QString &text) override;
    void close(int code, const QString &reason) override;

    // The error text of a refused handshake with its reason phrase readable:
    // Qt reads the phrase as Latin-1, so a server's UTF-8 text ("认证失败")
    // arrives garbled; bytes that form valid UTF-8 are decoded as such.
    static QString readableHandshakeError(const QString &error);

protected:
    void abort() override;

private:
    void handleError();
    void handleAboutToClose();

    QWebSocket *m_socket;
    bool m_closeRequested = false;
};
