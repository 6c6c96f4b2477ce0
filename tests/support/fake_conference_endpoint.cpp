/*
 * Plays the signalling side of a conference server over real sockets, for tests that need a peer
 * to talk to. An upgrade request is checked against the server's sessions, noted in m_handshakes
 * and parked in m_pending; once the WebSocket handshake is done, acceptPending() finds it again by
 * peer port and moves it to m_clients. From there a text frame is recorded, signalled and, for an
 * authenticated client in scripted mode, turned into room changes and answers. m_rooms holds only
 * connection ids, which are looked up in m_clients for the data behind them.
 */
#include "fake_conference_endpoint.h"

#include "fake_brevant_server.h"
#include "fake_request.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace Qt::StringLiterals;

QString FakeConferenceHandshake::value(const QString &key) const
{
    for (const QString &pair : rawQuery.split(u'&')) {
        // A pair without "=" gives -1, and left(-1) is the whole pair, so a bare key still matches
        // and then yields an empty value. The first matching pair wins, and its key is compared as
        // encoded.
        const qsizetype equals = pair.indexOf(u'=');
        if (pair.left(equals) != key) continue;
        if (equals < 0) return {};
        QString encoded = pair.mid(equals + 1);
        // Must come before the percent-decoding: "a+b%2Bc" becomes "a b+c", while the other order
        // would turn the encoded plus into a space as well.
        encoded.replace(u'+', u' ');
        return QUrl::fromPercentEncoding(encoded.toUtf8());
    }
    return {};
}

QJsonObject FakeConferenceFrame::json() const
{
    return binary ? QJsonObject() : QJsonDocument::fromJson(text.toUtf8()).object();
}

QString FakeConferenceFrame::type() const
{
    return json().value(u"type"_s).toString();
}

QStringList FakeConferenceFrame::keyOrder() const
{
    // The top-level keys of the object as they stand in the text: every
    // string at depth 1 that a ':' follows.
    QStringList keys;
    // In {"type":"offer","payload":{"sdp":"x"}} the result is type and payload: "offer" stands at
    // depth 1 but a comma follows it, and "sdp" stands at depth 2. QJsonObject cannot serve here,
    // as it sorts its keys.
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'{' || c == u'[') {
            ++depth;
        } else if (c == u'}' || c == u']') {
            --depth;
        } else if (c == u'"') {
            const qsizetype start = i;
            // Runs to the closing quote and steps over the character after a backslash, so an
            // escaped quote does not end the string and braces inside a string do not reach the
            // depth count.
            for (++i; i < text.size() && text.at(i) != u'"'; ++i)
                if (text.at(i) == u'\\') ++i;
            qsizetype after = i + 1;
            while (after < text.size() && text.at(after).isSpace())
                ++after;
            if (depth == 1 && after < text.size() && text.at(after) == u':') {
                const QJsonDocument key = QJsonDocument::fromJson("[" + text.mid(start, i - start + 1).toUtf8() + "]");
                keys.append(key.array().at(0).toString());
            }
        }
    }
    return keys;
}

FakeConferenceEndpoint::FakeConferenceEndpoint(FakeBrevantServer &server, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_webSocketServer(new QWebSocketServer(u"FakeConferenceEndpoint"_s, QWebSocketServer::NonSecureMode, this))
{
    connect(m_webSocketServer, &QWebSocketServer::newConnection, this, &FakeConferenceEndpoint::acceptPending);
    m_server.setUpgradeHandler(QString::fromLatin1(kPath), [this](QTcpSocket *socket, const FakeRequest &request) {
        handleUpgrade(socket, request);
    });
}

FakeConferenceEndpoint::~FakeConferenceEndpoint()
{
    m_server.setUpgradeHandler(QString::fromLatin1(kPath), {});
    for (Client &entry : m_clients) {
        if (!entry.socket) continue;
        // abort() can emit disconnected at once, and the slot from acceptPending() would then
        // announce a departure and set entry.socket to null before deleteLater() below uses it.
        entry.socket->disconnect(this);
        entry.socket->abort();
        entry.socket->deleteLater();
    }
}

void FakeConferenceEndpoint::handleUpgrade(QTcpSocket *socket, const FakeRequest &request)
{
    FakeConferenceHandshake handshake;
    handshake.connectionId = request.connectionId;
    handshake.rawQuery = request.query.query(QUrl::FullyEncoded);

    const QString userId = handshake.value(u"userId"_s);
    const QString token = handshake.value(u"token"_s);
    // An empty token is not looked up. A failed check does not stop the upgrade: the client is let
    // in so that acceptPending() can send it an error frame and a close code.
    const auto session = token.isEmpty() ? std::nullopt : m_server.session(token);
    handshake.authenticated = session && session->userId == userId;
    m_handshakes.append(handshake);

    // Has to be queued before the socket is handed over, because acceptPending() recognises the
    // accepted socket only by finding its peer port here.
    m_pending.append(Client{.connectionId = request.connectionId,
                            .peerPort = socket->peerPort(),
                            .authenticated = handshake.authenticated,
                            .userId = userId,
                            .name = handshake.value(u"userName"_s),
                            .avatar = handshake.value(u"userAvatar"_s),
                            .queryRoomId = handshake.value(u"roomId"_s),
                            .conversationId = handshake.value(u"conversationId"_s)});
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (m_readyDelay.count() <= 0) {
        m_webSocketServer->handleConnection(socket);
        return;
    }
    socket->setParent(this); // while it waits
    const QPointer<QTcpSocket> held(socket);
    // The client may hang up during the wait: QPointer covers a deleted socket and the state check
    // one that is merely disconnected. With this as context the timer does not fire after the
    // endpoint is gone.
    QTimer::singleShot(m_readyDelay, this, [this, held] {
        if (held && held->state() == QAbstractSocket::ConnectedState) m_webSocketServer->handleConnection(held);
    });
}

void FakeConferenceEndpoint::acceptPending()
{
    while (QWebSocket *socket = m_webSocketServer->nextPendingConnection()) {
        socket->setParent(this);
        const auto pending = std::find_if(m_pending.begin(), m_pending.end(), [socket](const Client &entry) {
            return entry.peerPort == socket->peerPort();
        });
        if (pending == m_pending.end()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        Client accepted = *pending;
        m_pending.erase(pending);
        accepted.socket = socket;
        const int id = accepted.connectionId;
        m_clients.append(accepted);

        // The slots capture the connection id and look the client up on each call, since a pointer
        // into m_clients could dangle once the list grows.
        connect(socket, &QWebSocket::textMessageReceived, this, [this, id](const QString &text) { receive(id, text); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, id](const QByteArray &bytes) { receiveBinary(id, bytes); });
        connect(socket, &QWebSocket::disconnected, this, [this, id] {
            Client *closed = client(id);
            if (!closed) return;
            if (m_scripted) leave(*closed);
            // The socket is in the middle of its own signal, so its deletion is deferred. The
            // entry stays in m_clients with a null socket, which is how other methods tell closed
            // connections from open ones.
            closed->socket->deleteLater();
            closed->socket = nullptr;
        });

        for (const QJsonObject &greeting : std::as_const(m_greeting))
            sendTo(accepted, greeting);
        if (!accepted.authenticated) {
            // The unit's answer to a session it does not know: say why, then hang up.
            sendTo(accepted, frame(u"error"_s, QString::fromLatin1(kUnitSenderId),
                                   QJsonObject{{u"message"_s, u"authentication failed"_s}}));
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, u"authentication failed"_s);
        }
    }
}

void FakeConferenceEndpoint::receive(int connectionId, const QString &text)
{
    Client *sender = client(connectionId);
    if (!sender) return;
    const FakeConferenceFrame received{.connectionId = connectionId, .userId = sender->userId, .text = text};
    // Stored before the signal, so a slot finds the frame in frames() already. The signal in turn
    // precedes the scripted answer, and m_scripted is read after it, so a directly connected slot
    // can still switch the answer off.
    m_frames.append(received);
    emit frameReceived(received);
    if (m_scripted && sender->authenticated) {
        if (Client *still = client(connectionId)) play(*still, received);
    }
}

void FakeConferenceEndpoint::receiveBinary(int connectionId, const QByteArray &bytes)
{
    Client *sender = client(connectionId);
    if (!sender) return;
    const FakeConferenceFrame received{
        .connectionId = connectionId, .userId = sender->userId, .binary = true, .bytes = bytes};
    m_frames.append(received);
    emit frameReceived(received);
}

void FakeConferenceEndpoint::play(Client &sender, const FakeConferenceFrame &received)
{
    const QJsonObject object = received.json();
    const QString type = received.type();
    const QString unit = QString::fromLatin1(kUnitSenderId);
    if (type == u"conferenceCreate" || type == u"conferenceJoin") {
        if (m_withholdConfirmation) return;
        if (m_refusal) {
            sendTo(sender, frame(u"error"_s, unit, QJsonObject{{u"message"_s, *m_refusal}}));
            return;
        }
        const QString roomId = object.value(u"roomId"_s).toString();
        sender.sessionId = object.value(u"payload"_s).toObject().value(u"sessionId"_s).toString();
        // A frame without a roomId falls back to the one from the handshake query. The type alone
        // decides who is host: whether the room already has members is not looked at.
        join(sender, roomId.isEmpty() ? sender.queryRoomId : roomId, type == u"conferenceCreate",
             type == u"conferenceCreate" ? u"conferenceCreated"_s : u"conferenceJoined"_s);
    } else if (type == u"conferenceLeave") {
        leave(sender);
    } else if (type == u"offer" && m_answerOffers) {
        sendTo(sender, frame(u"answer"_s, unit, QJsonObject{{u"type"_s, u"answer"_s}, {u"sdp"_s, m_answerSdp}}));
    } else if (type == u"peerSync") {
        sendTo(sender, frame(u"peerList"_s, unit, peersOf(sender)));
    }
}

void FakeConferenceEndpoint::join(Client &member, const QString &roomId, bool asHost, const QString &confirmation)
{
    // A member still in a room leaves it first, even when it joins the same one again, so the room
    // it was in sees participantLeft before anything else.
    if (!member.roomId.isEmpty()) leave(member);
    member.roomId = roomId;
    member.isHost = asHost;
    // Registered before the frames go out, because peersOf() and othersInRoom() read the room from
    // m_rooms and skip the member itself.
    m_rooms[roomId].append(member.connectionId);
    const QString unit = QString::fromLatin1(kUnitSenderId);

    sendTo(member, frame(confirmation, unit, QJsonObject{{u"roomId"_s, roomId}}));
    sendTo(member, frame(u"peerList"_s, unit, peersOf(member)));
    const QJsonObject record = memberRecord(member);
    const auto trackFrame = [](const FakeConferenceTrack &track, const QString &ownerId) {
        return frame(u"trackAvailable"_s, ownerId,
                     QJsonObject{{u"trackId"_s, track.trackId}, {u"kind"_s, track.kind}, {u"ownerId"_s, ownerId}});
    };
    // Example: A publishes a1 and sits in the room when B, with b1, joins. A gets
    // participantJoined and then trackAvailable for b1; B, which already has its confirmation and
    // a peerList naming A, gets trackAvailable for a1.
    for (Client *other : othersInRoom(member)) {
        sendTo(*other, frame(u"participantJoined"_s, member.userId, record));
        for (const FakeConferenceTrack &track : m_tracks.value(member.userId))
            sendTo(*other, trackFrame(track, member.userId));
        for (const FakeConferenceTrack &track : m_tracks.value(other->userId))
            sendTo(member, trackFrame(track, other->userId));
    }
    emit memberJoined(memberOf(member));
}

FakeConferenceMember FakeConferenceEndpoint::memberOf(const Client &client)
{
    return {.roomId = client.roomId,
            .userId = client.userId,
            .userName = client.name,
            .userAvatar = client.avatar,
            .conversationId = client.conversationId,
            .sessionId = client.sessionId,
            .isHost = client.isHost,
            .connectionId = client.connectionId};
}

void FakeConferenceEndpoint::leave(Client &member)
{
    // A conferenceLeave followed by the socket closing calls this twice; the second time there is
    // no room left and nothing is announced.
    if (member.roomId.isEmpty()) return;
    // This copy and the list below are taken while member.roomId is still set: the signal needs
    // the room's id, and othersInRoom() looks the room up by it.
    const FakeConferenceMember left = memberOf(member);
    const QList<Client *> others = othersInRoom(member);
    m_rooms[member.roomId].removeAll(member.connectionId);
    if (m_rooms[member.roomId].isEmpty()) m_rooms.remove(member.roomId);
    member.roomId.clear();

    QJsonArray trackIds;
    for (const FakeConferenceTrack &track : m_tracks.value(member.userId))
        trackIds.append(track.trackId);
    for (Client *other : others) {
        sendTo(*other, frame(u"participantLeft"_s, member.userId));
        if (!trackIds.isEmpty())
            sendTo(*other, frame(u"trackRemoved"_s, member.userId,
                                 QJsonObject{{u"trackIds"_s, trackIds}, {u"ownerId"_s, member.userId}}));
    }
    emit memberLeft(left);
}

QJsonObject FakeConferenceEndpoint::memberRecord(const Client &member) const
{
    QJsonArray tracks;
    for (const FakeConferenceTrack &track : m_tracks.value(member.userId))
        tracks.append(track.trackId);
    return {{u"id"_s, member.userId},
            {u"name"_s, member.name},
            {u"avatar"_s, member.avatar},
            {u"isHost"_s, member.isHost},
            {u"tracks"_s, tracks}};
}

QJsonArray FakeConferenceEndpoint::peersOf(const Client &member) const
{
    QJsonArray peers;
    for (const int id : m_rooms.value(member.roomId)) {
        if (id == member.connectionId) continue;
        for (const Client &other : m_clients)
            if (other.connectionId == id) peers.append(memberRecord(other));
    }
    return peers;
}

QList<FakeConferenceEndpoint::Client *> FakeConferenceEndpoint::othersInRoom(const Client &member)
{
    QList<Client *> others;
    for (const int id : m_rooms.value(member.roomId)) {
        if (id == member.connectionId) continue;
        // A connection that closed while scripting was off did not leave its room, so its id can
        // still be listed here with a null socket.
        if (Client *other = client(id); other && other->socket) others.append(other);
    }
    return others;
}

QJsonObject FakeConferenceEndpoint::frame(const QString &type, const QString &senderId, const QJsonValue &payload)
{
    QJsonObject object{{u"type"_s, type}, {u"senderId"_s, senderId}};
    // Only an undefined payload leaves the key out. A null one, which the default argument gives,
    // is written as "payload":null.
    if (!payload.isUndefined()) object.insert(u"payload"_s, payload);
    return object;
}

void FakeConferenceEndpoint::sendTo(const Client &receiver, const QJsonObject &object)
{
    if (receiver.socket)
        receiver.socket->sendTextMessage(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

int FakeConferenceEndpoint::sendFrame(int connectionId, const QJsonObject &object)
{
    return sendText(connectionId, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// Passes the text on as it stands, so a test can also send something that is not valid JSON.
int FakeConferenceEndpoint::sendText(int connectionId, const QString &text)
{
    const Client *receiver = client(connectionId);
    if (!receiver || !receiver->socket) return 0;
    receiver->socket->sendTextMessage(text);
    return 1;
}

int FakeConferenceEndpoint::sendBinary(int connectionId, const QByteArray &bytes)
{
    const Client *receiver = client(connectionId);
    if (!receiver || !receiver->socket) return 0;
    receiver->socket->sendBinaryMessage(bytes);
    return 1;
}

void FakeConferenceEndpoint::dropConnections(bool withCloseFrame)
{
    // A socket can report its end before close() or abort() returns.
    QList<QPointer<QWebSocket>> sockets;
    for (const Client &entry : std::as_const(m_clients))
        if (entry.socket) sockets.append(entry.socket);
    for (const QPointer<QWebSocket> &socket : sockets) {
        if (!socket) continue;
        if (withCloseFrame)
            socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        else
            socket->abort();
    }
}

QList<FakeConferenceFrame> FakeConferenceEndpoint::framesOfType(const QString &type) const
{
    QList<FakeConferenceFrame> matching;
    for (const FakeConferenceFrame &received : m_frames)
        if (received.type() == type) matching.append(received);
    return matching;
}

QStringList FakeConferenceEndpoint::members(const QString &roomId) const
{
    QStringList userIds;
    for (const int id : m_rooms.value(roomId))
        for (const Client &entry : m_clients)
            if (entry.connectionId == id) userIds.append(entry.userId);
    return userIds;
}

QList<int> FakeConferenceEndpoint::openConnections() const
{
    QList<int> ids;
    for (const Client &entry : m_clients)
        if (entry.socket) ids.append(entry.connectionId);
    return ids;
}

void FakeConferenceEndpoint::clearRecords()
{
    m_handshakes.clear();
    m_frames.clear();
}

// Entries are never removed from m_clients, so a closed connection is found too and callers have
// to check its socket. The pointer holds only until the list next grows.
FakeConferenceEndpoint::Client *FakeConferenceEndpoint::client(int connectionId)
{
    for (Client &entry : m_clients)
        if (entry.connectionId == connectionId) return &entry;
    return nullptr;
}
