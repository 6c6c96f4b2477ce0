#pragma once

#include <QtGlobal>

class LauncherBadge;

// The total unread count on the application's launcher entry. Callers do not
// wait for the desktop: a badge the desktop cannot show is logged and
// answered with false.
class AppBadgeService
{
public:
    explicit AppBadgeService(LauncherBadge &badge);

    // The process instance, over the D-Bus launcher entry.
    static AppBadgeService &instance();

    // Shows `count` as it is: how a large number is drawn is the desktop's choice.
    bool setBadge(qint64 count);
    bool clearBadge();

private:
    LauncherBadge &m_badge;
};
