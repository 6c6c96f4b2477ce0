#pragma once

#include "platform/platform_brightness.h"

// The desktop's brightness as the test sets it; setDark() signals a change
// the way the desktop portal does.
class FakePlatformBrightness : public PlatformBrightness
{
public:
    explicit FakePlatformBrightness(bool dark = false)
        : m_dark(dark)
    {
    }

    bool isDark() const override { return m_dark; }

    void setDark(bool dark)
    {
        if (m_dark == dark) return;
        m_dark = dark;
        emit brightnessChanged();
    }

private:
    bool m_dark;
};
