#include "core/utils/shared_result.h"
#include "core/utils/text_error.h"
#include "core/utils/websocket/simple_lock.h"
#include "run_task.h"
#include "test_registry.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Asks for the lock and notes either the action's turn or how the wait ended.
QCoro::Task<> attempt(SimpleLock &lock, QStringList &log, QString name,
                      std::optional<std::chrono::milliseconds> timeout = std::nullopt, std::stop_token stop = {})
{
    // Named first: GCC 12 destroys a temporary passed by value inside a coroutine twice.
    auto action = [&lock, &log, name]() -> QCoro::Task<> {
        log.append(name + (lock.isLocked() ? u""_s : u" (unlocked!)"_s));
        co_return;
    };
    try {
        co_await lock.synchronized(std::move(action), timeout, std::move(stop));
    } catch (const LockError &error) {
        log.append(name + u": "_s + error.message());
    }
}

// Holds the lock until `gate` completes.
QCoro::Task<> hold(SimpleLock &lock, QStringList &log, SharedResult<> gate)
{
    auto action = [&log, gate]() -> QCoro::Task<> {
        co_await gate;
        log.append(u"holder"_s);
    };
    co_await lock.synchronized(std::move(action));
}
} // namespace

// The transport's asynchronous mutex: arrival order, time limits,
// cancellation, and release on every path.
class TestSimpleLock : public QObject
{
    Q_OBJECT

private slots:
    void freeLockRunsTheActionAtOnce();
    void waitersAreServedInArrivalOrder();
    void timedOutWaitFailsAndNeverTakesTheLock();
    void cancelledWaitFailsAndNeverTakesTheLock();
    void failingActionReleasesAndPassesItsError();
    void isNotReentrant();
    void destroyedLockCancelsItsWaiters();
    void grantToADestroyedLockNeverRunsTheAction();
};

void TestSimpleLock::freeLockRunsTheActionAtOnce()
{
    SimpleLock lock;
    bool ran = false;
    auto task = lock.synchronized([&]() -> QCoro::Task<int> {
        ran = lock.isLocked();
        co_return 42;
    });
    // No event loop turn in between: an uncontended lock does not defer the action.
    QVERIFY(ran);
    QCOMPARE(runTask(std::move(task)), 42);
    QVERIFY(!lock.isLocked());
}

void TestSimpleLock::waitersAreServedInArrivalOrder()
{
    SimpleLock lock;
    QStringList log;
    SharedResult<> gate;
    hold(lock, log, gate);
    for (const QString &name : {u"first"_s, u"second"_s, u"third"_s})
        attempt(lock, log, name);
    QCOMPARE(lock.waitingCount(), 3);

    gate.finish();
    // Each release hands the lock straight to the next waiter: it is never seen free in between.
    QTRY_COMPARE(log, (QStringList{u"holder"_s, u"first"_s, u"second"_s, u"third"_s}));
    QVERIFY(!lock.isLocked());
    QCOMPARE(lock.waitingCount(), 0);
}

void TestSimpleLock::timedOutWaitFailsAndNeverTakesTheLock()
{
    SimpleLock lock;
    QStringList log;
    SharedResult<> gate;
    hold(lock, log, gate);

    QElapsedTimer elapsed;
    elapsed.start();
    // Named, so its captures outlive the coroutine.
    auto timedBody = [&]() -> QCoro::Task<std::chrono::milliseconds> {
        auto action = [&log]() -> QCoro::Task<> {
            log.append(u"timed"_s);
            co_return;
        };
        try {
            co_await lock.synchronized(std::move(action), 60ms);
        } catch (const LockError &error) {
            log.append(u"timed: "_s + error.message());
            co_return error.limit();
        }
        co_return 0ms;
    };
    auto timed = timedBody();
    attempt(lock, log, u"patient"_s);
    QCOMPARE(lock.waitingCount(), 2);

    QCOMPARE(runTask(std::move(timed)), 60ms);
    QVERIFY(elapsed.elapsed() >= 60);
    QCOMPARE(lock.waitingCount(), 1);

    gate.finish();
    QTRY_COMPARE(log, (QStringList{u"timed: Lock acquisition timeout"_s, u"holder"_s, u"patient"_s}));
    QVERIFY(!lock.isLocked());
}

void TestSimpleLock::cancelledWaitFailsAndNeverTakesTheLock()
{
    SimpleLock lock;
    QStringList log;
    SharedResult<> gate;
    hold(lock, log, gate);
    std::stop_source cancelled;
    std::stop_source grantedFirst;
    attempt(lock, log, u"cancelled"_s, std::nullopt, cancelled.get_token());
    attempt(lock, log, u"granted"_s, std::nullopt, grantedFirst.get_token());

    cancelled.request_stop();
    QTRY_COMPARE(log, QStringList{u"cancelled: Lock request cancelled"_s});
    QCOMPARE(lock.waitingCount(), 1);

    gate.finish();
    QTRY_COMPARE(log.size(), 3);
    // Stopping a request that already holds the lock changes nothing.
    grantedFirst.request_stop();
    QCOMPARE(log, (QStringList{u"cancelled: Lock request cancelled"_s, u"holder"_s, u"granted"_s}));
    QVERIFY(!lock.isLocked());
}

void TestSimpleLock::failingActionReleasesAndPassesItsError()
{
    SimpleLock lock;
    QStringList log;
    auto failing = lock.synchronized([]() -> QCoro::Task<> {
        co_await QCoro::sleepFor(10ms);
        throw TextError(u"action failed"_s);
    });
    attempt(lock, log, u"next"_s);

    QVERIFY_THROWS_EXCEPTION(TextError, runTask(std::move(failing)));
    QTRY_COMPARE(log, QStringList{u"next"_s});
    QVERIFY(!lock.isLocked());
}

void TestSimpleLock::isNotReentrant()
{
    SimpleLock lock;
    QStringList log;
    runTask(lock.synchronized([&]() -> QCoro::Task<> {
        // Asking again from inside waits for itself; only the time limit ends it.
        const QString inner = u"inner"_s;
        co_await attempt(lock, log, inner, 30ms);
    }));
    QCOMPARE(log, QStringList{u"inner: Lock acquisition timeout"_s});
    QVERIFY(!lock.isLocked());
}

void TestSimpleLock::destroyedLockCancelsItsWaiters()
{
    QStringList log;
    SharedResult<> gate;
    {
        SimpleLock lock;
        hold(lock, log, gate);
        attempt(lock, log, u"waiter"_s);
    }
    QTRY_COMPARE(log, QStringList{u"waiter: Lock request cancelled"_s});
    gate.finish();
    QTRY_COMPARE(log.size(), 2);
}

void TestSimpleLock::grantToADestroyedLockNeverRunsTheAction()
{
    // The lock's owner dies in the very turn its lock passes to a waiter: the
    // waiter resumes one turn later and must not run its step on the dead owner.
    QStringList log;
    SharedResult<> gate;
    auto owner = std::make_unique<SimpleLock>();
    auto holdThenDie = [&]() -> QCoro::Task<> {
        auto action = [&gate]() -> QCoro::Task<> { co_await gate; };
        co_await owner->synchronized(std::move(action));
        owner.reset(); // the release above has just granted the waiter
    };
    auto holder = holdThenDie();
    auto waiterAction = [&log]() -> QCoro::Task<> {
        log.append(u"ran"_s);
        co_return;
    };
    auto waiterBody = [&]() -> QCoro::Task<> {
        try {
            co_await owner->synchronized(waiterAction);
        } catch (const LockError &error) {
            log.append(error.message());
        }
    };
    auto waiter = waiterBody();
    QCOMPARE(owner->waitingCount(), 1);

    gate.finish();
    QTRY_VERIFY(!owner);
    QTRY_COMPARE(log, QStringList{u"Lock request cancelled"_s});
    runTask(std::move(holder));
    runTask(std::move(waiter));
}

BREVANT_TEST_GUILESS_MAIN(TestSimpleLock)
#include "tst_simple_lock.moc"
