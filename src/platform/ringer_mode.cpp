/*
 * Gives ringer modes their text names, where a value without a case of its own also becomes
 * "unknown", and refuses to read a system mode.
 */
#include "platform/ringer_mode.h"

#include "core/utils/text_error.h"

using namespace Qt::StringLiterals;

QString ringerModeName(RingerMode mode)
{
    switch (mode) {
    case RingerMode::normal:
        return u"normal"_s;
    case RingerMode::silent:
        return u"silent"_s;
    case RingerMode::vibrate:
        return u"vibrate"_s;
    case RingerMode::unknown:
        break;
    }
    return u"unknown"_s;
}

RingerMode readSystemRingerMode()
{
    throw TextError(u"no ringer mode on this platform"_s);
}
