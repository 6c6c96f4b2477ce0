/*
 * Holds the latest statistics map of each peer id, a new one overwriting the last, until
 * monitoring stops and empties both maps.
 */
#include "features/webrtc/quality_monitor_manager.h"

#include "core/utils/logger.h"

using namespace Qt::StringLiterals;

void QualityMonitorManager::updatePeerStats(const QString &peerId, const QVariantMap &stats)
{
    m_peerStats.insert(peerId, stats);
}

void QualityMonitorManager::stopMonitoring()
{
    m_peerStats.clear();
    m_qualities.clear();
    Logger::info(u"Quality monitor stopped"_s, u"QualityMonitorManager"_s);
}
