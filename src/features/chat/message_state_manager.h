#pragma once

#include "features/chat/message_transfer_progress.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

// The chat store's per-conversation loading flags and per-message transfer
// percentages. Views watch a message's percentages through its notifier.
class MessageStateManager
{
public:
    MessageStateManager();
    ~MessageStateManager();
    MessageStateManager(const MessageStateManager &) = delete;
    MessageStateManager &operator=(const MessageStateManager &) = delete;

    // False for a conversation never marked.
    bool isLoading(const QString &conversationId) const;
    void setLoading(const QString &conversationId, bool loading);
    // True for a conversation never marked: more messages may exist.
    bool hasMoreMessages(const QString &conversationId) const;
    void setHasMoreMessages(const QString &conversationId, bool hasMore);
    // Forgets both flags of the conversation.
    void clearConversationState(const QString &conversationId);

    // Each records or forgets one percentage and then publishes the message's pair.
    void updateUploadProgress(const QString &messageId, int percent);
    void updateDownloadProgress(const QString &messageId, int percent);
    void clearUploadProgress(const QString &messageId);
    void clearDownloadProgress(const QString &messageId);
    std::optional<int> uploadProgress(const QString &messageId) const;
    std::optional<int> downloadProgress(const QString &messageId) const;
    // The messages with a download percentage.
    QList<QString> downloadingMessageIds() const { return m_downloadPercent.keys(); }
    // The message's current pair, also without a notifier.
    MessageTransferProgress transferProgress(const QString &messageId) const;

    // The message's notifier, holding its current pair. Every holder of one
    // message shares one notifier; it goes away with its last holder, so a
    // long session keeps only those that views still show.
    std::shared_ptr<MessageTransferProgressNotifier> transferNotifier(const QString &messageId);
    // How many notifiers are held somewhere.
    qsizetype liveNotifierCount() const;

    // Sign-out: forgets upload percentages and both flags of every
    // conversation. Downloads run on across sessions, so their percentages
    // stay; the notifiers still held are told the new pair.
    void clearAllStates();

private:
    using Notifiers = QHash<QString, std::weak_ptr<MessageTransferProgressNotifier>>;

    void publish(const QString &messageId);

    QHash<QString, int> m_uploadPercent;
    QHash<QString, int> m_downloadPercent;
    QHash<QString, bool> m_loading;
    QHash<QString, bool> m_hasMore;
    // Shared with the notifiers' deleters, which take their entry out; they
    // may outlive the manager.
    std::shared_ptr<Notifiers> m_notifiers = std::make_shared<Notifiers>();
};
