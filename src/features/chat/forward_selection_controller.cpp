/*
 * Lets the user pick contacts and conversations and forwards one payload to all of them.
 * Providers, search text, collapsed sections and ticks feed one rebuild, which filters the entries
 * and hands the row model a complete new list. Each row carries a string key, and toggle parses
 * that key to change the ticks or fold a section, then rebuilds. On confirm, a coroutine checks
 * the payload, starts the sends for every target, awaits them and reports the names that failed.
 * Which argument is set decides the mode, and mode, hasPayload and forwardTo must agree on the
 * list of modes.
 */
#include "features/chat/forward_selection_controller.h"

#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/utils/conversation_ids.h"
#include "core/utils/logger.h"
#include "core/utils/message_preview.h"
#include "features/auth/auth_provider.h"
#include "features/chat/chat_provider.h"
#include "features/chat/forward_selection_model.h"
#include "features/contacts/contact_provider.h"
#include "features/contacts/file_transfer_conversation.h"
#include "shared/constants/theme_extensions.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QJSValue>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const auto kForwardTag = u"ForwardSelection"_s;
const auto kFileTransferName = FileTransferConversation::name();
// The prefixes make a key tell its row's kind, so a user and a conversation with the same id 42
// become "user:42" and "conversation:42". The key for file transfer stands alone, without an id.
const auto kUserKeyPrefix = u"user:"_s;
const auto kConversationKeyPrefix = u"conversation:"_s;
const auto kSectionKeyPrefix = u"section:"_s;
const auto kFileTransferKey = u"file"_s;

QVariant plainValue(const QVariant &value)
{
    // Values set from QML script can arrive wrapped in a QJSValue; unwrapping them first lets the
    // type checks below see the real content.
    return value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
}

bool isGiven(const QVariant &value)
{
    // An empty list still counts as given, so it selects its mode in mode() and is turned down
    // later by hasPayload.
    return value.isValid() && !value.isNull();
}

std::optional<MessageModel> messageOf(const QVariant &value)
{
    const QVariant plain = plainValue(value);
    // Demands the exact type and attempts no conversion: a map with a message's fields gives none.
    if (plain.metaType() == QMetaType::fromType<MessageModel>()) return plain.value<MessageModel>();
    return std::nullopt;
}

QList<MessageModel> messagesOf(const QVariant &value)
{
    QList<MessageModel> messages;
    // Entries that are not messages are skipped and the rest keep their order. A value that holds
    // no list gives an empty result.
    for (const QVariant &item : plainValue(value).toList())
        if (const std::optional<MessageModel> message = messageOf(item)) messages.append(*message);
    return messages;
}

// Conversations that still take messages.
bool isUsable(const ConversationModel &conversation)
{
    // Either status alone is enough to rule a conversation out, the record's own or the one in its
    // info.
    return conversation.status != "dismissed"_L1 && conversation.status != "leave"_L1 &&
           conversation.info.status != "dismissed"_L1 && conversation.info.status != "removed"_L1;
}

template <typename T>
bool holdsId(const QList<T> &list, const QString &id)
{
    // Compares ids and not whole objects, so a tick survives when the provider delivers a newer
    // copy of the same entry.
    return std::any_of(list.cbegin(), list.cend(), [&id](const T &item) { return item.objectId == id; });
}

// Ticks an unticked entry (at the end), unticks a ticked one.
template <typename T>
void toggleIn(QList<T> &list, const T &item)
{
    // removeIf returns how many it removed, and zero means the item was not ticked. From [a, b],
    // toggling a gives [b] and toggling it again gives [b, a], which is also the order of sending.
    if (list.removeIf([&item](const T &held) { return held.objectId == item.objectId; }) == 0) list.append(item);
}

} // namespace

// The row model is a child of the controller and is deleted with it.
ForwardSelectionController::ForwardSelectionController(QQuickItem *parent)
    : QQuickItem(parent)
    , m_rows(new ForwardSelectionModel(this))
{
}

ForwardSelectionController::~ForwardSelectionController() = default;

void ForwardSelectionController::setMessage(const QVariant &message)
{
    // The variant setters store and announce without comparing. None of them rebuilds, since the
    // rows do not depend on what is being forwarded.
    m_message = message;
    emit argumentsChanged();
}

void ForwardSelectionController::setCloudFile(const QVariant &file)
{
    m_cloudFile = file;
    emit argumentsChanged();
}

void ForwardSelectionController::setNote(const QVariant &note)
{
    m_note = note;
    emit argumentsChanged();
}

void ForwardSelectionController::setMessages(const QVariant &messages)
{
    m_messages = messages;
    emit argumentsChanged();
}

void ForwardSelectionController::setMergeForwardMessages(const QVariant &messages)
{
    m_mergeForwardMessages = messages;
    emit argumentsChanged();
}

void ForwardSelectionController::setMergeForwardTitle(const QString &title)
{
    if (m_mergeForwardTitle == title) return;
    m_mergeForwardTitle = title;
    emit argumentsChanged();
}

QString ForwardSelectionController::mode() const
{
    // The order sets the priority: with both a single message and a list given, the single message
    // wins. With nothing given the answer is still "message", and hasPayload then finds none.
    if (isGiven(m_message)) return u"message"_s;
    if (isGiven(m_cloudFile)) return u"cloudFile"_s;
    if (isGiven(m_note)) return u"note"_s;
    if (isGiven(m_messages)) return u"messages"_s;
    if (isGiven(m_mergeForwardMessages)) return u"mergeForward"_s;
    return u"message"_s;
}

void ForwardSelectionController::setSearchText(const QString &text)
{
    // An unchanged text returns early and saves a full rebuild.
    if (m_searchText == text) return;
    m_searchText = text;
    emit searchTextChanged();
    rebuild();
}

void ForwardSelectionController::componentComplete()
{
    QQuickItem::componentComplete();
    // Set before attaching; until then itemChange leaves the providers alone, as the item's
    // initial properties may still be arriving.
    m_complete = true;
    attach();
    rebuild();
}

void ForwardSelectionController::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // The providers may not be reachable when the component completes, so entering a window gives
    // attach another chance. The window is null when the item leaves a scene, and nothing is done
    // then.
    if (change == ItemSceneChange && value.window && m_complete) {
        attach();
        rebuild();
    }
}

void ForwardSelectionController::attach()
{
    AppProviders *providers = AppProviders::of(this);
    if (!providers) return;
    // Can run repeatedly: the signal is connected only when the provider differs from the one
    // held, so one change does not trigger several rebuilds.
    if (ChatProvider *chat = providers->chat(); chat && chat != m_chat) {
        m_chat = chat;
        connect(chat, &ChatProvider::changed, this, &ForwardSelectionController::rebuild);
    }
    if (ContactProvider *contacts = providers->contacts(); contacts && contacts != m_contacts) {
        m_contacts = contacts;
        connect(contacts, &ContactProvider::changed, this, &ForwardSelectionController::rebuild);
    }
}

QString ForwardSelectionController::currentUserId() const
{
    AppProviders *providers = AppProviders::of(this);
    const AuthProvider *auth = providers ? providers->auth() : nullptr;
    // Empty when there are no providers, no auth provider or no signed-in user.
    return auth && auth->currentUser() ? auth->currentUser()->objectId : QString();
}

bool ForwardSelectionController::matches(const QString &name) const
{
    // Finds the text anywhere in the name and ignores case: "an" matches "Hanna" and "ANNA".
    return name.toLower().contains(m_searchText.toLower());
}

ConversationModel ForwardSelectionController::fileTransferConversation(const QList<ConversationModel> &conversations,
                                                                       const QString &userId)
{
    // The first conversation of type "file" wins. If the list has none, one is built for the user,
    // so the file transfer row exists in either case.
    for (const ConversationModel &conversation : conversations)
        if (conversation.info.type == "file"_L1) return conversation;
    return FileTransferConversation::build(userId);
}

QString ForwardSelectionController::targetName(const ConversationModel &conversation) const
{
    const QString &type = conversation.info.type;
    if (type == "single"_L1) {
        // Without a peer the id stays empty and the name falls through to an empty string.
        const QString peerId = conversation.toUser ? conversation.toUser->objectId : QString();
        const std::optional<ContactModel> contact = m_contacts ? m_contacts->getContact(peerId) : std::nullopt;
        // The remark the user gave the contact goes before the nickname: a contact "Li" with the
        // remark "Boss" is shown as "Boss".
        if (contact && !contact->remarkName.isEmpty()) return contact->remarkName;
        return conversation.toUser ? conversation.toUser->nickname : QString();
    }
    if (type == "group"_L1) {
        const QString name = conversation.name.value_or(QString());
        const QString infoName = conversation.info.name.value_or(QString());
        // The conversation's own name comes first, then the name in its info, then a fixed label,
        // so a group always has a title.
        if (!name.isEmpty()) return name;
        return !infoName.isEmpty() ? infoName : u"群聊"_s;
    }
    if (type == "file"_L1) return kFileTransferName;
    return u"未知会话"_s;
}

void ForwardSelectionController::rebuild()
{
    // Recomputes everything from the providers and the ticks. The ticked lists are left untouched,
    // so an entry that the search hides stays ticked and is still sent to.
    const QString me = currentUserId();
    const QList<ConversationModel> all = m_chat ? m_chat->conversations() : QList<ConversationModel>();
    // Assigned on every rebuild before any row is made, which is why the file transfer row below
    // can dereference it without a check.
    m_fileTransfer = fileTransferConversation(all, me);
    const bool searching = !m_searchText.isEmpty();

    // Cleared first, so the list stays empty while there is no contact provider. It holds the
    // contacts that pass the search, and toggle looks users up in it.
    m_users.clear();
    if (m_contacts) {
        for (const ContactModel &contact : m_contacts->contacts())
            if (!searching || matches(contact.user.nickname)) m_users.append(contact.user);
    }
    QList<ConversationModel> singles;
    QList<ConversationModel> groups;
    for (const ConversationModel &conversation : all) {
        if (!isUsable(conversation)) continue;
        // Without a search text every single and group conversation is kept. With one, an entry
        // that lacks a peer or a name cannot match and drops out; other types go into neither
        // list.
        if (conversation.type == "single"_L1 &&
            (!searching || (conversation.toUser && matches(conversation.toUser->nickname))))
            singles.append(conversation);
        else if (conversation.type == "group"_L1 && (!searching || (conversation.name && matches(*conversation.name))))
            groups.append(conversation);
    }
    // The lookup list for toggle, holding what passed the filter even when its section is
    // collapsed.
    m_conversations = singles + groups;

    QList<ForwardRow> rows;
    // Adds the header in either state and returns whether the section is open, so the callers
    // below skip the body of a collapsed one.
    const auto section = [&](const QString &name) {
        const bool expanded = !m_collapsedSections.contains(name);
        rows.append(
            {.key = kSectionKeyPrefix + name, .kind = ForwardRow::Kind::header, .title = name, .expanded = expanded});
        return expanded;
    };
    // The "empty:" key matches none of the prefixes toggle knows, so tapping such a row does
    // nothing.
    const auto empty = [&](const QString &name, const QString &text) {
        rows.append({.key = u"empty:"_s + name, .kind = ForwardRow::Kind::empty, .title = text});
    };
    const auto conversationRows = [&](const QList<ConversationModel> &list) {
        for (const ConversationModel &conversation : list) {
            ForwardRow row{.key = kConversationKeyPrefix + conversation.objectId,
                           .kind = ForwardRow::Kind::conversation,
                           .selected = holdsId(m_selectedConversations, conversation.objectId)};
            const QString &type = conversation.info.type;
            row.title = targetName(conversation);
            // The type decides the picture: a single shows the peer's avatar, a group its info's
            // avatar without a fallback name, and other types except "file" get both.
            if (type == "single"_L1) {
                row.avatar = conversation.toUser ? conversation.toUser->avatar : QString();
                row.avatarName = row.title;
            } else if (type != "file"_L1) {
                row.avatar = conversation.info.avatar.value_or(QString());
                if (type != "group"_L1) row.avatarName = row.title;
            }
            // The subtitle stays empty for a conversation without a last message. The final
            // argument tells the preview whether this is a group.
            if (conversation.info.lastMessage)
                row.subtitle = conversationPreviewWithPrefix(*conversation.info.lastMessage, me, type == "group"_L1);
            rows.append(row);
        }
    };

    if (section(QString::fromUtf8(kSectionContacts))) {
        // The empty row is for searches alone: without a search text the section has at least the
        // file transfer row.
        if (searching && m_users.isEmpty()) {
            empty(QString::fromUtf8(kSectionContacts), u"无匹配联系人"_s);
        } else {
            // File transfer is offered only while no search is active. Its tick is looked up among
            // the conversations, because toggle stores it there.
            if (!searching)
                rows.append({.key = kFileTransferKey,
                             .kind = ForwardRow::Kind::fileTransfer,
                             .title = kFileTransferName,
                             .selected = holdsId(m_selectedConversations, m_fileTransfer->objectId)});
            for (const UserModel &user : std::as_const(m_users))
                rows.append({.key = kUserKeyPrefix + user.objectId,
                             .kind = ForwardRow::Kind::user,
                             .title = user.nickname,
                             .subtitle = user.signature.value_or(QString()),
                             .avatar = user.avatar,
                             .avatarName = user.nickname,
                             .selected = holdsId(m_selectedUsers, user.objectId)});
        }
    }
    if (section(QString::fromUtf8(kSectionSingles))) {
        // Unlike the contacts section, this row also appears without a search, whenever no usable
        // conversation is left.
        if (singles.isEmpty()) empty(QString::fromUtf8(kSectionSingles), u"无匹配对话"_s);
        conversationRows(singles);
    }
    if (section(QString::fromUtf8(kSectionGroups))) {
        if (groups.isEmpty()) empty(QString::fromUtf8(kSectionGroups), u"无匹配群聊"_s);
        conversationRows(groups);
    }
    m_rows->setRows(rows);
}

void ForwardSelectionController::toggle(const QString &key)
{
    if (key.startsWith(kSectionKeyPrefix)) {
        const QString name = key.mid(kSectionKeyPrefix.size());
        // Only collapsed names are stored, so a section not touched yet is open. removeOne fails
        // when the name is absent, and then it is added.
        if (!m_collapsedSections.removeOne(name)) m_collapsedSections.append(name);
        rebuild();
        return;
    }
    // Before the first rebuild there is no file transfer conversation, and the key then falls
    // through to the final else.
    if (key == kFileTransferKey && m_fileTransfer) {
        toggleIn(m_selectedConversations, *m_fileTransfer);
    } else if (key.startsWith(kUserKeyPrefix)) {
        const QString id = key.mid(kUserKeyPrefix.size());
        // Looks in the filtered list, so a key whose entry has gone since the row was drawn
        // changes nothing.
        const auto user = std::find_if(m_users.cbegin(), m_users.cend(),
                                       [&id](const UserModel &candidate) { return candidate.objectId == id; });
        if (user == m_users.cend()) return;
        toggleIn(m_selectedUsers, *user);
    } else if (key.startsWith(kConversationKeyPrefix)) {
        const QString id = key.mid(kConversationKeyPrefix.size());
        const auto conversation =
            std::find_if(m_conversations.cbegin(), m_conversations.cend(),
                         [&id](const ConversationModel &candidate) { return candidate.objectId == id; });
        if (conversation == m_conversations.cend()) return;
        toggleIn(m_selectedConversations, *conversation);
    } else {
        // Unknown keys leave early, so selectionChanged is emitted only after a real change.
        return;
    }
    emit selectionChanged();
    // The rows carry their own selected flags, so they have to be made again after each tick.
    rebuild();
}

void ForwardSelectionController::confirm()
{
    // Refuses a second run while one is under way; otherwise a double tap would send everything
    // twice.
    if (selectedCount() == 0 || m_isSending) return;
    // The coroutine runs at once up to its first wait, so m_isSending is already set when this
    // returns. The empty callback is there because the coroutine reports its outcome itself.
    QCoro::connect(forwardToSelection(), this, [] {});
}

bool ForwardSelectionController::hasPayload() const
{
    // Has one check for each branch of forwardTo, so a payload accepted here gives every target at
    // least one send. The last line stands for the "note" mode.
    const QString mode = this->mode();
    if (mode == "message"_L1) return messageOf(m_message).has_value();
    if (mode == "messages"_L1) return !messagesOf(m_messages).isEmpty();
    if (mode == "mergeForward"_L1) return !messagesOf(m_mergeForwardMessages).isEmpty();
    if (mode == "cloudFile"_L1) return CloudFileModel::fromVariant(m_cloudFile).has_value();
    return plainValue(m_note).metaType() == QMetaType::fromType<QVariantMap>();
}

// The sends started for one target, named by it. At namespace scope: the
// forwarding coroutine's frame holds these, and its fields need types with linkage.
namespace ForwardSelectionDetail {
struct StartedForward
{
    QString name;
    // Tasks can be moved but not copied, so entries must be moved into the list of started
    // forwards.
    std::vector<QCoro::Task<bool>> sends;
};
} // namespace ForwardSelectionDetail
using ForwardSelectionDetail::StartedForward;

QCoro::Task<> ForwardSelectionController::forwardToSelection()
{
    // Both refusals come before m_isSending is set, so leaving early cannot leave the page stuck
    // in the sending state.
    if (!hasPayload()) {
        ThemeExtensions::instance().showErrorSnackBar(this, u"没有可转发的内容"_s);
        co_return;
    }
    const QPointer store = m_chat;
    if (!store) {
        ThemeExtensions::instance().showErrorSnackBar(this, u"转发失败: 聊天服务不可用"_s);
        co_return;
    }
    // The user may close the page while the sends run; this guard tells whether the controller
    // still exists afterwards.
    const QPointer self(this);
    const QString me = currentUserId();
    m_isSending = true;
    emit sendingChanged();

    // Every send starts at once, contacts first, then conversations, each in
    // the order ticked; then the outcomes are gathered per target.
    std::vector<StartedForward> started;
    // A contact target has a user id and no conversation id, and forwardTo tells the two kinds of
    // target apart by that.
    for (const UserModel &user : std::as_const(m_selectedUsers)) {
        Target target;
        target.toUserId = user.objectId;
        StartedForward entry;
        entry.name = user.nickname;
        entry.sends = forwardTo(*store, me, target);
        started.push_back(std::move(entry));
    }
    for (const ConversationModel &conversation : std::as_const(m_selectedConversations)) {
        Target target;
        target.conversation = conversation;
        // Sends go to the id in the info, not to the record's own objectId that the rows and ticks
        // use.
        target.conversationId = conversation.info.objectId;
        StartedForward entry;
        entry.name = targetName(conversation);
        entry.sends = forwardTo(*store, me, target);
        started.push_back(std::move(entry));
    }
    QStringList failed;
    for (StartedForward &target : started) {
        // Starts as true, so a target without sends would count as reached; the payload check
        // above rules that out.
        bool sent = true;
        for (QCoro::Task<bool> &send : target.sends) {
            // Awaited before it is combined, so an earlier failure does not skip later sends.
            // Results of true, false, true make the target failed and list its name once.
            const bool ok = co_await send;
            sent = sent && ok;
        }
        if (!sent) failed.append(target.name);
    }
    // The loop above uses only locals of this frame, so members are first touched again after this
    // test.
    if (!self) co_return;
    m_isSending = false;
    emit sendingChanged();
    if (failed.isEmpty()) {
        ThemeExtensions::instance().showSuccessSnackBar(this, u"转发成功"_s);
        CustomNavigator::of().pop(true);
        co_return;
    }
    Logger::warning(u"转发失败: "_s + failed.join(u"、"_s), kForwardTag);
    // With three targets and three failures the page stays open. With one failure of three it
    // closes below, since another confirm would send again to the two that succeeded.
    if (failed.size() == qsizetype(started.size())) {
        // Nothing went out: the page stays for another try.
        ThemeExtensions::instance().showErrorSnackBar(this, u"转发失败: "_s + failed.join(u"、"_s));
        co_return;
    }
    ThemeExtensions::instance().showErrorSnackBar(this, u"部分转发失败: "_s + failed.join(u"、"_s));
    CustomNavigator::of().pop(true);
}

std::vector<QCoro::Task<bool>> ForwardSelectionController::forwardTo(ChatProvider &store, const QString &userId,
                                                                     const Target &target)
{
    // Starts the sends for one target and returns their tasks without waiting. Messages go through
    // the store's forwarding calls and return early; files and notes first become a content object
    // and share the sendMessage call at the end.
    const QString mode = this->mode();
    std::vector<QCoro::Task<bool>> sends;
    QJsonObject content;
    if (mode == "message"_L1) {
        if (const std::optional<MessageModel> message = messageOf(m_message))
            sends.push_back(store.forwardMessage(target.conversationId, *message, target.toUserId, userId));
        return sends;
    }
    if (mode == "messages"_L1) {
        // One task per message, so four messages to one target give four results that
        // forwardToSelection merges into one outcome.
        for (const MessageModel &message : messagesOf(m_messages))
            sends.push_back(store.forwardMessage(target.conversationId, message, target.toUserId, userId));
        return sends;
    }
    if (mode == "mergeForward"_L1) {
        // The whole list travels as one merged message, hence a single task whatever its length.
        sends.push_back(store.forwardMergedMessages(target.conversationId, messagesOf(m_mergeForwardMessages),
                                                    m_mergeForwardTitle, target.toUserId, userId));
        return sends;
    }
    if (mode == "cloudFile"_L1) {
        const std::optional<CloudFileModel> file = CloudFileModel::fromVariant(m_cloudFile);
        if (!file) return sends;
        // The file goes by its url, with its drive id alongside; nothing is uploaded here.
        content = {{u"type"_s, u"file"_s}, {u"fileName"_s, file->name},         {u"fileSize"_s, file->fileSize},
                   {u"url"_s, file->url},  {u"cloudDriveId"_s, file->objectId}, {u"fromCloudDrive"_s, true}};
    } else {
        const QVariant note = plainValue(m_note);
        if (note.metaType() != QMetaType::fromType<QVariantMap>()) return sends;
        const QVariantMap map = note.toMap();
        // Uses the fallback for a missing or null key only. An empty title that is present is kept
        // and does not turn into the default title.
        const auto given = [&map](const QString &key, const QJsonValue &fallback) {
            const QVariant value = map.value(key);
            return isGiven(value) ? QJsonValue::fromVariant(value) : fallback;
        };
        content = {{u"type"_s, u"note"_s},
                   {u"noteId"_s, given(u"noteId"_s, QJsonValue::Null)},
                   {u"title"_s, given(u"title"_s, u"无标题"_s)},
                   {u"preview"_s, given(u"preview"_s, QString())},
                   {u"mediaCount"_s, given(u"mediaCount"_s, 0)}};
    }

    // A two-member conversation's other member is the peer of a file or note.
    QString peerId = target.toUserId;
    // Applies to conversation targets, as contacts bring their id. With members [me, bob] the peer
    // is bob; with three members it stays empty.
    if (peerId.isEmpty() && target.conversation && target.conversation->info.members.size() == 2) {
        for (const QString &member : target.conversation->info.members) {
            if (member == userId) continue;
            peerId = member;
            break;
        }
    }
    // To a contact: into the one-to-one conversation with them.
    const QString conversationId =
        target.conversationId.isEmpty() ? getSingleConversationInfoId(userId, target.toUserId) : target.conversationId;
    // For a contact the conversation id was derived from both user ids just above, because their
    // target carries none.
    sends.push_back(store.sendMessage(content, conversationId, peerId, userId));
    return sends;
}
