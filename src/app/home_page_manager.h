#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class ApiService;
class AppProviders;
class AuthProvider;
class CommunicationService;
class ContactProvider;
class EncryptionManager;
struct MessageModel;
class QQuickItem;
class QTimer;
class WebSocketService;
struct SignalMessage;

struct HomePageManagerTimings
{
    // The socket waits this many polls of this interval for the session's
    // keys, then connects without them.
    int encryptionPolls = 50;
    std::chrono::milliseconds encryptionPollInterval{100};
    // When the connect leaves no socket on its way, this many reconnects
    // follow, each after this wait.
    int fallbackReconnects = 2;
    std::chrono::milliseconds fallbackReconnectDelay{500};
    // The contacts, conversations, notifications, devices and profile are
    // loaded again this often.
    std::chrono::milliseconds dataRefreshInterval{300000};
};

// What the manager reaches outside the view tree; tests hand in their own.
struct HomePageManagerServices
{
    CommunicationService *communication = nullptr;
    ApiService *api = nullptr;
    EncryptionManager *encryption = nullptr;
    // Starts the call engine's media library off the UI thread and resumes
    // once it runs; none: CallMediaWarmUp::start.
    std::function<QCoro::Task<>()> warmUpCallMedia;

    static HomePageManagerServices process();
};

// Starts and keeps alive what a signed-in session needs while the home page
// is shown: confirms the sign-in, sets up the theme and the call state, wires
// the chat and contact stores to the transport, connects the WebSocket once
// the keys are ready, preloads the session's data and reloads it every five
// minutes, turns a call invitation missed while away into a ringing call,
// writes call signals into the chats as call records, and answers the
// transport's forced sign-outs.
//
// The context is an item of the home page: providers are found through it,
// and it is mounted while it exists and is in a window. Every step that
// waits checks afterwards that the manager and its page still stand, and
// stops quietly otherwise; each step logs its own failure so that the others
// still run.
class HomePageManager : public QObject
{
    Q_OBJECT

public:
    explicit HomePageManager(QQuickItem *context, QObject *parent = nullptr);
    HomePageManager(QQuickItem *context, HomePageManagerServices services, HomePageManagerTimings timings = {},
                    QObject *parent = nullptr);
    // Disposes what is still running.
    ~HomePageManager() override;

    // The session start; run once after the home page's first frame.
    QCoro::Task<> initialize();
    // The return to the foreground: the core data with the profile, then the
    // pending call invitations.
    QCoro::Task<> reloadData();
    // Turns the newest call invitation of the last minute into a ringing
    // call. Returns at once while another check runs.
    QCoro::Task<> checkPendingCallInvites();
    // Reloads the devices in the background while mounted and signed in.
    void refreshDeviceList();
    // Starts a reconnect when the socket is neither up nor coming up.
    void tryReconnectWebSocketIfNeeded();
    // Stops the refresh, every listener the manager attached, and closes the
    // WebSocket. The transport's sign-out handlers stay until a later manager
    // replaces them.
    void dispose();

    bool isMounted() const;
    // The running refresh timer; none while stopped.
    const QTimer *refreshTimer() const { return m_refreshTimer; }

private:
    QCoro::Task<> initializeServices();
    QCoro::Task<> initThemeProvider();
    QCoro::Task<> initCallStateProvider();
    QCoro::Task<> warmUpCallMedia() const;
    QCoro::Task<> prepareCallEngine();
    // Rings the call of a pending invitation; throws when the engine knows no local user.
    void ringPendingCallInvite(const MessageModel &message);
    void initChatProvider();
    void setupWebSocketListeners();
    QCoro::Task<> connectWebSocket();
    QCoro::Task<> waitForEncryptionReady();
    QCoro::Task<> loadInitialDataIfLoggedIn();
    QCoro::Task<> loadInitialData();
    QCoro::Task<> loadCoreData(bool withProfile);
    void startDataRefreshTimerIfLoggedIn();
    void startDataRefreshTimer();
    void stopDataRefreshTimer();
    void listenToAuthChanges();
    void onAuthChanged();
    void refreshAnnouncementUnread();
    void refreshNotificationCenter();
    void listenToSignalMessages();
    void handleSignalMessage(const SignalMessage &signal);
    void listenToWebSocketConnection();
    void initJPushService();

    void handleKickOut();
    void handlePasswordReset();
    void signOutWithMessage(const QString &message);
    static QCoro::Task<> handleAuthFailed(QPointer<HomePageManager> self);

    AppProviders *providers() const;
    AuthProvider *authProvider() const;
    bool isSignedIn() const;
    WebSocketService *webSocket() const;
    // Shows an error snack bar while the page is mounted.
    void showErrorSnackBar(const QString &message) const;

    QPointer<QQuickItem> m_context;
    HomePageManagerServices m_services;
    HomePageManagerTimings m_timings;

    QTimer *m_refreshTimer = nullptr;
    bool m_listeningToAuth = false;
    QPointer<AuthProvider> m_authProvider;
    QMetaObject::Connection m_authConnection;
    // Contexts of the stream subscriptions: deleting one cancels it.
    QObject *m_signalSubscription = nullptr;
    QObject *m_connectionSubscription = nullptr;
    QObject *m_contactSubscriptions = nullptr;
    bool m_inviteCheckRunning = false;
    std::optional<QString> m_lastUserId;
    bool m_disposed = false;
};
