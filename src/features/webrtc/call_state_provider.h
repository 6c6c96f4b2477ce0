#pragma once

#include "core/models/user_model.h"
#include "core/utils/shared_result.h"
#include "features/webrtc/call_session.h"
#include "features/webrtc/call_timings.h"
#include "features/webrtc/participant.h"
#include "features/webrtc/room_info.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class CallSoundService;
class CommunicationService;
class MediaStream;
class MediaStreamTrack;
class QJsonObject;
class QTimer;
struct RTCIceCandidate;
struct RTCSessionDescription;
class ScreenSaverInhibitor;
class SignalingService;
class WebRTCError;
class WebRTCService;
class WebSocketService;
struct ActiveCallInfo;
struct SignalMessage;

// What the provider reaches outside itself; tests hand in their own.
struct CallStateProviderServices
{
    // Set up for the signed-in user by initialize(); none: nothing is set up.
    CommunicationService *communication = nullptr;
    // Told whether a call runs; none: nobody is told.
    WebSocketService *transport = nullptr;
    // Brings the main window to the front; none: nothing happens.
    std::function<void()> showMainWindow;
    // The ring and end tones; none: calls are silent.
    CallSoundService *sounds = nullptr;
    // Keeps the screen awake while a call is connected; none: it is not held.
    ScreenSaverInhibitor *keepAwake = nullptr;
    // This installation's device id, sent when a call is answered so that the
    // user's other devices stop ringing; none: an empty id.
    std::function<QString()> deviceId;
    CallTimings timings;

    // The process facade, WebSocketService, tray, tones and screen saver.
    static CallStateProviderServices process();
};

// The app-wide call state: the current call session and, in a group call,
// its room. It drives the media engine and the user's call signalling (both
// reached through the communication facade, never kept), plays the call
// tones, keeps the screen awake and sends the heartbeat while a call is
// connected. The call layer shows it and answers, refuses and ends calls
// through it; sign-out ends the call under way and then forgets the state.
// Notifies through changed() after every change.
//
// Signals of a one-to-one call are taken only from the call's other party
// and for its session (a signal naming no session means the current one);
// anything else is dropped with a log line and never answered.
class CallStateProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the root view")
    // A CallSession, or undefined without a call.
    Q_PROPERTY(QVariant currentSession READ qmlCurrentSession NOTIFY changed)
    // A RoomInfo, or undefined outside a group call.
    Q_PROPERTY(QVariant currentRoom READ qmlCurrentRoom NOTIFY changed)

public:
    // Over the process services, looked up when first needed.
    explicit CallStateProvider(QObject *parent = nullptr);
    explicit CallStateProvider(CallStateProviderServices services, QObject *parent = nullptr);
    ~CallStateProvider() override;

    // The most users a group call invites.
    static constexpr qsizetype kMaxGroupCallInvitees = 8;

    const std::optional<CallSession> &currentSession() const { return m_currentSession; }
    // The current call is connected or reconnecting. One call at a time is
    // enforced on the session itself: beginOutgoingCall refuses while any exists.
    bool isInCall() const;
    const std::optional<RoomInfo> &currentRoom() const { return m_currentRoom; }
    // The last engine error's message, for the screens; none after a clean-up.
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    // Remote media by peer id.
    const QHash<QString, std::shared_ptr<MediaStream>> &remoteStreams() const { return m_remoteStreams; }
    // Members of the current group call, in the order they came.
    QList<Participant> participants() const { return m_participants; }
    // The engine's answers; false, none and none without a facade.
    bool isFrontCamera();
    QString localUserId();
    QString localUserName();
    std::shared_ptr<MediaStream> getLocalVideoStream();
    // An outgoing call's start is under way.
    bool isOutgoingCallRunning() const { return m_outgoingCallRun.has_value(); }
    // Outgoing sessions whose callee accepted before local media existed.
    const QSet<QString> &deferredOfferSessionIds() const { return m_deferredOfferSessionIds; }
    bool isHeartbeatRunning() const;

    QVariant qmlCurrentSession() const;
    QVariant qmlCurrentRoom() const;

    bool isInitialized() const { return m_initialized; }
    // The signed-in user's token, kept for the call engine; empty before initialize().
    const QString &token() const { return m_token; }

    // Once per sign-in (later calls do nothing until clear()): keeps the token
    // and avatar, sets the communication facade up for the user, installs
    // the handlers on the media engine and the user's call signalling, hears
    // the facade's call sessions, and notifies. A failure of the facade
    // reaches the caller and leaves the provider uninitialised, so that the
    // next call tries again.
    QCoro::Task<> initialize(QString token, QString userAvatar, QString userId, QString userName);
    // The end of the process: stops the timers, lets the screen sleep, and
    // disposes the communication facade and the tones.
    void dispose();

    // A call invitation found in the chat history, with the local user as
    // callee; the fields in the order the home page passes them.
    struct PendingCall
    {
        CallType callType = CallType::voice;
        QString calleeId;
        QString calleeName;
        std::optional<QString> callerAvatar;
        QString callerId;
        QString callerName;
        std::optional<QString> conversationId;
        QDateTime createdAt;
        bool isConference = false;
        QString roomId;
        QString sessionId;
    };
    // Makes it the current, ringing session and brings the window forward.
    // False, and nothing changes, when a session already exists.
    bool createSessionFromPendingCall(const PendingCall &call);

    // Answers the current session: it becomes connected from now on. Only
    // logs without one. Virtual, as are the three below, so that the call
    // engine (and tests standing in for it) can take over.
    virtual QCoro::Task<> acceptCall();
    // Refuses the current session and forgets the call; nothing without one.
    virtual QCoro::Task<> rejectCall();
    // Hangs up the current call: stops the ring, waits for the end tone to
    // start, sends callHangup to the other party, ends the engine's call and
    // cleans up. A failed send or engine end is logged; any other failure
    // reaches the caller after the clean-up. Only logs without a session.
    virtual QCoro::Task<> endCall();
    // Ends the call under way as the user's hang-up would, before the session
    // goes. Never throws: a failure is logged and the call state cleaned up.
    virtual QCoro::Task<> endCallForLogout();
    // Forgets the call state, the initialised flag, the error text and the
    // stored token; the next sign-in initialises the provider again. Notifies.
    Q_INVOKABLE void clear();

    // Outgoing calls.
    //
    // A new outgoing one-to-one session ("calling", the user as caller, the
    // engine's id and "call_" room) made current, the transport told a call
    // runs; none when any session exists already.
    virtual std::optional<CallSession> beginOutgoingCall(CallType callType, std::optional<QString> calleeAvatar,
                                                         QString calleeId, QString calleeName, QString conversationId);
    // Places the call begun above: connects signalling when needed, creates
    // local media, sends callInvite and plays the ring-back (or sends the
    // offer at once when the callee accepted first). Failures reach the
    // caller; one after signalling is up also cancels the call.
    virtual QCoro::Task<> startCall(QString conversationId, CallSession session);
    // Aborts the outgoing session `sessionId` and cleans up; no signal is
    // sent. Nothing for another or no session.
    virtual void cancelOutgoingCall(const QString &sessionId);
    // Group calls (call_state_provider_group.cpp).
    //
    // Opens the conference room of `conversationId` as its host and invites
    // the first kMaxGroupCallInvitees of `users` (more are cut with a
    // warning). A failed invitation stops the invitations and reaches the
    // caller, the host staying in the call. Only logs while any session exists.
    virtual QCoro::Task<> startGroupCall(CallType callType, QString conversationId, QList<UserModel> users);
    // Joins the room of the current (invited) session, its inviter taken as host.
    QCoro::Task<> joinConference(QString roomId);
    // Joins the group call under way; throws when the join fails, with
    // "通话已结束" when the call ended during it. Only logs while any session exists.
    virtual QCoro::Task<> joinActiveConference(ActiveCallInfo call);
    // The local user hosts the current call: the session's role is host, or
    // its room names the signed-in user as host.
    bool hostsCurrentCall() const { return m_currentSession && isGroupHost(*m_currentSession); }
    // The members invited by this host, in the order they were invited.
    const QStringList &invitedUserIds() const { return m_invitedUserIds; }
    // The last announcement on conferenceEndedStream; none before the first.
    const std::optional<QDateTime> &lastConferenceEndedAt() const { return m_lastConferenceEndedAt; }

    // The local media switches; each notifies.
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleCamera();
    Q_INVOKABLE void toggleSpeaker();

signals:
    void changed();
    // The current session after each change of it; none once it is gone.
    void sessionStream(const std::optional<CallSession> &session);
    // A group call ended, in the conversation `conversationId` (may be empty).
    void conferenceEndedStream(const QString &conversationId);

protected:
    // Makes `session` the current one and notifies.
    void publish(CallSession session);
    // Sets or drops the group call's room and notifies.
    void setCurrentRoom(std::optional<RoomInfo> room);
    // Makes `session` the current one and notifies, without sessionStream.
    void update(CallSession session);
    // Forgets the call: timers, wake lock, in-call flag, error, session,
    // room, members, remote media, deferred offers; then an absent session on
    // sessionStream and, unless told not to, a notification.
    void cleanup(bool notify = true);

private:
    const CallStateProviderServices &services();
    // What a call fails with when there is no engine or signalling to run it.
    static QString noCallEngineText();
    // The facade's engine and signalling; none without a facade (or, for the
    // signalling, before the facade knows the user).
    WebRTCService *engine();
    SignalingService *signaling();
    void setHasActiveCall(bool active);
    void setKeepAwake(bool awake);
    void startRingTone();
    void stopRingTone();
    QCoro::Task<> playEndTone();
    // The current one-to-one session is `sessionId`.
    bool isCurrent(const QString &sessionId) const;

    void setupCallbacks();

    // Group calls (call_state_provider_group.cpp).
    //
    // The room the provider makes for a group call.
    static RoomInfo groupRoom(const QString &roomId, const QString &hostId);
    // The first step of starting or joining a group call: false, with a log
    // line, while any session exists; else the error is cleared and the
    // transport told that a call runs.
    bool beginGroupCallStep(const QString &operation);
    // Connects the user's call signalling unless it is; throws without an
    // engine, signalling or token.
    QCoro::Task<> connectGroupSignalling(QPointer<SignalingService> signalling);
    QCoro::Task<> acceptGroupInvitation();
    // Within the wait after a conference acceptance: true when another of the
    // user's devices took the call (or the session ended), false otherwise.
    QCoro::Task<bool> awaitAcceptDenial();
    void abortPendingAccept();
    // Announces on conferenceEndedStream; none: "" (a conversation not given).
    void notifyConferenceEnded(const std::optional<QString> &conversationId = std::nullopt);
    QCoro::Task<> requestMediaStateSync();
    void handleParticipantJoined(const Participant &participant);
    void handleParticipantLeft(const Participant &participant);
    void handleParticipantJoinedConference(const SignalMessage &message);
    void removeParticipant(const QString &participantId);
    void handleRemoteMediaStateChange(const QString &userId, bool isMuted, bool isCameraOff);
    void handleRemoteMediaStateSnapshot(const QString &roomId, const QJsonObject &states);
    // A callHangup of a conference while no call runs: the end of that
    // conversation's group call is announced (nothing without one).
    void announceConferenceHangup(const SignalMessage &message);
    // The group branch of a received callHangup.
    QCoro::Task<> handleGroupHangup(SignalMessage message);
    // The group branch of endCall, after the end tone.
    QCoro::Task<> endGroupCall(CallSession session);
    // The local user hosts the current group call.
    bool isGroupHost(const CallSession &session) const;

    // Incoming calls (call_state_provider_incoming.cpp).
    //
    // The ringing session an invitation describes; none without a session id.
    std::optional<CallSession> buildIncomingSession(const SignalMessage &message) const;
    // A live entry (at most the memory's length old) says true; an expired one goes.
    bool isCancelledSession(const QString &sessionId);
    void rememberCancelledSession(const QString &sessionId);
    void cleanupExpiredCancelledSessions();
    void handleIncomingCall(const SignalMessage &message);
    // Both users called each other and this side's call sorts last: it gives
    // its own call up and answers the other one.
    QCoro::Task<> resolveMutualCallAsLoser(SignalMessage message);
    QCoro::Task<> finishMutualAccept(QString oldSessionId);
    QCoro::Task<> acceptOneToOne();
    void handleRemoteCallCancel(const SignalMessage &message);
    void handleRemoteCallBusy(const SignalMessage &message);
    QCoro::Task<> endAcceptedOnOtherDevice();
    static void showAcceptedOnOtherDevicePrompt();

    QCoro::Task<CallSession> runOutgoingCall(CallSession session, QString conversationId);
    // An incoming call took the place of the outgoing one while it started.
    QCoro::Task<> resolveTakeoverAfterSuperseded(CallSession session);
    QCoro::Task<> createAndSendOffer();

    // The engine's reports.
    void handleSessionUpdate(const CallSession &session);
    void handleCallStateChange(CallState state);
    void handleError(const WebRTCError &error);
    void handleRemoteTrack(const QString &peerId, std::shared_ptr<MediaStreamTrack> track,
                           std::shared_ptr<MediaStream> stream);
    void handleIceCandidate(const QString &peerId, const RTCIceCandidate &candidate);

    // The other party's signals. The message ones return whether the signal
    // belongs to the current one-to-one call (`kind` names it in the log).
    bool acceptsSignal(const SignalMessage &message, const QString &kind) const;
    bool acceptsPeer(const QString &senderId, const QString &kind) const;
    QCoro::Task<> handleOffer(QString peerId, RTCSessionDescription description);
    QCoro::Task<> handleAnswer(QString peerId, RTCSessionDescription description);
    QCoro::Task<> handleRemoteIceCandidate(QString peerId, RTCIceCandidate candidate);
    void handleRemoteCallRinging(const SignalMessage &message);
    QCoro::Task<> handleRemoteCallAccept(SignalMessage message);
    void handleRemoteCallReject(const SignalMessage &message, const QString &kind);
    QCoro::Task<> handleRemoteCallNoAnswer(SignalMessage message);
    QCoro::Task<> handleRemoteCallHangup(SignalMessage message);
    // Ended, the engine's call ended, cleaned up.
    QCoro::Task<> endTheCall();

    void startHeartbeat();
    void stopHeartbeat();
    QCoro::Task<> sendHeartbeat();
    void cancelFailedCleanup();
    // Ends the engine's call; a failure is logged.
    QCoro::Task<> releaseEngineCall();

    std::optional<CallStateProviderServices> m_services;
    std::optional<CallSession> m_currentSession;
    std::optional<RoomInfo> m_currentRoom;
    QList<Participant> m_participants;
    QHash<QString, std::shared_ptr<MediaStream>> m_remoteStreams;
    QStringList m_invitedUserIds;
    // Open from a conference acceptance to the end of its denial wait;
    // settled true when the join must not go on.
    std::optional<SharedResult<bool>> m_pendingAccept;
    std::optional<QDateTime> m_lastConferenceEndedAt;
    std::optional<QString> m_lastConferenceEndedConversationId;
    // Counts the announcements, so that a join can tell one came while it ran.
    quint64 m_conferenceEndAnnouncements = 0;
    // The start of an outgoing call under way, by its run number.
    std::optional<quint64> m_outgoingCallRun;
    quint64 m_outgoingCallRuns = 0;
    std::optional<QString> m_pendingTakeoverSessionId;
    // Session ids learnt to be cancelled, with the time they were learnt.
    QHash<QString, QDateTime> m_cancelledSessions;
    QSet<QString> m_deferredOfferSessionIds;
    std::optional<QString> m_errorMessage;
    QTimer *m_heartbeatTimer = nullptr;
    QTimer *m_failedCleanupTimer = nullptr;
    bool m_keepingAwake = false;
    QMetaObject::Connection m_callSessionSubscription;
    bool m_initialized = false;
    // Raised by clear(): an initialize() that waited across it belongs to the previous user.
    quint64 m_generation = 0;
    QString m_token;
    // Sent as callerAvatar in invitations.
    QString m_userAvatar;
    QString m_userId;
    QString m_userName;
};
