#pragma once

#include "platform/ringer_mode.h"

#include <functional>

// Tells the message-sound logic whether the device's ringer is silenced.
class DeviceSilentService
{
public:
    using RingerModeReader = std::function<RingerMode()>;

    explicit DeviceSilentService(RingerModeReader readRingerMode = readSystemRingerMode);

    // The process instance, created on first use.
    static DeviceSilentService &instance();

    // True when the ringer is silent or set to vibrate; false otherwise and
    // when the mode cannot be read, so that message sounds play. Never throws.
    bool isDeviceSilent();

    // The mode last read; unknown before the first read.
    RingerMode ringerMode() const { return m_ringerMode; }

private:
    RingerModeReader m_readRingerMode;
    RingerMode m_ringerMode = RingerMode::unknown;
};
