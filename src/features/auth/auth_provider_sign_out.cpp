// The operations that end a session (the sign-outs and account deletion) and
// the saved-accounts list; the start-up check, the sign-ins and the profile
// operations are in auth_provider.cpp.
#include "core/api/api_service.h"
#include "core/api/auth_api.h"
#include "core/navigation/root_stack.h"
#include "core/providers/app_providers.h"
#include "core/providers/base_provider.h"
#include "core/providers/device_provider.h"
#include "core/routes/app_routes.h"
#include "core/services/communication_service.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/device_service.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/storage_service.h"
#include "features/auth/auth_provider.h"
#include "features/auth/saved_accounts.h"
#include "features/chat/chat_provider.h"
#include "features/contacts/contact_provider.h"
#include "features/crm/crm_cache.h"
#include "features/crm/crm_capability_provider.h"
#include "features/crm/crm_company_provider.h"
#include "features/crm/crm_customer_provider.h"
#include "features/crm/crm_dashboard_provider.h"
#include "features/crm/crm_draft_provider.h"
#include "features/crm/crm_draft_queue.h"
#include "features/crm/crm_lead_provider.h"
#include "features/crm/crm_opportunity_provider.h"
#include "features/crm/crm_visit_provider.h"
#include "features/webrtc/call_state_provider.h"

#include <QQuickItem>

using namespace Qt::StringLiterals;

namespace {
const auto kAuthProviderSignOutTag = u"AuthProvider"_s;

// Becomes errorMessage when the login check finds the connection refused: it says the server
// cannot be reached and asks the user to check the address and sign in again.
const auto kConnectionRefusedText = u"无法连接服务器，请检查服务器地址后重新登录"_s;

// A context is mounted while it exists and is shown in a window.
bool isMounted(const QQuickItem *context)
{
    // A null context stops at the first operand. A QPointer to a destroyed item reads as null, so
    // callers can repeat this test after each suspension.
    return context && context->window();
}
} // namespace

// ---- Sign-outs ----

void AuthProvider::resetAuthData()
{
    // Nothing is emitted here, so the caller must emit changed once its state is complete. The
    // error text goes too, which means a text meant to survive has to be set after this call. The
    // loading and checking flags are left alone.
    m_currentUser.reset();
    m_isLoggedIn = false;
    m_errorMessage.reset();
}

// Touches no member after its first suspension: the services are taken into locals up front, so
// the steps can finish even if the provider is destroyed meanwhile. An exception from a step
// passes to the caller.
QCoro::Task<> AuthProvider::clearLocalData()
{
    StorageService &storage = *m_services.storage;
    ApiService &api = *m_services.api;
    DeviceService &device = *m_services.device;
    storage.remove(QString::fromLatin1(kUserEntry));
    // Read while the session is still in place: the three per-user clearings below need the id, so
    // they come before clearToken.
    const QString userId = api.userId();
    CrmCache cache(storage);
    co_await cache.clearUser(userId);
    CrmDraftQueue drafts(storage);
    co_await drafts.clear(userId);
    co_await CrmVisitProvider::clearStoredSession(userId, storage);
    co_await api.clearToken();
    device.clearCache();
}

// Ends a running call before the sign-out goes on to the connection and the providers. A missing
// context, registry or call provider means there is nothing to end, and a failing call end is only
// logged, so the sign-out continues.
QCoro::Task<> AuthProvider::endActiveCallForLogout(QPointer<QQuickItem> context)
{
    if (!isMounted(context)) {
        Logger::info(u"[_endActiveCallForLogout] no valid context, skip ending active call"_s, kAuthProviderSignOutTag);
        co_return;
    }
    const AppProviders *providers = AppProviders::of(context);
    // Held as a QPointer because the provider belongs to others and may already be gone, in which
    // case the next line returns.
    QPointer<CallStateProvider> call = providers ? providers->providers().callState : nullptr;
    if (!call) co_return;
    try {
        co_await call->endCallForLogout();
    } catch (const std::exception &error) {
        Logger::warning(u"[_endActiveCallForLogout] failed to end active call: "_s + errorText(error),
                        kAuthProviderSignOutTag);
    }
}

void AuthProvider::clearAllProviders(QQuickItem *context)
{
    Logger::info(u"[_clearAllProviders] clearing all providers"_s, kAuthProviderSignOutTag);
    const AppProviders *registry = AppProviders::of(context);
    if (!registry) {
        Logger::warning(u"[_clearAllProviders] no providers found from the context"_s, kAuthProviderSignOutTag);
        return;
    }
    const AppProviderSet &p = registry->providers();
    // Each entry is tested by itself, so a registry with gaps still has its other providers
    // cleared. The provider pointers are used at once, with no suspension in between.
    if (p.contacts) p.contacts->clear();
    if (p.chat) p.chat->clear();
    if (p.callState) p.callState->clear();
    if (p.devices) p.devices->clearDevices();
    if (p.crmCapability) p.crmCapability->reset();
    if (p.crmCustomer) p.crmCustomer->reset();
    if (p.crmCompany) p.crmCompany->clear();
    if (p.crmVisit) p.crmVisit->clearForLogout();
    if (p.crmLead) {
        p.crmLead->reset();
        p.crmLead->resetOcean();
    }
    if (p.crmDraft) p.crmDraft->reset();
    if (p.crmOpportunity) p.crmOpportunity->reset();
    if (p.crmDashboard) p.crmDashboard->reset();
}

// Best effort: the local sign-out does not depend on the server's answer, so a failure ends as a
// log line. The device info is taken by value because logout does not await this task, and a
// reference could dangle.
QCoro::Task<> AuthProvider::logoutFromServer(QJsonObject deviceInfo)
{
    AuthApi *authApi = m_services.authApi;
    try {
        co_await authApi->logout(deviceInfo);
    } catch (const std::exception &error) {
        Logger::warning(u"logoutFromServer failed: "_s + errorText(error), kAuthProviderSignOutTag);
    }
}

// Lets logout start the disconnect without waiting for it. The two other sign-outs await the
// service directly instead, because what they do next has to follow the disconnect.
QCoro::Task<> AuthProvider::disconnectCommunication()
{
    CommunicationService *communication = m_services.communication;
    try {
        co_await communication->disconnect();
    } catch (const std::exception &error) {
        Logger::warning(u"Failed to disconnect the communication service: "_s + errorText(error),
                        kAuthProviderSignOutTag);
    }
}

void AuthProvider::showLoginPage()
{
    // A missing root navigator is not an error for the sign-out: the state is already cleared,
    // only the page change is left out.
    if (!replaceRootStack(AppRoutes::login(), QVariant(), this))
        Logger::warning(u"logout: the root navigator is not mounted, cannot show the sign-in page"_s,
                        kAuthProviderSignOutTag);
}

// Order matters: the server request starts first, then state and local data go, then the call
// ends, the connection and providers follow, and the keys go last. After each awaited step self is
// tested, since the provider may have been destroyed while suspended. Only a failure of
// clearLocalData makes the result false; the other failures are logged.
QCoro::Task<bool> AuthProvider::logout(QQuickItem *context)
{
    QPointer self(this);
    QPointer<QQuickItem> viewContext(context);
    m_isLoading = true;
    m_errorMessage.reset();
    emit changed();

    // Started first and not awaited: the request takes the session's token
    // and keys while it is built, which happens before this call returns, so
    // the clearing below cannot strip it; an unreachable server only delays
    // its own log line.
    QJsonObject deviceInfo;
    try {
        deviceInfo = m_services.device->getDeviceInfo();
    } catch (const std::exception &error) {
        // The request still goes out, with an empty object as device info.
        Logger::warning(u"logoutFromServer: no device info: "_s + errorText(error), kAuthProviderSignOutTag);
    }
    QCoro::connect(logoutFromServer(deviceInfo), this, [] {});

    resetAuthData();

    std::exception_ptr failure;
    try {
        co_await clearLocalData();
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the exception is kept and dealt
        // with after it. The remaining steps run even when the clearing failed.
        failure = std::current_exception();
    }
    if (!self) co_return !failure;
    // Set after resetAuthData, which would have erased it.
    if (failure) m_errorMessage = BaseProvider::errorTextOf(failure);

    co_await endActiveCallForLogout(viewContext);
    if (!self) co_return !failure;
    QCoro::connect(disconnectCommunication(), this, [] {});
    // The view may have left its window while the call was ending, so the context is tested again
    // here.
    clearAllProviders(isMounted(viewContext) ? viewContext.data() : nullptr);
    try {
        co_await m_services.encryption->clearKeys();
    } catch (const std::exception &error) {
        Logger::warning(u"logout: failed to clear encryption keys: "_s + errorText(error), kAuthProviderSignOutTag);
    }
    if (!self) co_return !failure;
    m_isLoading = false;
    emit changed();
    showLoginPage();
    co_return !failure;
}

// Signs out locally and keeps a reason on display. The token is compared after each suspension: if
// the check ran with token A and a sign-in stored token B during the disconnect, the function
// stops and B's keys and data stay. It does not emit changed itself, and an exception from
// clearLocalData reaches the caller.
QCoro::Task<> AuthProvider::logoutOnConnectionRefused(QString checkedToken)
{
    QPointer self(this);
    Logger::warning(u"Server connection refused, logging out locally"_s, kAuthProviderSignOutTag);
    resetAuthData();
    m_errorMessage = kConnectionRefusedText;
    try {
        co_await m_services.communication->disconnect();
    } catch (const std::exception &error) {
        Logger::warning(u"Failed to disconnect services after connection refused: "_s + errorText(error),
                        kAuthProviderSignOutTag);
    }
    // A sign-in that began meanwhile owns the credentials now: leave them alone.
    if (!self || tokenChangedSince(checkedToken)) co_return;
    try {
        co_await m_services.encryption->clearKeys();
    } catch (const std::exception &error) {
        Logger::warning(u"Failed to clear encryption keys after connection refused: "_s + errorText(error),
                        kAuthProviderSignOutTag);
    }
    // Clearing the keys can suspend as well, and a sign-in in that gap would lose its new token to
    // clearLocalData.
    if (!self || tokenChangedSince(checkedToken)) co_return;
    co_await clearLocalData();
}

// Unlike logout, this awaits the disconnect before clearing anything, so the old account's
// connection is finished before the caller signs in another one. It leaves the loading flag alone.
QCoro::Task<> AuthProvider::logoutForSwitch(QQuickItem *context)
{
    QPointer self(this);
    QPointer<QQuickItem> viewContext(context);
    Logger::info(u"logoutForSwitch: clearing data for account switch"_s, kAuthProviderSignOutTag);
    std::exception_ptr failure;
    try {
        co_await endActiveCallForLogout(viewContext);
        if (!self) co_return;
        co_await m_services.communication->disconnect();
        if (!self) co_return;
        resetAuthData();
        co_await clearLocalData();
        if (!self) co_return;
        co_await m_services.encryption->clearKeys();
        if (!self) co_return;
        // Without a mounted context the providers keep their contents.
        if (isMounted(viewContext)) clearAllProviders(viewContext);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        Logger::error(u"logoutForSwitch failed: "_s + BaseProvider::errorTextOf(failure), kAuthProviderSignOutTag);
        // The failure may have come before the reset above, so it is repeated here; doing it twice
        // is harmless. The error text is left empty and the failure shows up in the log only.
        resetAuthData();
    }
    emit changed();
}

// The server goes first: if it refuses, the session and the saved list stay as they were and only
// the error text changes. True means the server deleted the account, even if the local clearing in
// logout failed; logout's own result is dropped, but its error text remains.
QCoro::Task<bool> AuthProvider::deleteAccount(QQuickItem *context)
{
    QPointer self(this);
    QPointer<QQuickItem> viewContext(context);
    m_isLoading = true;
    m_errorMessage.reset();
    emit changed();

    std::exception_ptr failure;
    try {
        co_await m_services.authApi->deleteAccount();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return false;
    if (failure) {
        m_errorMessage = BaseProvider::errorTextOf(failure);
        m_isLoading = false;
        emit changed();
        co_return false;
    }
    // Must come before logout, which resets the current user and clears the stored session that
    // the id is taken from.
    removeDeletedAccount();
    co_await logout(viewContext);
    if (!self) co_return true;
    m_isLoading = false;
    emit changed();
    co_return true;
}

// ---- Saved accounts ----

void AuthProvider::addAccountToSavedList(const QJsonObject &user)
{
    // The saved list is a convenience beside the session, so a storage failure is logged and never
    // reaches the caller.
    try {
        SavedAccounts(*m_services.storage).add(SavedAccounts::fromJson(user));
    } catch (const std::exception &error) {
        Logger::warning(u"Failed to add account to saved list: "_s + errorText(error), kAuthProviderSignOutTag);
    }
}

void AuthProvider::updateSavedAccountInfo(const UserModel &user)
{
    try {
        SavedAccounts(*m_services.storage).update(SavedAccounts::fromUser(user));
    } catch (const std::exception &error) {
        Logger::warning(u"Failed to update saved account info: "_s + errorText(error), kAuthProviderSignOutTag);
    }
}

void AuthProvider::removeDeletedAccount()
{
    // The loaded profile gives the id when there is one; otherwise the REST client's id is used,
    // for instance when the session exists but its profile was not loaded. If both are missing,
    // the list is left untouched.
    const QString userId = m_currentUser ? m_currentUser->objectId : m_services.api->userId();
    if (userId.isEmpty()) return;
    try {
        SavedAccounts(*m_services.storage).remove(userId);
    } catch (const std::exception &error) {
        Logger::warning(u"Failed to remove deleted account from saved list: "_s + errorText(error),
                        kAuthProviderSignOutTag);
    }
}
