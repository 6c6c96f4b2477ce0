#pragma once

#include <QObject>
#include <QVariant>

class ModalRoute;

// ModalRoute.close(result) for the content of a dialog or sheet: closes the
// modal route that holds the object it is attached to.
class ModalRouteAttached : public QObject
{
    Q_OBJECT

public:
    explicit ModalRouteAttached(QObject *attachee);

    // The nearest modal route around the attachee, found when it is asked for.
    ModalRoute *route() const;
    // Closes that route with `result`; nothing outside a modal route.
    Q_INVOKABLE void close(const QVariant &result = {}) const;
};
