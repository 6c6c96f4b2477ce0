/*
 * Holds the process-wide navigator keys and folds state changes of the root and detail panel keys
 * into one currentChanged signal. current() works out its answer on each call and stores nothing,
 * so listeners must read it again when the signal arrives.
 */
#include "core/navigation/navigator_keys.h"

#include "core/navigation/navigator_key.h"
#include "core/navigation/overlay_key.h"

#include <QJSEngine>

NavigatorKeys::NavigatorKeys()
    : m_mobile(new NavigatorKey(this))
    , m_callOverlay(new OverlayKey(this))
{
    // The QML garbage collector must not delete these objects, which C++ owns.
    for (QObject *object :
         {static_cast<QObject *>(this), static_cast<QObject *>(m_mobile), static_cast<QObject *>(m_callOverlay)})
        QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    connect(m_mobile, &NavigatorKey::currentStateChanged, this, &NavigatorKeys::currentChanged);
}

NavigatorKeys &NavigatorKeys::instance()
{
    static NavigatorKeys keys;
    return keys;
}

NavigatorKey *NavigatorKeys::desktop() const
{
    return m_desktop;
}

void NavigatorKeys::setDesktop(NavigatorKey *key)
{
    if (m_desktop == key) return;
    // Without this the replaced key would go on triggering currentChanged through this object.
    disconnect(m_desktopState);
    disconnect(m_desktopGone);
    m_desktop = key;
    if (key) {
        m_desktopState = connect(key, &NavigatorKey::currentStateChanged, this, &NavigatorKeys::currentChanged);
        // A key that is destroyed while set counts as cleared.
        m_desktopGone = connect(key, &QObject::destroyed, this, [this] {
            emit desktopChanged();
            emit currentChanged();
        });
    }
    emit desktopChanged();
    emit currentChanged();
}

NavigatorState *NavigatorKeys::current() const
{
    if (m_desktop && m_desktop->currentState()) return m_desktop->currentState();
    return m_mobile->currentState();
}
