/*
 * Checks WebSocketReconnect in two ways: its delay formula as a pure function of attempt, random
 * value and timings, and its scheduling with real timers of a few milliseconds. Scheduler wraps
 * one instance and counts what its three callbacks do. Nothing reschedules by itself, so a test
 * calls schedule() again to play the part of a failed attempt. Where an attempt must not run, a
 * second Scheduler serves as witness that its time has passed.
 */
#include "core/utils/text_error.h"
#include "core/utils/websocket/websocket_reconnect.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
WebSocketTimings tinyTimings()
{
    WebSocketTimings timings;
    timings.reconnectFirstDelay = 2ms;
    timings.reconnectBaseDelay = 5ms;
    return timings;
}

// A scheduler whose attempts only count themselves.
struct Scheduler
{
    // The fixed random value makes the delays repeatable: each is its lowest value plus a quarter.
    // The fifth attempt waits about 50 ms, 5 ms times 8 plus 10.
    WebSocketReconnect reconnect{tinyTimings(), [] { return 0.5; }};
    int attemptsRun = 0;
    int scheduled = 0;
    bool gaveUp = false;

    void schedule()
    {
        reconnect.scheduleReconnect([this] { gaveUp = true; }, [this] { ++scheduled; },
                                    [this]() -> QCoro::Task<> {
                                        ++attemptsRun;
                                        co_return;
                                    });
    }
};
} // namespace

// The reconnect scheduler: its delay table, its attempt limit, and what
// cancel and reset do to a pending attempt.
class TestWebSocketReconnect : public QObject
{
    Q_OBJECT

private slots:
    void delayTable_data();
    void delayTable();
    void delaysNeverExceedTheCap();
    void attemptsChainUntilTheLimit();
    void cancelStopsThePendingAttemptAndKeepsTheCount();
    void resetLetsAPendingAttemptFireWithoutEffect();
    void failingAttemptDoesNotStopLaterOnes();
};

void TestWebSocketReconnect::delayTable_data()
{
    QTest::addColumn<int>("attempt");
    QTest::addColumn<qint64>("lowestMs");
    QTest::addColumn<qint64>("beyondMs"); // first delay the attempt never reaches

    QTest::newRow("attempt 1") << 1 << qint64(200) << qint64(300);
    QTest::newRow("attempt 2") << 2 << qint64(1000) << qint64(1500);
    QTest::newRow("attempt 3") << 3 << qint64(2000) << qint64(3000);
    QTest::newRow("attempt 4") << 4 << qint64(4000) << qint64(6000);
    QTest::newRow("attempt 5") << 5 << qint64(8000) << qint64(12000);
}

void TestWebSocketReconnect::delayTable()
{
    QFETCH(int, attempt);
    QFETCH(qint64, lowestMs);
    QFETCH(qint64, beyondMs);
    const WebSocketTimings timings;

    // The random value adds up to half of the lowest delay. For attempt 1 that gives 200 ms at 0.0
    // and 250 ms at 0.5. Just below 1 it gives 299 ms, which is why the longest delay must lie
    // within one millisecond of the bound.
    QCOMPARE(WebSocketReconnect::reconnectDelay(attempt, 0.0, timings).count(), lowestMs);
    QCOMPARE(WebSocketReconnect::reconnectDelay(attempt, 0.5, timings).count(), lowestMs + lowestMs / 4);
    const qint64 longest = WebSocketReconnect::reconnectDelay(attempt, 0.9999999, timings).count();
    QVERIFY(longest < beyondMs);
    QVERIFY(longest >= beyondMs - 1);
}

void TestWebSocketReconnect::delaysNeverExceedTheCap()
{
    WebSocketTimings timings;
    timings.reconnectMaxDelay = 5s;
    QCOMPARE(WebSocketReconnect::reconnectDelay(4, 0.0, timings), 4000ms);
    // The cap applies after the jitter: 4000 ms plus 1800 ms would be 5800 ms. In the last case
    // the doubling alone, 1000 ms times 128, passes the default cap.
    QCOMPARE(WebSocketReconnect::reconnectDelay(4, 0.9, timings), 5000ms);
    QCOMPARE(WebSocketReconnect::reconnectDelay(9, 0.0, WebSocketTimings{}), 30000ms);
}

void TestWebSocketReconnect::attemptsChainUntilTheLimit()
{
    Scheduler scheduler;
    // Each attempt fails and comes back for the next one, as the service's error path does.
    scheduler.schedule();
    for (int attempt = 1; attempt <= WebSocketReconnect::kMaxAttempts; ++attempt) {
        QTRY_COMPARE(scheduler.attemptsRun, attempt);
        // An attempt that has run still counts as reconnecting. The state ends here only when the
        // call after the last permitted attempt is refused.
        QVERIFY(scheduler.reconnect.isReconnecting());
        scheduler.schedule();
    }

    QVERIFY(scheduler.gaveUp);
    QCOMPARE(scheduler.scheduled, WebSocketReconnect::kMaxAttempts);
    QCOMPARE(scheduler.reconnect.attempts(), WebSocketReconnect::kMaxAttempts);
    QVERIFY(!scheduler.reconnect.isReconnecting());

    // Only a reset starts the count again.
    scheduler.reconnect.resetReconnectAttempts();
    scheduler.schedule();
    // The fixture's own counter runs on across the reset, while the scheduler's count starts again
    // at 1.
    QTRY_COMPARE(scheduler.attemptsRun, WebSocketReconnect::kMaxAttempts + 1);
    QCOMPARE(scheduler.reconnect.attempts(), 1);
}

void TestWebSocketReconnect::cancelStopsThePendingAttemptAndKeepsTheCount()
{
    Scheduler cancelled;
    Scheduler witness;
    cancelled.schedule();
    witness.schedule();
    cancelled.reconnect.cancelReconnect();
    QVERIFY(!cancelled.reconnect.isReconnecting());

    // The witness has the same delay and was scheduled later, so once it has run, the cancelled
    // attempt would have had its turn too.
    QTRY_COMPARE(witness.attemptsRun, 1);
    QCOMPARE(cancelled.attemptsRun, 0);
    QCOMPARE(cancelled.reconnect.attempts(), 1);
    cancelled.schedule();
    // The cancelled attempt is still counted, so this one is number 2 and waits by the base delay
    // instead of the first delay.
    QCOMPARE(cancelled.reconnect.attempts(), 2);
    QTRY_COMPARE(cancelled.attemptsRun, 1);
}

void TestWebSocketReconnect::resetLetsAPendingAttemptFireWithoutEffect()
{
    Scheduler reset;
    Scheduler witness;
    reset.schedule();
    witness.schedule();
    reset.reconnect.resetReconnectAttempts();

    QTRY_COMPARE(witness.attemptsRun, 1);
    QCOMPARE(reset.attemptsRun, 0);
    QCOMPARE(reset.reconnect.attempts(), 0);
}

void TestWebSocketReconnect::failingAttemptDoesNotStopLaterOnes()
{
    WebSocketReconnect reconnect(tinyTimings());
    int runs = 0;
    const auto failing = [&runs]() -> QCoro::Task<> {
        ++runs;
        throw TextError(u"connect failed"_s);
        // Never reached, but it makes the lambda a coroutine, so the exception travels in the
        // returned task instead of leaving the call itself.
        co_return;
    };
    reconnect.scheduleReconnect({}, {}, failing);
    QTRY_COMPARE(runs, 1);
    // The second run shows that the exception of the first left the scheduler usable. Empty
    // give-up and scheduled callbacks are accepted too.
    reconnect.scheduleReconnect({}, {}, failing);
    QTRY_COMPARE(runs, 2);
    QCOMPARE(reconnect.attempts(), 2);
}

BREVANT_TEST_GUILESS_MAIN(TestWebSocketReconnect)
#include "tst_websocket_reconnect.moc"
