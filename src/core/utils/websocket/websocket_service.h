#pragma once

#include "core/utils/websocket/websocket_connection_quality.h"
#include "core/utils/websocket/websocket_service_timings.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class ApiService;
class ConnectivitySource;
class DeviceService;
class EncryptionManager;
class QTimer;
class UnifiedMessageRouter;
class WebSocketChannel;
class WebSocketConnection;
class WebSocketHeartbeat;
class WebSocketMessageQueue;
class WebSocketNetworkMonitor;
class WebSocketReconnect;
class WebSocketStreamController;
class WebSocketStreamManager;
enum class NetworkStatus;
struct NetworkInfo;

// The one WebSocket a signed-in client keeps to its server. It opens the
// socket with the session's credentials, keeps it alive and brings it back,
// holds frames while it is down, seals and opens frames, and hands every
// inbound frame to the UnifiedMessageRouter, whose events it republishes on
// its streams. Refusals of the session go to the shell's three handlers.
// changed() tells connection views to redraw, at most once per debounce.
class WebSocketService : public QObject
{
    Q_OBJECT
public:
    using ChannelFactory = std::function<std::shared_ptr<WebSocketChannel>()>;

    // Everything the service reaches outside itself; the process instance uses
    // the process services, a native channel and the platform's connectivity.
    struct Dependencies
    {
        ApiService &api;
        DeviceService &device;
        EncryptionManager &encryption;
        WebSocketServiceTimings timings = {};
        ChannelFactory channelFactory = {};
        // A monitor of the service's own over this source; null: the process monitor.
        std::shared_ptr<ConnectivitySource> connectivity = {};
    };

    // The broadcast streams, in creation order.
    enum class Stream {
        messageSent,
        messageError,
        newMessage,
        connectionStatus,
        conversationMemberChange,
        conversationUpdate,
        conversationInfoUpdate,
        friendApply,
        friendApplyHandled,
        contactUpdate,
        conversationUnreadCountUpdate,
        messageRead,
        connectionError,
        signalMessage,
    };
    static constexpr int kStreamCount = 14;

    explicit WebSocketService(Dependencies dependencies, QObject *parent = nullptr);
    ~WebSocketService() override;

    // The process instance, created on first use and never replaced.
    static WebSocketService &instance();

    QCoro::Task<> connect(QString token, QString userId);
    // Ends the socket and forgets the credentials. Throws LockError when the
    // connection's lock is not granted in time, after the session has been
    // ended on this side all the same.
    QCoro::Task<> disconnect();
    // With the stored credentials, or the REST client's when none are stored.
    QCoro::Task<> reconnect();
    // Sends the frame, or keeps it for the next connection; never throws.
    QCoro::Task<> sendMessage(QJsonObject frame);
    // Closes the streams and disconnects; safe to call again.
    void dispose();

    // Events arrive as eventAdded(QVariant) after the step that produced them.
    // A connect after dispose() replaces the streams: whoever must keep
    // hearing them subscribes instead.
    WebSocketStreamController *stream(Stream stream) const;
    // Calls `handler` with every event of `stream`, on the streams of today
    // and on those a later connect makes, until `context` is destroyed.
    void subscribe(Stream stream, QObject *context, std::function<void(const QVariant &event)> handler);
    WebSocketStreamController *onMessageSent() const { return stream(Stream::messageSent); }
    WebSocketStreamController *onMessageError() const { return stream(Stream::messageError); }
    WebSocketStreamController *onNewMessage() const { return stream(Stream::newMessage); }
    // bool: connected or not.
    WebSocketStreamController *onConnectionStatus() const { return stream(Stream::connectionStatus); }
    WebSocketStreamController *onConversationMemberChange() const { return stream(Stream::conversationMemberChange); }
    WebSocketStreamController *onConversationUpdate() const { return stream(Stream::conversationUpdate); }
    WebSocketStreamController *onConversationInfoUpdate() const { return stream(Stream::conversationInfoUpdate); }
    WebSocketStreamController *onFriendApply() const { return stream(Stream::friendApply); }
    WebSocketStreamController *onFriendApplyHandled() const { return stream(Stream::friendApplyHandled); }
    WebSocketStreamController *onContactUpdate() const { return stream(Stream::contactUpdate); }
    WebSocketStreamController *onConversationUnreadCountUpdate() const
    {
        return stream(Stream::conversationUnreadCountUpdate);
    }
    WebSocketStreamController *onMessageRead() const { return stream(Stream::messageRead); }
    // The error text, or the map {"type": "auth_failed", ...}.
    WebSocketStreamController *onConnectionError() const { return stream(Stream::connectionError); }
    WebSocketStreamController *onSignalMessage() const { return stream(Stream::signalMessage); }

    // The shell's handlers: a forced sign-out, a password reset, and a
    // refused session that may be recovered by signing in again.
    void setOnKickOut(std::function<void()> handler) { m_onKickOut = std::move(handler); }
    void setOnPasswordReset(std::function<void()> handler) { m_onPasswordReset = std::move(handler); }
    void setOnAuthFailed(std::function<QCoro::Task<>()> handler) { m_onAuthFailed = std::move(handler); }

    // Set by the call layer while a call runs; only kept and logged here.
    bool hasActiveCall() const { return m_hasActiveCall; }
    void setHasActiveCall(bool active);

    bool isConnected() const;
    bool isConnecting() const;
    bool isReconnecting() const;
    // Automatic attempts spent since a socket last stayed up for the stable time.
    int reconnectAttempts() const;
    bool isHeartbeatRunning() const;
    const QString &userId() const { return m_userId; }
    const WebSocketConnectionQuality &quality() const { return m_quality; }
    const WebSocketMessageQueue &messageQueue() const;

    // The application's lifecycle; connected to QGuiApplication when there is one.
    // Only a return to the foreground from another state acts.
    void handleApplicationStateChanged(Qt::ApplicationState state);

signals:
    // The connection state changed (debounced).
    void changed();

private:
    struct Subscription;

    void initStreamControllers();
    void attach(const Subscription &subscription);
    void add(Stream stream, const QVariant &event);
    void requestNotify();

    void onConnected(quint64 session);
    void onStable();
    QCoro::Task<> drainQueue();
    void listenMessages(const std::shared_ptr<WebSocketChannel> &channel);
    void cancelSubscription();
    bool isUnexpectedEnd() const;
    void processWebSocketMessage(const QString &text);

    QCoro::Task<> handleConnectionError(QVariant error);
    QCoro::Task<> reconnectWith(bool resetAttempts);
    QCoro::Task<> runScheduledAttempt();
    QCoro::Task<> handleAuthError(int code, QString message);
    void handleNetworkChange(NetworkStatus status, const NetworkInfo &info);
    QCoro::Task<> forceReconnect();
    QCoro::Task<> quickReconnect();

    ApiService &m_api;
    EncryptionManager &m_encryption;
    UnifiedMessageRouter &m_router;
    WebSocketServiceTimings m_timings;

    WebSocketConnection *m_connection;
    WebSocketHeartbeat *m_heartbeat;
    WebSocketReconnect *m_reconnect;
    WebSocketConnectionQuality m_quality;
    std::unique_ptr<WebSocketStreamManager> m_streamManager;
    std::array<std::shared_ptr<WebSocketStreamController>, kStreamCount> m_streams;
    // Context of the subscriptions to the router; replaced with the streams.
    QObject *m_routerSubscriptions = nullptr;
    // Outside subscribers, carried over to the streams that replace these.
    std::vector<Subscription> m_subscriptions;
    WebSocketMessageQueue *m_messageQueue;
    WebSocketNetworkMonitor *m_networkMonitor;

    QString m_userId;
    QString m_token;
    // Counts sign-outs: work started for an earlier session stops when it differs.
    quint64 m_session = 0;

    std::function<void()> m_onKickOut;
    std::function<void()> m_onPasswordReset;
    std::function<QCoro::Task<>()> m_onAuthFailed;

    // Context of the subscription to the current channel, and that channel.
    QObject *m_channelSubscription = nullptr;
    std::weak_ptr<WebSocketChannel> m_listenedChannel;

    QTimer *m_notifyTimer;
    // Runs while a fresh socket has not yet stayed up for the stable time.
    QTimer *m_stableTimer;
    Qt::ApplicationState m_applicationState;
    QMetaObject::Connection m_lifecycleConnection;
    bool m_hasActiveCall = false;
    bool m_notifierEnded = false;
};
