/*
 * Runs the media side of a call: local capture, the peer connection, offer and answer, ICE
 * candidates and the in-call controls. configure() makes the managers and wires their callbacks to
 * the handlers here; the operations then work on one current session, whose role decides who the
 * remote peer is. Many of them are coroutines, and a wait can outlast the managers or the service
 * itself, hence the QPointers. Candidates are held until the peer's remote description is applied.
 * cleanup() clears the call's state and leaves the connections to close in the background, counted
 * by m_closing.
 */
#include "features/webrtc/webrtc_service.h"

#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/webrtc/adaptive_bitrate_manager.h"
#include "features/webrtc/call_pipeline.h"
#include "features/webrtc/conference_permission_manager.h"
#include "features/webrtc/data_channel.h"
#include "features/webrtc/data_channel_manager.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_track.h"
#include "features/webrtc/peer_connection.h"
#include "features/webrtc/peer_connection_manager.h"
#include "features/webrtc/performance_monitor.h"
#include "features/webrtc/quality_monitor_manager.h"
#include "features/webrtc/sfu_signaling_service.h"
#include "features/webrtc/signal_type.h"

#include <QCoroSignal>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
const auto kWebRtcServiceTag = u"WebRTCService"_s;
constexpr int kPerformanceHistoryLimit = 100;
} // namespace

WebRTCService::WebRTCService(QObject *parent)
    : WebRTCService(Environment{}, parent)
{
}

WebRTCService::WebRTCService(Environment environment, QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    // errorStream reaches handleError() over a queued connection, which copies its argument by
    // meta-type.
    qRegisterMetaType<WebRTCError>();
}

WebRTCService::~WebRTCService()
{
    // The managers (also those still closing a call) go before the pipeline
    // they put elements in. The connections first, and their elements out
    // of the pipeline before the speaker leaves, as at a hang-up: a remote
    // track gives its input of the speaker's mixer back as it leaves.
    const QObjectList connections = children();
    // The loop walks a copy of the child list, since deleting a child takes it out of the parent's
    // own list.
    for (QObject *manager : connections) {
        if (qobject_cast<PeerConnectionManager *>(manager)) delete manager;
    }
    if (m_pipeline) m_pipeline->waitForWorkers(CallPipeline::kWorkersWait);
    const QObjectList managers = children();
    for (QObject *manager : managers)
        delete manager;
    // The pipeline's end waits for what the managers left on its workers.
}

void WebRTCService::checkDisposed() const
{
    if (m_disposed) throw WebRTCStateError(u"WebRTCService has been disposed"_s);
}

void WebRTCService::configure(const IceServerConfig &iceServers, const QString &avatar, const QString &userId,
                              const QString &userName)
{
    // A second call while configured changes nothing. Another user's values are taken only after
    // resetConfig() has finished.
    if (m_configured || m_disposed) return;
    m_iceServers = iceServers;
    m_localUserId = userId;
    m_localUserName = userName;
    // An empty avatar is kept as none, so the sessions made here carry no avatar instead of an
    // empty string.
    m_localUserAvatar = avatar.isEmpty() ? std::nullopt : std::optional(avatar);

    try {
        // The pipeline survives resetConfig(), so a later configure() finds it and makes only the
        // managers anew. One that could not be made is tried again then.
        if (!m_pipeline) m_pipeline = std::make_unique<CallPipeline>();
    } catch (const std::exception &error) {
        // Calls cannot carry media; what needs a connection or a stream fails
        // when asked, as with any absent manager.
        Logger::error(u"[WebRTCService] GStreamer unavailable, calls have no media"_s, kWebRtcServiceTag,
                      errorText(error));
    }
    // Without a pipeline these two managers stay null and the rest is still configured.
    // createMediaStreams() and ensurePeerConnection() turn that null into an exception when a call
    // needs them.
    if (m_pipeline) {
        m_peerConnections = new PeerConnectionManager(iceServers, m_pipeline->element(), m_environment.timings,
                                                      m_environment.media.audioOutput, this);
        m_media = new MediaStreamManager(m_pipeline->element(), m_environment.media, this);
    }
    m_dataChannels = new DataChannelManager(this);
    m_quality = new QualityMonitorManager(this);
    m_bitrate = new AdaptiveBitrateManager(this);
    m_permissions = new Conference::PermissionManager(this);
    m_performance = std::make_unique<PerformanceMonitor>(kPerformanceHistoryLimit);
    setupManagers();
    m_configured = true;
    Logger::info(u"[WebRTCService] configured for user "_s + userId, kWebRtcServiceTag);
}

// The callbacks hold a plain `this`: the managers are children of the service and are deleted in
// its destructor.
void WebRTCService::setupManagers()
{
    if (m_peerConnections) {
        m_peerConnections->onIceCandidate = [this](const RTCIceCandidate &candidate) { handleIceCandidate(candidate); };
        m_peerConnections->onTrack = [this](std::shared_ptr<MediaStreamTrack> track,
                                            std::shared_ptr<MediaStream> stream) {
            handleRemoteTrack(std::move(track), std::move(stream));
        };
        m_peerConnections->onConnectionStateChange = [this](RTCPeerConnectionState state) {
            handleConnectionStateChange(state);
        };
        m_peerConnections->onDataChannel = [this](DataChannel *channel) { handleDataChannel(channel); };
        m_peerConnections->onStatsUpdate = [this](const QString &peerId, const QVariantMap &stats) {
            // After a reset the quality manager is gone while an old connection manager may still
            // be closing, so the pointer is checked at each update.
            if (m_quality) m_quality->updatePeerStats(peerId, stats);
        };
    }
    m_dataChannels->onMessage = [this](const QVariantMap &message) { handleDataChannelMessage(message); };
    // One listener for the engine's life, so that an error is handled once
    // however often the engine is configured again.
    if (!m_errorListenerAttached) {
        // Queued, so onError runs later from the event loop and not inside the operation that
        // reported the error. That operation has gone on, or thrown, by then.
        connect(this, &WebRTCService::errorStream, this, &WebRTCService::handleError, Qt::QueuedConnection);
        m_errorListenerAttached = true;
    }
}

void WebRTCService::reportError(WebRTCErrorType type, const QString &message)
{
    // C++ exceptions carry no stack trace.
    emit errorStream(WebRTCError(type, message));
}

void WebRTCService::handleError(const WebRTCError &error)
{
    Logger::error(u"[WebRTCService] WebRTC error: type=WebRTCErrorType."_s + webRtcErrorTypeName(error.type()) +
                      u", message="_s + error.errorMessage(),
                  kWebRtcServiceTag, error.message(), error.stackTrace().value_or(QString()));
    if (onError) onError(error);
}

// Ends the call's media without waiting for the connections. The task finishes once the audio
// session is given back, the capture is told to stop and the state is cleared; closeInBackground()
// goes on after that, and released() is the way to wait for it.
QCoro::Task<> WebRTCService::cleanup()
{
    const QPointer self(this);
    // 1. Conference signalling; the subscription state stays for the next
    // conference, whose start resets what it needs.
    releaseConference();
    // 2. Monitors.
    if (m_quality) m_quality->stopMonitoring();
    if (m_bitrate) m_bitrate->stopAdaptiveBitrate();
    // 3. to 6. Channels and connections close in the background; the audio
    // session is given back first, then the capture stops.
    const QPointer<PeerConnectionManager> connections = m_peerConnections;
    // The managers are taken as they stand before the wait below; a reset that ends meanwhile
    // would leave the members empty.
    const QPointer<DataChannelManager> channels = m_dataChannels;
    const QPointer<MediaStreamManager> media = m_media;
    if (media) {
        co_await media->deactivateAudioSession();
        if (!self) co_return;
        if (media) media->stopStreams();
    }
    // Raised before the close starts, so that released() waits for it and forgetManagers() leaves
    // the closing managers to it.
    ++m_closing;
    QCoro::connect(closeInBackground(connections, channels, media), this, [] {});
    // 7. and 8.
    m_currentSession.reset();
    // With the session gone, remotePeerId() gives none, so tracks and candidates that the closing
    // connection still delivers are dropped by their handlers as long as no new session is set.
    m_participants.clear();
    m_pendingIceCandidates.clear();
    m_remoteDescriptionApplied.clear();
    if (m_performance) m_performance->reset();
}

QCoro::Task<> WebRTCService::closeInBackground(PeerConnectionManager *connectionManager,
                                               DataChannelManager *channelManager, MediaStreamManager *mediaManager)
{
    // The service and each manager can be deleted during any of the waits below. The QPointers
    // notice it, and the service is checked after each wait before a member is touched.
    const QPointer self(this);
    const QPointer connections(connectionManager);
    const QPointer channels(channelManager);
    const QPointer media(mediaManager);
    try {
        // The channels close first, while the connections that carry them are still there.
        if (channels) co_await channels->closeAllChannels();
        if (!self) co_return;
        if (connections) co_await connections->closeAllConnections();
        if (!self) co_return;
        // The speaker played the call's remote audio; the next call makes it again.
        if (connections && connections->peerIds().isEmpty()) {
            // Reached only when no peer is left. A connection made for the next call during this
            // close would be using the speaker, so then both the mixer and the speaker stay.
            connections->setAudioMixer(nullptr);
            if (media) media->releaseSpeaker();
            // Once the capture and the speaker are out too, nothing of the
            // call is left: what its threads freed goes back to the system.
            if (media) co_await media->stopped();
            if (!self) co_return;
            CallPipeline::returnFreedMemory();
        }
    } catch (const std::exception &error) {
        // Caught here so that the count below still falls; an exception that left the function
        // would keep released() waiting.
        Logger::error(u"[WebRTCService] Error closing the call's connections: "_s + errorText(error),
                      kWebRtcServiceTag);
    }
    if (!self) co_return;
    // Managers a reset let go of while they were closing.
    if (connections && connections != m_peerConnections) connections->deleteLater();
    if (channels && channels != m_dataChannels) channels->deleteLater();
    if (media && media != m_media) media->deleteLater();
    // Closes can overlap, and the signal waits for the last one: with two under way the count goes
    // from 2 to 1 without a signal, then from 1 to 0 with it.
    if (--m_closing == 0) emit backgroundClosesDone();
}

QCoro::Task<> WebRTCService::released()
{
    const QPointer self(this);
    // A loop, because another cleanup() may have started a new close by the time this coroutine
    // goes on.
    while (self && m_closing > 0)
        co_await qCoro(this, &WebRTCService::backgroundClosesDone);
    if (!self) co_return;
    if (m_media) co_await m_media->stopped();
}

void WebRTCService::forgetManagers()
{
    // A manager whose connections are still closing is deleted by that close.
    const bool closing = m_closing > 0;
    for (QObject *manager : std::initializer_list<QObject *>{m_peerConnections, m_dataChannels, m_media}) {
        // The members are emptied below in either case. That is how closeInBackground() knows a
        // manager it must delete: the one it holds is no longer the one in the member.
        if (manager && !closing) manager->deleteLater();
    }
    // These three take no part in the background close, so they go at once.
    for (QObject *manager : std::initializer_list<QObject *>{m_quality, m_bitrate, m_permissions}) {
        if (manager) manager->deleteLater();
    }
    m_peerConnections = nullptr;
    m_dataChannels = nullptr;
    m_media = nullptr;
    m_quality = nullptr;
    m_bitrate = nullptr;
    m_permissions = nullptr;
    m_performance.reset();
}

// Takes the service back to its state before configure(), for another user. Unlike dispose(), it
// leaves the service usable.
QCoro::Task<> WebRTCService::resetConfig()
{
    if (m_disposed) co_return;
    const QPointer self(this);
    Logger::info(u"[WebRTCService] resetConfig: clearing identity & config for account switch"_s, kWebRtcServiceTag);
    stopSubscriptionAudit();
    co_await cleanup();
    if (!self) co_return;
    // Only after cleanup(), which needs the managers to stop the capture and to start their close.
    forgetManagers();
    m_iceServers.reset();
    m_localUserId.reset();
    m_localUserName.reset();
    m_localUserAvatar.reset();
    // Still true during the wait above, so a configure() made in that time returns without effect.
    // The next user is configured once this task is done.
    m_configured = false;
}

void WebRTCService::dispose()
{
    if (m_disposed) return;
    // Set before the cleanup starts: operations that begin with checkDisposed() throw from now on,
    // while cleanup() makes no such check and can still run.
    m_disposed = true;
    // The service is passed as a parameter and not captured. A coroutine keeps its parameters in
    // its own frame, but captures live in the lambda object, which is gone at the end of this
    // statement while the coroutine may still be waiting.
    QCoro::connect(
        [](QPointer<WebRTCService> self) -> QCoro::Task<> {
            try {
                co_await self->cleanup();
                if (!self) co_return;
                // The error stream closes: nothing more reaches onError.
                disconnect(self, &WebRTCService::errorStream, self, nullptr);
                if (self->m_permissions) self->m_permissions->dispose();
                if (self->m_performance) self->m_performance->dispose();
                Logger::info(u"[WebRTCService] Disposed successfully"_s, kWebRtcServiceTag);
            } catch (const std::exception &error) {
                Logger::error(u"[WebRTCService] Error during dispose: "_s + errorText(error), kWebRtcServiceTag);
            }
        }(this),
        this, [] {});
}

// --- One-to-one call media -------------------------------------------------

std::optional<QString> WebRTCService::remotePeerId() const
{
    // In a call from u1 to u2 the caller's side gets u2 and the callee's side gets u1. A
    // conference has no single other user, so the room id stands in for the peer, and there is
    // none while that is not set.
    if (!m_currentSession) return std::nullopt;
    if (m_currentSession->isConference) return m_sfuRoomId;
    return m_currentSession->role == CallRole::caller ? m_currentSession->calleeId : m_currentSession->callerId;
}

// Only builds the session. It becomes the current one when startCall() is given it.
CallSession WebRTCService::createOutgoingCallSession(CallType callType, const QString &calleeAvatar,
                                                     const QString &calleeId, const QString &calleeName,
                                                     const QString &conversationId)
{
    checkDisposed();
    if (!m_localUserId || !m_localUserName)
        throw WebRTCMissingValueError(u"[WebRTCService] the local user is unknown: configure first"_s);
    return outgoingCallSession(*m_localUserId, *m_localUserName, m_localUserAvatar, callType, calleeAvatar, calleeId,
                               calleeName, conversationId);
}

CallSession WebRTCService::outgoingCallSession(const QString &localUserId, const QString &localUserName,
                                               const std::optional<QString> &localUserAvatar, CallType callType,
                                               const QString &calleeAvatar, const QString &calleeId,
                                               const QString &calleeName, const QString &conversationId)
{
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    CallSession session;
    session.sessionId = sessionId;
    // For the conversation "c9" the room is "call_c9", the same at each call in that conversation.
    // Without a conversation, session s1 from u1 to u2 gets "call_s1_u1_u2", which the session id
    // makes unique.
    session.roomId = conversationId.isEmpty() ? u"call_"_s + sessionId + u'_' + localUserId + u'_' + calleeId
                                              : u"call_"_s + conversationId;
    session.callerId = localUserId;
    session.callerName = localUserName;
    session.callerAvatar = localUserAvatar;
    session.calleeId = calleeId;
    session.calleeName = calleeName;
    session.calleeAvatar = calleeAvatar;
    session.callType = callType;
    session.state = CallState::calling;
    session.role = CallRole::caller;
    session.isConference = false;
    session.createdAt = now();
    session.isMuted = false;
    session.isCameraOff = false;
    session.isScreenSharing = false;
    // Agrees with createMediaStreams(), which turns the loudspeaker on.
    session.isSpeakerOn = true;
    return session;
}

QCoro::Task<CallSession> WebRTCService::startCall(CallSession session)
{
    // Thrown inside a coroutine, the error reaches the caller when it awaits the task, not at the
    // call itself.
    checkDisposed();
    const QPointer self(this);
    // Made current before the first wait, so that abortOutgoingCall() can recognise the session
    // while the capture is still starting.
    m_currentSession = session;
    try {
        co_await createMediaStreams(session.callType);
        if (!self) co_return session;
        if (m_performance) m_performance->startConnectionTimer();
        // A cleanup during the capture's start may have cleared the session. No update is sent
        // then, and the caller gets back the session it passed in.
        if (onSessionUpdate && m_currentSession) onSessionUpdate(*m_currentSession);
    } catch (const std::exception &error) {
        // When the capture failed, createMediaStreams() has already reported mediaAccessDenied.
        // This adds connectionFailed for the call as a whole, so one refused microphone reaches
        // the error stream twice, and the exception goes to the caller as well.
        if (self) reportError(WebRTCErrorType::connectionFailed, u"Failed to start call: "_s + errorText(error));
        throw;
    }
    co_return m_currentSession.value_or(session);
}

// Unlike startCall(), this does not throw when the media or the connection fails: the task ends
// normally and the failure is heard on the error stream only.
QCoro::Task<> WebRTCService::acceptCall(CallSession session)
{
    checkDisposed();
    const QPointer self(this);
    // The session stays ringing until handleConnectionStateChange() sees the connection up and
    // moves it to connected.
    m_currentSession = session.copyWith({.state = CallState::ringing});
    try {
        co_await createMediaStreams(session.callType);
        if (!self) co_return;
        // The connection carries the local media before the offer arrives:
        // webrtcbin answers an offer with only the tracks it already sends.
        co_await ensurePeerConnection(session.callerId);
        if (!self) co_return;
        co_await addLocalStreamsToPeer(session.callerId);
    } catch (const std::exception &error) {
        if (self) reportError(WebRTCErrorType::connectionFailed, u"Failed to accept call: "_s + errorText(error));
    }
}

QCoro::Task<> WebRTCService::rejectCall(CallSession session)
{
    checkDisposed();
    m_currentSession = session.copyWith({.state = CallState::ended, .endedAt = now()});
    // Called before cleanup(), while the ended session can still be read; cleanup() then clears
    // it.
    if (onCallStateChange) onCallStateChange(CallState::ended);
    co_await cleanup();
}

QCoro::Task<> WebRTCService::endCall()
{
    checkDisposed();
    // Without a session there is nothing to mark, but the ended state is still reported and the
    // cleanup still runs.
    if (m_currentSession) m_currentSession = m_currentSession->copyWith({.state = CallState::ended, .endedAt = now()});
    if (onCallStateChange) onCallStateChange(CallState::ended);
    co_await cleanup();
}

QCoro::Task<> WebRTCService::abortOutgoingCall(QString sessionId)
{
    // The ids are compared because an abort can come late: aborting s1 when s2 has become the
    // current session must leave the media of s2 alone.
    if (m_currentSession && m_currentSession->sessionId == sessionId) {
        Logger::info(u"[WebRTCService] Aborting outgoing call session "_s + sessionId, kWebRtcServiceTag);
        co_await cleanup();
        co_return;
    }
    Logger::info(u"[WebRTCService] abortOutgoingCall: session "_s + sessionId +
                     u" no longer owns resources, skipping cleanup"_s,
                 kWebRtcServiceTag);
}

QCoro::Task<> WebRTCService::ensureMediaStreams(CallType callType)
{
    // Voice is content with the audio stream; the other call types need a video stream too. With
    // audio alone present, a video call therefore goes on to createMediaStreams().
    if (m_media && m_media->localAudioStream() && (callType == CallType::voice || m_media->localVideoStream())) {
        Logger::info(u"[WebRTCService] Media streams already exist, skipping"_s, kWebRtcServiceTag);
        co_return;
    }
    co_await createMediaStreams(callType);
}

QCoro::Task<> WebRTCService::createMediaStreams(CallType callType)
{
    const QPointer self(this);
    const QPointer<MediaStreamManager> media = m_media;
    try {
        if (!media) throw MediaTrackError(u"the engine has no media stream manager"_s);
        // The same test as in ensureMediaStreams(), repeated because startCall() and acceptCall()
        // come here directly.
        if (media->localAudioStream() && (callType == CallType::voice || media->localVideoStream())) co_return;
        co_await media->createAudioStream();
        // Returns quietly when the service or the manager went away during the wait. The callers
        // make their own check of the service after this.
        if (!self || !media) co_return;
        // Every call starts on the loudspeaker.
        co_await media->setSpeakerOn(true);
        if (!self || !media) co_return;
        if (callType == CallType::video || callType == CallType::screenShare) co_await media->createVideoStream();
    } catch (const std::exception &error) {
        if (self)
            reportError(WebRTCErrorType::mediaAccessDenied, u"Failed to create media streams: "_s + errorText(error));
        // Rethrown so that a caller stops here and does not go on to a connection without local
        // media.
        throw;
    }
}

QCoro::Task<> WebRTCService::ensurePeerConnection(QString peerId)
{
    const QPointer<PeerConnectionManager> connections = m_peerConnections;
    if (!connections) throw PeerConnectionError(u"the engine has no peer connection manager"_s);
    // Does nothing for a peer that has a connection, so each operation can call this first without
    // knowing which of them came earlier.
    if (connections->getPeerConnection(peerId)) co_return;
    // Remote audio plays through the speaker, which the microphone's echo
    // canceller listens to.
    if (m_media) connections->setAudioMixer(m_media->speaker());
    // A new connection has no remote description yet. A mark left by an earlier connection to the
    // same peer would let candidates through at once instead of holding them.
    m_remoteDescriptionApplied.remove(peerId);
    co_await connections->createPeerConnectionForPeer(peerId);
}

// Can run more than once for a peer: after acceptCall(), createAnswer() comes here again, so
// addLocalStream() is given streams it has already had.
QCoro::Task<> WebRTCService::addLocalStreamsToPeer(QString peerId)
{
    const QPointer<PeerConnectionManager> connections = m_peerConnections;
    const QPointer<MediaStreamManager> media = m_media;
    if (!connections || !media) co_return;
    if (const auto audio = media->localAudioStream()) co_await connections->addLocalStream(peerId, audio);
    // The wait for the audio may outlast either manager, so both are checked again before the
    // video.
    if (!connections || !media) co_return;
    if (const auto video = media->localVideoStream()) co_await connections->addLocalStream(peerId, video);
}

QCoro::Task<RTCSessionDescription> WebRTCService::createOffer()
{
    checkDisposed();
    const QPointer self(this);
    // Read once before any wait, so that the whole offer is made for one peer even if the session
    // changes meanwhile.
    const std::optional<QString> peerId = remotePeerId();
    // Thrown before the try block, so it reaches the caller alone and is not reported on the error
    // stream.
    if (!peerId) throw WebRTCError(WebRTCErrorType::signalingError, u"Remote peer ID not found"_s);
    try {
        if (!m_media || !m_media->localAudioStream()) {
            Logger::warning(u"[WebRTCService] localAudioStream is null, creating default audio stream"_s,
                            kWebRtcServiceTag);
            if (!m_media) throw MediaTrackError(u"the engine has no media stream manager"_s);
            // The fallback makes audio only, whatever the call type; a missing video stream stays
            // missing from the offer.
            co_await m_media->createAudioStream();
            if (!self) co_return {};
        }
        co_await ensurePeerConnection(*peerId);
        if (!self) co_return {};
        co_await addLocalStreamsToPeer(*peerId);
        // A reset during the waits takes the connection manager away. The caller then gets an
        // error and not an empty description.
        if (!self || !m_peerConnections) throw PeerConnectionError(u"the engine was reset"_s);
        co_return co_await m_peerConnections->createOffer(*peerId);
    } catch (const std::exception &error) {
        if (self) reportError(WebRTCErrorType::signalingError, u"Failed to create offer: "_s + errorText(error));
        throw;
    }
}

QCoro::Task<RTCSessionDescription> WebRTCService::createAnswer()
{
    checkDisposed();
    const QPointer self(this);
    const std::optional<QString> peerId = remotePeerId();
    if (!peerId) throw WebRTCError(WebRTCErrorType::signalingError, u"Remote peer ID not found"_s);
    try {
        // acceptCall() and setRemoteDescription() make the connection as well; this covers an
        // answer asked for without one in place.
        if (!m_peerConnections || !m_peerConnections->getPeerConnection(*peerId)) {
            try {
                // The reason for a failure is let go here. The check below turns it into one
                // signalingError with a fixed text, which the outer catch reports and passes on.
                co_await ensurePeerConnection(*peerId);
            } catch (const std::exception &) {
            }
            if (!self) co_return {};
            if (!m_peerConnections || !m_peerConnections->getPeerConnection(*peerId))
                throw WebRTCError(WebRTCErrorType::signalingError, u"Failed to create peer connection"_s);
        }
        if (!m_media || !m_media->localAudioStream()) {
            Logger::warning(u"[WebRTCService] localAudioStream is null in createAnswer, creating default audio stream"_s,
                            kWebRtcServiceTag);
            if (!m_media) throw MediaTrackError(u"the engine has no media stream manager"_s);
            co_await m_media->createAudioStream();
            if (!self) co_return {};
        }
        co_await addLocalStreamsToPeer(*peerId);
        if (!self || !m_peerConnections) throw PeerConnectionError(u"the engine was reset"_s);
        co_return co_await m_peerConnections->createAnswer(*peerId);
    } catch (const std::exception &error) {
        if (self) reportError(WebRTCErrorType::signalingError, u"Failed to create answer: "_s + errorText(error));
        throw;
    }
}

QCoro::Task<> WebRTCService::setRemoteDescription(RTCSessionDescription description, QString peerId)
{
    checkDisposed();
    const QPointer self(this);
    // Only the peer of the current call may start a connection here.
    if (remotePeerId() != peerId) {
        Logger::warning(u"[WebRTCService] Remote description from "_s + peerId +
                            u", who is not the current call's peer, dropped"_s,
                        kWebRtcServiceTag);
        co_return;
    }
    try {
        // An offer can be the first thing to need the connection, so it is made here if no one has
        // done so.
        co_await ensurePeerConnection(peerId);
        if (!self) co_return;
        if (!m_peerConnections) throw PeerConnectionError(u"the engine was reset"_s);
        co_await m_peerConnections->setRemoteDescription(peerId, description);
        if (!self) co_return;
        // From this mark on, addIceCandidate() applies new candidates directly, also while the
        // flush below is still running. The flush is for those held before it.
        m_remoteDescriptionApplied.insert(peerId);
        co_await flushPendingIceCandidates(peerId);
    } catch (const std::exception &error) {
        // With the service gone there is no error stream to report on, so the exception only goes
        // on to the caller.
        if (!self) throw;
        Logger::error(u"[WebRTCService] Failed to set remote description: "_s + errorText(error), kWebRtcServiceTag,
                      errorText(error));
        reportError(WebRTCErrorType::signalingError, u"Failed to set remote description: "_s + errorText(error));
        throw;
    }
}

QCoro::Task<> WebRTCService::addIceCandidate(RTCIceCandidate candidate, QString peerId)
{
    checkDisposed();
    // Counts each candidate handed in, including those dropped or held below. The flush does not
    // come through here, so a held one is not counted twice.
    if (m_performance) m_performance->incrementIceCandidateCount();
    if (remotePeerId() != peerId) {
        Logger::warning(u"[WebRTCService] ICE candidate from "_s + peerId +
                            u", who is not the current call's peer, dropped"_s,
                        kWebRtcServiceTag);
        co_return;
    }
    // A connection can take a remote candidate only once it has a remote description, so early
    // ones wait in a list for their peer.
    if (!m_remoteDescriptionApplied.contains(peerId)) {
        QList<RTCIceCandidate> &pending = m_pendingIceCandidates[peerId];
        // The limit keeps the list from growing while a description fails to come. When it is full
        // the new candidate is dropped and the older ones stay.
        if (pending.size() >= kMaxPendingIceCandidates) {
            Logger::warning(u"[WebRTCService] Too many early ICE candidates for peer "_s + peerId + u", dropped"_s,
                            kWebRtcServiceTag);
            co_return;
        }
        pending.append(candidate);
        co_return;
    }
    co_await applyIceCandidate(candidate, peerId, false);
}

// A failure is logged and not passed on, so one refused candidate neither stops the flush nor
// makes setRemoteDescription() fail. `pending` changes only the wording of the log.
QCoro::Task<> WebRTCService::applyIceCandidate(RTCIceCandidate candidate, QString peerId, bool pending)
{
    try {
        co_await ensurePeerConnection(peerId);
        if (!m_peerConnections) throw PeerConnectionError(u"the engine was reset"_s);
        co_await m_peerConnections->addIceCandidate(peerId, candidate);
    } catch (const std::exception &error) {
        Logger::error((pending ? u"[WebRTCService] Failed to add pending ICE candidate for peer "_s
                               : u"[WebRTCService] Failed to add ICE candidate for peer "_s) +
                          peerId + u": "_s + errorText(error),
                      kWebRtcServiceTag);
    }
}

QCoro::Task<> WebRTCService::flushPendingIceCandidates(QString peerId)
{
    const QPointer self(this);
    // Candidates that come during the flush go to the end of the list and
    // are added by it, in arrival order.
    while (self && !m_pendingIceCandidates.value(peerId).isEmpty()) {
        // Taken out of the list before the wait, so no reference into the map is held across it.
        // If cleanup() clears the map meanwhile, value() gives an empty list and the loop ends.
        const RTCIceCandidate candidate = m_pendingIceCandidates[peerId].takeFirst();
        co_await applyIceCandidate(candidate, peerId, true);
    }
    if (self) m_pendingIceCandidates.remove(peerId);
}

void WebRTCService::handleIceCandidate(const RTCIceCandidate &candidate)
{
    // The forwarding unit takes a conference's candidates over its own socket.
    if (m_currentSession && m_currentSession->isConference && m_sfuSignaling) {
        m_sfuSignaling->sendIceCandidate(candidate);
        return;
    }
    // A conference without its signalling service also comes this way, and its candidate then
    // carries the room id as the peer.
    const std::optional<QString> peerId = remotePeerId();
    if (!peerId) return;
    if (onIceCandidate) onIceCandidate(*peerId, candidate);
}

void WebRTCService::handleRemoteTrack(std::shared_ptr<MediaStreamTrack> track, std::shared_ptr<MediaStream> stream)
{
    if (m_currentSession && m_currentSession->isConference && m_sfuRoomId) {
        // The unit names the member in the track's stream id; where it does
        // not, its announcement of the track did.
        const QString streamId = stream ? stream->id() : QString();
        QString owner = streamId;
        // A stream id of "0" counts as no name, like an empty one. A stream "u7" belongs to u7;
        // for track t1 in stream "0" the owner is what m_trackOwners holds for t1, and with no
        // entry there the track is dropped.
        if (owner.isEmpty() || owner == u"0"_s) owner = m_trackOwners.value(track->id());
        if (owner.isEmpty()) {
            Logger::warning(u"[WebRTCService] SFU remote track with unknown owner: "_s + track->id() + u", kind: "_s +
                                track->kindName() + u", streamId: "_s + streamId,
                            kWebRtcServiceTag);
            return;
        }
        if (onRemoteTrack) onRemoteTrack(owner, std::move(track), std::move(stream));
        return;
    }
    const std::optional<QString> peerId = remotePeerId();
    if (!peerId) return;
    if (onRemoteTrack) onRemoteTrack(*peerId, std::move(track), std::move(stream));
}

void WebRTCService::handleConnectionStateChange(RTCPeerConnectionState state)
{
    Logger::info(u"[WebRTCService] Peer connection state: "_s + rtcPeerConnectionStateName(state) + u" (session="_s +
                     (m_currentSession ? m_currentSession->sessionId : u"none"_s) + u')',
                 kWebRtcServiceTag);
    // In a conference the connection's state is only logged: it changes neither the session nor
    // the connection timer.
    if (m_currentSession && m_currentSession->isConference) return;
    switch (state) {
    case RTCPeerConnectionState::closed: updateSessionState(CallState::ended); break;
    case RTCPeerConnectionState::failed:
        Logger::error(u"[WebRTCService] PC connection FAILED (session="_s +
                          (m_currentSession ? m_currentSession->sessionId : u"none"_s) + u", state="_s +
                          (m_currentSession ? callStateName(m_currentSession->state) : u"none"_s) + u')',
                      kWebRtcServiceTag);
        // The session moves first, so onCallStateChange hears of the failure before onError, which
        // comes later through the queued error stream.
        updateSessionState(CallState::failed);
        reportError(WebRTCErrorType::connectionFailed, u"Connection failed"_s);
        break;
    // A disconnected connection can recover by itself, so the call is kept as reconnecting and
    // isInCall() stays true.
    case RTCPeerConnectionState::disconnected: updateSessionState(CallState::reconnecting); break;
    case RTCPeerConnectionState::connected:
        updateSessionState(CallState::connected);
        if (m_performance) m_performance->stopConnectionTimer();
        break;
    case RTCPeerConnectionState::new_:
    case RTCPeerConnectionState::connecting: break;
    }
}

void WebRTCService::updateSessionState(CallState state)
{
    // After cleanup() there is no session, so the closed state of a connection still closing does
    // not report the end of the call a second time.
    if (!m_currentSession) return;
    CallSession::Changes changes{.state = state};
    // Stamped at each change to connected, also at the return from reconnecting.
    if (state == CallState::connected) changes.connectedAt = now();
    m_currentSession = m_currentSession->copyWith(changes);
    if (onCallStateChange) onCallStateChange(state);
}

bool WebRTCService::isInCall() const
{
    // A reconnecting call still counts as one; a call that is only calling or ringing does not.
    return m_currentSession &&
           (m_currentSession->state == CallState::connected || m_currentSession->state == CallState::reconnecting);
}

bool WebRTCService::hasLocalMedia() const
{
    return m_media && (m_media->localAudioStream() || m_media->localVideoStream());
}

// --- In-call controls --------------------------------------------------------

QCoro::Task<> WebRTCService::sendControlMessage(SignalType type, QString failureText)
{
    const QPointer<DataChannelManager> channels = m_dataChannels;
    try {
        if (channels) co_await channels->sendControlMessage(type);
    } catch (const std::exception &error) {
        // Only logged: the toggle has already taken effect on this side and does not depend on the
        // peer hearing of it.
        Logger::warning(failureText + errorText(error), kWebRtcServiceTag);
    }
}

void WebRTCService::toggleMute()
{
    checkDisposed();
    toggleLocalTrack(true);
}

void WebRTCService::toggleCamera()
{
    checkDisposed();
    toggleLocalTrack(false);
}

void WebRTCService::toggleLocalTrack(bool audio)
{
    if (m_media) audio ? m_media->toggleAudio() : m_media->toggleVideo();
    // Read back from the media manager after the toggle, not worked out from the session's old
    // flag, so the session follows the media. Without a manager the track counts as off.
    const bool off = m_media ? !(audio ? m_media->isAudioEnabled() : m_media->isVideoEnabled()) : true;
    if (m_currentSession) {
        m_currentSession = m_currentSession->copyWith(audio ? CallSession::Changes{.isMuted = off}
                                                            : CallSession::Changes{.isCameraOff = off});
        if (onSessionUpdate) onSessionUpdate(*m_currentSession);
    }
    // The other side of a one-to-one call shows it; a conference learns it otherwise.
    const bool conference = m_currentSession && m_currentSession->isConference;
    if (conference || !m_dataChannels || !m_dataChannels->hasChannel()) return;
    // Muting the microphone has `audio` true and `off` true and gives muteAudio; turning the
    // camera back on has both false and gives unmuteVideo.
    const SignalType type = audio ? (off ? SignalType::muteAudio : SignalType::unmuteAudio)
                                  : (off ? SignalType::muteVideo : SignalType::unmuteVideo);
    // Started and not waited for, so the toggle returns at once.
    QCoro::connect(sendControlMessage(type, audio ? u"[WebRTCService] Failed to send mute state via data channel: "_s
                                                  : u"[WebRTCService] Failed to send camera state via data channel: "_s),
                   this, [] {});
}

void WebRTCService::toggleSpeaker()
{
    checkDisposed();
    // The switch is started but not awaited. The session below takes what the manager says right
    // after the start.
    if (m_media) QCoro::connect(m_media->setSpeakerOn(!m_media->isSpeakerOn()), this, [] {});
    if (m_currentSession) {
        m_currentSession = m_currentSession->copyWith({.isSpeakerOn = m_media ? m_media->isSpeakerOn() : false});
        if (onSessionUpdate) onSessionUpdate(*m_currentSession);
    }
}

bool WebRTCService::isFrontCamera() const
{
    return m_media ? m_media->isFrontCamera() : true;
}

std::shared_ptr<MediaStream> WebRTCService::getLocalVideoStream() const
{
    return m_media ? m_media->localVideoStream() : nullptr;
}

void WebRTCService::handleDataChannel(DataChannel *channel)
{
    if (m_dataChannels) m_dataChannels->attachDataChannel(channel);
}

void WebRTCService::handleDataChannelMessage(const QVariantMap &message)
{
    const QString type = message.value(u"type"_s).toString();
    const std::optional<QString> peerId = remotePeerId();
    // The sender is taken from the current session and not from the message, so a message that
    // comes outside a call is ignored.
    if (!peerId) return;
    // Only a real boolean counts. A missing key, the text "true" or the number 1 gives none, which
    // says nothing about that flag.
    const auto flag = [&message](const QString &key) -> std::optional<bool> {
        const QVariant value = message.value(key);
        if (value.typeId() != QMetaType::Bool) return std::nullopt;
        return value.toBool();
    };
    // The four toggles each speak of one flag and pass none for the other; mediaState can carry
    // both. Other types are ignored.
    if (type == u"muteAudio"_s) updateParticipantMediaState(*peerId, true);
    else if (type == u"unmuteAudio"_s) updateParticipantMediaState(*peerId, false);
    else if (type == u"muteVideo"_s) updateParticipantMediaState(*peerId, std::nullopt, true);
    else if (type == u"unmuteVideo"_s) updateParticipantMediaState(*peerId, std::nullopt, false);
    else if (type == u"mediaState"_s) updateParticipantMediaState(*peerId, flag(u"isMuted"_s), flag(u"isCameraOff"_s));
}

void WebRTCService::updateParticipantMediaState(const QString &participantId, std::optional<bool> isMuted,
                                                std::optional<bool> isCameraOff)
{
    auto known = std::find_if(m_participants.begin(), m_participants.end(),
                              [&participantId](const Participant &p) { return p.id == participantId; });
    Participant stored;
    if (known == m_participants.end()) {
        Logger::info(u"[WebRTCService] updateParticipantMediaState: participant "_s + participantId +
                         u" not found, creating stub"_s,
                     kWebRtcServiceTag);
        // A flag the message did not speak of starts as false: muteVideo from the unknown u2 gives
        // a stub named "u2" with its camera off and its microphone not muted.
        stored.id = participantId;
        stored.name = participantId;
        stored.isMuted = isMuted.value_or(false);
        stored.isCameraOff = isCameraOff.value_or(false);
        stored.activeMedia = MediaType::video;
        stored.joinedAt = now();
        m_participants.append(stored);
    } else {
        stored = known->copyWith({.isMuted = isMuted, .isCameraOff = isCameraOff});
        *known = stored;
    }
    // Called for each change of state too, not only for a new participant. It gets a copy, which
    // stays valid if the callback changes m_participants.
    if (onParticipantJoined) onParticipantJoined(stored);
}
