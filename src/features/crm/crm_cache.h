#pragma once

#include <QCoroTask>
#include <QString>

class StorageService;

// The per-user CRM cache in the preferences: every entry sits under a key
// that begins with "crm." and ends with "." and the user id. Reading and
// writing entries belong to the CRM data layer; sign-out removes a user's
// entries.
class CrmCache
{
public:
    static constexpr auto kKeyPrefix = "crm.";

    explicit CrmCache(StorageService &storage);

    // The process instance, over StorageService::instance().
    static CrmCache &instance();

    // Removes every entry of the user; nothing for an empty id. A failing
    // store throws StorageError.
    QCoro::Task<> clearUser(QString userId);

private:
    StorageService &m_storage;
};
