#pragma once

#include <QObject>

// The CRM leads: the today, overdue and nearby views, and the shared pool ("ocean").
// Sign-out resets it; the data and the loading operations belong to the CRM
// screens.
class CrmLeadProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Drops the three lead views, their requests in flight and the location filter. Notifies.
    Q_INVOKABLE void reset();
    // Drops the shared-pool list, its paging, kind and filters. Notifies.
    Q_INVOKABLE void resetOcean();

signals:
    void changed();
};
