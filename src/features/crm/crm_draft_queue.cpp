/*
 * Deletes one user's stored draft queue by its exact key and turns a store failure into a log
 * line, so that the caller can carry on.
 */
#include "features/crm/crm_draft_queue.h"

#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/storage_service.h"

using namespace Qt::StringLiterals;

namespace {
const auto kCrmDraftQueueTag = u"CrmDraftQueue"_s;
}

CrmDraftQueue::CrmDraftQueue(StorageService &storage)
    : m_storage(storage)
{
}

CrmDraftQueue &CrmDraftQueue::instance()
{
    static CrmDraftQueue queue(StorageService::instance());
    return queue;
}

QCoro::Task<> CrmDraftQueue::clear(QString userId)
{
    // Without an id the key would be the bare prefix, which names no user.
    if (userId.isEmpty()) co_return;
    try {
        m_storage.remove(QString::fromLatin1(kEntryPrefix) + userId);
    } catch (const std::exception &error) {
        Logger::warning(u"清除离线草稿失败："_s + errorText(error), kCrmDraftQueueTag);
    }
}
