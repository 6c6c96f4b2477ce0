#pragma once

#include <QString>

// The phone-style ringer setting that decides whether message sounds play.
enum class RingerMode { unknown, normal, silent, vibrate };

QString ringerModeName(RingerMode mode);

// The system's ringer mode. The Linux desktop has none, so this throws
// TextError ("no ringer mode on this platform").
RingerMode readSystemRingerMode();
