/*
 * Holds the one current call for the user interface and steers the engine, the signalling, the
 * tones and the screen saver around it. initialize() stores the user's details and wires the
 * callbacks; reports from the engine and messages from the other side then arrive in the handle
 * methods, which replace the session value and emit changed(). An outgoing call goes from
 * beginOutgoingCall() through startCall() to runOutgoingCall(), and an accepted one on to
 * createAndSendOffer(). Another call can take over during a co_await, so the coroutines compare
 * session ids after resuming and keep a QPointer to the provider. cleanup() resets the call's
 * shared state.
 */
#include "features/webrtc/call_state_provider.h"

#include "core/api/active_call_info.h"
#include "core/services/call_sound_service.h"
#include "core/services/communication_service.h"
#include "core/services/tray_service.h"
#include "core/utils/clock.h"
#include "core/utils/device_service.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/text_error.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/rtc_ice_candidate.h"
#include "features/webrtc/rtc_session_description.h"
#include "features/webrtc/signal_message.h"
#include "features/webrtc/signaling_service.h"
#include "features/webrtc/webrtc_error.h"
#include "features/webrtc/webrtc_service.h"
#include "platform/screen_saver_inhibitor.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// Blank texts count as none.
std::optional<QString> nonBlank(const std::optional<QString> &text)
{
    // Trimming serves only the test: "  " counts as none, while " a " is returned with its spaces.
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    return text;
}
} // namespace

CallStateProviderServices CallStateProviderServices::process()
{
    // One for the process, like the provider; the screen saver is asked only
    // once a call connects.
    static ScreenSaverInhibitor *const callInhibitor =
        new ScreenSaverInhibitor(QDBusConnection::sessionBus(), u"In a call"_s, qApp);
    // The pointers are taken when process() runs, while the two lambdas look up their service each
    // time they are called.
    return {.communication = &CommunicationService::instance(),
            .transport = &WebSocketService::instance(),
            .showMainWindow = [] { TrayService::instance().showMainWindow(); },
            .sounds = &CallSoundService::instance(),
            .keepAwake = callInhibitor,
            .deviceId = [] { return DeviceService::instance().getDeviceId(); }};
}

CallStateProvider::CallStateProvider(QObject *parent)
    : QObject(parent)
{
}

// Services given here are used as they are: services() falls back to the process-wide set only
// when none were given.
CallStateProvider::CallStateProvider(CallStateProviderServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

CallStateProvider::~CallStateProvider() = default;

const CallStateProviderServices &CallStateProvider::services()
{
    // Looked up late: a provider that never sees a call never creates the
    // process transport.
    if (!m_services) m_services = CallStateProviderServices::process();
    return *m_services;
}

QString CallStateProvider::noCallEngineText()
{
    return u"通话服务不可用"_s;
}

WebRTCService *CallStateProvider::engine()
{
    // Null when there is no communication service, so callers test the result before use.
    // setupCallbacks() takes the engine through webRtcServiceAsIs() instead, to leave it
    // unconfigured.
    CommunicationService *communication = services().communication;
    return communication ? &communication->webRtcService() : nullptr;
}

SignalingService *CallStateProvider::signaling()
{
    CommunicationService *communication = services().communication;
    if (!communication) return nullptr;
    // signalingService() can throw. The failure is turned into a warning and a null pointer here,
    // so callers need a null test and no handler of their own.
    try {
        return &communication->signalingService();
    } catch (const std::exception &error) {
        Logger::warning(u"[CallStateProvider] No call signalling: "_s + errorText(error));
        return nullptr;
    }
}

bool CallStateProvider::isInCall() const
{
    // A call that is still calling or ringing does not count, while one that is reconnecting does.
    return m_currentSession &&
           (m_currentSession->state == CallState::connected || m_currentSession->state == CallState::reconnecting);
}

bool CallStateProvider::isHeartbeatRunning() const
{
    // The timer pointer doubles as the running flag, which is why stopHeartbeat() must set it to
    // null and not merely stop the timer.
    return m_heartbeatTimer != nullptr;
}

bool CallStateProvider::isCurrent(const QString &sessionId) const
{
    // The test to repeat after a co_await: it is false both when the call was cleaned up and when
    // another call has taken its place.
    return m_currentSession && m_currentSession->sessionId == sessionId;
}

bool CallStateProvider::isFrontCamera()
{
    WebRTCService *calls = engine();
    return calls && calls->isFrontCamera();
}

QString CallStateProvider::localUserId()
{
    WebRTCService *calls = engine();
    return calls ? calls->localUserId().value_or(QString()) : QString();
}

QString CallStateProvider::localUserName()
{
    WebRTCService *calls = engine();
    return calls ? calls->localUserName().value_or(QString()) : QString();
}

std::shared_ptr<MediaStream> CallStateProvider::getLocalVideoStream()
{
    WebRTCService *calls = engine();
    return calls ? calls->getLocalVideoStream() : nullptr;
}

QVariant CallStateProvider::qmlCurrentSession() const
{
    // Without a session the QVariant is invalid, which QML sees as undefined.
    return m_currentSession ? QVariant::fromValue(*m_currentSession) : QVariant();
}

QVariant CallStateProvider::qmlCurrentRoom() const
{
    return m_currentRoom ? QVariant::fromValue(*m_currentRoom) : QVariant();
}

QCoro::Task<> CallStateProvider::initialize(QString token, QString userAvatar, QString userId, QString userName)
{
    if (m_initialized) co_return;
    // Copies are kept because the parameters are moved into the service below. runOutgoingCall()
    // needs the token later to connect the signalling, and beginOutgoingCall() needs the user's
    // details when there is no engine.
    m_token = token;
    m_userAvatar = userAvatar;
    m_userId = userId;
    m_userName = userName;
    const QPointer<CallStateProvider> self(this);
    // clear() raises m_generation. A sign-out during the wait below therefore makes the numbers
    // differ, and this run stops before it can mark the provider initialized for a user who has
    // left.
    const quint64 generation = m_generation;
    CommunicationService *communication = services().communication;
    if (communication)
        co_await communication->initialize(std::move(token), std::move(userAvatar), std::move(userId),
                                           std::move(userName));
    if (!self || generation != m_generation) co_return;
    if (communication) {
        setupCallbacks();
        // clear() leaves this connection in place, so the initialize() of the next sign-in must
        // drop it first, or each session signal would emit changed() twice.
        disconnect(m_callSessionSubscription);
        m_callSessionSubscription = connect(communication, &CommunicationService::onCallSession, this,
                                            [this](const CallSession &) { emit changed(); });
    }
    // Set only after the wait, and also when there is no communication service; from then on
    // initialize() returns at once until clear() resets the flag.
    m_initialized = true;
    emit changed();
}

void CallStateProvider::setupCallbacks()
{
    // The engine and the signalling are the process's and the user's: every
    // handler goes quietly once the provider is gone.
    const QPointer<CallStateProvider> self(this);
    // Attached without configuring the engine, whose media start when first
    // needed: the session's start does not wait for GStreamer.
    CommunicationService *communication = services().communication;
    if (WebRTCService *calls = communication ? &communication->webRtcServiceAsIs() : nullptr) {
        // Each assignment replaces the previous handler, so running the setup again after a new
        // sign-in does not stack handlers.
        calls->onSessionUpdate = [self](const CallSession &session) {
            if (self) self->handleSessionUpdate(session);
        };
        calls->onCallStateChange = [self](CallState state) {
            if (self) self->handleCallStateChange(state);
        };
        calls->onRemoteTrack = [self](const QString &peerId, std::shared_ptr<MediaStreamTrack> track,
                                      std::shared_ptr<MediaStream> stream) {
            if (self) self->handleRemoteTrack(peerId, std::move(track), std::move(stream));
        };
        calls->onIceCandidate = [self](const QString &peerId, const RTCIceCandidate &candidate) {
            if (self) self->handleIceCandidate(peerId, candidate);
        };
        calls->onError = [self](const WebRTCError &error) {
            if (self) self->handleError(error);
        };
        calls->onParticipantJoined = [self](const Participant &participant) {
            if (self) self->handleParticipantJoined(participant);
        };
        calls->onParticipantLeft = [self](const Participant &participant) {
            if (self) self->handleParticipantLeft(participant);
        };
    }
    SignalingService *signalling = signaling();
    if (!signalling) return;
    // Makes a callback out of a coroutine member: it tests that the provider is alive, starts the
    // coroutine and does not wait for it. The handlers that are plain functions are wired
    // directly.
    const auto run = [self](auto handler) {
        return [self, handler](auto &&...arguments) {
            if (self) QCoro::connect((self->*handler)(arguments...), self.data(), [] {});
        };
    };
    signalling->onIncomingCall = [self](const SignalMessage &message) {
        if (self) self->handleIncomingCall(message);
    };
    signalling->onCallCancelled = [self](const SignalMessage &message) {
        if (self) self->handleRemoteCallCancel(message);
    };
    signalling->onOffer = run(&CallStateProvider::handleOffer);
    signalling->onAnswer = run(&CallStateProvider::handleAnswer);
    signalling->onIceCandidate = run(&CallStateProvider::handleRemoteIceCandidate);
    signalling->onCallAccepted = run(&CallStateProvider::handleRemoteCallAccept);
    signalling->onCallNoAnswer = run(&CallStateProvider::handleRemoteCallNoAnswer);
    signalling->onCallHangup = run(&CallStateProvider::handleRemoteCallHangup);
    signalling->onCallRinging = [self](const SignalMessage &message) {
        if (self) self->handleRemoteCallRinging(message);
    };
    signalling->onCallRejected = [self](const SignalMessage &message) {
        if (self) self->handleRemoteCallReject(message, u"reject"_s);
    };
    signalling->onCallBusy = [self](const SignalMessage &message) {
        if (self) self->handleRemoteCallBusy(message);
    };
    signalling->onParticipantJoinedConference = [self](const SignalMessage &message) {
        if (self) self->handleParticipantJoinedConference(message);
    };
    signalling->onMediaStateChange = [self](const QString &userId, bool isMuted, bool isCameraOff) {
        if (self) self->handleRemoteMediaStateChange(userId, isMuted, isCameraOff);
    };
    signalling->onMediaStateSnapshot = [self](const QString &roomId, const QJsonObject &states) {
        if (self) self->handleRemoteMediaStateSnapshot(roomId, states);
    };
}

void CallStateProvider::dispose()
{
    // Stops what this object runs or holds outside the session record: the subscription, both
    // timers and the screen saver hold. The session fields are not touched here; cleanup() resets
    // those.
    disconnect(m_callSessionSubscription);
    cancelFailedCleanup();
    stopHeartbeat();
    setKeepAwake(false);
    if (CommunicationService *communication = services().communication) communication->dispose();
    // The sound service is its own context here, not the provider, so finishing its disposal is
    // not tied to the provider's life.
    if (CallSoundService *sounds = services().sounds) QCoro::connect(sounds->dispose(), sounds, [] {});
}

// ---- the engine's reports

void CallStateProvider::handleSessionUpdate(const CallSession &session)
{
    // An outgoing call's start reports its session when its media is ready;
    // an incoming call may have taken its place meanwhile.
    if (m_currentSession && m_currentSession->sessionId != session.sessionId) {
        Logger::warning(u"[CallStateProvider] Ignoring engine update for superseded session "_s + session.sessionId);
        return;
    }
    publish(session);
}

void CallStateProvider::handleError(const WebRTCError &error)
{
    const auto flag = [](bool value) { return value ? u"true"_s : u"false"_s; };
    Logger::error(u"[CallStateProvider] WebRTC error: %1 (session=%2, state=%3, role=%4, type=%5, isConference=%6, "
                  "remoteStreams=%7)"_s.arg(error.message(), m_currentSession ? m_currentSession->sessionId : u"none"_s,
                                            m_currentSession ? callStateName(m_currentSession->state) : u"none"_s,
                                            m_currentSession ? callRoleName(m_currentSession->role) : u"none"_s,
                                            m_currentSession ? callTypeName(m_currentSession->callType) : u"none"_s,
                                            flag(m_currentSession && m_currentSession->isConference),
                                            QString::number(m_remoteStreams.size())));
    // An error sets only the message and leaves the session and its state alone. A call becomes
    // failed through handleCallStateChange(), which also starts the delayed clean-up.
    m_errorMessage = error.errorMessage();
    emit changed();
}

void CallStateProvider::handleRemoteTrack(const QString &peerId, std::shared_ptr<MediaStreamTrack> track,
                                          std::shared_ptr<MediaStream> stream)
{
    Q_UNUSED(track);
    // One stream is kept per peer: a further track from the same peer replaces the entry, and only
    // the stream is stored, not the track.
    m_remoteStreams.insert(peerId, std::move(stream));
    emit changed();
}

void CallStateProvider::handleIceCandidate(const QString &peerId, const RTCIceCandidate &candidate)
{
    SignalingService *signalling = signaling();
    if (!signalling) return;
    // The ids are read now, before any wait, so the candidate goes out under the call that was
    // current when the engine reported it, even if the session changes during the send.
    const QString roomId = m_currentSession ? m_currentSession->roomId : QString();
    const QString sessionId = m_currentSession ? m_currentSession->sessionId : QString();
    // The lambda captures nothing and takes everything as parameters. Parameters are copied into
    // the coroutine's frame, whereas captures would die with the temporary lambda at the first
    // suspension.
    QCoro::connect(
        [](QPointer<SignalingService> signalling, RTCIceCandidate candidate, QString roomId, QString sessionId,
           QString peerId) -> QCoro::Task<> {
            try {
                co_await signalling->sendIceCandidate(std::move(candidate), roomId, sessionId, peerId);
            } catch (const std::exception &error) {
                Logger::warning(u"[CallStateProvider] Failed to send ICE candidate: "_s + errorText(error));
            }
        }(signalling, candidate, roomId, sessionId, peerId),
        this, [] {});
}

// ---- the connection state, the heartbeat, the failed clean-up

void CallStateProvider::handleCallStateChange(CallState state)
{
    // update() emits changed() but not sessionStream, so listeners of the stream do not hear of a
    // state change made here.
    if (m_currentSession) update(m_currentSession->copyWith({.state = state}));
    // The host of a group call started it from this window: it is not
    // raised, and the host neither holds the screen nor beats.
    const bool hostsGroupCall =
        m_currentSession && m_currentSession->isConference && m_currentSession->role == CallRole::host;
    if (state == CallState::connected && !hostsGroupCall)
        if (const auto &show = services().showMainWindow) show();
    if (state == CallState::connected || state == CallState::reconnecting) {
        // A late report of the engine after the call was cleaned up would
        // otherwise hold the screen and beat for no call.
        if (m_currentSession && !hostsGroupCall) {
            setKeepAwake(true);
            startHeartbeat();
        }
    } else {
        // Only the heartbeat ends here. The screen saver hold stays until cleanup() or dispose()
        // releases it.
        stopHeartbeat();
    }
    if (state != CallState::failed) return;
    // A second failure report starts the delay afresh, so there is never more than one clean-up
    // timer.
    cancelFailedCleanup();
    m_failedCleanupTimer = new QTimer(this);
    m_failedCleanupTimer->setSingleShot(true);
    connect(m_failedCleanupTimer, &QTimer::timeout, this, [this] {
        // Clears the member first, so that the cleanup() below finds no timer left to cancel.
        cancelFailedCleanup();
        // The state is read again because the delay leaves time for change: a session that is
        // gone, or is no longer failed, is left alone.
        if (!m_currentSession || m_currentSession->state != CallState::failed) return;
        Logger::info(u"[CallStateProvider] Cleaning up failed session "_s + m_currentSession->sessionId);
        cleanup();
        // The failed call's media (microphone, camera, the dead connection)
        // goes with it, not at the next call.
        QCoro::connect(releaseEngineCall(), this, [] {});
    });
    m_failedCleanupTimer->start(services().timings.failedCleanupDelay);
}

// Nobody waits for this coroutine when the failed clean-up starts it, so a failure is logged here
// instead of being passed on.
QCoro::Task<> CallStateProvider::releaseEngineCall()
{
    try {
        if (WebRTCService *calls = engine()) co_await calls->endCall();
    } catch (const std::exception &error) {
        Logger::error(u"[CallStateProvider] WebRTC endCall failed: "_s + errorText(error));
    }
}

void CallStateProvider::cancelFailedCleanup()
{
    if (!m_failedCleanupTimer) return;
    m_failedCleanupTimer->stop();
    // The pointer is set to null at once, but the timer is deleted later, since this also runs
    // from inside the timer's own timeout handler.
    std::exchange(m_failedCleanupTimer, nullptr)->deleteLater();
}

void CallStateProvider::startHeartbeat()
{
    // Going from connected to reconnecting and back calls this again; the running timer is kept,
    // so the rhythm is not reset.
    if (m_heartbeatTimer) return;
    // The first beat goes out at once, because the timer fires for the first time only after a
    // full interval.
    QCoro::connect(sendHeartbeat(), this, [] {});
    m_heartbeatTimer = new QTimer(this);
    connect(m_heartbeatTimer, &QTimer::timeout, this, [this] { QCoro::connect(sendHeartbeat(), this, [] {}); });
    m_heartbeatTimer->start(services().timings.heartbeatInterval);
}

void CallStateProvider::stopHeartbeat()
{
    if (!m_heartbeatTimer) return;
    m_heartbeatTimer->stop();
    std::exchange(m_heartbeatTimer, nullptr)->deleteLater();
}

QCoro::Task<> CallStateProvider::sendHeartbeat()
{
    // The ids are read at each beat, not stored with the timer. A failed send is only logged, so
    // one lost beat does not stop the following ones.
    if (!m_currentSession) co_return;
    SignalingService *signalling = signaling();
    if (!signalling) co_return;
    try {
        co_await signalling->sendCallHeartbeat(m_currentSession->roomId, m_currentSession->sessionId);
    } catch (const std::exception &error) {
        Logger::warning(u"[CallStateProvider] Heartbeat send failed: "_s + errorText(error));
    }
}

// ---- placing a call

std::optional<CallSession> CallStateProvider::beginOutgoingCall(CallType callType, std::optional<QString> calleeAvatar,
                                                                QString calleeId, QString calleeName,
                                                                QString conversationId)
{
    // Any session blocks a new call, whatever its state: one that has failed still counts until
    // cleanup() removes it. The caller must handle the empty result.
    if (m_currentSession) {
        Logger::warning(u"[CallStateProvider] beginOutgoingCall ignored: already have a session ("_s +
                        m_currentSession->sessionId + u")"_s);
        return std::nullopt;
    }
    const QString avatar = calleeAvatar.value_or(QString());
    // Without a facade (the pages' tests) the session is made for the user
    // given at initialize, as the engine would make it.
    WebRTCService *calls = engine();
    const CallSession made =
        calls ? calls->createOutgoingCallSession(callType, avatar, calleeId, calleeName, conversationId)
              : WebRTCService::outgoingCallSession(m_userId, m_userName, nonBlank(m_userAvatar), callType, avatar,
                                                   calleeId, calleeName, conversationId);
    // The session is published before any media or signalling work, so a screen can show the call
    // at once. Passing the same session to startCall() afterwards does not publish it again,
    // because the ids match.
    const CallSession session = made.copyWith({.conversationId = conversationId});
    // The transport learns of the call before publish() lets listeners react to it.
    setHasActiveCall(true);
    publish(session);
    return session;
}

QCoro::Task<> CallStateProvider::startCall(QString conversationId, CallSession session)
{
    m_errorMessage.reset();
    // True when the caller skipped beginOutgoingCall() or another session is current; the given
    // session then becomes the current one.
    if (!m_currentSession || m_currentSession->sessionId != session.sessionId) {
        publish(session.copyWith({.conversationId = conversationId}));
        setHasActiveCall(true);
    }
    if (!services().communication) {
        Logger::warning(u"[CallStateProvider] startCall: no call engine for session %1 in %2"_s.arg(session.sessionId,
                                                                                                    conversationId));
        throw TextError(noCallEngineText());
    }
    const QPointer<CallStateProvider> self(this);
    // Each start gets its own number so that an older run cannot clear the mark of a newer one. If
    // run 2 starts while run 1 waits, the mark is 2; run 1 ends, sees 2 instead of 1 and leaves
    // it, and run 2 clears it.
    const quint64 run = ++m_outgoingCallRuns;
    m_outgoingCallRun = run;
    // The exception is held back so that the run mark is cleared on failure too, and is passed to
    // the caller afterwards.
    std::exception_ptr failure;
    try {
        co_await runOutgoingCall(session.copyWith({.conversationId = conversationId}), conversationId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && m_outgoingCallRun == run) m_outgoingCallRun.reset();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<CallSession> CallStateProvider::runOutgoingCall(CallSession session, QString conversationId)
{
    const QPointer<CallStateProvider> self(this);
    const QString sessionId = session.sessionId;

    // A QPointer, because the service may be destroyed during one of the waits below; it is tested
    // again before the invitation is sent.
    const QPointer<SignalingService> signalling = signaling();
    if (!signalling) throw TextError(noCallEngineText());
    if (!signalling->isConnected()) {
        if (m_token.isEmpty()) throw TextError(u"No token available for signaling connection"_s);
        co_await signalling->connect(m_token);
        if (!self) co_return session;
    }
    // Connecting takes time, in which another call may have replaced this one. Its media are then
    // not started at all.
    if (!self || !isCurrent(sessionId)) {
        co_await resolveTakeoverAfterSuperseded(session);
        co_return session;
    }
    try {
        WebRTCService *calls = engine();
        co_await calls->startCall(session);
        if (!self) co_return session;
        if (!self || !isCurrent(sessionId)) {
            // The engine has built media for a call that is no longer current, so the abort names
            // this session id and not the current one.
            co_await calls->abortOutgoingCall(sessionId);
            if (!self) co_return session;
            co_await resolveTakeoverAfterSuperseded(session);
            co_return session;
        }
        // remove() tests and clears the mark in one step, so a deferred offer is not sent twice.
        // This path returns before the invitation and the ring-back, since the callee has already
        // accepted.
        if (m_deferredOfferSessionIds.remove(sessionId)) {
            // The callee accepted while the media was being made.
            co_await createAndSendOffer();
            co_return session;
        }
        if (!signalling) throw TextError(u"the call signalling went away"_s);
        co_await signalling->sendCallInvite(session.callType, session.calleeName.value_or(QString()),
                                            nonBlank(m_userAvatar), session.callerName, conversationId, session.roomId,
                                            sessionId, session.calleeId);
        if (!self) co_return session;
        // An accept that came during the send has stopped the ring already:
        // the ring-back sounds only while the call still rings.
        if (m_currentSession && m_currentSession->sessionId == sessionId &&
            (m_currentSession->state == CallState::calling || m_currentSession->state == CallState::ringing))
            startRingTone();
        // The send was a wait as well, so a takeover during it is settled here, after the
        // invitation has gone out.
        if (!self || !isCurrent(sessionId)) co_await resolveTakeoverAfterSuperseded(session);
        co_return session;
    } catch (const std::exception &error) {
        Logger::error(u"[CallStateProvider] Failed to start call: "_s + errorText(error));
        // The call is cancelled before the exception goes on, so startCall()'s caller learns of
        // the failure after the local state has been dealt with.
        if (self) cancelOutgoingCall(sessionId);
        throw;
    }
}

void CallStateProvider::cancelOutgoingCall(const QString &sessionId)
{
    QString id = sessionId;
    // There are three cases: the call is still current and is cancelled under its own id; it was
    // replaced and a takeover is pending, so that id is cancelled; or neither holds, and the
    // method returns so that an unrelated call is not cleaned up.
    if (isCurrent(sessionId)) {
        Logger::info(u"[CallStateProvider] Canceling outgoing call session "_s + sessionId);
    } else {
        if (!m_pendingTakeoverSessionId) return;
        Logger::info(u"[CallStateProvider] Outgoing call "_s + sessionId +
                     u" failed but session was taken over, cleaning takeover session"_s);
        // exchange() empties the member while reading it, so the same takeover is not handled
        // twice.
        id = *std::exchange(m_pendingTakeoverSessionId, std::nullopt);
    }
    // The abort is started but not awaited, and cleanup() follows at once; the id is passed along
    // because the session is about to be reset.
    if (WebRTCService *calls = engine()) QCoro::connect(calls->abortOutgoingCall(id), this, [] {});
    cleanup();
}

QCoro::Task<> CallStateProvider::createAndSendOffer()
{
    if (!m_currentSession) {
        Logger::warning(u"[CallStateProvider] No session to send an offer for"_s);
        co_return;
    }
    stopRingTone();
    // The call counts as connected before the offer is made, so the talk time starts here and not
    // when media flow.
    publish(m_currentSession->copyWith({.state = CallState::connected, .connectedAt = now()}));
    // Gives this locally made change the same effects as an engine report: raising the window,
    // holding off the screen saver and starting the heartbeat.
    handleCallStateChange(CallState::connected);
    emit changed();
    // A copy, because m_currentSession may be reset or replaced during the waits; the offer must
    // go out with the ids of the call it was made for.
    const CallSession session = *m_currentSession;
    const QPointer<CallStateProvider> self(this);
    try {
        WebRTCService *calls = engine();
        const QPointer<SignalingService> signalling = signaling();
        if (!calls || !signalling) throw TextError(noCallEngineText());
        co_await calls->ensureMediaStreams(session.callType);
        // Checked after each wait, so that no offer is made or sent for a call that ended
        // meanwhile.
        if (!self || !isCurrent(session.sessionId)) co_return;
        const RTCSessionDescription offer = co_await calls->createOffer();
        if (!self || !isCurrent(session.sessionId) || !signalling) co_return;
        co_await signalling->sendOffer(offer, session.roomId, session.sessionId, session.calleeId);
    } catch (const std::exception &error) {
        const QString text = errorText(error);
        Logger::error(u"[CallStateProvider] Failed to create offer: "_s + text);
        // A failure is shown as the error message and not thrown, so callers that await this
        // method do not see it.
        if (self) handleError(WebRTCError(WebRTCErrorType::signalingError, u"Failed to create offer: "_s + text));
    }
}

// ---- hanging up, sign-out

QCoro::Task<> CallStateProvider::endCall()
{
    if (!m_currentSession) {
        Logger::info(u"[CallStateProvider] Session is null, nothing to end"_s);
        co_return;
    }
    // The tone and the hang-up message both take time, so the ids come from this copy; comparing
    // it with m_currentSession shows whether a new call has begun since.
    const CallSession session = *m_currentSession;
    const QPointer<CallStateProvider> self(this);
    std::exception_ptr failure;
    // Set once endGroupCall() takes over, so that the shared clean-up at the end of this method is
    // skipped for group calls.
    bool groupEnding = false;
    try {
        stopRingTone();
        // The tone is awaited, so the hang-up message and the release of the media come after it.
        co_await playEndTone();
        if (!self) co_return;
        if (session.isConference) {
            // A new call begun during the end tone is not this one's to end.
            if (m_currentSession && m_currentSession->sessionId != session.sessionId) co_return;
            // It cleans up whatever happens, and passes a failure on.
            groupEnding = true;
            co_await endGroupCall(session);
            co_return;
        }
        // The copy was one-to-one, but the current session is looked at again: if it turned into a
        // conference during the tone, no one-to-one hang-up is sent.
        if (!m_currentSession || !m_currentSession->isConference) {
            // The message goes to the other party: a caller writes to the callee, anyone else to
            // the caller.
            const QString target = session.role == CallRole::caller ? session.calleeId : session.callerId;
            // A hang-up that cannot be sent is only logged, so the media and the session are still
            // released on this side.
            try {
                SignalingService *signalling = signaling();
                if (!signalling) throw TextError(noCallEngineText());
                co_await signalling->sendCallHangup(session.conversationId, session.roomId, session.sessionId, target);
            } catch (const std::exception &error) {
                Logger::error(u"[CallStateProvider] Failed to send callHangup: "_s + errorText(error));
            }
            if (!self) co_return;
        }
        // A new call begun during the end tone is not this one's to end.
        if (m_currentSession && m_currentSession->sessionId != session.sessionId) co_return;
        try {
            if (WebRTCService *calls = engine()) co_await calls->endCall();
        } catch (const std::exception &error) {
            Logger::error(u"[CallStateProvider] WebRTC endCall failed: "_s + errorText(error));
        }
        if (!self) co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // Cleans up when the session is still this one or is already gone, but not when a different
    // call is current.
    if (!groupEnding && (!m_currentSession || m_currentSession->sessionId == session.sessionId)) cleanup();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> CallStateProvider::endCallForLogout()
{
    if (!m_currentSession) {
        Logger::info(u"[CallStateProvider] endCallForLogout: no active session"_s);
        co_return;
    }
    QPointer<CallStateProvider> self(this);
    std::exception_ptr failure;
    try {
        co_await endCall();
    } catch (...) {
        // The failure is kept and logged but not passed on, so a call that will not end cannot
        // stop the sign-out. cleanup() then drops the session in any case.
        failure = std::current_exception();
    }
    if (!failure) co_return;
    Logger::error(u"[CallStateProvider] endCallForLogout failed: "_s + errorText(failure));
    if (!self) co_return; // the provider went with the view tree meanwhile
    cleanup();
}

void CallStateProvider::clear()
{
    // One notification for the whole sign-out, at its end.
    cleanup(false);
    // Tells an initialize() that is still waiting that its user has gone; it compares this number
    // after its wait and gives up.
    ++m_generation;
    // Lets the next sign-in run initialize() in full, with its own token and user.
    m_initialized = false;
    m_errorMessage.reset();
    m_token.clear();
    m_userAvatar.clear();
    m_userId.clear();
    m_userName.clear();
    emit changed();
}

// ---- the local media switches

void CallStateProvider::toggleMute()
{
    // Worked out before the engine toggles, so a session the engine might report from within
    // toggleMute() cannot flip the value twice. With no session the result is not used.
    const bool muted = !(m_currentSession && m_currentSession->isMuted);
    if (WebRTCService *calls = engine()) calls->toggleMute();
    if (m_currentSession) {
        update(m_currentSession->copyWith({.isMuted = muted}));
        // Only conferences send the media state from here. The message carries both switches, so
        // the unchanged one is read from the session.
        if (m_currentSession->isConference)
            if (SignalingService *signalling = signaling())
                QCoro::connect(signalling->sendMediaState(m_currentSession->conversationId,
                                                          m_currentSession->isCameraOff, muted,
                                                          m_currentSession->roomId, m_currentSession->sessionId),
                               this, [] {});
    }
    emit changed();
}

void CallStateProvider::toggleCamera()
{
    // Same order as in toggleMute(): the new value first, then the engine, then the session and,
    // in a conference, the message to the others.
    const bool cameraOff = !(m_currentSession && m_currentSession->isCameraOff);
    if (WebRTCService *calls = engine()) calls->toggleCamera();
    if (m_currentSession) {
        update(m_currentSession->copyWith({.isCameraOff = cameraOff}));
        if (m_currentSession->isConference)
            if (SignalingService *signalling = signaling())
                QCoro::connect(signalling->sendMediaState(m_currentSession->conversationId, cameraOff,
                                                          m_currentSession->isMuted, m_currentSession->roomId,
                                                          m_currentSession->sessionId),
                               this, [] {});
    }
    emit changed();
}

void CallStateProvider::toggleSpeaker()
{
    // Unlike mute and camera, the switch is not written to the session here and nothing is sent to
    // the others.
    if (WebRTCService *calls = engine()) calls->toggleSpeaker();
    emit changed();
}

// ---- the tones, the wake lock, the in-call flag

void CallStateProvider::startRingTone()
{
    // Started without waiting, so a slow or missing sound service does not hold up the call.
    if (CallSoundService *sounds = services().sounds) QCoro::connect(sounds->startRinging(), this, [] {});
}

void CallStateProvider::stopRingTone()
{
    if (CallSoundService *sounds = services().sounds) QCoro::connect(sounds->stopRinging(), this, [] {});
}

QCoro::Task<> CallStateProvider::playEndTone()
{
    // Awaited, unlike the ring tone, because endCall() continues only once the tone is done;
    // without a sound service it returns at once.
    if (CallSoundService *sounds = services().sounds) co_await sounds->playEndCallSound();
}

void CallStateProvider::setKeepAwake(bool awake)
{
    // The wish is recorded even when there is no inhibitor to carry it out.
    m_keepingAwake = awake;
    if (ScreenSaverInhibitor *inhibitor = services().keepAwake) inhibitor->setInhibited(awake);
}

void CallStateProvider::setHasActiveCall(bool active)
{
    if (WebSocketService *transport = services().transport) transport->setHasActiveCall(active);
}

void CallStateProvider::publish(CallSession session)
{
    // Use this when the call itself is new or replaced, and update() for a change that
    // sessionStream listeners need not hear of. The stream gets the member and not the argument,
    // which has been moved from.
    m_currentSession = std::move(session);
    emit changed();
    emit sessionStream(m_currentSession);
}

void CallStateProvider::update(CallSession session)
{
    // Callers build the new value with copyWith() from the current session, so fields they do not
    // name keep their values.
    m_currentSession = std::move(session);
    emit changed();
}

void CallStateProvider::cleanup(bool notify)
{
    Logger::info(u"[CallStateProvider] Cleaning up session"_s);
    // A conference acceptance still waiting must not join a call that is gone.
    abortPendingAccept();
    // The timers, the screen saver hold and the transport's flag are released before the fields
    // are reset. The engine's media are not released here: callers do that through the engine's
    // endCall() or abortOutgoingCall().
    cancelFailedCleanup();
    stopHeartbeat();
    setKeepAwake(false);
    setHasActiveCall(false);
    m_errorMessage.reset();
    m_currentSession.reset();
    m_currentRoom.reset();
    m_participants.clear();
    m_remoteStreams.clear();
    m_invitedUserIds.clear();
    m_pendingTakeoverSessionId.reset();
    m_deferredOfferSessionIds.clear();
    // Emitted after all fields are reset, so a listener that reads the provider finds no remains
    // of the call. This goes out even when `notify` is false, as it is from clear(), which emits
    // changed() itself later.
    emit sessionStream(std::nullopt);
    if (notify) emit changed();
}

void CallStateProvider::setCurrentRoom(std::optional<RoomInfo> room)
{
    // An empty value removes the room; changed() is emitted either way, without comparing old and
    // new.
    m_currentRoom = std::move(room);
    emit changed();
}
