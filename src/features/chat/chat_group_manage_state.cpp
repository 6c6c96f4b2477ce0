/*
 * Runs a group's management page: it shows the group's shared switches, changes them on the
 * server, hands the group to another member and dissolves it. QML calls plain methods that start
 * coroutines through QCoro::connect and return at once. Transfer and dissolution ask for
 * confirmation, then run the store call through runBusy and read its outcome before touching the
 * page; the switches use a try block of their own. Nothing is written into the page's own
 * conversation: displayedInfo reads the store's copy first, so a changed setting shows up from
 * there.
 */
#include "features/chat/chat_group_manage_state.h"

#include "core/navigation/custom_navigator.h"
#include "core/routes/app_routes.h"
#include "core/utils/error_text.h"
#include "features/chat/chat_provider.h"
#include "shared/constants/theme_extensions.h"

#include <QJsonObject>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
const auto kTransferListName = u"transferOwnerList"_s;
} // namespace

ChatGroupManageState::ChatGroupManageState(QQuickItem *parent)
    : GroupAdminPageState(parent)
{
}

ChatGroupManageState::~ChatGroupManageState() = default;

void ChatGroupManageState::started()
{
    // Skipped when the store already holds members. The result is dropped because
    // navigateToTransferOwnerPage reads the list from the store itself.
    ChatProvider *chat = store();
    // The member list feeds the new-owner list: loaded ahead, nobody waits.
    if (pageConversation().type == "group"_L1 && chat->membersOf(infoId()).isEmpty())
        QCoro::connect(chat->getMembers(infoId()), this, [](const QList<UserModel> &) {});
}

bool ChatGroupManageState::isCurrentUserOwner() const
{
    const QString me = currentUserId();
    // Without the empty check, a user with no id would count as owner of a conversation whose
    // creator id is empty too.
    return !me.isEmpty() && pageConversation().info.userId == me;
}

ConversationInfo ChatGroupManageState::displayedInfo() const
{
    const ChatProvider *chat = store();
    if (chat) {
        if (const std::optional<ConversationModel> held = chat->getConversation(infoId())) return held->info;
    }
    return pageConversation().info;
}

void ChatGroupManageState::updateGroupSetting(const QString &key, bool value)
{
    QCoro::connect(updateSetting(key, value), this, [] {});
}

QCoro::Task<> ChatGroupManageState::updateSetting(QString key, bool value)
{
    const QPointer<ChatProvider> chat = store();
    if (!chat) co_return;
    const QPointer self(this);
    const QJsonObject settings{{key, value}};
    bool ok = false;
    // Tells two failures apart: a thrown error leaves its text here, a plain false from the store
    // leaves it unset and the message goes out without a reason.
    std::optional<QString> failure;
    try {
        auto update = chat->updateConversationInfoSetting(recordId(), settings);
        ok = co_await update;
    } catch (const std::exception &error) {
        failure = ::errorText(error);
    }
    // `self` has to be tested first, since isShown() is a call on a page that may have been
    // destroyed during the wait.
    if (!self || !isShown() || ok) co_return;
    ThemeExtensions::instance().showErrorSnackBar(this, failure ? u"更新设置失败: "_s + *failure : u"更新设置失败"_s);
}

void ChatGroupManageState::navigateToTransferOwnerPage()
{
    const ChatProvider *chat = store();
    if (!chat) return;
    const QString me = currentUserId();
    QList<UserModel> candidates = chat->membersOf(infoId());
    candidates.removeIf([&me](const UserModel &member) { return member.objectId == me; });
    // The last argument names confirmTransferOwner as text, so renaming that method means changing
    // it here too.
    pushUserList(kTransferListName, u"选择新群主"_s, candidates, "confirmTransferOwner");
}

void ChatGroupManageState::confirmTransferOwner(const QVariant &user)
{
    const std::optional<UserModel> chosen = userOf(user);
    // One transfer at a time: a second tap waits for the first to end.
    if (!chosen || isBusy()) return;
    QCoro::connect(transferOwner(*chosen), this, [] {});
}

// `user` is taken by value: the caller's `chosen` is gone once this coroutine first waits, and a
// reference would dangle.
QCoro::Task<> ChatGroupManageState::transferOwner(UserModel user)
{
    auto ask = confirmWeighty(u"确认转让群主"_s, u"确定要将群主转让给 "_s + user.nickname + u" 吗？"_s);
    if (!co_await ask) co_return;
    const QPointer<ChatProvider> chat = store();
    if (!chat) co_return;
    // runBusy gets a function, not a running task, so the store call starts when runBusy invokes
    // it.
    auto transfer =
        runBusy([chat, id = infoId(), newOwnerId = user.objectId] { return chat->transferGroupOwner(id, newOwnerId); });
    const ActionOutcome outcome = co_await transfer;
    if (!outcome.shown) co_return;
    if (outcome.failure) {
        ThemeExtensions::instance().showErrorSnackBar(this, u"群主转让失败: "_s + *outcome.failure);
        co_return;
    }
    ThemeExtensions::instance().showSnackBar(this, u"群主转让成功"_s);
    // Reached on success alone; after a failure the list stays open for another try.
    closeUserList(kTransferListName);
}

void ChatGroupManageState::navigateToAdminManage()
{
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::groupAdminManage(), conversation()), this,
                   [](const QVariant &) {});
}

void ChatGroupManageState::showDissolveGroupDialog()
{
    // While another action is busy, the question isn't even asked.
    if (isBusy()) return;
    QCoro::connect(dismissGroup(), this, [] {});
}

QCoro::Task<> ChatGroupManageState::dismissGroup()
{
    auto ask = confirmWeighty(u"解散群聊"_s, u"确定要解散该群聊吗？此操作不可恢复。"_s);
    if (!co_await ask) co_return;
    const QPointer<ChatProvider> chat = store();
    if (!chat) co_return;
    auto dismiss = runBusy([chat, id = infoId()] { return chat->dismissGroup(id); });
    const ActionOutcome outcome = co_await dismiss;
    if (!outcome.shown) co_return;
    if (outcome.failure) {
        ThemeExtensions::instance().showErrorSnackBar(this, u"解散群聊失败: "_s + *outcome.failure);
        co_return;
    }
    // The snack bar is given this page, so it comes before the page closes.
    ThemeExtensions::instance().showSnackBar(this, u"群聊已解散"_s);
    closeOwnPage();
}
