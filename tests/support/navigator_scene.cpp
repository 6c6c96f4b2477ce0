/*
 * Describes a test window in QML and reaches into it from C++. navigatorScene() only returns the
 * text; once a window has been made from it, the other scene functions start from the window's
 * `root` and `widePage` properties and go on to the navigators' state, pages and dialogs.
 */
#include "navigator_scene.h"

#include "core/navigation/custom_navigator.h"
#include "core/navigation/modal_route.h"
#include "core/navigation/navigator_state.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace {
// Null when the property holds no item, for example because the window has no such property.
NavigatorState *navigatorStateOf(const QVariant &appNavigator)
{
    auto *item = appNavigator.value<QQuickItem *>();
    return item ? item->property("navigatorState").value<NavigatorState *>() : nullptr;
}
} // namespace

QString navigatorScene(const QString &initialRoute)
{
    // The aliases make the inner navigators readable as properties from C++, where QML ids are out
    // of reach. The route replaces the text's only "%1".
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

    // The root view's media gallery layer.
    OverlayLayer {
        anchors.fill: parent
        overlayKey: MediaPreviewLayer.overlayKey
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
    // Pages count from the bottom, so with two pages the top one has index 1.
    QQuickItem *page = root->pageAt(root->depth() - 1);
    NavigatorState *detail = navigatorStateOf(page->property("detail"));
    // Set only after the push above, which has to reach the root navigator; from here on pushes go
    // to the detail panel.
    CustomNavigator::setNavigatorKeyDesktop(detail->navigatorKey());
    return detail;
}

QQuickItem *addPageItem(QQmlEngine *engine, const QQuickWindow *window)
{
    QQmlComponent component(engine);
    component.setData("import QtQuick\nItem {}\n", QUrl());
    auto *item = qobject_cast<QQuickItem *>(component.create());
    if (!item) return nullptr;
    // Ownership is set explicitly so that the QML engine's garbage collector cannot delete the
    // item once it has been handed to JavaScript.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    NavigatorState *root = sceneRootNavigator(window);
    // This sets the visual parent only; the QObject parent, and with it the ownership, does not
    // change.
    item->setParentItem(root->pageAt(root->depth() - 1));
    return item;
}

QQuickItem *sceneDialog(const QQuickWindow *window)
{
    // Dialogs stand above the pages as the navigator's last children.
    auto *navigator = window->property("root").value<QQuickItem *>();
    const QList<QQuickItem *> children = navigator ? navigator->childItems() : QList<QQuickItem *>();
    auto *route = children.isEmpty() ? nullptr : qobject_cast<ModalRoute *>(children.last());
    // A route that is already closed may still be among the children, so it counts as no dialog.
    return route && !route->isClosed() ? route->content() : nullptr;
}

QStringList routeNames(const NavigatorState *navigator)
{
    QStringList names;
    for (const RouteSettings &route : navigator->routes())
        names.append(route.name);
    return names;
}
