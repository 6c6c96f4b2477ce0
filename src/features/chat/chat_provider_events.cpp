// ChatProvider: the server's other events: the connection and the catch-up
// after a reconnect, read receipts, unread counts, conversation and member
// changes, deletions and recalls.
#include "core/models/message_content.h"
#include "core/models/model_json.h"
#include "core/services/read_message_store.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/chat/chat_provider.h"
#include "features/chat/read_counts_notifier.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {
const auto kChatEventsTag = u"ChatProvider"_s;
const auto kRecalledNotice = u"撤回了一条消息"_s;

// A non-empty text, else none.
std::optional<QString> nonEmptyText(const QJsonValue &value)
{
    if (!value.isString() || value.toString().isEmpty()) return std::nullopt;
    return value.toString();
}

// A JSON number cut to an int; none for anything else. Counts past the range
// of an int are held at its ends rather than overflowing.
std::optional<int> truncatedCount(const QJsonValue &value)
{
    if (!value.isDouble()) return std::nullopt;
    const double count = std::trunc(value.toDouble());
    return int(std::clamp(count, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// The count of a "conversationUnreadCountUpdated" frame: a whole number,
// read as counts are (below 0 is 0, above the int range its top); none for
// a fraction or a value of another type.
std::optional<int> frameUnreadCount(const QJsonValue &value)
{
    if (!value.isDouble() || std::trunc(value.toDouble()) != value.toDouble()) return std::nullopt;
    return ModelJson::countOrZero(value);
}

// The read counts a "messageRead" list carries: counts above 0 of named
// messages, a later entry of an id replacing an earlier one.
QHash<QString, int> readCountsFromItems(const QJsonArray &items)
{
    QHash<QString, int> counts;
    for (const QJsonValue &item : items) {
        if (!item.isObject()) continue;
        const QJsonObject entry = item.toObject();
        const std::optional<QString> messageId = nonEmptyText(entry.value("messageId"_L1));
        const QJsonValue readCount = entry.value("readCount"_L1);
        // Absent means nobody has read it yet.
        const std::optional<int> count = readCount.isUndefined() ? 0 : truncatedCount(readCount);
        if (messageId && count && *count > 0) counts.insert(*messageId, *count);
    }
    return counts;
}

// The ids a "messageDeleted" event names: those of "messageIds", and its
// "objectId" when that is another.
QStringList deletedMessageIds(const QJsonObject &data)
{
    QStringList ids;
    for (const QJsonValue &id : data.value("messageIds"_L1).toArray())
        if (const std::optional<QString> text = nonEmptyText(id)) ids.append(*text);
    if (const std::optional<QString> objectId = nonEmptyText(data.value("objectId"_L1));
        objectId && !ids.contains(*objectId))
        ids.append(*objectId);
    return ids;
}

// What a recalled message keeps for editing it again: the text the event
// names, else the text of a held text message.
std::optional<QString> recalledText(const MessageModel &recall, const MessageModel &held)
{
    if (recall.originalContent) return recall.originalContent;
    const QJsonValue text = held.content.value("text"_L1);
    if (held.content.value("type"_L1) == "text"_L1 && text.isString()) return text.toString();
    // Recalled before (by this device, or an earlier copy of the event): the
    // text kept then stays for editing.
    if (held.isRevoked) return held.originalContent;
    return std::nullopt;
}
} // namespace

void ChatProvider::handleConnectionStatus(CommunicationService::Status status)
{
    if (m_disposed) return;
    switch (status) {
    case CommunicationService::Status::connected: {
        // The first connection after sign-in finds nothing missed; the loads
        // of the home page fill the store.
        const bool reconnected = m_hasConnectedOnce && !m_isConnected;
        m_isConnected = true;
        m_hasConnectedOnce = true;
        if (reconnected) QCoro::connect(syncAfterReconnect(), this, [] {});
        // Reads seen while the socket was down go out now.
        (m_readMessages ? *m_readMessages : ReadMessageStore::instance()).flush();
        // The server forgot what this socket was showing.
        if (m_currentConversationInfoId && !m_isAppInBackground)
            reportConversationView(true, *m_currentConversationInfoId);
        break;
    }
    case CommunicationService::Status::disconnected:
        m_isConnected = false;
        break;
    case CommunicationService::Status::connecting:
        break;
    }
}

QCoro::Task<> ChatProvider::syncAfterReconnect()
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    try {
        Logger::info(u"[ChatProvider] WS reconnected, compensating missed data"_s, kChatEventsTag);
        auto load = loadConversations();
        co_await load;
        // Signed out meanwhile: the next session's open conversation is not this catch-up's.
        if (!self || m_disposed || m_generation != generation) co_return;
        const std::optional<QString> open = m_currentConversationInfoId;
        if (!open || m_isAppInBackground) co_return;
        const std::optional<ConversationModel> record = getConversation(*open);
        if (!record) co_return;
        Logger::info(u"[ChatProvider] Refreshing current conversation after reconnect: "_s + *open, kChatEventsTag);
        auto refresh = refreshConversationOnForeground(*open, record->toUser ? record->toUser->objectId : QString());
        co_await refresh;
        if (!self || m_disposed || m_generation != generation) co_return;
        // Not for a conversation the user left while the page loaded.
        if (m_currentConversationInfoId == open) reportConversationView(true, *open);
    } catch (const std::exception &error) {
        Logger::error(u"[ChatProvider] Failed to sync after WS reconnect: "_s + ::errorText(error), kChatEventsTag);
    }
}

void ChatProvider::handleMessageReadUpdate(const QJsonObject &data)
{
    if (m_disposed) return;
    const std::optional<QString> conversationId = nonEmptyText(data.value("conversationId"_L1));
    if (!conversationId) return;
    const QJsonValue items = data.value("items"_L1);
    if (items.isArray()) {
        mergeReadCounts(*conversationId, readCountsFromItems(items.toArray()));
        return;
    }
    if (const std::optional<QString> toCreatedAt = nonEmptyText(data.value("toCreatedAt"_L1)))
        applyReadCursor(*conversationId, *toCreatedAt, data.value("toObjectId"_L1).toString());
}

void ChatProvider::applyReadCursor(const QString &conversationId, const QString &toCreatedAt, const QString &toObjectId)
{
    const auto held = m_messages.constFind(conversationId);
    if (held == m_messages.cend() || held->isEmpty()) return;
    const std::optional<IsoDateTime> cursor = IsoDateTime::parse(toCreatedAt);
    if (!cursor) return;
    const qint64 cursorMs = cursor->toMSecsSinceEpoch();
    const QString userId = signedInUserId();
    QHash<QString, int> counts;
    for (const MessageModel &message : *held) {
        if (message.userId != userId) continue;
        // Whole milliseconds: the server's cursor carries no finer part.
        const qint64 createdMs = message.createdAt.toMSecsSinceEpoch();
        if (createdMs < cursorMs || (createdMs == cursorMs && message.objectId <= toObjectId))
            counts.insert(message.objectId, 1);
    }
    mergeReadCounts(conversationId, counts);
}

void ChatProvider::mergeReadCounts(const QString &conversationId, const QHash<QString, int> &incoming)
{
    if (incoming.isEmpty()) return;
    const std::shared_ptr<ReadCountsNotifier> counts = readCountsOf(conversationId);
    QHash<QString, int> merged = counts->value();
    bool rose = false;
    for (auto entry = incoming.cbegin(); entry != incoming.cend(); ++entry) {
        // Counts never fall: a late or partial report leaves a higher one.
        if (entry.value() <= merged.value(entry.key(), 0)) continue;
        merged.insert(entry.key(), entry.value());
        rose = true;
    }
    if (rose) counts->setValue(std::move(merged));
}

void ChatProvider::handleConversationUnreadCountUpdate(const QJsonObject &data)
{
    if (m_disposed) return;
    const QJsonValue conversationId = data.value("conversationId"_L1);
    const std::optional<int> count = frameUnreadCount(data.value("unreadCount"_L1));
    if (!conversationId.isString() || !count) return;
    const qsizetype index = findConversationIndex(conversationId.toString());
    if (index < 0) return;
    const ConversationModel &held = m_conversations.at(index);
    ConversationModel::Changes changes;
    changes.unreadCount = applyServerUnreadCount(held.info.objectId, *count);
    updateConversation(held.copyWith(changes));
    updateBadge();
    notifyListeners();
}

void ChatProvider::handleConversationInfoUpdate(const ConversationInfo &info)
{
    if (m_disposed) return;
    const auto held = m_conversationMap.constFind(info.objectId);
    if (held == m_conversationMap.cend()) {
        // The fetch stores it and notifies.
        QCoro::connect(getConversationDetail(info.objectId), this, [](const std::optional<ConversationModel> &) {});
        return;
    }
    ConversationModel::Changes changes;
    changes.info = info;
    updateConversation(held->copyWith(changes));
    notifyListeners();
}

void ChatProvider::handleConversationUpdate(const ConversationModel &conversation)
{
    if (m_disposed) return;
    if (conversation.status == "delete"_L1) {
        // The messages stay: the conversation comes back with its history
        // when a new message arrives in it.
        m_conversationMap.remove(conversation.info.objectId);
        updateConversationsFromMap();
        notifyListeners();
        return;
    }
    const qsizetype index = findConversationIndex(conversation.objectId);
    if (index < 0) {
        QCoro::connect(getConversationDetail(conversation.info.objectId), this,
                       [](const std::optional<ConversationModel> &) {});
        return;
    }
    // The update carries no peer: the one stored stays.
    ConversationModel updated = conversation;
    updated.toUser = m_conversations.at(index).toUser;
    updated.unreadCount = applyServerUnreadCount(conversation.info.objectId, conversation.unreadCount);
    updateConversation(updated);
    notifyListeners();
}

QCoro::Task<> ChatProvider::handleGroupMemberChange(QString groupId)
{
    if (m_disposed) co_return;
    const QPointer self(this);
    const quint64 generation = m_generation;
    auto detail = getConversationDetail(groupId);
    co_await detail;
    if (!self || m_disposed || m_generation != generation) co_return;
    auto members = getMembers(groupId, true);
    co_await members;
}

void ChatProvider::handleMessagesDeleted(const QJsonObject &data)
{
    if (m_disposed) return;
    const QString conversationId = data.value("conversationId"_L1).toString();
    if (conversationId.isEmpty()) return;
    const QStringList ids = deletedMessageIds(data);
    if (ids.isEmpty()) return;
    Logger::info(u"[ChatProvider] Messages deleted: "_s + ids.join(u", "_s) + u" in "_s + conversationId,
                 kChatEventsTag);
    removeMessagesLocally(conversationId, ids);
}

void ChatProvider::handleMessageRecalled(const MessageModel &message)
{
    if (m_disposed) return;
    const QJsonObject notice = message.content.value("type"_L1) == "system"_L1
                                   ? message.content
                                   : SystemContent{.text = kRecalledNotice}.toJson();
    // The message's own conversation first, then any other list holding it.
    QStringList keys{message.conversationId.value_or(QString())};
    for (auto list = m_messages.cbegin(); list != m_messages.cend(); ++list)
        if (list.key() != keys.constFirst()) keys.append(list.key());
    for (const QString &key : keys) {
        QList<MessageModel> messages = m_messages.value(key);
        const auto found = std::find_if(messages.begin(), messages.end(), [&message](const MessageModel &held) {
            return held.objectId == message.objectId;
        });
        if (found == messages.end()) continue;
        MessageModel recalled = *found;
        recalled.content = notice;
        recalled.isRevoked = true;
        recalled.originalContent = recalledText(message, *found);
        *found = recalled;
        storeMessages(key, std::move(messages));
        updateLastMessagePreviewIfLatest(key, message.copyWith({.content = notice, .isRevoked = true}));
        break;
    }
    notifyListeners();
}
