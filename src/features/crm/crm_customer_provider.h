#pragma once

#include <QObject>

// The CRM customer list with its paging, filters and selections.
// Sign-out resets it; the data and the loading operations belong to the CRM
// screens.
class CrmCustomerProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Drops the list, requests in flight, filters, selections and caches. Notifies.
    Q_INVOKABLE void reset();

signals:
    void changed();
};
