#include "chat_fixture.h"
#include "fake_chat_routes.h"
#include "features/chat/chat_provider.h"
#include "features/chat/conversation_list_model.h"
#include "run_task.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
constexpr int kStoreBenchConversations = 2000;
// The full stream by hand in an optimised build (BREVANT_BENCH_FULL=1). Under
// ctest, and in Debug and sanitizer builds, which measure nothing worth
// reading, a short one that walks the same path.
bool storeBenchFull()
{
#ifdef QT_NO_DEBUG
    return qEnvironmentVariableIntValue("BREVANT_BENCH_FULL") == 1;
#else
    return false;
#endif
}
const int kStoreBenchUpdates = storeBenchFull() ? 5000 : 200;
const auto kStoreBenchSpread = storeBenchFull() ? 5s : 1s;
const QDateTime kStoreBenchEpoch(QDate(2026, 3, 4), QTime(8, 0), Qt::UTC);
} // namespace

// The chat store under a steady stream of conversation changes:
// kStoreBenchConversations conversations loaded from the fake server page by
// page, then kStoreBenchUpdates updates spread evenly over kStoreBenchSpread,
// each one conversation coming back from the server newer, with one more
// unread message (addConversation: the map, the re-sort, the list model's
// row signals, the store's notification). Reported: the main thread's busy
// time over the spread, per update (mean, p99), and the list model's signals
// per update. Run: BREVANT_BENCH_FULL=1 bench_chat_store; read the "store" line.
class BenchChatStore : public QObject
{
    Q_OBJECT

private slots:
    void updatesSpreadOverSeconds();
};

void BenchChatStore::updatesSpreadOverSeconds()
{
    ChatFixture fixture;
    QVERIFY(fixture.start());
    for (int i = 0; i < kStoreBenchConversations; ++i)
        fixture.routes.addConversation(
            FakeChatRoutes::conversationRecord(u"r%1"_s.arg(i), u"c%1"_s.arg(i), kStoreBenchEpoch.addSecs(-i)));
    ChatProvider &store = *fixture.store;
    runTask(store.loadConversations());
    while (store.hasMoreConversations())
        runTask(store.loadMoreConversations(store.conversations().constLast().updatedAt));
    QCOMPARE(store.conversations().size(), kStoreBenchConversations);

    ConversationListModel &rows = *store.conversationListModel();
    QSignalSpy moved(&rows, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);

    QList<qint64> busyNs;
    busyNs.reserve(kStoreBenchUpdates);
    QEventLoop done;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    pace.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(kStoreBenchSpread) / kStoreBenchUpdates);
    int update = 0;
    QObject::connect(&pace, &QTimer::timeout, &done, [&] {
        // Spread over the list: a different conversation each time, in a stride.
        const QString id = u"c%1"_s.arg((update * 7919) % kStoreBenchConversations);
        QElapsedTimer busy;
        busy.start();
        const ConversationModel held = *store.getConversation(id);
        ConversationModel::Changes newer;
        newer.updatedAt = IsoDateTime::fromDateTime(kStoreBenchEpoch.addSecs(update + 1));
        newer.unreadCount = held.unreadCount + 1;
        store.addConversation(held.copyWith(newer));
        busyNs.append(busy.nsecsElapsed());
        if (++update == kStoreBenchUpdates) done.quit();
    });
    QElapsedTimer wall;
    wall.start();
    pace.start();
    done.exec();
    const qint64 wallMs = wall.elapsed();

    QCOMPARE(reset.size(), 0);
    qint64 total = 0;
    for (const qint64 ns : busyNs)
        total += ns;
    std::sort(busyNs.begin(), busyNs.end());
    const double rowSignals = double(moved.size() + changed.size() + inserted.size() + removed.size());
    qInfo("store: %d updates over %lld ms: main thread busy %.0f ms (%.1f %%), per update mean %.3f ms, "
          "p99 %.3f ms; %.2f model signals per update (%lld moves, %lld changes)",
          kStoreBenchUpdates, qlonglong(wallMs), total / 1e6, 100.0 * total / 1e6 / wallMs,
          total / 1e6 / kStoreBenchUpdates, busyNs.at(busyNs.size() * 99 / 100) / 1e6, rowSignals / kStoreBenchUpdates,
          qlonglong(moved.size()), qlonglong(changed.size()));
}

BREVANT_TEST_GUILESS_MAIN(BenchChatStore)
#include "bench_chat_store.moc"
