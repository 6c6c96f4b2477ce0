// ChatProvider: the message pages of each conversation, the merge of single
// messages into them and the check for call invitations missed while away.
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/chat/chat_provider.h"
#include "features/chat/message_list_model.h"
#include "features/chat/message_service.h"
#include "features/chat/message_state_manager.h"

#include <QPointer>

#include <algorithm>
#include <bitset>

using namespace Qt::StringLiterals;

namespace {
const auto kChatMessagesTag = u"ChatProvider"_s;
// The history call's page size: a shorter page is the conversation's oldest.
constexpr qsizetype kFullMessagePage = 20;
// Call invitations older than this are no longer worth ringing for.
constexpr qint64 kPendingCallWindowMs = 60000;

// A local send the server has not confirmed yet.
bool isUnconfirmed(const MessageModel &message)
{
    return message.objectId.startsWith("temp_"_L1);
}

// A message id's last four characters folded into a bucket: equal ids fall
// into one bucket, and ids of one conversation spread over them.
constexpr size_t kIdEndingBuckets = 4096;
size_t idEnding(const QString &id)
{
    size_t folded = size_t(id.size());
    for (qsizetype i = std::max<qsizetype>(0, id.size() - 4); i < id.size(); ++i)
        folded = folded * 131 + id.at(i).unicode();
    return folded % kIdEndingBuckets;
}

bool holdsMessage(const QList<MessageModel> &messages, const QString &objectId)
{
    return std::any_of(messages.cbegin(), messages.cend(),
                       [&objectId](const MessageModel &message) { return message.objectId == objectId; });
}
} // namespace

bool ChatProvider::compareNewToOld(const MessageModel &a, const MessageModel &b)
{
    if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
    return a.objectId > b.objectId;
}

MessageModel ChatProvider::overlayServerState(const MessageModel &local, const MessageModel &server)
{
    if (!server.isRevoked || local.isRevoked) return local;
    MessageModel::Changes changes;
    changes.isRevoked = true;
    changes.content = server.content;
    // Otherwise the local original text stays.
    if (server.originalContent && !server.originalContent->isEmpty()) changes.originalContent = server.originalContent;
    return local.copyWith(changes);
}

bool ChatProvider::mergeById(QList<MessageModel> &messages, const QList<MessageModel> &incoming,
                             QSet<QString> *heldIds, qsizetype *keptInPlace)
{
    if (keptInPlace) *keptInPlace = -1;
    // Where each incoming id sits in `messages`; -1 while it is not there. A
    // message or two (the live road) is found by a scan, faster than a table
    // of every held id; a page by the table.
    constexpr qsizetype kScanLimit = 4;
    QHash<QString, qsizetype> position;
    if (incoming.size() > kScanLimit) {
        position.reserve(incoming.size());
        // A held id is looked up only when its ending matches one of the
        // incoming ids': a long list is passed over without hashing each id.
        // With the held ids at hand only ids they hold are looked for, and
        // a page of new messages (an older page) skips the walk.
        std::bitset<kIdEndingBuckets> endings;
        bool anyHeld = false;
        for (const MessageModel &message : incoming) {
            position.insert(message.objectId, -1);
            if (heldIds && !heldIds->contains(message.objectId)) continue;
            endings.set(idEnding(message.objectId));
            anyHeld = true;
        }
        for (qsizetype i = 0; i < messages.size() && anyHeld; ++i) {
            if (!endings.test(idEnding(messages.at(i).objectId))) continue;
            const auto found = position.find(messages.at(i).objectId);
            if (found != position.end() && *found < 0) *found = i;
        }
    }
    const auto heldAt = [&](const QString &id) -> qsizetype {
        if (incoming.size() > kScanLimit) return position.value(id, -1);
        const auto found = std::find_if(messages.cbegin(), messages.cend(),
                                        [&id](const MessageModel &message) { return message.objectId == id; });
        return found == messages.cend() ? -1 : found - messages.cbegin();
    };

    // New messages gather apart (a later copy of an id overlays the earlier
    // one); held ones take the server's state in place.
    QList<MessageModel> added;
    QHash<QString, qsizetype> addedAt;
    bool changed = false;
    bool heldChanged = false;
    for (const MessageModel &message : incoming) {
        if (const auto fresh = addedAt.constFind(message.objectId); fresh != addedAt.cend()) {
            added[*fresh] = overlayServerState(added.at(*fresh), message);
            continue;
        }
        const qsizetype at = heldAt(message.objectId);
        if (at < 0) {
            addedAt.insert(message.objectId, added.size());
            added.append(message);
            if (heldIds) heldIds->insert(message.objectId);
            changed = true;
            continue;
        }
        MessageModel kept = overlayServerState(messages.at(at), message);
        if (kept == messages.at(at)) continue;
        messages[at] = std::move(kept);
        changed = true;
        heldChanged = true;
    }
    if (added.isEmpty()) {
        if (keptInPlace && !heldChanged) *keptInPlace = messages.size();
        return changed;
    }

    // Overlays keep times and ids, so the held part stays in order and only
    // the new messages need a place: most often all of them above the newest
    // held (a message comes in), or below the oldest (an older page).
    std::sort(added.begin(), added.end(), compareNewToOld);
    if (messages.isEmpty() || compareNewToOld(added.constLast(), messages.constFirst())) {
        added.append(std::move(messages));
        messages = std::move(added);
        return true;
    }
    const qsizetype held = messages.size();
    const bool allOlder = compareNewToOld(messages.constLast(), added.constFirst());
    messages.append(std::move(added));
    if (allOlder) {
        if (keptInPlace && !heldChanged) *keptInPlace = held;
        return true;
    }
    const auto newFrom = messages.begin() + held;
    if (std::is_sorted(messages.begin(), newFrom, compareNewToOld))
        std::inplace_merge(messages.begin(), newFrom, messages.end(), compareNewToOld);
    else
        std::stable_sort(messages.begin(), messages.end(), compareNewToOld);
    return true;
}

QList<MessageModel> ChatProvider::applyServerMessages(const QString &conversationId,
                                                      const QList<MessageModel> &incoming)
{
    if (incoming.isEmpty()) return m_messages.value(conversationId);
    // Taken out, not copied: a long list grows by a page without a copy of itself.
    QList<MessageModel> merged = m_messages.take(conversationId);
    QSet<QString> ids = m_messageIds.take(conversationId);
    if (ids.size() != merged.size()) {
        ids.clear();
        ids.reserve(merged.size() + incoming.size());
        for (const MessageModel &message : std::as_const(merged))
            ids.insert(message.objectId);
    }
    qsizetype kept = -1;
    mergeById(merged, incoming, &ids, &kept);
    storeMessages(conversationId, merged, kept);
    m_messageIds.insert(conversationId, std::move(ids));
    return merged;
}

void ChatProvider::replaceWithServerLatest(const QString &conversationId, const QList<MessageModel> &page)
{
    if (page.isEmpty()) return;
    const MessageModel newest = page.constFirst();
    QList<MessageModel> replaced;
    QHash<QString, qsizetype> position;
    for (const MessageModel &message : page) {
        if (const auto found = position.constFind(message.objectId); found != position.cend()) {
            replaced[*found] = message;
        } else {
            position.insert(message.objectId, replaced.size());
            replaced.append(message);
        }
    }
    const QList<MessageModel> serverCopies = replaced;

    // Unconfirmed sends and what arrived after the page was cut stay; the
    // older pages go: the list is again one page that later pages continue.
    for (const MessageModel &local : m_messages.value(conversationId)) {
        if (!isUnconfirmed(local) && !compareNewToOld(local, newest)) continue;
        if (const auto found = position.constFind(local.objectId); found != position.cend()) {
            replaced[*found] = overlayServerState(local, serverCopies.at(*found));
        } else {
            position.insert(local.objectId, replaced.size());
            replaced.append(local);
        }
    }
    std::stable_sort(replaced.begin(), replaced.end(), compareNewToOld);
    storeMessages(conversationId, std::move(replaced));
}

bool ChatProvider::tryMergeLatestPage(const QString &conversationId, const QList<MessageModel> &page)
{
    const auto stored = m_messages.constFind(conversationId);
    if (stored == m_messages.cend() || stored->isEmpty() || page.isEmpty()) return false;
    // The page must reach the newest message the server confirmed: an
    // unconfirmed send carries this client's time, newer than anything that
    // arrived meanwhile, and would hide a gap.
    const auto anchor = std::find_if_not(stored->cbegin(), stored->cend(), isUnconfirmed);
    if (anchor == stored->cend() || compareNewToOld(page.constLast(), *anchor)) return false;

    QList<MessageModel> merged = *stored;
    if (mergeById(merged, page)) storeMessages(conversationId, std::move(merged));
    return true;
}

QCoro::Task<> ChatProvider::loadMessages(QString conversationId, QString toUserId, bool mergeLatestPage)
{
    // A factory: the load must start inside the batch.
    return batchNotify([this, conversationId, toUserId, mergeLatestPage] {
        return loadLatestPage(conversationId, mergeLatestPage, toUserId);
    });
}

QCoro::Task<> ChatProvider::loadLatestPage(QString conversationId, bool mergeLatestPage, QString toUserId)
{
    if (m_stateManager->isLoading(conversationId)) co_return;
    m_stateManager->setLoading(conversationId, true);
    // Past the batch, so that a spinner shows while the page is out.
    emit changed();

    const QPointer self(this);
    const quint64 generation = m_generation;
    const auto service = m_messageService; // lives on while the page is out
    auto request = receivePage(conversationId, service->loadMessages(conversationId, toUserId));
    const std::optional<QList<MessageModel>> page = co_await request;
    // The previous user's page; clear() has reset the flags.
    if (!self || m_generation != generation) co_return;
    if (page) applyLatestPage(conversationId, *page, mergeLatestPage);
    m_stateManager->setLoading(conversationId, false);
    notifyListeners();
}

void ChatProvider::applyLatestPage(const QString &conversationId, const QList<MessageModel> &page, bool mergeLatestPage)
{
    if (!page.isEmpty()) {
        if (!mergeLatestPage || !tryMergeLatestPage(conversationId, page)) {
            replaceWithServerLatest(conversationId, page);
            m_stateManager->setHasMoreMessages(conversationId, page.size() >= kFullMessagePage);
        }
    } else if (!m_messages.contains(conversationId)) {
        storeMessages(conversationId, {});
    }
    clearUnreadCount(conversationId);
    clearError(conversationId);
    notifyListeners();
}

QCoro::Task<> ChatProvider::loadMoreMessages(QString conversationId, IsoDateTime lastCreatedAt, QString lastObjectId,
                                             QString toUserId)
{
    if (m_messages.value(conversationId).isEmpty()) co_return;
    m_stateManager->setLoading(conversationId, true);
    notifyListeners();

    const QPointer self(this);
    const quint64 generation = m_generation;
    const int trims = m_trims.value(conversationId);
    const auto service = m_messageService; // lives on while the page is out
    auto request =
        receivePage(conversationId, service->loadMoreMessages(conversationId, lastCreatedAt, lastObjectId, toUserId));
    const std::optional<QList<MessageModel>> page = co_await request;
    if (!self || m_generation != generation) co_return;
    if (page) applyOlderPage(conversationId, *page, trims);
    m_stateManager->setLoading(conversationId, false);
    notifyListeners();
}

void ChatProvider::applyOlderPage(const QString &conversationId, const QList<MessageModel> &page, int trimsAtRequest)
{
    // Left meanwhile: the list lost the pages this one continued, and
    // merging it would leave a hole the next page would not fill.
    if (m_trims.value(conversationId) == trimsAtRequest) {
        applyServerMessages(conversationId, page);
        m_stateManager->setHasMoreMessages(conversationId, page.size() >= kFullMessagePage);
    }
    clearError(conversationId);
    notifyListeners();
}

QCoro::Task<std::optional<QList<MessageModel>>> ChatProvider::receivePage(QString conversationId,
                                                                          QCoro::Task<QList<MessageModel>> request)
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    try {
        QList<MessageModel> page = co_await request;
        co_return page;
    } catch (const std::exception &error) {
        if (self && m_generation == generation) handleError(conversationId, error);
    }
    co_return std::nullopt;
}

bool ChatProvider::isLoading(const QString &conversationId) const
{
    return m_stateManager->isLoading(conversationId);
}

bool ChatProvider::hasMoreMessages(const QString &conversationId) const
{
    return m_stateManager->hasMoreMessages(conversationId);
}

void ChatProvider::addLocalMessage(const QString &conversationId, const MessageModel &message)
{
    applyServerMessages(conversationId, {message});
    notifyListeners();
}

QCoro::Task<std::optional<MessageModel>> ChatProvider::checkPendingCallMessages()
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    const auto service = m_messageService;
    try {
        const qint64 since = now().toMSecsSinceEpoch() - kPendingCallWindowMs;
        auto request = service->getPendingCalls(since);
        const QList<MessageModel> calls = co_await request;
        // An invitation to the user who signed out is nobody's to answer now.
        if (!self || m_generation != generation) co_return std::nullopt;

        const MessageModel *newest = nullptr;
        for (const MessageModel &call : calls) {
            if (call.content.value("type"_L1).toString() != "callInvite"_L1) continue;
            if (!newest || call.createdAt > newest->createdAt) newest = &call;
        }
        if (!newest) co_return std::nullopt;
        const MessageModel invitation = *newest;
        const QString conversationId = invitation.conversationId.value_or(QString());
        if (!conversationId.isEmpty() && !holdsMessage(m_messages.value(conversationId), invitation.objectId))
            applyServerMessages(conversationId, {invitation});
        co_return invitation;
    } catch (const std::exception &error) {
        Logger::error(u"[ChatProvider] Failed to check pending calls from backend: "_s + ::errorText(error),
                      kChatMessagesTag);
        co_return std::nullopt;
    }
}

void ChatProvider::storeMessages(const QString &conversationId, QList<MessageModel> messages, qsizetype keptRows)
{
    m_messageIds.remove(conversationId);
    if (conversationId == m_currentConversationInfoId) {
        if (keptRows >= 0)
            m_messageListModel->appendMessages(messages, keptRows);
        else
            m_messageListModel->setMessages(messages);
    }
    m_messages.insert(conversationId, std::move(messages));
    // After the rows' signals too: a lookup made while they ran indexed the list before this one.
    m_messagePositions.remove(conversationId);
}

void ChatProvider::removeMessageList(const QString &conversationId)
{
    if (conversationId == m_currentConversationInfoId) m_messageListModel->setMessages({});
    m_messageIds.remove(conversationId);
    m_messagePositions.remove(conversationId);
    if (m_messages.remove(conversationId) > 0) ++m_trims[conversationId];
}

void ChatProvider::trimLeftConversation(const QString &conversationId)
{
    const auto held = m_messages.constFind(conversationId);
    if (held == m_messages.cend() || held->size() <= kFullMessagePage) return;
    QList<MessageModel> kept;
    kept.reserve(kFullMessagePage);
    for (qsizetype i = 0; i < held->size(); ++i)
        if (i < kFullMessagePage || isUnconfirmed(held->at(i))) kept.append(held->at(i));
    if (kept.size() == held->size()) return;
    ++m_trims[conversationId];
    // What went can be paged in again.
    m_stateManager->setHasMoreMessages(conversationId, true);
    storeMessages(conversationId, std::move(kept));
}
