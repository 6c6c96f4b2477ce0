/*
 * Finds the session state through the calling page, waits for its login check and opens the
 * sign-in page if nobody is signed in. The page item is used only before the wait.
 */
#include "core/utils/check_login_status.h"

#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/utils/logger.h"
#include "features/auth/auth_provider.h"

#include <QPointer>
#include <QQuickItem>

using namespace Qt::StringLiterals;

namespace {
const auto kCheckLoginStatusTag = u"checkLoginStatus"_s;
}

QCoro::Task<> checkLoginStatus(QQuickItem *context, bool redirect)
{
    AppProviders *providers = AppProviders::of(context);
    const QPointer<AuthProvider> auth = providers ? providers->auth() : nullptr;
    if (!auth) {
        Logger::warning(u"no session state above this page"_s, kCheckLoginStatusTag);
        co_return;
    }
    co_await auth->waitForAuthCheck();
    // The session state may have been destroyed during the wait, which clears the guarded pointer.
    if (!auth) co_return;
    if (auth->isLoggedIn() || !redirect) co_return;

    // Answering false for each route keeps none of them beneath the sign-in page.
    const CustomNavigator::RoutePredicate keepNone = [](const RouteSettings &) { return false; };
    // The task ends only when the sign-in page is popped: nothing waits for it.
    QCoro::connect(CustomNavigator::of().pushNamedAndRemoveUntil(keepNone), auth.data(), [](const QVariant &) {});
}
