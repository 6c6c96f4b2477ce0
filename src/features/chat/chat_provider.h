#pragma once

#include "core/models/conversation_model.h"
#include "core/models/message_model.h"
#include "features/chat/message_service.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class AppBadgeService;
class ConversationApi;
class ConversationService;
class MessageApi;
class MessageStateManager;
class MessageTransferProgressNotifier;
class QTimer;
class WebSocketService;

struct ChatProviderTimings
{
    // The store notifies on this beat even when nothing arrived, so that views redraw.
    std::chrono::milliseconds refreshInterval = std::chrono::seconds(30);
    MessageServiceTimings messages;
};

// The app-wide chat store: the signed-in user's conversations and the loaded
// messages of each, refilled from the server after every start. Sign-out
// empties it.
class ChatProvider : public QObject
{
    Q_OBJECT

public:
    using Timings = ChatProviderTimings;

    // Over ConversationApi::instance(), MessageApi::instance() and the
    // process's WebSocket.
    explicit ChatProvider(QObject *parent = nullptr);
    // Without a WebSocket: messages wait in the failed-message queue.
    explicit ChatProvider(ConversationApi &conversationApi, MessageApi &messageApi, QObject *parent = nullptr);
    ChatProvider(ConversationApi &conversationApi, MessageApi &messageApi, Timings timings, QObject *parent = nullptr);
    // Sends over `transport` once initMessageListeners attached it.
    ChatProvider(ConversationApi &conversationApi, MessageApi &messageApi, Timings timings, WebSocketService *transport,
                 QObject *parent = nullptr);
    ~ChatProvider() override;

    // The conversations in display order (see ConversationService::sortConversations).
    const QList<ConversationModel> &conversations() const { return m_conversations; }
    // The loaded messages of a conversation, newest first; empty when none are.
    QList<MessageModel> messages(const QString &conversationId) const;
    // The text of the last failure of a store-wide operation; empty when none.
    const QString &errorText() const { return m_errorText; }
    // Unread messages over all conversations that are not muted.
    int getTotalUnreadCount() const;

    // After sign-in: attaches the WebSocket that messages go out on and
    // (re)starts the periodic refresh that lets views redraw.
    void initMessageListeners();
    // The sending engine the store owns for the life of the process.
    MessageService &messageService() const { return *m_messageService; }
    // Fetches the conversations updated since the last load (all of the newest
    // page the first time) and merges them in. Never throws: a failure is
    // logged and kept as errorText().
    QCoro::Task<> loadConversations();
    // The newest call invitation of the last minute that nobody answered, or
    // none; it is added to its conversation's messages when not there yet,
    // without a notification. Never throws.
    QCoro::Task<std::optional<MessageModel>> checkPendingCallMessages();
    // Merges one message into the conversation's list by objectId: a message
    // already held stays, taking only a recall the new copy carries. Notifies.
    void addLocalMessage(const QString &conversationId, const MessageModel &message);
    // Forgets every conversation and message of the signed-out user, the
    // loading flags, transfer percentages and sends still waiting or queued;
    // replies still under way are dropped. The refresh timer keeps running:
    // it only redraws. Notifies.
    Q_INVOKABLE void clear();

signals:
    void changed();

private:
    void mergeConversation(const ConversationModel &conversation);
    void updateConversationsFromMap();
    QList<MessageModel> applyServerMessages(const QString &conversationId, const QList<MessageModel> &incoming);

    // Shared with the coroutines that use them, so that a reply arriving
    // after the store is gone still lands in a live service.
    std::shared_ptr<ConversationService> m_conversationService;
    std::shared_ptr<MessageService> m_messageService;
    std::unique_ptr<MessageStateManager> m_stateManager;
    MessageApi &m_messageApi;
    WebSocketService *m_transport;
    Timings m_timings;
    QTimer *m_refreshTimer;

    // Keyed by the conversation-info id; m_conversations holds the same values sorted.
    QHash<QString, ConversationModel> m_conversationMap;
    QList<ConversationModel> m_conversations;
    // Newest first, keyed by conversation-info id.
    QHash<QString, QList<MessageModel>> m_messages;
    // The newest updatedAt seen: the next load asks for what changed since.
    std::optional<IsoDateTime> m_lastSyncTime;
    QString m_errorText;
    // Raised by clear(): a reply to a request sent before it belongs to the previous user.
    quint64 m_generation = 0;

    // The open conversation and new groups.
public:
    // The open conversation's record objectId and conversation-info id; none while none is open.
    const std::optional<QString> &currentConversationId() const { return m_currentConversationId; }
    const std::optional<QString> &currentConversationInfoId() const { return m_currentConversationInfoId; }
    // Whether `id` (either id) is the open conversation's.
    bool isCurrentConversation(const QString &id) const;
    // Stores the conversation under its conversation-info id, replacing the
    // one held there (whose objectId may differ); the open conversation keeps
    // nothing unread. Notifies.
    void addConversation(const ConversationModel &conversation, bool setAsCurrent = false);
    // Marks the conversation as the open one and clears its unread count;
    // the launcher badge follows the new total. Notifies.
    void setCurrentConversation(const ConversationModel &conversation);
    // A new group of the signed-in user and `userIds`, added to the store;
    // none when the server refused or could not be reached, or when the user
    // signed out meanwhile. Never throws.
    QCoro::Task<std::optional<ConversationModel>> createGroupConversation(QStringList userIds);
    // The badge the unread total goes to; AppBadgeService::instance() until set.
    void setAppBadgeService(AppBadgeService &badge) { m_appBadge = &badge; }

private:
    qsizetype findConversationIndex(const QString &id) const;
    void clearUnreadCount(const QString &id);

    std::optional<QString> m_currentConversationId;
    std::optional<QString> m_currentConversationInfoId;
    AppBadgeService *m_appBadge = nullptr;

public:
    // Joins a group through a QR code `sharedUserId` shared and adds the
    // user's conversation of it to the store (notifies). None when the server
    // answers without one, or when the store was cleared meanwhile (the
    // conversation is then the previous user's). A failure is logged and
    // passed on: ApiError with the server's text or "扫码进群失败".
    QCoro::Task<std::optional<ConversationModel>> joinGroupByQrCode(QString conversationId, QString sharedUserId);

private:
    ConversationApi &m_conversationApi;

    // Per-conversation loading flags and per-message transfer progress.
public:
    bool isLoading(const QString &conversationId) const;
    // True until a load found the conversation's oldest message.
    bool hasMoreMessages(const QString &conversationId) const;
    // The message's observable percentages, shared by everyone who shows them.
    std::shared_ptr<MessageTransferProgressNotifier> transferProgressOf(const QString &messageId);
    void updateUploadProgress(const QString &messageId, int percent);
    void clearUploadProgress(const QString &messageId);
    // The percentage (0 to 100) last recorded for the download of message
    // `messageId`; none while none is.
    std::optional<int> downloadProgress(const QString &messageId) const;
    // Records the percentage (held to 0..100), replacing an earlier one; any id is taken.
    void updateDownloadProgress(const QString &messageId, int percent);
    // Forgets the percentage; an id without one is taken.
    void clearDownloadProgress(const QString &messageId);

signals:
    // The download progress of `messageId` changed or went away.
    void downloadProgressChanged(const QString &messageId);
};
