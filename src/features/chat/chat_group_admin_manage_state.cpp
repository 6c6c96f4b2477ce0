/*
 * Holds a group's administrators and the members who may become one, and moves a user between the
 * two lists. The lists are filled once from the store's members when the page starts; after that
 * they change only when a request has succeeded, so a failure leaves them as they were. Adding
 * goes through a pushed user list whose tap comes back to addAdmin(), removing through a question.
 * Both run their request with runBusy() and stop if the page is no longer shown when it ends.
 */
#include "features/chat/chat_group_admin_manage_state.h"

#include "features/chat/chat_provider.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/qml_user_list.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Pushing and closing the user list must use the same name, or the list would stay open after an
// administrator was added.
const auto kAddAdminListName = u"addAdminList"_s;

// An id that is not in the list changes nothing.
void removeUser(QList<UserModel> &users, const QString &id)
{
    users.removeIf([&id](const UserModel &user) { return user.objectId == id; });
}
} // namespace

ChatGroupAdminManageState::ChatGroupAdminManageState(QQuickItem *parent)
    : GroupAdminPageState(parent)
{
}

ChatGroupAdminManageState::~ChatGroupAdminManageState() = default;

QVariantList ChatGroupAdminManageState::qmlAdmins() const
{
    return QmlUserList::toQml(m_admins);
}

QVariantList ChatGroupAdminManageState::qmlCandidates() const
{
    return QmlUserList::toQml(m_candidates);
}

bool ChatGroupAdminManageState::isCurrentUserOwner() const
{
    const QString me = currentUserId();
    // Without this an empty user id would equal an empty owner id and pass for the owner.
    if (me.isEmpty()) return false;
    // The page's own copy serves until the store is found to hold the group, whose owner may have
    // changed since.
    QString owner = pageConversation().info.userId;
    if (const ChatProvider *chat = store()) {
        const QList<ConversationModel> &all = chat->conversations();
        const QString id = infoId();
        const auto held = std::find_if(all.cbegin(), all.cend(),
                                       [&id](const ConversationModel &held) { return held.info.objectId == id; });
        if (held != all.cend()) owner = held->info.userId;
    }
    return owner == me;
}

void ChatGroupAdminManageState::started()
{
    QCoro::connect(loadAdminsAndMembers(), this, [] {});
}

// Asks the server only when the store has no members for the group, then splits them by the
// administrator ids the page was given.
QCoro::Task<> ChatGroupAdminManageState::loadAdminsAndMembers()
{
    const QPointer self(this);
    const QPointer<ChatProvider> chat = store();
    const QString id = infoId();
    if (chat->membersOf(id).isEmpty()) {
        auto load = chat->getMembers(id);
        co_await load;
        // The page or the store may have gone during the wait.
        if (!self || !chat) co_return;
    }
    const QList<UserModel> members = chat->membersOf(id);
    const ConversationInfo &info = pageConversation().info;
    const QString me = currentUserId();
    QList<UserModel> admins;
    QList<UserModel> candidates;
    // With owner A, administrator B and plain members C and D, A sees B as administrator and C and
    // D as candidates. The owner and the user are never candidates; an administrator id without a
    // member entry shows up in neither list.
    for (const UserModel &member : members) {
        if (info.admins.contains(member.objectId))
            admins.append(member);
        else if (member.objectId != me && member.objectId != info.userId)
            candidates.append(member);
    }
    if (!isShown()) co_return;
    // Both lists are replaced before the one signal, so QML does not see a user in both.
    m_admins = admins;
    m_candidates = candidates;
    emit listsChanged();
}

void ChatGroupAdminManageState::navigateToAddAdminPage()
{
    if (m_candidates.isEmpty()) {
        ThemeExtensions::instance().showSnackBar(this, u"暂无成员可添加为管理员"_s);
        return;
    }
    // The last argument names the method that receives the tapped user.
    pushUserList(kAddAdminListName, u"选择管理员"_s, m_candidates, "addAdmin");
}

void ChatGroupAdminManageState::addAdmin(const QVariant &user)
{
    // A value that holds no user is ignored.
    const std::optional<UserModel> chosen = userOf(user);
    // One change at a time: the limit below counts the changes that ended.
    if (!chosen || isBusy()) return;
    // Checked before the request: once kAdminLimit is reached, the tap only shows the notice and
    // the user list stays open.
    if (m_admins.size() >= kAdminLimit) {
        ThemeExtensions::instance().showSnackBar(this, u"最多只能设置3名管理员"_s);
        return;
    }
    QCoro::connect(addAdminToGroup(*chosen), this, [] {});
}

// Takes the user by value, because the caller's copy is gone once the request waits.
QCoro::Task<> ChatGroupAdminManageState::addAdminToGroup(UserModel user)
{
    const QPointer<ChatProvider> chat = store();
    if (!chat) co_return;
    auto add = runBusy([chat, userId = user.objectId, id = infoId()] { return chat->addGroupAdmin(userId, id); });
    const ActionOutcome outcome = co_await add;
    // Nothing of the page is touched when it is no longer shown.
    if (!outcome.shown) co_return;
    if (outcome.failure) {
        ThemeExtensions::instance().showErrorSnackBar(this, u"添加管理员失败: "_s + *outcome.failure);
        co_return;
    }
    // The user changes lists only now that the request has succeeded, and goes to the end of the
    // administrators.
    m_admins.append(user);
    removeUser(m_candidates, user.objectId);
    emit listsChanged();
    closeUserList(kAddAdminListName);
    ThemeExtensions::instance().showSnackBar(this, u"添加管理员成功"_s);
}

void ChatGroupAdminManageState::confirmRemoveAdmin(const QString &userId)
{
    const auto admin = std::find_if(m_admins.cbegin(), m_admins.cend(),
                                    [&userId](const UserModel &user) { return user.objectId == userId; });
    // An unknown id, such as one just removed, or a change under way makes the tap do nothing.
    if (admin == m_admins.cend() || isBusy()) return;
    QCoro::connect(removeAdmin(*admin), this, [] {});
}

// The copy of the user keeps the name and id valid while the question is open, even if m_admins
// changes.
QCoro::Task<> ChatGroupAdminManageState::removeAdmin(UserModel admin)
{
    auto ask = confirmWeighty(u"移除管理员"_s, u"确定要移除 "_s + admin.nickname + u" 的管理员身份吗？"_s);
    if (!co_await ask) co_return;
    const QPointer<ChatProvider> chat = store();
    if (!chat) co_return;
    auto remove =
        runBusy([chat, userId = admin.objectId, id = infoId()] { return chat->removeGroupAdmin(userId, id); });
    const ActionOutcome outcome = co_await remove;
    if (!outcome.shown) co_return;
    if (outcome.failure) {
        ThemeExtensions::instance().showErrorSnackBar(this, u"移除管理员失败: "_s + *outcome.failure);
        co_return;
    }
    removeUser(m_admins, admin.objectId);
    // The user can be chosen again at once, without loading the members anew.
    m_candidates.append(admin);
    emit listsChanged();
    ThemeExtensions::instance().showSnackBar(this, u"移除管理员成功"_s);
}
