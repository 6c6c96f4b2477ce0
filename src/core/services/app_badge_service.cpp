#include "core/services/app_badge_service.h"

#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "platform/platform_error.h"
#include "platform/unity_launcher_badge.h"

using namespace Qt::StringLiterals;

namespace {
const auto kAppBadgeServiceTag = u"AppBadgeService"_s;
} // namespace

AppBadgeService::AppBadgeService(LauncherBadge &badge)
    : m_badge(badge)
{
}

AppBadgeService &AppBadgeService::instance()
{
    static AppBadgeService service(UnityLauncherBadge::shared());
    return service;
}

bool AppBadgeService::setBadge(qint64 count)
{
    try {
        const bool result = m_badge.setCount(count);
        Logger::info(u"[AppBadgeService] setBadge called: count="_s + QString::number(count) + u", result="_s +
                         (result ? u"true"_s : u"false"_s),
                     kAppBadgeServiceTag);
        return result;
    } catch (const PlatformError &error) {
        Logger::error(u"[AppBadgeService] setBadge error: "_s + errorText(error), kAppBadgeServiceTag);
        return false;
    }
}

bool AppBadgeService::clearBadge()
{
    try {
        const bool result = m_badge.clear();
        Logger::info(u"[AppBadgeService] clearBadge called, result="_s + (result ? u"true"_s : u"false"_s),
                     kAppBadgeServiceTag);
        return result;
    } catch (const PlatformError &error) {
        Logger::error(u"[AppBadgeService] clearBadge error: "_s + errorText(error), kAppBadgeServiceTag);
        return false;
    }
}
