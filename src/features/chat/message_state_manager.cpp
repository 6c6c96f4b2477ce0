/*
 * Keeps flags by conversation and transfer percentages by message in separate hashes, and pushes
 * percentage changes to observers. A changed percentage is written to its hash first; publish()
 * then rebuilds the message's whole pair and hands it to the notifier, if one is still held.
 * transferNotifier() makes notifiers on demand and registers them weakly, so the shared pointers
 * given out decide how long they live.
 */
#include "features/chat/message_state_manager.h"

MessageStateManager::MessageStateManager() = default;

MessageStateManager::~MessageStateManager() = default;

bool MessageStateManager::isLoading(const QString &conversationId) const
{
    return m_loading.value(conversationId, false);
}

void MessageStateManager::setLoading(const QString &conversationId, bool loading)
{
    m_loading.insert(conversationId, loading);
}

bool MessageStateManager::hasMoreMessages(const QString &conversationId) const
{
    // An absent entry reads as true, so false has to be stored to end paging;
    // clearConversationState() brings true back.
    return m_hasMore.value(conversationId, true);
}

void MessageStateManager::setHasMoreMessages(const QString &conversationId, bool hasMore)
{
    m_hasMore.insert(conversationId, hasMore);
}

void MessageStateManager::clearConversationState(const QString &conversationId)
{
    m_loading.remove(conversationId);
    m_hasMore.remove(conversationId);
}

void MessageStateManager::updateUploadProgress(const QString &messageId, int percent)
{
    m_uploadPercent.insert(messageId, percent);
    publish(messageId);
}

void MessageStateManager::updateDownloadProgress(const QString &messageId, int percent)
{
    m_downloadPercent.insert(messageId, percent);
    publish(messageId);
}

void MessageStateManager::clearUploadProgress(const QString &messageId)
{
    m_uploadPercent.remove(messageId);
    publish(messageId);
}

void MessageStateManager::clearDownloadProgress(const QString &messageId)
{
    m_downloadPercent.remove(messageId);
    publish(messageId);
}

std::optional<int> MessageStateManager::uploadProgress(const QString &messageId) const
{
    const auto found = m_uploadPercent.constFind(messageId);
    if (found == m_uploadPercent.constEnd()) return std::nullopt;
    return *found;
}

std::optional<int> MessageStateManager::downloadProgress(const QString &messageId) const
{
    const auto found = m_downloadPercent.constFind(messageId);
    if (found == m_downloadPercent.constEnd()) return std::nullopt;
    return *found;
}

MessageTransferProgress MessageStateManager::transferProgress(const QString &messageId) const
{
    return {.uploadPercent = uploadProgress(messageId), .downloadPercent = downloadProgress(messageId)};
}

std::shared_ptr<MessageTransferProgressNotifier> MessageStateManager::transferNotifier(const QString &messageId)
{
    // value() gives an empty weak pointer for an unknown id, so lock() is null there just as for a
    // released notifier.
    if (std::shared_ptr<MessageTransferProgressNotifier> held = m_notifiers->value(messageId).lock()) return held;
    // Held weakly by the deleter: once the manager is gone, lock() fails and only the delete
    // remains.
    const std::weak_ptr<Notifiers> registry = m_notifiers;
    std::shared_ptr<MessageTransferProgressNotifier> notifier(
        new MessageTransferProgressNotifier, [registry, messageId](MessageTransferProgressNotifier *released) {
            // Only this notifier's own entry: a newer one of the id may have replaced it.
            if (const std::shared_ptr<Notifiers> notifiers = registry.lock()) {
                // No strong owner is left when a deleter runs, so its own entry reads as expired,
                // while a replacement still held does not.
                const auto entry = notifiers->constFind(messageId);
                if (entry != notifiers->constEnd() && entry->expired()) notifiers->erase(entry);
            }
            delete released;
        });
    m_notifiers->insert(messageId, notifier);
    notifier->setValue(transferProgress(messageId));
    return notifier;
}

qsizetype MessageStateManager::liveNotifierCount() const
{
    return m_notifiers->size();
}

void MessageStateManager::clearAllStates()
{
    // The ids are copied before the hash is emptied, and publishing comes after the clearing: with
    // upload 40 and download 70, a held notifier moves to absent and 70.
    const QList<QString> uploading = m_uploadPercent.keys();
    m_uploadPercent.clear();
    m_loading.clear();
    m_hasMore.clear();
    for (const QString &messageId : uploading)
        publish(messageId);
}

void MessageStateManager::publish(const QString &messageId)
{
    // The locked pointer keeps the notifier alive through setValue(), even if a valueChanged
    // listener drops the last other holder.
    if (const std::shared_ptr<MessageTransferProgressNotifier> notifier = m_notifiers->value(messageId).lock())
        notifier->setValue(transferProgress(messageId));
}
