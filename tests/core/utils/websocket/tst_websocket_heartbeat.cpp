#include "core/utils/websocket/websocket_heartbeat.h"
#include "fake_websocket_channel.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
WebSocketTimings heartbeatTimings()
{
    WebSocketTimings timings;
    timings.heartbeatInterval = 40ms;
    timings.heartbeatDeadline = 100ms;
    return timings;
}

std::shared_ptr<FakeWebSocketChannel> openChannel()
{
    auto channel = std::make_shared<FakeWebSocketChannel>();
    channel->acceptHandshake();
    return channel;
}

// A heartbeat on its own open channel, with the errors it reports.
struct Beat
{
    std::shared_ptr<FakeWebSocketChannel> channel = openChannel();
    std::unique_ptr<WebSocketHeartbeat> heartbeat = std::make_unique<WebSocketHeartbeat>(heartbeatTimings());
    QStringList errors;

    void start()
    {
        heartbeat->startHeartbeat(channel, [this](const QVariant &error) { errors.append(error.toString()); });
    }
    int pings() const { return int(channel->sent().count(QString::fromLatin1(WebSocketHeartbeat::kPingFrame))); }
};
} // namespace

// The heartbeat: a plain ping every interval, and a timeout only when pings
// could not be written for the deadline and no pong answered the last one.
// Where a test shows that something does not happen, a second heartbeat on
// the same timings shows that it would have by then.
class TestWebSocketHeartbeat : public QObject
{
    Q_OBJECT

private slots:
    void pingsEveryIntervalWithoutWaitingForPongs();
    void pongAfterTheLastPingLetsTheDeadlinePass();
    void writeFailureIsReported();
    void startOnANewChannelMovesOver();
    void cleanupThenStartRevives();
};

void TestWebSocketHeartbeat::pingsEveryIntervalWithoutWaitingForPongs()
{
    Beat steady;
    Beat stalled; // the server has sent a close frame, the socket never ends
    QElapsedTimer elapsed;
    elapsed.start();
    steady.start();
    stalled.start();

    // However late the event loop gets here, nothing pings between this read and the close frame.
    QTRY_VERIFY(stalled.pings() >= 1);
    const int pingsBeforeClose = stalled.pings();
    stalled.channel->receiveServerClose(1001);
    QTRY_COMPARE(stalled.errors.size(), 1);
    static const QRegularExpression timeout(u"^Heartbeat timeout after (\\d+)ms$"_s);
    const auto match = timeout.match(stalled.errors[0]);
    QVERIFY2(match.hasMatch(), qPrintable(stalled.errors[0]));
    QVERIFY(match.captured(1).toLongLong() >= heartbeatTimings().heartbeatDeadline.count());
    QCOMPARE(stalled.pings(), pingsBeforeClose); // ticks after the close frame skip
    QVERIFY(!stalled.heartbeat->isRunning());

    // Well past the deadline, and not one pong: no timeout while pings go out.
    QTRY_VERIFY(steady.pings() >= 6);
    QVERIFY(elapsed.elapsed() >= 6 * heartbeatTimings().heartbeatInterval.count());
    QVERIFY(steady.errors.isEmpty());
    QCOMPARE(steady.channel->sent().size(), steady.pings());
    QVERIFY(steady.heartbeat->isRunning());
}

void TestWebSocketHeartbeat::pongAfterTheLastPingLetsTheDeadlinePass()
{
    Beat answered;
    Beat silent;
    Beat clock;
    answered.start();
    silent.start();
    clock.start();
    QTRY_VERIFY(answered.pings() >= 1 && silent.pings() >= 1);
    answered.channel->receiveServerClose(1001);
    silent.channel->receiveServerClose(1001);
    answered.heartbeat->handlePong();

    QTRY_COMPARE(silent.errors.size(), 1);
    // Two more intervals cover the few milliseconds between the two heartbeats' last pings.
    const int ticks = clock.pings();
    QTRY_VERIFY(clock.pings() >= ticks + 2);
    QVERIFY(answered.errors.isEmpty());
    QVERIFY(answered.heartbeat->isRunning());
}

void TestWebSocketHeartbeat::writeFailureIsReported()
{
    Beat beat;
    beat.channel->failWrites(u"socket gone"_s);
    beat.start();
    QTRY_VERIFY(!beat.errors.isEmpty());
    QCOMPARE(beat.errors[0], u"socket gone"_s);
}

void TestWebSocketHeartbeat::startOnANewChannelMovesOver()
{
    // A reconnect hands the running heartbeat the new socket.
    Beat beat;
    beat.start();
    const auto next = openChannel();
    beat.heartbeat->startHeartbeat(next, [](const QVariant &) {});

    QTRY_VERIFY(next->sent().size() >= 2);
    QCOMPARE(beat.pings(), 0);
}

void TestWebSocketHeartbeat::cleanupThenStartRevives()
{
    Beat beat;
    Beat witness;
    beat.start();
    witness.start();
    QTRY_VERIFY(beat.pings() >= 1);
    beat.heartbeat->cleanup();
    QVERIFY(beat.heartbeat->isDisposed());
    QVERIFY(!beat.heartbeat->isRunning());
    const int pingsBeforeCleanup = beat.pings();
    const int witnessAtCleanup = witness.pings();
    QTRY_VERIFY(witness.pings() >= witnessAtCleanup + 3);
    QCOMPARE(beat.pings(), pingsBeforeCleanup);

    beat.start();
    QVERIFY(!beat.heartbeat->isDisposed());
    QVERIFY(beat.heartbeat->isRunning());
    QTRY_VERIFY(beat.pings() >= pingsBeforeCleanup + 2);
}

BREVANT_TEST_GUILESS_MAIN(TestWebSocketHeartbeat)
#include "tst_websocket_heartbeat.moc"
