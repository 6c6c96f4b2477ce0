#pragma once

#include <QString>
#include <QVariant>

class NavigatorState;
class QObject;

// The root navigator, or none while it is not mounted.
NavigatorState *rootNavigator();

// Pushes `routeName` with `arguments` on the root navigator and removes every
// other route: what a sign-in, a sign-out and the splash page end with. The
// push's task lives on with `context`. False, and nothing done, while the
// root navigator is not mounted.
bool replaceRootStack(const QString &routeName, const QVariant &arguments, QObject *context);
