#pragma once

#include <QObject>

// The shares the user has created: the paged list, a share's detail and
// recipients, and the changes made to them. The app-wide instance lives for
// the whole run; the state arrives with the share pages.
class BookmarkShareProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void changed();
};
