#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QQuickItem;
class QWindow;

// The items named `name` in the visual tree under `root` (itself included),
// depth first. Unlike findChild it finds delegates of a Repeater, which have
// no object parent to be found by.
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name);
// The first of them, or none.
QQuickItem *itemNamed(QQuickItem *root, const QString &name);

// What assistive technology reads in `window`: "role:name" for every
// accessible object with a name, depth first (role as QAccessible::Role's value).
QStringList accessibleEntries(QWindow *window);
