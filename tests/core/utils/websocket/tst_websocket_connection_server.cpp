#include "core/api/api_service.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/device_service.h"
#include "core/utils/json_text.h"
#include "core/utils/websocket/websocket_channel.h"
#include "core/utils/websocket/websocket_connection.h"
#include "core/utils/websocket/websocket_heartbeat.h"
#include "core/utils/websocket/websocket_reconnect.h"
#include "failing_storage_service.h"
#include "fake_brevant_server.h"
#include "fake_websocket_callbacks.h"
#include "fake_websocket_endpoint.h"
#include "log_capture.h"
#include "memory_secure_store.h"
#include "run_task.h"
#include "server_crypto.h"
#include "test_registry.h"
#include "websocket_session.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString kUserId = u"u1001"_s;
// Not URL-safe on purpose: the query must still carry it whole.
const QString kToken = u"tok-s3cret&userId=intruder=1"_s;

WebSocketTimings fastTimings()
{
    WebSocketTimings timings;
    timings.readyTimeout = 400ms;
    timings.closeTimeout = 500ms;
    timings.reconnectPause = 100ms;
    // The reconnect delays at a fifth of their real size.
    timings.reconnectFirstDelay = 40ms;
    timings.reconnectBaseDelay = 200ms;
    return timings;
}

} // namespace

// The connection over real sockets against the fake server's WebSocket
// endpoint: what the server sees of the handshake and the frames, and how
// refusals, stalls and drops come back to the client.
class TestWebSocketConnectionServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectThenPlainPing();
    void stalledHandshakeTimesOut();
    void refusedCredentials_data();
    void refusedCredentials();
    void serverErrorsReconnectWithinTheDelayTable();
    void secondConnectWhileConnectingDoesNothing();
    void reconnectClosesTheOldSocketFirst();
    void serverDrop_data();
    void serverDrop();

private:
    std::unique_ptr<WebSocketConnection> makeConnection(WebSocketTimings timings = fastTimings());
    void connectNow(WebSocketConnection &connection, FakeWebSocketCallbacks &callbacks);

    std::unique_ptr<WebSocketSession> m_session;
};

void TestWebSocketConnectionServer::init()
{
    m_session = std::make_unique<WebSocketSession>();
    QVERIFY(m_session->start(kToken, kUserId));
}

void TestWebSocketConnectionServer::cleanup()
{
    m_session.reset();
}

std::unique_ptr<WebSocketConnection> TestWebSocketConnectionServer::makeConnection(WebSocketTimings timings)
{
    return std::make_unique<WebSocketConnection>(m_session->api, m_session->device, timings);
}

void TestWebSocketConnectionServer::connectNow(WebSocketConnection &connection, FakeWebSocketCallbacks &callbacks)
{
    runTask(connection.connect(callbacks.config(kUserId, kToken)));
    QVERIFY2(connection.isConnected(), qPrintable(callbacks.errors.value(0).toString()));
}

void TestWebSocketConnectionServer::connectThenPlainPing()
{
    const auto connection = makeConnection();
    FakeWebSocketCallbacks callbacks;
    connectNow(*connection, callbacks);
    if (QTest::currentTestFailed()) return;

    // The server found the session from the query's decoded values.
    QCOMPARE(m_session->endpoint.clients().size(), 1);
    const FakeWebSocketClient &client = m_session->endpoint.clients()[0];
    QCOMPARE(client.session.token, kToken);
    QCOMPARE(client.platform, u"windows"_s);
    const QUrlQuery &query = m_session->endpoint.handshakes()[0].query;
    QCOMPARE(query.allQueryItemValues(u"userId"_s, QUrl::FullyDecoded), QStringList{kUserId});

    QSignalSpy received(connection->channel().get(), &WebSocketChannel::textMessageReceived);
    connection->channel()->sendText(QString::fromLatin1(WebSocketHeartbeat::kPingFrame));
    const QString sealed = *m_session->encryption.encryptWebSocketMessage(u"{\"type\":\"conversationView\"}"_s);
    connection->channel()->sendText(sealed);

    QTRY_COMPARE(m_session->endpoint.frames().size(), 2);
    const FakeWebSocketFrame ping = m_session->endpoint.frames()[0];
    QVERIFY(!ping.encrypted);
    QCOMPARE(ping.text, u"{\"type\":\"ping\"}"_s);
    const FakeWebSocketFrame view = m_session->endpoint.frames()[1];
    QVERIFY(view.encrypted);
    QCOMPARE(view.decryptError, QString());
    QCOMPARE(view.type(), u"conversationView"_s);
    QVERIFY(view.receivedAtMs >= ping.receivedAtMs);

    // The pong comes back sealed with the session's keys.
    QTRY_COMPARE(received.size(), 1);
    const QJsonObject envelope = JsonText::parse(received[0][0].toString().toUtf8()).value().toObject();
    const auto opened = m_session->encryption.decryptResponse(envelope);
    QVERIFY(opened);
    QCOMPARE(opened->toObject(), (QJsonObject{{u"type"_s, u"pong"_s}}));
}

void TestWebSocketConnectionServer::stalledHandshakeTimesOut()
{
    m_session->endpoint.stallHandshakes();
    const auto connection = makeConnection();
    FakeWebSocketCallbacks callbacks;
    QElapsedTimer elapsed;
    elapsed.start();

    runTask(connection->connect(callbacks.config(kUserId, kToken)));

    // The limit runs on a coarse timer, which may fire up to 5 % early.
    QVERIFY(elapsed.elapsed() >= fastTimings().readyTimeout.count() * 95 / 100);
    QCOMPARE(callbacks.errors, QVariantList{u"Connection timeout"_s});
    QCOMPARE(m_session->endpoint.handshakes().size(), 1);
    QCOMPARE(m_session->endpoint.handshakes()[0].outcome, FakeWebSocketHandshake::Outcome::stalled);
    QVERIFY(!connection->isConnecting());
}

void TestWebSocketConnectionServer::refusedCredentials_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("authFailed");

    // Qt hands the reason phrase over as Latin-1; the UTF-8 texts must still match.
    QTest::newRow("401 认证失败") << 401 << QByteArray("认证失败") << true;
    QTest::newRow("401 authentication failed") << 401 << QByteArray("authentication failed") << true;
    QTest::newRow("403 Invalid device") << 403 << QByteArray("Invalid device") << true;
    QTest::newRow("401 User not found") << 401 << QByteArray("User not found") << true;
    QTest::newRow("403 Device disabled") << 403 << QByteArray("Device disabled") << true;
    QTest::newRow("500 服务器错误") << 500 << QByteArray("服务器错误") << false;
}

void TestWebSocketConnectionServer::refusedCredentials()
{
    QFETCH(int, status);
    QFETCH(QByteArray, text);
    QFETCH(bool, authFailed);
    m_session->endpoint.refuseHandshakes(status, text);
    const auto connection = makeConnection();
    WebSocketReconnect reconnect(fastTimings());
    FakeWebSocketCallbacks callbacks;
    WebSocketConnectionConfig config = callbacks.config(kUserId, kToken);
    const auto record = config.onError;
    // What the transport's service does with the error: reconnect unless the credentials were refused.
    config.onError = [&](const QVariant &error) {
        record(error);
        if (!FakeWebSocketCallbacks::isAuthFailure(error))
            reconnect.scheduleReconnect({}, {}, []() -> QCoro::Task<> { co_return; });
    };
    LogCapture log;

    runTask(connection->connect(config));

    QCOMPARE(callbacks.errors.size(), 1);
    const QVariant error = callbacks.errors[0];
    QCOMPARE(FakeWebSocketCallbacks::isAuthFailure(error), authFailed);
    if (authFailed) {
        QCOMPARE(error.toMap().value(u"message"_s).toString(), u"Authentication failed, please login again"_s);
        QVERIFY(!reconnect.isReconnecting());
    } else {
        QVERIFY2(error.toString().contains(QString::number(status)) &&
                     error.toString().contains(QString::fromUtf8(text)),
                 qPrintable(error.toString()));
        QVERIFY(reconnect.isReconnecting());
    }
    QCOMPARE(m_session->endpoint.handshakes().size(), 1);
    QVERIFY(!log.joined().contains(u"s3cret"_s));
}

void TestWebSocketConnectionServer::serverErrorsReconnectWithinTheDelayTable()
{
    m_session->endpoint.refuseHandshakes(500, "Internal Server Error");
    const auto timings = fastTimings();
    const auto connection = makeConnection(timings);
    WebSocketReconnect reconnect(timings);
    FakeWebSocketCallbacks callbacks;
    WebSocketConnectionConfig config = callbacks.config(kUserId, kToken);
    const auto record = config.onError;
    bool gaveUp = false;
    // The service's error path: every failed attempt asks for the next one.
    config.onError = [&](const QVariant &error) {
        record(error);
        reconnect.scheduleReconnect([&] { gaveUp = true; }, {}, [&] { return connection->connect(config); });
    };

    runTask(connection->connect(config));
    QTRY_VERIFY_WITH_TIMEOUT(gaveUp, 15000);

    const auto &handshakes = m_session->endpoint.handshakes();
    QCOMPARE(handshakes.size(), 1 + WebSocketReconnect::kMaxAttempts);
    QCOMPARE(callbacks.errors.size(), 1 + WebSocketReconnect::kMaxAttempts);
    QVERIFY(!reconnect.isReconnecting());
    // Each gap holds the attempt's delay plus one loopback refusal.
    constexpr qint64 kRoundTripSlackMs = 150;
    for (int attempt = 1; attempt <= WebSocketReconnect::kMaxAttempts; ++attempt) {
        const qint64 gap = handshakes[attempt].receivedAtMs - handshakes[attempt - 1].receivedAtMs;
        const qint64 lowest = WebSocketReconnect::reconnectDelay(attempt, 0.0, timings).count();
        const qint64 highest = WebSocketReconnect::reconnectDelay(attempt, 0.999999, timings).count();
        QVERIFY2(gap >= lowest && gap <= highest + kRoundTripSlackMs,
                 qPrintable(u"attempt %1: %2 ms, table %3..%4 ms"_s.arg(attempt).arg(gap).arg(lowest).arg(highest)));
    }
}

void TestWebSocketConnectionServer::secondConnectWhileConnectingDoesNothing()
{
    m_session->endpoint.stallHandshakes();
    const auto connection = makeConnection();
    FakeWebSocketCallbacks first;
    FakeWebSocketCallbacks second;
    auto firstTask = connection->connect(first.config(kUserId, kToken));
    runTask(connection->connect(second.config(kUserId, kToken)));

    QVERIFY(second.events.isEmpty());
    QVERIFY(connection->isConnecting());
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
    QTRY_VERIFY(!old.open);
    QCOMPARE(old.closeCode, 1000);
    QCOMPARE(old.closeReason, u"Normal closure"_s);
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
    const std::shared_ptr<WebSocketChannel> channel = connection->channel();
    QSignalSpy errors(channel.get(), &WebSocketChannel::errorOccurred);

    m_session->endpoint.dropConnections(withCloseFrame, 1001, u"going away"_s);
    QTRY_VERIFY(channel->isFinished());

    // Only a close frame gives the server's close code, which the heartbeat looks at.
    QCOMPARE(channel->closeCode(), withCloseFrame ? std::optional<int>(1001) : std::nullopt);
    if (!withCloseFrame) QVERIFY(!errors.isEmpty());
    QVERIFY_THROWS_EXCEPTION(std::exception, channel->sendText(u"{}"_s));
}

BREVANT_TEST_GUILESS_MAIN(TestWebSocketConnectionServer)
#include "tst_websocket_connection_server.moc"
