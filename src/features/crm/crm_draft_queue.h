#pragma once

#include <QCoroTask>
#include <QString>

class StorageService;

// The CRM writes that failed while offline, kept per user in the preferences
// until they can be sent again. Sign-out removes the signed-out user's queue.
class CrmDraftQueue
{
public:
    // Preference entry of a user's queue: this prefix and the user id.
    static constexpr auto kEntryPrefix = "crm_drafts_";

    explicit CrmDraftQueue(StorageService &storage);

    // The process instance, over StorageService::instance().
    static CrmDraftQueue &instance();

    // Removes the user's stored queue; nothing for an empty id. Never throws:
    // a failing store is logged.
    QCoro::Task<> clear(QString userId);

private:
    StorageService &m_storage;
};
