/*
 * Answers user lookups from memory, then from a request already under way, and last from the
 * server. The first asker of an id leaves a shared result in the pending table, and later askers
 * await that result instead of sending a request. The fetch fills the cache under the id each
 * returned user carries, and turns its failures into an empty list, which askers see as no user.
 * Coroutines here can outlive the service, so after a suspension they check a guarded pointer
 * before touching members.
 */
#include "core/services/user_service.h"

#include "core/api/api_error.h"
#include "core/api/api_service.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/shared_result.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
const auto kFetchFailedText = u"获取用户信息失败"_s;

} // namespace

UserService::UserService(ApiService &api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
}

UserService::~UserService()
{
    // Askers still waiting on a fetch of this service get "unknown" rather than hang.
    for (const auto &pending : std::as_const(m_pending))
        pending->setValue(std::nullopt);
}

UserService &UserService::instance()
{
    static UserService service(ApiService::instance());
    return service;
}

QCoro::Task<std::optional<UserModel>> UserService::getUserInfo(QString userId)
{
    if (const auto cached = m_cache.constFind(userId); cached != m_cache.cend()) {
        Logger::info(u"从缓存获取用户信息: "_s + userId);
        co_return *cached;
    }
    if (const auto running = m_pending.value(userId)) {
        Logger::info(u"复用正在进行的请求: "_s + userId);
        co_return co_await *running;
    }

    const auto pending = std::make_shared<PendingUser>();
    m_pending.insert(userId, pending);
    QPointer self(this);
    std::optional<UserModel> user;
    std::exception_ptr failure;
    try {
        user = co_await fetchUser(userId);
    } catch (...) {
        failure = std::current_exception();
    }
    // The entry goes before the result is published, so a later asker finds the cache or starts a
    // new fetch instead of joining a finished one. Comparing the pointers keeps a different entry
    // under the same id in place.
    if (self && m_pending.value(userId) == pending) m_pending.remove(userId);
    if (failure) {
        pending->setError(failure);
        std::rethrow_exception(failure);
    }
    pending->setValue(user);
    co_return user;
}

QCoro::Task<std::optional<UserModel>> UserService::fetchUser(QString userId)
{
    QStringList userIds{userId};
    const QList<UserModel> users = co_await fetchUserList(std::move(userIds));
    // Empty means either that the server listed nobody or that the request failed; neither is
    // cached, so the next call asks again.
    if (users.isEmpty()) co_return std::nullopt;
    co_return users.first();
}

QCoro::Task<QList<UserModel>> UserService::fetchUserList(QStringList userIds)
{
    Logger::info(u"调用接口获取用户信息: "_s + userIds.join(u", "_s));
    QPointer self(this);
    std::exception_ptr failure;
    try {
        QJsonObject body{{u"userIds"_s, QJsonArray::fromStringList(userIds)}};
        const HttpResponse response = co_await m_api.post(u"user/get"_s, QJsonValue(std::move(body)));
        if (!self) co_return {};

        // Read here rather than through the feature APIs' reply check: a lookup
        // answered 401 must not start the expired-session handling.
        const QJsonObject reply = response.data.toObject();
        const QJsonValue code = reply.value("code"_L1);
        // Both the HTTP status and a numeric "code" in the body must be 200. HTTP 200 with
        // {"code": 404, "message": "gone"} throws "gone", which the catch below logs before an
        // empty list is returned.
        if (response.statusCode != 200 || !code.isDouble() || code.toDouble() != 200) {
            const QString message = reply.value("message"_L1).toString();
            throw ApiError(message.isEmpty() ? kFetchFailedText : message);
        }
        const QJsonValue data = reply.value("data"_L1);
        // A missing or null list passes and becomes an empty array, handled as an empty reply; an
        // object or a text here is an error.
        if (!data.isUndefined() && !data.isNull() && !data.isArray()) throw ApiError(u"data is not a list"_s);
        const QJsonArray list = data.toArray();
        if (list.isEmpty()) {
            Logger::error(u"获取用户信息失败: 空响应"_s);
            co_return {};
        }

        // Every element is read before any is cached, so a bad element caches none.
        QList<UserModel> users;
        users.reserve(list.size());
        for (const QJsonValue &element : list) {
            if (!element.isObject()) throw ApiError(u"a listed user is not an object"_s);
            users.append(UserModel::fromJson(element.toObject()));
        }
        for (const UserModel &user : std::as_const(users))
            m_cache.insert(user.objectId, user);
        co_return users;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) Logger::error(u"获取用户信息失败: "_s + errorText(failure));
    co_return {};
}

void UserService::updateCache(const UserModel &user)
{
    m_cache.insert(user.objectId, user);
    Logger::info(u"更新用户信息缓存: "_s + user.objectId);
}

void UserService::updateCacheBatch(const QList<UserModel> &users)
{
    // When an id is listed twice, the later user stays.
    for (const UserModel &user : users)
        m_cache.insert(user.objectId, user);
    Logger::info(u"批量更新用户信息缓存: %1个用户"_s.arg(users.size()));
}
