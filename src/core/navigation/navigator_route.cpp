#include "core/navigation/navigator_route.h"

#include "core/navigation/navigator_state.h"

#include <QQuickItem>

NavigatorRoute::NavigatorRoute(QObject *attachee)
    : QObject(attachee)
{
    // Up the object tree to the first visual item, then up the visual tree to
    // the page. A StackView holds a page before the page's bindings first
    // run, so the way up is complete by the time a view asks.
    QObject *object = attachee;
    while (object && !qobject_cast<QQuickItem *>(object))
        object = object->parent();
    for (auto *item = qobject_cast<QQuickItem *>(object); item && !m_navigator; item = item->parentItem()) {
        m_navigator = NavigatorState::forStackView(item->parentItem());
        m_page = item;
    }
    if (!m_navigator) return;
    connect(m_navigator, &NavigatorState::routesChanged, this, &NavigatorRoute::updateIndex);
    updateIndex();
}

NavigatorRoute::~NavigatorRoute() = default;

NavigatorRoute *NavigatorRoute::qmlAttachedProperties(QObject *object)
{
    return new NavigatorRoute(object);
}

NavigatorState *NavigatorRoute::navigator() const
{
    return m_navigator;
}

void NavigatorRoute::updateIndex()
{
    const int index = m_navigator ? m_navigator->indexOfPage(m_page) : -1;
    // A popped page stays on the StackView for its exit transition; it keeps
    // its place (and its back button) until it is gone.
    if (index < 0 && m_index >= 0) return;
    if (index == m_index) return;
    m_index = index;
    emit changed();
}
