#pragma once

#include "core/utils/app_lifecycle_state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

class JPushService;
class SignalingService;
class UnifiedMessageRouter;
class WebRTCService;
class WebSocketService;
struct CallSession;
struct ConversationModel;
struct MessageModel;

// The one object through which the client reaches the server session: the
// WebSocket transport, push registration, the inbound router's chat events,
// call signalling and the media engine. It remembers who is signed in,
// connects and disconnects the transport, turns the transport's connection
// flag into a status, carries the router's chat events on its own signals
// one event-loop turn later, reconnects when the application returns to the
// foreground, and tears everything down at sign-out.
class CommunicationService : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("core/models/conversation_model.h")
    Q_MOC_INCLUDE("core/models/message_model.h")
    Q_MOC_INCLUDE("features/webrtc/call_session.h")

public:
    enum class Status { disconnected, connecting, connected };
    Q_ENUM(Status)

    // What the facade reaches outside itself; the process facade uses the
    // process instances.
    struct Dependencies
    {
        // None: there is no socket to open or close.
        WebSocketService *transport = nullptr;
        // None: the process push wrapper.
        JPushService *push = nullptr;
        // None: the process router (the one the transport feeds).
        UnifiedMessageRouter *router = nullptr;
        // None: an engine of the facade's own.
        WebRTCService *engine = nullptr;
    };

    // Over the given transport and the process push wrapper and router.
    explicit CommunicationService(WebSocketService *webSocket = nullptr, QObject *parent = nullptr);
    explicit CommunicationService(Dependencies dependencies, QObject *parent = nullptr);
    ~CommunicationService() override;

    // Over the process WebSocketService.
    static CommunicationService &instance();

    // Follows the transport's connection stream once initialised: "connected"
    // when a socket comes up, "disconnected" when a connect fails or the
    // socket drops.
    Status status() const { return m_status; }
    bool isInitialized() const { return m_initialized; }
    // The transport's own flag; false without a transport.
    bool isConnected() const;
    const QString &userId() const { return m_userId; }
    const QString &userName() const { return m_userName; }
    const QString &avatar() const { return m_avatar; }
    // The transport; only a facade made without one has none.
    WebSocketService *webSocketService() const { return m_webSocket; }
    // The router the transport feeds, whose events the facade carries on.
    UnifiedMessageRouter &router() const { return m_router; }
    // The media engine of calls. The first use after the facade knows the
    // user's id and name configures it with them (and the avatar).
    WebRTCService &webRtcService();
    // The same engine as it stands, configured or not: for attaching to it
    // without starting its media (GStreamer) yet.
    WebRTCService &webRtcServiceAsIs() const { return *m_webRtc; }
    // The signed-in user's call signalling, made on first use. Throws
    // std::logic_error while the facade knows no user id and name.
    SignalingService &signalingService();

    // Sets the facade up for a signed-in user, once until disconnect():
    // remembers who it is, replaces the subscriptions of an earlier sign-in
    // with new ones to the router's chat events and the transport's
    // connection status, and starts the push service.
    QCoro::Task<> initialize(QString token, QString avatar, QString userId, QString userName);
    // Opens the session's socket. Without `userName` the one stored before
    // is kept, and without any the user id stands in. A failure of the
    // transport's connect reaches the caller; a push alias that cannot be set
    // does not. Stops quietly when the facade is destroyed, or the session
    // ended, while it waits; so does disconnect().
    QCoro::Task<> connect(QString token, QString userId, std::optional<QString> userName = std::nullopt);
    // Ends the session's communication, in this order: status disconnected,
    // the socket closed, the call under way ended, the push badge reset and
    // the push registration cleaned up in the background, token and identity
    // forgotten, the signalling disposed, the media engine reset, the
    // initialised flag cleared. A failure of a torn-down part reaches the
    // caller, after the session has been forgotten all the same.
    QCoro::Task<> disconnect();
    // The end of the process: cancels the subscriptions, ends the signals and
    // disposes signalling, engine, push, transport and router.
    void dispose();

    // A return to the foreground reconnects a signed-in session whose socket is down.
    void didChangeAppLifecycleState(AppLifecycleState state);

signals:
    void changed();
    // The facade's status, only when it differs from the previous one.
    void onStatusChanged(CommunicationService::Status status);
    // The current call session. Nothing publishes here yet; the call layer
    // takes each event as a cue to look at the call state again.
    void onCallSession(const CallSession &session);
    // The router's chat events, each one event-loop turn after the router's.
    void onNewMessage(const MessageModel &message);
    void onConversationUpdate(const ConversationModel &conversation);
    // {"tempMessageId", "message"}
    void onMessageSent(const QJsonObject &event);
    void onMessageRecalled(const MessageModel &message);
    void onMessageDeleted(const QJsonObject &data);
    void onMessageError(const QJsonObject &data);
    void onSensitiveWarning(const QJsonObject &data);
    void onGroupMemberChange(const QJsonObject &data);

private:
    void setStatus(Status status);
    void setupRouterListeners();
    void setupWebSocketListeners();
    void disposeSignalingService();
    QCoro::Task<> cleanUpJPushForLogout();

    WebSocketService *m_webSocket = nullptr;
    JPushService &m_push;
    UnifiedMessageRouter &m_router;
    WebRTCService *m_webRtc;
    SignalingService *m_signaling = nullptr;
    // Owns the subscriptions of the current sign-in; deleting it cancels them
    // and drops the events they queued.
    QObject *m_subscriptions = nullptr;
    QMetaObject::Connection m_lifecycleConnection;
    Status m_status = Status::disconnected;
    bool m_streamsClosed = false;
    bool m_initialized = false;
    // Counts sign-outs: work started for an earlier session stops when it differs.
    quint64 m_session = 0;
    QString m_token;
    QString m_userId;
    QString m_userName;
    QString m_avatar;
};

// The facade's connection status.
using CommunicationStatus = CommunicationService::Status;
