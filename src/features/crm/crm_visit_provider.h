#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

class StorageService;

// The CRM field visit under way. A visit session is also kept in the
// preferences per user, so that a visit survives a restart of the client;
// sign-out forgets both. The visit flow itself belongs to the CRM screens.
class CrmVisitProvider : public QObject
{
    Q_OBJECT

public:
    // Preference entry of a user's stored visit session: this prefix and the user id.
    static constexpr auto kStoredSessionPrefix = "crm_visit_session_";

    using QObject::QObject;

    // Sign-out: resets the provider and forgets the current visit. Notifies.
    Q_INVOKABLE void clearForLogout();

    // Removes the user's stored visit session; nothing for an empty id. Never
    // throws: a failing store is logged.
    static QCoro::Task<> clearStoredSession(QString userId);
    static QCoro::Task<> clearStoredSession(QString userId, StorageService &storage);

signals:
    void changed();
};
