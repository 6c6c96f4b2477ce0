#include "navigator_scene.h"

#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace {
NavigatorState *navigatorStateOf(const QVariant &appNavigator)
{
    auto *item = appNavigator.value<QQuickItem *>();
    return item ? item->property("navigatorState").value<NavigatorState *>() : nullptr;
}
} // namespace

QString navigatorScene(const QString &initialRoute)
{
    return uR"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    width: 800
    height: 600
    visible: true

    property alias root: rootNavigator
    property Component widePage: Component {
        Item {
            property alias detail: detail

            AppNavigator {
                id: detail
                anchors.fill: parent
                navigatorKey: NavigatorKey {}
                initialRoute: "/empty"
                animated: false
            }
        }
    }

    AppNavigator {
        id: rootNavigator
        anchors.fill: parent
        navigatorKey: CustomNavigator.navigatorKeyMobile
        initialRoute: "%1"
    }
}
)"_s.arg(initialRoute);
}

NavigatorState *sceneRootNavigator(const QQuickWindow *window)
{
    return navigatorStateOf(window->property("root"));
}

NavigatorState *enterWideLayout(const QQuickWindow *window)
{
    auto *widePage = window->property("widePage").value<QQmlComponent *>();
    CustomNavigator::of().push(QVariant::fromValue(widePage));
    NavigatorState *root = sceneRootNavigator(window);
    QQuickItem *page = root->pageAt(root->depth() - 1);
    NavigatorState *detail = navigatorStateOf(page->property("detail"));
    CustomNavigator::setNavigatorKeyDesktop(detail->navigatorKey());
    return detail;
}

QStringList routeNames(const NavigatorState *navigator)
{
    QStringList names;
    for (const RouteSettings &route : navigator->routes())
        names.append(route.name);
    return names;
}
