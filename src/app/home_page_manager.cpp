/*
 * Runs the session behind the home page. initialize() sets the order: login check, theme and call
 * state first, then the chat listeners, then the socket connection beside the first data loads,
 * and last the refresh timer and the listeners for sign-in, signals and connection. From then on,
 * events and timer ticks start loads, ring pending calls and write call records until dispose()
 * takes it all down. Since the manager can be deleted while a coroutine waits, a QPointer to
 * itself tells the resumed code whether members may still be touched. Providers are looked up
 * through the context item, and isMounted() tells whether that item is still in a window.
 */
#include "app/home_page_manager.h"

#include "app/call_media_warm_up.h"
#include "app/startup_trace.h"
#include "core/api/api_service.h"
#include "core/models/contact_request_model.h"
#include "core/models/message_model.h"
#include "core/providers/app_providers.h"
#include "core/providers/device_provider.h"
#include "core/providers/theme_provider.h"
#include "core/services/communication_service.h"
#include "core/utils/check_login_status.h"
#include "core/utils/clock.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/auth/auth_provider.h"
#include "features/chat/chat_provider.h"
#include "features/contacts/contact_provider.h"
#include "features/office/announcement_notifier.h"
#include "features/office/announcement_provider.h"
#include "features/office/notification_provider.h"
#include "features/webrtc/call_state_provider.h"
#include "features/webrtc/signal_message.h"
#include "features/webrtc/webrtc_service.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/after_next_frame.h"

#include <QCoroTimer>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
const auto kHomePageManagerTag = u"HomePageManager"_s;

const auto kKickedOutText = u"您已被强制下线，请重新登录"_s;
const auto kPasswordResetText = u"您的密码已被重置，请重新登录"_s;
const auto kSessionExpiredText = u"登录已失效，请重新登录"_s;

const auto kCallInviteType = u"callInvite"_s;
const auto kConferenceRoomPrefix = u"conf_"_s;

// Runs `task` to its end and keeps its failure instead of throwing, so that
// tasks started together can all be awaited before one failure is reported.
QCoro::Task<> keepFailure(QCoro::Task<> task, std::shared_ptr<std::exception_ptr> failure)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // The exception pointer is shared by all the tasks of one load, and the first failure in
        // time is kept. If contacts and then devices fail, only the contacts error is logged.
        if (!*failure) *failure = std::current_exception();
    }
}

// Runs a task nobody waits for; its failure is logged.
QCoro::Task<> runLogged(QCoro::Task<> task, QString failurePrefix)
{
    // Task and prefix are parameters by value, so they live in this coroutine's frame; a reference
    // to the caller's temporary would dangle after the first suspension.
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        Logger::error(failurePrefix + errorText(error), kHomePageManagerTag);
    }
}

// The call signals that leave a record in the chat.
bool makesCallRecord(SignalType type)
{
    switch (type) {
    case SignalType::callInvite:
    case SignalType::callReject:
    case SignalType::callCancel:
    case SignalType::callHangup:
    case SignalType::callBusy:
        return true;
    // Other signals return false, and handleSignalMessage() drops them before building a record.
    default:
        return false;
    }
}

std::optional<QString> stringValue(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    // A missing key or a value of another type gives nullopt, while an empty string is kept. A
    // callerName of "" therefore stays empty, and only a missing one becomes "Unknown" in
    // ringPendingCallInvite().
    if (!value.isString()) return std::nullopt;
    return value.toString();
}
} // namespace

HomePageManagerServices HomePageManagerServices::process()
{
    // The warmUpCallMedia member is not set here, so the manager's method of that name uses
    // CallMediaWarmUp.
    return {.communication = &CommunicationService::instance(),
            .api = &ApiService::instance(),
            .encryption = &EncryptionManager::instance()};
}

HomePageManager::HomePageManager(QQuickItem *context, QObject *parent)
    : HomePageManager(context, HomePageManagerServices::process(), {}, parent)
{
}

HomePageManager::HomePageManager(QQuickItem *context, HomePageManagerServices services, HomePageManagerTimings timings,
                                 QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_services(services)
    , m_timings(timings)
{
}

HomePageManager::~HomePageManager()
{
    // Has no effect if the page controller has disposed the manager already.
    dispose();
}

// ---- Lookups ----

bool HomePageManager::isMounted() const
{
    // A page taken out of its window counts as unmounted even while its item still exists.
    return m_context && m_context->window();
}

AppProviders *HomePageManager::providers() const
{
    return AppProviders::of(m_context);
}

AuthProvider *HomePageManager::authProvider() const
{
    // Once listenToAuthChanges() has stored the provider, lookups no longer go through the context
    // item; dispose() clears it and the registry is asked again.
    if (m_authProvider) return m_authProvider;
    AppProviders *registry = providers();
    return registry ? registry->auth() : nullptr;
}

bool HomePageManager::isSignedIn() const
{
    const AuthProvider *auth = authProvider();
    return auth && auth->isLoggedIn();
}

WebSocketService *HomePageManager::webSocket() const
{
    return m_services.communication ? m_services.communication->webSocketService() : nullptr;
}

void HomePageManager::showErrorSnackBar(const QString &message) const
{
    if (isMounted()) ThemeExtensions::instance().showErrorSnackBar(m_context, message);
}

// ---- Session start ----

QCoro::Task<> HomePageManager::initialize()
{
    // The awaits below may resume after the page and this manager are gone, so the pointer is
    // tested before members are used.
    const QPointer<HomePageManager> self(this);
    co_await initializeServices();
    if (!self) co_return;
    if (!isMounted()) {
        Logger::warning(u"[HomePageManager] Context not mounted after _initializeServices, aborting"_s,
                        kHomePageManagerTag);
        co_return;
    }

    StartupTrace::mark("home: call state set up"_L1);
    // Subscribes the contact and chat handlers before the connection is started below, so that
    // events from a new socket find them in place.
    initChatProvider();

    // The connection and the preload run side by side.
    QCoro::Task<> connecting = connectWebSocket();
    // A QCoro::Task starts when it is called, so connectWebSocket() has already run to its first
    // suspension and goes on while the data loads.
    co_await loadInitialDataIfLoggedIn();
    StartupTrace::mark("home: first data loaded"_L1);
    // The task was started on this object, so its end is awaited before the session setup goes on;
    // its std::exception failures are logged inside and do not stop this method.
    co_await std::move(connecting);
    if (!self) co_return;
    StartupTrace::mark("home: socket connected"_L1);

    // With the first list shown, the call engine's media start in the
    // background, so the first call finds them ready.
    QCoro::connect(prepareCallEngine(), this, [] {});

    co_await checkPendingCallInvites();
    // dispose() may have run during the check; going on would create a timer and subscriptions
    // after they had been taken down.
    if (!self || m_disposed) co_return;

    // The timer, the sign-in listener and the signal listener start only now, after the first load
    // and the first check for invitations, so they do not compete with the start.
    startDataRefreshTimerIfLoggedIn();
    listenToAuthChanges();
    listenToSignalMessages();
    listenToWebSocketConnection();
    initJPushService();
}

QCoro::Task<> HomePageManager::initializeServices()
{
    const QPointer<HomePageManager> self(this);
    try {
        // Waits for the start-up login check; signed out, the page goes to the sign-in page.
        co_await checkLoginStatus(m_context, isMounted());
        // Deletion during the login check is quite possible, since a signed-out user is sent to
        // another page.
        if (!self) co_return;
        if (!isMounted()) {
            Logger::warning(u"[HomePageManager] Context not mounted after _checkLoginStatus"_s, kHomePageManagerTag);
            co_return;
        }
        co_await initThemeProvider();
        if (!self) co_return;
        co_await initCallStateProvider();
        if (!self) co_return;
        if (!isMounted()) {
            Logger::warning(u"[HomePageManager] Context not mounted after _initCallStateProvider"_s,
                            kHomePageManagerTag);
            co_return;
        }
    } catch (const std::exception &error) {
        // The failure ends here and is not passed on: initialize() continues as long as the page
        // is mounted, with whatever was set up before the error.
        Logger::error(u"[HomePageManager] _initializeServices() failed: "_s + errorText(error), kHomePageManagerTag);
    }
}

QCoro::Task<> HomePageManager::initThemeProvider()
{
    AppProviders *registry = providers();
    if (ThemeProvider *theme = registry ? registry->theme() : nullptr) co_await theme->init();
}

QCoro::Task<> HomePageManager::initCallStateProvider()
{
    AuthProvider *auth = authProvider();
    AppProviders *registry = providers();
    CallStateProvider *callState = registry ? registry->callState() : nullptr;
    if (!auth || !auth->isLoggedIn() || !auth->currentUser() || !callState) co_return;
    // A copy, because the provider's current user may change while the call state is still being
    // initialised.
    const UserModel user = *auth->currentUser();
    // Sets up the call signalling at once (an invitation from now on rings);
    // the engine's media are started later by prepareCallEngine().
    try {
        co_await callState->initialize(user.token.value_or(QString()), user.avatar, user.objectId, user.nickname);
    } catch (const std::exception &error) {
        // Caught separately, so a failed call setup is logged under its own name and the rest of
        // the session still starts.
        Logger::error(u"[HomePageManager] _initCallStateProvider() failed: "_s + errorText(error), kHomePageManagerTag);
    }
}

QCoro::Task<> HomePageManager::warmUpCallMedia() const
{
    // The service entry, when set, stands in for the real GStreamer start; both ways are awaited
    // alike by prepareCallEngine() and checkPendingCallInvites().
    if (m_services.warmUpCallMedia)
        co_await m_services.warmUpCallMedia();
    else
        co_await CallMediaWarmUp::start();
}

QCoro::Task<> HomePageManager::prepareCallEngine()
{
    if (!m_services.communication || !isSignedIn()) co_return;
    const AuthProvider *auth = authProvider();
    // Remembers whose session asked for the engine. If user A signs out and B signs in during the
    // warm-up, the ids differ below and the engine is not configured on A's behalf.
    const std::optional<QString> userId =
        auth->currentUser() ? std::optional(auth->currentUser()->objectId) : std::nullopt;
    // GStreamer's start scans every installed plugin on a machine's first
    // start, seconds of CPU: on a worker, while the page keeps drawing.
    const QPointer<HomePageManager> self(this);
    co_await warmUpCallMedia();
    // Everything checked before the warm-up is checked again, as it can take seconds and the page
    // or the session may have ended.
    if (!self || m_disposed || !isMounted() || !isSignedIn()) co_return;
    auth = authProvider();
    if (!auth->currentUser() || auth->currentUser()->objectId != userId) co_return; // another user's session now
    // The first use configures the engine (its pipeline and certificate).
    m_services.communication->webRtcService();
    StartupTrace::mark("home: call engine configured"_L1);
}

void HomePageManager::initChatProvider()
{
    // A failure in the listeners is only logged, so initialize() still connects and loads the
    // data.
    try {
        setupWebSocketListeners();
        AppProviders *registry = providers();
        if (ChatProvider *chat = registry ? registry->chat() : nullptr) chat->initMessageListeners();
    } catch (const std::exception &error) {
        Logger::error(u"[HomePageManager] _initChatProvider() failed: "_s + errorText(error), kHomePageManagerTag);
    }
}

void HomePageManager::setupWebSocketListeners()
{
    WebSocketService *transport = webSocket();
    if (!transport) return;
    AppProviders *registry = providers();
    // Held weakly, because the handlers below may be called after the contact provider is gone.
    const QPointer<ContactProvider> contacts = registry ? registry->contacts() : nullptr;

    // The subscriptions are tied to this object and end with it. Without the delete, a second call
    // would leave the old handlers in place and each event would be handled twice.
    delete m_contactSubscriptions;
    m_contactSubscriptions = new QObject(this);
    // A new friend request is stored even while the page is out of its window; the two handlers
    // below require it to be mounted.
    transport->subscribe(WebSocketService::Stream::friendApply, m_contactSubscriptions,
                         [contacts](const QVariant &event) {
                             if (contacts) contacts->addFriendApply(event.value<ContactRequestModel>());
                         });
    transport->subscribe(WebSocketService::Stream::friendApplyHandled, m_contactSubscriptions,
                         [this, contacts](const QVariant &event) {
                             if (isMounted() && contacts) contacts->handleFriendApplyHandled(event.toJsonObject());
                         });
    transport->subscribe(WebSocketService::Stream::contactUpdate, m_contactSubscriptions,
                         [this, contacts](const QVariant &event) {
                             if (isMounted() && contacts) contacts->handleContactUpdate(event.toJsonObject());
                         });

    // Replace those of any earlier home page; a handler outliving its manager does nothing.
    const QPointer<HomePageManager> self(this);
    transport->setOnPasswordReset([self] {
        if (self) self->handlePasswordReset();
    });
    transport->setOnKickOut([self] {
        if (self) self->handleKickOut();
    });
    // handleAuthFailed() is static and takes the pointer by value, so its coroutine keeps its own
    // copy and can be entered even when the manager no longer exists.
    transport->setOnAuthFailed([self] { return handleAuthFailed(self); });
}

QCoro::Task<> HomePageManager::connectWebSocket()
{
    AuthProvider *auth = authProvider();
    if (!auth || !auth->isLoggedIn()) {
        Logger::info(u"【WebSocket】未登录，跳过连接"_s, kHomePageManagerTag);
        co_return;
    }
    QString userId;
    QString token;
    std::optional<QString> userName;
    if (const auto &user = auth->currentUser()) {
        userId = user->objectId;
        token = user->token.value_or(QString());
        userName = user->nickname;
    }
    // One missing value replaces both, so that the id and the token come from the same source. A
    // user with an id but no token is connected with the API service's pair; the name stays the
    // provider's.
    if ((userId.isEmpty() || token.isEmpty()) && m_services.api) {
        userId = m_services.api->userId();
        token = m_services.api->token();
    }
    if (userId.isEmpty() || token.isEmpty()) {
        Logger::info(u"【WebSocket】无法连接：userId或token为空"_s, kHomePageManagerTag);
        co_return;
    }

    const QPointer<HomePageManager> self(this);
    try {
        // The keys come first, as the connection is opened only once they are ready or the wait
        // has run out.
        co_await waitForEncryptionReady();
        if (!self) co_return;
        // Thrown to reach the handler below, which logs it like any other connection failure.
        if (!m_services.communication) throw std::logic_error("no communication service");
        co_await m_services.communication->connect(token, userId, userName);
        if (!self) co_return;
        // Each round waits first and then looks, which gives the transport time to connect by
        // itself. With fallbackReconnects at 2, at most two reconnects are made here, and with 0
        // none.
        for (int attempt = 1; attempt <= m_timings.fallbackReconnects; ++attempt) {
            co_await QCoro::sleepFor(m_timings.fallbackReconnectDelay);
            if (!self) co_return;
            WebSocketService *transport = webSocket();
            // An attempt already under way counts like a connection: the loop ends and leaves the
            // rest to the transport. So does a page that has left its window or a user who has
            // signed out.
            if (!transport || transport->isConnected() || transport->isConnecting() || transport->isReconnecting() ||
                !isMounted() || !isSignedIn())
                break;
            Logger::info(u"【WebSocket】连接未建立，第%1次重连"_s.arg(attempt), kHomePageManagerTag);
            // An exception from here leaves the loop, so the remaining attempts are not made.
            co_await transport->reconnect();
            if (!self) co_return;
        }
    } catch (const std::exception &error) {
        Logger::error(u"【WebSocket】连接失败："_s + errorText(error), kHomePageManagerTag);
    }
}

QCoro::Task<> HomePageManager::waitForEncryptionReady()
{
    const QPointer<HomePageManager> self(this);
    // Without an encryption manager this stays false and the wait runs its full length. The lambda
    // reads members, so it is called only while the manager is known to exist.
    const std::function<bool()> ready = [this] { return m_services.encryption && m_services.encryption->keysReady(); };
    // Keys that are ready at once cost no wait. With 3 polls of 100 ms, the keys are tested at 0,
    // 100 and 200 ms, and a last time after 300 ms below.
    for (int poll = 1; poll <= m_timings.encryptionPolls && !ready(); ++poll) {
        if (poll > 1)
            Logger::info(u"【WebSocket】等待加密初始化 %1/%2"_s.arg(poll).arg(m_timings.encryptionPolls),
                         kHomePageManagerTag);
        co_await QCoro::sleepFor(m_timings.encryptionPollInterval);
        if (!self) co_return;
    }
    // Running out of polls is not an error: the caller connects anyway.
    if (!ready()) Logger::warning(u"【WebSocket】加密初始化超时，继续连接"_s, kHomePageManagerTag);
}

// ---- Data loads ----

QCoro::Task<> HomePageManager::loadInitialDataIfLoggedIn()
{
    if (!isSignedIn()) co_return;
    if (!isMounted()) {
        Logger::warning(u"[HomePage] Skipping preload: context not mounted"_s, kHomePageManagerTag);
        co_return;
    }
    // The first load leaves the user profile out; the timer and reloadData() include it.
    co_await loadCoreData(false);
}

QCoro::Task<> HomePageManager::loadInitialData()
{
    // Reached from the refresh timer, where a page without a window or a signed-out user is no
    // fault, so it returns without a log entry.
    if (!isMounted() || !isSignedIn()) co_return;
    try {
        co_await loadCoreData(true);
    } catch (const std::exception &error) {
        Logger::error(u"登录后加载核心数据失败："_s + errorText(error), kHomePageManagerTag);
    }
}

QCoro::Task<> HomePageManager::loadCoreData(bool withProfile)
{
    AppProviders *registry = providers();
    if (!registry) co_return;
    ContactProvider *contacts = registry->contacts();
    ChatProvider *chat = registry->chat();
    NotificationProvider *notifications = registry->notifications();
    DeviceProvider *devices = registry->devices();
    // Null when no profile is wanted, which skips the profile load below.
    AuthProvider *auth = withProfile ? authProvider() : nullptr;

    // All started at once, then all awaited: one failure does not stop the others.
    auto failure = std::make_shared<std::exception_ptr>();
    // Each load runs as soon as its task is created, so the whole takes about as long as the
    // slowest one and not the sum of all.
    std::vector<QCoro::Task<>> loads;
    if (contacts) {
        loads.push_back(keepFailure(contacts->loadAllContacts(), failure));
        loads.push_back(keepFailure(contacts->loadFriendApplies(), failure));
    }
    if (chat) loads.push_back(keepFailure(chat->loadConversations(), failure));
    if (notifications) loads.push_back(keepFailure(notifications->loadUnread(), failure));
    if (devices) loads.push_back(keepFailure(devices->loadDevices(), failure));
    if (auth && auth->currentUser())
        loads.push_back(keepFailure(auth->loadUserProfile(auth->currentUser()->objectId, false), failure));
    // keepFailure() lets no exception through, so the loop reaches each task; one that has already
    // finished returns at once.
    for (QCoro::Task<> &load : loads)
        co_await std::move(load);

    // Logged and not thrown again, so callers go on after a partly failed load; reloadData() still
    // checks for invitations, for example.
    if (*failure)
        Logger::error(u"[HomePageManager] _loadCoreData failed: "_s + errorText(*failure), kHomePageManagerTag);
}

QCoro::Task<> HomePageManager::reloadData()
{
    if (!isMounted()) {
        Logger::warning(u"[HomePageManager] Context not mounted in reloadData, aborting"_s, kHomePageManagerTag);
        co_return;
    }
    if (!isSignedIn()) co_return;
    const QPointer<HomePageManager> self(this);
    try {
        co_await loadCoreData(true);
        if (!self) co_return;
        co_await checkPendingCallInvites();
    } catch (const std::exception &error) {
        Logger::error(u"[HomePageManager] reloadData() failed: "_s + errorText(error), kHomePageManagerTag);
    }
}

void HomePageManager::refreshDeviceList()
{
    if (!isMounted() || !isSignedIn()) return;
    AppProviders *registry = providers();
    // The provider is the context of the completion, so the load does not depend on this manager
    // staying alive.
    if (DeviceProvider *devices = registry ? registry->devices() : nullptr)
        QCoro::connect(devices->loadDevices(), devices, [] {});
}

// ---- Pending call invitations ----

QCoro::Task<> HomePageManager::checkPendingCallInvites()
{
    // The start, a new connection, a return to the foreground and reloadData() all come here and
    // can overlap. A second check returns at once; otherwise both could find the same invitation
    // and ring it twice.
    if (m_inviteCheckRunning) co_return;
    m_inviteCheckRunning = true;
    const QPointer<HomePageManager> self(this);
    try {
        AppProviders *registry = providers();
        const QPointer<ChatProvider> chat = registry ? registry->chat() : nullptr;
        if (chat) {
            const std::optional<MessageModel> message = co_await chat->checkPendingCallMessages();
            if (!self) co_return;
            // Messages of other types are left alone, and no media start is paid for them.
            if (message && message->content.value(u"type"_s).toString() == kCallInviteType) {
                // The engine's first use starts its media: not on the UI thread.
                co_await warmUpCallMedia();
                // The warm-up is a second wait, so the manager's existence is checked again before
                // its members are read.
                if (!self) co_return;
                if (!m_disposed && isSignedIn()) ringPendingCallInvite(*message); // unless the session ended meanwhile
            }
        }
    } catch (const std::exception &error) {
        Logger::error(u"[HomePageManager] _checkPendingCallInvites() failed: "_s + errorText(error),
                      kHomePageManagerTag);
    }
    // Reached after a caught failure as well, so one failed check does not block later ones. The
    // early returns above skip it only when the manager itself is gone.
    m_inviteCheckRunning = false;
}

void HomePageManager::ringPendingCallInvite(const MessageModel &message)
{
    const QJsonObject &content = message.content;
    const QString roomId = content.value(u"roomId"_s).toString();
    WebRTCService &engine = m_services.communication->webRtcService();
    // A pending call names the local user as callee, so without id and name no session is made;
    // checkPendingCallInvites() catches and logs this.
    if (!engine.localUserId() || !engine.localUserName())
        throw std::runtime_error("the local user of the media engine is not known");
    // Built from the stored message, with the message's own time as createdAt. Any callType but
    // "video", a missing one included, becomes a voice call. The call is a conference if it is
    // flagged so or if the room id starts with the prefix: "conf_12" is enough without the flag.
    CallStateProvider::PendingCall call{
        .callType = content.value(u"callType"_s).toString() == u"video" ? CallType::video : CallType::voice,
        .calleeId = *engine.localUserId(),
        .calleeName = *engine.localUserName(),
        .callerAvatar = stringValue(content, "callerAvatar"_L1),
        .callerId = message.userId,
        .callerName = stringValue(content, "callerName"_L1).value_or(u"Unknown"_s),
        .conversationId = message.conversationId,
        .createdAt = message.createdAt.toDateTime(),
        .isConference = content.value(u"isConference"_s).toBool() ||
                        (!roomId.isEmpty() && roomId.startsWith(kConferenceRoomPrefix)),
        .roomId = roomId,
        .sessionId = content.value(u"sessionId"_s).toString(),
    };
    AppProviders *registry = providers();
    if (CallStateProvider *callState = registry ? registry->callState() : nullptr)
        callState->createSessionFromPendingCall(call);
}

// ---- Refresh timer ----

void HomePageManager::startDataRefreshTimerIfLoggedIn()
{
    afterNextFrame(m_context ? m_context->window() : nullptr, this, [this] {
        // Sign-in and disposal are tested in the callback, since either may have changed while the
        // frame was awaited.
        if (!m_disposed && isSignedIn()) startDataRefreshTimer();
    });
}

void HomePageManager::startDataRefreshTimer()
{
    // Replaces a running timer, so there is one at a time and the interval starts afresh after a
    // sign-in.
    stopDataRefreshTimer();
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(m_timings.dataRefreshInterval);
    // A tick does not check anything itself: loadInitialData() returns early when the page is
    // unmounted or the user signed out.
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { QCoro::connect(loadInitialData(), this, [] {}); });
    m_refreshTimer->start();
}

void HomePageManager::stopDataRefreshTimer()
{
    delete m_refreshTimer;
    // Cleared so that a second stop, such as dispose() after a sign-out, deletes a null pointer,
    // which does nothing.
    m_refreshTimer = nullptr;
}

// ---- Sign-in changes ----

void HomePageManager::listenToAuthChanges()
{
    // A repeated call must not add a second connection, which would run onAuthChanged() twice for
    // each change.
    if (m_listeningToAuth) return;
    AuthProvider *auth = authProvider();
    if (!auth) return;
    m_listeningToAuth = true;
    m_authProvider = auth;
    // The user at this point is the baseline, so a later signal about the same user is not taken
    // for a new sign-in.
    m_lastUserId = auth->currentUser() ? std::optional(auth->currentUser()->objectId) : std::nullopt;
    m_authConnection = connect(auth, &AuthProvider::changed, this, &HomePageManager::onAuthChanged);
}

void HomePageManager::onAuthChanged()
{
    // Null once the provider has been destroyed or dispose() has cleared it.
    if (!m_authProvider) return;
    const auto &user = m_authProvider->currentUser();
    const std::optional<QString> userId = user ? std::optional(user->objectId) : std::nullopt;
    // The provider's signal covers more than sign-ins, so only a different id counts. A new
    // nickname for user A stops here; A to none clears the data below, and none to B starts the
    // timer and refreshes.
    if (userId == m_lastUserId) return;
    m_lastUserId = userId;

    if (m_authProvider->isLoggedIn()) {
        startDataRefreshTimer();
        refreshAnnouncementUnread();
        refreshNotificationCenter();
        return;
    }
    stopDataRefreshTimer();
    // The unread marks belong to the user who left and must not show for the next one.
    AnnouncementNotifier::instance().clear();
    if (AppProviders *registry = providers()) {
        if (AnnouncementProvider *announcements = registry->announcements()) announcements->clear();
        if (NotificationProvider *notifications = registry->notifications()) notifications->clear();
    }
}

void HomePageManager::refreshAnnouncementUnread()
{
    if (!isMounted() || !isSignedIn()) return;
    AppProviders *registry = providers();
    if (AnnouncementProvider *announcements = registry ? registry->announcements() : nullptr)
        QCoro::connect(announcements->loadUnreadCount(), announcements, [] {});
}

void HomePageManager::refreshNotificationCenter()
{
    if (!isMounted() || !isSignedIn()) return;
    AppProviders *registry = providers();
    if (NotificationProvider *notifications = registry ? registry->notifications() : nullptr)
        notifications->handleRemoteUpdated();
}

// ---- Call records ----

void HomePageManager::listenToSignalMessages()
{
    WebSocketService *transport = webSocket();
    if (!transport) return;
    // Ends an earlier subscription, so that one signal does not write its record twice.
    delete m_signalSubscription;
    m_signalSubscription = new QObject(this);
    transport->subscribe(WebSocketService::Stream::signalMessage, m_signalSubscription,
                         [this](const QVariant &event) { handleSignalMessage(event.value<SignalMessage>()); });
}

void HomePageManager::handleSignalMessage(const SignalMessage &signal)
{
    if (!makesCallRecord(signal.type)) return;

    QString conversationId = signal.conversationId.value_or(QString());
    // For a signal from A to this user B, the target is this user and the conversation becomes A.
    // For one this user sent to B, the target is someone else and the conversation is B.
    if (conversationId.isEmpty() && signal.targetId) {
        // Addressed to this user: the conversation is the one with the sender.
        conversationId = signal.targetId == m_lastUserId ? signal.senderId : *signal.targetId;
    }
    // Without a conversation there is no chat to put the record in, so the signal is logged and
    // dropped.
    if (conversationId.isEmpty()) {
        Logger::error(u"[HomePageManager] Cannot create call message, conversationId is empty"_s, kHomePageManagerTag);
        return;
    }

    // A payload without a call type is recorded as an audio call.
    const QString callType = stringValue(signal.payloadObject(), "callType"_L1).value_or(u"audio"_s);
    MessageModel record;
    record.objectId = signal.sessionId.value_or(QString());
    record.conversationId = conversationId;
    // The record carries the time it is made here; no time is read from the signal.
    record.createdAt = IsoDateTime::fromDateTime(now());
    record.userId = signal.senderId;
    record.status = u"sent"_s;
    record.content = QJsonObject{
        {u"type"_s, u"call"_s},
        {u"callType"_s, callType},
        {u"callSubType"_s, signalTypeName(signal.type)},
    };
    AppProviders *registry = providers();
    // The chat keeps the record it holds under the session id: one record per call.
    if (ChatProvider *chat = registry ? registry->chat() : nullptr) chat->addLocalMessage(conversationId, record);
}

// ---- Connection ----

void HomePageManager::listenToWebSocketConnection()
{
    WebSocketService *transport = webSocket();
    if (!transport) return;
    delete m_connectionSubscription;
    m_connectionSubscription = new QObject(this);
    transport->subscribe(WebSocketService::Stream::connectionStatus, m_connectionSubscription,
                         [this](const QVariant &connected) {
                             // Only coming online matters: an invitation or device change may have
                             // been missed while the socket was down, so both are fetched again.
                             if (!connected.toBool()) return;
                             QCoro::connect(checkPendingCallInvites(), this, [] {});
                             refreshDeviceList();
                         });
}

void HomePageManager::tryReconnectWebSocketIfNeeded()
{
    WebSocketService *transport = webSocket();
    if (!transport || transport->isConnected() || transport->isConnecting()) return;
    // The task and its completion hang on the transport and not on this manager, so a reconnect
    // outlasts the page that asked for it.
    QCoro::connect(runLogged(transport->reconnect(), u"[HomePageManager] reconnect failed: "_s), transport, [] {});
}

void HomePageManager::initJPushService()
{
    if (!isSignedIn()) return;
    Logger::info(u"Windows平台不支持极光推送，跳过初始化"_s, kHomePageManagerTag);
}

// ---- Forced sign-outs ----

void HomePageManager::handleKickOut()
{
    signOutWithMessage(kKickedOutText);
}

void HomePageManager::handlePasswordReset()
{
    signOutWithMessage(kPasswordResetText);
}

void HomePageManager::signOutWithMessage(const QString &message)
{
    // The logout is started but not awaited, so the message can appear while the page is still
    // mounted; showErrorSnackBar() shows nothing after that.
    if (AuthProvider *auth = authProvider()) QCoro::connect(auth->logout(m_context), auth, [](bool) {});
    showErrorSnackBar(message);
}

QCoro::Task<> HomePageManager::handleAuthFailed(QPointer<HomePageManager> self)
{
    // The transport keeps the callback beyond the manager's life, so the pointer may be null from
    // the start.
    if (!self) co_return;
    const QPointer<AuthProvider> auth = self->authProvider();
    if (!auth) co_return;
    const bool relogged = co_await auth->silentRelogin();
    // Both can disappear during the login attempt; without the provider there is nobody left to
    // sign out.
    if (!self || !auth) co_return;
    if (relogged) {
        // connectWebSocket() reads the id and token anew, so the connection uses what the repeated
        // login has just obtained.
        if (self->isMounted() && auth->isLoggedIn()) co_await self->connectWebSocket();
        co_return;
    }
    co_await auth->logout(self->m_context);
    // The logout may have taken the page and its manager down, and then no message is shown.
    if (!self) co_return;
    // The home page leaves with the sign-in page's arrival, after this step.
    self->showErrorSnackBar(kSessionExpiredText);
}

// ---- End ----

void HomePageManager::dispose()
{
    // Called by the page controller and again by the destructor; the second call must not
    // disconnect the socket once more.
    if (m_disposed) return;
    // Set before anything is taken down, because waiting coroutines and frame callbacks read it to
    // decide whether they may still start something.
    m_disposed = true;
    stopDataRefreshTimer();
    if (m_listeningToAuth) {
        disconnect(m_authConnection);
        m_listeningToAuth = false;
    }
    m_authProvider.clear();
    // The members are emptied as the objects are deleted, so no dangling pointer stays behind.
    // Handlers that capture this object depend on these deletes to stop being called.
    delete std::exchange(m_signalSubscription, nullptr);
    delete std::exchange(m_connectionSubscription, nullptr);
    delete std::exchange(m_contactSubscriptions, nullptr);
    // runLogged() uses nothing of this manager and the transport is the context, so the disconnect
    // can finish after the manager has been deleted.
    if (WebSocketService *transport = webSocket())
        QCoro::connect(runLogged(transport->disconnect(), u"[HomePageManager] disconnect failed: "_s), transport,
                       [] {});
}
