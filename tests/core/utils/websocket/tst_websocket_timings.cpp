/*
 * Compares a default-constructed timings object and the fixed limits of the reconnect and queue
 * classes with literal values. A changed default fails here and has to be changed in this test as
 * well.
 */
#include "core/utils/websocket/websocket_message_queue.h"
#include "core/utils/websocket/websocket_reconnect.h"
#include "core/utils/websocket/websocket_timings.h"
#include "test_registry.h"

#include <QTest>

using namespace std::chrono_literals;

// Tests run the transport on shortened timings; this one pins the real ones.
class TestWebSocketTimings : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
};

void TestWebSocketTimings::defaults()
{
    const WebSocketTimings timings;
    QCOMPARE(timings.lockTimeout, 15s);
    QCOMPARE(timings.readyTimeout, 5s);
    QCOMPARE(timings.closeTimeout, 2s);
    QCOMPARE(timings.reconnectPause, 300ms);
    QCOMPARE(timings.heartbeatInterval, 30s);
    QCOMPARE(timings.heartbeatDeadline, 60s);
    // Compared with the other field, not a literal, so the two must move together; with the
    // interval pinned to 30s above, this is 30s too.
    QCOMPARE(timings.stableConnection, timings.heartbeatInterval); // one heartbeat period
    QCOMPARE(timings.reconnectFirstDelay, 200ms);
    QCOMPARE(timings.reconnectBaseDelay, 1s);
    QCOMPARE(timings.reconnectMaxDelay, 30s);
    QCOMPARE(timings.acknowledgementTimeout, 300s);
    QCOMPARE(timings.retryInitialDelay, 1s);
    QCOMPARE(timings.retryMaxDelay, 10s);
    QCOMPARE(timings.networkDebounce, 1s);

    // These limits are constants of their classes, not fields of the timings object, so a test
    // that shortens timings leaves them unchanged.
    QCOMPARE(WebSocketReconnect::kMaxAttempts, 5);
    QCOMPARE(WebSocketMessageQueue::kMaxQueuedMessages, 100);
    QCOMPARE(WebSocketMessageQueue::kMaxRetries, 30);
    QCOMPARE(WebSocketMessageQueue::kRetryGrowthFactor, 2.0);
}

BREVANT_TEST_GUILESS_MAIN(TestWebSocketTimings)
#include "tst_websocket_timings.moc"
