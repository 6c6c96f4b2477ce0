#include "features/auth/splash_page_controller.h"

#include "core/navigation/root_stack.h"
#include "core/providers/app_providers.h"
#include "core/providers/theme_provider.h"
#include "core/routes/app_routes.h"
#include "core/utils/logger.h"
#include "features/auth/auth_provider.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace {
const auto kSplashPageTag = u"SplashPage"_s;

QString flagText(bool flag)
{
    return flag ? u"true"_s : u"false"_s;
}

// Replaces the root navigator's whole stack with `routeName`.
void openInPlaceOfTheStack(const QString &routeName, const QVariant &arguments, QObject *context)
{
    if (!replaceRootStack(routeName, arguments, context))
        Logger::warning(u"SplashPage: the root navigator is not mounted, cannot open "_s + routeName, kSplashPageTag);
}
} // namespace

SplashPageController::SplashPageController(QQuickItem *parent)
    : QQuickItem(parent)
{
}

SplashPageController::~SplashPageController() = default;

void SplashPageController::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange && data.window) attach(data.window);
}

void SplashPageController::attach(QQuickWindow *window)
{
    if (m_window) return;
    m_window = window;
    // Queued: the window may signal its frames from its render thread.
    connect(window, &QQuickWindow::frameSwapped, this, &SplashPageController::onFrameSwapped, Qt::QueuedConnection);

    AppProviders *providers = AppProviders::of(this);
    m_auth = providers ? providers->auth() : nullptr;
    if (!m_auth) {
        Logger::warning(u"SplashPage: no session state above the page"_s, kSplashPageTag);
        return;
    }
    connect(m_auth, &AuthProvider::changed, this, &SplashPageController::scheduleCheck);
    scheduleCheck();
}

void SplashPageController::scheduleCheck()
{
    if (m_navigated) return;
    m_checkDue = true;
    if (m_window) m_window->update();
}

void SplashPageController::onFrameSwapped()
{
    // After the first frame, not before: the window shows the splash first.
    if (!m_signInPage && m_auth && m_auth->isChecking() && !m_auth->hasStoredCredentials()) prepareSignInPage();
    if (!m_checkDue) return;
    m_checkDue = false;
    checkAuthState();
}

void SplashPageController::checkAuthState()
{
    if (m_navigated || !m_auth) return;
    Logger::info(u"SplashPage: isChecking=%1, isLoggedIn=%2"_s.arg(flagText(m_auth->isChecking()),
                                                                   flagText(m_auth->isLoggedIn())),
                 kSplashPageTag);
    // No time limit: the login check always ends, with a change of the session state.
    if (m_auth->isChecking()) return;
    if (m_auth->isLoggedIn()) {
        markNavigated();
        QCoro::connect(navigateHome(), this, [] {});
    } else {
        markNavigated();
        navigateToLogin();
    }
}

void SplashPageController::prepareSignInPage()
{
    // With nothing stored the check ends signed out and the sign-in page comes
    // next. Its QML is compiled now, while the check waits on the keychain, so
    // that the push only has to create it; the engine keeps the compiled type.
    QQmlEngine *engine = qmlEngine(this);
    const QUrl page = AppRoutes::buildPage(RouteSettings{AppRoutes::login(), {}}).source.toUrl();
    if (!engine || !page.isValid()) return;
    m_signInPage = new QQmlComponent(engine, page, QQmlComponent::Asynchronous, this);
}

bool SplashPageController::isSignInPagePrepared() const
{
    return m_signInPage && m_signInPage->isReady();
}

void SplashPageController::markNavigated()
{
    m_navigated = true;
    emit hasNavigatedChanged();
}

QCoro::Task<> SplashPageController::navigateHome()
{
    const QPointer<SplashPageController> self(this);
    AppProviders *providers = AppProviders::of(this);
    ThemeProvider *theme = providers ? providers->theme() : nullptr;
    // The home page opens in the user's own theme.
    if (theme) co_await m_auth->loadUserThemeSettings(*theme);
    if (!self || !self->window()) co_return;
    Logger::info(u"SplashPage: Navigating to /home"_s, kSplashPageTag);
    openInPlaceOfTheStack(AppRoutes::home(), {}, this);
}

void SplashPageController::navigateToLogin()
{
    if (!window()) return;
    Logger::info(u"SplashPage: Navigating to /login"_s, kSplashPageTag);
    QVariant arguments;
    if (m_auth->errorMessage()) arguments = QVariantMap{{u"errorMessage"_s, *m_auth->errorMessage()}};
    openInPlaceOfTheStack(AppRoutes::login(), arguments, this);
}
