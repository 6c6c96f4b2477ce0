#include "core/services/auth_manager.h"

#include "core/api/api_reply.h"
#include "core/api/api_service.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/shared_result.h"

#include <QPointer>

using namespace Qt::StringLiterals;

AuthManager::AuthManager(ApiService &api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
}

AuthManager::~AuthManager()
{
    // Whoever still waits for a handling this manager started must not hang.
    if (m_done) m_done->finish();
}

AuthManager &AuthManager::instance()
{
    static AuthManager manager(ApiService::instance());
    // Once, when the process instance is created.
    [[maybe_unused]] static const bool installed = (manager.installUnauthorizedHandler(), true);
    return manager;
}

void AuthManager::installUnauthorizedHandler()
{
    ApiReply::setUnauthorizedHandler([self = QPointer(this)] {
        if (!self) return;
        // Started, not awaited: the reply check throws the server's message right away.
        QCoro::connect(self->handleUnauthorizedError(), self.data(), [] {});
    });
}

void AuthManager::setLoginPageCheck(std::function<bool()> isOnLoginPage)
{
    m_isOnLoginPage = std::move(isOnLoginPage);
}

bool AuthManager::isOnLoginPage() const
{
    return m_isOnLoginPage && m_isOnLoginPage();
}

QCoro::Task<> AuthManager::handleUnauthorizedError()
{
    if (m_isHandling) {
        Logger::info(u"[AuthManager] Logout already in progress, waiting..."_s);
        if (const auto done = m_done) co_await *done;
        co_return;
    }
    if (isOnLoginPage()) {
        Logger::info(u"[AuthManager] Already on login page, skipping logout"_s);
        co_return;
    }

    m_isHandling = true;
    const auto done = std::make_shared<SharedResult<void>>();
    m_done = done;
    QPointer self(this);

    Logger::info(u"[AuthManager] Handling unauthorized error, initiating logout"_s);
    try {
        co_await m_api.clearToken();
        // Taking the user to the sign-in page is the session state's decision, not ours.
        Logger::warning(u"[AuthManager] No context available, cannot navigate to login"_s);
    } catch (const std::exception &error) {
        Logger::error(u"[AuthManager] Error during logout: "_s + errorText(error));
    } catch (...) {
        Logger::error(u"[AuthManager] Error during logout: unknown error"_s);
    }

    if (self) {
        m_done.reset();
        m_isHandling = false;
    }
    done->finish();
}
