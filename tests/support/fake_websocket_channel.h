#pragma once

#include "core/utils/websocket/websocket_channel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>

// A channel the test drives by hand: it settles the handshake, delivers
// server frames and close codes, and records what the transport wrote and
// how it closed. Times are milliseconds of std::chrono::steady_clock.
class FakeWebSocketChannel final : public WebSocketChannel
{
    Q_OBJECT
public:
    explicit FakeWebSocketChannel(QObject *parent = nullptr);

    void open(const QUrl &url) override;
    void sendText(const QString &text) override;
    void close(int code, const QString &reason) override;

    // The server's side.
    void acceptHandshake() { markReady(); }
    void refuseHandshake(const QString &error) { markHandshakeFailed(error); }
    void receive(const QString &text) { receiveText(text); }
    // The server begins a close handshake that the socket does not finish.
    void receiveServerClose(int code) { markServerClose(code); }
    void end() { markFinished(); }
    // Writes throw WebSocketError(error) from now on.
    void failWrites(const QString &error) { m_writeError = error; }
    // While false, close() is recorded but the socket does not end by itself.
    bool endsOnClose = true;

    const QUrl &url() const { return m_url; }
    const QStringList &sent() const { return m_sent; }
    const QList<std::pair<int, QString>> &closeCalls() const { return m_closeCalls; }
    qint64 openedAtMs() const { return m_openedAtMs; }
    qint64 closeRequestedAtMs() const { return m_closeRequestedAtMs; }

protected:
    void abort() override { markFinished(); }

private:
    QUrl m_url;
    QStringList m_sent;
    QList<std::pair<int, QString>> m_closeCalls;
    std::optional<QString> m_writeError;
    qint64 m_openedAtMs = -1;
    qint64 m_closeRequestedAtMs = -1;
};
