/*
 * Opens real WebSocket clients on the fake server and reads what it pushes to them.
 * openOtherDevice() and openPushSockets() register a session with the server before open()
 * connects with it. Incoming texts are kept raw in `texts`; frames() opens them on demand with the
 * session's keys, and send() seals in the other direction. A session without keys exchanges plain
 * JSON both ways.
 */
#include "pushed_socket.h"

#include "core/utils/clock.h"
#include "core/utils/device_service.h"
#include "core/utils/json_text.h"
#include "core/utils/websocket/websocket_url.h"
#include "fake_brevant_server.h"
#include "fake_websocket_endpoint.h"
#include "server_crypto.h"
#include "test_wait.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
constexpr int kPushedSocketOpenTimeoutMs = 5000;

// Each key is one character repeated 32 times, the HMAC key using the next one: 'a' gives 32 times
// 'a' and 32 times 'b'. The keys are thus the same on every run, and the fills 'a' and 'p' used
// below keep two devices' keys apart.
ServerCrypto::Keys pushedSessionKeys(char fill)
{
    return {.aesKey = QByteArray(32, fill), .hmacKey = QByteArray(32, char(fill + 1)), .keyVersion = u"1"_s};
}

// Devices opened so far, so that each gets a token of its own.
int pushedOtherDevices = 0;
} // namespace

std::unique_ptr<PushedSocket> PushedSocket::open(const FakeBrevantServer &server, const FakeWebSocketEndpoint &endpoint,
                                                 const FakeSession &session)
{
    auto pushed = std::make_unique<PushedSocket>();
    pushed->session = session;
    // The lambda can hold this raw pointer because returning the unique_ptr does not move the
    // object itself. It is connected before the socket opens, so that a frame pushed right after
    // the handshake is not missed.
    PushedSocket *receiver = pushed.get();
    QObject::connect(&pushed->socket, &QWebSocket::textMessageReceived, &pushed->socket,
                     [receiver](const QString &text) { receiver->texts.append(text); });
    const WebSocketUrl address{
        .base = u"ws://"_s + server.host() + QLatin1StringView(FakeWebSocketEndpoint::kPath),
        .userId = session.userId,
        .token = session.token,
        .platform = QString::fromLatin1(DeviceService::kPlatform),
        .key = session.deviceKey,
    };
    pushed->socket.open(QUrl(address.toString()));

    // Finds the server's side of this connection by the session's token. Closed clients are
    // skipped, since one may carry the same token.
    const auto accepted = [&endpoint, &session]() -> const FakeWebSocketClient * {
        for (const FakeWebSocketClient &client : endpoint.clients())
            if (client.open && client.session.token == session.token) return &client;
        return nullptr;
    };
    // Both ends have to be ready: the client can count as connected before the endpoint lists it,
    // and the connection id is read from that entry. On a timeout the caller gets null and the
    // socket is destroyed.
    if (!waitUntil(
            [&] { return pushed->socket.state() == QAbstractSocket::ConnectedState && accepted() != nullptr; },
            kPushedSocketOpenTimeoutMs))
        return nullptr;
    pushed->connectionId = accepted()->connectionId;
    return pushed;
}

std::unique_ptr<PushedSocket>
PushedSocket::openOtherDevice(FakeBrevantServer &server, const FakeWebSocketEndpoint &endpoint, const QString &userId)
{
    // The counter runs on through the whole process, whatever the user: a first call for "u-bob"
    // gives "u-bob-device-1" and the token "t-u-bob-device-1", and a next one for "u-eve" gives
    // "u-eve-device-2".
    const QString device = u"%1-device-%2"_s.arg(userId).arg(++pushedOtherDevices);
    const FakeSession session{.token = u"t-"_s + device,
                              .userId = userId,
                              .deviceKey = device,
                              .keys = ServerCrypto::Keys{.aesKey = ServerCrypto::randomBytes(32),
                                                         .hmacKey = ServerCrypto::randomBytes(32),
                                                         .keyVersion = u"1"_s}};
    server.addSession(session);
    return open(server, endpoint, session);
}

// Opens all the texts again on each call. One that cannot be opened stays in the list as an empty
// object, so the positions match those in `texts`.
QList<QJsonObject> PushedSocket::frames() const
{
    QList<QJsonObject> frames;
    for (const QString &text : texts)
        frames.append(pushedFrame(text, session));
    return frames;
}

// A frame that could not be opened has no type, so it matches only when `type` is empty.
QList<QJsonObject> PushedSocket::framesOfType(const QString &type) const
{
    QList<QJsonObject> matching;
    for (const QJsonObject &frame : frames())
        if (frame.value("type"_L1).toString() == type) matching.append(frame);
    return matching;
}

void PushedSocket::send(const QJsonObject &frame)
{
    const QByteArray plaintext = QJsonDocument(frame).toJson(QJsonDocument::Compact);
    // The seal takes the time from now(), the same clock that pushedFrame() uses for opening.
    const QByteArray text =
        session.keys ? ServerCrypto::sealFrame(plaintext, *session.keys, now().toMSecsSinceEpoch()) : plaintext;
    socket.sendTextMessage(QString::fromUtf8(text));
}

void PushedSocket::sendMessage(const QString &tempMessageId, const QString &conversationId, const QJsonObject &content)
{
    send(clientMessageFrame(session.userId, tempMessageId, conversationId, content));
}

QJsonObject clientMessageFrame(const QString &userId, const QString &tempMessageId, const QString &conversationId,
                               const QJsonObject &content, const QJsonValue &replyToMessageId)
{
    // Fields without a value are sent all the same, toUserId as an empty string and atUserIds as
    // null.
    const QJsonObject data{
        {u"tempMessageId"_s, tempMessageId},
        {u"conversationId"_s, conversationId},
        {u"toUserId"_s, QString()},
        {u"content"_s, content},
        {u"replyToMessageId"_s, replyToMessageId},
        {u"atUserIds"_s, QJsonValue::Null},
        {u"isRevoke"_s, false},
    };
    return {{u"type"_s, u"newMessage"_s}, {u"userId"_s, userId}, {u"data"_s, data}};
}

// Gives an empty object for whatever the session cannot read: text that is no JSON object, or a
// frame that does not open with its keys.
QJsonObject pushedFrame(const QString &text, const FakeSession &session)
{
    const QJsonObject object = JsonText::parse(text.toUtf8()).value_or(QJsonValue::Undefined).toObject();
    // A session without keys should get plain frames, so one that carries a signature counts as
    // unreadable instead of being passed on sealed.
    if (!session.keys) return object.contains(u"signature"_s) ? QJsonObject() : object;
    const auto opened = ServerCrypto::open(object, *session.keys, now().toMSecsSinceEpoch());
    if (!opened.plaintext) return {};
    return JsonText::parse(*opened.plaintext).value_or(QJsonValue::Undefined).toObject();
}

// Opens two devices of one user, each with its own token and keys, and one device of another user
// without keys, so both sealed and plain pushes occur. A device that fails to connect is missing
// from the result, so look its name up before using it.
PushedSockets openPushSockets(FakeBrevantServer &server, const FakeWebSocketEndpoint &endpoint)
{
    const QList<std::pair<QString, FakeSession>> sessions{
        {u"alice phone"_s,
         {.token = u"t-a1"_s, .userId = u"u-alice"_s, .deviceKey = u"dev-a1"_s, .keys = pushedSessionKeys('a')}},
        {u"alice desktop"_s,
         {.token = u"t-a2"_s, .userId = u"u-alice"_s, .deviceKey = u"dev-a2"_s, .keys = pushedSessionKeys('p')}},
        {u"bob"_s, {.token = u"t-b"_s, .userId = u"u-bob"_s, .deviceKey = u"dev-b"_s, .keys = std::nullopt}},
    };
    PushedSockets sockets;
    for (const auto &[name, session] : sessions) {
        server.addSession(session);
        if (auto opened = PushedSocket::open(server, endpoint, session)) sockets[name] = std::move(opened);
    }
    return sockets;
}
