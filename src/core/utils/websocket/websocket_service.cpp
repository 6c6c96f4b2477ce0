/*
 * Keeps one authenticated WebSocket session alive and connects it to the rest of the client. A
 * connect opens the socket, after which the heartbeat, the message subscription and a delayed
 * drain of the offline queue are started. Incoming text is split, opened if sealed, and passed to
 * the router, whose signals are forwarded to the event streams; outgoing frames are sealed and
 * written, or queued when there is no socket. Failures meet in handleConnectionError, which cleans
 * up and schedules the next attempt. The stored credentials and m_session decide whether a delayed
 * step may still act, since disconnect clears the first and increments the second.
 */
#include "core/utils/websocket/websocket_service.h"

#include "core/api/api_service.h"
#include "core/models/contact_request_model.h"
#include "core/models/conversation_info.h"
#include "core/models/conversation_model.h"
#include "core/models/message_model.h"
#include "core/services/unified_message_router.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/device_service.h"
#include "core/utils/error_text.h"
#include "core/utils/json_text.h"
#include "core/utils/logger.h"
#include "core/utils/text_error.h"
#include "core/utils/websocket/connectivity_source.h"
#include "core/utils/websocket/json_object_splitter.h"
#include "core/utils/websocket/lock_error.h"
#include "core/utils/websocket/network_info.h"
#include "core/utils/websocket/websocket_channel.h"
#include "core/utils/websocket/websocket_connection.h"
#include "core/utils/websocket/websocket_heartbeat.h"
#include "core/utils/websocket/websocket_message_queue.h"
#include "core/utils/websocket/websocket_network_monitor.h"
#include "core/utils/websocket/websocket_reconnect.h"
#include "core/utils/websocket/websocket_stream_controller.h"
#include "core/utils/websocket/websocket_stream_manager.h"
#include "features/webrtc/signal_message.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
const QString kWebSocketServiceTag = u"WebSocket"_s;
const QString kServiceTag = u"WebSocketService"_s;
// Written straight to the socket, never sealed: the server reads it before the
// session's keys are in use.
constexpr auto kForegroundFrame = R"({"type":"clientStatus","data":{"status":"foreground"}})";

// Makes an error readable for the log. Errors arrive either as plain text or as a map like the one
// handleAuthError builds, and a map converted with toString() would give an empty string.
QString describeVariant(const QVariant &error)
{
    if (error.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = error.toMap();
        return u"{type: %1, message: %2}"_s.arg(map.value(u"type"_s).toString(), map.value(u"message"_s).toString());
    }
    return error.toString();
}

// Matches errors by shape: a map whose type is "auth_failed". A plain string never matches, even
// if its text speaks of authentication.
bool isAuthFailure(const QVariant &error)
{
    return error.typeId() == QMetaType::QVariantMap && error.toMap().value(u"type"_s).toString() == u"auth_failed"_s;
}

// Runs a task nobody awaits; a failure ends up in the log, not in the event loop.
QCoro::Task<> detached(QCoro::Task<> task, QString context)
{
    try {
        // The task is a by-value parameter, so it lives in this coroutine's frame until it has
        // finished.
        co_await std::move(task);
    } catch (const std::exception &error) {
        Logger::warning(context + errorText(error), kServiceTag);
    }
}

// A free coroutine with by-value parameters, because a coroutine lambda would lose its captures
// once the lambda object is gone. If the service has been destroyed by the time it runs, it
// finishes without doing anything.
QCoro::Task<> attemptOf(QPointer<WebSocketService> service, std::function<QCoro::Task<>(WebSocketService &)> step)
{
    if (service) co_await step(*service);
}
} // namespace

// One outside subscriber of a stream, carried over when the streams are replaced.
struct WebSocketService::Subscription
{
    Stream stream;
    // Becomes null when the subscriber is destroyed; the entry is then skipped by attach and
    // removed at the next rebuild of the streams.
    QPointer<QObject> context;
    std::function<void(const QVariant &)> handler;
};

// Creates the collaborators as children of this service, except that without a supplied
// connectivity source it uses the process-wide monitor, which it does not own. The retry callback
// uses m_messageQueue itself, which works because it runs only when a retry falls due, after the
// member has been set.
WebSocketService::WebSocketService(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_api(dependencies.api)
    , m_encryption(dependencies.encryption)
    , m_router(UnifiedMessageRouter::instance())
    , m_timings(dependencies.timings)
    , m_connection(new WebSocketConnection(dependencies.api, dependencies.device, m_timings.transport,
                                           std::move(dependencies.channelFactory), this))
    , m_heartbeat(new WebSocketHeartbeat(m_timings.transport, this))
    , m_reconnect(new WebSocketReconnect(m_timings.transport, {}, this))
    , m_streamManager(std::make_unique<WebSocketStreamManager>())
    , m_messageQueue(new WebSocketMessageQueue(
          [this](const QJsonObject &frame) {
              Logger::info(u"Retrying message: "_s + WebSocketMessageQueue::tempMessageId(frame), kWebSocketServiceTag);
              // Not awaited: the queue holds its lock while it asks.
              detached(m_messageQueue->queueMessage(frame), u"Requeue failed: "_s);
          },
          [](const QString &id, int retries) {
              Logger::error(u"Message %1 failed after %2 retries"_s.arg(id).arg(retries), kWebSocketServiceTag);
          },
          m_timings.transport, {}, this))
    , m_networkMonitor(dependencies.connectivity
                           ? new WebSocketNetworkMonitor(dependencies.connectivity, m_timings.transport, this)
                           : &WebSocketNetworkMonitor::instance())
    , m_notifyTimer(new QTimer(this))
    , m_stableTimer(new QTimer(this))
    , m_applicationState(qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                             ? QGuiApplication::applicationState()
                             : Qt::ApplicationInactive)
{
    // Together with requestNotify, which restarts this timer, a burst of state changes ends in a
    // single changed() signal.
    m_notifyTimer->setSingleShot(true);
    m_notifyTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_notifyTimer, &QTimer::timeout, this, [this] {
        // Directly connected slots run inside this emit; an exception leaving it would reach the
        // Qt event loop, which does not support that.
        try {
            emit changed();
        } catch (const std::exception &error) {
            Logger::warning(u"Change listener failed: "_s + errorText(error), kServiceTag);
        }
    });
    m_stableTimer->setSingleShot(true);
    QObject::connect(m_stableTimer, &QTimer::timeout, this, &WebSocketService::onStable);
    // The connection closing its own socket (new credentials, a manual
    // reconnect, a cleanup) ends that socket's heartbeat: a ping into the
    // closed socket would read as a dead connection and tear down the next one.
    QObject::connect(m_connection, &WebSocketConnection::closingChannel, m_heartbeat,
                     &WebSocketHeartbeat::stopHeartbeat);

    // Done before the router is initialised, so that its signals already have somewhere to go.
    initStreamControllers();

    // Without a GUI application the cast gives null: no state changes are followed, and the stored
    // state stays inactive.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_lifecycleConnection = QObject::connect(application, &QGuiApplication::applicationStateChanged, this,
                                                 &WebSocketService::handleApplicationStateChanged);
    }

    m_router.initialize();

    // The process monitor has no removal and may outlive this service.
    const QPointer<WebSocketService> self(this);
    m_networkMonitor->addListener([self](NetworkStatus status, const NetworkInfo &info) {
        if (self) self->handleNetworkChange(status, info);
    });
    // The listener is added first, so no change reported after initialisation is missed. On a
    // shared monitor that was initialised earlier this call returns at once.
    detached(m_networkMonitor->initialize(), u"Network monitor failed: "_s);
}

WebSocketService::~WebSocketService()
{
    // The channel is shared and can outlive the service, while its handlers capture this, so they
    // are disconnected here.
    cancelSubscription();
}

WebSocketService &WebSocketService::instance()
{
    static WebSocketService service(Dependencies{.api = ApiService::instance(),
                                                 .device = DeviceService::instance(),
                                                 .encryption = EncryptionManager::instance()});
    return service;
}

// The controller belongs to m_streams and may be replaced by a later connect, so the pointer
// should not be kept. Outside code that wants to survive a replacement uses subscribe.
WebSocketStreamController *WebSocketService::stream(Stream stream) const
{
    return m_streams.at(std::size_t(stream)).get();
}

const WebSocketMessageQueue &WebSocketService::messageQueue() const
{
    return *m_messageQueue;
}

// The subscription is remembered as well as attached, so that initStreamControllers can attach it
// again to new controllers. It lasts as long as its context; with a null context the handler would
// never be connected.
void WebSocketService::subscribe(Stream stream, QObject *context, std::function<void(const QVariant &event)> handler)
{
    m_subscriptions.push_back({stream, context, std::move(handler)});
    attach(m_subscriptions.back());
}

void WebSocketService::attach(const Subscription &subscription)
{
    // The context is the receiver, so Qt drops the connection by itself when the subscriber is
    // destroyed.
    if (const auto &controller = m_streams.at(std::size_t(subscription.stream)); controller && subscription.context)
        QObject::connect(controller.get(), &WebSocketStreamController::eventAdded, subscription.context,
                         subscription.handler);
}

bool WebSocketService::isConnected() const
{
    return m_connection->isConnected();
}

bool WebSocketService::isConnecting() const
{
    return m_connection->isConnecting();
}

bool WebSocketService::isReconnecting() const
{
    return m_reconnect->isReconnecting();
}

int WebSocketService::reconnectAttempts() const
{
    return m_reconnect->attempts();
}

bool WebSocketService::isHeartbeatRunning() const
{
    return m_heartbeat->isRunning();
}

void WebSocketService::setHasActiveCall(bool active)
{
    if (m_hasActiveCall == active) return;
    m_hasActiveCall = active;
    Logger::info(u"hasActiveCall: "_s + (active ? u"true"_s : u"false"_s), kServiceTag);
}

void WebSocketService::add(Stream stream, const QVariant &event)
{
    if (const auto &controller = m_streams.at(std::size_t(stream))) m_streamManager->safeAdd(*controller, event);
}

// Builds the streams and their router connections, or leaves them alone if they are still usable.
// It runs in the constructor and again on connect, so it has to be harmless when repeated. A
// disposed stream manager must be replaced before the call, as connect does.
void WebSocketService::initStreamControllers()
{
    const auto isOpen = [this](Stream stream) {
        const auto &controller = m_streams.at(std::size_t(stream));
        return controller && !controller->isClosed();
    };
    // Two streams stand in for the whole set, because the controllers are always created together
    // in the loop below.
    if (!m_streamManager->isDisposed() && isOpen(Stream::messageSent) && isOpen(Stream::connectionStatus)) return;

    for (auto &controller : m_streams)
        controller = m_streamManager->createController();
    // New controllers start without connections, so the remembered subscribers are attached again,
    // after those whose context has died are dropped.
    std::erase_if(m_subscriptions, [](const Subscription &subscription) { return !subscription.context; });
    for (const Subscription &subscription : m_subscriptions)
        attach(subscription);

    // The subscriptions made for earlier streams end here: each router event
    // reaches each stream once.
    delete m_routerSubscriptions;
    m_routerSubscriptions = new QObject(this);
    QObject *context = m_routerSubscriptions;
    // Builds a handler for one stream. The inner lambda is generic, so it accepts whatever payload
    // type a router signal has and wraps it in a QVariant; the stream is captured by value because
    // the handler outlives this function.
    const auto forward = [this](Stream stream) {
        return [this, stream](const auto &value) { add(stream, QVariant::fromValue(value)); };
    };

    QObject::connect(&m_router, &UnifiedMessageRouter::onNewMessage, context, forward(Stream::newMessage));
    // Not a plain forward like its neighbours, because this event also has to stop the
    // acknowledgement timer in the queue.
    QObject::connect(&m_router, &UnifiedMessageRouter::onMessageSent, context, [this](const QJsonObject &event) {
        add(Stream::messageSent, QVariant::fromValue(event));
        // The acknowledgement: the frame of this id no longer waits.
        const QJsonValue id = event.value(u"tempMessageId"_s);
        if (id.isString())
            detached(m_messageQueue->removeMessageTimestamp(id.toString()), u"Acknowledgement failed: "_s);
    });
    QObject::connect(&m_router, &UnifiedMessageRouter::onMessageError, context, forward(Stream::messageError));
    QObject::connect(&m_router, &UnifiedMessageRouter::onGroupMemberChange, context,
                     forward(Stream::conversationMemberChange));
    QObject::connect(&m_router, &UnifiedMessageRouter::onConversationUpdate, context,
                     forward(Stream::conversationUpdate));
    QObject::connect(&m_router, &UnifiedMessageRouter::onConversationInfoUpdate, context,
                     forward(Stream::conversationInfoUpdate));
    QObject::connect(&m_router, &UnifiedMessageRouter::onFriendApply, context, forward(Stream::friendApply));
    QObject::connect(&m_router, &UnifiedMessageRouter::onFriendApplyHandled, context,
                     forward(Stream::friendApplyHandled));
    QObject::connect(&m_router, &UnifiedMessageRouter::onContactUpdate, context, forward(Stream::contactUpdate));
    QObject::connect(&m_router, &UnifiedMessageRouter::onConversationUnreadCountUpdate, context,
                     forward(Stream::conversationUnreadCountUpdate));
    QObject::connect(&m_router, &UnifiedMessageRouter::onMessageRead, context, forward(Stream::messageRead));
    QObject::connect(&m_router, &UnifiedMessageRouter::onSignalMessage, context, forward(Stream::signalMessage));
    // A pong arrives as an ordinary frame and passes through decoding and routing before it
    // reaches the heartbeat here.
    QObject::connect(&m_router, &UnifiedMessageRouter::onPongReceived, context, [this] { m_heartbeat->handlePong(); });
    QObject::connect(&m_router, &UnifiedMessageRouter::onPasswordReset, context, [this] {
        if (m_onPasswordReset) m_onPasswordReset();
    });
    QObject::connect(&m_router, &UnifiedMessageRouter::onKickOut, context, [this] {
        if (m_onKickOut) m_onKickOut();
    });
    // A missing or non-numeric code becomes 0 and a missing or non-string message becomes "Unknown
    // error", so handleAuthError gets usable values.
    QObject::connect(&m_router, &UnifiedMessageRouter::onAuthError, context, [this](const QJsonObject &error) {
        const QJsonValue message = error.value(u"message"_s);
        detached(handleAuthError(error.value(u"code"_s).toInt(0),
                                 message.isString() ? message.toString() : u"Unknown error"_s),
                 u"Authentication error handling failed: "_s);
    });
}

// Opens a session for these credentials. They are stored before the first wait, so if this attempt
// fails the scheduled ones can use them again. An exception from the connection passes on to the
// caller.
QCoro::Task<> WebSocketService::connect(QString token, QString userId)
{
    // Only the same user with the same token on a live socket counts as done; a renewed token goes
    // on to the connection again.
    if (m_connection->isConnected() && m_userId == userId && m_token == token) co_return;
    m_userId = userId;
    m_token = token;

    if (m_streamManager->isDisposed()) {
        Logger::warning(u"StreamManager was disposed, creating new one"_s, kServiceTag);
        m_streamManager = std::make_unique<WebSocketStreamManager>();
    }
    initStreamControllers();
    // disconnect leaves the queue refusing frames; without reopening it, frames sent while offline
    // would not be kept in the new session.
    if (m_messageQueue->isDisposed()) m_messageQueue->reopen();
    m_quality.recordConnectionStart();

    const QPointer<WebSocketService> self(this);
    // A snapshot that only disconnect can outdate. If it is 3 here and a sign-out raises m_session
    // to 4 while the socket opens, onConnected(3) closes that socket instead of using it.
    const quint64 session = m_session;
    WebSocketConnectionConfig config;
    config.userId = userId;
    config.token = token;
    config.onConnected = [self, session] {
        if (self) self->onConnected(session);
    };
    config.onError = [self](const QVariant &error) {
        // Not awaited: a chain of failed attempts runs as timers, not as recursion.
        if (self) detached(self->handleConnectionError(error), u"Connection error handling failed: "_s);
    };
    config.onStatus = [self](bool connected) {
        if (self) self->add(Stream::connectionStatus, connected);
    };
    config.onNotify = [self] {
        if (self) self->requestNotify();
    };
    co_await m_connection->connect(std::move(config));
}

// Brings a freshly opened socket into service. The checks come first, so that a stale or missing
// channel starts no timer, no heartbeat and no subscription.
void WebSocketService::onConnected(quint64 session)
{
    const std::shared_ptr<WebSocketChannel> channel = m_connection->channel();
    if (!channel) {
        Logger::warning(u"_onConnected but channel is null"_s, kServiceTag);
        return;
    }
    if (session != m_session) {
        // A sign-out came while this socket was opening; it must not bring the session back.
        Logger::warning(u"connected after disconnect, closing"_s, kServiceTag);
        detached(m_connection->cleanup(true), u"Closing a stale socket failed: "_s);
        return;
    }

    m_quality.recordConnectionEstablished();
    // The attempts start again only once this socket has proved itself: a
    // server that accepts and drops at once must still meet the limit.
    m_reconnect->cancelReconnect();
    // handleConnectionError stops this timer, so a drop before it fires keeps the count: if
    // attempt 3 connects and the socket falls at once, the next schedule is attempt 4, not 1.
    m_stableTimer->start(m_timings.transport.stableConnection);
    const QPointer<WebSocketService> self(this);
    // Held weakly, so the heartbeat callback does not keep an old channel alive. If that channel
    // is gone, lock() gives null and the comparison below still finds a difference.
    const std::weak_ptr<WebSocketChannel> beating = channel;
    m_heartbeat->startHeartbeat(channel, [self, beating](const QVariant &error) {
        if (!self) return;
        const std::shared_ptr<WebSocketChannel> current = self->m_connection->channel();
        if (!current || current != beating.lock()) {
            // A ping into a socket this side already let go of says nothing about the current one.
            Logger::warning(u"heartbeat error on a replaced socket ignored: "_s + describeVariant(error),
                            kWebSocketServiceTag);
            return;
        }
        detached(self->handleConnectionError(error), u"Connection error handling failed: "_s);
    });
    // Reported before listening starts, because listenMessages can deliver held frames or find the
    // socket already ended; a following false must not be overtaken by this true.
    add(Stream::connectionStatus, true);
    requestNotify();
    listenMessages(channel);

    // Checked again because listenMessages may just have discovered the end of the socket and
    // started its cleanup.
    if (m_connection->isConnected()) {
        try {
            channel->sendText(QString::fromLatin1(WebSocketHeartbeat::kPingFrame));
        } catch (const std::exception &error) {
            Logger::warning(u"activation ping failed: "_s + errorText(error), kWebSocketServiceTag);
        }
    }
    // With this as context the call is dropped if the service is destroyed first. The socket may
    // also be gone by then, which drainQueue checks for itself.
    QTimer::singleShot(m_timings.queueDrainDelay, Qt::PreciseTimer, this,
                       [this] { detached(drainQueue(), u"Sending queued messages failed: "_s); });
}

void WebSocketService::onStable()
{
    // Not all paths that close a socket stop the timer; reconnectWith, for one, leaves it running.
    // Without this check it could reset the count while nothing is connected.
    if (!m_connection->isConnected()) return;
    Logger::info(u"connection stable, reconnect attempts start again"_s, kWebSocketServiceTag);
    m_reconnect->resetReconnectAttempts();
}

// Sends what piled up while offline, one frame after another in queue order. Without a connection
// it returns before taking anything out, so the frames stay for the next connect.
QCoro::Task<> WebSocketService::drainQueue()
{
    if (!m_connection->isConnected() || !m_connection->channel()) co_return;
    const QPointer<WebSocketService> self(this);
    // From here on this coroutine holds the frames taken out of the queue. If the socket drops
    // halfway, sendMessage puts each remaining one back.
    const QueuedMessages queued = co_await m_messageQueue->getQueuedMessagesWithSize();
    if (!self) co_return;
    if (!queued.messages.isEmpty())
        Logger::info(u"sending %1 queued messages"_s.arg(queued.messages.size()), kWebSocketServiceTag);
    for (const QJsonObject &frame : queued.messages) {
        // The error is kept and logged after the handler, and the loop goes on, so one bad frame
        // does not hold up those behind it.
        std::optional<QString> failure;
        try {
            co_await sendMessage(frame);
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
        if (!self) co_return;
        if (failure) Logger::warning(u"failed to send queued message: "_s + *failure, kWebSocketServiceTag);
    }
}

// Subscribes to a channel's text, error and end. At most one subscription is active: the same
// channel is not subscribed twice, and a different one first ends the previous subscription.
void WebSocketService::listenMessages(const std::shared_ptr<WebSocketChannel> &channel)
{
    if (!channel) return;
    if (m_channelSubscription && m_listenedChannel.lock() == channel) {
        Logger::warning(u"already listening to this channel"_s, kServiceTag);
        return;
    }
    cancelSubscription();
    m_listenedChannel = channel;
    // A separate context object groups the three handlers, so that cancelSubscription can remove
    // them together.
    m_channelSubscription = new QObject(this);
    QObject *context = m_channelSubscription;
    QObject::connect(channel.get(), &WebSocketChannel::textMessageReceived, context,
                     [this](const QString &text) { processWebSocketMessage(text); });
    // Either end stops the subscription: an error is not followed by its close.
    QObject::connect(channel.get(), &WebSocketChannel::errorOccurred, context, [this](const QString &error) {
        cancelSubscription();
        // handleConnectionError reports both the error and the status itself, so only the expected
        // end has to add the status here.
        if (isUnexpectedEnd())
            detached(handleConnectionError(error), u"Connection error handling failed: "_s);
        else
            add(Stream::connectionStatus, false);
    });
    // Shared by the finished signal and by the check at the end of this function for a channel
    // that had finished earlier.
    const auto onEnd = [this] {
        cancelSubscription();
        if (isUnexpectedEnd())
            detached(handleConnectionError(u"Connection closed"_s), u"Connection error handling failed: "_s);
    };
    QObject::connect(channel.get(), &WebSocketChannel::finished, context, onEnd);
    // Frames the server sent before this point were held by the channel and come now, in order.
    channel->listen();
    // A socket that ended before it was listened to has no end left to report.
    if (m_channelSubscription == context && channel->isFinished()) onEnd();
}

bool WebSocketService::isUnexpectedEnd() const
{
    // A socket that ends while the connection closes it (a cleanup, a reconnect,
    // new credentials) is no connection error: reporting it would schedule a
    // reconnect, or tear down the socket that replaces it.
    return m_connection->isConnected() && !m_connection->isClosing();
}

// Ends the current subscription and can be called repeatedly. The member is emptied before
// anything else, so a nested call finds nothing left to do.
void WebSocketService::cancelSubscription()
{
    QObject *context = std::exchange(m_channelSubscription, nullptr);
    if (context) {
        // deleteLater leaves the context alive until the event loop runs again; without an
        // immediate disconnect it would still receive signals in the meantime.
        if (const std::shared_ptr<WebSocketChannel> channel = m_listenedChannel.lock())
            QObject::disconnect(channel.get(), nullptr, context, nullptr);
        // Later: this may run inside one of the context's own slots.
        context->deleteLater();
    }
    m_listenedChannel.reset();
}

// Takes one text message from the socket to the router. Once the keys are ready, the glued objects
// in it are handled separately, so an undecodable piece or a failing one does not stop the rest.
void WebSocketService::processWebSocketMessage(const QString &text)
{
    if (!m_encryption.keysReady()) {
        // Plain before the keys: the router splits glued objects itself.
        m_router.routeRawMessage(text);
        return;
    }
    for (const JsonObjectSplitter::Piece &piece : JsonObjectSplitter::split(text)) {
        if (!piece.object) {
            Logger::warning(u"Failed to decode partial message: "_s + piece.text.left(100), kWebSocketServiceTag);
            continue;
        }
        const QJsonObject &object = *piece.object;
        try {
            // A key holding JSON null counts as missing, just like an absent one.
            const auto present = [&object](const QString &key) {
                const QJsonValue value = object.value(key);
                return !value.isUndefined() && !value.isNull();
            };
            // All three keys are needed to recognise a sealed frame, since plain frames have
            // "data" too: {"type": ..., "data": ...} without signature and timestamp is routed as
            // it is.
            if (present(u"data"_s) && present(u"signature"_s) && present(u"timestamp"_s)) {
                // A sealed frame that does not open is dropped; the manager logs why.
                const std::optional<QJsonValue> opened = m_encryption.decryptResponse(object);
                if (!opened) continue;
                // Decoded already: routed as it is, not written out and read again.
                if (opened->isString())
                    m_router.routeRawMessage(opened->toString());
                else if (opened->isObject())
                    m_router.routeMessage(opened->toObject());
            } else {
                m_router.routeMessage(object);
            }
        } catch (const std::exception &error) {
            Logger::warning(u"error processing message: "_s + errorText(error), kWebSocketServiceTag);
            m_router.routeMessage(object);
        }
    }
}

// Writes the frame or keeps it: without a socket, or when the write throws, it goes into the queue
// and the call still ends normally. A caller therefore cannot take completion as proof of sending.
QCoro::Task<> WebSocketService::sendMessage(QJsonObject frame)
{
    const QPointer<WebSocketService> self(this);
    co_await m_messageQueue->cleanupExpiredMessages();
    if (!self) co_return;
    // Fetched after the wait, because the connection may have changed during it. The shared
    // pointer keeps this channel alive for the rest of the call.
    const std::shared_ptr<WebSocketChannel> channel = m_connection->channel();
    if (!m_connection->isConnected() || !channel) {
        co_await m_messageQueue->queueMessage(frame);
        co_return;
    }

    // C++ does not allow co_await inside a catch handler, so the failure is noted there and the
    // frame is queued after the block.
    std::optional<QString> failure;
    try {
        // Only this text is sealed; the frame stays plain, so a queued one is sealed afresh with
        // the keys in use when it is finally written.
        QString text = QString::fromUtf8(JsonText::compact(frame));
        if (m_encryption.keysReady()) {
            // Plain when sealing fails: the server reads both.
            if (std::optional<QString> sealed = m_encryption.encryptWebSocketMessage(text)) text = std::move(*sealed);
        }
        channel->sendText(text);
        m_quality.recordMessageSent();
        // Chat messages carry their temporary id inside "data"; the queue reads both places.
        const QString id = WebSocketMessageQueue::tempMessageId(frame);
        // Recorded only after the write, because this starts the wait for the acknowledgement.
        // Frames without a temporary id are sent without being tracked.
        if (!id.isEmpty()) co_await m_messageQueue->recordMessageTimestamp(id);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self || !failure) co_return;
    Logger::error(u"error sending message: "_s + *failure, kWebSocketServiceTag);
    m_quality.recordMessageLoss();
    co_await m_messageQueue->queueMessage(frame);
}

// The meeting point for failed connects, dead heartbeats and sockets that end unexpectedly. It
// closes what is left, informs the streams, and then either signs out, stops for lack of
// credentials, or schedules another attempt.
QCoro::Task<> WebSocketService::handleConnectionError(QVariant error)
{
    const QPointer<WebSocketService> self(this);
    Logger::error(u"connection error: "_s + describeVariant(error), kWebSocketServiceTag);
    try {
        co_await m_connection->cleanup(true);
    } catch (const LockError &lockError) {
        Logger::warning(u"cleanup after error: "_s + lockError.message(), kWebSocketServiceTag);
    }
    if (!self) co_return;
    // Otherwise the timer of the dead socket could fire during the next one and reset the attempt
    // count too early.
    m_stableTimer->stop();
    m_heartbeat->cleanup();
    add(Stream::connectionError, error);
    add(Stream::connectionStatus, false);

    if (isAuthFailure(error)) {
        // The server no longer accepts this session: sign out, never retry.
        if (m_onKickOut) m_onKickOut();
        co_return;
    }
    // disconnect clears both values, so an error that arrives after a sign-out ends here and does
    // not revive the session.
    if (m_userId.isEmpty() || m_token.isEmpty()) {
        Logger::warning(u"reconnect skipped: no credentials"_s, kWebSocketServiceTag);
        co_return;
    }
    // The first two callbacks only announce that the reconnect state has changed. The third runs
    // connect again, whose onError leads back to this function, so a failure schedules the next
    // attempt until the limit is reached.
    m_reconnect->scheduleReconnect(
        [self] {
            if (self) self->requestNotify();
        },
        [self] {
            if (self) self->requestNotify();
        },
        [self] { return attemptOf(self, [](WebSocketService &service) { return service.runScheduledAttempt(); }); });
}

QCoro::Task<> WebSocketService::runScheduledAttempt()
{
    // Time has passed since the attempt was scheduled, and a sign-out may have cleared the
    // credentials in between.
    if (m_userId.isEmpty() || m_token.isEmpty()) {
        Logger::warning(u"reconnect cancelled: credentials cleared during reconnect wait"_s, kWebSocketServiceTag);
        co_return;
    }
    // Goes straight to connect and not through reconnect(), which would reset the count and so
    // defeat the limit.
    co_await connect(m_token, m_userId);
}

// Handles a refusal the server sends as a message. Unlike handleConnectionError it schedules
// nothing and cancels a pending attempt, since repeating refused credentials would not help. After
// the final wait no member is used, so no further check of self is needed.
QCoro::Task<> WebSocketService::handleAuthError(int code, QString message)
{
    const QPointer<WebSocketService> self(this);
    Logger::error(u"Authentication error: code=%1, message=%2"_s.arg(code).arg(message), kWebSocketServiceTag);
    try {
        co_await m_connection->cleanup(true);
    } catch (const LockError &lockError) {
        Logger::warning(u"cleanup after authentication error: "_s + lockError.message(), kWebSocketServiceTag);
    }
    if (!self) co_return;
    m_stableTimer->stop();
    m_heartbeat->cleanup();
    m_reconnect->cancelReconnect();

    // This is the shape isAuthFailure recognises, so stream subscribers can tell a refusal from a
    // plain connection error, which carries text.
    QVariantMap refusal;
    refusal.insert(u"type"_s, u"auth_failed"_s);
    refusal.insert(u"code"_s, code);
    refusal.insert(u"message"_s, message);
    add(Stream::connectionError, refusal);
    add(Stream::connectionStatus, false);

    // The shell decides: a silent sign-in and a new connect, or a sign-out.
    if (m_onAuthFailed)
        co_await m_onAuthFailed();
    else if (m_onKickOut)
        m_onKickOut();
}

QCoro::Task<> WebSocketService::reconnect()
{
    co_await reconnectWith(true);
}

// Closes the present socket and connects again. A manual reconnect resets the attempt count; the
// return to the foreground passes false, so that switching windows cannot get round the limit.
QCoro::Task<> WebSocketService::reconnectWith(bool resetAttempts)
{
    if (m_userId.isEmpty() || m_token.isEmpty()) {
        // Both values are taken together or not at all, so a user id is not combined with a token
        // from elsewhere. This also lets a reconnect work after disconnect has cleared the stored
        // pair.
        if (!m_api.userId().isEmpty() && !m_api.token().isEmpty()) {
            m_userId = m_api.userId();
            m_token = m_api.token();
        }
    }
    if (m_userId.isEmpty() || m_token.isEmpty()) {
        Logger::warning(u"reconnect skipped: still missing userId or token"_s, kWebSocketServiceTag);
        co_return;
    }

    const QPointer<WebSocketService> self(this);
    const quint64 session = m_session;
    try {
        co_await m_connection->cleanup();
    } catch (const LockError &error) {
        Logger::warning(u"reconnect: "_s + error.message(), kWebSocketServiceTag);
        // Gives up here, unlike the error handlers, because the old socket may not have been
        // closed.
        co_return;
    }
    if (!self) co_return;
    // The wait gave other code a chance to run; starting a second connect now would compete with
    // the one already under way.
    if (m_connection->isConnected() || m_connection->isConnecting() || m_connection->isClosing()) {
        Logger::info(u"reconnect: another connect started meanwhile"_s, kWebSocketServiceTag);
        co_return;
    }
    // Looking at the credentials alone is not enough: a sign-out followed by a new sign-in fills
    // them again, but the session number has moved on.
    if (session != m_session || m_userId.isEmpty() || m_token.isEmpty()) {
        Logger::warning(u"reconnect cancelled: credentials cleared during reconnect wait"_s, kWebSocketServiceTag);
        co_return;
    }
    m_quality.recordConnectionStart();
    m_quality.recordReconnection();
    if (resetAttempts) m_reconnect->resetReconnectAttempts();
    co_await connect(m_token, m_userId);
}

// Ends the session: closes the socket, stops the timers, empties the queue and announces the
// state. A LockError while closing does not cut this short; it is thrown again at the very end.
QCoro::Task<> WebSocketService::disconnect()
{
    const QPointer<WebSocketService> self(this);
    // Forgotten first: whatever fires while the socket closes (a scheduled
    // attempt, a reconnect in flight) finds no session to bring back.
    ++m_session;
    m_userId.clear();
    m_token.clear();
    // Done before closing, so that the end of this socket does not reach the handlers that would
    // report a connection error.
    cancelSubscription();

    std::optional<LockError> failure;
    try {
        co_await m_connection->disconnect();
    } catch (const LockError &error) {
        Logger::warning(u"disconnect: "_s + error.message() + u", ending the session anyway"_s, kWebSocketServiceTag);
        failure = error;
    }
    if (!self) co_return;
    m_stableTimer->stop();
    m_heartbeat->stopHeartbeat();
    m_reconnect->cancelReconnect();
    // Frames left over from this session must not go out under the next sign-in. The queue refuses
    // new ones until connect reopens it.
    co_await m_messageQueue->cleanup();
    if (!self) co_return;
    add(Stream::connectionStatus, false);
    requestNotify();
    // By now the teardown is complete, so the caller learns of the failure without being left with
    // a half-ended session.
    if (failure) throw *failure;
}

// Final shutdown without waiting: disconnect runs until its first suspension and finishes later by
// itself, with a failure going to the log.
void WebSocketService::dispose()
{
    // Cut first, so that a return to the foreground can no longer start a reconnect.
    QObject::disconnect(m_lifecycleConnection);
    m_notifyTimer->stop();
    m_streamManager->closeAll();
    detached(disconnect(), u"disconnect on dispose: "_s);
    m_notifierEnded = true;
}

void WebSocketService::requestNotify()
{
    if (m_notifierEnded) return;
    // Restarts a running timer, so changed() comes once the debounce time has passed without a
    // further request.
    m_notifyTimer->start(m_timings.notifyDebounce);
}

void WebSocketService::handleApplicationStateChanged(Qt::ApplicationState state)
{
    // Stored before the early return, so the next event is compared with the true previous state.
    // Inactive to active goes on, while active to active returns.
    const Qt::ApplicationState previous = std::exchange(m_applicationState, state);
    try {
        // Only a return to the foreground matters: the desktop client keeps
        // its socket in every other state. A desktop reports each window
        // focus-in as active again; that is no return.
        if (state != Qt::ApplicationActive || previous == Qt::ApplicationActive) return;
        if (const std::shared_ptr<WebSocketChannel> channel = m_connection->channel();
            m_connection->isConnected() && channel) {
            try {
                channel->sendText(QString::fromLatin1(kForegroundFrame));
            } catch (const std::exception &error) {
                Logger::warning(u"clientStatus failed: "_s + errorText(error), kServiceTag);
            }
        }
        // A connect, a close or a scheduled attempt already under way is left
        // to finish; the attempt count stays, so the limit still holds.
        const bool busy = m_connection->isConnected() || m_connection->isConnecting() || m_connection->isClosing() ||
                          m_reconnect->isReconnecting();
        // Typical case: the attempts ran out while the window was in the background, so no timer
        // is left to bring the socket back.
        if (!busy) detached(reconnectWith(false), u"reconnect on resume failed: "_s);
        requestNotify();
    } catch (const std::exception &error) {
        Logger::warning(u"Error handling lifecycle state %1: %2"_s.arg(int(state)).arg(errorText(error)), kServiceTag);
    }
}

// Chooses the reaction to a network transition: a changed kind replaces the socket, a loss only
// logs, and a restored network connects at once without waiting for a scheduled attempt.
void WebSocketService::handleNetworkChange(NetworkStatus status, const NetworkInfo &info)
{
    switch (status) {
    case NetworkStatus::typeChanged:
        // A TCP connection does not move to another network interface, so even a socket that still
        // looks connected is replaced. With none open or opening there is nothing to replace.
        if (m_connection->isConnected() || m_connection->isConnecting()) {
            Logger::info(u"network changed to "_s + info.toString() + u", reconnecting"_s, kServiceTag);
            detached(forceReconnect(), u"Force reconnect failed: "_s);
        }
        break;
    case NetworkStatus::disconnected:
        Logger::warning(u"network lost, waiting for it to come back"_s, kServiceTag);
        break;
    case NetworkStatus::restored:
        // A socket that survived the interruption is kept.
        if (!m_connection->isConnected()) detached(quickReconnect(), u"Quick reconnect failed: "_s);
        break;
    }
}

// Tears down the socket and connects again immediately. If the cleanup throws, nothing below runs
// and the failure ends in the caller's log.
QCoro::Task<> WebSocketService::forceReconnect()
{
    const QPointer<WebSocketService> self(this);
    co_await m_connection->cleanup(true);
    if (!self) co_return;
    m_stableTimer->stop();
    m_heartbeat->cleanup();
    // A new network starts with a full set of attempts; this also clears the reconnecting flag, so
    // an attempt still pending on the timer fires without effect.
    m_reconnect->resetReconnectAttempts();
    add(Stream::connectionStatus, false);
    co_await quickReconnect();
}

// Connects at once with the stored credentials. An exception is logged here and not passed on, and
// only local variables are used after the wait, so no guard for a destroyed service is needed.
QCoro::Task<> WebSocketService::quickReconnect()
{
    if (m_userId.isEmpty() || m_token.isEmpty()) {
        Logger::warning(u"quick reconnect skipped: credentials are empty"_s, kServiceTag);
        co_return;
    }
    // A monotonic timer, so a change of the system clock during the connect does not distort the
    // logged duration.
    QElapsedTimer clock;
    clock.start();
    std::optional<QString> failure;
    try {
        co_await connect(m_token, m_userId);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (failure)
        Logger::warning(u"quick reconnect failed: "_s + *failure, kServiceTag);
    else
        Logger::info(u"quick reconnect took %1 ms"_s.arg(clock.elapsed()), kServiceTag);
}
