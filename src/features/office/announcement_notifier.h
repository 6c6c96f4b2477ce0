#pragma once

#include <QObject>

// Whether a new announcement is waiting unseen: the workbench tab shows a dot
// while it is. Sign-out and the announcement list clear it.
class AnnouncementNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasNew READ hasNew NOTIFY hasNewChanged)

public:
    // The process instance, created on first use.
    static AnnouncementNotifier &instance();

    bool hasNew() const { return m_hasNew; }
    // Sets the flag to false; observers hear only of a change.
    Q_INVOKABLE void clear();

signals:
    void hasNewChanged(bool hasNew);

private:
    AnnouncementNotifier() = default;

    bool m_hasNew = false;
};
