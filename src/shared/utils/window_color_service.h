#pragma once

#include <QCoroTask>

class QColor;

// The hook through which the theme would tint the native window background.
// Linux window managers paint the frame themselves and the Qt window paints
// its own background, so there is nothing to change: the answer is false.
// Virtual so that tests can see what the theme asks for.
class WindowColorService
{
public:
    WindowColorService() = default;
    virtual ~WindowColorService() = default;
    WindowColorService(const WindowColorService &) = delete;
    WindowColorService &operator=(const WindowColorService &) = delete;

    static WindowColorService &instance();

    // Whether the native window background was changed.
    virtual QCoro::Task<bool> setWindowBackgroundColor(QColor color);
};
