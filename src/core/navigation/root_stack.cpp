#include "core/navigation/root_stack.h"

#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_key.h"
#include "core/navigation/navigator_state.h"

NavigatorState *rootNavigator()
{
    NavigatorKey *key = CustomNavigator::navigatorKeyMobile();
    return key ? key->currentState() : nullptr;
}

bool replaceRootStack(const QString &routeName, const QVariant &arguments, QObject *context)
{
    NavigatorState *root = rootNavigator();
    if (!root) return false;
    const NavigatorState::RoutePredicate keepNone = [](const RouteSettings &) { return false; };
    // The task ends when the new page is popped, long after the caller is gone.
    QCoro::connect(root->pushNamedAndRemoveUntil(routeName, arguments, keepNone), context, [](const QVariant &) {});
    return true;
}
