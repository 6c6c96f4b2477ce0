#pragma once

#include <QtGlobal>

// The count shown on the application's entry in the desktop's launcher or
// taskbar. Both operations answer what the desktop answered and throw
// PlatformError when the request cannot be delivered.
class LauncherBadge
{
public:
    virtual ~LauncherBadge();

    virtual bool setCount(qint64 count) = 0;
    virtual bool clear() = 0;
};
