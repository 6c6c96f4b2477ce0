#pragma once

#include <QObject>

// The CRM drafts waiting to be sent while the device is offline.
// Sign-out resets it; the data and the loading operations belong to the CRM
// screens.
class CrmDraftProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Drops the draft list held in memory; the stored queue is CrmDraftQueue's. Notifies.
    Q_INVOKABLE void reset();

signals:
    void changed();
};
