#pragma once

#include <QObject>

// The CRM opportunities with their lists and counters.
// Sign-out resets it; the data and the loading operations belong to the CRM
// screens.
class CrmOpportunityProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Drops the lists, counters and requests in flight. Notifies.
    Q_INVOKABLE void reset();

signals:
    void changed();
};
