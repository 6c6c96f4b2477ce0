/*
 * Reads the ringer mode afresh through an injected reader on each query, keeps it for
 * ringerMode(), and reduces it to a yes or no, silent and vibrate both counting as yes.
 */
#include "core/services/device_silent_service.h"

#include "core/utils/error_text.h"
#include "core/utils/logger.h"

using namespace Qt::StringLiterals;

namespace {
const auto kDeviceSilentServiceTag = u"DeviceSilentService"_s;
} // namespace

DeviceSilentService::DeviceSilentService(RingerModeReader readRingerMode)
    : m_readRingerMode(std::move(readRingerMode))
{
}

DeviceSilentService &DeviceSilentService::instance()
{
    static DeviceSilentService service;
    return service;
}

bool DeviceSilentService::isDeviceSilent()
{
    // Only the read can fail; it reads as normal, so that message sounds play.
    try {
        m_ringerMode = m_readRingerMode();
        Logger::info(u"[DeviceSilentService] Current ringer mode: "_s + ringerModeName(m_ringerMode),
                     kDeviceSilentServiceTag);
    } catch (const std::exception &error) {
        Logger::error(u"[DeviceSilentService] Error getting ringer mode: "_s + errorText(error),
                      kDeviceSilentServiceTag);
        // Overwrites the value of an earlier read as well, so after a failure ringerMode() reports
        // normal instead of a stale mode.
        m_ringerMode = RingerMode::normal;
    }
    return m_ringerMode == RingerMode::silent || m_ringerMode == RingerMode::vibrate;
}
