// The callee's side of a call: invitations (over signalling or found in the
// chat history), ringing, answering and refusing, a cancellation by the
// caller, an answer on another of the user's devices, and two users calling
// each other at the same moment.
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/navigation/overlay_key.h"
#include "core/navigation/overlay_layer.h"
#include "core/services/call_sound_service.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/text_error.h"
#include "features/webrtc/call_state_provider.h"
#include "features/webrtc/signal_message.h"
#include "features/webrtc/signaling_service.h"
#include "features/webrtc/webrtc_error.h"
#include "features/webrtc/webrtc_service.h"
#include "shared/utils/dialog_utils.h"

#include <QPointer>
#include <QQuickItem>

using namespace Qt::StringLiterals;

namespace {
const auto kIncomingConferencePrefix = u"conf_"_s;
const auto kIncomingUnknownCaller = u"Unknown"_s;
const auto kAcceptedOnOtherDevice = u"acceptedOnOtherDevice"_s;
// What an answer fails with when the call went while it was being answered.
const auto kCallEndedText = u"通话已结束"_s;
// What a failed answer shows when the engine gave no reason.
const auto kAcceptFailedText = u"接听失败"_s;

// Blank texts count as none.
std::optional<QString> incomingNonBlank(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    return text;
}

std::optional<QString> incomingPayloadText(const QJsonObject &payload, const QString &key)
{
    const QJsonValue value = payload.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

bool isConferenceRoom(const QString &roomId)
{
    return !roomId.isEmpty() && roomId.startsWith(kIncomingConferencePrefix);
}
} // namespace

// ---- cancelled sessions

bool CallStateProvider::isCancelledSession(const QString &sessionId)
{
    const auto found = m_cancelledSessions.constFind(sessionId);
    if (found == m_cancelledSessions.cend()) return false;
    if (found->msecsTo(now()) <= services().timings.cancelledSessionsMemory.count()) return true;
    m_cancelledSessions.erase(found);
    return false;
}

void CallStateProvider::rememberCancelledSession(const QString &sessionId)
{
    m_cancelledSessions.insert(sessionId, now());
    cleanupExpiredCancelledSessions();
}

void CallStateProvider::cleanupExpiredCancelledSessions()
{
    const QDateTime at = now();
    const qint64 memoryMs = services().timings.cancelledSessionsMemory.count();
    m_cancelledSessions.removeIf([&](const auto &entry) { return entry.value().msecsTo(at) > memoryMs; });
}

// ---- invitations

std::optional<CallSession> CallStateProvider::buildIncomingSession(const SignalMessage &message) const
{
    const QJsonObject payload = message.payloadObject();
    CallType callType = CallType::voice;
    if (const auto name = incomingPayloadText(payload, u"callType"_s)) {
        for (const CallType type : {CallType::voice, CallType::video, CallType::screenShare})
            if (callTypeName(type) == *name) callType = type;
    }

    std::optional<QString> conversationId = incomingPayloadText(payload, u"conversationId"_s);
    if (!conversationId || conversationId->isEmpty()) {
        conversationId =
            message.conversationId && !message.conversationId->isEmpty() ? *message.conversationId : message.senderId;
    }

    QString sessionId = message.sessionId.value_or(QString());
    const QString roomId = message.roomId.value_or(QString());
    if (sessionId.isEmpty() && !roomId.isEmpty()) {
        // "call_<session>_<caller>_<callee>"
        const QStringList parts = roomId.split(u'_');
        if (parts.size() >= 4 && parts.constFirst() == u"call"_s) {
            sessionId = parts.at(1);
            Logger::info(u"[CallStateProvider] Extracted sessionId from roomId: "_s + sessionId);
        }
    }
    if (sessionId.isEmpty()) {
        Logger::warning(u"[CallStateProvider] Incoming call without sessionId, ignoring"_s);
        return std::nullopt;
    }

    const bool isConference = payload.value(u"isConference"_s) == QJsonValue(true) || isConferenceRoom(roomId);
    return CallSession{
        .sessionId = sessionId,
        .roomId = roomId,
        .conversationId = conversationId,
        .callerId = message.senderId,
        .callerName = incomingNonBlank(incomingPayloadText(payload, u"callerName"_s)).value_or(kIncomingUnknownCaller),
        .callerAvatar = incomingNonBlank(incomingPayloadText(payload, u"callerAvatar"_s)),
        .calleeId = m_userId,
        .calleeName = m_userName,
        .calleeAvatar = std::nullopt,
        .callType = callType,
        .state = CallState::ringing,
        .role = CallRole::callee,
        .isConference = isConference,
        .createdAt = now(),
    };
}

void CallStateProvider::handleIncomingCall(const SignalMessage &message)
{
    const QString messageSessionId = message.sessionId.value_or(QString());
    const QString messageRoomId = message.roomId.value_or(QString());
    if (!messageSessionId.isEmpty() && isCancelledSession(messageSessionId)) {
        Logger::info(u"[CallStateProvider] Session "_s + messageSessionId +
                     u" was already cancelled, ignoring incoming call"_s);
        m_cancelledSessions.remove(messageSessionId);
        return;
    }
    if (message.targetId && !message.targetId->isEmpty() && *message.targetId != m_userId) {
        Logger::info(
            u"[CallStateProvider] Call invite not for this user (targetId: %1, localUserId: %2), ignoring"_s.arg(
                *message.targetId, m_userId));
        return;
    }

    if (!m_currentSession) {
        const std::optional<CallSession> session = buildIncomingSession(message);
        if (!session) return;
        publish(*session);
        if (const auto &show = services().showMainWindow) show();
        startRingTone();
        if (!session->isConference)
            if (SignalingService *signalling = signaling())
                QCoro::connect(signalling->sendCallRinging(session->conversationId, session->roomId, session->sessionId,
                                                           message.senderId),
                               this, [] {});
        return;
    }

    const CallSession &current = *m_currentSession;
    if (!messageSessionId.isEmpty() && messageSessionId == current.sessionId) {
        if (!current.isConference && messageRoomId.startsWith(kIncomingConferencePrefix)) {
            update(current.copyWith({.isConference = true}));
            Logger::info(u"[CallStateProvider] Updated session to isConference=true based on conf_ roomId"_s);
        }
        Logger::warning(u"[CallStateProvider] Duplicate callInvite for same session, ignoring"_s);
        return;
    }

    // A collision is two users calling each other: the invitation must come
    // from the one this side is calling. A matching room id from anyone else
    // is only a busy line, never a call answered on its own.
    const bool collision = !current.isConference && message.senderId == current.calleeId &&
                           !messageSessionId.isEmpty() && !messageRoomId.startsWith(kIncomingConferencePrefix);
    if (collision) {
        if (current.sessionId < messageSessionId) {
            Logger::info(u"[CallStateProvider] Mutual call detected, I win (%1 < %2), ignoring incoming call"_s.arg(
                current.sessionId, messageSessionId));
            return;
        }
        Logger::info(u"[CallStateProvider] Mutual call detected, I lose (%1 > %2), canceling my call and accepting "
                     "incoming"_s.arg(current.sessionId, messageSessionId));
        QCoro::connect(resolveMutualCallAsLoser(message), this, [] {});
        return;
    }

    Logger::warning(u"[CallStateProvider] Already have an active session (%1), rejecting new call from %2"_s.arg(
        current.sessionId, message.senderId));
    if (SignalingService *signalling = signaling())
        QCoro::connect(
            signalling->sendCallBusy(message.conversationId, messageRoomId, messageSessionId, message.senderId), this,
            [] {});
}

bool CallStateProvider::createSessionFromPendingCall(const PendingCall &call)
{
    if (!call.sessionId.isEmpty() && isCancelledSession(call.sessionId)) {
        Logger::info(u"[CallStateProvider] Session "_s + call.sessionId +
                     u" was already cancelled, ignoring pending call"_s);
        m_cancelledSessions.remove(call.sessionId);
        return false;
    }
    if (m_currentSession) {
        Logger::warning(u"[CallStateProvider] Already have an active session, ignoring pending call from "_s +
                        call.callerId);
        return false;
    }
    const bool isConference = call.isConference || isConferenceRoom(call.roomId);
    publish(CallSession{
        .sessionId = call.sessionId,
        .roomId = call.roomId,
        .conversationId = call.conversationId,
        .callerId = call.callerId,
        .callerName = incomingNonBlank(call.callerName).value_or(kIncomingUnknownCaller),
        .callerAvatar = incomingNonBlank(call.callerAvatar),
        .calleeId = call.calleeId,
        .calleeName = call.calleeName,
        .calleeAvatar = std::nullopt,
        .callType = call.callType,
        .state = CallState::ringing,
        .role = CallRole::callee,
        .isConference = isConference,
        .createdAt = call.createdAt,
    });
    if (const auto &show = services().showMainWindow) show();
    startRingTone();
    Logger::info(u"[CallStateProvider] Created session from pending call: sessionId=%1, callerId=%2, callType=%3, "
                 "isConference=%4"_s.arg(call.sessionId, call.callerId, callTypeName(call.callType),
                                         isConference ? u"true"_s : u"false"_s));
    return true;
}

// ---- collisions

QCoro::Task<> CallStateProvider::resolveMutualCallAsLoser(SignalMessage message)
{
    const QPointer<CallStateProvider> self(this);
    try {
        if (m_currentSession) rememberCancelledSession(m_currentSession->sessionId);
        const QString oldSessionId = m_currentSession ? m_currentSession->sessionId : QString();
        stopRingTone();
        const std::optional<CallSession> incoming = buildIncomingSession(message);
        if (!incoming) {
            cleanup();
            co_return;
        }
        publish(*incoming);
        if (const auto &show = services().showMainWindow) show();
        WebRTCService *calls = engine();
        if (!m_outgoingCallRun && calls && calls->hasLocalMedia()) {
            co_await finishMutualAccept(oldSessionId);
            co_return;
        }
        Logger::info(
            u"[CallStateProvider] Outgoing call still initializing, deferring mutual accept until media ready"_s);
        m_pendingTakeoverSessionId = incoming->sessionId;
    } catch (const std::exception &error) {
        Logger::error(u"[CallStateProvider] Failed to resolve mutual call: "_s + errorText(error));
        if (self) cleanup();
    }
}

QCoro::Task<> CallStateProvider::finishMutualAccept(QString oldSessionId)
{
    const QPointer<CallStateProvider> self(this);
    if (WebRTCService *calls = engine()) co_await calls->abortOutgoingCall(oldSessionId);
    if (!self) co_return;
    stopRingTone();
    co_await acceptCall();
}

QCoro::Task<> CallStateProvider::resolveTakeoverAfterSuperseded(CallSession session)
{
    if (!m_pendingTakeoverSessionId || !m_currentSession ||
        *m_pendingTakeoverSessionId != m_currentSession->sessionId || m_currentSession->isConference) {
        Logger::info(u"[CallStateProvider] Outgoing call "_s + session.sessionId + u" was superseded"_s);
        co_return;
    }
    m_pendingTakeoverSessionId.reset();
    const QPointer<CallStateProvider> self(this);
    try {
        co_await finishMutualAccept(session.sessionId);
    } catch (const std::exception &error) {
        // The outgoing procedure that found itself superseded is not the one
        // to fail for the call that took its place.
        Logger::error(u"[CallStateProvider] Failed to resolve mutual call: "_s + errorText(error));
        if (self) cleanup();
    }
}

// ---- answering and refusing

QCoro::Task<> CallStateProvider::acceptCall()
{
    if (!m_currentSession) {
        Logger::warning(u"[CallStateProvider] acceptCall called but _currentSession is null"_s);
        co_return;
    }
    m_pendingTakeoverSessionId.reset();
    setHasActiveCall(true);
    stopRingTone();
    const bool oneToOne = !m_currentSession->isConference && !isConferenceRoom(m_currentSession->roomId);
    if (!services().communication) {
        // Without an engine (the pages' tests) the session only counts as answered.
        publish(m_currentSession->copyWith({.state = CallState::connected, .connectedAt = now()}));
        co_return;
    }
    if (!oneToOne) {
        co_await acceptGroupInvitation();
        co_return;
    }
    co_await acceptOneToOne();
}

QCoro::Task<> CallStateProvider::acceptOneToOne()
{
    const QPointer<CallStateProvider> self(this);
    const QString sessionId = m_currentSession->sessionId;

    const QPointer<SignalingService> signalling = signaling();
    WebRTCService *calls = engine();
    if (!signalling || !calls) throw TextError(noCallEngineText());
    if (!signalling->isConnected()) {
        if (m_token.isEmpty()) throw TextError(u"No token available for signaling connection"_s);
        co_await signalling->connect(m_token);
        if (!self) co_return;
        if (!isCurrent(sessionId)) throw TextError(kCallEndedText);
    }
    m_errorMessage.reset();
    co_await calls->acceptCall(*m_currentSession);
    if (!self) co_return;
    if (!isCurrent(sessionId)) throw TextError(kCallEndedText);

    if (!calls->hasLocalMedia()) {
        // The engine reports its failure and completes: without local media
        // there is nothing to answer with, so the caller is told no rather
        // than left waiting for an offer that cannot be answered.
        const CallSession session = *m_currentSession;
        const QString text = m_errorMessage.value_or(kAcceptFailedText);
        Logger::error(
            u"[CallStateProvider] Accepting call %1 left no local media, rejecting it: %2"_s.arg(sessionId, text));
        try {
            if (signalling)
                co_await signalling->sendCallReject(session.conversationId, session.roomId, session.sessionId,
                                                    session.callerId);
        } catch (const std::exception &error) {
            Logger::error(u"[CallStateProvider] Failed to send callReject: "_s + errorText(error));
        }
        if (!self) co_return;
        co_await releaseEngineCall();
        if (!self) co_return;
        if (isCurrent(sessionId)) cleanup();
        throw TextError(text);
    }

    if (!signalling) throw TextError(noCallEngineText());
    const QString device = services().deviceId ? services().deviceId() : QString();
    co_await signalling->sendCallAccept(m_currentSession->conversationId, device, m_currentSession->roomId,
                                        m_currentSession->sessionId, m_currentSession->callerId);
    if (!self) co_return;
    if (!isCurrent(sessionId)) throw TextError(kCallEndedText);
    publish(m_currentSession->copyWith({.state = CallState::connected, .connectedAt = now()}));
    handleCallStateChange(CallState::connected);
    emit changed();
}

QCoro::Task<> CallStateProvider::rejectCall()
{
    if (!m_currentSession) co_return;
    const CallSession session = *m_currentSession;
    const QPointer<CallStateProvider> self(this);
    stopRingTone();
    co_await playEndTone();
    if (!self) co_return;
    try {
        if (WebRTCService *calls = engine()) co_await calls->rejectCall(session);
    } catch (const std::exception &error) {
        Logger::error(u"[CallStateProvider] WebRTC rejectCall failed: "_s + errorText(error));
    }
    if (!self) co_return;
    try {
        if (services().communication) {
            SignalingService *signalling = signaling();
            if (!signalling) throw TextError(noCallEngineText());
            co_await signalling->sendCallReject(session.conversationId.value_or(QString()), session.roomId,
                                                session.sessionId, session.callerId);
        }
    } catch (const std::exception &error) {
        Logger::error(u"[CallStateProvider] Failed to send callReject: "_s + errorText(error));
    }
    if (!self) co_return;
    // A new call that came in meanwhile is not this one's to forget.
    if (!m_currentSession || m_currentSession->sessionId == session.sessionId) cleanup();
}

// ---- the caller gave up, another device answered

void CallStateProvider::handleRemoteCallCancel(const SignalMessage &message)
{
    const QString sessionId = message.sessionId.value_or(QString());
    if (!sessionId.isEmpty()) rememberCancelledSession(sessionId);
    if (!m_currentSession) {
        Logger::info(u"[CallStateProvider] Current session is null, tracking cancel for sessionId: "_s + sessionId);
        return;
    }
    if (m_currentSession->isConference) {
        if (m_currentSession->state != CallState::ringing) {
            Logger::info(u"[CallStateProvider] Ignoring callCancel for conference (state "_s +
                         callStateName(m_currentSession->state) + u")"_s);
            return;
        }
        Logger::info(u"[CallStateProvider] Dismissing ringing conference session (accepted on another device)"_s);
        stopRingTone();
        QCoro::connect(endTheCall(), this, [] {});
        return;
    }
    if (!acceptsSignal(message, u"cancel"_s)) return;
    stopRingTone();
    if (CallSoundService *sounds = services().sounds) QCoro::connect(sounds->playEndCallSound(), this, [] {});
    QCoro::connect(endTheCall(), this, [] {});
}

void CallStateProvider::handleRemoteCallBusy(const SignalMessage &message)
{
    if (!m_currentSession) {
        Logger::warning(u"[CallStateProvider] No session, ignoring busy from "_s + message.senderId);
        return;
    }
    if (message.payload.isObject() && message.payloadObject().value(u"reason"_s) == kAcceptedOnOtherDevice) {
        // Only the user's own devices answer for this user; anyone else may
        // only end the call they share.
        const bool fromOwnDevice = !m_userId.isEmpty() && message.senderId == m_userId;
        const bool namesCurrent = message.sessionId && isCurrent(*message.sessionId);
        if (!fromOwnDevice && !namesCurrent) {
            Logger::warning(u"[CallStateProvider] Ignoring acceptedOnOtherDevice from "_s + message.senderId +
                            u" for another session"_s);
            return;
        }
        Logger::info(u"[CallStateProvider] Call already accepted on another device, ending session"_s);
        QCoro::connect(endAcceptedOnOtherDevice(), this, [] {});
        return;
    }
    handleRemoteCallReject(message, u"busy"_s);
}

QCoro::Task<> CallStateProvider::endAcceptedOnOtherDevice()
{
    const QPointer<CallStateProvider> self(this);
    stopRingTone();
    if (CallSoundService *sounds = services().sounds) QCoro::connect(sounds->playEndCallSound(), this, [] {});
    co_await endTheCall();
    if (!self) co_return;
    showAcceptedOnOtherDevicePrompt();
}

void CallStateProvider::showAcceptedOnOtherDevicePrompt()
{
    ConfirmDialogOptions options;
    options.cancelText = std::nullopt;
    options.confirmText = u"确定"_s;
    QQuickItem *context = nullptr;
    if (CustomNavigator::isCallOverlayMounted()) {
        options.aboveCallOverlay = true;
        context = CustomNavigator::callOverlayKey()->currentLayer();
    } else if (NavigatorState *navigator = CustomNavigator::of().navigatorState()) {
        context = navigator->stackView();
    }
    if (!context) {
        Logger::info(u"[CallStateProvider] No window to tell that the call was answered on another device"_s);
        return;
    }
    QCoro::connect(DialogUtils::showConfirm(context, u"提示"_s, u"通话已在其他设备接听"_s, options), context,
                   [](const std::optional<bool> &) {});
}
