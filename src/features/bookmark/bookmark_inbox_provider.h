#pragma once

#include <QObject>

// The bookmarks and folders that colleagues shared with the user or an
// administrator pushed, grouped by sender, with the unread and stale counts.
// One instance lives for the whole run; the state arrives with the inbox page.
class BookmarkInboxProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void changed();
};
