// ChatProvider: the road of a message the server pushes, from the socket to
// the conversation's list, its unread count, the badge and the announcement.
#include "core/constants/notification_texts.h"
#include "core/services/communication_service.h"
#include "core/services/unified_message_router.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/shared_result.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/chat/chat_provider.h"
#include "features/chat/message_list_model.h"
#include "features/chat/message_service.h"
#include "features/chat/outgoing_message.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {
const auto kChatInboundTag = u"ChatProvider"_s;
const auto kInboundSent = u"sent"_s;

// Signals of a call under way: they ring through the call screens, never as messages.
const QStringList kCallSignalTypes{u"callInvite"_s,  u"callAccept"_s,   u"callReject"_s,
                                   u"callCancel"_s,  u"callHangup"_s,   u"callBusy"_s,
                                   u"callRinging"_s, u"callNoAnswer"_s, u"callHeartbeat"_s};
// What an echo keeps of its own content when the server's copy replaces it.
const QStringList kEchoLocalKeys{u"thumbnail"_s, u"path"_s, u"bytes"_s};

bool isCallSignal(const MessageModel &message)
{
    return kCallSignalTypes.contains(message.content.value("type"_L1).toString());
}

// The name a notification gives the sender; none when nothing names them.
std::optional<QString> senderNickname(const MessageModel &message, const ConversationModel &conversation)
{
    if (message.nickname && !message.nickname->isEmpty()) return message.nickname;
    const bool single = conversation.info.type == "single"_L1;
    if (single && conversation.toUser && !conversation.toUser->nickname.isEmpty()) return conversation.toUser->nickname;
    for (const UserModel &user : conversation.info.users.value_or(QList<UserModel>{}))
        if (user.objectId == message.userId && !user.nickname.isEmpty()) return user.nickname;
    if (single && conversation.info.name && !conversation.info.name->isEmpty()) return conversation.info.name;
    return std::nullopt;
}

// The line a notification shows of the message; empty for kinds it does not describe.
QString notificationPreview(const QJsonObject &content)
{
    const QString type = content.value("type"_L1).toString();
    if (type == "text"_L1) return content.value("text"_L1).toString();
    if (type == "image"_L1) return u"[图片]"_s;
    // Voice notes travel as "audio", so they read as the empty preview
    // ("您收到了一条新消息"); this row only names a kind of that name.
    if (type == "voice"_L1) return u"[语音]"_s;
    if (type == "video"_L1) return u"[视频]"_s;
    if (type == "file"_L1) return u"[文件]"_s;
    if (type == "system"_L1) return content.value("text"_L1).toString(u"系统消息"_s);
    return {};
}
} // namespace

CommunicationService *ChatProvider::communication() const
{
    if (m_communication) return m_communication;
    return m_transport ? &CommunicationService::instance() : nullptr;
}

void ChatProvider::subscribeInboundEvents()
{
    delete std::exchange(m_inboundSubscriptions, nullptr);
    CommunicationService *facade = communication();
    if (!facade) return;
    QObject *context = m_inboundSubscriptions = new QObject(this);
    connect(facade, &CommunicationService::onNewMessage, context,
            [this](const MessageModel &message) { handleNewMessageReceived(message); });
    connect(facade, &CommunicationService::onMessageRecalled, context,
            [this](const MessageModel &message) { handleMessageRecalled(message); });
    connect(facade, &CommunicationService::onMessageDeleted, context,
            [this](const QJsonObject &data) { handleMessagesDeleted(data); });
    connect(facade, &CommunicationService::onGroupMemberChange, context, [this](const QJsonObject &data) {
        const QJsonValue groupId = data.value("group_id"_L1);
        if (groupId.isString()) handleGroupMemberChange(groupId.toString());
    });
    connect(facade, &CommunicationService::onConversationUpdate, context,
            [this](const ConversationModel &conversation) { handleConversationUpdate(conversation); });
    connect(&facade->router(), &UnifiedMessageRouter::onConversationInfoUpdate, context,
            [this](const ConversationInfo &info) { handleConversationInfoUpdate(info); });
    if (WebSocketService *transport = facade->webSocketService()) {
        transport->subscribe(
            WebSocketService::Stream::conversationUnreadCountUpdate, context,
            [this](const QVariant &event) { handleConversationUnreadCountUpdate(event.toJsonObject()); });
        transport->subscribe(WebSocketService::Stream::messageRead, context,
                             [this](const QVariant &event) { handleMessageReadUpdate(event.toJsonObject()); });
    }
    connect(facade, &CommunicationService::onStatusChanged, context,
            [this](CommunicationService::Status status) { handleConnectionStatus(status); });
    m_isConnected = facade->isConnected();
    if (m_isConnected) m_hasConnectedOnce = true;
}

void ChatProvider::handleNewMessageReceived(const MessageModel &message)
{
    if (m_disposed) return;
    const QString conversationId = message.conversationId.value_or(QString());
    const auto held = m_conversationMap.constFind(conversationId);
    if (held == m_conversationMap.cend()) {
        ensureConversationAndProcessMessage(message);
        return;
    }
    if (isClosedToNewMessages(*held)) {
        Logger::info(u"[ChatProvider] Skipping message for dismissed/removed conversation: "_s + conversationId,
                     kChatInboundTag);
        return;
    }
    const QString infoId = held->info.objectId;
    if (handleSelfMessage(message)) {
        addMessageToList(infoId, message);
        commitIncomingConversationMessage(infoId, false, message);
        return;
    }
    bool isUpdate = false;
    if (const auto list = m_messages.constFind(infoId); list != m_messages.cend())
        isUpdate = std::any_of(list->cbegin(), list->cend(),
                               [&message](const MessageModel &m) { return m.objectId == message.objectId; });
    const bool countsAsNew = !isUpdate && !isCallSignal(message);
    addMessageToList(infoId, message);
    commitIncomingConversationMessage(infoId, countsAsNew, message);
    if (countsAsNew) notifyIncomingMessageEffects(message);
}

QCoro::Task<> ChatProvider::ensureConversationAndProcessMessage(MessageModel message)
{
    using ConversationFetch = SharedResult<std::optional<ConversationModel>>;
    const QString conversationId = message.conversationId.value_or(QString());
    if (conversationId.isEmpty()) {
        Logger::error(u"[ChatProvider] Message has no conversationId: "_s + message.objectId, kChatInboundTag);
        co_return;
    }
    const QPointer self(this);
    const quint64 generation = m_generation;
    std::optional<ConversationModel> conversation;
    // Only the message whose request brought the conversation rings for it:
    // a burst that waited for the same request stays quiet.
    bool fetchedHere = false;
    if (const std::shared_ptr<ConversationFetch> running = m_conversationFetches.value(conversationId)) {
        const ConversationFetch shared = *running;
        conversation = co_await shared;
    } else {
        const auto fetch = std::make_shared<ConversationFetch>();
        m_conversationFetches.insert(conversationId, fetch);
        auto request = fetchConversationDetailBase(conversationId);
        conversation = co_await request;
        if (self && m_conversationFetches.value(conversationId) == fetch) m_conversationFetches.remove(conversationId);
        fetch->setValue(conversation);
        fetchedHere = true;
    }
    // Fetched for the user who signed out meanwhile: not this store's.
    if (!self || m_generation != generation || m_disposed) co_return;
    if (!conversation) {
        Logger::error(u"[ChatProvider] Failed to fetch conversation for message: "_s + message.objectId,
                      kChatInboundTag);
        co_return;
    }
    if (isClosedToNewMessages(*conversation)) {
        Logger::info(u"[ChatProvider] 会话已解散/已移出，跳过新消息入库（保留本地数据）: "_s + message.objectId,
                     kChatInboundTag);
        co_return;
    }
    const QString infoId = conversation->info.objectId;
    // Messages that waited for the same request find it stored, perhaps with
    // their predecessors already counted in: that copy stays.
    if (!m_conversationMap.contains(infoId)) {
        m_conversationMap.insert(infoId, *conversation);
        updateConversationsFromMap();
    }
    if (!m_conversationMap.contains(conversationId)) co_return;

    if (handleSelfMessage(message)) {
        addMessageToList(infoId, message);
        commitIncomingConversationMessage(infoId, false, message);
        co_return;
    }
    // The fetched conversation counts the message already.
    addMessageToList(infoId, message);
    commitIncomingConversationMessage(infoId, false, message);
    if (!fetchedHere) co_return;
    auto sound = playMessageSoundIfNeeded(infoId);
    co_await sound;
}

bool ChatProvider::handleSelfMessage(const MessageModel &message)
{
    const QString userId = signedInUserId();
    if (userId.isEmpty() || message.userId != userId) return false;
    Logger::debug(u"[ChatProvider] Self message detected by userId: "_s + message.objectId, kChatInboundTag);

    // Sent from this device: the echo waiting in the message's own
    // conversation becomes it. Another member's message of the same text
    // never does (it is not the user's), nor one of another conversation.
    const QString conversationId = message.conversationId.value_or(QString());
    const auto list = m_messages.constFind(conversationId);
    if (list == m_messages.cend()) return true;
    const auto echo = std::find_if(list->cbegin(), list->cend(), [&message](const MessageModel &held) {
        return held.objectId.startsWith("temp_"_L1) && held.content == message.content;
    });
    if (echo == list->cend()) return true;
    const qsizetype index = echo - list->cbegin();
    QList<MessageModel> messages = m_messages.take(conversationId);
    const MessageModel local = messages.at(index);
    const QString tempId = local.objectId;
    QJsonObject content = message.content;
    for (const QString &key : kEchoLocalKeys)
        if (local.content.contains(key)) content.insert(key, local.content.value(key));
    messages[index] = message.copyWith({.content = content, .createdAt = local.createdAt, .status = kInboundSent});
    m_messageListModel->replaceMessageId(tempId, message.objectId);
    storeMessages(conversationId, std::move(messages));
    clearUploadProgress(tempId);
    m_messageService->completePendingMessage(tempId, message);
    Logger::info(u"[ChatProvider] Updated temp message "_s + tempId + u" to "_s + message.objectId, kChatInboundTag);
    return true;
}

void ChatProvider::addMessageToList(const QString &conversationInfoId, const MessageModel &message)
{
    applyServerMessages(conversationInfoId, {message});
}

void ChatProvider::commitIncomingConversationMessage(const QString &conversationInfoId, bool countsAsNew,
                                                     const MessageModel &message)
{
    const qsizetype index = findConversationIndex(conversationInfoId);
    if (index < 0) {
        fetchAndAddConversation(conversationInfoId, message);
        return;
    }
    const ConversationModel &held = m_conversations.at(index);
    const bool unseen = !isCurrentConversation(conversationInfoId) || m_isAppInBackground;
    const IsoDateTime time = IsoDateTime::fromDateTime(now().toUTC());
    ConversationModel::Changes changes;
    changes.updatedAt = time;
    // A count the server left at the top of the range stays there.
    const bool rises = countsAsNew && unseen && held.unreadCount < std::numeric_limits<int>::max();
    changes.unreadCount = held.unreadCount + (rises ? 1 : 0);
    changes.info = held.info.copyWith(message, time);
    updateConversation(held.copyWith(changes));
    // Also when nothing rose: the badge follows the total whatever moved it.
    if (countsAsNew) updateBadge();
    scheduleIncomingMessageNotify(conversationInfoId);
}

void ChatProvider::scheduleIncomingMessageNotify(const QString &conversationInfoId)
{
    if (!m_incomingNotifyTimer) {
        m_incomingNotifyTimer = new QTimer(this);
        m_incomingNotifyTimer->setObjectName(u"incomingNotify"_s);
        m_incomingNotifyTimer->setSingleShot(true);
        connect(m_incomingNotifyTimer, &QTimer::timeout, this, &ChatProvider::notifyListeners);
    }
    // What the user looks at is told at once; the rest once per interval.
    if (isCurrentConversation(conversationInfoId)) {
        m_incomingNotifyTimer->stop();
        notifyListeners();
        return;
    }
    if (!m_incomingNotifyTimer->isActive()) m_incomingNotifyTimer->start(m_timings.incomingNotifyDelay);
}

QCoro::Task<> ChatProvider::notifyIncomingMessageEffects(MessageModel message)
{
    const std::optional<ConversationModel> conversation = getConversation(message.conversationId.value_or(QString()));
    if (!conversation || conversation->isMute) co_return;
    if (m_isAppInBackground) {
        Logger::info(
            m_isConnected
                ? u"[ChatProvider] App in background, WS connected, showing local notification"_s
                : u"[ChatProvider] App in background, WS disconnected (desktop), showing local notification as fallback"_s,
            kChatInboundTag);
        auto show = showLocalNotification(std::move(message));
        co_await show;
        co_return;
    }
    const QString infoId = conversation->info.objectId;
    auto sound = playMessageSoundIfNeeded(infoId);
    co_await sound;
}

QCoro::Task<> ChatProvider::showLocalNotification(MessageModel message)
{
    const auto service = m_messageService;
    try {
        const std::optional<ConversationModel> conversation =
            getConversation(message.conversationId.value_or(QString()));
        if (!conversation) co_return;
        const QString body =
            buildMessageBody(senderNickname(message, *conversation), notificationPreview(message.content));
        auto show = service->showNotification(body, conversation->info.objectId, message.objectId);
        co_await show;
    } catch (const std::exception &error) {
        Logger::error(u"[ChatProvider] Failed to show local notification: "_s + ::errorText(error), kChatInboundTag);
    }
}
