#include "core/utils/websocket/websocket_message_queue.h"
#include "log_capture.h"
#include "run_task.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
enum class IdPlace { topLevel, insideData, none };

QJsonObject frame(const QString &id, int sequence, IdPlace place = IdPlace::insideData)
{
    QJsonObject data{{u"sequence"_s, sequence}};
    QJsonObject result{{u"type"_s, u"newMessage"_s}};
    if (place == IdPlace::insideData) data.insert(u"tempMessageId"_s, id);
    if (place == IdPlace::topLevel) result.insert(u"tempMessageId"_s, id);
    result.insert(u"data"_s, data);
    return result;
}

int sequenceOf(const QJsonObject &frame)
{
    return frame.value(u"data"_s).toObject().value(u"sequence"_s).toInt();
}

QList<int> sequences(const QList<QJsonObject> &frames)
{
    QList<int> result;
    for (const auto &queued : frames)
        result.append(sequenceOf(queued));
    return result;
}

// A queue wired the way the transport's service wires it: a due retry goes
// straight back into the queue, without waiting for it.
struct Wired
{
    explicit Wired(WebSocketTimings timings = {}, WebSocketMessageQueue::RandomSource random = {})
        : queue(
              [this](const QJsonObject &frame) {
                  retried.append(frame);
                  retriedAtMs.append(clock.elapsed());
                  queue.queueMessage(frame);
              },
              [](const QString &, int) {}, timings, std::move(random))
    {
        clock.start();
    }

    QList<int> queuedSequences()
    {
        // Taking empties the queue: put the frames back in their order.
        const QueuedMessages taken = runTask(queue.getQueuedMessagesWithSize());
        for (const auto &queued : taken.messages)
            runTask(queue.queueMessage(queued));
        return sequences(taken.messages);
    }

    QElapsedTimer clock;
    QList<QJsonObject> retried;
    QList<qint64> retriedAtMs;
    WebSocketMessageQueue queue;
};

// The acknowledgement wait and the retry window at a fiftieth of their real size.
WebSocketTimings quickAcknowledgement()
{
    WebSocketTimings timings;
    timings.acknowledgementTimeout = 50ms;
    timings.retryInitialDelay = 20ms;
    timings.retryMaxDelay = 200ms;
    return timings;
}
} // namespace

// The outbound queue: its bound, the replacement of frames by id, the retry
// of a frame whose acknowledgement did not come while it still waits here,
// and the state after cleanup.
class TestWebSocketMessageQueue : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheNewestFramesWithOneLogLine();
    void sameIdReplacesAndMovesToTheEnd_data();
    void sameIdReplacesAndMovesToTheEnd();
    void retryDelays_data();
    void retryDelays();
    void retriesOnlyFramesStillQueued();
    void sendingAgainCancelsThePendingRetry();
    void disposedQueueDropsFrames();
    void sendTimesExpireAfterTheAcknowledgementTimeout();
};

void TestWebSocketMessageQueue::keepsTheNewestFramesWithOneLogLine()
{
    Wired wired;
    LogCapture log;
    for (int sequence = 0; sequence <= WebSocketMessageQueue::kMaxQueuedMessages; ++sequence)
        runTask(wired.queue.queueMessage(frame({}, sequence, IdPlace::none)));

    const QueuedMessages taken = runTask(wired.queue.getQueuedMessagesWithSize());
    QCOMPARE(taken.previousSize, 100);
    QCOMPARE(sequenceOf(taken.messages.first()), 1);
    QCOMPARE(sequenceOf(taken.messages.last()), 100);
    const QStringList truncations = log.lines().filter(u"message queue truncated"_s);
    QCOMPARE(truncations.size(), 1);
    QVERIFY(truncations[0].endsWith(u"message queue truncated, removed 1 messages"_s));
    QCOMPARE(runTask(wired.queue.getQueuedMessagesWithSize()).previousSize, 0);
}

void TestWebSocketMessageQueue::sameIdReplacesAndMovesToTheEnd_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("top-level tempMessageId") << int(IdPlace::topLevel) << QList<int>{2, 3};
    QTest::newRow("tempMessageId inside data") << int(IdPlace::insideData) << QList<int>{2, 3};
    QTest::newRow("no id: nothing replaced") << int(IdPlace::none) << QList<int>{1, 2, 3};
}

void TestWebSocketMessageQueue::sameIdReplacesAndMovesToTheEnd()
{
    QFETCH(int, place);
    QFETCH(QList<int>, expected);
    Wired wired;
    runTask(wired.queue.queueMessage(frame(u"m-1"_s, 1, IdPlace(place))));
    runTask(wired.queue.queueMessage(frame(u"m-2"_s, 2, IdPlace(place))));
    runTask(wired.queue.queueMessage(frame(u"m-1"_s, 3, IdPlace(place))));
    QCOMPARE(wired.queuedSequences(), expected);
}

void TestWebSocketMessageQueue::retryDelays_data()
{
    QTest::addColumn<int>("retriesSoFar");
    QTest::addColumn<qint64>("lowestMs");
    QTest::addColumn<qint64>("highestMs");

    QTest::newRow("first retry") << 0 << qint64(1000) << qint64(1499);
    QTest::newRow("second") << 1 << qint64(2000) << qint64(2999);
    QTest::newRow("third") << 2 << qint64(4000) << qint64(5999);
    QTest::newRow("fourth, capped") << 3 << qint64(8000) << qint64(10000);
    QTest::newRow("fifth on, always the cap") << 4 << qint64(10000) << qint64(10000);
}

void TestWebSocketMessageQueue::retryDelays()
{
    QFETCH(int, retriesSoFar);
    QFETCH(qint64, lowestMs);
    QFETCH(qint64, highestMs);
    const WebSocketTimings timings;
    QCOMPARE(WebSocketMessageQueue::retryDelay(retriesSoFar, 0.0, timings).count(), lowestMs);
    QCOMPARE(WebSocketMessageQueue::retryDelay(retriesSoFar, 0.9999999, timings).count(), highestMs);
}

void TestWebSocketMessageQueue::retriesOnlyFramesStillQueued()
{
    Wired wired(quickAcknowledgement());
    auto &queue = wired.queue;
    runTask(queue.queueMessage(frame(u"queued"_s, 1)));
    runTask(queue.queueMessage(frame(u"acked"_s, 2)));
    runTask(queue.queueMessage(frame({}, 3, IdPlace::none)));

    // "sent" went out and left the queue; "acked" got its acknowledgement in time.
    runTask(queue.recordMessageTimestamp(u"sent"_s));
    runTask(queue.recordMessageTimestamp(u"acked"_s));
    runTask(queue.removeMessageTimestamp(u"acked"_s));
    const qint64 sentAtMs = wired.clock.elapsed();
    runTask(queue.recordMessageTimestamp(u"queued"_s));
    QVERIFY(queue.isAwaitingAcknowledgement(u"queued"_s));
    QVERIFY(!queue.isAwaitingAcknowledgement(u"acked"_s));

    // Timeouts fire in the order the timers were started, "sent" before "queued".
    QTRY_COMPARE(queue.retryCount(u"queued"_s), 1);
    QVERIFY(!queue.isAwaitingAcknowledgement(u"sent"_s));
    QCOMPARE(queue.retryCount(u"sent"_s), 0);
    QCOMPARE(queue.retryCount(u"acked"_s), 0);

    QTRY_VERIFY(!wired.retried.isEmpty());
    // The first retry comes one to one and a half initial delays after the acknowledgement timed out.
    const WebSocketTimings timings = quickAcknowledgement();
    const qint64 afterTimeout = wired.retriedAtMs[0] - sentAtMs - timings.acknowledgementTimeout.count();
    const qint64 initial = timings.retryInitialDelay.count();
    QVERIFY2(afterTimeout >= initial && afterTimeout < initial + initial / 2 + 50,
             qPrintable(QString::number(afterTimeout)));
    QCOMPARE(sequences(wired.retried), QList<int>{1});
    // The retried frame moved to the end of the queue.
    QTRY_COMPARE(wired.queuedSequences(), (QList<int>{2, 3, 1}));
}

void TestWebSocketMessageQueue::sendingAgainCancelsThePendingRetry()
{
    // Every retry waits the same, so the one scheduled first would also be due first;
    // long enough for the second send to come before either is due, even on a loaded machine.
    WebSocketTimings timings = quickAcknowledgement();
    timings.retryInitialDelay = 2s;
    timings.retryMaxDelay = 10s;
    Wired wired(timings, [] { return 0.0; });
    auto &queue = wired.queue;
    runTask(queue.queueMessage(frame(u"resent"_s, 1)));
    runTask(queue.queueMessage(frame(u"witness"_s, 2)));
    runTask(queue.recordMessageTimestamp(u"resent"_s));
    runTask(queue.recordMessageTimestamp(u"witness"_s));
    QTRY_VERIFY(queue.retryCount(u"resent"_s) == 1 && queue.retryCount(u"witness"_s) == 1);

    const qint64 sentAgainAtMs = wired.clock.elapsed();
    runTask(queue.recordMessageTimestamp(u"resent"_s));
    QCOMPARE(queue.retryCount(u"resent"_s), 0);

    // The witness's retry comes first. The second send's own acknowledgement
    // times out too and schedules a new retry a little after the witness's,
    // which a loaded machine may deliver in the same turn; never the first one.
    QTRY_VERIFY_WITH_TIMEOUT(!wired.retried.isEmpty(), 10000);
    const QList<int> retried = sequences(wired.retried);
    QCOMPARE(retried.constFirst(), 2);
    const qint64 newRetryDueMs =
        sentAgainAtMs + timings.acknowledgementTimeout.count() + timings.retryInitialDelay.count();
    for (qsizetype i = 0; i < retried.size(); ++i) {
        if (retried.at(i) == 1)
            QVERIFY2(wired.retriedAtMs.at(i) >= newRetryDueMs,
                     qPrintable(u"resent again at %1 ms, due at %2"_s.arg(wired.retriedAtMs.at(i)).arg(newRetryDueMs)));
    }
}

void TestWebSocketMessageQueue::disposedQueueDropsFrames()
{
    Wired wired(quickAcknowledgement());
    auto &queue = wired.queue;
    runTask(queue.queueMessage(frame(u"m-1"_s, 1)));
    runTask(queue.recordMessageTimestamp(u"m-1"_s));
    runTask(queue.cleanup());

    LogCapture log;
    runTask(queue.queueMessage(frame(u"m-2"_s, 2)));
    runTask(queue.recordMessageTimestamp(u"m-2"_s));
    const QueuedMessages taken = runTask(queue.getQueuedMessagesWithSize());
    QVERIFY(taken.messages.isEmpty());
    QCOMPARE(taken.previousSize, 0);
    QVERIFY(log.contains(u"[WebSocket] queueMessage called on disposed queue"_s));
    QVERIFY(!queue.isAwaitingAcknowledgement(u"m-1"_s));
    QVERIFY(!queue.isAwaitingAcknowledgement(u"m-2"_s));

    // The next connect opens it again.
    queue.reopen();
    runTask(queue.queueMessage(frame(u"m-3"_s, 3)));
    QCOMPARE(wired.queuedSequences(), QList<int>{3});
}

void TestWebSocketMessageQueue::sendTimesExpireAfterTheAcknowledgementTimeout()
{
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    ScopedClock clock(start);
    Wired wired;
    runTask(wired.queue.recordMessageTimestamp(u"older"_s));
    clock.advance(1);
    runTask(wired.queue.recordMessageTimestamp(u"exact"_s));

    clock.advance(300000); // "exact" is now 300 s old, "older" 300.001 s
    runTask(wired.queue.cleanupExpiredMessages());
    QVERIFY(wired.queue.isAwaitingAcknowledgement(u"exact"_s));
    QVERIFY(!wired.queue.isAwaitingAcknowledgement(u"older"_s));
}

BREVANT_TEST_GUILESS_MAIN(TestWebSocketMessageQueue)
#include "tst_websocket_message_queue.moc"
