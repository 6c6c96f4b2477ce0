/*
 * Runs WebSocketConnection over its own default channels against the endpoint of a
 * WebSocketSession and compares what the two sides saw. init() starts a new session for each test,
 * and makeConnection() ties a connection to that session's services. Tests tell the endpoint to
 * stall or drop, then read its handshakes and clients. The connections are locals of the tests, so
 * they are gone before cleanup() destroys the session they use.
 */
#include "coarse_timer.h"
#include "core/api/api_service.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/device_service.h"
#include "core/utils/websocket/websocket_channel.h"
#include "core/utils/websocket/websocket_connection.h"
#include "failing_storage_service.h"
#include "fake_brevant_server.h"
#include "fake_websocket_callbacks.h"
#include "fake_websocket_endpoint.h"
#include "memory_secure_store.h"
#include "run_task.h"
#include "server_crypto.h"
#include "test_registry.h"
#include "websocket_session.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString kServerUserId = u"u1001"_s;
// Not URL-safe on purpose: the query must still carry it whole.
const QString kServerToken = u"tok-s3cret&userId=intruder=1"_s;

// The 400 ms readyTimeout limits successful handshakes too, so lowering it can fail the tests that
// expect a connection. lockTimeout is not set and keeps its default.
WebSocketTimings serverTimings()
{
    WebSocketTimings timings;
    timings.readyTimeout = 400ms;
    timings.closeTimeout = 500ms;
    timings.reconnectPause = 100ms;
    return timings;
}
} // namespace

// The connection over real sockets against the fake server's WebSocket
// endpoint: a stalled handshake, a second connect, the old socket closed
// before the next opens, and how drops come back to the client. What the
// session makes of refusals and drops is the service's test.
class TestWebSocketConnectionServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stalledHandshakeTimesOut();
    void secondConnectWhileConnectingDoesNothing();
    void reconnectClosesTheOldSocketFirst();
    void serverDrop_data();
    void serverDrop();

private:
    std::unique_ptr<WebSocketConnection> makeConnection(WebSocketTimings timings = serverTimings());
    void connectNow(WebSocketConnection &connection, FakeWebSocketCallbacks &callbacks);

    std::unique_ptr<WebSocketSession> m_session;
};

void TestWebSocketConnectionServer::init()
{
    m_session = std::make_unique<WebSocketSession>();
    QVERIFY(m_session->start(kServerToken, kServerUserId));
}

void TestWebSocketConnectionServer::cleanup()
{
    m_session.reset();
}

// No channel factory is passed, unlike in the tests with fake channels, so the connection makes
// its own channels.
std::unique_ptr<WebSocketConnection> TestWebSocketConnectionServer::makeConnection(WebSocketTimings timings)
{
    return std::make_unique<WebSocketConnection>(m_session->api, m_session->device, timings);
}

// A failed QVERIFY2 returns from this helper only, so callers must check
// QTest::currentTestFailed() before they go on. errors.value(0) yields an empty text, not an
// out-of-range access, when no error was reported.
void TestWebSocketConnectionServer::connectNow(WebSocketConnection &connection, FakeWebSocketCallbacks &callbacks)
{
    runTask(connection.connect(callbacks.config(kServerUserId, kServerToken)));
    QVERIFY2(connection.isConnected(), qPrintable(callbacks.errors.value(0).toString()));
}

void TestWebSocketConnectionServer::stalledHandshakeTimesOut()
{
    // Must be set before connect(), as the endpoint decides on the handshake when it arrives.
    m_session->endpoint.stallHandshakes();
    const auto connection = makeConnection();
    FakeWebSocketCallbacks callbacks;
    QElapsedTimer elapsed;
    elapsed.start();

    runTask(connection->connect(callbacks.config(kServerUserId, kServerToken)));

    // The limit runs on a coarse timer, which may fire up to 5 % early.
    QVERIFY(elapsed.elapsed() >= earliestCoarseFiring(serverTimings().readyTimeout));
    QCOMPARE(callbacks.errors, QVariantList{u"Connection timeout"_s});
    // One handshake only: the connection does not try again by itself after the timeout.
    QCOMPARE(m_session->endpoint.handshakes().size(), 1);
    QCOMPARE(m_session->endpoint.handshakes()[0].outcome, FakeWebSocketHandshake::Outcome::stalled);
    QVERIFY(!connection->isConnecting());
}

void TestWebSocketConnectionServer::secondConnectWhileConnectingDoesNothing()
{
    m_session->endpoint.stallHandshakes();
    const auto connection = makeConnection();
    FakeWebSocketCallbacks first;
    FakeWebSocketCallbacks second;
    auto firstTask = connection->connect(first.config(kServerUserId, kServerToken));
    // The second connect has to return within the first one's 400 ms readyTimeout, or
    // isConnecting() below would already be false.
    runTask(connection->connect(second.config(kServerUserId, kServerToken)));

    QVERIFY(second.events.isEmpty());
    QVERIFY(connection->isConnecting());
    // Lets the first connect run into its timeout, so the count below covers the whole attempt.
    runTask(std::move(firstTask));
    QCOMPARE(m_session->endpoint.handshakes().size(), 1);
}

void TestWebSocketConnectionServer::reconnectClosesTheOldSocketFirst()
{
    const auto connection = makeConnection();
    FakeWebSocketCallbacks callbacks;
    connectNow(*connection, callbacks);
    if (QTest::currentTestFailed()) return;
    connectNow(*connection, callbacks);
    if (QTest::currentTestFailed()) return;

    QCOMPARE(m_session->endpoint.handshakes().size(), 2);
    QCOMPARE(m_session->endpoint.clients().size(), 2);
    const FakeWebSocketClient &old = m_session->endpoint.clients()[0];
    // The endpoint may notice the close a little after connect() has returned, hence the wait.
    QTRY_VERIFY(!old.open);
    QCOMPARE(old.closeCode, 1000);
    QCOMPARE(old.closeReason, u"Normal closure"_s);
    // Both times come from the endpoint. Equal values pass, since the two events can fall in the
    // same millisecond.
    QVERIFY(old.closedAtMs <= m_session->endpoint.handshakes()[1].receivedAtMs);
    QCOMPARE(m_session->endpoint.openConnectionCount(), 1);
}

void TestWebSocketConnectionServer::serverDrop_data()
{
    QTest::addColumn<bool>("withCloseFrame");
    QTest::newRow("close frame 1001") << true;
    QTest::newRow("connection cut") << false;
}

void TestWebSocketConnectionServer::serverDrop()
{
    QFETCH(bool, withCloseFrame);
    const auto connection = makeConnection();
    FakeWebSocketCallbacks callbacks;
    connectNow(*connection, callbacks);
    if (QTest::currentTestFailed()) return;
    // Holding the channel here keeps it alive for the checks below, even if the connection
    // releases it after the drop.
    const std::shared_ptr<WebSocketChannel> channel = connection->channel();
    // Connected before the drop, so that an error signalled during it is counted.
    QSignalSpy errors(channel.get(), &WebSocketChannel::errorOccurred);

    m_session->endpoint.dropConnections(withCloseFrame, 1001, u"going away"_s);
    QTRY_VERIFY(channel->isFinished());

    // Only a close frame gives the server's close code, which the heartbeat looks at.
    QCOMPARE(channel->closeCode(), withCloseFrame ? std::optional<int>(1001) : std::nullopt);
    if (!withCloseFrame) QVERIFY(!errors.isEmpty());
    // Writing to a finished channel has to throw rather than lose the text silently.
    QVERIFY_THROWS_EXCEPTION(std::exception, channel->sendText(u"{}"_s));
}

BREVANT_TEST_GUILESS_MAIN(TestWebSocketConnectionServer)
#include "tst_websocket_connection_server.moc"
