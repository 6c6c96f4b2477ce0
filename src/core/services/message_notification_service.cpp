#include "core/services/message_notification_service.h"

#include "core/utils/logger.h"

using namespace Qt::StringLiterals;

namespace {
const auto kMessageNotificationServiceTag = u"MessageNotificationService"_s;

QString onOff(bool value)
{
    return value ? u"true"_s : u"false"_s;
}
} // namespace

MessageNotificationService &MessageNotificationService::instance()
{
    static MessageNotificationService service;
    return service;
}

void MessageNotificationService::updateSettings(const NotificationSwitches &switches)
{
    if (switches.notificationsEnabled) m_notificationsEnabled = *switches.notificationsEnabled;
    if (switches.soundEnabled) m_soundEnabled = *switches.soundEnabled;
    if (switches.vibrationEnabled) m_vibrationEnabled = *switches.vibrationEnabled;
    Logger::info(u"updateSettings: notificationsEnabled=%1, soundEnabled=%2, vibrationEnabled=%3"_s.arg(
                     onOff(m_notificationsEnabled), onOff(m_soundEnabled), onOff(m_vibrationEnabled)),
                 kMessageNotificationServiceTag);
}
