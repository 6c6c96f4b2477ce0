#include "core/api/api_service.h"
#include "core/models/message_model.h"
#include "core/utils/clock.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/device_service.h"
#include "core/utils/websocket/connectivity_source.h"
#include "core/utils/websocket/lock_error.h"
#include "core/utils/websocket/websocket_service.h"
#include "core/utils/websocket/websocket_stream_controller.h"
#include "failing_storage_service.h"
#include "fake_brevant_server.h"
#include "fake_server_frames.h"
#include "fake_websocket_channel.h"
#include "fake_websocket_endpoint.h"
#include "features/webrtc/signal_message.h"
#include "log_capture.h"
#include "memory_secure_store.h"
#include "run_task.h"
#include "server_crypto.h"
#include "test_registry.h"
#include "websocket_session.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString kUserId = u"u1001"_s;
const QString kToken = u"tok-s3cret"_s;

class FakeConnectivity final : public ConnectivitySource
{
    Q_OBJECT
public:
    QCoro::Task<QList<ConnectivityKind>> checkConnectivity() override { co_return m_kinds; }
    void change(const QList<ConnectivityKind> &kinds)
    {
        m_kinds = kinds;
        emit connectivityChanged(kinds);
    }

private:
    QList<ConnectivityKind> m_kinds{ConnectivityKind::wifi};
};

WebSocketServiceTimings fastTimings()
{
    WebSocketServiceTimings timings;
    timings.transport.readyTimeout = 1000ms;
    timings.transport.closeTimeout = 500ms;
    timings.transport.reconnectPause = 50ms;
    timings.transport.reconnectFirstDelay = 40ms;
    timings.transport.reconnectBaseDelay = 200ms;
    timings.transport.networkDebounce = 20ms;
    timings.queueDrainDelay = 150ms;
    timings.notifyDebounce = 20ms;
    return timings;
}

QJsonObject viewFrame(int n)
{
    QJsonObject data;
    data.insert(u"conversationId"_s, u"c%1"_s.arg(n));
    data.insert(u"active"_s, true);
    QJsonObject frame;
    frame.insert(u"type"_s, u"conversationView"_s);
    frame.insert(u"data"_s, data);
    return frame;
}

// Every event of the streams it watches, as "stream:detail", in arrival order.
struct StreamLog
{
    void watch(WebSocketStreamController *stream, const QString &name)
    {
        QObject::connect(stream, &WebSocketStreamController::eventAdded, [this, name](const QVariant &event) {
            QString detail;
            if (event.canConvert<MessageModel>())
                detail = event.value<MessageModel>().objectId;
            else if (event.canConvert<SignalMessage>())
                detail = signalTypeName(event.value<SignalMessage>().type);
            else if (event.typeId() == QMetaType::Bool)
                detail = event.toBool() ? u"true"_s : u"false"_s;
            else if (event.typeId() == QMetaType::QVariantMap)
                detail = event.toMap().value(u"type"_s).toString();
            else if (event.typeId() == QMetaType::QJsonObject)
                detail = event.toJsonObject().value(u"tempMessageId"_s).toString();
            else
                detail = event.toString();
            events.append(name + u':' + detail);
        });
    }
    QStringList events;
};
} // namespace

// The WebSocket service against the fake server over real sockets (and over
// a hand-driven channel where a socket must hang): connect order, the receive
// pipeline, the session's refusals, network and lifecycle reactions, and
// that a signed-out session stays out.
class TestWebSocketService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaults();
    void pingFirstThenQueuedFramesInOrder();
    void receivePipeline_data();
    void receivePipeline();
    void plainBeforeKeysReachesTheRouterWhole();
    void serverEvents_data();
    void serverEvents();
    void refusedHandshakeSignsOutWithoutRetry();
    void serverDropReconnects();
    void networkTypeChangeForcesReconnect();
    void resumeWhileConnectedSendsForegroundStatus();
    void resumeWhileDownReconnectsWithTheRestClientsSession();
    void sameCredentialsWhileConnectedDoNothing();
    void scheduledAttemptAfterSignOutOnlyLogs();
    void disconnectLockTimeoutStillEndsTheSession();
    void disposeTwiceIsSafe();

private:
    std::unique_ptr<WebSocketService> makeService(WebSocketService::ChannelFactory factory = {},
                                                  WebSocketServiceTimings timings = fastTimings());
    void connectNow(WebSocketService &service);
    // Opens hand-driven channels, the newest last.
    WebSocketService::ChannelFactory fakeChannels();

    std::unique_ptr<WebSocketSession> m_session;
    std::shared_ptr<FakeConnectivity> m_connectivity;
    QList<FakeWebSocketChannel *> m_channels;
};

void TestWebSocketService::init()
{
    m_session = std::make_unique<WebSocketSession>();
    QVERIFY(m_session->start(kToken, kUserId));
    m_connectivity = std::make_shared<FakeConnectivity>();
    m_channels.clear();
}

void TestWebSocketService::cleanup()
{
    m_session.reset();
}

std::unique_ptr<WebSocketService> TestWebSocketService::makeService(WebSocketService::ChannelFactory factory,
                                                                    WebSocketServiceTimings timings)
{
    return std::make_unique<WebSocketService>(WebSocketService::Dependencies{.api = m_session->api,
                                                                             .device = m_session->device,
                                                                             .encryption = m_session->encryption,
                                                                             .timings = timings,
                                                                             .channelFactory = std::move(factory),
                                                                             .connectivity = m_connectivity});
}

void TestWebSocketService::connectNow(WebSocketService &service)
{
    runTask(service.connect(kToken, kUserId));
    QVERIFY(service.isConnected());
}

WebSocketService::ChannelFactory TestWebSocketService::fakeChannels()
{
    return [this] {
        auto *channel = new FakeWebSocketChannel();
        m_channels.append(channel);
        return WebSocketChannel::makeShared(channel, 50ms);
    };
}

void TestWebSocketService::defaults()
{
    const WebSocketServiceTimings timings;
    QCOMPARE(timings.queueDrainDelay, 500ms);
    QCOMPARE(timings.notifyDebounce, 100ms);
    QCOMPARE(timings.transport.lockTimeout, WebSocketTimings().lockTimeout);
    QCOMPARE(timings.transport.heartbeatInterval, WebSocketTimings().heartbeatInterval);
    QCOMPARE(WebSocketService::kStreamCount, 14);
}

void TestWebSocketService::pingFirstThenQueuedFramesInOrder()
{
    const auto service = makeService();
    // Sent while down: kept for the next connection.
    for (int n = 1; n <= 3; ++n)
        runTask(service->sendMessage(viewFrame(n)));
    QCOMPARE(m_session->endpoint.frames().size(), 0);

    connectNow(*service);
    QTRY_COMPARE(m_session->endpoint.frames().size(), 4);
    const QList<FakeWebSocketFrame> frames = m_session->endpoint.frames();
    QCOMPARE(frames[0].text, u"{\"type\":\"ping\"}"_s); // plain, even with keys
    for (int n = 1; n <= 3; ++n) {
        QVERIFY(frames[n].encrypted);
        QCOMPARE(frames[n].decryptError, QString());
        QCOMPARE(frames[n].json(), viewFrame(n));
    }
    const qint64 gap = frames[1].receivedAtMs - frames[0].receivedAtMs;
    QVERIFY2(gap >= fastTimings().queueDrainDelay.count(), qPrintable(u"gap %1 ms"_s.arg(gap)));
}

void TestWebSocketService::receivePipeline_data()
{
    QTest::addColumn<QStringList>("texts"); // sent as they are, one WebSocket message each
    QTest::addColumn<QStringList>("events");

    // Recipes, built in the test with the session's keys: kind:frame names, parts joined by "+".
    QTest::newRow("three objects in one sealed frame, in order")
        << QStringList{u"sealed:m1,invite,m2"_s}
        << QStringList{u"message:m1"_s, u"signal:callInvite"_s, u"message:m2"_s};
    QTest::newRow("a frame that does not open is dropped, the next is routed")
        << QStringList{u"tampered:m1"_s, u"sealed:m2"_s} << QStringList{u"message:m2"_s};
    QTest::newRow("a bad envelope among good ones in one frame")
        << QStringList{u"sealed:m1+tampered:m2+sealed:m3"_s} << QStringList{u"message:m1"_s, u"message:m3"_s};
    QTest::newRow("a broken fragment among sealed ones")
        << QStringList{u"sealed:m1+broken+sealed:m2"_s} << QStringList{u"message:m1"_s, u"message:m2"_s};
    QTest::newRow("a plain object beside a sealed one")
        << QStringList{u"plain:m1+sealed:m2"_s} << QStringList{u"message:m1"_s, u"message:m2"_s};
}

void TestWebSocketService::receivePipeline()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, events);

    const auto service = makeService();
    StreamLog log;
    log.watch(service->onNewMessage(), u"message"_s);
    log.watch(service->onSignalMessage(), u"signal"_s);
    connectNow(*service);

    const qint64 nowMs = now().toMSecsSinceEpoch();
    const auto frameFor = [](const QString &name) {
        if (name == u"invite"_s) return FakeServerFrames::callSignal(u"callInvite"_s, u"u2002"_s, u"s1"_s);
        // Braces and quotes in the text must not cut the frame apart.
        return FakeServerFrames::newMessage(name, u"c1"_s, u"a } { \" \\ b"_s);
    };
    for (const QString &recipe : texts) {
        QString text;
        for (const QString &part : recipe.split(u'+')) {
            const QString kind = part.section(u':', 0, 0);
            const QStringList names = part.section(u':', 1).split(u',', Qt::SkipEmptyParts);
            QList<QJsonObject> frames;
            for (const QString &name : names)
                frames.append(frameFor(name));
            if (kind == u"sealed"_s)
                text += FakeServerFrames::sealedGlued(frames, m_session->keys, nowMs);
            else if (kind == u"tampered"_s)
                text += FakeServerFrames::tamperedEnvelope(frames.value(0), m_session->keys, nowMs);
            else if (kind == u"plain"_s)
                text += FakeServerFrames::glued(frames);
            else
                text += u"{\"type\":broken}"_s;
        }
        m_session->endpoint.sendText(text);
    }
    QTRY_COMPARE(log.events, events);
}

void TestWebSocketService::plainBeforeKeysReachesTheRouterWhole()
{
    runTask(m_session->encryption.clearKeys());
    const auto service = makeService();
    StreamLog log;
    log.watch(service->onNewMessage(), u"message"_s);
    connectNow(*service);

    runTask(service->sendMessage(viewFrame(1)));
    QTRY_COMPARE(m_session->endpoint.framesOfType(u"conversationView"_s).size(), 1);
    QVERIFY(!m_session->endpoint.framesOfType(u"conversationView"_s)[0].encrypted);

    // The router itself splits the glued text.
    m_session->endpoint.sendText(FakeServerFrames::glued({FakeServerFrames::newMessage(u"m1"_s, u"c1"_s, u"{"_s),
                                                          FakeServerFrames::newMessage(u"m2"_s, u"c1"_s, u"}"_s)}));
    QTRY_COMPARE(log.events, (QStringList{u"message:m1"_s, u"message:m2"_s}));
}

void TestWebSocketService::serverEvents_data()
{
    QTest::addColumn<QList<QJsonObject>>("frames");
    QTest::addColumn<bool>("withAuthHandler");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("staysConnected");

    QTest::newRow("kickOut") << QList<QJsonObject>{FakeServerFrames::kickOut()} << true << QStringList{u"kickOut"_s}
                             << true;
    QTest::newRow("passwordReset") << QList<QJsonObject>{FakeServerFrames::passwordReset()} << true
                                   << QStringList{u"passwordReset"_s} << true;
    QTest::newRow("error 401: the authentication handler, socket closed")
        << QList<QJsonObject>{FakeServerFrames::error(401, u"token expired"_s)} << true << QStringList{u"authFailed"_s}
        << false;
    QTest::newRow("error 403 without an authentication handler: kick-out")
        << QList<QJsonObject>{FakeServerFrames::error(403, u"forbidden"_s)} << false << QStringList{u"kickOut"_s}
        << false;
    // Frames are handled in order: when the password reset arrives, the 500 has had its turn.
    QTest::newRow("error 500: nothing") << QList<QJsonObject>{FakeServerFrames::error(500, u"boom"_s),
                                                              FakeServerFrames::passwordReset()}
                                        << true << QStringList{u"passwordReset"_s} << true;
}

void TestWebSocketService::serverEvents()
{
    QFETCH(QList<QJsonObject>, frames);
    QFETCH(bool, withAuthHandler);
    QFETCH(QStringList, calls);
    QFETCH(bool, staysConnected);

    const auto service = makeService();
    QStringList called;
    service->setOnKickOut([&called] { called.append(u"kickOut"_s); });
    service->setOnPasswordReset([&called] { called.append(u"passwordReset"_s); });
    if (withAuthHandler) {
        service->setOnAuthFailed([&called]() -> QCoro::Task<> {
            called.append(u"authFailed"_s);
            co_return;
        });
    }
    StreamLog log;
    log.watch(service->onConnectionError(), u"error"_s);
    connectNow(*service);

    for (const QJsonObject &frame : frames)
        m_session->endpoint.sendFrame(frame);
    QTRY_COMPARE(called, calls);
    if (staysConnected) {
        QVERIFY(service->isConnected());
        return;
    }
    QTRY_COMPARE(m_session->endpoint.openConnectionCount(), 0);
    QVERIFY(!service->isConnected());
    QVERIFY(!service->isReconnecting()); // the shell decides, the transport never retries here
    QTRY_COMPARE(log.events, QStringList{u"error:auth_failed"_s});
    QCOMPARE(m_session->endpoint.handshakes().size(), 1);
}

void TestWebSocketService::refusedHandshakeSignsOutWithoutRetry()
{
    m_session->endpoint.refuseHandshakes(401, "authentication failed");
    const auto service = makeService();
    int kickOuts = 0;
    service->setOnKickOut([&kickOuts] { ++kickOuts; });
    runTask(service->connect(kToken, kUserId));
    QTRY_COMPARE(kickOuts, 1);
    QVERIFY(!service->isReconnecting());
    QCOMPARE(m_session->endpoint.handshakes().size(), 1);
}

void TestWebSocketService::serverDropReconnects()
{
    const auto service = makeService();
    connectNow(*service);
    m_session->endpoint.dropConnections(false);
    QTRY_COMPARE(m_session->endpoint.handshakes().size(), 2);
    QTRY_VERIFY(service->isConnected());
    QVERIFY(!service->isReconnecting());
}

void TestWebSocketService::networkTypeChangeForcesReconnect()
{
    const auto service = makeService();
    connectNow(*service);
    // The monitor reads its first state asynchronously; only changes after it count.
    QTRY_COMPARE(m_session->endpoint.openConnectionCount(), 1);
    m_connectivity->change({ConnectivityKind::ethernet});
    QTRY_COMPARE(m_session->endpoint.handshakes().size(), 2);
    QTRY_VERIFY(service->isConnected());
    QTRY_COMPARE(m_session->endpoint.openConnectionCount(), 1);
    QVERIFY(!m_session->endpoint.clients()[0].open);
}

void TestWebSocketService::resumeWhileConnectedSendsForegroundStatus()
{
    const auto service = makeService();
    connectNow(*service);
    service->handleApplicationStateChanged(Qt::ApplicationInactive); // nothing in any other state
    service->handleApplicationStateChanged(Qt::ApplicationActive);
    QTRY_COMPARE(m_session->endpoint.framesOfType(u"clientStatus"_s).size(), 1);
    const FakeWebSocketFrame status = m_session->endpoint.framesOfType(u"clientStatus"_s)[0];
    QVERIFY(!status.encrypted);
    QCOMPARE(status.text, u"{\"type\":\"clientStatus\",\"data\":{\"status\":\"foreground\"}}"_s);
    QCOMPARE(m_session->endpoint.handshakes().size(), 1);
}

void TestWebSocketService::resumeWhileDownReconnectsWithTheRestClientsSession()
{
    const auto service = makeService();
    runTask(m_session->api.setToken(kToken, kUserId, m_session->device.getDeviceId()));
    service->handleApplicationStateChanged(Qt::ApplicationActive);
    QTRY_VERIFY(service->isConnected());
    QCOMPARE(service->userId(), kUserId);
    QCOMPARE(m_session->endpoint.handshakes().size(), 1);
    QCOMPARE(m_session->endpoint.framesOfType(u"clientStatus"_s).size(), 0); // only sent on a live socket
}

void TestWebSocketService::sameCredentialsWhileConnectedDoNothing()
{
    const auto service = makeService();
    connectNow(*service);
    runTask(service->connect(kToken, kUserId));
    QCOMPARE(m_session->endpoint.handshakes().size(), 1);
    QVERIFY(service->isConnected());
}

void TestWebSocketService::scheduledAttemptAfterSignOutOnlyLogs()
{
    WebSocketServiceTimings timings = fastTimings();
    timings.transport.reconnectFirstDelay = 400ms;
    timings.transport.closeTimeout = 2000ms; // the disconnect's close outlasts the pending attempt
    const auto service = makeService(fakeChannels(), timings);
    LogCapture log;

    // A refused handshake schedules an attempt...
    QCoro::Task<> first = service->connect(kToken, kUserId);
    QTRY_COMPARE(m_channels.size(), 1);
    m_channels[0]->refuseHandshake(u"connection refused"_s);
    runTask(std::move(first));
    QTRY_VERIFY(service->isReconnecting());

    // ...and a sign-out starts while another socket is still opening and will not close.
    QCoro::Task<> second = service->connect(kToken, kUserId);
    QTRY_COMPARE(m_channels.size(), 2);
    m_channels[1]->endsOnClose = false;
    QCoro::Task<> signOut = service->disconnect();

    QTRY_VERIFY(log.contains(u"reconnect cancelled: credentials cleared during reconnect wait"_s));
    QCOMPARE(m_channels.size(), 2); // the attempt opened nothing
    m_channels[1]->end();
    runTask(std::move(signOut));
    runTask(std::move(second));
    QCOMPARE(service->userId(), QString());
    QVERIFY(!service->isReconnecting());
    QCOMPARE(m_channels.size(), 2);
}

void TestWebSocketService::disconnectLockTimeoutStillEndsTheSession()
{
    WebSocketServiceTimings timings = fastTimings();
    timings.transport.lockTimeout = 100ms;
    timings.transport.closeTimeout = 1500ms;
    const auto service = makeService(fakeChannels(), timings);
    LogCapture log;

    QCoro::Task<> opening = service->connect(kToken, kUserId);
    QTRY_COMPARE(m_channels.size(), 1);
    m_channels[0]->acceptHandshake();
    runTask(std::move(opening));
    QVERIFY(service->isConnected());
    QTRY_VERIFY(service->isHeartbeatRunning());

    // A manual reconnect holds the connection's lock while the socket takes its time to close.
    m_channels[0]->endsOnClose = false;
    QCoro::Task<> reconnecting = service->reconnect();
    QTRY_VERIFY(!m_channels[0]->closeCalls().isEmpty());

    bool timedOut = false;
    try {
        runTask(service->disconnect());
    } catch (const LockError &error) {
        timedOut = error.reason() == LockError::Reason::timeout;
    }
    QVERIFY(timedOut);
    // The session is over on this side all the same.
    QCOMPARE(service->userId(), QString());
    QVERIFY(!service->isReconnecting());
    QTRY_VERIFY(!service->isHeartbeatRunning());

    // The reconnect that held the lock finds no session to bring back.
    m_channels[0]->end();
    runTask(std::move(reconnecting));
    QCOMPARE(m_channels.size(), 1);
    QVERIFY(!service->isConnected());
    QVERIFY(log.contains(u"reconnect cancelled: credentials cleared during reconnect wait"_s));
}

void TestWebSocketService::disposeTwiceIsSafe()
{
    const auto service = makeService();
    StreamLog log;
    log.watch(service->onConnectionStatus(), u"status"_s);
    connectNow(*service);
    QTRY_VERIFY(log.events.contains(u"status:true"_s));
    QSignalSpy closed(service->onConnectionStatus(), &WebSocketStreamController::closed);

    service->dispose();
    service->dispose();
    QTRY_COMPARE(m_session->endpoint.openConnectionCount(), 0);
    QCOMPARE(m_session->endpoint.clients()[0].closeCode, std::optional<int>(1000));
    QCOMPARE(closed.count(), 1);
    QVERIFY(service->onConnectionStatus()->isClosed());
    QCOMPARE(service->userId(), QString());
    QVERIFY(!service->isReconnecting());
}

BREVANT_TEST_MAIN(TestWebSocketService)
#include "tst_websocket_service.moc"
