#pragma once

#include "fake_session.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <optional>

class FakeBrevantServer;
struct FakeRequest;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// One WebSocket handshake as the endpoint saw it.
struct FakeWebSocketHandshake
{
    enum class Outcome { accepted, refused, stalled };

    int connectionId = 0;
    qint64 receivedAtMs = 0; // steady-clock milliseconds
    QUrlQuery query;         // as sent; read values with QUrl::FullyDecoded
    Outcome outcome = Outcome::accepted;
    int status = 101; // the HTTP status answered (101 when accepted, 0 when stalled)
};

// One text frame a client sent.
struct FakeWebSocketFrame
{
    int connectionId = 0;
    qint64 receivedAtMs = 0; // steady-clock milliseconds
    QString text;            // as received
    bool encrypted = false;  // it was an envelope
    // The frame's own text: the opened envelope, or the text itself when plain.
    std::optional<QByteArray> plaintext;
    QString decryptError; // why an envelope did not open

    QJsonObject json() const; // the plaintext as a JSON object, empty when it is none
    QString type() const { return json().value(QStringLiteral("type")).toString(); }
};

// One accepted socket.
struct FakeWebSocketClient
{
    int connectionId = 0;
    FakeSession session;
    QString platform;
    qint64 openedAtMs = 0;
    bool open = true;
    // The close frame the client sent, if it sent one.
    std::optional<int> closeCode;
    QString closeReason;
    qint64 closedAtMs = 0;
};

// The fake server's WebSocket endpoint "/im/v1/ws": checks the query's userId,
// token and key against the server's sessions, records every frame with its
// arrival time, answers {"type":"ping"} with {"type":"pong"}, and can refuse,
// stall or drop on demand. Frames to and from a session with keys travel as
// envelopes; a plain frame from the client is recorded as plain.
class FakeWebSocketEndpoint : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kPath = "/im/v1/ws";

    // Takes over the server's WebSocket handshakes until destroyed; must not outlive `server`.
    explicit FakeWebSocketEndpoint(FakeBrevantServer &server, QObject *parent = nullptr);
    ~FakeWebSocketEndpoint() override;

    // The next `times` handshakes (every one when negative) get `status` with
    // `text` as reason phrase and body, then handshakes are checked again.
    void refuseHandshakes(int status, const QByteArray &text, int times = -1);
    // Handshakes are read and never answered, until acceptHandshakes().
    void stallHandshakes();
    // Back to checking and accepting.
    void acceptHandshakes();
    // Echo every frame other than ping back to its sender (sealed like any frame).
    void setEcho(bool echo) { m_echo = echo; }
    // Frames sent to every socket the moment it is accepted, before the
    // client has read anything (sealed for sessions with keys).
    void sendOnAccept(const QList<QJsonObject> &frames) { m_greeting = frames; }
    // The next `times` accepted sockets (every one when negative) are closed
    // by the server right after the greeting, with close code 1001.
    void dropAfterAccept(int times = -1) { m_dropsLeft = times; }

    // Ends every open socket: with a close frame of `code`, or by cutting the
    // TCP connection without one.
    void dropConnections(bool withCloseFrame, int code = 1001, const QString &reason = {});
    // Sends a frame to every open socket, sealed for sessions with keys.
    void sendFrame(const QJsonObject &frame);
    // Sends a frame, sealed like sendFrame, to every open socket of the
    // sessions of `userId`; returns how many sockets it was written to.
    int sendFrameToUser(const QString &userId, const QJsonObject &frame);
    // Sends a frame, sealed like sendFrame, to the socket of `connectionId`
    // while it is open; returns how many sockets it was written to (0 or 1).
    int sendFrameToConnection(int connectionId, const QJsonObject &frame);
    // Sends `frame` to each open socket whose client `addressed` accepts; returns how many were written to.
    int sendFrameWhere(const QJsonObject &frame, const std::function<bool(const FakeWebSocketClient &)> &addressed);
    // Sends a text to every open socket exactly as given.
    void sendText(const QString &text);

    const QList<FakeWebSocketHandshake> &handshakes() const { return m_handshakes; }
    const QList<FakeWebSocketFrame> &frames() const { return m_frames; }
    QList<FakeWebSocketFrame> framesOfType(const QString &type) const;
    const QList<FakeWebSocketClient> &clients() const { return m_clients; }
    int openConnectionCount() const;
    void clearRecords();

    static qint64 steadyMs();

signals:
    void frameReceived(const FakeWebSocketFrame &frame);

private:
    struct Pending
    {
        int connectionId;
        QString token;
        FakeSession session;
        QString platform;
    };

    void handleUpgrade(QTcpSocket *socket, const FakeRequest &request);
    void refuse(QTcpSocket *socket, int status, const QByteArray &text);
    void acceptPending();
    void receive(QWebSocket *socket, int connectionId, const QString &text);
    void sendTo(QWebSocket *socket, const FakeSession &session, const QByteArray &plaintext);
    FakeWebSocketClient *client(int connectionId);

    FakeBrevantServer &m_server;
    QWebSocketServer *m_webSocketServer;
    int m_refusalsLeft = 0;
    int m_refusalStatus = 0;
    QByteArray m_refusalText;
    bool m_stall = false;
    bool m_echo = false;
    QList<QJsonObject> m_greeting;
    int m_dropsLeft = 0;
    QList<Pending> m_pending;
    QList<QTcpSocket *> m_stalled;
    QList<std::pair<QWebSocket *, int>> m_sockets; // open sockets and their connection ids
    QList<QWebSocket *> m_closedByServer;
    QList<FakeWebSocketHandshake> m_handshakes;
    QList<FakeWebSocketFrame> m_frames;
    QList<FakeWebSocketClient> m_clients;
};
