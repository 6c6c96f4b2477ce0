// ChatProvider: forwarding messages, one by one or merged into a chat record,
// recalling the user's own messages and deleting messages.
#include "core/models/message_content.h"
#include "core/utils/conversation_ids.h"
#include "features/chat/chat_provider.h"
#include "features/chat/message_service.h"
#include "features/chat/outgoing_message.h"

#include <QPointer>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {
const auto kRecallNoticeText = u"撤回了一条消息"_s;

// What a recall leaves of `message` in its place: the notice, with the text
// of a text message kept for editing it again. One the server's announcement
// recalled already (it can come before the reply) stays as it is, with the
// text it kept.
MessageModel recalledMessage(const MessageModel &message)
{
    if (message.isRevoked) return message;
    MessageModel recalled = message;
    recalled.content = SystemContent{.text = kRecallNoticeText}.toJson();
    recalled.isRevoked = true;
    const QJsonValue text = message.content.value("text"_L1);
    const bool wasText = message.content.value("type"_L1) == "text"_L1 && text.isString();
    recalled.originalContent = wasText ? std::optional(text.toString()) : std::nullopt;
    return recalled;
}
} // namespace

QCoro::Task<bool> ChatProvider::forwardMessage(QString conversationId, MessageModel message, QString toUserId,
                                               QString userId)
{
    const QString target = conversationId.isEmpty() ? getSingleConversationInfoId(toUserId, userId) : conversationId;
    QJsonObject content = MessageContent::forwardedCopy(message.content, toUserId);
    // sendMessageWithTempId re-checks the store after its wait.
    auto send = sendMessageWithTempId(std::move(content), target, nextTempMessageId(), toUserId, userId);
    co_return co_await send;
}

QCoro::Task<bool> ChatProvider::forwardMergedMessages(QString conversationId, QList<MessageModel> messages,
                                                      QString title, QString toUserId, QString userId)
{
    if (messages.isEmpty()) co_return false;
    MessageModel record;
    record.content = ChatRecordContent::fromMessages(title, messages).toJson();
    auto forward = forwardMessage(conversationId, std::move(record), toUserId, userId);
    co_return co_await forward;
}

QCoro::Task<bool> ChatProvider::revokeMessage(QString conversationId, QString messageId)
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    const auto service = m_messageService; // lives on while the request waits
    auto request = service->revokeMessage(conversationId, messageId);
    const bool revoked = co_await request;
    // Signed out meanwhile: the list is no longer the one the recall was made from.
    if (!self || m_generation != generation) co_return revoked;
    if (revoked) {
        QList<MessageModel> messages = m_messages.value(conversationId);
        const qsizetype index = indexOfMessage(messages, messageId);
        if (index >= 0) {
            const MessageModel recalled = recalledMessage(messages.at(index));
            messages[index] = recalled;
            storeMessages(conversationId, std::move(messages));
            updateLastMessagePreviewIfLatest(conversationId, recalled);
        }
    }
    notifyListeners();
    co_return revoked;
}

QCoro::Task<bool> ChatProvider::deleteMessages(QString conversationId, QStringList messageIds)
{
    if (messageIds.isEmpty()) co_return true;
    const QPointer self(this);
    const quint64 generation = m_generation;
    const auto service = m_messageService;
    bool deleted = true;
    try {
        auto request = service->deleteMessages(conversationId, messageIds);
        co_await request;
    } catch (const std::exception &) {
        deleted = false; // logged by the service
    }
    if (!self || m_generation != generation) co_return deleted;
    if (deleted)
        removeMessagesLocally(conversationId, messageIds);
    else
        notifyListeners();
    co_return deleted;
}

void ChatProvider::restoreTextForEdit(const QString &text)
{
    if (!text.isEmpty()) emit editTextInput(text);
}

void ChatProvider::removeMessagesLocally(const QString &conversationId, const QStringList &ids)
{
    const QList<MessageModel> held = m_messages.value(conversationId);
    const QSet<QString> removed(ids.cbegin(), ids.cend());
    QList<MessageModel> kept;
    kept.reserve(held.size());
    for (const MessageModel &message : held)
        if (!removed.contains(message.objectId)) kept.append(message);
    if (kept.size() != held.size()) storeMessages(conversationId, std::move(kept));
    notifyListeners();
}

void ChatProvider::updateLastMessagePreviewIfLatest(const QString &conversationId, const MessageModel &message)
{
    const std::optional<ConversationModel> conversation = getConversation(conversationId);
    if (!conversation || !conversation->info.lastMessage ||
        conversation->info.lastMessage->objectId != message.objectId)
        return;
    updateConversationLastMessage(conversationId, message);
}
