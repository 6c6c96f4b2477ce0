#pragma once

#include "core/models/user_model.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ApiService;
template <typename T>
class SharedResult;

// Which user an id stands for, for sender names, avatars and chat headers:
// a process-wide cache that fetches missing users from the server and lets
// simultaneous askers of one id share a single request. Users stay cached for
// the whole process, across sign-outs too.
class UserService : public QObject
{
    Q_OBJECT
public:
    explicit UserService(ApiService &api, QObject *parent = nullptr);
    ~UserService() override;

    // The process instance, over ApiService::instance().
    static UserService &instance();

    // The cached user, else the server's; nothing when the server does not
    // know the id or the request failed (failures are not cached).
    QCoro::Task<std::optional<UserModel>> getUserInfo(QString userId);
    void updateCache(const UserModel &user);
    void updateCacheBatch(const QList<UserModel> &users);

private:
    using PendingUser = SharedResult<std::optional<UserModel>>;

    QCoro::Task<std::optional<UserModel>> fetchUser(QString userId);
    // The users the server lists, in its order, each cached under its own id.
    // Never throws: any failure is logged and gives an empty list.
    QCoro::Task<QList<UserModel>> fetchUserList(QStringList userIds);

    ApiService &m_api;
    QHash<QString, UserModel> m_cache;
    QHash<QString, std::shared_ptr<PendingUser>> m_pending;
};
