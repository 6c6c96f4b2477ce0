#pragma once

#include <QObject>

// The user's CRM capabilities: which CRM features the server enables for them.
// Sign-out resets it; the data and the loading operations belong to the CRM
// screens.
class CrmCapabilityProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Back to the default capability (everything off), not loading, not loaded. Notifies.
    Q_INVOKABLE void reset();

signals:
    void changed();
};
