// ChatProvider: sending with a local echo, the server's acknowledgement or
// refusal of it, resends and the streams that tell the chat screen.
#include "core/services/communication_service.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/chat/chat_provider.h"
#include "features/chat/message_list_model.h"
#include "features/chat/message_service.h"
#include "features/chat/outgoing_message.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
// Shows an outgoing message at once under a temporary id, then lets the server's answer decide
// what becomes of it. sendMessage and sendMessageWithTempId both run through sendLocalMessage,
// which stores the echo in m_messages before it waits on the message service. An acknowledgement
// turns the echo into the server's message, found by its temporary id or else by its content; a
// refusal takes it out; a false result or an exception marks a message still held as "failed".
// Coroutines and event handlers write the same lists, so a coroutine looks its message up again
// after each wait instead of keeping a copy.
const auto kChatSendingTag = u"ChatProvider"_s;
const auto kSendFailedText = u"消息发送失败"_s;
const auto kSensitiveWarningText = u"消息可能包含敏感词，请注意言辞"_s;
const auto kDeletedByReason = u"deletedBy"_s;
// The status goes from "sending" to "sent" or "failed", and a resend takes it back to "sending".
const auto kSending = u"sending"_s;
const auto kSent = u"sent"_s;
const auto kFailed = u"failed"_s;
// Content keys that only this client's copy of a message holds.
const QStringList kLocalContentKeys{u"path"_s, u"bytes"_s};

// A missing, null or numeric value gives nullopt, while an empty string counts as present and is
// returned as it is.
std::optional<QString> optionalText(const QJsonValue &value)
{
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}
} // namespace

// May be called again, for instance after the facade has changed. The three connections hang on
// one context object, and deleting it cuts them all, so an event is not handled twice.
void ChatProvider::subscribeSendingEvents()
{
    // The member is nulled before the early return below, so without a facade it does not point at
    // a deleted object.
    delete std::exchange(m_sendingSubscriptions, nullptr);
    CommunicationService *facade = communication();
    if (!facade) return;
    m_sendingSubscriptions = new QObject(this);
    connect(facade, &CommunicationService::onMessageSent, m_sendingSubscriptions,
            [this](const QJsonObject &event) { handleMessageSent(event); });
    connect(facade, &CommunicationService::onMessageError, m_sendingSubscriptions,
            [this](const QJsonObject &event) { handleMessageError(event); });
    connect(facade, &CommunicationService::onSensitiveWarning, m_sendingSubscriptions,
            [this](const QJsonObject &event) { handleSensitiveWarning(event); });
}

// Turns down a conversation known to be closed before any echo appears. A conversation that
// getConversation cannot find passes this check and is sent to. The parameters are taken by value
// because the coroutine outlives the caller's arguments once it waits.
QCoro::Task<bool> ChatProvider::sendMessage(QJsonObject content, QString conversationId, QString toUserId,
                                            QString userId, std::optional<QString> replyToMessageId)
{
    if (const std::optional<ConversationModel> conversation = getConversation(conversationId);
        conversation && isClosedToNewMessages(*conversation)) {
        Logger::warning(u"会话已解散/已移出，禁止发送: "_s + conversationId, kChatSendingTag);
        co_return false;
    }
    auto send = sendLocalMessage(std::move(content), std::move(conversationId), nextTempMessageId(),
                                 std::move(toUserId), std::move(userId), std::move(replyToMessageId));
    co_return co_await send;
}

// For a caller that has chosen the id itself, so that it can reach the echo through
// updateTempMessageContent. It neither checks for a closed conversation nor carries a reply id.
QCoro::Task<bool> ChatProvider::sendMessageWithTempId(QJsonObject content, QString conversationId, QString tempId,
                                                      QString toUserId, QString userId)
{
    auto send = sendLocalMessage(std::move(content), std::move(conversationId), std::move(tempId), std::move(toUserId),
                                 std::move(userId), std::nullopt);
    co_return co_await send;
}

// A QCoro task runs as soon as it is called, so the echo is on show before the first wait. The
// result is true only if the service reports success and the same user is still signed in.
QCoro::Task<bool> ChatProvider::sendLocalMessage(QJsonObject content, QString conversationId, QString tempId,
                                                 QString toUserId, QString userId,
                                                 std::optional<QString> replyToMessageId)
{
    // The echo keeps the content as given, local keys included; only the result of
    // prepareServerContent goes to the service.
    handleLocalMessage(tempId, conversationId, userId, content, replyToMessageId);
    // The pointer turns null if the provider is destroyed during the wait. It has to be tested
    // before m_generation, which is a member of that same object.
    const QPointer self(this);
    const quint64 generation = m_generation;
    const auto service = m_messageService; // lives on while the send waits
    try {
        auto send = service->sendMessageWithTempId(prepareServerContent(content), conversationId, tempId, toUserId,
                                                   userId, replyToMessageId);
        const bool sent = co_await send;
        // Signed out meanwhile: the echo was the previous user's.
        if (!self || m_generation != generation) co_return false;
        if (!sent) {
            // A refused message is gone already; one that timed out waits as "failed".
            updateMessageStatus(conversationId, tempId);
            co_return false;
        }
        // The acknowledgement has replaced the echo and made the server's
        // message the conversation's last; only an echo still shown is.
        if (const std::optional<MessageModel> echo = findHeldMessage(m_messages.value(conversationId), tempId))
            updateConversationLastMessage(conversationId, *echo);
        co_return true;
    } catch (const std::exception &error) {
        // A failure that arrives after the user has changed is dropped, so the next user sees
        // neither its error nor a changed status.
        if (!self || m_generation != generation) co_return false;
        handleError(conversationId, error);
        updateMessageStatus(conversationId, tempId);
        co_return false;
    }
}

void ChatProvider::handleLocalMessage(const QString &tempId, const QString &conversationId, const QString &userId,
                                      const QJsonObject &content, const std::optional<QString> &replyToMessageId)
{
    // The same id sent again: the message shown goes back to "sending".
    if (changeHeldMessage(conversationId, tempId, {.status = kSending})) {
        updateConversationLastMessage(conversationId, *findHeldMessage(m_messages.value(conversationId), tempId));
        return;
    }
    MessageModel echo = localMessage(tempId, conversationId, userId, content, kSending);
    echo.replyToMessageId = replyToMessageId;
    addLocalMessage(conversationId, echo);
    updateConversationLastMessage(conversationId, echo);
}

// Sends a held message again under its own id, without adding a row. On success the status is left
// alone here, because the acknowledgement settles the row through completePendingMessage; a false
// result or an exception sets it back to "failed".
QCoro::Task<bool> ChatProvider::resendMessage(QJsonObject content, QString conversationId, QString messageId,
                                              QString toUserId, QString userId)
{
    const std::optional<MessageModel> held = findHeldMessage(m_messages.value(conversationId), messageId);
    if (!held) co_return false;
    // Taken from the held message, as the caller does not pass it, so a resent reply still answers
    // the same message.
    const std::optional<QString> replyToMessageId = held->replyToMessageId;
    changeHeldMessage(conversationId, messageId, {.status = kSending});

    const QPointer self(this);
    const quint64 generation = m_generation;
    const auto service = m_messageService;
    try {
        // The server's acknowledgement quotes the message's own id.
        auto resend = service->resendMessage(prepareServerContent(content), conversationId, messageId, replyToMessageId,
                                             toUserId, userId);
        const bool sent = co_await resend;
        if (!self || m_generation != generation) co_return false;
        if (!sent) updateMessageStatus(conversationId, messageId);
        co_return sent;
    } catch (const std::exception &error) {
        if (!self || m_generation != generation) co_return false;
        handleError(conversationId, error);
        updateMessageStatus(conversationId, messageId);
        co_return false;
    }
}

// The common way to change one held message: it edits a copy of the list, stores it and notifies.
// If the id is not held it returns false with nothing stored and nobody notified, so callers may
// use it on a message that has already gone.
bool ChatProvider::changeHeldMessage(const QString &conversationId, const QString &messageId,
                                     const MessageModel::Changes &changes)
{
    QList<MessageModel> messages = m_messages.value(conversationId);
    const qsizetype index = indexOfMessage(messages, messageId);
    if (index < 0) return false;
    messages[index] = messages.at(index).copyWith(changes);
    storeMessages(conversationId, std::move(messages));
    notifyListeners();
    return true;
}

void ChatProvider::updateMessageStatus(const QString &conversationId, const QString &messageId)
{
    changeHeldMessage(conversationId, messageId, {.status = kFailed});
}

// Lays the entries over the held content: {path: a} with {url: b} gives both keys, and a key
// present in both takes the new value. Does nothing once the message is no longer held under
// tempId.
void ChatProvider::updateTempMessageContent(const QString &conversationId, const QString &tempId,
                                            const QJsonObject &entries)
{
    const std::optional<MessageModel> held = findHeldMessage(m_messages.value(conversationId), tempId);
    if (!held) return;
    QJsonObject content = held->content;
    for (auto entry = entries.begin(); entry != entries.end(); ++entry)
        content.insert(entry.key(), entry.value());
    changeHeldMessage(conversationId, tempId, {.content = content});
}

void ChatProvider::handleMessageSent(const QJsonObject &event)
{
    if (m_disposed) return;
    const QJsonValue message = event.value("message"_L1);
    if (!message.isObject()) return;
    MessageModel server;
    // This runs as a slot, and Qt does not support exceptions leaving a slot, so a message that
    // cannot be read is logged and dropped.
    try {
        server = MessageModel::fromJson(message.toObject());
    } catch (const std::exception &error) {
        Logger::error(u"unreadable acknowledgement: "_s + ::errorText(error), kChatSendingTag);
        return;
    }
    // The id decides when there is one; comparing content is only the fallback, since two messages
    // can hold the same text.
    if (const std::optional<QString> tempId = optionalText(event.value("tempMessageId"_L1)))
        completePendingMessage(*tempId, server);
    else
        matchMessageByContent(server);
}

// Looks through every conversation because the event's temporary id does not say which list holds
// the echo. The lists are settled before the service is told, so a sender that resumes finds no
// row under tempId and leaves the last message as the server gave it.
void ChatProvider::completePendingMessage(const QString &tempId, const MessageModel &server)
{
    std::optional<QString> settledIn;
    // Copied: settling a list writes m_messages.
    const QStringList conversationIds = m_messages.keys();
    for (const QString &conversationId : conversationIds) {
        QList<MessageModel> messages = m_messages.value(conversationId);
        const qsizetype index = indexOfMessage(messages, tempId);
        if (index < 0) continue;
        settleLocalMessage(conversationId, std::move(messages), index, server);
        settledIn = conversationId;
    }
    if (settledIn) updateConversationLastMessage(*settledIn, server.copyWith({.status = kSent}));
    // Ends the sender's wait; an id no list holds (signed out, or a repeated
    // acknowledgement) ends it all the same.
    m_messageService->completePendingMessage(tempId, server);
}

void ChatProvider::matchMessageByContent(const MessageModel &server)
{
    // Only the user's own send in the message's conversation can be the one
    // acknowledged: another member may well have sent the same text.
    const QString userId = signedInUserId();
    // The test for a conversation id also guards the dereference on the next line.
    if (userId.isEmpty() || server.userId != userId || !server.conversationId) return;
    const QString conversationId = *server.conversationId;
    QList<MessageModel> messages = m_messages.value(conversationId);
    qsizetype index = -1;
    for (qsizetype i = 0; i < messages.size() && index < 0; ++i) {
        const MessageModel &local = messages.at(i);
        // The id prefix is enough whatever the status, so an echo that timed out as "failed" can
        // still be matched by a late acknowledgement.
        const bool waiting = local.objectId.startsWith("temp_"_L1) || local.status == kSending;
        // Content maps keep their keys sorted: equal entries match whatever order they were written in.
        if (waiting && local.userId == userId && local.content == server.content) index = i;
    }
    if (index < 0) return;
    // Copied now, because the list is moved away in the next call.
    const QString tempId = messages.at(index).objectId;
    settleLocalMessage(conversationId, std::move(messages), index, server);
    updateConversationLastMessage(conversationId, server.copyWith({.status = kSent}));
    m_messageService->completePendingMessage(tempId, server);
}

// Expects index to be the echo's place in the given list, which is a working copy until
// storeMessages. The result is the server's message with the local-only keys added: server {url:
// u} and local {path: p} give {url: u, path: p}.
void ChatProvider::settleLocalMessage(const QString &conversationId, QList<MessageModel> messages, qsizetype index,
                                      const MessageModel &server)
{
    const MessageModel local = messages.at(index);
    QJsonObject content = server.content;
    for (const QString &key : kLocalContentKeys)
        if (local.content.contains(key)) content.insert(key, local.content.value(key));
    const MessageModel settled = server.copyWith({.content = content, .status = kSent});

    // The server's copy may be in the list already (it also comes as a new
    // message): that row takes the local content and the echo goes.
    const qsizetype copy = indexOfMessage(messages, server.objectId);
    // When both places are the same, the message already carries the server's id, as a resent one
    // may; removing it would lose the message, so it is updated in place.
    if (copy >= 0 && copy != index) {
        // Written before the removal, because removing a row shifts those behind it: with the echo
        // at 0 and the copy at 2, the copy ends up at 1.
        messages[copy] = settled.copyWith({.createdAt = messages.at(copy).createdAt});
        messages.removeAt(index);
    } else {
        // The echo keeps its place; its row turns into the server's message.
        messages[index] = settled.copyWith({.createdAt = local.createdAt});
        m_messageListModel->replaceMessageId(local.objectId, server.objectId);
    }
    storeMessages(conversationId, std::move(messages));
    // Progress is kept under the echo's id, which has no more use for it once the message is
    // settled.
    clearUploadProgress(local.objectId);
    notifyListeners();
}

// A refusal with a temporary id ends the sender's wait and removes the message, instead of leaving
// it as "failed". With or without that id, exactly one of the two closing signals tells the screen
// why.
void ChatProvider::handleMessageError(const QJsonObject &event)
{
    if (m_disposed) return;
    const QString text = optionalText(event.value("message"_L1)).value_or(kSendFailedText);
    if (const std::optional<QString> tempId = optionalText(event.value("tempMessageId"_L1))) {
        m_messageService->failPendingMessage(*tempId, text);
        const QStringList conversationIds = m_messages.keys();
        for (const QString &conversationId : conversationIds) {
            QList<MessageModel> messages = m_messages.value(conversationId);
            const qsizetype index = indexOfMessage(messages, *tempId);
            if (index < 0) continue;
            const QJsonObject &content = messages.at(index).content;
            // A copy of the text, since content refers into the list that loses this row below.
            // Only a text message that is not empty is handed back to the input field.
            const QString refusedText = content.value("text"_L1).toString();
            if (content.value("type"_L1) == "text"_L1 && !refusedText.isEmpty()) emit restoreTextInput(refusedText);
            messages.removeAt(index);
            storeMessages(conversationId, std::move(messages));
            notifyListeners();
            break;
        }
    }
    if (event.value("reason"_L1) == kDeletedByReason)
        emit reAddFriendPrompt(text);
    else
        emit sendMessageError(text);
}

// Only passes the warning on; the message it concerns keeps its place and status.
void ChatProvider::handleSensitiveWarning(const QJsonObject &event)
{
    if (m_disposed) return;
    emit sensitiveWarning(optionalText(event.value("message"_L1)).value_or(kSensitiveWarningText));
}
