/*
 * Carries call signals both ways over the main WebSocket. Incoming ones come from the router
 * rather than from the transport; dispatch() picks the handler, which reads the payload where one
 * is needed and calls the owner's callback synchronously. Outgoing ones are built by the send
 * methods, stamped in send(), framed in sendSignalMessage() and handed to the transport in
 * sendMessage(). Session ids of recent invitations are remembered so that a repeat is not
 * delivered twice, and a signal that answers or ends the session clears its id. Receiving runs
 * from construction to dispose(), whether or not connect() was called.
 */
#include "features/webrtc/signaling_service.h"

#include "core/models/model_parse_error.h"
#include "core/services/unified_message_router.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/webrtc/call_json.h"

#include <QPointer>
#include <QTimer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
const auto kSignalingServiceTag = u"SignalingService"_s;
constexpr auto kSignalPayloadReader = "SignalMessage.payload";

QString signalingFlagText(bool flag)
{
    return flag ? u"true"_s : u"false"_s;
}

// The payload as an object: an empty one when the signal has none.
QJsonObject signalPayloadObject(const SignalMessage &message)
{
    if (message.payload.isUndefined() || message.payload.isNull()) return {};
    // toObject() would quietly turn a text or an array into an empty object. Throwing makes such a
    // payload an error that the calling handler logs, and the signal is dropped.
    if (!message.payload.isObject()) throw ModelParseError(u"SignalMessage: \"payload\" must be an object"_s);
    return message.payload.toObject();
}

void logSignalSend(const QString &operation, const QString &targetId, const QString &sessionId, const QString &roomId,
                   const QString &tail = {})
{
    // The ids are filled in by one arg() call, so a "%2" inside an id is not taken for a marker.
    // The tail is appended afterwards for the same reason: it may hold a caller's name with a
    // percent sign in it.
    Logger::info(
        u"[SignalingService] %1: targetId=%2, sessionId=%3, roomId=%4"_s.arg(operation, targetId, sessionId, roomId) +
            tail,
        kSignalingServiceTag);
}
} // namespace

// Hands on a null transport and then sets the flag that lets transport() replace it with the
// process instance. The constructor it delegates to must therefore not ask for the transport
// itself.
SignalingService::SignalingService(QString userId, UnifiedMessageRouter &router, QObject *parent)
    : SignalingService(std::move(userId), router, nullptr, CallTimings{}, parent)
{
    m_processTransport = true;
}

SignalingService::SignalingService(QString userId, UnifiedMessageRouter &router, WebSocketService *transport,
                                   CallTimings timings, QObject *parent)
    : QObject(parent)
    , m_userId(std::move(userId))
    , m_router(router)
    , m_transport(transport)
    , m_timings(timings)
{
    // The qualified name is needed because this class's own connect() hides QObject's. The handle
    // is kept so that dispose() can end just this connection; with `this` as context it also ends
    // when the service is destroyed.
    m_subscription = QObject::connect(&m_router, &UnifiedMessageRouter::onSignalMessage, this,
                                      &SignalingService::handleSignalMessage);
}

SignalingService::~SignalingService() = default;

// May return null, so callers check before use. The process instance is looked up once and then
// kept in m_transport, which is why a const method assigns to it.
WebSocketService *SignalingService::transport() const
{
    // Looked up late: a service that never sends never creates the process transport.
    if (!m_transport && m_processTransport) m_transport = &WebSocketService::instance();
    return m_transport;
}

// Makes sure the transport is connected, and nothing more. If it already is, the token goes unused
// and the task finishes without waiting. A failed connection or a null transport reaches the
// caller as an exception through the task.
QCoro::Task<> SignalingService::connect(QString token)
{
    Logger::info(u"[SignalingService] connect called, userId: "_s + m_userId + u", token: "_s +
                     (token.isEmpty() ? u"empty"_s : u"[REDACTED]"_s),
                 kSignalingServiceTag);
    WebSocketService *socket = transport();
    if (!socket) throw std::logic_error("no transport for call signalling");
    if (!socket->isConnected()) {
        // The service may be destroyed while the coroutine waits, and `this` would then dangle.
        // The guard is tested first after the wait, so m_disposed is read only from a living
        // object.
        const QPointer<SignalingService> self(this);
        co_await socket->connect(std::move(token), m_userId);
        if (!self || m_disposed) co_return; // signed out meanwhile
    }
    Logger::info(u"[SignalingService] connect completed, isConnected: "_s + signalingFlagText(socket->isConnected()),
                 kSignalingServiceTag);
}

// Goes through transport(), so on a service that uses the process transport the question alone is
// enough to look the instance up.
bool SignalingService::isConnected() const
{
    const WebSocketService *socket = transport();
    return socket && socket->isConnected();
}

// Ends receiving and tells a connect() still waiting to stop quietly. The transport stays
// connected, since it is not this service's to close, and the callbacks stay set. A second call
// finds nothing left to undo.
void SignalingService::dispose()
{
    m_disposed = true;
    QObject::disconnect(m_subscription);
    cleanupProcessedSessions();
}

// ---- Receiving ----

void SignalingService::handleSignalMessage(const SignalMessage &message)
{
    // The router's signal calls this directly, so an exception thrown by a handler or by an
    // owner's callback is stopped here instead of passing through Qt's signal delivery. The next
    // signal is handled as usual.
    try {
        dispatch(message);
    } catch (const std::exception &error) {
        Logger::error(u"[SignalingService] error handling signal message: "_s + errorText(error), kSignalingServiceTag);
    }
}

void SignalingService::dispatch(const SignalMessage &message)
{
    Logger::info(u"[SignalingService] received signal message: "_s + signalTypeName(message.type) + u", sessionId: "_s +
                     message.sessionId.value_or(u"null"_s),
                 kSignalingServiceTag);
    switch (message.type) {
    case SignalType::callInvite:
        handleCallInvite(message);
        return;
    case SignalType::callAccept:
        // The id is forgotten before the callback runs, here and in the three cases below. An
        // invitation that reuses it while the callback is still busy is then delivered, and the
        // session memory is not touched after owner code has run.
        forgetSession(message);
        deliver(onCallAccepted, message);
        return;
    case SignalType::callReject:
        forgetSession(message);
        deliver(onCallRejected, message);
        return;
    case SignalType::callCancel:
        forgetSession(message);
        deliver(onCallCancelled, message);
        return;
    case SignalType::callHangup:
        forgetSession(message);
        deliver(onCallHangup, message);
        return;
    case SignalType::callRinging:
        // Ringing does not settle the session, so its id stays remembered and a repeated
        // invitation is still dropped.
        deliver(onCallRinging, message);
        return;
    case SignalType::callBusy:
        deliver(onCallBusy, message);
        return;
    case SignalType::callNoAnswer:
        deliver(onCallNoAnswer, message);
        return;
    case SignalType::conferenceJoin:
        deliver(onParticipantJoinedConference, message);
        return;
    case SignalType::offer:
        handleDescription(message, u"offer"_s, onOffer);
        return;
    case SignalType::answer:
        handleDescription(message, u"answer"_s, onAnswer);
        return;
    case SignalType::iceCandidate:
        handleIceCandidate(message);
        return;
    case SignalType::mediaState:
        handleMediaState(message);
        return;
    case SignalType::mediaStateSnapshot:
        handleMediaStateSnapshot(message);
        return;
    case SignalType::conferenceLeave:
    case SignalType::screenShareStart:
    case SignalType::screenShareStop:
        // Conferences and screen sharing travel over the conference socket.
        return;
    default:
        // Unknown wire names were already read as SignalType::error, so for them the log shows
        // "error" and not the text received. Known kinds without a case above, such as ping, are
        // logged under their own names.
        Logger::warning(u"[SignalingService] unknown signal type: "_s + signalTypeName(message.type),
                        kSignalingServiceTag);
        return;
    }
}

// A signal whose callback is unset is dropped without a log line of its own.
void SignalingService::deliver(const MessageCallback &callback, const SignalMessage &message)
{
    // A copy: the callback may replace itself, or dispose of the service, while it runs.
    if (const MessageCallback call = callback) call(message);
}

void SignalingService::forgetSession(const SignalMessage &message)
{
    // The session is answered or over: an invitation with its id is news again.
    if (message.sessionId) m_processedSessions.remove(*message.sessionId);
}

void SignalingService::handleCallInvite(const SignalMessage &message)
{
    // Without a session id there is nothing to compare, so such an invitation is delivered each
    // time it arrives.
    if (message.sessionId) {
        if (m_processedSessions.contains(*message.sessionId)) {
            Logger::warning(u"[SignalingService] Ignoring duplicate callInvite for sessionId: "_s + *message.sessionId,
                            kSignalingServiceTag);
            return;
        }
        // Recorded before delivery, so a repeat that arrives while onIncomingCall is still
        // running, for instance in a nested event loop, already counts as a duplicate.
        m_processedSessions.insert(*message.sessionId);
        if (!m_processedSessionsTimer) {
            // The whole memory goes one period after the first id recorded since
            // the last wipe, whatever the age of the others.
            m_processedSessionsTimer = new QTimer(this);
            m_processedSessionsTimer->setSingleShot(true);
            QObject::connect(m_processedSessionsTimer, &QTimer::timeout, this,
                             &SignalingService::cleanupProcessedSessions);
            // With a period P, ids recorded at 0 and at 0.9 P both go at P, so a repeat of the
            // second at 1.1 P is delivered again. Later ids do not restart the timer, as it is
            // created only when there is none.
            m_processedSessionsTimer->start(m_timings.processedSessionsMemory);
        }
    }
    deliver(onIncomingCall, message);
}

// Serves offers and answers alike: `key` is both the payload key to read and the word in the error
// log. For an offer the payload is {"offer": {...}}, the shape sendOffer() writes.
void SignalingService::handleDescription(const SignalMessage &message, const QString &key,
                                         const DescriptionCallback &callback)
{
    RTCSessionDescription description;
    try {
        description = RTCSessionDescription::fromJson(
            CallJson::objectOrEmpty(signalPayloadObject(message), key, kSignalPayloadReader));
    } catch (const std::exception &error) {
        Logger::error(u"[SignalingService] error handling %1: "_s.arg(key) + errorText(error), kSignalingServiceTag);
        return;
    }
    // Called outside the try block, so an exception from the owner is not reported as an
    // unreadable description; handleSignalMessage() catches it. The callback is copied first
    // because it may be replaced while it runs.
    if (const DescriptionCallback call = callback) call(message.senderId, description);
}

void SignalingService::handleIceCandidate(const SignalMessage &message)
{
    RTCIceCandidate candidate;
    try {
        // Reads the "candidate" entry that sendIceCandidate() writes. A candidate that cannot be
        // read costs only itself, and later ones are still delivered.
        candidate = RTCIceCandidate::fromJson(
            CallJson::objectOrEmpty(signalPayloadObject(message), u"candidate"_s, kSignalPayloadReader));
    } catch (const std::exception &error) {
        Logger::error(u"[SignalingService] error handling ice candidate: "_s + errorText(error), kSignalingServiceTag);
        return;
    }
    if (const CandidateCallback call = onIceCandidate) call(message.senderId, candidate);
}

void SignalingService::handleMediaState(const SignalMessage &message)
{
    bool isMuted = false;
    bool isCameraOff = false;
    try {
        const QJsonObject payload = signalPayloadObject(message);
        // A flag without a value counts as false, so {"isMuted": true} alone reports muted with
        // the camera on. A signal with no payload at all reports both as false.
        isMuted = CallJson::optionalBool(payload, u"isMuted"_s, kSignalPayloadReader).value_or(false);
        isCameraOff = CallJson::optionalBool(payload, u"isCameraOff"_s, kSignalPayloadReader).value_or(false);
    } catch (const std::exception &error) {
        Logger::error(u"[SignalingService] error handling mediaState: "_s + errorText(error), kSignalingServiceTag);
        return;
    }
    if (const MediaStateCallback call = onMediaStateChange) call(message.senderId, isMuted, isCameraOff);
}

void SignalingService::handleMediaStateSnapshot(const SignalMessage &message)
{
    QJsonObject states;
    try {
        const QJsonObject payload = signalPayloadObject(message);
        // Either {"states": {user: state}} or the map itself.
        const QJsonValue entry = payload.contains(u"states"_s) ? payload.value(u"states"_s) : QJsonValue(payload);
        if (!entry.isObject()) throw ModelParseError(u"SignalMessage: the media states must be an object"_s);
        states = entry.toObject();
    } catch (const std::exception &error) {
        Logger::error(u"[SignalingService] error handling mediaStateSnapshot: "_s + errorText(error),
                      kSignalingServiceTag);
        return;
    }
    // A missing room id is passed on as an empty string, so the callback has to allow for one.
    if (const MediaStateSnapshotCallback call = onMediaStateSnapshot) call(message.roomId.value_or(QString()), states);
}

// Runs on the timer's timeout and from dispose(). Clearing the pointer matters as much as clearing
// the ids: the next recorded invitation starts a new period only when it finds no timer.
void SignalingService::cleanupProcessedSessions()
{
    m_processedSessions.clear();
    if (m_processedSessionsTimer) {
        m_processedSessionsTimer->stop();
        // This may be running inside the timer's own timeout signal, where deleting it at once
        // would destroy the sender in the middle of its emission.
        m_processedSessionsTimer->deleteLater();
        m_processedSessionsTimer = nullptr;
    }
}

// ---- Sending ----

QCoro::Task<> SignalingService::send(SignalType type, std::optional<QString> roomId, std::optional<QString> sessionId,
                                     std::optional<QString> targetId, std::optional<QString> conversationId,
                                     QJsonObject payload)
{
    // Replaces any "timestamp" the payload already has. The time goes here because
    // toOutboundFrame() leaves out the message's own timestamp field, which is why that stays
    // unset below.
    payload.insert(u"timestamp"_s, now().toMSecsSinceEpoch());
    return sendSignalMessage(SignalMessage{.type = type,
                                           .roomId = std::move(roomId),
                                           .sessionId = std::move(sessionId),
                                           .senderId = m_userId,
                                           .targetId = std::move(targetId),
                                           .conversationId = std::move(conversationId),
                                           .payload = payload,
                                           .timestamp = std::nullopt});
}

// The message is taken by value, so it lives in the coroutine's own frame and does not depend on
// the caller's variables while the send is suspended.
QCoro::Task<> SignalingService::sendSignalMessage(SignalMessage message)
{
    QJsonObject frame = message.toOutboundFrame();
    co_await sendMessage(std::move(frame));
}

QCoro::Task<> SignalingService::sendMessage(QJsonObject frame)
{
    // Read now because the frame is moved away below and the closing log line still needs its
    // type.
    const QString type = frame.value(u"type"_s).toString();
    try {
        WebSocketService *socket = transport();
        if (!socket) throw std::logic_error("no transport for call signalling");
        // The code after this wait uses only locals and file-level names, no members, so finishing
        // the send does not depend on the service still existing.
        co_await socket->sendMessage(std::move(frame));
    } catch (const std::exception &error) {
        Logger::error(u"[SignalingService] failed to send message: "_s + errorText(error), kSignalingServiceTag);
        // Logging does not swallow the failure: it goes on to whoever awaits the send method.
        throw;
    }
    Logger::info(u"[SignalingService] sent message: "_s + type, kSignalingServiceTag);
}

QCoro::Task<> SignalingService::sendCallInvite(CallType callType, QString calleeName,
                                               std::optional<QString> callerAvatar, QString callerName,
                                               std::optional<QString> conversationId, QString roomId, QString sessionId,
                                               QString targetId, bool isConference)
{
    // Logged before the strings are moved into send(), since they would be empty or unspecified
    // afterwards. Of the avatar only its presence is logged.
    logSignalSend(u"sendCallInvite"_s, targetId, sessionId, roomId,
                  u", callType=%1, callerName=%2, hasAvatar=%3, isConference=%4"_s.arg(
                      callTypeText(callType), callerName, signalingFlagText(callerAvatar.has_value()),
                      signalingFlagText(isConference)));
    QJsonObject payload{{u"callType"_s, callTypeName(callType)},
                        {u"callerName"_s, callerName},
                        {u"callerAvatar"_s, CallJson::orNull(callerAvatar)},
                        {u"calleeName"_s, calleeName},
                        {u"isConference"_s, isConference}};
    return send(SignalType::callInvite, std::move(roomId), std::move(sessionId), std::move(targetId),
                std::move(conversationId), std::move(payload));
}

// The device token travels in the payload and is left out of the log line.
QCoro::Task<> SignalingService::sendCallAccept(std::optional<QString> conversationId, QString deviceToken,
                                               QString roomId, QString sessionId, QString targetId)
{
    logSignalSend(u"sendCallAccept"_s, targetId, sessionId, roomId);
    QJsonObject payload{{u"deviceToken"_s, deviceToken}};
    return send(SignalType::callAccept, std::move(roomId), std::move(sessionId), std::move(targetId),
                std::move(conversationId), std::move(payload));
}

QCoro::Task<> SignalingService::sendCallReject(std::optional<QString> conversationId, QString roomId, QString sessionId,
                                               QString targetId)
{
    logSignalSend(u"sendCallReject"_s, targetId, sessionId, roomId, u", reason=null"_s);
    // "reason" is present and null: the server reads its absence otherwise.
    QJsonObject payload{{u"reason"_s, QJsonValue::Null}};
    return send(SignalType::callReject, std::move(roomId), std::move(sessionId), std::move(targetId),
                std::move(conversationId), std::move(payload));
}

QCoro::Task<> SignalingService::sendCallRinging(std::optional<QString> conversationId, QString roomId,
                                                QString sessionId, QString targetId)
{
    logSignalSend(u"sendCallRinging"_s, targetId, sessionId, roomId);
    // The payload holds nothing but the timestamp that send() adds, so it leaves as an object and
    // not as null.
    return send(SignalType::callRinging, std::move(roomId), std::move(sessionId), std::move(targetId),
                std::move(conversationId), {});
}

QCoro::Task<> SignalingService::sendCallBusy(std::optional<QString> conversationId, QString roomId, QString sessionId,
                                             QString targetId)
{
    logSignalSend(u"sendCallBusy"_s, targetId, sessionId, roomId);
    return send(SignalType::callBusy, std::move(roomId), std::move(sessionId), std::move(targetId),
                std::move(conversationId), {});
}

QCoro::Task<> SignalingService::sendCallHangup(std::optional<QString> conversationId, QString roomId, QString sessionId,
                                               QString targetId)
{
    logSignalSend(u"sendCallHangup"_s, targetId, sessionId, roomId, u", reason=null"_s);
    QJsonObject payload{{u"reason"_s, QJsonValue::Null}};
    return send(SignalType::callHangup, std::move(roomId), std::move(sessionId), std::move(targetId),
                std::move(conversationId), std::move(payload));
}

// Writes no line of its own before sending, unlike the other send methods; sendMessage() still
// logs the result. The target and conversation ids leave as null.
QCoro::Task<> SignalingService::sendCallHeartbeat(QString roomId, QString sessionId)
{
    return send(SignalType::callHeartbeat, std::move(roomId), std::move(sessionId), std::nullopt, std::nullopt, {});
}

QCoro::Task<> SignalingService::sendOffer(RTCSessionDescription offer, QString roomId, QString sessionId,
                                          QString targetId)
{
    logSignalSend(u"sendOffer"_s, targetId, sessionId, roomId);
    // The key must match the one dispatch() passes to handleDescription(), since the receiving
    // side looks the description up under it.
    QJsonObject payload{{u"offer"_s, offer.toJson()}};
    return send(SignalType::offer, std::move(roomId), std::move(sessionId), std::move(targetId), std::nullopt,
                std::move(payload));
}

QCoro::Task<> SignalingService::sendAnswer(RTCSessionDescription answer, QString roomId, QString sessionId,
                                           QString targetId)
{
    logSignalSend(u"sendAnswer"_s, targetId, sessionId, roomId);
    QJsonObject payload{{u"answer"_s, answer.toJson()}};
    return send(SignalType::answer, std::move(roomId), std::move(sessionId), std::move(targetId), std::nullopt,
                std::move(payload));
}

QCoro::Task<> SignalingService::sendIceCandidate(RTCIceCandidate candidate, QString roomId, QString sessionId,
                                                 QString targetId)
{
    logSignalSend(u"sendIceCandidate"_s, targetId, sessionId, roomId);
    QJsonObject payload{{u"candidate"_s, candidate.toJson()}};
    return send(SignalType::iceCandidate, std::move(roomId), std::move(sessionId), std::move(targetId), std::nullopt,
                std::move(payload));
}

// isCameraOff comes before isMuted here, while onMediaStateChange gets them the other way round.
// Both are plain bools, so swapped arguments compile without complaint.
QCoro::Task<> SignalingService::sendMediaState(std::optional<QString> conversationId, bool isCameraOff, bool isMuted,
                                               QString roomId, QString sessionId)
{
    Logger::info(u"[SignalingService] sendMediaState: isMuted=%1, isCameraOff=%2, targetId=null, roomId=%3"_s.arg(
                     signalingFlagText(isMuted), signalingFlagText(isCameraOff), roomId),
                 kSignalingServiceTag);
    QJsonObject payload{{u"isMuted"_s, isMuted}, {u"isCameraOff"_s, isCameraOff}};
    // No target is named, so "targetId" leaves as null and the room id alone says where the state
    // belongs.
    return send(SignalType::mediaState, std::move(roomId), std::move(sessionId), std::nullopt,
                std::move(conversationId), std::move(payload));
}

QCoro::Task<> SignalingService::sendMediaStateSync(std::optional<QString> conversationId, QString roomId,
                                                   QString sessionId)
{
    Logger::info(u"[SignalingService] sendMediaStateSync: roomId="_s + roomId, kSignalingServiceTag);
    // Without a room nothing is sent, and the task still completes normally: the caller gets no
    // exception, only the log line above.
    if (roomId.isEmpty()) co_return;
    // A named payload: GCC 12 destroys a braced temporary passed into a call inside a coroutine twice.
    QJsonObject payload;
    co_await send(SignalType::mediaStateSync, std::move(roomId), std::move(sessionId), std::nullopt,
                  std::move(conversationId), std::move(payload));
}
