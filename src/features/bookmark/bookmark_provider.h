#pragma once

#include <QObject>

// The bookmark screens' shared state: the folder tree, the current folder's
// bookmarks, search, tags, sorting, selection, the trash and the offline flag.
// One instance lives for the whole run; the state arrives with the bookmark
// screens.
class BookmarkProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void changed();
};
