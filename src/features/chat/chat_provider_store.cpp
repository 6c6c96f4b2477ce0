// ChatProvider: conversation paging and lookups, errors, read counts, the
// notification batching and the store primitives the message roads use.
#include "core/services/device_silent_service.h"
#include "core/services/read_message_store.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/chat/chat_provider.h"
#include "features/chat/conversation_service.h"
#include "features/chat/message_service.h"
#include "features/chat/read_counts_notifier.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// Keeps the conversation list, the errors and the read counts, and decides when listeners hear of
// a change. Updates go into m_conversationMap first, and updateConversationsFromMap carries them
// over to m_conversations. Most changes end in notifyListeners, which holds the signal back while
// batchNotify has a batch open. Coroutines that store a service's answer first check that the
// provider still exists and that m_generation is the same, so a late answer does not reach another
// user's data.
const auto kChatStoreTag = u"ChatProvider"_s;
} // namespace

QCoro::Task<> ChatProvider::loadMoreConversations(IsoDateTime time)
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    const auto service = m_conversationService;
    try {
        const QList<ConversationModel> page = co_await service->loadMoreConversations(time);
        if (!self || m_generation != generation) co_return;
        applyOlderConversationPage(page);
    } catch (const std::exception &error) {
        // Logged before the check because it touches no member; storing the error does, and has to
        // wait for it.
        Logger::error(u"loadMoreConversations error: "_s + ::errorText(error), kChatStoreTag);
        if (!self || m_generation != generation) co_return;
        setGlobalError(ChatError::from(error));
    }
}

void ChatProvider::applyOlderConversationPage(const QList<ConversationModel> &page)
{
    for (const ConversationModel &conversation : page)
        mergeConversation(conversation);
    // A full page may have more behind it, while a shorter or empty one is the end. If the last
    // page happens to be exactly full, one further request comes back empty and clears the flag.
    m_hasMoreConversations = page.size() >= ConversationService::kFullPage;
    updateConversationsFromMap();
    notifyListeners();
}

// The map is keyed by info.objectId and the scan compares the conversation's own objectId, so
// either id finds it. The caller gets a copy.
std::optional<ConversationModel> ChatProvider::getConversation(const QString &id) const
{
    if (const auto held = m_conversationMap.constFind(id); held != m_conversationMap.constEnd()) return *held;
    for (const ConversationModel &conversation : m_conversations)
        if (conversation.objectId == id) return conversation;
    return std::nullopt;
}

void ChatProvider::resetCurrentConversation()
{
    // The id is kept aside while both members are cleared, so the steps below already run with no
    // conversation open.
    const std::optional<QString> left = std::exchange(m_currentConversationInfoId, std::nullopt);
    m_currentConversationId.reset();
    if (left) {
        showConversationMessages(std::nullopt);
        trimLeftConversation(*left);
    }
    notifyListeners();
    if (!left) return;
    // What the user saw there is reported now rather than after the quiet period.
    readMessageStore().flush(*left);
    reportConversationView(false, *left);
}

std::shared_ptr<ReadCountsNotifier> ChatProvider::readCountsOf(const QString &conversationId)
{
    // The reference is to the map's own slot, created empty on first use, so the new notifier is
    // stored and later callers share it.
    std::shared_ptr<ReadCountsNotifier> &counts = m_readCounts[conversationId];
    if (!counts) counts = std::make_shared<ReadCountsNotifier>();
    return counts;
}

std::optional<ChatError> ChatProvider::errorOf(const QString &conversationId) const
{
    const auto found = m_errors.constFind(conversationId);
    if (found == m_errors.constEnd()) return std::nullopt;
    return *found;
}

void ChatProvider::setError(const QString &conversationId, const ChatError &error)
{
    m_errors.insert(conversationId, error);
    notifyListeners();
}

void ChatProvider::clearError(const QString &conversationId)
{
    m_errors.remove(conversationId);
    notifyListeners();
}

void ChatProvider::setGlobalError(const ChatError &)
{
    notifyListeners();
}

void ChatProvider::notifyCacheStatusChanged()
{
    // Counted up before the signals, so a slot that reads the counter sees the new value.
    ++m_cacheStatusCounter;
    emit cacheStatusChanged();
    notifyListeners();
}

void ChatProvider::handleError(const std::optional<QString> &conversationId, const std::exception &error)
{
    Logger::error(u"ChatProvider error: "_s + ::errorText(error), kChatStoreTag);
    const ChatError parsed = ChatError::from(error);
    if (conversationId)
        setError(*conversationId, parsed);
    else
        setGlobalError(parsed);
}

// Within a batch any number of calls leave a single mark, and endBatch turns it into one changed
// signal.
void ChatProvider::notifyListeners()
{
    if (m_notifyBatchDepth > 0) {
        m_hasPendingNotify = true;
        return;
    }
    emit changed();
}

// The action is held by value, so what it captured lives as long as the wait. A failure is set
// aside until the batch is closed and then rethrown; otherwise the depth would stay raised and
// changed would remain held back.
QCoro::Task<> ChatProvider::batchNotify(std::function<QCoro::Task<>()> action)
{
    const QPointer self(this);
    ++m_notifyBatchDepth;
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) endBatch();
    if (failure) std::rethrow_exception(failure);
}

void ChatProvider::endBatch()
{
    // Only the step from 1 to 0 may emit: an inner batch going from 2 to 1 leaves the mark for the
    // outer one. At depth 0 the call changes nothing.
    const bool outermost = m_notifyBatchDepth == 1;
    m_notifyBatchDepth = std::max(0, m_notifyBatchDepth - 1);
    if (outermost && m_hasPendingNotify) {
        // Cleared before the signal, so a mark set by a slot during it is not wiped.
        m_hasPendingNotify = false;
        emit changed();
    }
}

// A server count of 5 becomes 0 for the conversation open on screen, but stays 5 if the app is in
// the background.
int ChatProvider::applyServerUnreadCount(const QString &key, int count) const
{
    return isCurrentConversation(key) && !m_isAppInBackground ? 0 : count;
}

// Does not notify; the caller does that when its changes are complete.
void ChatProvider::updateConversation(const ConversationModel &conversation)
{
    m_conversationMap.insert(conversation.info.objectId, conversation);
    updateConversationsFromMap();
}

// The reverse direction: the list wins, and entries found only in the map are dropped.
void ChatProvider::syncConversationMapFromList()
{
    m_conversationMap.clear();
    for (const ConversationModel &conversation : m_conversations)
        m_conversationMap.insert(conversation.info.objectId, conversation);
}

void ChatProvider::updateConversationLastMessage(const QString &id, const MessageModel &message)
{
    const qsizetype index = findConversationIndex(id);
    if (index < 0) {
        // Not awaited: the fetch goes on by itself and comes back here once the conversation is
        // added.
        fetchAndAddConversation(id, message);
        return;
    }
    const ConversationModel &held = m_conversations.at(index);
    // The time is this client's clock at the moment of the update, not the message's own.
    const IsoDateTime time = IsoDateTime::fromDateTime(now().toUTC());
    ConversationModel::Changes changes;
    changes.updatedAt = time;
    changes.info = held.info.copyWith(message, time);
    // held refers into m_conversations, which this call refreshes, so it must not be used
    // afterwards.
    updateConversation(held.copyWith(changes));
    notifyListeners();
}

QCoro::Task<> ChatProvider::fetchAndAddConversation(QString id, MessageModel message)
{
    if (getConversation(id)) {
        QList<MessageModel> messages = m_messages.value(id);
        messages.prepend(message);
        storeMessages(id, std::move(messages));
        updateConversationLastMessage(id, message);
        co_return;
    }
    const QPointer self(this);
    const quint64 generation = m_generation;
    const std::optional<ConversationModel> fetched = co_await fetchConversationDetailBase(id);
    // A conversation fetched for the user who signed out is not this store's.
    if (!self || m_generation != generation) co_return;
    if (!fetched) {
        setError(id, {ChatErrorType::server, u"获取会话详情失败"_s, {}});
        co_return;
    }
    // Has to come before the last message is updated, which would start another fetch for a
    // conversation it cannot find.
    addConversation(*fetched);
    // A list already held got the message by its own road, and may have moved
    // on meanwhile (an echo acknowledged): only a conversation without one starts with it.
    if (!m_messages.contains(id)) storeMessages(id, {message});
    updateConversationLastMessage(id, message);
    if (message.userId != signedInUserId()) co_await playMessageSoundIfNeeded(id);
}

QCoro::Task<std::optional<ConversationModel>> ChatProvider::fetchConversationDetailBase(QString id)
{
    const auto service = m_conversationService;
    co_return co_await service->getConversationDetail(id);
}

// Stays silent for an unknown or muted conversation, for the one now open under either of its ids,
// and on a silenced device.
QCoro::Task<> ChatProvider::playMessageSoundIfNeeded(QString id)
{
    const std::optional<ConversationModel> conversation = getConversation(id);
    if (!conversation || conversation->isMute) co_return;
    if (conversation->info.objectId == m_currentConversationId || conversation->objectId == m_currentConversationId)
        co_return;
    const auto service = m_messageService;
    if (DeviceSilentService::instance().isDeviceSilent()) {
        Logger::info(u"[ChatProvider] Device is in silent/vibrate mode, skipping sound"_s, kChatStoreTag);
        co_return;
    }
    co_await service->playMessageSound();
}

// Empty when there is no transport; matchMessageByContent takes that as nobody being signed in.
QString ChatProvider::signedInUserId() const
{
    return m_transport ? m_transport->userId() : QString();
}

void ChatProvider::dispose()
{
    if (m_disposed) return;
    // Set first, so the sending handlers ignore events that arrive during the teardown.
    m_disposed = true;
    m_messageService->dispose();
    // The map is emptied before the notifiers are reset, so a listener that calls readCountsOf
    // meanwhile does not disturb this loop.
    for (const std::shared_ptr<ReadCountsNotifier> &counts : std::exchange(m_readCounts, {}))
        counts->setValue({});
    m_refreshTimer->stop();
    stopWindowListener();
}
