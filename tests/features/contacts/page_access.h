#pragma once

#include "quick_item_lookup.h"

#include <QAccessible>
#include <QQuickItem>
#include <QScopeGuard>
#include <QTest>
#include <QWindow>

#include <algorithm>

// The contact pages as a screen reader reaches them.
namespace PageAccess {
// Runs the press action of `item`'s accessible object.
inline void press(QQuickItem *item)
{
    QVERIFY(item);
    QAccessible::setActive(true);
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
    QVERIFY(node && node->actionInterface());
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// Whether an accessible object of `window` carries the name `name`.
inline bool names(QWindow *window, const QString &name)
{
    const QStringList entries = accessibleEntries(window);
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&](const QString &entry) { return entry.endsWith(u':' + name); });
}
} // namespace PageAccess
