/*
 * Backs the settings page of a one-to-one conversation with live data from the chat and contact
 * stores. The route's value only supplies an id; refresh looks that id up in the chat store and
 * keeps a copy of the record, from which the page's properties are read. attach connects both
 * stores to refresh, so a change in either leads to a new lookup. Creating a group and clearing
 * the history run as coroutines, which test after their waits whether the page or the stores they
 * still need exist.
 */
#include "features/chat/chat_single_detail_state.h"

#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/routes/app_routes.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/auth/auth_provider.h"
#include "features/chat/chat_provider.h"
#include "features/contacts/contact_provider.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/dialog_utils.h"
#include "shared/utils/qml_user_list.h"
#include "shared/widgets/chat_menu_controller.h"

#include <QJSValue>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const auto kSingleDetailTag = u"ChatSingleDetail"_s;
// The red of the confirm button of questions whose answer cannot be undone.
const QColor kIrreversibleConfirmColor(0xF4, 0x43, 0x36);

// Starts a navigation whose result nobody needs; the context object bounds how long the callback
// may be called.
void openWithoutWaiting(QCoro::Task<QVariant> push, QObject *context)
{
    QCoro::connect(std::move(push), context, [](const QVariant &) {});
}
} // namespace

ChatSingleDetailState::ChatSingleDetailState(QQuickItem *parent)
    : QQuickItem(parent)
{
}

ChatSingleDetailState::~ChatSingleDetailState() = default;

// The whole list is searched by record id before info ids count. If the id is the info id of entry
// 0 and the record id of entry 3, entry 3 is returned.
std::optional<ConversationModel> ChatSingleDetailState::getConversation(const QList<ConversationModel> &conversations,
                                                                        const QString &id)
{
    // Refused before the search, as an empty id would match a conversation whose own id is empty.
    if (id.isEmpty()) return std::nullopt;
    const auto byRecord = std::find_if(conversations.cbegin(), conversations.cend(),
                                       [&id](const ConversationModel &held) { return held.objectId == id; });
    if (byRecord != conversations.cend()) return *byRecord;
    const auto byInfo = std::find_if(conversations.cbegin(), conversations.cend(),
                                     [&id](const ConversationModel &held) { return held.info.objectId == id; });
    if (byInfo != conversations.cend()) return *byInfo;
    return std::nullopt;
}

void ChatSingleDetailState::setConversation(const QVariant &conversation)
{
    m_conversation = conversation;
    const QVariant plain = conversation.metaType() == QMetaType::fromType<QJSValue>()
                               ? conversation.value<QJSValue>().toVariant()
                               : conversation;
    // A value of another type leaves the id empty, which the lookup answers with no record, so the
    // page shows as not found.
    m_recordId = plain.metaType() == QMetaType::fromType<ConversationModel>()
                     ? plain.value<ConversationModel>().objectId
                     : QString();
    emit conversationChanged();
    // Before the item is complete there is no store to ask and this finds nothing;
    // componentComplete looks the record up again.
    refresh();
}

QString ChatSingleDetailState::peerAvatar() const
{
    return hasPeer() ? m_shown->toUser->avatar : QString();
}

QString ChatSingleDetailState::peerNickname() const
{
    return hasPeer() ? m_shown->toUser->nickname : QString();
}

void ChatSingleDetailState::componentComplete()
{
    QQuickItem::componentComplete();
    m_complete = true;
    attach();
    refresh();
}

void ChatSingleDetailState::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // The scene can change before the item is complete, and componentComplete then does this work
    // itself. A null window means the item was taken out of its scene.
    if (change == ItemSceneChange && value.window && m_complete) {
        attach();
        refresh();
    }
}

// Can run once for each window the item enters. A store already followed is skipped, so refresh is
// not connected twice; a different one replaces it after the old connections are cut.
void ChatSingleDetailState::attach()
{
    AppProviders *providers = AppProviders::of(this);
    if (!providers) return;
    if (ChatProvider *chat = providers->chat(); chat && chat != m_chat) {
        if (m_chat) disconnect(m_chat, nullptr, this, nullptr);
        m_chat = chat;
        connect(chat, &ChatProvider::changed, this, &ChatSingleDetailState::refresh);
    }
    if (ContactProvider *contacts = providers->contacts(); contacts && contacts != m_contacts) {
        if (m_contacts) disconnect(m_contacts, nullptr, this, nullptr);
        m_contacts = contacts;
        connect(contacts, &ContactProvider::changed, this, &ChatSingleDetailState::refresh);
    }
}

void ChatSingleDetailState::refresh()
{
    const std::optional<ConversationModel> shown =
        m_chat ? getConversation(m_chat->conversations(), m_recordId) : std::nullopt;
    QString peerName;
    if (shown && shown->toUser) {
        const std::optional<ContactModel> contact =
            m_contacts ? m_contacts->getContact(shown->toUser->objectId) : std::nullopt;
        // A contact with the remark name "Dad" and the nickname "li88" is shown as "Dad"; with an
        // empty remark name, or without a contact, as "li88".
        peerName = contact && !contact->remarkName.isEmpty() ? contact->remarkName : shown->toUser->nickname;
    }
    // The store notifies for every conversation: only a change of this one redraws.
    if (shown == m_shown && peerName == m_peerName) return;
    // Both values are in place before the signal, because bindings read them as soon as it is
    // emitted.
    m_shown = shown;
    m_peerName = peerName;
    emit shownChanged();
}

// An item without a window is no longer on screen; the coroutines use this to end quietly after a
// wait.
bool ChatSingleDetailState::isMounted() const
{
    return window() != nullptr;
}

QString ChatSingleDetailState::currentUserId() const
{
    AppProviders *providers = AppProviders::of(this);
    const AuthProvider *auth = providers ? providers->auth() : nullptr;
    return auth && auth->currentUser() ? auth->currentUser()->objectId : QString();
}

void ChatSingleDetailState::navigateToContactDetail()
{
    if (!hasPeer()) return;
    const UserModel peer = *m_shown->toUser;
    const std::optional<ContactModel> contact = m_contacts ? m_contacts->getContact(peer.objectId) : std::nullopt;
    // A peer who is not among the contacts still gets a page, built from the user data of the
    // conversation.
    const ContactModel shown = contact ? *contact : standAloneContact(peer);
    openWithoutWaiting(CustomNavigator::of().pushNamed(AppRoutes::contactDetail(), QVariant::fromValue(shown)), this);
}

void ChatSingleDetailState::handleCreateGroup()
{
    QCoro::connect(createGroup(), this, [] {});
}

// Loads the contacts, waits for the picker, creates the group and then opens its chat. Each stage
// needs the one before it: a failed load, an empty choice or a failed creation ends the run with
// the page left open.
QCoro::Task<> ChatSingleDetailState::createGroup()
{
    const QPointer self(this);
    const QPointer<ContactProvider> contacts = m_contacts;
    if (!contacts) co_return;
    try {
        auto load = contacts->loadAllContacts();
        co_await load;
    } catch (const std::exception &error) {
        Logger::error(u"加载联系人失败: "_s + errorText(error), kSingleDetailTag);
        co_return;
    }
    // During the load the page can be closed or the contact store deleted, and the loop below
    // needs both.
    if (!self || !isMounted() || !contacts) co_return;

    const QString me = currentUserId();
    QVariantList candidates;
    QVariantMap remarkNames;
    for (const ContactModel &contact : contacts->contacts()) {
        // The user is not offered their own account as a member.
        if (contact.user.objectId == me) continue;
        candidates.append(QVariant::fromValue(contact.user));
        remarkNames.insert(contact.user.objectId, contact.remarkName);
    }
    // Read after the load, so the ticked peer is the one of the record shown now.
    const QStringList initial = hasPeer() ? QStringList{m_shown->toUser->objectId} : QStringList();
    const QVariantMap pickerProperties{
        {u"members"_s, candidates},        {u"selectedIds"_s, initial},   {u"title"_s, u"选择成员"_s},
        {u"emptyText"_s, u"暂无联系人"_s}, {u"confirmText"_s, u"确定"_s}, {u"remarkNames"_s, remarkNames},
    };
    auto pick = CustomNavigator::of().push(QVariant(ChatMenuController::memberSelectPageUrl()), pickerProperties);
    const QVariant picked = co_await pick;
    // UserModel values; none when the picker was left by back.
    const QList<UserModel> chosen = QmlUserList::fromQml(picked);
    if (!self || !isMounted() || chosen.isEmpty()) co_return;

    QStringList ids;
    for (const UserModel &user : chosen)
        ids.append(user.objectId);
    const QPointer<ChatProvider> chat = m_chat;
    if (!chat) co_return;
    auto create = chat->createGroupConversation(ids);
    const std::optional<ConversationModel> group = co_await create;
    // A failed creation was logged by the store; the page stays as it is.
    if (!group || !self || !isMounted()) co_return;
    // Popped before the chat is pushed, so that the chat takes this page's place and does not lie
    // on top of it.
    CustomNavigator::of().pop();
    // The chat screen lists the store's open conversation: its opener makes it the open one.
    if (chat) chat->setCurrentConversation(*group);
    openWithoutWaiting(CustomNavigator::of().pushNamed(AppRoutes::chat(), QVariant::fromValue(*group)), this);
}

// Only the store is asked to change. The copy shown here stays as it is until the store's signal
// reaches refresh, so a refused change leaves the switch at its old value.
void ChatSingleDetailState::setMute(bool isMute)
{
    if (m_chat) QCoro::connect(m_chat->setConversationMute(m_recordId, isMute), this, [](bool) {});
}

void ChatSingleDetailState::setTop(bool isTop)
{
    if (m_chat) QCoro::connect(m_chat->setConversationTop(m_recordId, isTop), this, [](bool) {});
}

void ChatSingleDetailState::showClearHistoryDialog()
{
    QCoro::connect(clearHistory(), this, [] {});
}

// Clears in two steps that use different ids: the store's conversation is cleared by its record
// id, then the messages held for it are dropped by the conversation-info id.
QCoro::Task<> ChatSingleDetailState::clearHistory()
{
    const QPointer self(this);
    const ConfirmDialogOptions options{.confirmText = u"确定"_s, .confirmTextColor = kIrreversibleConfirmColor};
    auto ask = DialogUtils::showConfirm(this, u"清空聊天记录"_s, u"确定要清空聊天记录吗？此操作不可恢复。"_s, options);
    const std::optional<bool> confirmed = co_await ask;
    // A dialog closed without an answer gives an empty optional, which differs from true just as
    // an explicit no does.
    if (!self || confirmed != true) co_return;

    const QPointer<ChatProvider> chat = m_chat;
    if (!chat) co_return;
    // The ids and the generation are read before the wait, so that the clearing ends on the
    // conversation it began with even if the page shows another one by then or is gone.
    const QString recordId = m_recordId;
    const QString infoId = m_shown ? m_shown->info.objectId : QString();
    const quint64 generation = chat->generation();
    try {
        auto clear = chat->clearConversation(recordId);
        co_await clear;
    } catch (const std::exception &error) {
        Logger::error(u"清空聊天记录失败: "_s + errorText(error), kSingleDetailTag);
        // The log line is written either way; the snack bar needs a page that is still on screen.
        if (self && isMounted())
            ThemeExtensions::instance().showErrorSnackBar(this, u"清空聊天记录失败: "_s + errorText(error));
        co_return;
    }
    // Signed out meanwhile: the store holds another user's conversations now.
    if (!chat || chat->generation() != generation) co_return;
    // Done even when the page was closed during the wait, because the store outlives it and would
    // go on holding the cleared messages.
    chat->clearMessages(infoId);
    if (self && isMounted()) ThemeExtensions::instance().showSuccessSnackBar(this, u"清空聊天记录成功"_s);
}
