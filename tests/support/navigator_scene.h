#pragma once

#include <QString>
#include <QStringList>

class NavigatorState;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

// A window with the root view's navigator (CustomNavigator.navigatorKeyMobile,
// on `initialRoute`) and a wide home page, `widePage`, whose detail panel has
// a navigator of its own on "/empty", without transitions; above the root
// navigator the media gallery's layer, as in the root view.
QString navigatorScene(const QString &initialRoute);

// The root navigator of a navigatorScene window.
NavigatorState *sceneRootNavigator(const QQuickWindow *window);
// Pushes the wide page on the root navigator and makes its detail panel the
// navigator that pushes and pops go to; its navigator.
NavigatorState *enterWideLayout(const QQuickWindow *window);

// An item on the top page of the root navigator, made by `engine` as a
// page's own items are: the view context a controller holds. The caller owns
// it; deleting or unparenting it closes the view.
QQuickItem *addPageItem(QQmlEngine *engine, const QQuickWindow *window);
// The content of the dialog open over the root navigator; null when none is.
QQuickItem *sceneDialog(const QQuickWindow *window);

// A navigator's route names, bottom to top.
QStringList routeNames(const NavigatorState *navigator);
