/*
 * Searches what a window shows in two depth-first walks, one over Qt Quick's visual tree by object
 * name and one over the accessibility tree. Both list a parent before its children, and a null
 * start gives an empty list.
 */
#include "quick_item_lookup.h"

#include <QAccessible>
#include <QQuickItem>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {
void collectAccessibleEntries(QAccessibleInterface *interface, QStringList &entries)
{
    if (!interface) return;
    const QString name = interface->text(QAccessible::Name);
    // An object without a name adds no entry, but its children are still visited.
    if (!name.isEmpty()) entries.append(u"%1:%2"_s.arg(int(interface->role())).arg(name));
    for (int index = 0; index < interface->childCount(); ++index)
        collectAccessibleEntries(interface->child(index), entries);
}
} // namespace

QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (!root) return found;
    if (root->objectName() == name) found.append(root);
    for (QQuickItem *child : root->childItems())
        found += itemsNamed(child, name);
    return found;
}

QQuickItem *itemNamed(QQuickItem *root, const QString &name)
{
    const QList<QQuickItem *> found = itemsNamed(root, name);
    return found.isEmpty() ? nullptr : found.constFirst();
}

QStringList accessibleEntries(QWindow *window)
{
    QAccessible::setActive(true);
    QStringList entries;
    collectAccessibleEntries(QAccessible::queryAccessibleInterface(window), entries);
    // The entries are plain strings by now and do not depend on the accessible objects.
    QAccessible::setActive(false);
    return entries;
}
