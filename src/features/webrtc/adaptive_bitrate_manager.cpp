/*
 * Stopping writes a log line and changes no state of the manager.
 */
#include "features/webrtc/adaptive_bitrate_manager.h"

#include "core/utils/logger.h"

using namespace Qt::StringLiterals;

void AdaptiveBitrateManager::stopAdaptiveBitrate()
{
    Logger::info(u"Adaptive bitrate manager stopped"_s, u"AdaptiveBitrateManager"_s);
}
