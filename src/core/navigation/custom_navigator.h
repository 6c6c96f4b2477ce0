#pragma once

#include "core/routes/route_settings.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class NavigatorKey;
class NavigatorState;
class OverlayKey;
class QQmlComponent;

// The one way screens and services open and close pages:
//     co_await CustomNavigator::of().pushNamed(AppRoutes::chat(), conversation);
// Every push and pop goes to the wide layout's detail panel while its
// navigator is mounted and to the root navigator otherwise. Nothing throws
// for a missing navigator: pushes yield none, pops do nothing.
//
// The facade holds no state; the process-wide keys (NavigatorKeys) do. QML
// reaches the same operations through the CustomNavigator singleton.
class CustomNavigator
{
public:
    using RoutePredicate = std::function<bool(const RouteSettings &route)>;

    static CustomNavigator of() { return CustomNavigator(); }

    static NavigatorKey *navigatorKeyMobile();
    static NavigatorKey *navigatorKeyDesktop();
    static void setNavigatorKeyDesktop(NavigatorKey *key);
    static OverlayKey *callOverlayKey();

    // The root navigator's top route name, read without changing anything;
    // empty while the root navigator is not mounted.
    static QString rootTopRouteName();

    // The navigator the operations below use, or none.
    NavigatorState *navigatorState() const;

    // Pushes a page (a QUrl or a QQmlComponent*, created with `properties`)
    // with the standard page transition.
    QCoro::Task<QVariant> push(const QVariant &page, const QVariantMap &properties = {}) const;
    QCoro::Task<QVariant> pushNamed(const QString &routeName, const QVariant &arguments = {}) const;
    // Pops the top route with `result`, only when the navigator holds more than one.
    void pop(const QVariant &result = {}) const;
    // Pops until the current navigator, resolved afresh on every pass, cannot pop.
    void popAll() const;
    // Pushes "/login" and removes the routes below it until `predicate`
    // accepts one; a predicate that accepts none leaves the login page alone.
    QCoro::Task<QVariant> pushNamedAndRemoveUntil(const RoutePredicate &predicate) const;

    // Shows `builder`'s content as a modal dialog in the call overlay layer,
    // above the call screens: barrier #8A000000, 150 ms fade. The task yields
    // the dialog's result (ModalRoute.close(result) from its content), or none
    // after a barrier tap, and none at once when no call overlay layer is mounted.
    static QCoro::Task<QVariant> showCallOverlayDialog(QQmlComponent *builder, bool barrierDismissible = true,
                                                       const QVariantMap &properties = {});
    static bool isCallOverlayMounted();
};
