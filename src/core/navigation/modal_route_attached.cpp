#include "core/navigation/modal_route_attached.h"

#include "core/navigation/modal_route.h"

ModalRouteAttached::ModalRouteAttached(QObject *attachee)
    : QObject(attachee)
{
}

ModalRoute *ModalRouteAttached::route() const
{
    // Up the object tree to the first visual item, then up the visual tree.
    QObject *object = parent();
    while (object && !qobject_cast<QQuickItem *>(object))
        object = object->parent();
    for (auto *item = qobject_cast<QQuickItem *>(object); item; item = item->parentItem()) {
        if (auto *route = qobject_cast<ModalRoute *>(item)) return route;
    }
    return nullptr;
}

void ModalRouteAttached::close(const QVariant &result) const
{
    if (ModalRoute *modal = route()) modal->close(result);
}
