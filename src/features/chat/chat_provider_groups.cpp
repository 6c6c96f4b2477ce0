// ChatProvider: operations that change a conversation or a group on the
// server and then bring the store up to date; the group member lists.
#include "core/services/user_service.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/shared_result.h"
#include "features/chat/chat_provider.h"
#include "features/chat/conversation_delete_error.h"
#include "features/chat/conversation_service.h"
#include "features/chat/message_state_manager.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
const auto kChatGroupsTag = u"ChatProvider"_s;
const auto kGroupType = u"group"_s;
} // namespace

QCoro::Task<std::optional<ConversationModel>> ChatProvider::getConversationDetail(QString id)
{
    // The outcome outlives the store: it is only read here.
    const auto result = std::make_shared<std::optional<ConversationModel>>();
    auto batch = batchNotify([this, id, result] { return fetchConversationDetailInto(id, result); });
    co_await batch;
    co_return *result;
}

QCoro::Task<> ChatProvider::fetchConversationDetailInto(QString id,
                                                        std::shared_ptr<std::optional<ConversationModel>> result)
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    auto fetch = fetchConversationDetailBase(id);
    std::optional<ConversationModel> detail = co_await fetch;
    // Fetched for the user who signed out meanwhile: not this store's.
    if (!self || m_generation != generation) co_return;
    if (detail) {
        addConversation(*detail);
        if (detail->type == kGroupType) refreshMembersInBackground(id);
    }
    notifyListeners();
    *result = std::move(detail);
}

QCoro::Task<QList<UserModel>> ChatProvider::getMembers(QString id, bool forceRefresh)
{
    using MemberLoad = SharedResult<QList<UserModel>>;
    if (!forceRefresh) {
        if (const auto cached = m_members.constFind(id); cached != m_members.cend()) co_return *cached;
        if (const std::shared_ptr<MemberLoad> running = m_memberLoads.value(id)) {
            const MemberLoad shared = *running;
            co_return co_await shared;
        }
    }
    const auto load = std::make_shared<MemberLoad>();
    // A forced load takes the place of one under way: later callers wait for the newer list.
    m_memberLoads.insert(id, load);
    const QPointer self(this);
    auto fetch = fetchMembers(id);
    QList<UserModel> members = co_await fetch;
    if (self) {
        // Only its own entry: a forced load may have replaced it meanwhile.
        if (const auto entry = m_memberLoads.constFind(id); entry != m_memberLoads.cend() && *entry == load)
            m_memberLoads.erase(entry);
    }
    load->setValue(members);
    co_return members;
}

QCoro::Task<QList<UserModel>> ChatProvider::fetchMembers(QString id)
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    const auto service = m_conversationService;
    const bool heldBefore = getConversation(id).has_value();
    try {
        auto request = service->getMembers(id);
        std::optional<QList<UserModel>> members = co_await request;
        if (!self || m_generation != generation) co_return {};
        // The request failed (logged): the members known before stay.
        if (!members) co_return membersOf(id);
        (m_userService ? *m_userService : UserService::instance()).updateCacheBatch(*members);
        // A conversation deleted meanwhile keeps no members.
        if (heldBefore && !getConversation(id)) co_return *members;
        m_members.insert(id, *members);
        notifyListeners();
        co_return *members;
    } catch (const std::exception &error) {
        Logger::error(u"getMembers error: "_s + ::errorText(error), kChatGroupsTag);
        if (!self || m_generation != generation) co_return {};
        co_return membersOf(id);
    }
}

void ChatProvider::refreshMembersInBackground(const QString &id)
{
    // Nobody waits: the list arrives with a notification.
    getMembers(id, true);
}

void ChatProvider::removeMembers(const QString &id)
{
    if (m_members.remove(id) > 0) notifyListeners();
}

void ChatProvider::reportGroupFailure(const QString &prefix, const std::exception &error)
{
    Logger::error(prefix + ::errorText(error), kChatGroupsTag);
    notifyListeners();
}

QCoro::Task<std::optional<ConversationModel>> ChatProvider::createGroupConversation(QStringList userIds)
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    const auto service = m_conversationService;
    const std::optional<ConversationModel> conversation = co_await service->createGroupConversation(userIds);
    // A group made for the user who signed out meanwhile is not this store's to show.
    if (!self || m_generation != generation) co_return std::nullopt;
    if (!conversation) {
        notifyListeners();
        co_return std::nullopt;
    }
    addConversation(*conversation);
    co_return conversation;
}

QCoro::Task<> ChatProvider::inviteToGroup(QString id, QStringList userIds)
{
    return changeGroup([id, userIds](ConversationService &service) { return service.join(id, userIds); }, id,
                       u"邀请成员失败: "_s);
}

QCoro::Task<> ChatProvider::removeFromGroup(QString id, QStringList userIds)
{
    const QPointer self(this);
    const auto service = m_conversationService;
    try {
        auto remove = service->leave(id, userIds);
        co_await remove;
    } catch (const std::exception &error) {
        if (self) reportGroupFailure(u"移除成员失败: "_s, error);
        throw;
    }
    if (!self) co_return;
    const QString userId = signedInUserId();
    const bool leaving = !userId.isEmpty() && userIds.contains(userId);
    const quint64 generation = m_generation;
    auto reload = getConversationDetail(id);
    co_await reload;
    // A user who left sees the group no more: its members are not theirs to load.
    if (!self || m_generation != generation || leaving) co_return;
    refreshMembersInBackground(id);
}

QCoro::Task<> ChatProvider::addGroupAdmin(QString userId, QString id)
{
    return changeGroup([userId, id](ConversationService &service) { return service.addGroupAdmin(userId, id); }, id,
                       u"添加管理员失败: "_s);
}

QCoro::Task<> ChatProvider::removeGroupAdmin(QString userId, QString id)
{
    return changeGroup([userId, id](ConversationService &service) { return service.removeGroupAdmin(userId, id); },
                       id, u"移除管理员失败: "_s);
}

QCoro::Task<> ChatProvider::transferGroupOwner(QString id, QString newOwnerId)
{
    return changeGroup(
        [id, newOwnerId](ConversationService &service) { return service.transferGroupOwner(id, newOwnerId); }, id,
        u"转让群主失败: "_s);
}

QCoro::Task<> ChatProvider::dismissGroup(QString id)
{
    return changeGroup([id](ConversationService &service) { return service.dismissGroup(id); }, id,
                       u"解散群聊失败: "_s);
}

QCoro::Task<> ChatProvider::changeGroup(GroupChange change, QString id, QString failurePrefix)
{
    const QPointer self(this);
    // Kept alive while the server answers, also when the store goes meanwhile.
    const auto service = m_conversationService;
    try {
        auto call = change(*service);
        co_await call;
    } catch (const std::exception &error) {
        if (self) reportGroupFailure(failurePrefix, error);
        throw;
    }
    // The group as it is now: its members, admins, leader or status follow from it.
    if (!self) co_return;
    auto reload = getConversationDetail(id);
    co_await reload;
}

QCoro::Task<std::optional<ConversationModel>> ChatProvider::joinGroupByQrCode(QString conversationId,
                                                                              QString sharedUserId)
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    const auto service = m_conversationService;
    std::optional<ConversationModel> joined;
    try {
        auto join = service->joinGroupByQrCode(conversationId, std::move(sharedUserId));
        joined = co_await join;
    } catch (const std::exception &error) {
        if (self) reportGroupFailure(u"扫码进群失败: "_s, error);
        throw;
    }
    if (!self || m_generation != generation) co_return std::nullopt;
    if (joined) {
        addConversation(*joined);
        if (joined->type == kGroupType) refreshMembersInBackground(conversationId);
    }
    notifyListeners();
    co_return joined;
}

QCoro::Task<bool> ChatProvider::updateConversationSetting(QString id, QJsonObject settings)
{
    return updateSettings(std::move(id), std::move(settings), false, u"更新会话设置失败: "_s);
}

QCoro::Task<bool> ChatProvider::setConversationTop(QString id, bool isTop)
{
    return updateSettings(std::move(id), QJsonObject{{u"isTop"_s, isTop}}, false, u"设置会话置顶失败: "_s);
}

QCoro::Task<bool> ChatProvider::setConversationMute(QString id, bool isMute)
{
    return updateSettings(std::move(id), QJsonObject{{u"isMute"_s, isMute}, {u"unreadCount"_s, 0}}, false,
                          u"设置会话免打扰失败: "_s);
}

QCoro::Task<bool> ChatProvider::updateConversationInfoSetting(QString id, QJsonObject settings)
{
    return updateSettings(std::move(id), std::move(settings), true, u"更新会话Info设置失败: "_s);
}

QCoro::Task<bool> ChatProvider::updateSettings(QString id, QJsonObject settings, bool intoInfo,
                                               QString failurePrefix)
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    const auto service = m_conversationService;
    try {
        bool ok = false;
        // Two plain awaits: GCC 12 mishandles a conditional of tasks inside a coroutine.
        if (intoInfo) {
            auto update = service->updateConversationInfoSetting(id, settings);
            ok = co_await update;
        } else {
            auto update = service->updateConversationSetting(id, settings);
            ok = co_await update;
        }
        if (!self || m_generation != generation) co_return ok;
        if (ok) applySettings(id, settings, intoInfo);
        notifyListeners();
        co_return ok;
    } catch (const std::exception &error) {
        if (self) reportGroupFailure(failurePrefix, error);
        co_return false;
    }
}

void ChatProvider::applySettings(const QString &id, const QJsonObject &settings, bool intoInfo)
{
    const qsizetype index = findConversationIndex(id);
    if (index < 0) return;
    QJsonObject json = m_conversations.at(index).toJson();
    QJsonObject target = intoInfo ? json.value("info"_L1).toObject() : json;
    for (auto entry = settings.begin(); entry != settings.end(); ++entry)
        target.insert(entry.key(), entry.value());
    if (intoInfo)
        json.insert(u"info"_s, target);
    else
        json = target;
    try {
        updateConversation(ConversationModel::fromJson(json));
    } catch (const std::exception &error) {
        // The server took a value this client cannot hold: the next load brings the conversation as it is.
        Logger::error(u"unreadable conversation settings: "_s + ::errorText(error), kChatGroupsTag);
        return;
    }
    // Muting leaves the conversation out of the badge, and clears its unread count.
    updateBadge();
}

void ChatProvider::updateConversationToUser(const QString &conversationInfoId, const UserModel &user)
{
    if (user.objectId.isEmpty()) return;
    const auto held = m_conversationMap.constFind(conversationInfoId);
    if (held == m_conversationMap.cend()) return;
    ConversationModel::Changes changes;
    changes.toUser = user;
    updateConversation(held->copyWith(changes));
    notifyListeners();
}

QCoro::Task<bool> ChatProvider::deleteConversation(QString id)
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    const auto service = m_conversationService;
    // The server's announcement of the deletion may take the conversation out
    // of the list before its reply arrives: what it was is known from here.
    const std::optional<ConversationModel> known = getConversation(id);
    std::optional<QString> failure;
    try {
        auto request = service->deleteConversation(id);
        co_await request;
    } catch (const std::exception &error) {
        failure = ::errorText(error);
    }
    if (!self || m_generation != generation) co_return false;

    // The user asked for it to go: it goes here whatever the server answered.
    const bool wasOpen = isCurrentConversation(id);
    std::optional<ConversationModel> conversation = getConversation(id);
    if (!conversation) conversation = known;
    if (conversation) removeMembers(conversation->info.objectId);
    for (auto it = m_conversationMap.begin(); it != m_conversationMap.end();) {
        if (it.key() == id || it->objectId == id || it->info.objectId == id)
            it = m_conversationMap.erase(it);
        else
            ++it;
    }
    updateConversationsFromMap();
    removeMessageList(id);
    if (conversation) removeMessageList(conversation->info.objectId);
    if (wasOpen) resetCurrentConversation();
    updateBadge();
    notifyListeners();
    if (failure) throw ConversationDeleteError(*failure, wasOpen);
    co_return wasOpen;
}

QCoro::Task<> ChatProvider::clearConversation(QString id)
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    const auto service = m_conversationService;
    std::exception_ptr failure;
    try {
        auto request = service->clearConversation(id);
        co_await request;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_generation != generation) co_return;

    if (const qsizetype index = findConversationIndex(id); index >= 0) {
        ConversationModel::Changes changes;
        changes.deleteAt = IsoDateTime::fromDateTime(now().toUTC());
        updateConversation(m_conversations.at(index).copyWith(changes));
    }
    removeMessageList(id);
    m_stateManager->clearConversationState(id);
    notifyListeners();
    if (failure) std::rethrow_exception(failure);
}

void ChatProvider::clearMessages(const QString &id)
{
    removeMessageList(id);
    m_stateManager->clearConversationState(id);
    notifyListeners();
}
