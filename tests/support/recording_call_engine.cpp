/*
 * Plays the call engine's part without any media: each coroutine override writes its step, then
 * updates the current session, the `media` flag and the callbacks as its case requires. The step
 * comes before any wait or failure, so a call that hangs or throws is on record too. Coroutines
 * held by holdMedia or holdJoin resume on the mediaReleased signal. The tone players at the end
 * work the same way, writing into the RecordedCallTones that made their service.
 */
#include "recording_call_engine.h"

#include "features/webrtc/rtc_ice_candidate.h"
#include "features/webrtc/rtc_session_description.h"
#include "features/webrtc/webrtc_error.h"

#include <QCoroSignal>
#include <QCoroTimer>

using namespace Qt::StringLiterals;

void RecordingCallEngine::reportConnection(CallState state)
{
    // The session takes the new state before the callbacks run, so a listener that looks at the
    // current session finds both in agreement.
    if (m_currentSession) m_currentSession = m_currentSession->copyWith({.state = state});
    if (onCallStateChange) onCallStateChange(state);
    if (state == CallState::failed && onError)
        onError(WebRTCError(WebRTCErrorType::connectionFailed, u"Connection failed"_s));
}

QCoro::Task<CallSession> RecordingCallEngine::startCall(CallSession session)
{
    steps << u"startCall "_s + session.sessionId;
    m_currentSession = session;
    // The signal is not remembered: releaseMedia() has to come after this wait has begun. Until
    // then the steps show "startCall" without "media ready", and the session is already the
    // current one.
    if (holdMedia) co_await qCoro(this, &RecordingCallEngine::mediaReleased);
    media = true;
    steps << u"media ready"_s;
    if (onSessionUpdate) onSessionUpdate(session);
    co_return session;
}

QCoro::Task<> RecordingCallEngine::acceptCall(CallSession session)
{
    steps << u"acceptCall "_s + session.sessionId;
    m_currentSession = session;
    // This failure travels through onError alone: the task completes normally, so a caller
    // awaiting it sees no exception. The session stays current and "media ready" is not written.
    if (acceptFailure) {
        if (onError) onError(WebRTCError(WebRTCErrorType::connectionFailed, *acceptFailure));
        co_return;
    }
    media = true;
    steps << u"media ready"_s;
}

CallSession RecordingCallEngine::conferenceSession(const QString &sessionId, const QString &roomId,
                                                   const std::optional<QString> &conversationId, CallType callType,
                                                   CallRole role) const
{
    CallSession session;
    session.sessionId = sessionId;
    session.roomId = roomId;
    session.conversationId = conversationId;
    // Without a signed-in user the caller's id and name are empty strings.
    session.callerId = localUserId().value_or(QString());
    session.callerName = localUserName().value_or(QString());
    session.callType = callType;
    session.state = CallState::connected;
    session.role = role;
    session.isConference = true;
    return session;
}

QCoro::Task<RoomInfo> RecordingCallEngine::createConference(CallType callType, QString conversationId, QString)
{
    steps << u"createConference "_s + conversationId;
    // Thrown inside the coroutine, so it reaches the caller when the task is awaited.
    if (conferenceFailure) throw WebRTCError(WebRTCErrorType::connectionFailed, *conferenceFailure);
    // The ids derive from the conversation, so a test can predict them: "c1" gives room "conf_c1"
    // and session "host-session-c1".
    const QString roomId = u"conf_"_s + conversationId;
    const CallSession session =
        conferenceSession(u"host-session-"_s + conversationId, roomId, conversationId, callType, CallRole::host);
    m_currentSession = session;
    media = true;
    if (onSessionUpdate) onSessionUpdate(session);
    co_return RoomInfo::conference(roomId, localUserId().value_or(QString()));
}

QCoro::Task<> RecordingCallEngine::joinConference(QString roomId, QString, CallType callType,
                                                  std::optional<QString> conversationId,
                                                  std::optional<QString> sessionId)
{
    // Without a session id the step ends in "new", while the session made below is called
    // "joined-session": joining "conf_c1" that way writes "joinConference conf_c1 new".
    steps << u"joinConference "_s + roomId + u" "_s + sessionId.value_or(u"new"_s);
    if (conferenceFailure) throw WebRTCError(WebRTCErrorType::connectionFailed, *conferenceFailure);
    const CallSession session = conferenceSession(sessionId.value_or(u"joined-session"_s), roomId, conversationId,
                                                  callType, CallRole::participant);
    m_currentSession = session;
    media = true;
    if (reportJoinEarly && onSessionUpdate) onSessionUpdate(session);
    if (holdJoin) co_await qCoro(this, &RecordingCallEngine::mediaReleased);
    // Reports the current session and not the local copy, since the call may have changed during
    // the wait: after a leaveConference() there is none, and nothing is reported.
    if (!reportJoinEarly && onSessionUpdate && m_currentSession) onSessionUpdate(*m_currentSession);
}

QCoro::Task<> RecordingCallEngine::leaveConference()
{
    steps << u"leaveConference"_s;
    m_currentSession.reset();
    media = false;
    co_return;
}

QCoro::Task<> RecordingCallEngine::rejectCall(CallSession session)
{
    steps << u"rejectCall "_s + session.sessionId;
    // Clears whatever session is current, without comparing ids as abortOutgoingCall does.
    m_currentSession.reset();
    media = false;
    if (rejectFailure) throw WebRTCError(WebRTCErrorType::connectionFailed, *rejectFailure);
    co_return;
}

QCoro::Task<> RecordingCallEngine::abortOutgoingCall(QString sessionId)
{
    steps << u"abortOutgoingCall "_s + sessionId;
    // An abort for another session is written down but leaves the current call and its media
    // alone.
    if (m_currentSession && m_currentSession->sessionId == sessionId) {
        m_currentSession.reset();
        media = false;
    }
    co_return;
}

QCoro::Task<> RecordingCallEngine::ensureMediaStreams(CallType callType)
{
    steps << u"ensureMediaStreams "_s + callTypeName(callType);
    co_return;
}

QCoro::Task<RTCSessionDescription> RecordingCallEngine::createOffer()
{
    steps << u"createOffer"_s;
    co_return RTCSessionDescription{.sdp = u"v=0 recorded-offer"_s, .type = u"offer"_s};
}

QCoro::Task<RTCSessionDescription> RecordingCallEngine::createAnswer()
{
    steps << u"createAnswer"_s;
    co_return RTCSessionDescription{.sdp = u"v=0 recorded-answer"_s, .type = u"answer"_s};
}

QCoro::Task<> RecordingCallEngine::setRemoteDescription(RTCSessionDescription description, QString peerId)
{
    // Both values go in by one arg() call, so a "%1" or "%2" inside them is not replaced in turn.
    // A description without a type is written as "none".
    steps << u"setRemoteDescription %1 %2"_s.arg(description.type.value_or(u"none"_s), peerId);
    co_return;
}

QCoro::Task<> RecordingCallEngine::addIceCandidate(RTCIceCandidate candidate, QString peerId)
{
    steps << u"addIceCandidate %1 %2"_s.arg(candidate.candidate.value_or(u"none"_s), peerId);
    co_return;
}

QCoro::Task<> RecordingCallEngine::endCall()
{
    steps << u"endCall"_s;
    if (m_currentSession) m_currentSession = m_currentSession->copyWith({.state = CallState::ended});
    // Listeners hear of the end while the session still exists in its ended state; it is cleared
    // only after they return. The failure comes last, so a throwing endCall still leaves no
    // session and no media.
    if (onCallStateChange) onCallStateChange(CallState::ended);
    m_currentSession.reset();
    media = false;
    if (endCallFailure) throw WebRTCError(WebRTCErrorType::connectionFailed, *endCallFailure);
    co_return;
}

namespace {
// One tone: the looped ring or the end tone, as RecordedCallTones writes them.
class RecordedTonePlayer final : public CallSoundService::Player
{
public:
    explicit RecordedTonePlayer(RecordedCallTones &record)
        : m_record(record)
    {
    }

    QCoro::Task<> setLooping(bool looping) override
    {
        m_looping = looping;
        co_return;
    }
    QCoro::Task<> setSource(QString) override { co_return; }
    QCoro::Task<> play() override
    {
        // Only the end tone is delayed, and it is written when it starts, not when it is asked
        // for. setLooping(true) has to come before play() for the tone to count as the ring. With
        // a delay of zero nothing is awaited.
        if (!m_looping && m_record.endToneDelay.count() > 0) co_await QCoro::sleepFor(m_record.endToneDelay);
        m_record.tones << (m_looping ? u"ring"_s : u"end"_s);
        m_playing = true;
    }
    QCoro::Task<> stop() override
    {
        // Only a ring that is playing leaves a trace: stopping it twice writes one "ring stopped",
        // and stopping the end tone writes nothing.
        if (m_playing && m_looping) m_record.tones << u"ring stopped"_s;
        m_playing = false;
        co_return;
    }
    QCoro::Task<> dispose() override
    {
        m_disposed = true;
        co_return;
    }
    bool isDisposed() const override { return m_disposed; }
    bool isPlaying() const override { return m_playing; }

private:
    RecordedCallTones &m_record;
    bool m_looping = false;
    bool m_playing = false;
    bool m_disposed = false;
};
} // namespace

std::unique_ptr<CallSoundService> RecordedCallTones::makeService()
{
    // The factory keeps `this` and each player a reference to it, so the RecordedCallTones must
    // outlive the service and stay at its address.
    return std::make_unique<CallSoundService>([this] { return std::make_shared<RecordedTonePlayer>(*this); },
                                              u"ring.mp3"_s, u"end.mp3"_s);
}
