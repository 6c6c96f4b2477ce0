#pragma once

#include <QObject>

// Which bookmark features the server opens to the user, with their limits and
// usage. One instance lives for the whole run; the state arrives with the
// bookmark home and settings pages.
class BookmarkCapabilityProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void changed();
};
