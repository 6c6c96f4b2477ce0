/*
 * Plays one side of a video call over a SignalingService, whose callbacks feed handlers that share
 * one call in m_call and its media in m_media. An incoming call runs through handleInvite and
 * accept, and handleOffer then answers the offer; a placed call runs through placeCall,
 * handleAccepted, which makes the offer, and handleAnswer. Both paths reach watchConnection, which
 * waits for the media to connect and starts the script's timers. In both directions m_call's
 * senderId names the other party, so offers, answers and candidates from anyone else are dropped.
 */
#include "scripted_call_peer.h"

#include "features/webrtc/signaling_service.h"
#include "webrtc_test_peer.h"

#include <QCoroTask>
#include <QTimer>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

ScriptedCallPeer::ScriptedCallPeer(SignalingService &signalling, QString token, Script script, QObject *parent)
    : QObject(parent)
    , m_signalling(signalling)
    , m_token(std::move(token))
    , m_script(std::move(script))
{
    m_signalling.onIncomingCall = [this](const SignalMessage &invite) { handleInvite(invite); };
    m_signalling.onOffer = [this](const QString &senderId, const RTCSessionDescription &offer) {
        handleOffer(senderId, offer);
    };
    m_signalling.onIceCandidate = [this](const QString &senderId, const RTCIceCandidate &candidate) {
        handleCandidate(senderId, candidate);
    };
    m_signalling.onCallHangup = [this](const SignalMessage &message) { handleEnd(message); };
    m_signalling.onCallCancelled = [this](const SignalMessage &message) { handleEnd(message); };
    m_signalling.onCallAccepted = [this](const SignalMessage &message) { handleAccepted(message); };
    m_signalling.onAnswer = [this](const QString &senderId, const RTCSessionDescription &answer) {
        handleAnswer(senderId, answer);
    };
    m_signalling.onCallRejected = [this](const SignalMessage &message) { handleEnd(message); };
    m_signalling.onCallBusy = [this](const SignalMessage &message) { handleEnd(message); };
}

ScriptedCallPeer::~ScriptedCallPeer()
{
    // The handlers capture this and the service is only held by reference, so one left in place
    // could call into a destroyed peer.
    m_signalling.onIncomingCall = nullptr;
    m_signalling.onOffer = nullptr;
    m_signalling.onIceCandidate = nullptr;
    m_signalling.onCallHangup = nullptr;
    m_signalling.onCallCancelled = nullptr;
    m_signalling.onCallAccepted = nullptr;
    m_signalling.onAnswer = nullptr;
    m_signalling.onCallRejected = nullptr;
    m_signalling.onCallBusy = nullptr;
}

void ScriptedCallPeer::placeCall(const QString &calleeId)
{
    if (m_call) return; // one call at a time
    const QString self = m_signalling.userId();
    // The smaller id comes first, so both users arrive at the same name whoever calls: "u2"
    // calling "u1" gives "sc_u1_u2" and the room "call_sc_u1_u2".
    const QString conversation = u"sc_"_s + std::min(self, calleeId) + u"_"_s + std::max(self, calleeId);
    const QString sessionId =
        m_script.callSessionId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : m_script.callSessionId;
    const QString roomId = u"call_"_s + conversation;
    m_call = SignalMessage{.type = SignalType::callInvite,
                           .roomId = roomId,
                           .sessionId = sessionId,
                           .senderId = calleeId,
                           .conversationId = conversation};
    // The call is recorded before the invite goes out, so a reply or a crossing invite finds it in
    // place.
    m_placed = true;
    setState(u"calling"_s);
    QCoro::connect(m_signalling.sendCallInvite(CallType::video, QString(), std::nullopt, u"Scripted Peer"_s,
                                               conversation, roomId, sessionId, calleeId),
                   this, [] {});
}

qint64 ScriptedCallPeer::decodedVideoFrames() const
{
    // Falls back to 0 when the call's media is dropped, so read the figure while the call is still
    // up.
    return m_media ? m_media->decodedVideoFrames() : 0;
}

qint64 ScriptedCallPeer::decodedAudioBuffers() const
{
    return m_media ? m_media->decodedAudioBuffers() : 0;
}

bool ScriptedCallPeer::isMediaConnected() const
{
    return m_media && m_media->isConnected();
}

void ScriptedCallPeer::setState(const QString &state)
{
    // Repeats are swallowed: a second "ended" in a row emits no stateChanged.
    if (state == m_state) return;
    m_state = state;
    emit stateChanged(state);
}

void ScriptedCallPeer::handleInvite(const SignalMessage &invite)
{
    // placeCall fills m_call at once, so the test for crossing calls below already sees this
    // invite as a collision.
    if (!m_call && m_script.callBackWhenCalled) placeCall(invite.senderId);
    const QString theirs = invite.sessionId.value_or(QString());
    // With our id "a1" against their "b2", ours goes on and their invite gets no reply; with the
    // ids swapped, ours gives way. An invite without a session id cannot be ordered and falls
    // through to the busy reply.
    if (m_call && m_placed && invite.senderId == m_call->senderId && !theirs.isEmpty()) {
        // Both called: the call whose id sorts first goes on.
        if (m_call->sessionId.value_or(QString()) < theirs) return;
        // Our call is given up without a cancel signal. Clearing m_placed makes handleAccepted and
        // handleAnswer ignore late replies to it, and the other call is accepted at once, whatever
        // the script's answer and delay say.
        m_call.reset();
        m_placed = false;
        m_media.reset();
        m_call = invite;
        setState(u"ringing"_s);
        accept();
        return;
    }
    // The busy reply carries the ids of the new invite, so the call under way is not touched.
    if (m_call) {
        QCoro::connect(m_signalling.sendCallBusy(invite.conversationId, invite.roomId.value_or(QString()),
                                                 invite.sessionId.value_or(QString()), invite.senderId),
                       this, [] {});
        return;
    }
    const QString roomId = invite.roomId.value_or(QString());
    const QString sessionId = invite.sessionId.value_or(QString());
    switch (m_script.answer) {
    case Answer::never:
        // Nothing is sent, but the call is kept so that a later cancel or hang-up finds it in
        // handleEnd and moves the state to "ended".
        m_call = invite;
        setState(u"ringing"_s);
        return;
    // Reject and busy leave m_call empty, so the peer is free for the next invite straight away.
    case Answer::reject:
        QCoro::connect(m_signalling.sendCallReject(invite.conversationId, roomId, sessionId, invite.senderId), this,
                       [] {});
        setState(u"ended"_s);
        return;
    case Answer::busy:
        QCoro::connect(m_signalling.sendCallBusy(invite.conversationId, roomId, sessionId, invite.senderId), this,
                       [] {});
        setState(u"ended"_s);
        return;
    case Answer::accept:
        break;
    }
    m_call = invite;
    setState(u"ringing"_s);
    QCoro::connect(m_signalling.sendCallRinging(invite.conversationId, roomId, sessionId, invite.senderId), this,
                   [] {});
    // The call may end or be replaced during the delay, so the timer accepts only if the same
    // session is still held.
    QTimer::singleShot(m_script.answerDelay, this, [this, sessionId] {
        if (m_call && m_call->sessionId == sessionId) accept();
    });
}

void ScriptedCallPeer::makeMedia()
{
    m_media = std::make_unique<WebRtcTestPeer>();
    // The tracks are added before any offer or answer is created, so the session description
    // covers them.
    m_media->addTestMedia(m_script.videoSize);
    // The call is looked up when a candidate turns up, not when the media is made; a candidate
    // without a call is dropped.
    m_media->onIceCandidate = [this](const RTCIceCandidate &candidate) {
        if (!m_call) return;
        QCoro::connect(m_signalling.sendIceCandidate(candidate, m_call->roomId.value_or(QString()),
                                                     m_call->sessionId.value_or(QString()), m_call->senderId),
                       this, [] {});
    };
}

// Needs m_call to be set. Both callers see to it: handleInvite has just stored the invite, and the
// delay timer checks first.
void ScriptedCallPeer::accept()
{
    // The media is ready before the accept goes: the caller's offer finds it.
    makeMedia();
    setState(u"accepted"_s);
    QCoro::connect(m_signalling.sendCallAccept(m_call->conversationId, m_token, m_call->roomId.value_or(QString()),
                                               m_call->sessionId.value_or(QString()), m_call->senderId),
                   this, [] {});
}

void ScriptedCallPeer::handleOffer(const QString &senderId, const RTCSessionDescription &offer)
{
    // Media exists only once the call was accepted, so an offer that comes earlier is ignored.
    if (!m_call || !m_media || senderId != m_call->senderId) return;
    // The offer has to be set first, because the answer is made from it.
    m_media->setRemoteDescription(offer);
    const RTCSessionDescription answer = m_media->createAnswer();
    QCoro::connect(m_signalling.sendAnswer(answer, m_call->roomId.value_or(QString()),
                                           m_call->sessionId.value_or(QString()), m_call->senderId),
                   this, [] {});
    watchConnection();
}

void ScriptedCallPeer::handleAccepted(const SignalMessage &message)
{
    // The m_media test lets only the first accept through; a second one would replace media that
    // is already negotiating.
    if (!m_call || !m_placed || m_media || message.senderId != m_call->senderId) return;
    // A message without a session id counts as meant for the current call; one with another id
    // belongs to some other call.
    if (message.sessionId && message.sessionId != m_call->sessionId) return;
    makeMedia();
    // The caller opens the control channel; the offer carries it.
    m_media->createDataChannel(u"control"_s);
    setState(u"accepted"_s);
    const RTCSessionDescription offer = m_media->createOffer();
    QCoro::connect(m_signalling.sendOffer(offer, m_call->roomId.value_or(QString()),
                                          m_call->sessionId.value_or(QString()), m_call->senderId),
                   this, [] {});
    watchConnection();
}

void ScriptedCallPeer::handleAnswer(const QString &senderId, const RTCSessionDescription &answer)
{
    // Only the side that placed the call has made an offer, so only it takes an answer.
    if (!m_call || !m_placed || !m_media || senderId != m_call->senderId) return;
    m_media->setRemoteDescription(answer);
}

void ScriptedCallPeer::handleCandidate(const QString &senderId, const RTCIceCandidate &candidate)
{
    // Candidates that arrive before the media exists are dropped, not kept for later.
    if (!m_call || !m_media || senderId != m_call->senderId) return;
    m_media->addIceCandidate(candidate);
}

// Polls every 50 ms until the media connects, or until it is gone because the call ended first.
void ScriptedCallPeer::watchConnection()
{
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        if (!m_media) {
            poll->deleteLater();
            return;
        }
        if (!m_media->isConnected()) return;
        // The timer is still emitting timeout here, so it is deleted later from the event loop and
        // not on the spot.
        poll->deleteLater();
        setState(u"connected"_s);
        // The script's timers can outlast the call. If it ends after 1 s with hangUpAfter at 3 s
        // and a new call has begun by then, the ids differ and the timer does nothing.
        const QString sessionId = m_call ? m_call->sessionId.value_or(QString()) : QString();
        if (m_script.hangUpAfter)
            QTimer::singleShot(*m_script.hangUpAfter, this, [this, sessionId] {
                if (!m_call || m_call->sessionId != sessionId) return;
                // The signal takes its addressing from m_call, so it goes out before dropMedia
                // clears that.
                QCoro::connect(m_signalling.sendCallHangup(m_call->conversationId, m_call->roomId.value_or(QString()),
                                                           sessionId, m_call->senderId),
                               this, [] {});
                dropMedia();
                // With m_call empty, a late end signal returns early in handleEnd and this state
                // stays.
                setState(u"hung up"_s);
            });
        if (m_script.vanishAfter)
            QTimer::singleShot(*m_script.vanishAfter, this, [this, sessionId] {
                if (!m_call || m_call->sessionId != sessionId) return;
                // Gone without a word: the caller learns it from its connection.
                m_signalling.onOffer = nullptr;
                m_signalling.onIceCandidate = nullptr;
                // Without these two handlers, a hang-up or cancel from the other side no longer
                // turns "vanished" into "ended".
                m_signalling.onCallHangup = nullptr;
                m_signalling.onCallCancelled = nullptr;
                m_media.reset();
                setState(u"vanished"_s);
            });
    });
    poll->start(50);
}

void ScriptedCallPeer::handleEnd(const SignalMessage &message)
{
    // As in handleAccepted, a missing session id matches the current call. An end signal for
    // another session must not tear this one down.
    if (!m_call || (message.sessionId && message.sessionId != m_call->sessionId)) return;
    dropMedia();
    setState(u"ended"_s);
}

// Frees the peer for the next call: placeCall and handleInvite both go by m_call. The state is
// left to the caller, which knows why the call ended.
void ScriptedCallPeer::dropMedia()
{
    m_media.reset();
    m_call.reset();
    m_placed = false;
}
