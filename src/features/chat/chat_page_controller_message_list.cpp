// What the chat screen controller hands the message list: the rows, their
// senders, the pinned messages and the selection.
#include "core/utils/message_preview.h"
#include "features/chat/chat_page_controller.h"
#include "features/chat/chat_provider.h"
#include "features/chat/message_list_model.h"

using namespace Qt::StringLiterals;

MessageListModel *ChatPageController::messageRows() const
{
    return m_chatProvider ? m_chatProvider->messageListModel() : nullptr;
}

// Members go in first and the known pair fills only ids still absent, so a member entry wins over
// toUser and m_currentUser. With members A and B and current user B, B keeps the member entry.
// Users with an empty id are left out, having no key.
QVariantMap ChatPageController::qmlSenders() const
{
    QVariantMap senders;
    if (!m_chatProvider || m_conversationId.isEmpty()) return senders;
    for (const UserModel &member : m_chatProvider->membersOf(m_conversationId))
        if (!member.objectId.isEmpty()) senders.insert(member.objectId, QVariant::fromValue(member));
    // A one-to-one chat has no member list: its peer and the user are known anyway.
    for (const std::optional<UserModel> &known :
         {m_conversation ? m_conversation->toUser : std::nullopt, m_currentUser})
        if (known && !known->objectId.isEmpty() && !senders.contains(known->objectId))
            senders.insert(known->objectId, QVariant::fromValue(*known));
    return senders;
}

QVariantList ChatPageController::qmlPinnedMessages() const
{
    QVariantList pinned;
    for (const MessageModel &message : openMessages()) {
        // A missing key reads as undefined and so differs from true, as do the string "true" and
        // the number 1.
        if (message.content.value("isPinned"_L1) != QJsonValue(true)) continue;
        pinned.append(
            QVariantMap{{u"message"_s, QVariant::fromValue(message)}, {u"preview"_s, messageContentPreview(message)}});
    }
    return pinned;
}

QVariantMap ChatPageController::qmlSelectedMessageIds() const
{
    // The map serves as a set: QML looks an id up as a key and gets true, or undefined when it is
    // not selected.
    QVariantMap ids;
    for (const QString &id : m_selectedMessageIds)
        ids.insert(id, true);
    return ids;
}

void ChatPageController::enterMultiSelectWith(const QVariant &message)
{
    // For a variant of another kind value() would give a default-constructed MessageModel, so the
    // call ends here instead.
    if (!message.canConvert<MessageModel>()) return;
    enterMultiSelectMode(message.value<MessageModel>());
}

void ChatPageController::deleteMessageOfRow(const QVariant &message)
{
    if (!message.canConvert<MessageModel>()) return;
    QCoro::connect(deleteMessage(message.value<MessageModel>()), this, [] {});
}
