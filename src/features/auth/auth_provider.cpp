// The signed-in state: the start-up login check, the sign-ins, the silent
// re-login and the profile operations. The sign-outs, account deletion and the
// saved-accounts list are in auth_provider_sign_out.cpp.
#include "features/auth/auth_provider.h"

#include "core/api/api_service.h"
#include "core/api/auth_api.h"
#include "core/api/http_error.h"
#include "core/api/user_api.h"
#include "core/navigation/navigator_state.h"
#include "core/navigation/root_stack.h"
#include "core/providers/base_provider.h"
#include "core/providers/theme_provider.h"
#include "core/services/communication_service.h"
#include "core/services/message_notification_service.h"
#include "core/utils/clock.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/device_service.h"
#include "core/utils/error_text.h"
#include "core/utils/json_text.h"
#include "core/utils/logger.h"
#include "core/utils/shared_result.h"
#include "core/utils/storage_service.h"

#include <QCoroTimer>
#include <QJsonDocument>
#include <QQuickItem>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
const auto kAuthProviderTag = u"AuthProvider"_s;

const auto kSessionExpiredText = u"登录失效，请重新登录"_s;

QString textOf(const std::exception_ptr &error)
{
    return BaseProvider::errorTextOf(error);
}

QString flag(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

// Gives nothing when the text does not parse or its top level is no object, as with "[1]", so
// callers have a single failure case to handle.
std::optional<QJsonObject> parseObject(const QString &text)
{
    const auto json = JsonText::parse(text.toUtf8());
    if (!json || !json->isObject()) return std::nullopt;
    return json->toObject();
}

// The text kept under kUserEntry, which readStoredUser() parses again at the next start.
QString storedUserText(const UserModel &user)
{
    return QString::fromUtf8(QJsonDocument(user.toStoredJson()).toJson(QJsonDocument::Compact));
}
} // namespace

// These three are shared by all providers and outlive each of them, so the time of the last
// sign-in and the limit on silent re-logins hold for the whole process.
std::optional<QDateTime> AuthProvider::s_lastLoginTime;
// Set while a silent re-login runs, so that later callers can join it; empty otherwise.
std::shared_ptr<SharedResult<bool>> AuthProvider::s_pendingSilentRelogin;
std::optional<QDateTime> AuthProvider::s_lastSilentReloginAttempt;

AuthProviderServices AuthProviderServices::process()
{
    return {.api = &ApiService::instance(),
            .authApi = &AuthApi::instance(),
            .userApi = &UserApi::instance(),
            .encryption = &EncryptionManager::instance(),
            .device = &DeviceService::instance(),
            .storage = &StorageService::instance(),
            .communication = &CommunicationService::instance(),
            .notifications = &MessageNotificationService::instance()};
}

AuthProvider::AuthProvider(AuthProviderServices services, Timings timings, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_timings(timings)
{
    // Construction alone starts the login check. Code that needs its result awaits
    // waitForAuthCheck().
    QCoro::connect(checkLoginStatus(), this, [] {});
}

AuthProvider::~AuthProvider() = default;

// The statics survive a destroyed provider, so without this one test's sign-in time or re-login
// limit would carry over into the next.
void AuthProvider::resetClassStateForTesting()
{
    s_lastLoginTime.reset();
    s_pendingSilentRelogin.reset();
    s_lastSilentReloginAttempt.reset();
}

bool AuthProvider::isRecentlyLoggedIn(std::chrono::milliseconds window)
{
    // With a window of 5000 ms, a sign-in 3 s ago is recent and one 6 s ago is not. No sign-in at
    // all gives false. If the clock was set back the difference is negative, which counts as
    // recent.
    return s_lastLoginTime && s_lastLoginTime->msecsTo(now()) <= window.count();
}

bool AuthProvider::isConnectionRefused(const std::exception &error)
{
    // The REST client reports a refused connection (QNetworkReply's
    // ConnectionRefusedError) as a connection error carrying the socket's
    // "Connection refused"; other transports say "ECONNREFUSED" or, on
    // Windows, "actively refused". A proxy that refuses says nothing about
    // the configured server's address, so it is no refusal here.
    if (const auto *http = dynamic_cast<const HttpError *>(&error)) {
        // Returns before the text search below, where the proxy's own "refused" could match.
        if (http->isProxyFailure()) return false;
        if (http->kind() == HttpError::Kind::connectionError &&
            http->message().contains("refused"_L1, Qt::CaseInsensitive))
            return true;
    }
    // For exceptions of other types, and for HTTP errors the branch above did not settle. The text
    // is lower-cased first, so the patterns match in any case.
    const QString text = errorText(error).toLower();
    return text.contains("connection refused"_L1) || text.contains("econnrefused"_L1) ||
           text.contains("actively refused"_L1);
}

QCoro::Task<> AuthProvider::waitForAuthCheck()
{
    if (!m_isChecking) {
        Logger::info(u"waitForAuthCheck: already done, returning immediately"_s, kAuthProviderTag);
        co_return;
    }
    QPointer self(this);
    // Copied out of the member because the provider may be destroyed during a sleep. The loop then
    // ends at its `self` test. A waiter resumes up to one interval after the check is done.
    const auto interval = m_timings.authCheckPollInterval;
    while (self && self->m_isChecking)
        co_await QCoro::sleepFor(interval);
}

// ---- Login check at start-up ----

QCoro::Task<> AuthProvider::checkLoginStatus()
{
    QPointer self(this);
    // The exception is kept and handled after the `self` test, because the provider may have gone
    // while the check was running.
    std::exception_ptr unexpected;
    try {
        co_await runLoginCheck();
    } catch (...) {
        unexpected = std::current_exception();
    }
    if (!self) co_return;
    // An unexpected failure leaves isLoggedIn as it was: false unless a
    // sign-in made it true meanwhile.
    if (unexpected) Logger::error(u"Login status check failed: "_s + textOf(unexpected), kAuthProviderTag);
    // Every path of runLoginCheck() ends here as long as the provider lives, so waiters are
    // released after failures too. The flag falls before changed(), so listeners see the finished
    // state.
    m_isChecking = false;
    emit changed();
    Logger::info(u"AuthProvider: Login status check completed, isLoggedIn="_s + flag(m_isLoggedIn), kAuthProviderTag);
}

bool AuthProvider::hasStoredCredentials() const
{
    return !m_services.api->token().isEmpty() && !m_services.api->userId().isEmpty();
}

// Tells whether a sign-in or sign-out replaced the REST client's token while the check was
// waiting. If the check began with "A" and the client now holds "B", its result belongs to an old
// session and must not be applied.
bool AuthProvider::tokenChangedSince(const QString &token) const
{
    if (m_services.api->token() == token) return false;
    Logger::info(u"Token changed during login status check, aborting"_s, kAuthProviderTag);
    return true;
}

// Runs before the server is asked, so the user's data and notification switches are there while
// the check is still under way. It leaves isLoggedIn alone.
void AuthProvider::readStoredUser(const QString &token)
{
    const QString stored = m_services.storage->getString(QString::fromLatin1(kUserEntry)).value_or(QString());
    if (stored.isEmpty()) return;
    try {
        const auto json = parseObject(stored);
        // Thrown so that a record of the wrong shape takes the same path as one that cannot be
        // read.
        if (!json) throw std::invalid_argument("the stored user record is not a JSON object");
        UserModel user = UserModel::fromJson(*json);
        // doSilentRelogin() prefers the token held in the user over the REST client's, so a record
        // without one is given the client's here.
        if (user.token.value_or(QString()).isEmpty() && !token.isEmpty()) {
            Logger::info(u"Syncing token from ApiService to currentUser"_s, kAuthProviderTag);
            UserModel::Changes changes;
            changes.token = token;
            user = user.copyWith(changes);
        }
        m_currentUser = user;
        applyNotificationSwitches(user.settings);
        emit changed();
    } catch (const std::exception &error) {
        // A broken record does not stop the check, which goes on with the token and user id from
        // the REST client.
        Logger::error(u"Failed to parse local user data: "_s + errorText(error), kAuthProviderTag);
    }
}

QCoro::Task<> AuthProvider::runLoginCheck()
{
    QPointer self(this);
    ApiService &api = *m_services.api;
    co_await api.init();
    if (!self) co_return;
    // Read after init() has finished and kept as copies. The copied token is what each later
    // tokenChangedSince() compares against.
    const QString token = api.token();
    const QString userId = api.userId();

    readStoredUser(token);
    // readStoredUser() emits changed(), and a listener may have signed in or out in response.
    if (tokenChangedSince(token)) co_return;

    // A sign-in completed while init() was awaited, so its fresh token needs no check. The flag is
    // used up here.
    if (m_justLoggedIn) {
        m_justLoggedIn = false;
        Logger::info(u"User just logged in, skipping check. _isLoggedIn="_s + flag(m_isLoggedIn), kAuthProviderTag);
        co_return;
    }

    // A token without a user id, or the reverse, cannot be checked, so it is treated like no
    // session and the local data is cleared.
    if (token.isEmpty() || userId.isEmpty()) {
        co_await clearLocalData();
        if (!self) co_return;
        m_isLoggedIn = false;
        co_return;
    }

    // If this throws, the whole check ends in checkLoginStatus(), which logs the error.
    const QJsonObject deviceInfo = m_services.device->getDeviceInfo();
    CheckOutcome outcome = CheckOutcome::networkError;
    // Only a refusal on the first attempt leads to a second. Refused then accepted gives valid;
    // refused then timed out gives networkError; timed out at first ends the loop at once.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // Three results are kept apart: true and false are the server's answers, and empty means
        // the call threw.
        std::optional<bool> valid;
        // C++ does not allow co_await inside a catch block, so the failure is carried out of it
        // and the retry delay happens below.
        std::exception_ptr failure;
        bool refused = false;
        try {
            valid = co_await checkToken(deviceInfo, token, userId);
        } catch (const std::exception &error) {
            failure = std::current_exception();
            refused = isConnectionRefused(error);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) co_return;
        if (valid) {
            outcome = *valid ? CheckOutcome::valid : CheckOutcome::invalid;
            break;
        }
        if (refused && attempt == 1) {
            Logger::warning(u"Token check got connection refused, retrying once: "_s + textOf(failure),
                            kAuthProviderTag);
            co_await QCoro::sleepFor(m_timings.refusedRetryDelay);
            // The delay leaves time for another sign-in, so the token is compared again before it
            // is sent a second time.
            if (!self || tokenChangedSince(token)) co_return;
            continue;
        }
        if (refused) {
            Logger::error(u"Token check failed: server connection refused after retry: "_s + textOf(failure),
                          kAuthProviderTag);
            outcome = CheckOutcome::refused;
        } else {
            Logger::error(u"Token check failed with network error: "_s + textOf(failure), kAuthProviderTag);
            outcome = CheckOutcome::networkError;
        }
        break;
    }

    // The last comparison before the outcome changes any state, since the token may have been
    // replaced while the server was answering.
    if (tokenChangedSince(token)) co_return;

    // The branches set the state without emitting changed(); checkLoginStatus() does that once for
    // all of them.
    switch (outcome) {
    case CheckOutcome::valid:
        m_isLoggedIn = true;
        co_return;
    case CheckOutcome::refused:
        // logoutOnConnectionRefused() is called only when no sign-in is running and none succeeded
        // within recentLoginWindow. Otherwise the refusal is handled like a network error.
        if (!m_isLoading && !isRecentlyLoggedIn(m_timings.recentLoginWindow)) {
            co_await logoutOnConnectionRefused(token);
        } else {
            Logger::warning(
                u"Token check connection refused during/right after login, treating as transient network error"_s,
                kAuthProviderTag);
            m_isLoggedIn = false;
        }
        co_return;
    case CheckOutcome::networkError:
        // Nothing is cleared in this case, so the token and the stored user remain for the check
        // at the next start.
        m_isLoggedIn = false;
        Logger::info(u"Network error during login status check, entering logged-out state silently: "_s + userId,
                     kAuthProviderTag);
        co_return;
    case CheckOutcome::invalid:
        break;
    }

    // The server rejected the token (401 or 403): one sign-in with it.
    const bool restored = co_await loginWithToken(deviceInfo, token, userId);
    if (!self) co_return;
    m_isLoggedIn = restored;
    // If the token has changed, another sign-in has taken over and clearing the local data would
    // destroy its session.
    if (tokenChangedSince(token) || restored) co_return;
    co_await clearLocalData();
    if (!self) co_return;
    // Set after the clearing, and in place of the error text loginWithToken() left, so the user
    // reads that the session expired and not the technical cause.
    m_errorMessage = kSessionExpiredText;
    m_isLoggedIn = false;
}

// ---- Sign-ins ----

void AuthProvider::applyNotificationSwitches(const std::optional<UserSettings> &settings)
{
    // Without settings the switches stay as they are.
    if (!settings) return;
    NotificationSwitches switches;
    switches.notificationsEnabled = settings->notificationsEnabled;
    switches.soundEnabled = settings->soundEnabled;
    switches.vibrationEnabled = settings->vibrationEnabled;
    m_services.notifications->updateSettings(switches);
}

QQuickItem *AuthProvider::rootContext()
{
    // Null until the root navigator is mounted, which can be the case early in the start-up.
    NavigatorState *root = rootNavigator();
    return root ? root->stackView() : nullptr;
}

void AuthProvider::clearUserData()
{
    QQuickItem *context = rootContext();
    if (!context) {
        Logger::warning(u"[_clearUserData] navigator context not ready, skip clearing providers"_s, kAuthProviderTag);
        return;
    }
    // login() and registerUser() call this after the server has accepted. An exception let through
    // from here would make them report a failed sign-in, so it is logged instead.
    try {
        clearAllProviders(context);
    } catch (const std::exception &error) {
        Logger::warning(u"[_clearUserData] failed to clear providers: "_s + errorText(error), kAuthProviderTag);
    }
}

// The parameters are taken by value because the coroutine outlives the call: a reference could
// dangle after the first wait.
QCoro::Task<bool> AuthProvider::login(QString account, QJsonObject deviceInfo, QString password)
{
    QPointer self(this);
    // Read before m_isLoggedIn is lowered below; afterwards it would be false for everyone and the
    // previous user would not be signed out.
    const bool wasSignedIn = m_currentUser && m_isLoggedIn;
    m_isLoading = true;
    m_errorMessage.reset();
    m_isLoggedIn = false;
    emit changed();

    std::exception_ptr failure;
    try {
        if (wasSignedIn) {
            // The previous session is signed out while the REST client still has its token, which
            // is cleared right after.
            co_await logoutForSwitch(rootContext());
            if (!self) co_return false;
        }
        co_await m_services.api->clearToken();
        if (!self) co_return false;
        // The old token and encryption keys are gone before the new request goes out, so they
        // cannot mix with the new account's, and a rejected sign-in does not bring them back.
        co_await m_services.encryption->clearKeys();
        if (!self) co_return false;
        const UserModel user = co_await m_services.authApi->login(account, password, deviceInfo);
        if (!self) co_return false;
        // The previous user's provider data is cleared before changed() announces the new user, so
        // listeners do not see the two mixed.
        clearUserData();
        m_isLoggedIn = true;
        m_currentUser = user;
        // Lets a start-up check that has not yet passed its m_justLoggedIn test skip its request
        // to the server.
        m_justLoggedIn = true;
        s_lastLoginTime = now();
        applyNotificationSwitches(user.settings);
        addAccountToSavedList(user.toJson());
        Logger::info(u"login() success: _isLoggedIn=%1, user %2"_s.arg(flag(m_isLoggedIn), user.objectId),
                     kAuthProviderTag);
        emit changed();
    } catch (...) {
        // Whatever is thrown above ends up here, including errors after the server accepted;
        // finishSignIn() then takes m_isLoggedIn back.
        failure = std::current_exception();
    }
    if (!self) co_return false;
    co_return finishSignIn(u"login()"_s, failure);
}

QCoro::Task<bool> AuthProvider::registerUser(QJsonObject deviceInfo, QString email, QString nickname, QString password,
                                             QString phone)
{
    QPointer self(this);
    const bool wasSignedIn = m_currentUser && m_isLoggedIn;
    m_isLoading = true;
    // Unlike login(), this leaves isLoggedIn as it is during the request. finishSignIn() lowers it
    // on a failure.
    m_errorMessage.reset();
    emit changed();

    std::exception_ptr failure;
    try {
        // The stored record has to be read first: the sign-out may remove it, and a successful
        // registration overwrites it below.
        const auto previous =
            parseObject(m_services.storage->getString(QString::fromLatin1(kUserEntry)).value_or(QString()));
        if (wasSignedIn) {
            co_await logoutForSwitch(rootContext());
            if (!self) co_return false;
        }
        co_await m_services.api->clearToken();
        if (!self) co_return false;
        co_await m_services.encryption->clearKeys();
        if (!self) co_return false;
        Registration registration;
        registration.phone = phone;
        registration.email = email;
        registration.password = password;
        registration.nickname = nickname;
        registration.deviceInfo = deviceInfo;
        const UserModel user = co_await m_services.authApi->registerUser(std::move(registration));
        if (!self) co_return false;
        Logger::info(u"Register result: user "_s + user.objectId, kAuthProviderTag);
        clearUserData();
        m_isLoggedIn = true;
        m_currentUser = user;
        s_lastLoginTime = now();
        applyNotificationSwitches(user.settings);
        // Replaces the record `previous` was read from, so the next start restores the new user.
        m_services.storage->setString(QString::fromLatin1(kUserEntry), storedUserText(user));
        addAccountToSavedList(user.toJson());
        // Depends on the stored record and not on wasSignedIn, so an account that was stored but
        // not signed in is kept in the list as well.
        if (previous) addAccountToSavedList(*previous);
        emit changed();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return false;
    co_return finishSignIn(u"register()"_s, failure);
}

// Opens a session from a token the caller holds. Unlike login() it does not sign out first, clear
// the REST client's token or empty the other providers; the encryption keys are the one thing
// dropped beforehand.
QCoro::Task<bool> AuthProvider::loginWithToken(QJsonObject deviceInfo, QString token, QString userId)
{
    QPointer self(this);
    m_isLoading = true;
    m_errorMessage.reset();
    m_isLoggedIn = false;
    emit changed();

    std::exception_ptr failure;
    try {
        co_await m_services.encryption->clearKeys();
        if (!self) co_return false;
        const UserModel user = co_await m_services.authApi->loginWithToken(token, userId, deviceInfo);
        if (!self) co_return false;
        m_isLoggedIn = true;
        m_currentUser = user;
        // Set here as in login(). When runLoginCheck() itself is the caller, it is already past
        // its test of this flag.
        m_justLoggedIn = true;
        s_lastLoginTime = now();
        applyNotificationSwitches(user.settings);
        addAccountToSavedList(user.toJson());
        Logger::info(u"loginWithToken() success: _isLoggedIn=%1, user %2"_s.arg(flag(m_isLoggedIn), user.objectId),
                     kAuthProviderTag);
        emit changed();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return false;
    // On failure the REST client keeps its token: the caller decides what to clear.
    co_return finishSignIn(u"loginWithToken()"_s, failure);
}

// The common end of the three sign-ins. It uses members, so callers test `self` first. After a
// success changed() has already been emitted once with isLoading still true; the one here tells
// listeners the work is over.
bool AuthProvider::finishSignIn(const QString &operation, const std::exception_ptr &failure)
{
    if (failure) {
        Logger::error(operation + u" failed: "_s + textOf(failure), kAuthProviderTag);
        m_errorMessage = textOf(failure);
        m_isLoggedIn = false;
    }
    m_isLoading = false;
    emit changed();
    return !failure;
}

QCoro::Task<bool> AuthProvider::checkToken(QJsonObject deviceInfo, QString token, QString userId)
{
    // runLoginCheck() relies on the difference between the results: false is the server's
    // rejection, while a failure to get an answer arrives as an exception.
    co_return co_await m_services.authApi->checkToken(token, userId, deviceInfo);
}

QCoro::Task<bool> AuthProvider::silentRelogin()
{
    // Callers that come during a re-login wait for its result and send no request of their own.
    // The local copy keeps the shared result alive while they wait.
    if (const auto pending = s_pendingSilentRelogin) co_return co_await *pending;
    // With an interval of 30000 ms, a call 12 s after the last attempt returns false without a
    // request, and one after exactly 30 s goes ahead. The first call has no earlier time and
    // passes.
    if (s_lastSilentReloginAttempt &&
        s_lastSilentReloginAttempt->msecsTo(now()) < m_timings.silentReloginInterval.count()) {
        Logger::info(u"silentRelogin: skipped, last attempt at "_s +
                         toLocalTime(*s_lastSilentReloginAttempt).toString(Qt::ISODateWithMs),
                     kAuthProviderTag);
        co_return false;
    }
    const auto pending = std::make_shared<SharedResult<bool>>();
    // Published before the first wait, so a call made during the re-login finds it.
    s_pendingSilentRelogin = pending;
    // After this wait only statics and locals are used. The provider may be destroyed meanwhile,
    // and the callers that joined still get their result.
    const bool restored = co_await doSilentRelogin();
    // Removed before the value is set, so a waiter that resumes and calls again does not join a
    // finished run. The comparison leaves a newer run's entry in place.
    if (s_pendingSilentRelogin == pending) s_pendingSilentRelogin.reset();
    pending->setValue(restored);
    co_return restored;
}

QCoro::Task<bool> AuthProvider::doSilentRelogin()
{
    QPointer self(this);
    try {
        const QString userId = m_currentUser ? m_currentUser->objectId : m_services.api->userId();
        // Returns before the time is recorded, so a call without a user does not use up the
        // interval.
        if (userId.isEmpty()) co_return false;
        // Recorded before the request, so failed attempts are limited by the interval as well.
        s_lastSilentReloginAttempt = now();
        Logger::info(u"silentRelogin: attempting to restore session for user "_s + userId, kAuthProviderTag);
        const QString token = m_currentUser && m_currentUser->token ? *m_currentUser->token : m_services.api->token();
        const QJsonObject deviceInfo = m_services.device->getDeviceInfo();
        const bool restored = co_await loginWithToken(deviceInfo, token, userId);
        if (restored) Logger::info(u"silentRelogin: session restored"_s, kAuthProviderTag);
        co_return restored;
    } catch (const std::exception &error) {
        Logger::error(u"silentRelogin failed: "_s + errorText(error), kAuthProviderTag);
    }
    co_return false;
}

// ---- Profile, settings and passwords ----

QCoro::Task<bool> AuthProvider::runBusy(std::function<QCoro::Task<>()> body)
{
    QPointer self(this);
    m_isLoading = true;
    m_errorMessage.reset();
    emit changed();
    std::exception_ptr failure;
    try {
        // A coroutine lambda reads its captures from the lambda object, not from its own frame.
        // `body` is therefore taken by value and stays in this frame until the wait is over; a
        // reference to a temporary would leave the captures dangling.
        co_await body();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return false;
    // A failure sets the message but leaves isLoggedIn alone: a rejected profile or password
    // change does not end the session.
    if (failure) m_errorMessage = textOf(failure);
    m_isLoading = false;
    emit changed();
    co_return !failure;
}

QCoro::Task<> AuthProvider::loadUserProfile(QString userId, bool isRefresh)
{
    QPointer self(this);
    std::optional<UserModel> user;
    std::exception_ptr failure;
    try {
        user = co_await m_services.userApi->getUserProfile(userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        // The user held so far stays. The message is set without changed(), so listeners learn of
        // it with the next one.
        m_errorMessage = textOf(failure);
        co_return;
    }
    // `user` has a value here, because a call that gave none threw and returned above.
    m_currentUser = user;
    applyNotificationSwitches(user->settings);
    if (isRefresh) emit changed();
}

QCoro::Task<bool> AuthProvider::updateUserSettings(UserSettings settings)
{
    QPointer self(this);
    // The lambda captures the guard and not `this`, since the provider may be destroyed while the
    // request runs. `self` is tested again before the reply is applied.
    std::function<QCoro::Task<>()> body = [self, settings]() -> QCoro::Task<> {
        UserApi *userApi = self->m_services.userApi;
        UserModel user = co_await userApi->updateUserSettings(settings);
        if (!self) co_return;
        if (user.settings) {
            // The reply may lack the chat backgrounds: keep the ones sent, else the ones held.
            const std::optional<UserSettings> held = self->m_currentUser ? self->m_currentUser->settings : std::nullopt;
            UserSettings merged = *user.settings;
            // If "A" was sent, "A" is kept. If none was sent and "B" is held, "B" stays even when
            // the reply has "C". The reply's value counts when there is neither.
            merged.chatBackground = settings.chatBackground        ? settings.chatBackground
                                    : held && held->chatBackground ? held->chatBackground
                                                                   : user.settings->chatBackground;
            merged.chatBackgroundDark = settings.chatBackgroundDark        ? settings.chatBackgroundDark
                                        : held && held->chatBackgroundDark ? held->chatBackgroundDark
                                                                           : user.settings->chatBackgroundDark;
            UserModel::Changes changes;
            changes.settings = merged;
            user = user.copyWith(changes);
        }
        self->m_currentUser = user;
        // The merged user is written, so the chat backgrounds kept above are also there after a
        // restart.
        self->m_services.storage->setString(QString::fromLatin1(kUserEntry), storedUserText(user));
        NotificationSwitches switches;
        // A reply without settings turns all three switches on, while applyNotificationSwitches()
        // would leave them unchanged.
        switches.notificationsEnabled = user.settings ? user.settings->notificationsEnabled : true;
        switches.soundEnabled = user.settings ? user.settings->soundEnabled : true;
        switches.vibrationEnabled = user.settings ? user.settings->vibrationEnabled : true;
        self->m_services.notifications->updateSettings(switches);
    };
    co_return co_await runBusy(std::move(body));
}

QCoro::Task<bool> AuthProvider::updateProfile(ProfileUpdate update)
{
    QPointer self(this);
    std::function<QCoro::Task<>()> body = [self, update]() -> QCoro::Task<> {
        UserApi *userApi = self->m_services.userApi;
        const UserModel user = co_await userApi->updateUserProfile(update);
        if (!self) co_return;
        self->m_currentUser = user;
        // Brings the saved-accounts entry in line with the profile the server returned.
        self->updateSavedAccountInfo(user);
    };
    co_return co_await runBusy(std::move(body));
}

// The theme provider is taken by reference, so the caller has to keep it alive until the task has
// finished.
QCoro::Task<> AuthProvider::loadUserThemeSettings(ThemeProvider &themeProvider)
{
    if (!m_currentUser || !m_currentUser->settings) co_return;
    // Copied because m_currentUser can be replaced while the theme provider is loading.
    const std::optional<UserSettings> settings = m_currentUser->settings;
    co_await themeProvider.loadFromUserSettings(settings);
}

QCoro::Task<bool> AuthProvider::updatePassword(QString newPassword, QString oldPassword)
{
    UserApi *userApi = m_services.userApi;
    // Captures the API pointer and no provider state, so nothing of the provider is touched after
    // the wait; runBusy() does its own `self` test.
    std::function<QCoro::Task<>()> body = [userApi, newPassword, oldPassword]() -> QCoro::Task<> {
        co_await userApi->updatePassword(newPassword, oldPassword);
    };
    co_return co_await runBusy(std::move(body));
}

// Uses neither the current user nor a token of its own, so it can be called while signed out. The
// outcome is the returned flag, with the error text in m_errorMessage.
QCoro::Task<bool> AuthProvider::resetPassword(QString captcha, QString email, QString newPassword)
{
    AuthApi *authApi = m_services.authApi;
    std::function<QCoro::Task<>()> body = [authApi, captcha, email, newPassword]() -> QCoro::Task<> {
        co_await authApi->resetPassword(captcha, email, newPassword);
    };
    co_return co_await runBusy(std::move(body));
}

QCoro::Task<bool> AuthProvider::sendResetEmail(QString email)
{
    AuthApi *authApi = m_services.authApi;
    // Captures a copy of the address, because the request can outlast the caller's string.
    std::function<QCoro::Task<>()> body = [authApi, email]() -> QCoro::Task<> {
        co_await authApi->sendResetEmail(email);
    };
    co_return co_await runBusy(std::move(body));
}
