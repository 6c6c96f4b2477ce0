#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class NavigatorState;

// Names one navigator. While the navigator that carries this key is mounted
// the key leads to its state; otherwise to none. The root view's navigator
// carries CustomNavigator.navigatorKeyMobile; the home page makes one for its
// detail panel.
class NavigatorKey : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("core/navigation/navigator_state.h")
    QML_ELEMENT
    Q_PROPERTY(NavigatorState *currentState READ currentState NOTIFY currentStateChanged)

public:
    using QObject::QObject;

    NavigatorState *currentState() const;

    // Called by a navigator when it is mounted with this key and when it goes.
    void attach(NavigatorState *state);
    void detach(NavigatorState *state);

signals:
    void currentStateChanged();

private:
    QPointer<NavigatorState> m_state;
};
