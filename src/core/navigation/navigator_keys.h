#pragma once

#include <QObject>
#include <QPointer>

class NavigatorKey;
class NavigatorState;
class OverlayKey;

// The three process-wide keys through which the navigator facade finds its
// navigators: the root navigator's (always there), the wide layout's detail
// panel's (set by the home page while that layout is shown) and the call
// overlay layer's.
class NavigatorKeys : public QObject
{
    Q_OBJECT

public:
    static NavigatorKeys &instance();

    NavigatorKey *mobile() const { return m_mobile; }
    NavigatorKey *desktop() const;
    void setDesktop(NavigatorKey *key);
    OverlayKey *callOverlay() const { return m_callOverlay; }

    // The detail panel's navigator while its key is set and it is mounted,
    // else the root navigator when mounted, else none.
    NavigatorState *current() const;

signals:
    void desktopChanged();
    // The navigator that current() answers may have changed.
    void currentChanged();

private:
    NavigatorKeys();

    NavigatorKey *m_mobile;
    OverlayKey *m_callOverlay;
    QPointer<NavigatorKey> m_desktop;
    QMetaObject::Connection m_desktopState;
    QMetaObject::Connection m_desktopGone;
};
