/*
 * Serves the WebSocket side of the fake server. An upgrade request reaches handleUpgrade(), which
 * refuses it, leaves it hanging or matches its query with a session; on success it queues a
 * pending entry and hands the TCP socket to an internal QWebSocketServer. acceptPending() later
 * pairs the finished socket with that entry by token and wires its signals. From then on receive()
 * opens, records and answers incoming frames, while outgoing JSON goes through sendTo(), which
 * seals it when the session has keys. Client records outlive their sockets.
 */
#include "fake_websocket_endpoint.h"

#include "core/utils/clock.h"
#include "fake_brevant_server.h"
#include "server_crypto.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {
QString queryValue(const QUrlQuery &query, const QString &key)
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

bool isEnvelope(const QJsonObject &object)
{
    return object.value(u"data"_s).isString() && object.value(u"timestamp"_s).isString() &&
           object.value(u"signature"_s).isString();
}
} // namespace

QJsonObject FakeWebSocketFrame::json() const
{
    if (!plaintext) return {};
    return QJsonDocument::fromJson(*plaintext).object();
}

FakeWebSocketEndpoint::FakeWebSocketEndpoint(FakeBrevantServer &server, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_webSocketServer(new QWebSocketServer(u"FakeBrevantServer"_s, QWebSocketServer::NonSecureMode, this))
{
    connect(m_webSocketServer, &QWebSocketServer::newConnection, this, &FakeWebSocketEndpoint::acceptPending);
    m_server.setUpgradeHandler(
        [this](QTcpSocket *socket, const FakeRequest &request) { handleUpgrade(socket, request); });
}

FakeWebSocketEndpoint::~FakeWebSocketEndpoint()
{
    // The handler holds a pointer to this object, so the server must drop it before the object
    // goes.
    m_server.setUpgradeHandler({});
    for (const auto &[socket, id] : std::as_const(m_sockets)) {
        // Disconnected first, because abort() would otherwise run the disconnected handler, which
        // removes entries from m_sockets during this loop; that handler's deleteLater() is
        // therefore repeated here.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

qint64 FakeWebSocketEndpoint::steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void FakeWebSocketEndpoint::refuseHandshakes(int status, const QByteArray &text, int times)
{
    m_stall = false;
    m_refusalStatus = status;
    m_refusalText = text;
    m_refusalsLeft = times;
}

void FakeWebSocketEndpoint::stallHandshakes()
{
    m_refusalsLeft = 0;
    m_stall = true;
}

// Only later handshakes are affected; sockets already stalled stay unanswered.
void FakeWebSocketEndpoint::acceptHandshakes()
{
    m_refusalsLeft = 0;
    m_stall = false;
}

// The order of the tests matters: a wrong path gets 404 without using up a counted refusal, and
// forced outcomes come before the session checks, so they apply whatever the query holds. Each
// path through here records one handshake before it answers.
void FakeWebSocketEndpoint::handleUpgrade(QTcpSocket *socket, const FakeRequest &request)
{
    FakeWebSocketHandshake handshake;
    handshake.connectionId = request.connectionId;
    handshake.receivedAtMs = steadyMs();
    handshake.query = request.query;

    const auto record = [this, &handshake](FakeWebSocketHandshake::Outcome outcome, int status) {
        handshake.outcome = outcome;
        handshake.status = status;
        m_handshakes.append(handshake);
    };

    if (request.path != QLatin1StringView(kPath)) {
        record(FakeWebSocketHandshake::Outcome::refused, 404);
        refuse(socket, 404, "Not Found");
        return;
    }
    if (m_stall) {
        record(FakeWebSocketHandshake::Outcome::stalled, 0);
        socket->setParent(this);
        socket->readAll();
        m_stalled.append(socket);
        connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_stalled.removeAll(socket);
            socket->deleteLater();
        });
        return;
    }
    if (m_refusalsLeft != 0) {
        // With times = 2 the count goes 2, 1, 0 and the third handshake is checked; a negative
        // count is left alone and refuses until it is changed.
        if (m_refusalsLeft > 0) --m_refusalsLeft;
        record(FakeWebSocketHandshake::Outcome::refused, m_refusalStatus);
        refuse(socket, m_refusalStatus, m_refusalText);
        return;
    }

    // The server's own checks of the session the query names.
    const QString token = queryValue(request.query, u"token"_s);
    const auto session = token.isEmpty() ? std::nullopt : m_server.session(token);
    if (!session) {
        record(FakeWebSocketHandshake::Outcome::refused, 401);
        refuse(socket, 401, "authentication failed");
        return;
    }
    if (session->userId != queryValue(request.query, u"userId"_s)) {
        record(FakeWebSocketHandshake::Outcome::refused, 401);
        refuse(socket, 401, "User not found");
        return;
    }
    if (session->deviceKey != queryValue(request.query, u"key"_s)) {
        record(FakeWebSocketHandshake::Outcome::refused, 403);
        refuse(socket, 403, "Invalid device");
        return;
    }

    record(FakeWebSocketHandshake::Outcome::accepted, 101);
    // Queued before the handover so that acceptPending() finds it. This path reads nothing from
    // the socket, since QWebSocketServer parses the handshake from it and takes ownership of it.
    m_pending.append({request.connectionId, token, *session, queryValue(request.query, u"platform"_s)});
    // Small frames go out at once, as a production server's would.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_webSocketServer->handleConnection(socket);
}

// `text` goes into the status line as well as the body, so it must not contain line breaks.
void FakeWebSocketEndpoint::refuse(QTcpSocket *socket, int status, const QByteArray &text)
{
    socket->setParent(this);
    // Unread request bytes would turn the close into a reset that can swallow the answer.
    socket->readAll();
    const QByteArray response =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + text +
        "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(text.size()) +
        "\r\nConnection: close\r\n\r\n" + text;
    socket->write(response);
    // Connected before disconnectFromHost(), which may finish at once; otherwise it first sends
    // the bytes still waiting.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
}

void FakeWebSocketEndpoint::acceptPending()
{
    while (QWebSocket *socket = m_webSocketServer->nextPendingConnection()) {
        socket->setParent(this);
        const QString token = queryValue(QUrlQuery(socket->requestUrl()), u"token"_s);
        // The finished socket does not carry the connection id, so the token from its URL leads
        // back to the entry; with several entries for one token the oldest is taken.
        const auto pending = std::find_if(m_pending.begin(), m_pending.end(),
                                          [&token](const Pending &entry) { return entry.token == token; });
        if (pending == m_pending.end()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        FakeWebSocketClient accepted;
        accepted.connectionId = pending->connectionId;
        accepted.session = pending->session;
        accepted.platform = pending->platform;
        accepted.openedAtMs = steadyMs();
        m_pending.erase(pending);
        // Handlers capture the id, not a pointer to the record, because appending to m_clients can
        // move its elements.
        const int id = accepted.connectionId;
        m_clients.append(accepted);
        m_sockets.append({socket, id});

        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket, id](const QString &text) { receive(socket, id, text); });
        // A close frame from the client starts the close handshake; a cut connection does not.
        connect(socket, &QWebSocket::aboutToClose, this, [this, socket, id] {
            // aboutToClose also fires when this side closes, and then the code is not one the
            // client sent.
            if (m_closedByServer.contains(socket)) return;
            if (FakeWebSocketClient *closing = client(id)) {
                closing->closeCode = socket->closeCode();
                closing->closeReason = socket->closeReason();
            }
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket, id] {
            if (FakeWebSocketClient *closed = client(id)) {
                closed->open = false;
                closed->closedAtMs = steadyMs();
            }
            m_sockets.removeIf([socket](const auto &entry) { return entry.first == socket; });
            m_closedByServer.removeAll(socket);
            socket->deleteLater();
        });

        // Sent after the handlers are connected and before any drop, so a socket about to be
        // closed still gets the greeting.
        for (const QJsonObject &frame : std::as_const(m_greeting))
            sendTo(socket, accepted.session, QJsonDocument(frame).toJson(QJsonDocument::Compact));
        if (m_dropsLeft != 0) {
            if (m_dropsLeft > 0) --m_dropsLeft;
            m_closedByServer.append(socket);
            socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        }
    }
}

void FakeWebSocketEndpoint::receive(QWebSocket *socket, int connectionId, const QString &text)
{
    FakeWebSocketFrame frame;
    frame.connectionId = connectionId;
    frame.receivedAtMs = steadyMs();
    frame.text = text;
    const FakeWebSocketClient *sender = client(connectionId);
    // Copied, because a slot of frameReceived could let m_clients grow and leave the pointer
    // dangling.
    const FakeSession session = sender ? sender->session : FakeSession{};

    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    if (isEnvelope(object)) {
        frame.encrypted = true;
        if (session.keys) {
            auto opened = ServerCrypto::open(object, *session.keys, now().toMSecsSinceEpoch());
            frame.plaintext = std::move(opened.plaintext);
            frame.decryptError = opened.error;
        } else {
            // Plaintext stays unset, so the frame has no type and gets neither a pong nor an echo.
            frame.decryptError = u"No keys for this session"_s;
        }
    } else {
        frame.plaintext = text.toUtf8();
    }
    m_frames.append(frame);
    emit frameReceived(frame);

    // The reply is sealed by the session's keys, not by how the ping came: a plain ping from a
    // session with keys gets a sealed pong.
    if (frame.type() == u"ping"_s)
        sendTo(socket, session, R"({"type":"pong"})");
    else if (m_echo && frame.plaintext)
        sendTo(socket, session, *frame.plaintext);
}

void FakeWebSocketEndpoint::sendTo(QWebSocket *socket, const FakeSession &session, const QByteArray &plaintext)
{
    const QByteArray text =
        session.keys ? ServerCrypto::sealFrame(plaintext, *session.keys, now().toMSecsSinceEpoch()) : plaintext;
    socket->sendTextMessage(QString::fromUtf8(text));
}

void FakeWebSocketEndpoint::dropConnections(bool withCloseFrame, int code, const QString &reason)
{
    // A socket leaves m_sockets as it closes, often before close() or abort() returns.
    const auto sockets = m_sockets;
    for (const auto &[socket, id] : sockets) {
        // Marked before closing, so the aboutToClose handler does not take this close for the
        // client's.
        m_closedByServer.append(socket);
        if (withCloseFrame)
            socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
        else
            socket->abort();
    }
}

void FakeWebSocketEndpoint::sendFrame(const QJsonObject &frame)
{
    sendFrameWhere(frame, [](const FakeWebSocketClient &) { return true; });
}

int FakeWebSocketEndpoint::sendFrameToUser(const QString &userId, const QJsonObject &frame)
{
    return sendFrameWhere(frame,
                          [&userId](const FakeWebSocketClient &receiver) { return receiver.session.userId == userId; });
}

int FakeWebSocketEndpoint::sendFrameToConnection(int connectionId, const QJsonObject &frame)
{
    return sendFrameWhere(
        frame, [connectionId](const FakeWebSocketClient &receiver) { return receiver.connectionId == connectionId; });
}

// The JSON is serialized once and sealed separately for each receiver. The result counts sockets
// written to, not frames delivered: a user with two open sockets gives 2. `addressed` must not
// open or close sockets, as m_sockets is walked in place.
int FakeWebSocketEndpoint::sendFrameWhere(const QJsonObject &frame,
                                          const std::function<bool(const FakeWebSocketClient &)> &addressed)
{
    const QByteArray plaintext = QJsonDocument(frame).toJson(QJsonDocument::Compact);
    int written = 0;
    for (const auto &[socket, id] : std::as_const(m_sockets)) {
        const FakeWebSocketClient *receiver = client(id);
        if (!receiver || !addressed(*receiver)) continue;
        sendTo(socket, receiver->session, plaintext);
        ++written;
    }
    return written;
}

// Skips sendTo(), so even a session with keys gets the text unsealed, which also allows text that
// is not JSON.
void FakeWebSocketEndpoint::sendText(const QString &text)
{
    for (const auto &[socket, id] : std::as_const(m_sockets))
        socket->sendTextMessage(text);
}

// Matches on the opened text, so an envelope that failed to open is not found under its type.
QList<FakeWebSocketFrame> FakeWebSocketEndpoint::framesOfType(const QString &type) const
{
    QList<FakeWebSocketFrame> matching;
    for (const auto &frame : m_frames)
        if (frame.type() == type) matching.append(frame);
    return matching;
}

// A socket counts until its disconnected signal, so one still in the closing handshake is
// included.
int FakeWebSocketEndpoint::openConnectionCount() const
{
    return int(m_sockets.size());
}

// m_clients is kept, because sending and receiving look up the sessions of open sockets there.
void FakeWebSocketEndpoint::clearRecords()
{
    m_handshakes.clear();
    m_frames.clear();
}

FakeWebSocketClient *FakeWebSocketEndpoint::client(int connectionId)
{
    for (auto &entry : m_clients)
        if (entry.connectionId == connectionId) return &entry;
    return nullptr;
}
