#pragma once

#include "features/webrtc/call_session.h"
#include "features/webrtc/call_timings.h"
#include "features/webrtc/ice_server_config.h"
#include "features/webrtc/media_stream_manager.h"
#include "features/webrtc/participant.h"
#include "features/webrtc/room_info.h"
#include "features/webrtc/rtc_ice_candidate.h"
#include "features/webrtc/rtc_session_description.h"
#include "features/webrtc/webrtc_error.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class CallPipeline;
class DataChannel;
class DataChannelManager;
class MediaStream;
class MediaStreamTrack;
class PeerConnectionManager;
class PerformanceMonitor;
class QualityMonitorManager;
class AdaptiveBitrateManager;
class ApiService;
class QTimer;
class SfuSignalingService;
struct SfuPeerInfo;
enum class RTCPeerConnectionState;
enum class SignalType;
namespace Conference {
class PermissionManager;
}

// The media engine of calls, one per process, reached through the
// communication facade. The facade configures it with the signed-in user the
// first time it is asked for it once it knows who that is, and resets it at
// sign-out so that the next sign-in configures it again.
//
// A configuration owns the managers (peer connections, local media, the
// "control" channel, the monitors, conference permissions), all working in
// the engine's one GStreamer pipeline. The call state machine drives the
// engine and hears back through the seven callback slots; failures go to the
// error stream, whose one listener logs them and hands them to onError on a
// later turn of the event loop. The engine sends no call signals itself; in
// a conference it talks to the forwarding unit over that unit's own socket.
//
// The operations the facade and the call state use are virtual so that
// tests can stand in.
class WebRTCService : public QObject
{
    Q_OBJECT

public:
    // What the engine uses of the system; the default is the desktop's.
    struct Environment
    {
        MediaStreamManager::Platform media;
        CallTimings timings;
        // The REST services whose host the conference socket goes to; none:
        // the process instance.
        ApiService *api = nullptr;
    };

    explicit WebRTCService(QObject *parent = nullptr);
    explicit WebRTCService(Environment environment, QObject *parent = nullptr);
    ~WebRTCService() override;

    bool isConfigured() const { return m_configured; }
    bool isDisposed() const { return m_disposed; }
    // None until the engine has been configured.
    const std::optional<QString> &localUserId() const { return m_localUserId; }
    const std::optional<QString> &localUserName() const { return m_localUserName; }
    const std::optional<QString> &localUserAvatar() const { return m_localUserAvatar; }
    const std::optional<IceServerConfig> &iceServers() const { return m_iceServers; }

    // Takes the ICE servers and the local user; an empty avatar counts as
    // none. Makes the managers. Nothing once configured or disposed.
    virtual void configure(const IceServerConfig &iceServers, const QString &avatar, const QString &userId,
                           const QString &userName);
    // Ends what a call holds and forgets the managers and the local user;
    // the callback slots stay. Nothing once disposed.
    virtual QCoro::Task<> resetConfig();
    // Terminal: releases the call in the background; the operations throw
    // afterwards. A second call does nothing.
    virtual void dispose();

    // One-to-one call media. Every operation but abortOutgoingCall and
    // ensureMediaStreams throws WebRTCStateError "WebRTCService has been
    // disposed" once disposed.

    // A new outgoing session to `calleeId`, not stored. Throws
    // WebRTCMissingValueError before configure.
    CallSession createOutgoingCallSession(CallType callType, const QString &calleeAvatar, const QString &calleeId,
                                          const QString &calleeName, const QString &conversationId);
    // The same for the local user given: a fresh id, the room "call_" and
    // the conversation id (or the id and both users without one).
    static CallSession outgoingCallSession(const QString &localUserId, const QString &localUserName,
                                           const std::optional<QString> &localUserAvatar, CallType callType,
                                           const QString &calleeAvatar, const QString &calleeId,
                                           const QString &calleeName, const QString &conversationId);
    // Stores the session and creates its local media; reports and rethrows a failure.
    virtual QCoro::Task<CallSession> startCall(CallSession session);
    // Stores the ringing session, creates local media and a connection to
    // the caller carrying it; reports a failure and completes anyway.
    virtual QCoro::Task<> acceptCall(CallSession session);
    virtual QCoro::Task<> rejectCall(CallSession session);
    virtual QCoro::Task<> endCall();
    // Releases the call only while `sessionId` is still the current one.
    virtual QCoro::Task<> abortOutgoingCall(QString sessionId);
    virtual QCoro::Task<> ensureMediaStreams(CallType callType);
    // For the remote peer of the current session; each is also applied as
    // the local description.
    virtual QCoro::Task<RTCSessionDescription> createOffer();
    virtual QCoro::Task<RTCSessionDescription> createAnswer();
    // Descriptions and candidates are taken only from the current session's
    // remote peer. Candidates that come before its description wait for it.
    virtual QCoro::Task<> setRemoteDescription(RTCSessionDescription description, QString peerId);
    virtual QCoro::Task<> addIceCandidate(RTCIceCandidate candidate, QString peerId);

    // Conference media: one connection, to the forwarding unit, keyed by the
    // room id. Each throws WebRTCStateError once disposed; a failed start is
    // undone, reported as connectionFailed and rethrown.

    // Creates room "conf_" + `conversationId` (a fresh UUID when empty) as
    // its host and offers the local media.
    virtual QCoro::Task<RoomInfo> createConference(CallType callType, QString conversationId, QString token);
    // Joins `roomId` under `sessionId` (a fresh one when none).
    virtual QCoro::Task<> joinConference(QString roomId, QString token, CallType callType,
                                         std::optional<QString> conversationId,
                                         std::optional<QString> sessionId = std::nullopt);
    // Tells the unit, closes the connection, forgets the conference and ends the session.
    virtual QCoro::Task<> leaveConference();
    // A new member is announced with onParticipantJoined and told to the
    // permissions; a known one is updated and announced again.
    void addParticipant(const QString &participantId, const QString &name,
                        std::optional<QString> avatar = std::nullopt, bool isHost = false);
    void removeParticipant(const QString &participantId);

    const std::optional<RoomInfo> &currentRoom() const { return m_currentRoom; }
    SfuSignalingService *sfuSignaling() const { return m_sfuSignaling; }
    const std::optional<QString> &sfuRoomId() const { return m_sfuRoomId; }
    // The member who sends each remote track, by track id.
    const QHash<QString, QString> &trackOwners() const { return m_trackOwners; }
    bool sdpBusy() const { return m_sdpBusy; }
    const QStringList &pendingSfuOffers() const { return m_pendingSfuOffers; }
    // Tracks asked for (or queued to be), waiting for the next batch, and to
    // be asked for again at the next audit.
    const QSet<QString> &subscribedTracks() const { return m_subscribedTracks; }
    const QStringList &pendingTrackSubscriptions() const { return m_pendingTrackSubscriptions; }
    const QStringList &failedSubscriptions() const { return m_failedSubscriptions; }
    bool initialFlushDone() const { return m_initialFlushDone; }
    bool isSubscriptionAuditRunning() const { return m_auditTimer != nullptr; }

    // A call is connected or reconnecting.
    virtual bool isInCall() const;
    virtual bool hasLocalMedia() const;

    // In-call controls: each changes the session and raises onSessionUpdate;
    // mute and camera tell the other side of a one-to-one call over "control".
    void toggleMute();
    void toggleCamera();
    void toggleSpeaker();
    bool isFrontCamera() const;
    std::shared_ptr<MediaStream> getLocalVideoStream() const;
    // Makes a stub participant for an unknown id; a flag not given stays.
    void updateParticipantMediaState(const QString &participantId, std::optional<bool> isMuted = std::nullopt,
                                     std::optional<bool> isCameraOff = std::nullopt);

    const std::optional<CallSession> &currentSession() const { return m_currentSession; }
    // In insertion order.
    const QList<Participant> &participants() const { return m_participants; }
    // Remote candidates waiting for their peer's remote description.
    const QHash<QString, QList<RTCIceCandidate>> &pendingIceCandidates() const { return m_pendingIceCandidates; }
    // The id the current session's connection and candidates go under.
    std::optional<QString> remotePeerId() const;

    // Absent before configure, after resetConfig, and when GStreamer is missing.
    PeerConnectionManager *peerConnectionManager() const { return m_peerConnections; }
    MediaStreamManager *mediaStreamManager() const { return m_media; }
    DataChannelManager *dataChannelManager() const { return m_dataChannels; }
    QualityMonitorManager *qualityMonitorManager() const { return m_quality; }
    AdaptiveBitrateManager *adaptiveBitrateManager() const { return m_bitrate; }
    Conference::PermissionManager *permissionManager() const { return m_permissions; }
    PerformanceMonitor *performanceMonitor() const { return m_performance.get(); }
    // Made at the first configure and kept for the engine's life.
    CallPipeline *pipeline() const { return m_pipeline.get(); }
    // Completes once every peer connection closed so far has left the
    // pipeline and every stopped capture with it.
    QCoro::Task<> released();

    // The seven callback slots; an empty one is skipped. They stay across resetConfig.
    std::function<void(const CallSession &session)> onSessionUpdate;
    std::function<void(CallState state)> onCallStateChange;
    std::function<void(const Participant &participant)> onParticipantJoined;
    std::function<void(const Participant &participant)> onParticipantLeft;
    std::function<void(const QString &peerId, std::shared_ptr<MediaStreamTrack> track,
                       std::shared_ptr<MediaStream> stream)>
        onRemoteTrack;
    std::function<void(const QString &peerId, const RTCIceCandidate &candidate)> onIceCandidate;
    std::function<void(const WebRTCError &error)> onError;

    // The early-candidate buffer keeps at most this many per peer.
    static constexpr int kMaxPendingIceCandidates = 64;

signals:
    // The error stream; its one listener (attached at the first configure)
    // takes each error on a later turn of the event loop.
    void errorStream(const WebRTCError &error);

protected:
    // The call the engine carries, if any.
    std::optional<CallSession> m_currentSession;

private:
    void checkDisposed() const;
    void setupManagers();
    void reportError(WebRTCErrorType type, const QString &message);
    void handleError(const WebRTCError &error);
    QCoro::Task<> cleanup();
    // Closes the channels and connections of `connections` in the
    // background, and deletes the managers once they are no longer the
    // engine's.
    QCoro::Task<> closeInBackground(PeerConnectionManager *connections, DataChannelManager *channels,
                                    MediaStreamManager *media);
    void forgetManagers();

    QCoro::Task<> createMediaStreams(CallType callType);
    QCoro::Task<> addLocalStreamsToPeer(QString peerId);
    // The peer's connection, made when there is none, remote audio playing
    // through the speaker. Throws without a peer connection manager.
    QCoro::Task<> ensurePeerConnection(QString peerId);
    QCoro::Task<> flushPendingIceCandidates(QString peerId);
    QCoro::Task<> applyIceCandidate(RTCIceCandidate candidate, QString peerId, bool pending);
    QCoro::Task<> sendControlMessage(SignalType type, QString failureText);
    // Mute (audio) or camera off: the first local track's flag, the session, the other side.
    void toggleLocalTrack(bool audio);

    void handleIceCandidate(const RTCIceCandidate &candidate);
    void handleRemoteTrack(std::shared_ptr<MediaStreamTrack> track, std::shared_ptr<MediaStream> stream);
    void handleConnectionStateChange(RTCPeerConnectionState state);
    void handleDataChannel(DataChannel *channel);
    void handleDataChannelMessage(const QVariantMap &message);
    void updateSessionState(CallState state);

    // Conference media.
    CallSession newConferenceSession(const QString &sessionId, const QString &roomId, CallType callType,
                                     const QString &conversationId, CallRole role) const;
    // Steps shared by creating and joining, from the local media to the
    // first offer; a failure is undone, reported and rethrown.
    QCoro::Task<> startConference(bool create, QString sessionId, QString conversationId, QString roomId,
                                  QString token, CallType callType);
    QCoro::Task<> negotiateConference(bool create, QString sessionId, QString conversationId, QString roomId,
                                      QString token, CallType callType);
    // Throws when the engine is gone or the start's conference was left meanwhile.
    static void ensureStartStands(const QPointer<WebRTCService> &self, int generation);
    QCoro::Task<> awaitSfuConfirmation(bool create);
    void setupSfuCallbacks();
    QCoro::Task<> handleSfuAnswer(QString sdp, QString roomId);
    void handleSfuOffer(const QString &sdp);
    QCoro::Task<> handleSfuServerOffer(QString sdp);
    void processPendingSfuOffers();
    void handleSfuParticipant(const QString &id, const QString &name, const QString &avatar, bool isHost,
                              const QStringList &tracks);
    void handleSfuPeerList(const QList<SfuPeerInfo> &peers);
    void handleSfuParticipantLeft(const QString &peerId);
    // The conference state that clean-up lets go of.
    void releaseConference();

    // Track subscriptions.
    void handleTrackAvailable(const QString &trackId, const QString &kind, const QString &ownerId);
    void handleTrackRemoved(const QString &trackId);
    void enqueueTrackSubscription(const QString &trackId);
    void flushPendingTrackSubscriptions();
    void restartBatchTimer(bool quiet);
    void cancelBatchTimer();
    void startSubscriptionAudit();
    void stopSubscriptionAudit();
    void auditSubscriptions();
    void markAllSubscriptionsForRetry();
    void resetSubscriptionBatching();
    void setTrackOwner(const QString &trackId, const QString &ownerId);
    void removeTrackOwner(const QString &trackId);
    bool isOwnUser(const QString &userId) const { return m_localUserId && *m_localUserId == userId; }

    void setSession(const CallSession &session) { m_currentSession = session; }

    Environment m_environment;
    bool m_configured = false;
    bool m_disposed = false;
    bool m_errorListenerAttached = false;
    std::optional<IceServerConfig> m_iceServers;
    std::optional<QString> m_localUserId;
    std::optional<QString> m_localUserName;
    std::optional<QString> m_localUserAvatar;

    std::unique_ptr<CallPipeline> m_pipeline;
    // Children of the engine, null when absent. Managers still closing a
    // call's connections at a reset are deleted once those are closed.
    PeerConnectionManager *m_peerConnections = nullptr;
    MediaStreamManager *m_media = nullptr;
    DataChannelManager *m_dataChannels = nullptr;
    QualityMonitorManager *m_quality = nullptr;
    AdaptiveBitrateManager *m_bitrate = nullptr;
    Conference::PermissionManager *m_permissions = nullptr;
    std::unique_ptr<PerformanceMonitor> m_performance;
    // Background closes under way, and what waits for them.
    int m_closing = 0;

    // The room of a conference on the forwarding unit; none in one-to-one calls.
    std::optional<QString> m_sfuRoomId;
    std::optional<RoomInfo> m_currentRoom;
    // The conference's client of the unit, a child; none outside a conference.
    SfuSignalingService *m_sfuSignaling = nullptr;
    QHash<QString, QString> m_trackOwners;
    // The keys of m_trackOwners in insertion order.
    QStringList m_trackOrder;
    // One offer/answer exchange with the unit at a time; its offers that
    // come meanwhile wait here, oldest first.
    bool m_sdpBusy = false;
    QStringList m_pendingSfuOffers;
    QSet<QString> m_subscribedTracks;
    QStringList m_pendingTrackSubscriptions;
    QStringList m_failedSubscriptions;
    bool m_initialFlushDone = false;
    // One-shot: the batch of new tracks, then the quiet after a flush.
    QTimer *m_batchTimer = nullptr;
    bool m_batchTimerQuiet = false;
    QTimer *m_auditTimer = nullptr;
    // Moves at every conference start and release, so that a start or an
    // exchange with the unit that waited knows whether its conference still stands.
    int m_conferenceGeneration = 0;
    QList<Participant> m_participants;
    QHash<QString, QList<RTCIceCandidate>> m_pendingIceCandidates;
    // The peers whose remote description has been applied to their current
    // connection: webrtcbin never refuses an early candidate, so the engine
    // keeps them itself until then.
    QSet<QString> m_remoteDescriptionApplied;

signals:
    void backgroundClosesDone();
};
