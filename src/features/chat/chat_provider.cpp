#include "features/chat/chat_provider.h"

#include "core/api/conversation_api.h"
#include "core/api/message_api.h"
#include "core/services/app_badge_service.h"
#include "core/services/read_message_store.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/chat/conversation_list_model.h"
#include "features/chat/conversation_service.h"
#include "features/chat/message_list_model.h"
#include "features/chat/message_service.h"
#include "features/chat/message_state_manager.h"
#include "features/chat/read_counts_notifier.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {
const auto kChatProviderTag = u"ChatProvider"_s;
} // namespace

ChatProvider::ChatProvider(QObject *parent)
    : ChatProvider(ConversationApi::instance(), MessageApi::instance(), Timings{}, &WebSocketService::instance(),
                   parent)
{
}

ChatProvider::ChatProvider(ConversationApi &conversationApi, MessageApi &messageApi, QObject *parent)
    : ChatProvider(conversationApi, messageApi, Timings{}, parent)
{
}

ChatProvider::ChatProvider(ConversationApi &conversationApi, MessageApi &messageApi, Timings timings, QObject *parent)
    : ChatProvider(conversationApi, messageApi, timings, nullptr, parent)
{
}

ChatProvider::ChatProvider(ConversationApi &conversationApi, MessageApi &messageApi, Timings timings,
                           WebSocketService *transport, QObject *parent)
    : QObject(parent)
    , m_conversationService(std::make_shared<ConversationService>(conversationApi))
    , m_messageService(std::make_shared<MessageService>(MessageService::Dependencies{
          .api = messageApi, .transport = transport, .notifications = nullptr, .timings = timings.messages}))
    , m_stateManager(std::make_unique<MessageStateManager>())
    , m_messageApi(messageApi)
    , m_transport(transport)
    , m_timings(timings)
    , m_refreshTimer(new QTimer(this))
    , m_listModel(new ConversationListModel(this))
    , m_messageListModel(new MessageListModel(this))
{
    m_refreshTimer->setObjectName(u"minuteTick"_s);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] {
        ++m_minuteTick;
        emit minuteTickChanged();
    });
}

ChatProvider::~ChatProvider()
{
    m_messageService->dispose();
}

QList<MessageModel> ChatProvider::messages(const QString &conversationId) const
{
    return m_messages.value(conversationId);
}

std::optional<MessageModel> ChatProvider::loadedMessage(const QString &conversationId, const QString &messageId) const
{
    const auto list = m_messages.constFind(conversationId);
    if (list == m_messages.cend() || messageId.isEmpty()) return std::nullopt;
    // Rows ask for the message they quote each time they are laid out: a
    // long list is indexed once per write, not walked at every ask.
    auto positions = m_messagePositions.find(conversationId);
    if (positions == m_messagePositions.end()) {
        QHash<QString, qsizetype> index;
        index.reserve(list->size());
        // Oldest first, so that the newest copy of an id held twice is the one kept.
        for (qsizetype i = list->size() - 1; i >= 0; --i)
            index.insert(list->at(i).objectId, i);
        positions = m_messagePositions.insert(conversationId, std::move(index));
    }
    const qsizetype at = positions->value(messageId, -1);
    if (at < 0) return std::nullopt;
    if (at < list->size() && list->at(at).objectId == messageId) return list->at(at);
    // Every write drops the index; should one be missed, the list answers.
    m_messagePositions.erase(positions);
    const auto held = std::find_if(list->cbegin(), list->cend(),
                                   [&messageId](const MessageModel &m) { return m.objectId == messageId; });
    return held == list->cend() ? std::nullopt : std::optional(*held);
}

int ChatProvider::getTotalUnreadCount() const
{
    // Each count may be as high as an int goes: the total stops there rather than wrapping.
    qint64 total = 0;
    for (const ConversationModel &conversation : m_conversations)
        if (!conversation.isMute) total += conversation.unreadCount;
    return int(std::min<qint64>(total, std::numeric_limits<int>::max()));
}

void ChatProvider::initMessageListeners()
{
    const CommunicationService *facade = communication();
    if (WebSocketService *transport = facade ? facade->webSocketService() : m_transport)
        m_messageApi.setWebSocketService(transport);
    // Each wiring replaces the subscriptions of the one before: every event is handled once.
    subscribeSendingEvents();
    subscribeInboundEvents();
    initWindowListener();
    m_refreshTimer->start(m_timings.refreshInterval);
}

QCoro::Task<> ChatProvider::loadConversations()
{
    auto load = reloadConversations();
    co_await load;
}

QCoro::Task<bool> ChatProvider::reloadConversations()
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    const auto service = m_conversationService;
    try {
        auto request = service->tryLoadConversations(m_lastSyncTime);
        const std::optional<QList<ConversationModel>> loaded = co_await request;
        if (!self || m_generation != generation || !loaded) co_return false;
        applyConversationPage(*loaded);
        co_return true;
    } catch (const std::exception &error) {
        Logger::error(u"loadConversations error: "_s + ::errorText(error), kChatProviderTag);
        if (!self || m_generation != generation) co_return false;
        setGlobalError(ChatError::from(error));
        co_return false;
    }
}

void ChatProvider::applyConversationPage(const QList<ConversationModel> &page)
{
    if (page.isEmpty()) return;
    m_lastSyncTime = page.constFirst().updatedAt;
    if (m_conversationMap.isEmpty() && !m_conversations.isEmpty()) syncConversationMapFromList();
    const bool firstLoad = m_conversationMap.isEmpty();
    for (const ConversationModel &conversation : page)
        mergeConversation(conversation);
    updateConversationsFromMap(firstLoad ? ListChange::reset : ListChange::rows);
    notifyListeners();
}

ReadMessageStore &ChatProvider::readMessageStore() const
{
    return m_readMessages ? *m_readMessages : ReadMessageStore::instance();
}

void ChatProvider::clear()
{
    ++m_generation;
    m_conversationMap.clear();
    m_conversations.clear();
    m_messages.clear();
    m_messageIds.clear();
    m_messagePositions.clear();
    m_members.clear();
    m_memberLoads.clear();
    m_trims.clear();
    m_lastSyncTime.reset();
    m_errors.clear();
    m_currentConversationId.reset();
    m_currentConversationInfoId.reset();
    m_isConnected = false;
    m_hasConnectedOnce = false;
    m_conversationFetches.clear();
    showConversationMessages(std::nullopt);
    m_messageListModel->clearTransferProgress();
    m_stateManager->clearAllStates();
    m_messageService->clearPendingMessages();
    m_messageService->clearFailedMessages();
    // A download of the previous user's message shows no progress any more.
    for (const QString &messageId : m_stateManager->downloadingMessageIds()) {
        m_stateManager->clearDownloadProgress(messageId);
        emit downloadProgressChanged(messageId);
    }
    // The next user must not see the previous user's read counts; labels
    // still holding them show none.
    for (const std::shared_ptr<ReadCountsNotifier> &counts : std::exchange(m_readCounts, {}))
        counts->setValue({});
    m_listModel->resetConversations({});
    emit conversationsReset();
    notifyListeners();
}

// A conversation new to the store is taken as it is; one already held keeps
// the user's own settings (pin, mute, remark, names...) and takes what the
// server changes: the update time, the status, the shared info and the unread
// count, which stays 0 for the conversation the user has open.
void ChatProvider::mergeConversation(const ConversationModel &conversation)
{
    const QString key = conversation.info.objectId;
    const auto existing = m_conversationMap.constFind(key);
    if (existing == m_conversationMap.constEnd()) {
        m_conversationMap.insert(key, conversation);
        return;
    }
    ConversationModel::Changes changes;
    changes.updatedAt = conversation.updatedAt;
    changes.status = conversation.status;
    changes.info = conversation.info;
    changes.unreadCount = applyServerUnreadCount(key, conversation.unreadCount);
    m_conversationMap.insert(key, existing->copyWith(changes));
}

void ChatProvider::updateConversationsFromMap(ListChange change)
{
    m_conversations = ConversationService::sortedConversations(m_conversationMap);
    if (change == ListChange::reset) {
        m_listModel->resetConversations(m_conversations);
        emit conversationsReset();
    } else {
        m_listModel->setConversations(m_conversations);
    }
}

bool ChatProvider::isCurrentConversation(const QString &id) const
{
    return id == m_currentConversationId || id == m_currentConversationInfoId;
}

void ChatProvider::addConversation(const ConversationModel &conversation, bool setAsCurrent)
{
    const QString key = conversation.info.objectId;
    if (!m_conversationMap.contains(key)) {
        m_conversationMap.insert(key, conversation);
        updateConversationsFromMap();
    } else {
        // The entry is replaced by its info id even when the record's own id differs.
        ConversationModel::Changes changes;
        changes.unreadCount = applyServerUnreadCount(key, conversation.unreadCount);
        updateConversation(conversation.copyWith(changes));
    }
    // The entry as stored: `conversation` may be one of conversations(), rebuilt above.
    if (setAsCurrent) setCurrentConversation(m_conversationMap.value(key));
    notifyListeners();
}

void ChatProvider::setCurrentConversation(const ConversationModel &conversation)
{
    // Copied: `conversation` may be an entry of conversations(), which the
    // cleared unread count rebuilds.
    const QString recordId = conversation.objectId;
    const QString infoId = conversation.info.objectId;
    const std::optional<QString> before = m_currentConversationInfoId;
    m_currentConversationId = recordId;
    m_currentConversationInfoId = infoId;
    if (before != m_currentConversationInfoId) {
        showConversationMessages(m_currentConversationInfoId);
        // Switching straight to another conversation leaves the one open before.
        if (before) trimLeftConversation(*before);
    }
    clearUnreadCount(recordId);
    notifyListeners();
    reportConversationView(true, infoId);
}

qsizetype ChatProvider::findConversationIndex(const QString &id) const
{
    if (const auto held = m_conversationMap.constFind(id); held != m_conversationMap.constEnd()) {
        for (qsizetype i = 0; i < m_conversations.size(); ++i)
            if (m_conversations.at(i).info.objectId == id) return i;
    }
    for (qsizetype i = 0; i < m_conversations.size(); ++i)
        if (m_conversations.at(i).objectId == id) return i;
    return -1;
}

void ChatProvider::clearUnreadCount(const QString &id)
{
    const qsizetype index = findConversationIndex(id);
    if (index < 0) return;
    const ConversationModel &held = m_conversations.at(index);
    ConversationModel::Changes changes;
    changes.unreadCount = 0;
    updateConversation(held.copyWith(changes));
    notifyListeners();
    updateBadge();
}

void ChatProvider::updateBadge()
{
    AppBadgeService &badge = m_appBadge ? *m_appBadge : AppBadgeService::instance();
    const int total = getTotalUnreadCount();
    if (total < 1)
        badge.clearBadge();
    else
        badge.setBadge(total);
}

std::shared_ptr<MessageTransferProgressNotifier> ChatProvider::transferProgressOf(const QString &messageId)
{
    return m_stateManager->transferNotifier(messageId);
}

void ChatProvider::updateUploadProgress(const QString &messageId, int percent)
{
    m_stateManager->updateUploadProgress(messageId, percent);
    showTransferProgress(messageId);
}

void ChatProvider::clearUploadProgress(const QString &messageId)
{
    m_stateManager->clearUploadProgress(messageId);
    showTransferProgress(messageId);
}

void ChatProvider::showTransferProgress(const QString &messageId)
{
    const MessageTransferProgress progress = m_stateManager->transferProgress(messageId);
    m_messageListModel->setTransferProgress(messageId, progress.uploadPercent, progress.downloadPercent);
}

void ChatProvider::showConversationMessages(const std::optional<QString> &conversationId)
{
    disconnect(m_shownReadCounts);
    if (!conversationId) {
        m_messageListModel->resetMessages({});
        m_messageListModel->setCurrentUserId({});
        return;
    }
    const std::shared_ptr<ReadCountsNotifier> counts = readCountsOf(*conversationId);
    m_messageListModel->resetMessages(m_messages.value(*conversationId), counts->value());
    m_messageListModel->setCurrentUserId(signedInUserId());
    // The notifier lives as long as the store holds it; clear() empties it first.
    m_shownReadCounts =
        connect(counts.get(), &ReadCountsNotifier::valueChanged, m_messageListModel,
                [model = m_messageListModel, notifier = counts.get()] { model->setReadCounts(notifier->value()); });
}

std::optional<int> ChatProvider::downloadProgress(const QString &messageId) const
{
    return m_stateManager->downloadProgress(messageId);
}

void ChatProvider::updateDownloadProgress(const QString &messageId, int percent)
{
    percent = qBound(0, percent, 100);
    // Downloads report far more often than the percentage moves.
    if (m_stateManager->downloadProgress(messageId) == percent) return;
    m_stateManager->updateDownloadProgress(messageId, percent);
    showTransferProgress(messageId);
    emit downloadProgressChanged(messageId);
}

void ChatProvider::clearDownloadProgress(const QString &messageId)
{
    if (!m_stateManager->downloadProgress(messageId)) return;
    m_stateManager->clearDownloadProgress(messageId);
    showTransferProgress(messageId);
    emit downloadProgressChanged(messageId);
}
