/*
 * Gathers the rows a user has seen and reports them to the server as ranges of read messages.
 * markVisible stores a row and restarts the quiet timer; its timeout calls flush, which queues a
 * runFlush behind the one before. runFlush copies a conversation's rows, has readRanges cut them
 * into runs, sends each run and lets forgetReported move the sent ids from pending to reported.
 * Since the signed-in user can change during any wait, markVisible and runFlush call
 * holdsCurrentUser before they rely on the collected state.
 */
#include "core/services/read_message_store.h"

#include "core/api/api_service.h"
#include "core/api/message_api.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"

#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <functional>
#include <tuple>

using namespace Qt::StringLiterals;

ReadMessageStore::ReadMessageStore(MessageApi &api, ApiService &session, ReadMessageStoreTimings timings,
                                   QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_session(session)
    , m_quietTimer(new QTimer(this))
    , m_userId(session.userId())
{
    m_quietTimer->setSingleShot(true);
    m_quietTimer->setInterval(timings.quietPeriod);
    connect(m_quietTimer, &QTimer::timeout, this, [this] { flush(); });
    // The chain starts out settled. Otherwise the first flush would wait for a predecessor that
    // does not exist and every later one would queue behind it.
    m_flushChain.finish();
}

ReadMessageStore::~ReadMessageStore() = default;

ReadMessageStore &ReadMessageStore::instance()
{
    static ReadMessageStore store(MessageApi::instance(), ApiService::instance());
    return store;
}

void ReadMessageStore::markVisible(const QString &conversationId, const IsoDateTime &createdAt, int position,
                                   const QString &messageId)
{
    if (conversationId.isEmpty() || messageId.isEmpty()) return;
    // Called for its effect; the answer does not matter here. Afterwards the store belongs to the
    // signed-in user either way, and so does this row.
    holdsCurrentUser();
    const auto reported = m_reportedIds.constFind(conversationId);
    if (reported != m_reportedIds.cend() && reported->contains(messageId)) return;

    auto pending = m_pending.find(conversationId);
    if (pending == m_pending.end()) {
        m_conversationOrder.append(conversationId);
        pending = m_pending.insert(conversationId, {});
    }
    const auto known = pending->messages.constFind(messageId);
    if (known != pending->messages.cend()) {
        // The row scrolled by again unchanged: no reason to wait longer.
        if (known->position == position && known->createdAt == createdAt) return;
    } else {
        // Only a new id joins the order. A known row that moved keeps its place and has its entry
        // replaced below, so order and messages hold the same ids.
        pending->order.append(messageId);
    }
    pending->messages.insert(messageId, {messageId, createdAt, position, ++m_nextRevision});
    // Starting a running timer restarts it: with the default three seconds, rows seen at 0 s and 2
    // s go out at 5 s.
    m_quietTimer->start();
}

SharedResult<> ReadMessageStore::flush(std::optional<QString> conversationId)
{
    m_quietTimer->stop();
    // Takes the completion of the last queued flush and leaves a fresh one in its place. This
    // flush waits for the former and settles the latter, so a third call waits for the second, not
    // the first.
    const SharedResult<> previous = std::exchange(m_flushChain, SharedResult<>());
    QCoro::connect(runFlush(previous, std::move(conversationId), m_flushChain), this, [] {});
    return m_flushChain;
}

// In a named namespace: coroutine frames hold it, and their fields need types with linkage.
namespace ReadMessageStoreDetail {
struct ReadRange
{
    MessagePosition from;
    MessagePosition to;
};
} // namespace ReadMessageStoreDetail
using ReadMessageStoreDetail::ReadRange;

namespace {

// Earlier time first; on equal times the smaller id.
template <typename Message>
bool readsBefore(const Message &left, const Message &right)
{
    return std::tie(left.createdAt, left.messageId) < std::tie(right.createdAt, right.messageId);
}

// Runs of consecutive positions, in order of position; each named by its
// earliest and its latest message, which need not sit at its ends.
template <typename Message>
QList<ReadRange> readRanges(QList<Message> messages)
{
    std::stable_sort(messages.begin(), messages.end(),
                     [](const Message &left, const Message &right) { return left.position < right.position; });
    QList<ReadRange> ranges;
    for (qsizetype start = 0; start < messages.size();) {
        qsizetype end = start + 1;
        // Positions 3, 4, 5, 8, 9 give the runs 3–5 and 8–9. An equal position also ends a run: 4,
        // 4, 5 gives 4 and 4–5.
        while (end < messages.size() && messages[end].position == messages[end - 1].position + 1)
            ++end;
        const auto first = messages.cbegin() + start;
        const auto last = messages.cbegin() + end;
        // A run holds at least one message, because end starts at start + 1, so both searches
        // return an element that can be dereferenced.
        const Message &earliest = *std::min_element(first, last, readsBefore<Message>);
        const Message &latest = *std::max_element(first, last, readsBefore<Message>);
        ranges.append(ReadRange{{earliest.createdAt, earliest.messageId}, {latest.createdAt, latest.messageId}});
        start = end;
    }
    return ranges;
}
} // namespace

QCoro::Task<> ReadMessageStore::runFlush(SharedResult<> previous, std::optional<QString> conversationId,
                                         SharedResult<> done)
{
    // Whatever happens below, the next queued flush may start afterwards.
    const QScopeGuard<std::function<void()>> settle([done]() mutable { done.finish(); });
    const QPointer self(this);
    co_await previous;
    if (!self || !holdsCurrentUser()) co_return;
    // Another user's marks may arrive while a request is out and adopt the
    // store before this flush looks again: the generation tells.
    const quint64 generation = m_userGeneration;
    // self is tested first because the other two read members. The generation catches what the id
    // alone misses: if user A gives way to B and returns, the id matches again but the generation
    // has risen by two.
    const std::function<bool()> sameUser = [&] { return self && holdsCurrentUser() && m_userGeneration == generation; };

    // A copy, since markVisible can append conversations while the loop is suspended in a request.
    const QStringList targets = conversationId ? QStringList{*conversationId} : m_conversationOrder;
    for (const QString &target : targets) {
        const auto pending = m_pending.constFind(target);
        if (pending == m_pending.cend() || pending->order.isEmpty()) continue;
        // The rows are copied before the first request, because markVisible may change the hash
        // during the wait; the iterator is not used after that.
        QList<VisibleMessage> snapshot;
        for (const QString &id : pending->order)
            snapshot.append(pending->messages.value(id));

        bool reported = true;
        for (const ReadRange &range : readRanges(snapshot)) {
            std::exception_ptr failure;
            try {
                co_await m_api.batchRead(target, range.from, range.to);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) Logger::warning(u"[ReadMessageStore] 上报已读失败: "_s + errorText(failure));
            // Another user signed in meanwhile: what this flush holds is theirs no longer.
            if (!sameUser()) co_return;
            if (failure) {
                // The first failure ends this conversation's ranges, and the loop goes on with the
                // next conversation. Ranges already accepted are sent again next time, as none of
                // the rows is forgotten.
                reported = false;
                break;
            }
        }
        if (reported) forgetReported(target, snapshot);
    }
}

void ReadMessageStore::forgetReported(const QString &conversationId, const QList<VisibleMessage> &snapshot)
{
    QSet<QString> &reported = m_reportedIds[conversationId];
    for (const VisibleMessage &message : snapshot)
        reported.insert(message.messageId);
    // Once emptied, a row of this conversation that becomes visible again is collected and
    // reported again.
    if (reported.size() > kMaxReportedIds) reported.clear();

    PendingConversation &pending = m_pending[conversationId];
    for (const VisibleMessage &message : snapshot) {
        // A row reported anew while the requests ran waits for the next flush.
        const auto current = pending.messages.constFind(message.messageId);
        // A row sent with revision 7 that moved during the request may now hold revision 9; it
        // differs from the snapshot and stays pending.
        if (current != pending.messages.cend() && current->revision == message.revision)
            pending.messages.erase(current);
    }
    // Brings order back in step with messages. An id left without its row would make runFlush put
    // a default-constructed message into the snapshot.
    pending.order.removeIf([&pending](const QString &id) { return !pending.messages.contains(id); });
}

bool ReadMessageStore::holdsCurrentUser()
{
    if (m_session.userId() == m_userId) return true;
    m_userId = m_session.userId();
    // Tells a suspended runFlush that its snapshot is out of date. m_nextRevision and m_flushChain
    // are left alone: revisions are not reused, and queued flushes still have to run in turn.
    ++m_userGeneration;
    m_quietTimer->stop();
    m_conversationOrder.clear();
    m_pending.clear();
    m_reportedIds.clear();
    return false;
}
