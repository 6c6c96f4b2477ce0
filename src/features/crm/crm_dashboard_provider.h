#pragma once

#include <QObject>

// The CRM dashboard: the report of the chosen range.
// Sign-out resets it; the data and the loading operations belong to the CRM
// screens.
class CrmDashboardProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Back to the 7-day range with no report and no error. Notifies.
    Q_INVOKABLE void reset();

signals:
    void changed();
};
