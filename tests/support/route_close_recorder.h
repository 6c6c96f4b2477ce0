#pragma once

#include "core/navigation/modal_route.h"

#include <QObject>
#include <QPointer>

// Counts the runs of an action started from a modal route (a dialog's
// confirm callback, a menu entry) and whether, at that moment, the route had
// already closed and left its layer. QML calls record().
class RouteCloseRecorder : public QObject
{
    Q_OBJECT

public:
    QPointer<ModalRoute> route;
    int calls = 0;
    bool closedBefore = false;

    Q_INVOKABLE void record()
    {
        ++calls;
        closedBefore = route && route->isClosed() && !route->parentItem();
    }
};
