/*
 * Joins the socket, the push wrapper, the message router, the WebRTC engine and call signalling
 * into one session for the signed-in user. initialize() stores the user and wires the router's
 * events and the socket's status to this object's own signals; connect() opens the socket and sets
 * the push alias. The user's id and name also gate the engine's configuration and the creation of
 * the signalling object. disconnect() ends a session so that another can follow, while dispose()
 * also shuts the parts down and silences the signals. A session counter lets initialize() and
 * connect() notice a sign-out that happened while they waited.
 */
#include "core/services/communication_service.h"

#include "core/models/conversation_model.h"
#include "core/models/message_model.h"
#include "core/services/jpush_service.h"
#include "core/services/unified_message_router.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/webrtc/call_session.h"
#include "features/webrtc/ice_server_config.h"
#include "features/webrtc/signaling_service.h"
#include "features/webrtc/webrtc_service.h"

#include <QGuiApplication>
#include <QMetaEnum>
#include <QPointer>
#include <QVariant>

#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
const auto kCommunicationServiceTag = u"CommunicationService"_s;

QString statusText(CommunicationService::Status status)
{
    // Gives the enumerator's own name, for example "CommunicationStatus.connected".
    return u"CommunicationStatus."_s +
           QString::fromLatin1(QMetaEnum::fromType<CommunicationService::Status>().valueToKey(int(status)));
}
} // namespace

CommunicationService::CommunicationService(WebSocketService *webSocket, QObject *parent)
    : CommunicationService(Dependencies{.transport = webSocket}, parent)
{
}

// Parts left null are filled in: push and router fall back to the process instances, and the
// engine to a new one owned by this object. The transport has no fallback, so the other methods
// must allow for it being null.
CommunicationService::CommunicationService(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_webSocket(dependencies.transport)
    , m_push(dependencies.push ? *dependencies.push : JPushService::instance())
    , m_router(dependencies.router ? *dependencies.router : UnifiedMessageRouter::instance())
    , m_webRtc(dependencies.engine ? dependencies.engine : new WebRTCService(this))
{
    // The cast gives null when the program runs without a QGuiApplication; there are then no state
    // changes to follow. The connection is kept so that dispose() can cut it.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_lifecycleConnection = QObject::connect(
            application, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { didChangeAppLifecycleState(appLifecycleStateFrom(state)); });
    }
}

CommunicationService::~CommunicationService() = default;

CommunicationService &CommunicationService::instance()
{
    static CommunicationService service(&WebSocketService::instance());
    return service;
}

bool CommunicationService::isConnected() const
{
    return m_webSocket && m_webSocket->isConnected();
}

WebRTCService &CommunicationService::webRtcService()
{
    // The user becomes known only through initialize() or connect(), so configuring waits until
    // the engine is asked for. Before that the engine is returned unconfigured rather than
    // refused.
    if (!m_webRtc->isConfigured() && !m_userId.isEmpty() && !m_userName.isEmpty())
        m_webRtc->configure(IceServerConfig::defaultConfig(), m_avatar, m_userId, m_userName);
    return *m_webRtc;
}

SignalingService &CommunicationService::signalingService()
{
    // Over the facade's own transport: the signals travel on the session's socket.
    if (!m_signaling && !m_userId.isEmpty() && !m_userName.isEmpty())
        m_signaling = m_webSocket ? new SignalingService(m_userId, m_router, m_webSocket, CallTimings{}, this)
                                  : new SignalingService(m_userId, m_router, this);
    // Unlike the engine, signalling cannot exist without a user, so asking too early throws. Once
    // made, the object is kept until disconnect() or dispose() deletes it.
    if (!m_signaling) throw std::logic_error("no signed-in user for call signalling");
    return *m_signaling;
}

void CommunicationService::setStatus(Status status)
{
    // The same state can be reported twice, once by the socket's status stream and once by
    // connect() itself. Only the first report reaches the listeners.
    if (status == m_status) return;
    m_status = status;
    // After dispose() the new value is still stored, but it is neither logged nor announced.
    if (m_streamsClosed) return;
    Logger::info(u"[CommunicationService] Status changed: "_s + statusText(status), kCommunicationServiceTag);
    emit onStatusChanged(status);
}

QCoro::Task<> CommunicationService::initialize(QString token, QString avatar, QString userId, QString userName)
{
    Logger::info(u"[CommunicationService] initialize called"_s, kCommunicationServiceTag);
    if (m_initialized) {
        Logger::info(u"[CommunicationService] already initialized"_s, kCommunicationServiceTag);
        co_return;
    }
    // Stored before the first wait, so webRtcService() and signalingService() can already serve
    // this user while push is still being set up.
    m_userId = std::move(userId);
    m_userName = std::move(userName);
    m_token = std::move(token);
    m_avatar = std::move(avatar);

    // A sign-in after a sign-out in the same process hears each event once.
    delete m_subscriptions;
    // Serves as the context object of the router connections: deleting it removes them together
    // with queued events not yet delivered.
    m_subscriptions = new QObject(this);
    setupRouterListeners();
    setupWebSocketListeners();
    // Comes after the listeners are connected, so that events the router raises from here on are
    // relayed.
    m_router.initialize();

    const QPointer<CommunicationService> self(this);
    // disconnect() raises the counter. If it is 4 here and a sign-out makes it 5 during the wait,
    // this call stops and m_initialized stays false.
    const quint64 session = m_session;
    co_await m_push.initialize();
    if (!self || session != m_session) co_return;
    m_push.setNotificationOpenedCallback(
        [](const std::optional<QString> &conversationId, const std::optional<QString> &messageId) {
            Logger::info(u"[CommunicationService] Notification opened: conversationId="_s +
                             conversationId.value_or(u"null"_s) + u", messageId="_s + messageId.value_or(u"null"_s),
                         kCommunicationServiceTag);
        });
    // Set last. If push set-up throws, the flag stays false and a later initialize() goes through
    // all the steps again.
    m_initialized = true;
    Logger::info(u"[CommunicationService] initialized successfully"_s, kCommunicationServiceTag);
}

void CommunicationService::setupRouterListeners()
{
    // Queued: each event reaches the facade's listeners one turn after the router's.
    const auto relay = [this](auto signal, auto facadeSignal) {
        QObject::connect(
            &m_router, signal, m_subscriptions,
            [this, facadeSignal](const auto &event) {
                // Tested on delivery rather than when queuing, since dispose() may run in between.
                // The generic lambda lets one relay serve signals with different event types.
                if (!m_streamsClosed) emit(this->*facadeSignal)(event);
            },
            Qt::QueuedConnection);
    };
    relay(&UnifiedMessageRouter::onNewMessage, &CommunicationService::onNewMessage);
    relay(&UnifiedMessageRouter::onConversationUpdate, &CommunicationService::onConversationUpdate);
    relay(&UnifiedMessageRouter::onMessageSent, &CommunicationService::onMessageSent);
    relay(&UnifiedMessageRouter::onMessageRecalled, &CommunicationService::onMessageRecalled);
    relay(&UnifiedMessageRouter::onMessageDeleted, &CommunicationService::onMessageDeleted);
    relay(&UnifiedMessageRouter::onMessageError, &CommunicationService::onMessageError);
    relay(&UnifiedMessageRouter::onSensitiveWarning, &CommunicationService::onSensitiveWarning);
    relay(&UnifiedMessageRouter::onGroupMemberChange, &CommunicationService::onGroupMemberChange);
}

void CommunicationService::setupWebSocketListeners()
{
    if (!m_webSocket) return;
    // A failed connect or a dropped socket is "disconnected", a socket up again "connected".
    m_webSocket->subscribe(WebSocketService::Stream::connectionStatus, m_subscriptions,
                           [this](const QVariant &connected) {
                               setStatus(connected.toBool() ? Status::connected : Status::disconnected);
                           });
}

QCoro::Task<> CommunicationService::connect(QString token, QString userId, std::optional<QString> userName)
{
    Logger::info(u"[CommunicationService] connect called, userId="_s + userId, kCommunicationServiceTag);
    if (!m_webSocket) throw std::logic_error("CommunicationService has no transport");
    m_token = token;
    m_userId = userId;
    // A given name wins, otherwise the stored one stays, and the id stands in when there is none:
    // connecting as "u7" without a name makes the name "u7". An empty name would keep
    // webRtcService() and signalingService() from setting anything up.
    if (userName)
        m_userName = *userName;
    else if (m_userName.isEmpty())
        m_userName = userId;

    setStatus(Status::connecting);
    const QPointer<CommunicationService> self(this);
    const quint64 session = m_session;
    co_await m_webSocket->connect(std::move(token), std::move(userId));
    // A sign-out during the wait has already cleared the user. Going on would report "connected"
    // for a session that has ended.
    if (!self || session != m_session) co_return;
    // The call may return without a working socket, so the socket itself is asked. When it is
    // down, the status is left to the status listener.
    if (m_webSocket->isConnected()) setStatus(Status::connected);

    if (!m_userId.isEmpty()) {
        try {
            // The alias matters only for push, so its failure is logged and the connection stands.
            co_await m_push.setAlias(m_userId);
        } catch (const std::exception &error) {
            Logger::warning(u"[CommunicationService] 设置JPush别名失败（不影响连接）: "_s + errorText(error),
                            kCommunicationServiceTag);
        }
        if (!self) co_return;
    }
    Logger::info(u"[CommunicationService] connect completed, status: "_s + statusText(m_status),
                 kCommunicationServiceTag);
}

QCoro::Task<> CommunicationService::disconnect()
{
    Logger::info(u"[CommunicationService] disconnect called"_s, kCommunicationServiceTag);
    // Raised before the first wait, so that an initialize() or connect() still waiting sees the
    // change as soon as it resumes.
    ++m_session;
    setStatus(Status::disconnected);
    const QPointer<CommunicationService> self(this);
    // Holds the first failure until the end. If closing the socket and ending the call both fail,
    // the socket's error is the one the caller gets.
    std::exception_ptr failure;
    if (m_webSocket) {
        try {
            co_await m_webSocket->disconnect();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) co_return;
    }
    // The call is ended while the user's data and the signalling object still exist; both are
    // removed further down.
    if (m_webRtc->isInCall()) {
        try {
            co_await m_webRtc->endCall();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        if (!self) co_return;
    }
    m_push.resetUnreadCount();
    // Started but not awaited, so sign-out does not wait for the push service. The coroutine
    // handles its own standard exceptions.
    QCoro::connect(cleanUpJPushForLogout(), this, [] {});
    // Forgotten even when closing failed: a signed-out session must not be
    // set up again from what the facade still remembers.
    m_token.clear();
    m_userId.clear();
    m_userName.clear();
    m_avatar.clear();
    // The signalling object was built for this user's id, so the next user must get a new one.
    disposeSignalingService();
    co_await m_webRtc->resetConfig();
    if (!self) co_return;
    m_initialized = false;
    Logger::info(u"[CommunicationService] disconnected"_s, kCommunicationServiceTag);
    emit changed();
    // Rethrown only after the state is cleared and changed() has been emitted, so a caller that
    // receives the error still finds the session signed out.
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> CommunicationService::cleanUpJPushForLogout()
{
    // The push wrapper outlives the facade: it is the process's, or a test's.
    JPushService &push = m_push;
    try {
        co_await push.deleteAlias();
        co_await push.clearAllNotifications();
    } catch (const std::exception &error) {
        Logger::warning(u"[CommunicationService] 清理极光推送失败（不影响退出登录）: "_s + errorText(error),
                        kCommunicationServiceTag);
    }
}

void CommunicationService::disposeSignalingService()
{
    // Signalling is created on demand, so a session without calls has none. Setting the field to
    // null afterwards lets signalingService() build a new object and makes a second call harmless.
    if (!m_signaling) return;
    m_signaling->dispose();
    delete m_signaling;
    m_signaling = nullptr;
}

void CommunicationService::didChangeAppLifecycleState(AppLifecycleState state)
{
    Logger::info(u"[CommunicationService] App lifecycle changed: "_s + appLifecycleStateName(state),
                 kCommunicationServiceTag);
    if (state != AppLifecycleState::resumed || m_streamsClosed) return;
    // After disconnect() the id and token are empty, so returning to the application does not sign
    // the user in again. A socket that is still up is left alone.
    if (m_userId.isEmpty() || m_token.isEmpty() || !m_webSocket || m_webSocket->isConnected()) return;
    // The stored user name stays.
    QCoro::connect(
        [](CommunicationService *self, QString token, QString userId) -> QCoro::Task<> {
            // The coroutine lambda captures nothing and takes its values as parameters, which are
            // copied into its frame. Captures would live in the temporary lambda, which is gone by
            // the time the coroutine resumes. The exception is caught here because no caller waits
            // for this reconnect.
            try {
                co_await self->connect(std::move(token), std::move(userId));
            } catch (const std::exception &error) {
                Logger::warning(u"[CommunicationService] reconnect on resume failed: "_s + errorText(error),
                                kCommunicationServiceTag);
            }
        }(this, m_token, m_userId),
        this, [] {});
}

void CommunicationService::dispose()
{
    // Incoming sources are cut first, so that shutting down the parts below cannot start a
    // reconnect or send events through this object.
    QObject::disconnect(m_lifecycleConnection);
    delete m_subscriptions;
    m_subscriptions = nullptr;
    // Neither initialize() nor connect() clears this again, so the signals it guards stay silent
    // from here on.
    m_streamsClosed = true;
    disposeSignalingService();
    m_webRtc->dispose();
    m_push.dispose();
    if (m_webSocket) m_webSocket->dispose();
    m_router.dispose();
    m_initialized = false;
    // Assigned directly instead of through setStatus(), as there is nobody left to tell.
    m_status = Status::disconnected;
    Logger::info(u"[CommunicationService] disposed"_s, kCommunicationServiceTag);
}
