/*
 * Opens and closes pages by looking up the current navigator on each call and handing the work to
 * it, so no navigator is held between calls. Where there is none, a push still returns a task, one
 * that yields no result, and callers can await it without a check. Call dialogs take another way:
 * they go to the call overlay's layer and leave the navigators' routes alone.
 */
#include "core/navigation/custom_navigator.h"

#include "core/navigation/modal_route.h"
#include "core/navigation/navigator_key.h"
#include "core/navigation/navigator_keys.h"
#include "core/navigation/navigator_state.h"
#include "core/navigation/overlay_key.h"
#include "core/navigation/route_completion.h"
#include "core/routes/app_routes.h"

using namespace Qt::StringLiterals;

NavigatorKey *CustomNavigator::navigatorKeyMobile()
{
    return NavigatorKeys::instance().mobile();
}

NavigatorKey *CustomNavigator::navigatorKeyDesktop()
{
    return NavigatorKeys::instance().desktop();
}

void CustomNavigator::setNavigatorKeyDesktop(NavigatorKey *key)
{
    NavigatorKeys::instance().setDesktop(key);
}

OverlayKey *CustomNavigator::callOverlayKey()
{
    return NavigatorKeys::instance().callOverlay();
}

QString CustomNavigator::rootTopRouteName()
{
    // This asks the root navigator and not the current one, so while the detail panel is mounted
    // the name can differ from the page pushed last.
    const NavigatorState *root = navigatorKeyMobile()->currentState();
    return root ? root->topRouteName() : QString();
}

NavigatorState *CustomNavigator::navigatorState() const
{
    return NavigatorKeys::instance().current();
}

QCoro::Task<QVariant> CustomNavigator::push(const QVariant &page, const QVariantMap &properties) const
{
    NavigatorState *navigator = navigatorState();
    if (!navigator) return RouteCompletion::none();
    PageRoute route;
    route.animated = true;
    // The builder holds copies of the page and properties, because it can run after this call has
    // returned. A component is copied as a pointer only, so it must still exist when the builder's
    // page is created.
    route.builder = [page, properties](const RouteSettings &) { return RoutePage{page, properties}; };
    return navigator->push(std::move(route));
}

QCoro::Task<QVariant> CustomNavigator::pushNamed(const QString &routeName, const QVariant &arguments) const
{
    NavigatorState *navigator = navigatorState();
    if (!navigator) return RouteCompletion::none();
    return navigator->pushNamed(routeName, arguments);
}

void CustomNavigator::pop(const QVariant &result) const
{
    if (NavigatorState *navigator = navigatorState()) navigator->pop(result);
}

void CustomNavigator::popAll() const
{
    // A pop may change which navigator is current, so it is looked up again on each pass. A
    // navigator with three routes is popped twice and keeps its first page. The loop ends at the
    // first current navigator that cannot pop, even if the root navigator still could.
    for (NavigatorState *navigator = navigatorState(); navigator && navigator->canPop(); navigator = navigatorState()) {
        navigatorState()->pop();
    }
}

QCoro::Task<QVariant> CustomNavigator::pushNamedAndRemoveUntil(const RoutePredicate &predicate) const
{
    NavigatorState *navigator = navigatorState();
    if (!navigator) return RouteCompletion::none();
    // The route name is fixed to the login page; callers choose only which of the older routes
    // stay.
    return navigator->pushNamedAndRemoveUntil(AppRoutes::login(), {}, predicate);
}

QCoro::Task<QVariant> CustomNavigator::showCallOverlayDialog(QQmlComponent *builder, bool barrierDismissible,
                                                             const QVariantMap &properties)
{
    // This option is for the dialog around the content, so it travels apart from the properties
    // meant for the content itself.
    const QVariantMap view{{u"barrierDismissible"_s, barrierDismissible}};
    return ModalRoute::show(callOverlayKey()->currentLayer(),
                            QUrl(u"qrc:/Brevant/core/navigation/CallOverlayDialog.qml"_s), view, builder, properties);
}

bool CustomNavigator::isCallOverlayMounted()
{
    return callOverlayKey()->currentLayer() != nullptr;
}
