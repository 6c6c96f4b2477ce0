#pragma once

#include <QObject>

// The CRM company search: keyword, results and the remaining company quota.
// Sign-out resets it; the data and the loading operations belong to the CRM
// screens.
class CrmCompanyProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Drops the keyword, results, requests in flight and the remaining quota. Notifies.
    Q_INVOKABLE void clear();

signals:
    void changed();
};
