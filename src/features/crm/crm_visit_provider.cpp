/*
 * Covers the two halves of forgetting a visit at sign-out: notifying the views, and removing the
 * saved entry of one user. Neither half calls the other, so a sign-out has to run both.
 */
#include "features/crm/crm_visit_provider.h"

#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/storage_service.h"

using namespace Qt::StringLiterals;

namespace {
const auto kCrmVisitProviderTag = u"CrmVisitProvider"_s;
}

void CrmVisitProvider::clearForLogout()
{
    emit changed();
}

QCoro::Task<> CrmVisitProvider::clearStoredSession(QString userId)
{
    co_await clearStoredSession(std::move(userId), StorageService::instance());
}

QCoro::Task<> CrmVisitProvider::clearStoredSession(QString userId, StorageService &storage)
{
    if (userId.isEmpty()) co_return;
    try {
        storage.remove(QString::fromLatin1(kStoredSessionPrefix) + userId);
    } catch (const std::exception &error) {
        // The failure stops here, so a caller awaiting the removal goes on.
        Logger::warning(u"清除拜访会话失败："_s + errorText(error), kCrmVisitProviderTag);
    }
}
