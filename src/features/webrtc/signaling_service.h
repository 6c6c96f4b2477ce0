#pragma once

#include "features/webrtc/call_session.h"
#include "features/webrtc/call_timings.h"
#include "features/webrtc/rtc_ice_candidate.h"
#include "features/webrtc/rtc_session_description.h"
#include "features/webrtc/signal_message.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QTimer;
class UnifiedMessageRouter;
class WebSocketService;

// The one-to-one call signals of one signed-in user over the main WebSocket.
// It hears every signal the inbound router publishes, from its construction
// to dispose(), and hands each to the callback set for its kind; a repeated
// call invitation (the same session id while it is remembered) is dropped.
// It judges nothing else: whether a signal belongs to the current call, or
// comes from the user's own other device, is the call state's to decide.
// It has one send operation per signal the client sends. The communication
// facade makes it on first use and disposes of it at sign-out.
class SignalingService : public QObject
{
    Q_OBJECT

public:
    using MessageCallback = std::function<void(const SignalMessage &message)>;
    using DescriptionCallback = std::function<void(const QString &senderId, const RTCSessionDescription &description)>;
    using CandidateCallback = std::function<void(const QString &senderId, const RTCIceCandidate &candidate)>;
    using MediaStateCallback = std::function<void(const QString &senderId, bool isMuted, bool isCameraOff)>;
    // The room id ("" when the signal had none) and each user's state object by user id.
    using MediaStateSnapshotCallback = std::function<void(const QString &roomId, const QJsonObject &states)>;

    // Over the process transport, looked up when first needed.
    SignalingService(QString userId, UnifiedMessageRouter &router, QObject *parent = nullptr);
    // Over `transport`; none: nothing can be sent and the service never counts as connected.
    SignalingService(QString userId, UnifiedMessageRouter &router, WebSocketService *transport,
                     CallTimings timings, QObject *parent = nullptr);
    ~SignalingService() override;

    const QString &userId() const { return m_userId; }
    bool isProcessed(const QString &sessionId) const { return m_processedSessions.contains(sessionId); }

    // Opens the transport for the user with `token` unless it is open already.
    // A failure of the transport's connect reaches the caller.
    QCoro::Task<> connect(QString token);
    // The transport's connected flag.
    bool isConnected() const;
    // Stops hearing the router and forgets the remembered invitations. Safe to call again.
    void dispose();

    // The callbacks, one per kind of received signal; one left empty drops
    // the signals of its kind. Called synchronously, in the router's order.
    MessageCallback onIncomingCall;                  // callInvite, once per session while remembered
    MessageCallback onCallAccepted;                  // callAccept
    MessageCallback onCallRejected;                  // callReject
    MessageCallback onCallCancelled;                 // callCancel
    MessageCallback onCallHangup;                    // callHangup
    MessageCallback onCallBusy;                      // callBusy
    MessageCallback onCallRinging;                   // callRinging
    MessageCallback onCallNoAnswer;                  // callNoAnswer
    MessageCallback onParticipantJoinedConference;   // conferenceJoin
    DescriptionCallback onOffer;                     // offer
    DescriptionCallback onAnswer;                    // answer
    CandidateCallback onIceCandidate;                // iceCandidate
    MediaStateCallback onMediaStateChange;           // mediaState
    MediaStateSnapshotCallback onMediaStateSnapshot; // mediaStateSnapshot

    // Sends the signal as its outbound frame. A frame the transport cannot
    // take is logged and the failure reaches the caller; while the socket is
    // down the transport keeps the frame instead.
    QCoro::Task<> sendSignalMessage(SignalMessage message);
    QCoro::Task<> sendMessage(QJsonObject frame);

    // The sends. Each stamps its payload with the current time in epoch
    // milliseconds. A conversation id that is none goes as null; the ids the
    // callers have none of go as "". Nothing secret (the device token, the
    // session descriptions, the candidates) is logged.
    QCoro::Task<> sendCallInvite(CallType callType, QString calleeName, std::optional<QString> callerAvatar,
                                 QString callerName, std::optional<QString> conversationId, QString roomId,
                                 QString sessionId, QString targetId, bool isConference = false);
    // `deviceToken`: the token the accepting client opened its socket with.
    QCoro::Task<> sendCallAccept(std::optional<QString> conversationId, QString deviceToken, QString roomId,
                                 QString sessionId, QString targetId);
    QCoro::Task<> sendCallReject(std::optional<QString> conversationId, QString roomId, QString sessionId,
                                 QString targetId);
    QCoro::Task<> sendCallRinging(std::optional<QString> conversationId, QString roomId, QString sessionId,
                                  QString targetId);
    QCoro::Task<> sendCallBusy(std::optional<QString> conversationId, QString roomId, QString sessionId,
                               QString targetId);
    QCoro::Task<> sendCallHangup(std::optional<QString> conversationId, QString roomId, QString sessionId,
                                 QString targetId);
    QCoro::Task<> sendCallHeartbeat(QString roomId, QString sessionId);
    QCoro::Task<> sendOffer(RTCSessionDescription offer, QString roomId, QString sessionId, QString targetId);
    QCoro::Task<> sendAnswer(RTCSessionDescription answer, QString roomId, QString sessionId, QString targetId);
    QCoro::Task<> sendIceCandidate(RTCIceCandidate candidate, QString roomId, QString sessionId, QString targetId);
    QCoro::Task<> sendMediaState(std::optional<QString> conversationId, bool isCameraOff, bool isMuted, QString roomId,
                                 QString sessionId);
    // Sends nothing for an empty room id.
    QCoro::Task<> sendMediaStateSync(std::optional<QString> conversationId, QString roomId, QString sessionId);

private:
    // The transport, the process one when the service was made without one
    // named; none only when it was made with none.
    WebSocketService *transport() const;
    // Sends a signal of `type` from the user with `payload`, stamped with the time of sending.
    QCoro::Task<> send(SignalType type, std::optional<QString> roomId, std::optional<QString> sessionId,
                       std::optional<QString> targetId, std::optional<QString> conversationId, QJsonObject payload);

    void handleSignalMessage(const SignalMessage &message);
    void dispatch(const SignalMessage &message);
    void handleCallInvite(const SignalMessage &message);
    void handleDescription(const SignalMessage &message, const QString &key, const DescriptionCallback &callback);
    void handleIceCandidate(const SignalMessage &message);
    void handleMediaState(const SignalMessage &message);
    void handleMediaStateSnapshot(const SignalMessage &message);
    // Calls `callback` with the message when it is set.
    static void deliver(const MessageCallback &callback, const SignalMessage &message);
    void forgetSession(const SignalMessage &message);
    void cleanupProcessedSessions();

    QString m_userId;
    UnifiedMessageRouter &m_router;
    mutable WebSocketService *m_transport = nullptr;
    // The process transport stands in when the service was made without one.
    bool m_processTransport = false;
    CallTimings m_timings;
    QMetaObject::Connection m_subscription;
    // The user's session is over: work that waited across it stops quietly.
    bool m_disposed = false;
    QSet<QString> m_processedSessions;
    QTimer *m_processedSessionsTimer = nullptr;
};
