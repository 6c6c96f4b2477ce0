#pragma once

#include "core/models/user_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ApiService;
class AppProviders;
class AuthApi;
class CommunicationService;
class DeviceService;
class EncryptionManager;
class MessageNotificationService;
class QQuickItem;
class StorageService;
class ThemeProvider;
class UserApi;
struct ProfileUpdate;
struct UserSettings;
template <typename T>
class SharedResult;

struct AuthProviderTimings
{
    // The login check tries once more after this when the server refused the
    // connection (a server that is still starting up).
    std::chrono::milliseconds refusedRetryDelay{800};
    // A refusal within this window after a sign-in (bound included) is taken
    // as a passing network hiccup, not as a server address gone wrong.
    std::chrono::milliseconds recentLoginWindow{15000};
    // Silent re-logins start at most once in this window.
    std::chrono::milliseconds silentReloginInterval{10000};
    // waitForAuthCheck looks at the check this often.
    std::chrono::milliseconds authCheckPollInterval{50};
};

// What the provider works with; tests hand in their own.
struct AuthProviderServices
{
    ApiService *api = nullptr;
    AuthApi *authApi = nullptr;
    UserApi *userApi = nullptr;
    EncryptionManager *encryption = nullptr;
    DeviceService *device = nullptr;
    StorageService *storage = nullptr;
    CommunicationService *communication = nullptr;
    MessageNotificationService *notifications = nullptr;

    // The process instances.
    static AuthProviderServices process();
};

// The signed-in state of the app: who is signed in, whether the session is
// valid, whether the start-up login check still runs, whether an operation
// runs, and the last error text. Owns the session's life: the start-up check,
// the sign-ins, the silent re-login after a WebSocket authentication failure,
// profile and settings updates, password operations, the sign-outs, account
// deletion and the saved-accounts list.
//
// A view context is a QQuickItem of the view tree, or none. It is mounted
// while it exists and is in a window; the app-wide providers are found from
// it through AppProviders. Sign-outs clear those providers only through a
// mounted context.
//
// The last sign-in time and the silent re-login under way are process-wide:
// shared by every instance.
class AuthProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant currentUser READ qmlCurrentUser NOTIFY changed)
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ qmlErrorMessage NOTIFY changed)

public:
    using Timings = AuthProviderTimings;

    static constexpr auto kUserEntry = "user";

    // Starts the login check; it runs on without being awaited.
    explicit AuthProvider(AuthProviderServices services, Timings timings = {}, QObject *parent = nullptr);
    ~AuthProvider() override;

    const std::optional<UserModel> &currentUser() const { return m_currentUser; }
    bool isLoggedIn() const { return m_isLoggedIn; }
    bool isLoading() const { return m_isLoading; }
    bool isChecking() const { return m_isChecking; }
    // The REST client holds a token and a user id: the login check will ask the
    // server about them. Without them it ends signed out.
    bool hasStoredCredentials() const;
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    QVariant qmlCurrentUser() const { return m_currentUser ? QVariant::fromValue(*m_currentUser) : QVariant(); }
    QString qmlErrorMessage() const { return m_errorMessage.value_or(QString()); }

    // Completes once the login check has finished.
    QCoro::Task<> waitForAuthCheck();
    // A sign-in succeeded no more than `window` ago (bound included).
    static bool isRecentlyLoggedIn(std::chrono::milliseconds window = Timings{}.recentLoginWindow);
    // A transport failure that says the server refused the connection.
    static bool isConnectionRefused(const std::exception &error);

    // Each gives false (with errorMessage set) on failure; `deviceInfo` is
    // DeviceService::getDeviceInfo().
    QCoro::Task<bool> login(QString account, QJsonObject deviceInfo, QString password);
    // `register` is a reserved word in C++.
    QCoro::Task<bool> registerUser(QJsonObject deviceInfo, QString email, QString nickname, QString password,
                                   QString phone);
    QCoro::Task<bool> loginWithToken(QJsonObject deviceInfo, QString token, QString userId);
    // False only for a token the server rejects; transport failures throw.
    QCoro::Task<bool> checkToken(QJsonObject deviceInfo, QString token, QString userId);
    // One attempt shared by all concurrent callers, at most one start per
    // silentReloginInterval.
    QCoro::Task<bool> silentRelogin();

    // Notifies only when `isRefresh`; a failure becomes the error text.
    QCoro::Task<> loadUserProfile(QString userId, bool isRefresh = true);
    QCoro::Task<bool> updateUserSettings(UserSettings settings);
    QCoro::Task<bool> updateProfile(ProfileUpdate update);
    // Applies the current user's server-side theme settings, when there are any.
    QCoro::Task<> loadUserThemeSettings(ThemeProvider &themeProvider);

    QCoro::Task<bool> updatePassword(QString newPassword, QString oldPassword);
    QCoro::Task<bool> resetPassword(QString captcha, QString email, QString newPassword);
    QCoro::Task<bool> sendResetEmail(QString email);

    // The full sign-out; ends on "/login" with every other route removed.
    // False when the local data could not be cleared (errorMessage holds why).
    QCoro::Task<bool> logout(QQuickItem *context);
    // The local sign-out before another account signs in; no server request,
    // no navigation. Never throws.
    QCoro::Task<> logoutForSwitch(QQuickItem *context);
    // Deletes the account on the server, forgets it in the saved list and
    // signs out; false (and nothing changed) when the server refuses.
    QCoro::Task<bool> deleteAccount(QQuickItem *context);

    // Forgets the process-wide values (last sign-in, silent re-login).
    static void resetClassStateForTesting();

signals:
    void changed();

private:
    enum class CheckOutcome { valid, invalid, refused, networkError };

    QCoro::Task<> checkLoginStatus();
    QCoro::Task<> runLoginCheck();
    void readStoredUser(const QString &token);
    bool tokenChangedSince(const QString &token) const;

    QCoro::Task<bool> doSilentRelogin();
    // The end of login, register and loginWithToken: the failure's log line and
    // text, and the loading flag down. True when there was no failure.
    bool finishSignIn(const QString &operation, const std::exception_ptr &failure);
    // The common busy pattern: loading flag and error text around `body`.
    QCoro::Task<bool> runBusy(std::function<QCoro::Task<>()> body);
    void applyNotificationSwitches(const std::optional<UserSettings> &settings);
    // The root navigator's current page: the context of sign-in's clearing.
    static QQuickItem *rootContext();
    void clearUserData();

    QCoro::Task<> logoutFromServer(QJsonObject deviceInfo);
    // Called by the login check only; stops when the token it checked was replaced meanwhile.
    QCoro::Task<> logoutOnConnectionRefused(QString checkedToken);
    QCoro::Task<> disconnectCommunication();
    void resetAuthData();
    QCoro::Task<> clearLocalData();
    QCoro::Task<> endActiveCallForLogout(QPointer<QQuickItem> context);
    void clearAllProviders(QQuickItem *context);
    void showLoginPage();

    void addAccountToSavedList(const QJsonObject &user);
    void updateSavedAccountInfo(const UserModel &user);
    void removeDeletedAccount();

    AuthProviderServices m_services;
    Timings m_timings;

    std::optional<UserModel> m_currentUser;
    bool m_isLoggedIn = false;
    bool m_isLoading = false;
    bool m_isChecking = true;
    std::optional<QString> m_errorMessage;
    bool m_justLoggedIn = false;

    static std::optional<QDateTime> s_lastLoginTime;
    static std::shared_ptr<SharedResult<bool>> s_pendingSilentRelogin;
    static std::optional<QDateTime> s_lastSilentReloginAttempt;
};
