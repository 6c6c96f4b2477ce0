// The signals of a one-to-one call's other party: ringing, acceptance, the
// media negotiation relays and the ending signals.
#include "core/services/call_sound_service.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/text_error.h"
#include "features/webrtc/call_state_provider.h"
#include "features/webrtc/rtc_ice_candidate.h"
#include "features/webrtc/rtc_session_description.h"
#include "features/webrtc/signal_message.h"
#include "features/webrtc/signaling_service.h"
#include "features/webrtc/webrtc_error.h"
#include "features/webrtc/webrtc_service.h"

#include <QPointer>

using namespace Qt::StringLiterals;

// Works out the expected sender from this side's own role: a caller accepts the callee's id, a
// callee the caller's. Returns false without a call and for a conference, so after a true result
// the handlers may read m_currentSession without a null check until their first suspension.
bool CallStateProvider::acceptsPeer(const QString &senderId, const QString &kind) const
{
    if (!m_currentSession || m_currentSession->isConference) {
        Logger::warning(u"[CallStateProvider] No one-to-one call, ignoring "_s + kind + u" from "_s + senderId);
        return false;
    }
    const QString peer =
        m_currentSession->role == CallRole::caller ? m_currentSession->calleeId : m_currentSession->callerId;
    if (senderId == peer) return true;
    Logger::warning(
        u"[CallStateProvider] Sender mismatch, ignoring %1. Peer: %2, Incoming: %3"_s.arg(kind, peer, senderId));
    return false;
}

// Checks the session id on top of acceptsPeer, so a late signal from an earlier call with the same
// person is dropped: with "A" current, a message for "B" fails even from the right sender. A
// message that carries no session id is judged by its sender alone. The null test has to come
// first because the id comparison reads the session.
bool CallStateProvider::acceptsSignal(const SignalMessage &message, const QString &kind) const
{
    if (!m_currentSession || m_currentSession->isConference) return false;
    if (message.sessionId && *message.sessionId != m_currentSession->sessionId) {
        Logger::warning(u"[CallStateProvider] Session ID mismatch, ignoring %1. Current: %2, Incoming: %3"_s.arg(
            kind, m_currentSession->sessionId, *message.sessionId));
        return false;
    }
    return acceptsPeer(message.senderId, kind);
}

// Answers the peer's offer. WebRTC allows an answer only once the remote offer is set, so the
// three awaited steps cannot change places. The parameters are taken by value because a coroutine
// can outlive the arguments its caller passed.
QCoro::Task<> CallStateProvider::handleOffer(QString peerId, RTCSessionDescription description)
{
    if (!acceptsPeer(peerId, u"offer"_s)) co_return;
    // The provider can be destroyed and the call replaced during each wait below. The guard and
    // the ids are therefore taken before the first one, and both are tested after each wait before
    // a member is read again.
    const QPointer<CallStateProvider> self(this);
    const QString sessionId = m_currentSession->sessionId;
    const QString roomId = m_currentSession->roomId;
    try {
        WebRTCService *calls = engine();
        const QPointer<SignalingService> signalling = signaling();
        if (!calls || !signalling) throw TextError(noCallEngineText());
        co_await calls->setRemoteDescription(description, peerId);
        if (!self || !isCurrent(sessionId)) co_return;
        const RTCSessionDescription answer = co_await calls->createAnswer();
        if (!self || !isCurrent(sessionId) || !signalling) co_return;
        co_await signalling->sendAnswer(answer, roomId, sessionId, peerId);
        if (!self || !isCurrent(sessionId)) co_return;
        // Only a ringing call becomes connected here. An offer that arrives in a call already
        // connected is answered too, but it leaves connectedAt alone, so the talk time does not
        // start over.
        if (m_currentSession->state == CallState::ringing) {
            publish(m_currentSession->copyWith({.state = CallState::connected, .connectedAt = now()}));
            handleCallStateChange(CallState::connected);
            emit changed();
        }
    } catch (const std::exception &error) {
        const QString text = errorText(error);
        Logger::error(u"[CallStateProvider] Failed to handle offer: "_s + text);
        // Logging needs nothing from the provider, while handleError does, hence the guard only
        // here.
        if (self) handleError(WebRTCError(WebRTCErrorType::signalingError, text));
    }
}

// Finishes the exchange that createAndSendOffer opened from this side. The remote description is
// the one thing left to set, so the session's state is not touched here.
QCoro::Task<> CallStateProvider::handleAnswer(QString peerId, RTCSessionDescription description)
{
    if (!acceptsPeer(peerId, u"answer"_s)) co_return;
    const QPointer<CallStateProvider> self(this);
    try {
        WebRTCService *calls = engine();
        if (!calls) throw TextError(noCallEngineText());
        co_await calls->setRemoteDescription(description, peerId);
    } catch (const std::exception &error) {
        const QString text = errorText(error);
        Logger::error(u"[CallStateProvider] Failed to handle answer: "_s + text);
        if (self) handleError(WebRTCError(WebRTCErrorType::signalingError, text));
    }
}

// A candidate that cannot be added is logged and the call goes on, since another candidate may
// still give a working path. Without an engine the candidate is dropped. No guard on the provider
// is needed, as the coroutine uses its own copy of peerId after the wait.
QCoro::Task<> CallStateProvider::handleRemoteIceCandidate(QString peerId, RTCIceCandidate candidate)
{
    if (!acceptsPeer(peerId, u"iceCandidate"_s)) co_return;
    try {
        if (WebRTCService *calls = engine()) co_await calls->addIceCandidate(candidate, peerId);
    } catch (const std::exception &error) {
        Logger::warning(u"[CallStateProvider] Failed to add ICE candidate for peer "_s + peerId + u": "_s +
                        errorText(error));
    }
}

void CallStateProvider::handleRemoteCallRinging(const SignalMessage &message)
{
    if (!acceptsSignal(message, u"ringing"_s)) return;
    publish(m_currentSession->copyWith({.state = CallState::ringing}));
}

// The callee has accepted, so this side makes the offer, at once or when its media is there. The
// connected test stands before acceptsSignal so that a repeated accept ends here and sends no
// second offer.
QCoro::Task<> CallStateProvider::handleRemoteCallAccept(SignalMessage message)
{
    if (!m_currentSession) {
        Logger::error(u"[CallStateProvider] Current session is null in _handleRemoteCallAccept"_s);
        co_return;
    }
    if (m_currentSession->state == CallState::connected) {
        Logger::warning(u"[CallStateProvider] Call is already connected, ignoring duplicate accept"_s);
        co_return;
    }
    if (!acceptsSignal(message, u"accept"_s)) co_return;
    stopRingTone();
    WebRTCService *calls = engine();
    // An offer describes the tracks present when it is made. Without local media it would announce
    // none, so it is put off instead.
    if (calls && calls->hasLocalMedia()) {
        co_await createAndSendOffer();
        co_return;
    }
    // The session id is recorded rather than a plain flag, which ties the pending offer to this
    // call and not to a later one.
    m_deferredOfferSessionIds.insert(m_currentSession->sessionId);
    Logger::info(u"[CallStateProvider] Deferring offer creation for session "_s + m_currentSession->sessionId +
                 u" until media is ready"_s);
}

// The caller names the signal through kind, which serves only the log texts. The end sound and the
// teardown start side by side and neither is awaited, unlike in the no-answer and hangup handlers,
// where the tone finishes first.
void CallStateProvider::handleRemoteCallReject(const SignalMessage &message, const QString &kind)
{
    if (!acceptsSignal(message, kind)) return;
    stopRingTone();
    if (CallSoundService *sounds = services().sounds) QCoro::connect(sounds->playEndCallSound(), this, [] {});
    QCoro::connect(endTheCall(), this, [] {});
}

// Lets the tone finish before the call is torn down. The session id is noted before the tone, so a
// call that began while it played is not ended by this signal.
QCoro::Task<> CallStateProvider::handleRemoteCallNoAnswer(SignalMessage message)
{
    if (!acceptsSignal(message, u"noAnswer"_s)) co_return;
    const QPointer<CallStateProvider> self(this);
    const QString sessionId = m_currentSession->sessionId;
    stopRingTone();
    co_await playEndTone();
    if (!self || !isCurrent(sessionId)) co_return;
    co_await endTheCall();
}

// Chooses the path by what is running: no call, a conference, or a one-to-one call. The first two
// branches must precede acceptsSignal, which refuses both of those cases and would swallow the
// hangup.
QCoro::Task<> CallStateProvider::handleRemoteCallHangup(SignalMessage message)
{
    if (!m_currentSession) {
        announceConferenceHangup(message);
        co_return;
    }
    if (m_currentSession->isConference) {
        co_await handleGroupHangup(std::move(message));
        co_return;
    }
    if (!acceptsSignal(message, u"hangup"_s)) co_return;
    const QPointer<CallStateProvider> self(this);
    const QString sessionId = m_currentSession->sessionId;
    stopRingTone();
    co_await playEndTone();
    if (!self) co_return;
    // The call may have ended by another route while the tone played. Going on would make
    // endTheCall act on whichever session is current by then.
    if (!isCurrent(sessionId)) {
        Logger::info(u"[CallStateProvider] Session already cleaned up during endCallSound, ignoring remote hangup"_s);
        co_return;
    }
    co_await endTheCall();
}

// Publishes the ended state with its time before the engine is awaited, so listeners learn of the
// end while the media is still closing. Without a current call it does nothing.
QCoro::Task<> CallStateProvider::endTheCall()
{
    if (!m_currentSession) co_return;
    const QPointer<CallStateProvider> self(this);
    const QString sessionId = m_currentSession->sessionId;
    publish(m_currentSession->copyWith({.state = CallState::ended, .endedAt = now()}));
    handleCallStateChange(CallState::ended);
    // An engine that fails to close is only logged. If the exception left this method, cleanup
    // would be skipped and the ended session would stay current.
    try {
        if (WebRTCService *calls = engine()) co_await calls->endCall();
    } catch (const std::exception &error) {
        Logger::error(u"[CallStateProvider] WebRTC endCall failed: "_s + errorText(error));
    }
    // Cleanup works on the current session, so it must not run if another call took its place
    // during the wait.
    if (!self || !isCurrent(sessionId)) co_return;
    cleanup();
}
