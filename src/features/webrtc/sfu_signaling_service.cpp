/*
 * Signals a conference to the forwarding unit over one WebSocket: it builds the address, waits for
 * the socket to open, sends typed JSON frames and turns received ones into callbacks. Socket
 * events that come before connect() has resumed are held, then released by listen(). Frames,
 * errors and closure share one queue, which handles them one at a time. A callback may destroy the
 * service, so code that goes on to use members after one checks a QPointer first. dispose() fails
 * a connect still waiting and leaves the socket to delete itself.
 */
#include "features/webrtc/sfu_signaling_service.h"

#include "core/api/api_service.h"
#include "core/api/ordered_json_object.h"
#include "core/models/model_parse_error.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/task_timeout.h"
#include "core/utils/websocket/websocket_error.h"
#include "features/webrtc/call_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {
const auto kSfuSignalingTag = u"SfuSignaling"_s;
constexpr auto kSfuFrameReader = "SfuSignaling frame";
// A disposed socket gets this long to finish its close handshake before it is cut.
constexpr auto kSfuCloseLimit = std::chrono::seconds(2);

// Form encoding of one query value: percent-encoding with a space as "+".
// Letters, digits and "-._~" stay as they are; "+" itself goes as "%2B".
QString sfuQueryValue(const QString &value)
{
    // A percent sign in the value is itself encoded as "%25", so each "%20" found here stands for
    // a space: "a b+c" becomes "a+b%2Bc".
    return QString::fromLatin1(QUrl::toPercentEncoding(value).replace("%20", "+"));
}

QCoro::Task<> awaitSfuReady(SharedResult<> ready)
{
    // Wraps the shared result in a task that withTimeout() can wait for; the parameter is by
    // value, so the coroutine holds its own copy while suspended.
    co_await ready;
}

// The payload as an object, for the types whose payload must be one.
QJsonObject sfuPayloadObject(const QJsonValue &payload, const QString &type)
{
    // The throw ends in readFrame(), which logs it and drops the frame.
    if (!payload.isObject()) throw ModelParseError(u"SfuSignaling: the payload of %1 must be an object"_s.arg(type));
    return payload.toObject();
}

// Calls the callback as it is set now; a copy, so that a callback that
// replaces itself does not pull its own body away while it runs.
template <typename Callback, typename... Args>
void callSfuCallback(const Callback &callback, const Args &...args)
{
    // An unset callback tests false and its event is dropped.
    if (const Callback call = callback) call(args...);
}
} // namespace

SfuSignalingService::SfuSignalingService(QString userId, QString userName, QString userAvatar, QObject *parent)
    : QObject(parent)
    , m_userId(std::move(userId))
    , m_userName(std::move(userName))
    , m_userAvatar(std::move(userAvatar))
{
}

SfuSignalingService::SfuSignalingService(QString userId, QString userName, QString userAvatar, ApiService &api,
                                         CallTimings timings, QObject *parent)
    : SfuSignalingService(std::move(userId), std::move(userName), std::move(userAvatar), parent)
{
    // Only the address is kept, so the ApiService must outlive this service. Where m_api is null,
    // ApiService::instance() is used instead.
    m_api = &api;
    m_timings = timings;
}

SfuSignalingService::~SfuSignalingService()
{
    // The owner may let the service go from inside a callback, that is from
    // inside the socket's own signal: the socket must not be deleted under
    // it. dispose() lets it go later, and fails a connect still waiting.
    dispose();
}

// ---- Connecting ----

QString SfuSignalingService::composeUrl(const QString &conversationId, const QString &roomId,
                                        const QString &tokenText) const
{
    // tokenText goes in as given: connectionUrl() passes it encoded, loggedConnectionUrl() passes
    // a placeholder, so the two addresses differ in nothing else. The user id serves as the peer
    // id too.
    const ApiService &api = m_api ? *m_api : ApiService::instance();
    return api.webrtcWsUrl() + u"?userId="_s + sfuQueryValue(m_userId) + u"&token="_s + tokenText + u"&roomId="_s +
           sfuQueryValue(roomId) + u"&peerId="_s + sfuQueryValue(m_userId) + u"&conversationId="_s +
           sfuQueryValue(conversationId) + u"&userName="_s + sfuQueryValue(m_userName) + u"&userAvatar="_s +
           sfuQueryValue(m_userAvatar);
}

QString SfuSignalingService::connectionUrl(const QString &conversationId, const QString &roomId,
                                           const QString &token) const
{
    return composeUrl(conversationId, roomId, sfuQueryValue(token));
}

QString SfuSignalingService::loggedConnectionUrl(const QString &conversationId, const QString &roomId) const
{
    return composeUrl(conversationId, roomId, u"[REDACTED]"_s);
}

QCoro::Task<> SfuSignalingService::connect(QString conversationId, QString roomId, QString token)
{
    // m_socket stays set after a failed or timed-out attempt until dispose() clears it, so a
    // second call before that throws here.
    if (m_socket) throw WebSocketError(u"SFU signalling is already connecting"_s);
    const ApiService &api = m_api ? *m_api : ApiService::instance();
    // Checked before the socket is made, so this failure leaves m_socket null and does not block a
    // later call.
    if (api.webrtcWsUrl().isEmpty()) throw WebSocketError(u"SFU address unknown: no server host is set"_s);

    const QUrl url(connectionUrl(conversationId, roomId, token));
    Logger::info(u"[SfuSignaling] connecting to "_s + loggedConnectionUrl(conversationId, roomId), kSfuSignalingTag);

    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    QWebSocket *socket = m_socket;
    QObject::connect(socket, &QWebSocket::connected, this, &SfuSignalingService::handleSocketConnected);
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                     &SfuSignalingService::handleSocketError);
    QObject::connect(socket, &QWebSocket::disconnected, this, &SfuSignalingService::handleSocketClosed);
    // Text goes into the event as a QString and binary data as a QByteArray; readFrame() tells
    // them apart by that type.
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this](const QString &text) { receiveFromSocket({.frame = text}); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                     [this](const QByteArray &bytes) { receiveFromSocket({.frame = bytes}); });
    socket->open(url);

    // The service may be destroyed while the coroutine is suspended, so the guard has to exist
    // before the wait.
    const QPointer<SfuSignalingService> self(this);
    if (!co_await withTimeout(awaitSfuReady(m_ready), m_timings.sfuReadyTimeout))
        throw WebSocketError(u"SFU connection timeout"_s);
    // self is tested first, since m_socket cannot be read once the service is gone. The comparison
    // then catches a dispose() that cleared m_socket during the wait.
    if (!self || m_socket != socket) throw WebSocketError(u"SFU signalling disposed"_s);

    // Both members must be set before listen(), which may handle held events at once: callbacks
    // are given m_roomId, and a held closure reports onDisconnected only while m_isConnected is
    // true. Nothing may use a member after listen(), as a callback in it can destroy the service.
    m_isConnected = true;
    m_roomId = roomId;
    listen();
}

void SfuSignalingService::handleSocketConnected()
{
    m_ready.finish();
}

void SfuSignalingService::handleSocketError()
{
    // Until m_ready is settled an error belongs to the caller of connect(); afterwards it becomes
    // an event that leads to onDisconnected. The text is read now because the event may be handled
    // later, when the socket is gone. m_socket is valid here, since dispose() disconnects these
    // signals when it clears the pointer.
    const QString error = m_socket->errorString();
    if (!m_ready.isSettled()) {
        m_ready.setError(std::make_exception_ptr(WebSocketError(error)));
        return;
    }
    receiveFromSocket({.error = error});
}

void SfuSignalingService::handleSocketClosed()
{
    // This branch serves a socket that closes without an earlier error. If an error has already
    // settled m_ready, the closure goes on as an event and is held unless listen() has run.
    if (!m_ready.isSettled()) {
        const QString error = m_socket->errorString();
        m_ready.setError(
            std::make_exception_ptr(WebSocketError(error.isEmpty() ? u"SFU socket closed before it opened"_s : error)));
        return;
    }
    receiveFromSocket({.closed = true});
}

void SfuSignalingService::receiveFromSocket(StreamEvent event)
{
    // The socket can speak before connect() has resumed and set the room.
    if (!m_listening) {
        m_heldEvents.append(std::move(event));
        return;
    }
    handle(std::move(event));
}

void SfuSignalingService::listen()
{
    // The flag goes up first, so socket events from now on join the queue directly, behind the
    // held ones moved there by the next line.
    m_listening = true;
    m_queuedEvents.append(std::exchange(m_heldEvents, {}));
    drainEvents();
}

void SfuSignalingService::handle(StreamEvent event)
{
    m_queuedEvents.append(std::move(event));
    drainEvents();
}

void SfuSignalingService::drainEvents()
{
    // One event at a time, in arrival order: one that arrives while another
    // is handled (a callback spinning the event loop) waits its turn.
    if (m_draining) return;
    m_draining = true;
    const QPointer<SfuSignalingService> self(this);
    while (!m_queuedEvents.isEmpty()) {
        // Taken out of the list before it is handled, because a callback may append further events
        // or clear the list through dispose().
        const StreamEvent event = m_queuedEvents.takeFirst();
        // The order of the tests decides the kind: a valid variant is a frame, then comes the
        // closed flag, and what remains is an error.
        if (event.frame.isValid()) {
            readFrame(event.frame);
        } else if (event.closed) {
            Logger::info(u"[SfuSignaling] stream closed"_s, kSfuSignalingTag);
            handleDisconnect();
        } else {
            Logger::error(u"[SfuSignaling] stream error: "_s + event.error, kSfuSignalingTag);
            handleDisconnect();
        }
        if (!self) return; // a callback let the service go
    }
    // The early return above leaves the flag alone, as it is gone with the service.
    m_draining = false;
}

void SfuSignalingService::handleDisconnect()
{
    // An error and the closure after it both lead here; the first clears the flag and the second
    // returns, so onDisconnected runs once per connection. Clearing before the call also means the
    // callback finds the service already disconnected.
    if (!m_isConnected) return;
    m_isConnected = false;
    callSfuCallback(onDisconnected);
}

void SfuSignalingService::dispose()
{
    // May run more than once, as the destructor calls it too. Clearing the queue makes a
    // drainEvents() in progress stop after its current event, and onDisconnected is not called,
    // because m_isConnected drops without going through handleDisconnect().
    m_listening = false;
    m_heldEvents.clear();
    m_queuedEvents.clear();
    m_isConnected = false;
    m_ready.setError(std::make_exception_ptr(WebSocketError(u"SFU signalling disposed"_s)));
    // With m_socket null, send() does nothing and a connect() that resumes sees that its socket
    // was given up.
    QWebSocket *socket = std::exchange(m_socket, nullptr);
    if (!socket) return;
    // Must come before abort() and close() below, whose signals would otherwise call back into
    // this service.
    socket->disconnect(this);
    // The socket outlives the service while it says goodbye, within a limit.
    socket->setParent(nullptr);
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort(); // no handshake done: nobody to say goodbye to
        socket->deleteLater();
        return;
    }
    // From here the socket ends itself, on its disconnected signal or when the timer cuts it off.
    // As the timer's context object it also cancels the timer if it is deleted first, and a
    // repeated deleteLater() does no harm.
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kSfuCloseLimit, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->close();
}

// ---- Sending ----

void SfuSignalingService::send(const QString &type, const QJsonObject &payload)
{
    if (!m_socket) return;
    // connect() stores the room id only after the socket has opened, so frames belong after it has
    // finished. An empty payload leaves its key out: a peer sync in room "r1" has just "type" and
    // "roomId".
    OrderedJsonObject frame{{u"type"_s, type}, {u"roomId"_s, m_roomId}};
    if (!payload.isEmpty()) frame.insert(u"payload"_s, payload);
    // Nothing is queued: a frame the socket cannot take now is lost.
    if (m_socket->state() != QAbstractSocket::ConnectedState) return;
    m_socket->sendTextMessage(QString::fromUtf8(frame.toJsonText()));
}

void SfuSignalingService::sendConferenceCreate(const QString &sessionId)
{
    // The name goes out empty here; the connection address carries it as "userName".
    send(u"conferenceCreate"_s, {{u"participantName"_s, QString()}, {u"sessionId"_s, sessionId}});
}

void SfuSignalingService::sendConferenceJoin(const QString &sessionId)
{
    send(u"conferenceJoin"_s, {{u"participantName"_s, QString()}, {u"sessionId"_s, sessionId}});
}

void SfuSignalingService::sendConferenceLeave()
{
    send(u"conferenceLeave"_s);
}

void SfuSignalingService::sendOffer(const QString &sdp)
{
    // The type stands twice, on the frame to route it and in the payload beside the SDP text.
    send(u"offer"_s, {{u"type"_s, u"offer"_s}, {u"sdp"_s, sdp}});
}

void SfuSignalingService::sendAnswer(const QString &sdp)
{
    send(u"answer"_s, {{u"type"_s, u"answer"_s}, {u"sdp"_s, sdp}});
}

void SfuSignalingService::sendIceCandidate(const RTCIceCandidate &candidate)
{
    send(u"iceCandidate"_s, candidate.toJson());
}

void SfuSignalingService::sendTrackSubscribe(const QString &trackId)
{
    send(u"trackSubscribe"_s, {{u"trackId"_s, trackId}});
}

void SfuSignalingService::sendTrackSubscribeBatch(const QStringList &trackIds)
{
    // An empty list still sends a payload, with an empty array, because the payload object has a
    // key.
    send(u"trackSubscribeBatch"_s, {{u"trackIds"_s, QJsonArray::fromStringList(trackIds)}});
}

void SfuSignalingService::sendPeerSync()
{
    send(u"peerSync"_s);
}

// ---- Receiving ----

void SfuSignalingService::onData(const QVariant &frame)
{
    // Bypasses the hold that socket events meet before listen(): the frame is queued at once and,
    // unless another event is being handled, read before this returns.
    handle({.frame = frame});
}

void SfuSignalingService::readFrame(const QVariant &frame)
{
    try {
        // A binary frame is logged as a parse error, not decoded.
        if (frame.typeId() != QMetaType::QString)
            throw ModelParseError(u"SfuSignaling: a binary frame is not JSON text"_s);
        QJsonParseError jsonError;
        const QJsonDocument document = QJsonDocument::fromJson(frame.toString().toUtf8(), &jsonError);
        if (jsonError.error != QJsonParseError::NoError)
            throw ModelParseError(u"SfuSignaling: the frame is not JSON: "_s + jsonError.errorString());
        if (!document.isObject()) throw ModelParseError(u"SfuSignaling: the frame is not a JSON object"_s);
        const QJsonObject object = document.object();
        // A frame without a type gets "" and ends at the unknown type warning in dispatch().
        const QString type = CallJson::optionalText(object, u"type"_s, kSfuFrameReader).value_or(QString());
        const QString senderId = CallJson::optionalText(object, u"senderId"_s, kSfuFrameReader).value_or(QString());
        Logger::info(u"[SfuSignaling] recv: "_s + type + u", senderId: "_s + senderId, kSfuSignalingTag);
        // A callback in here may destroy the service, so nothing after this line, the handlers
        // included, uses a member. An exception from a callback is caught below as well, which
        // lets the queue move on to the next frame.
        dispatch(type, senderId, object.value(u"payload"_s));
    } catch (const ModelParseError &error) {
        // A copy, because the caught error is const and addReader() changes it.
        ModelParseError traced = error;
        traced.addReader("SfuSignalingService.onData"_L1);
        Logger::error(u"[SfuSignaling] parse error: "_s + error.message(), kSfuSignalingTag, {}, traced.stackTrace());
    } catch (const std::exception &error) {
        Logger::error(u"[SfuSignaling] parse error: "_s + errorText(error), kSfuSignalingTag, {},
                      u"#0 SfuSignalingService.onData"_s);
    }
}

void SfuSignalingService::dispatch(const QString &type, const QString &senderId, const QJsonValue &payload)
{
    // These need no action; naming them keeps them from the unknown type warning.
    if (type == u"connected" || type == u"conferenceLeft") return;
    if (type == u"conferenceCreated") {
        // The room id is the one given to connect(); the payload is not read.
        callSfuCallback(onConferenceCreated, m_roomId);
    } else if (type == u"conferenceJoined") {
        callSfuCallback(onConferenceJoined, m_roomId);
    } else if (type == u"peerList") {
        // Without a listener the list is not parsed, so its errors go unlogged too.
        if (!onPeerList) return;
        QList<SfuPeerInfo> peers;
        // A payload that is no array converts to an empty one, and the callback gets an empty
        // list. One bad entry throws before the callback, so a partial list is not delivered.
        for (const QJsonValue &peer : payload.toArray()) {
            if (!peer.isObject()) throw ModelParseError(u"SfuSignaling: a peerList entry must be an object"_s);
            peers.append(SfuPeerInfo::fromJson(peer.toObject()));
        }
        callSfuCallback(onPeerList, peers);
    } else if (type == u"participantJoined") {
        if (!onParticipantJoined) return;
        // A payload that is no object converts to an empty one, which still gives a record with
        // the sender as its id.
        callSfuCallback(onParticipantJoined, SfuParticipantInfo::fromJson(payload.toObject(), senderId));
    } else if (type == u"participantLeft") {
        callSfuCallback(onParticipantLeft, senderId);
    } else if (type == u"trackAvailable") {
        // Checked before the callback is, so a payload of the wrong kind is logged even with no
        // listener.
        const QJsonObject track = sfuPayloadObject(payload, type);
        if (!onTrackAvailable) return;
        const QString trackId = CallJson::requiredText(track, u"trackId"_s, "trackAvailable");
        const QString kind = CallJson::requiredText(track, u"kind"_s, "trackAvailable");
        // The sender counts as the owner when none is named; trackRemoved below passes "" instead.
        const QString ownerId = CallJson::optionalText(track, u"ownerId"_s, "trackAvailable").value_or(senderId);
        callSfuCallback(onTrackAvailable, trackId, kind, ownerId);
    } else if (type == u"trackRemoved") {
        const QJsonObject removed = sfuPayloadObject(payload, type);
        const QString ownerId = CallJson::optionalText(removed, u"ownerId"_s, "trackRemoved").value_or(QString());
        const QJsonValue trackIds = removed.value(u"trackIds"_s);
        if (!trackIds.isArray()) return;
        // The same text form as the tracks of a member record: 7 reads as "7".
        const QStringList ids = SfuPeerInfo::fromJson(QJsonObject{{u"tracks"_s, trackIds}}).tracks;
        // One frame can cause several calls, and each may destroy the service. The ids and the
        // owner are locals, so only the callback member needs the check before the next round.
        const QPointer<SfuSignalingService> self(this);
        for (const QString &trackId : ids) {
            callSfuCallback(onTrackRemoved, trackId, ownerId);
            if (!self) return;
        }
    } else if (type == u"answer" || type == u"offer") {
        if (!payload.isObject()) return;
        // The frame's type alone picks the callback; a "type" in the payload is not read. A
        // missing SDP text drops the frame quietly, one of the wrong type throws.
        const auto sdp = CallJson::optionalText(payload.toObject(), u"sdp"_s, type == u"answer" ? "answer" : "offer");
        if (!sdp) return;
        callSfuCallback(type == u"answer" ? onAnswer : onOffer, *sdp);
    } else if (type == u"iceCandidate") {
        if (!payload.isObject()) return;
        callSfuCallback(onIceCandidate, RTCIceCandidate::fromJson(payload.toObject()));
    } else if (type == u"error") {
        if (!onError) return;
        // An error frame without a usable message is still reported, with a fixed text.
        const auto message =
            payload.isObject() ? CallJson::optionalText(payload.toObject(), u"message"_s, "error") : std::nullopt;
        callSfuCallback(onError, message.value_or(u"unknown SFU error"_s));
    } else {
        Logger::warning(u"[SfuSignaling] unknown type: "_s + type, kSfuSignalingTag);
    }
}
