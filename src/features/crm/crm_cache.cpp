/*
 * Wipes one user's entries from a store that all users share, by listing its keys and matching
 * both ends of each.
 */
#include "features/crm/crm_cache.h"

#include "core/utils/storage_service.h"

using namespace Qt::StringLiterals;

CrmCache::CrmCache(StorageService &storage)
    : m_storage(storage)
{
}

CrmCache &CrmCache::instance()
{
    static CrmCache cache(StorageService::instance());
    return cache;
}

QCoro::Task<> CrmCache::clearUser(QString userId)
{
    if (userId.isEmpty()) co_return;
    const QString prefix = QString::fromLatin1(kKeyPrefix);
    // The leading dot keeps user 7 from matching a key such as "crm.list.17".
    const QString suffix = u"."_s + userId;
    for (const QString &key : m_storage.getKeys()) {
        if (key.startsWith(prefix) && key.endsWith(suffix)) m_storage.remove(key);
    }
}
