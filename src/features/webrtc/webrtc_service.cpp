#include "features/webrtc/webrtc_service.h"

#include "core/utils/logger.h"

using namespace Qt::StringLiterals;

void WebRTCService::configure(const QString &avatar, const QString &userId, const QString &userName)
{
    m_localUserId = userId;
    m_localUserName = userName;
    m_localUserAvatar = avatar.isEmpty() ? std::nullopt : std::optional(avatar);
    m_configured = true;
    Logger::info(u"[WebRTCService] configured for user "_s + userId, u"WebRTCService"_s);
}

void WebRTCService::resetConfiguration()
{
    m_configured = false;
    m_localUserId.reset();
    m_localUserName.reset();
    m_localUserAvatar.reset();
}
