#include "features/webrtc/webrtc_service.h"

#include "core/utils/logger.h"

using namespace Qt::StringLiterals;

namespace {
const auto kWebRtcServiceTag = u"WebRTCService"_s;
} // namespace

void WebRTCService::configure(const IceServerConfig &iceServers, const QString &avatar, const QString &userId,
                              const QString &userName)
{
    if (m_configured || m_disposed) return;
    m_iceServers = iceServers;
    m_localUserId = userId;
    m_localUserName = userName;
    m_localUserAvatar = avatar.isEmpty() ? std::nullopt : std::optional(avatar);
    m_configured = true;
    Logger::info(u"[WebRTCService] configured for user "_s + userId, kWebRtcServiceTag);
}

QCoro::Task<> WebRTCService::resetConfig()
{
    if (m_disposed) co_return;
    m_currentSession.reset();
    m_configured = false;
    m_iceServers.reset();
    m_localUserId.reset();
    m_localUserName.reset();
    m_localUserAvatar.reset();
    Logger::info(u"[WebRTCService] configuration reset"_s, kWebRtcServiceTag);
}

bool WebRTCService::isInCall() const
{
    return m_currentSession &&
           (m_currentSession->state == CallState::connected || m_currentSession->state == CallState::reconnecting);
}

QCoro::Task<> WebRTCService::endCall()
{
    m_currentSession.reset();
    co_return;
}

void WebRTCService::dispose()
{
    m_currentSession.reset();
    m_configured = false;
    m_disposed = true;
}
