/*
 * Takes WebSocketService through whole connections and reads the result from both ends:
 * handshakes, frames and close codes on the server side, state, streams and log lines on the
 * client side. init() builds a new session and network source for each test, makeService() wires a
 * service to them, and connectNow() or connectOverFakeChannel() brings it up. Work goes on in the
 * event loop, so outcomes are awaited, and checks that nothing happened follow an event that would
 * have come later. A service is local to its test and is gone before cleanup() drops the session.
 */
#include "coarse_timer.h"
#include "core/api/api_service.h"
#include "core/models/message_model.h"
#include "core/utils/clock.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/device_service.h"
#include "core/utils/websocket/connectivity_source.h"
#include "core/utils/websocket/lock_error.h"
#include "core/utils/websocket/websocket_heartbeat.h"
#include "core/utils/websocket/websocket_message_queue.h"
#include "core/utils/websocket/websocket_reconnect.h"
#include "core/utils/websocket/websocket_service.h"
#include "core/utils/websocket/websocket_stream_controller.h"
#include "failing_storage_service.h"
#include "fake_brevant_server.h"
#include "fake_connectivity.h"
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

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString kServiceUserId = u"u1001"_s;
// Not URL-safe on purpose: the query must still carry it whole.
const QString kServiceToken = u"tok-s3cret&userId=intruder=1"_s;

// With these values the five reconnect attempts wait 40, 200, 400, 800 and 1600 ms, 3040 ms
// together and at most half as much again with jitter. The lock timeout and heartbeat interval
// keep their defaults, so tests that depend on them set their own.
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

// Reconnect delays short enough to run the whole chain of attempts.
WebSocketServiceTimings quickRetries()
{
    WebSocketServiceTimings timings = fastTimings();
    // The five waits become 10, 20, 40, 80 and 160 ms, 310 ms in all before jitter, which fits
    // well within the default QTRY timeout.
    timings.transport.reconnectFirstDelay = 10ms;
    timings.transport.reconnectBaseDelay = 20ms;
    return timings;
}

// Carries a tempMessageId, the handle by which a test follows one message: the queue is asked
// about it, and the server's messageSent frame names it again.
QJsonObject chatFrame(const QString &tempMessageId)
{
    QJsonObject data{{u"tempMessageId"_s, tempMessageId},
                     {u"conversationId"_s, u"sc_u1001_u2002"_s},
                     {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"hi"_s}}}};
    return QJsonObject{{u"type"_s, u"newMessage"_s}, {u"userId"_s, kServiceUserId}, {u"data"_s, data}};
}

// Has no tempMessageId. The number goes into conversationId, so 1 gives "c1" and the order of
// several frames can be read from their content.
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
            // Picks the one field that identifies the event, so a message with objectId m1 on a
            // stream watched as "message" becomes "message:m1". Types without a branch of their
            // own, such as plain error strings, fall through to toString().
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
    void framesSentOnAcceptReachTheirHandlers();
    void receivePipeline_data();
    void receivePipeline();
    void plainBeforeKeysReachesTheRouterWhole();
    void serverEvents_data();
    void serverEvents();
    void acknowledgementEndsTheWait();
    void failedSendIsQueuedForTheNextSocket();
    void socketKeyIsTheSignInDescriptionsKey();

    void refusedHandshake_data();
    void refusedHandshake();
    void serverErrorsRetryWithinTheDelayTableThenGiveUp();
    void acceptThenDropMeetsTheAttemptLimit_data();
    void acceptThenDropMeetsTheAttemptLimit();
    void socketThatStaysUpStartsTheAttemptsAgain();
    void serverDropReconnects();
    void heartbeatFailureReconnects();
    void ownCloseStopsTheHeartbeat_data();
    void ownCloseStopsTheHeartbeat();
    void manualReconnectClosesNormallyFirst();
    void networkTypeChangeForcesReconnect();
    void networkRestoredReconnectsAtOnce();

    void resumeWhileConnectedSendsForegroundStatus();
    void resumeWhileDownReconnectsWithTheRestClientsSession();
    void focusInsNeverInterruptAHandshake();
    void changeNotificationsAreDebounced();

    void sameCredentialsWhileConnectedDoNothing();
    void scheduledAttemptAfterSignOutOnlyLogs();
    void disconnectLockTimeoutStillEndsTheSession();
    void disposeTwiceIsSafe();

private:
    std::unique_ptr<WebSocketService> makeService(WebSocketService::ChannelFactory factory = {},
                                                  WebSocketServiceTimings timings = fastTimings());
    void connectNow(WebSocketService &service);
    // Connects over the first hand-driven channel, whose handshake it accepts.
    void connectOverFakeChannel(WebSocketService &service);
    // Opens hand-driven channels, the newest last.
    WebSocketService::ChannelFactory fakeChannels();

    std::unique_ptr<WebSocketSession> m_session;
    std::shared_ptr<FakeConnectivity> m_connectivity;
    // Not owned: makeShared() ties a channel's life to the shared pointers, so an entry here can
    // outlive its channel. Tests that wait for a channel to be deleted watch it through a
    // QPointer.
    QList<FakeWebSocketChannel *> m_channels;
};

void TestWebSocketService::init()
{
    m_session = std::make_unique<WebSocketSession>();
    // A failed check in init() makes Qt Test skip the test function, so no test runs on a session
    // that did not start.
    QVERIFY(m_session->start(kServiceToken, kServiceUserId));
    m_connectivity = std::make_shared<FakeConnectivity>();
    // The entries point to channels of the previous test. Left in place, they would also break
    // connectOverFakeChannel(), which waits for a count of exactly one.
    m_channels.clear();
}

void TestWebSocketService::cleanup()
{
    m_session.reset();
}

// With an empty factory the service opens real sockets to the session's endpoint. The network
// source is shared with the fixture, so a test can change the network under a running service.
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
    runTask(service.connect(kServiceToken, kServiceUserId));
    // A failed QVERIFY returns from this helper only. The failure is recorded, but the calling
    // test carries on.
    QVERIFY(service.isConnected());
}

void TestWebSocketService::connectOverFakeChannel(WebSocketService &service)
{
    // The task is kept and not run to its end here, because it finishes only after the handshake
    // is accepted and that happens two steps further down. Waiting for it first would block for
    // good or until a timeout.
    QCoro::Task<> opening = service.connect(kServiceToken, kServiceUserId);
    // Serves a test's first connection only, since it expects a single channel. For later ones the
    // tests accept the newer entry themselves.
    QTRY_COMPARE(m_channels.size(), 1);
    m_channels[0]->acceptHandshake();
    runTask(std::move(opening));
    QVERIFY(service.isConnected());
}

WebSocketService::ChannelFactory TestWebSocketService::fakeChannels()
{
    return [this] {
        auto *channel = new FakeWebSocketChannel();
        // Recorded before the shared pointer takes the channel over, so the test can drive it from
        // the moment the service receives it.
        m_channels.append(channel);
        return WebSocketChannel::makeShared(channel, 50ms);
    };
}

void TestWebSocketService::defaults()
{
    const WebSocketServiceTimings timings;
    QCOMPARE(timings.queueDrainDelay, 500ms);
    QCOMPARE(timings.notifyDebounce, 100ms);
    // Compared with a fresh WebSocketTimings instead of literal numbers: the point is that the
    // service's timings leave the transport defaults as they are.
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
    // The three sends completed without an error although there was no connection, and nothing
    // reached the server.
    QCOMPARE(m_session->endpoint.frames().size(), 0);

    connectNow(*service);
    // The server found the session from the query's decoded values.
    QCOMPARE(m_session->endpoint.clients().size(), 1);
    QCOMPARE(m_session->endpoint.clients()[0].session.token, kServiceToken);
    QCOMPARE(m_session->endpoint.clients()[0].platform, u"windows"_s);
    // Asks for every userId in the query. The token contains "&userId=intruder=1", which without
    // escaping would turn up here as a second value.
    QCOMPARE(m_session->endpoint.handshakes()[0].query.allQueryItemValues(u"userId"_s, QUrl::FullyDecoded),
             QStringList{kServiceUserId});

    QTRY_COMPARE(m_session->endpoint.frames().size(), 4);
    const QList<FakeWebSocketFrame> frames = m_session->endpoint.frames();
    QCOMPARE(frames[0].text, u"{\"type\":\"ping\"}"_s); // plain, even with keys
    for (int n = 1; n <= 3; ++n) {
        QVERIFY(frames[n].encrypted);
        QCOMPARE(frames[n].decryptError, QString());
        QCOMPARE(frames[n].json(), viewFrame(n));
    }
    // Both times come from the server's side. The ping goes out on activation, and the first
    // queued frame must follow no sooner than the drain delay, 150 ms here.
    const qint64 gap = frames[1].receivedAtMs - frames[0].receivedAtMs;
    QVERIFY2(gap >= fastTimings().queueDrainDelay.count(), qPrintable(u"gap %1 ms"_s.arg(gap)));
}

void TestWebSocketService::framesSentOnAcceptReachTheirHandlers()
{
    // The server speaks before the client has finished its own connected steps.
    m_session->endpoint.sendOnAccept({FakeServerFrames::newMessage(u"m1"_s, u"c1"_s, u"first"_s),
                                      FakeServerFrames::newMessage(u"m2"_s, u"c1"_s, u"second"_s),
                                      FakeServerFrames::kickOut()});
    const auto service = makeService();
    int kickOuts = 0;
    service->setOnKickOut([&kickOuts] { ++kickOuts; });
    StreamLog log;
    // The handler and the log are attached before connecting because the server sends on
    // acceptance, and a Qt signal is not kept for receivers that connect later.
    log.watch(service->onNewMessage(), u"message"_s);
    connectNow(*service);

    QTRY_COMPARE(kickOuts, 1);
    QTRY_COMPARE(log.events, (QStringList{u"message:m1"_s, u"message:m2"_s}));
}

void TestWebSocketService::receivePipeline_data()
{
    QTest::addColumn<QStringList>("texts"); // sent as they are, one WebSocket message each
    QTest::addColumn<QStringList>("events");

    // Recipes, built in the test with the session's keys: kind:frame names, parts joined by "+".
    QTest::newRow("three objects in one sealed frame, in order")
        << QStringList{u"sealed:m1,invite,m2"_s}
        << QStringList{u"message:m1"_s, u"signal:callInvite"_s, u"message:m2"_s};
    // Two list entries are two WebSocket messages. In the rows that follow, "+" joins parts into a
    // single message, so a bad part has to be dropped without losing its neighbours.
    QTest::newRow("a frame that does not open is dropped, the next is routed")
        << QStringList{u"tampered:m1"_s, u"sealed:m2"_s} << QStringList{u"message:m2"_s};
    QTest::newRow("a bad envelope among good ones in one frame")
        << QStringList{u"sealed:m1+tampered:m2+sealed:m3"_s} << QStringList{u"message:m1"_s, u"message:m3"_s};
    QTest::newRow("a broken fragment among sealed ones")
        << QStringList{u"sealed:m1+broken+sealed:m2"_s} << QStringList{u"message:m1"_s, u"message:m2"_s};
    QTest::newRow("a plain object beside a sealed one")
        << QStringList{u"plain:m1+sealed:m2"_s} << QStringList{u"message:m1"_s, u"message:m2"_s};
    // Both signals travel in one sealed frame, so the drop concerns the single object and not the
    // frame around it.
    QTest::newRow("a signal whose timestamp is beyond 64 bits is dropped")
        << QStringList{u"sealed:farFuture,invite"_s} << QStringList{u"signal:callInvite"_s};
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
        if (name == u"farFuture"_s) {
            QJsonObject signal = FakeServerFrames::callSignal(u"callInvite"_s, u"u2002"_s, u"s0"_s);
            // QJsonObject::value() returns a copy, so the changed data has to be inserted into the
            // signal again. The value 1e300 is a valid JSON number but far outside the range of a
            // 64-bit integer.
            QJsonObject data = signal.value(u"data"_s).toObject();
            data.insert(u"timestamp"_s, 1e300);
            signal.insert(u"data"_s, data);
            return signal;
        }
        // Braces and quotes in the text must not cut the frame apart.
        return FakeServerFrames::newMessage(name, u"c1"_s, u"a } { \" \\ b"_s);
    };
    for (const QString &recipe : texts) {
        QString text;
        for (const QString &part : recipe.split(u'+')) {
            // "sealed:m1,invite,m2" yields the kind "sealed" and three names. "broken" has no
            // colon, so its list of names is empty and it ends in the last branch below.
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
    // In the rows with a bad part a good one follows it, so when the last expected event is in,
    // the bad part has already had its turn.
    QTRY_COMPARE(log.events, events);
}

void TestWebSocketService::plainBeforeKeysReachesTheRouterWhole()
{
    // Without keys the service sends plain frames, which the check on the encrypted flag confirms
    // before the receiving side is tried.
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
    // The message texts are "{" and "}". A splitter that counted braces inside strings would find
    // the first object still open at its end and take both objects for one piece.
    QTRY_COMPARE(log.events, (QStringList{u"message:m1"_s, u"message:m2"_s}));
}

void TestWebSocketService::serverEvents_data()
{
    QTest::addColumn<QList<QJsonObject>>("frames");
    QTest::addColumn<bool>("withAuthHandler");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("staysConnected");

    // In this row and the next the service calls its handler and keeps the socket. The 401 and 403
    // rows further down are the ones that end with it closed.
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
    // Only an exact 401 or 403 refuses the session; a number beyond int is just another code.
    QTest::newRow("error 401.9: nothing")
        << QList<QJsonObject>{FakeServerFrames::error(401.9, u"almost"_s), FakeServerFrames::passwordReset()} << true
        << QStringList{u"passwordReset"_s} << true;
    // An unchecked conversion to int would go wrong in this row and the one before: 401.9
    // truncates to 401, and 1e300 does not fit an int at all, which makes the conversion undefined
    // in C++.
    QTest::newRow("error 1e300: nothing")
        << QList<QJsonObject>{FakeServerFrames::error(1e300, u"huge"_s), FakeServerFrames::passwordReset()} << true
        << QStringList{u"passwordReset"_s} << true;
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
    // Leaving the handler unset is what the 403 row needs: the refusal then falls back to the
    // kick-out callback.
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
    // Compares the whole list, so a callback too many fails as surely as a missing one.
    QTRY_COMPARE(called, calls);
    if (staysConnected) {
        QVERIFY(service->isConnected());
        return;
    }
    // From here on only the refused sessions are left. The service has to close the socket itself,
    // since the fake server was told only to send an error frame.
    QTRY_COMPARE(m_session->endpoint.openConnectionCount(), 0);
    QVERIFY(!service->isConnected());
    QVERIFY(!service->isReconnecting()); // the shell decides, the transport never retries here
    QTRY_COMPARE(log.events, QStringList{u"error:auth_failed"_s});
    QCOMPARE(m_session->endpoint.handshakes().size(), 1);
}

void TestWebSocketService::acknowledgementEndsTheWait()
{
    const auto service = makeService();
    StreamLog log;
    log.watch(service->onMessageSent(), u"sent"_s);
    connectNow(*service);

    runTask(service->sendMessage(chatFrame(u"temp_1"_s)));
    // The wait starts with the send itself: it is already in place when sendMessage() completes,
    // before the test has looked for the frame on the server.
    QVERIFY(service->messageQueue().isAwaitingAcknowledgement(u"temp_1"_s));
    QTRY_COMPARE(m_session->endpoint.framesOfType(u"newMessage"_s).size(), 1);

    m_session->endpoint.sendFrame(FakeServerFrames::messageSent(u"temp_1"_s, u"m1"_s, u"sc_u1001_u2002"_s));
    QTRY_COMPARE(log.events, QStringList{u"sent:temp_1"_s});
    // The stream event and the end of the wait are awaited separately, so the test does not fix
    // which of them comes first.
    QTRY_VERIFY(!service->messageQueue().isAwaitingAcknowledgement(u"temp_1"_s));
}

void TestWebSocketService::failedSendIsQueuedForTheNextSocket()
{
    const auto service = makeService(fakeChannels());
    connectOverFakeChannel(*service);

    // The socket refuses the write before anyone has noticed it is gone.
    m_channels[0]->failWrites(u"socket gone"_s);
    // The send completes normally although the write fails. The frame goes back to the queue, and
    // the quality figures still count one lost message.
    runTask(service->sendMessage(chatFrame(u"temp_1"_s)));
    QCOMPARE(service->messageQueue().size(), 1);
    QCOMPARE(service->quality().messagesLost(), 1);

    // Its end brings a new socket, which gets the frame after the activation ping.
    m_channels[0]->end();
    QTRY_COMPARE(m_channels.size(), 2);
    m_channels[1]->acceptHandshake();
    // Two frames are expected on the new socket: the activation ping at index 0 and the queued
    // chat message at index 1, which follows after the drain delay.
    QTRY_COMPARE(m_channels[1]->sent().size(), 2);
    QCOMPARE(m_channels[1]->sent()[0], QString::fromLatin1(WebSocketHeartbeat::kPingFrame));
    // The frame is opened with the session's own keys and compared as JSON, because the text on
    // the wire is an encrypted envelope.
    const auto opened =
        m_session->encryption.decryptResponse(QJsonDocument::fromJson(m_channels[1]->sent()[1].toUtf8()).object());
    QVERIFY(opened);
    QCOMPARE(opened->toObject(), chatFrame(u"temp_1"_s));
    QCOMPARE(service->messageQueue().size(), 0);
}

void TestWebSocketService::socketKeyIsTheSignInDescriptionsKey()
{
    // The sign-in sent the description built first in this process...
    const QString signedInKey = m_session->device.getDeviceInfo().value(u"key"_s).toString();
    // ...then stored the server's device key, and a sign-out forgot the held id.
    runTask(m_session->api.setToken(kServiceToken, kServiceUserId, u"server-device-key"_s));
    m_session->device.clearCache();
    // From here on the two values differ: the device id is the stored server key, while the
    // description sent at sign-in held another one.
    QCOMPARE(m_session->device.getDeviceId(), u"server-device-key"_s);

    const auto service = makeService();
    connectNow(*service);
    // The handshake has to carry the key from that first description, even though getDeviceId()
    // now answers with the stored one.
    QCOMPARE(m_session->endpoint.handshakes()[0].query.queryItemValue(u"key"_s, QUrl::FullyDecoded), signedInKey);
}

void TestWebSocketService::refusedHandshake_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("refusesTheSession");

    // Qt hands the reason phrase over as Latin-1; the UTF-8 texts must still match.
    QTest::newRow("401 认证失败") << 401 << QByteArray("认证失败") << true;
    QTest::newRow("401 authentication failed") << 401 << QByteArray("authentication failed") << true;
    QTest::newRow("403 Invalid device") << 403 << QByteArray("Invalid device") << true;
    QTest::newRow("401 User not found") << 401 << QByteArray("User not found") << true;
    QTest::newRow("403 Device disabled") << 403 << QByteArray("Device disabled") << true;
    // The one row that does not refuse the session: the error is reported on the stream and the
    // service tries again.
    QTest::newRow("500 服务器错误: retried") << 500 << QByteArray("服务器错误") << false;
}

void TestWebSocketService::refusedHandshake()
{
    QFETCH(int, status);
    QFETCH(QByteArray, text);
    QFETCH(bool, refusesTheSession);
    // Only one handshake is refused. In the 500 row the next attempt is therefore accepted, which
    // gives the two handshakes expected below.
    m_session->endpoint.refuseHandshakes(status, text, 1);
    const auto service = makeService();
    int kickOuts = 0;
    service->setOnKickOut([&kickOuts] { ++kickOuts; });
    StreamLog errors;
    errors.watch(service->onConnectionError(), u"error"_s);
    LogCapture log;

    // connect() finishes without throwing even when the handshake is refused. What happened shows
    // in the callbacks, the error stream and the reconnect state.
    runTask(service->connect(kServiceToken, kServiceUserId));
    if (refusesTheSession) {
        // A forced sign-out, and no new attempt.
        QTRY_COMPARE(kickOuts, 1);
        QTRY_COMPARE(errors.events, QStringList{u"error:auth_failed"_s});
        QVERIFY(!service->isReconnecting());
        QCOMPARE(m_session->endpoint.handshakes().size(), 1);
    } else {
        QTRY_COMPARE(errors.events.size(), 1);
        // The reason phrase must reach the error text decoded as UTF-8. Read as Latin-1, the
        // Chinese text would not match.
        QVERIFY2(errors.events[0].contains(QString::number(status)) &&
                     errors.events[0].contains(QString::fromUtf8(text)),
                 qPrintable(errors.events[0]));
        QTRY_VERIFY(service->isConnected());
        QCOMPARE(m_session->endpoint.handshakes().size(), 2);
        QCOMPARE(kickOuts, 0);
    }
    // The operator sees each address, never the token.
    const QStringList addresses = log.lines().filter(u"connecting to ws://"_s);
    QCOMPARE(addresses.size(), m_session->endpoint.handshakes().size());
    QVERIFY2(addresses[0].contains(u"[WARNING] [WebSocket] connecting to ws://"_s) &&
                 addresses[0].contains(u"&token=[REDACTED]&platform=windows&key="_s),
             qPrintable(addresses[0]));
    // Looks for a fragment of letters and digits, which percent-encoding leaves as it is. A search
    // for the whole token would miss an escaped copy, because its "&" and "=" would look
    // different.
    QVERIFY(!log.joined().contains(u"s3cret"_s));
}

void TestWebSocketService::serverErrorsRetryWithinTheDelayTableThenGiveUp()
{
    // Given without a count, the refusal holds for every handshake, so the chain must end at its
    // own limit.
    m_session->endpoint.refuseHandshakes(500, "Internal Server Error");
    const WebSocketServiceTimings timings = fastTimings();
    const auto service = makeService({}, timings);
    LogCapture log;

    runTask(service->connect(kServiceToken, kServiceUserId));
    // The waits alone can add up to 4560 ms with full jitter, close to the macro's default of five
    // seconds, hence the longer timeout.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(u"[WARNING] [WebSocket] max reconnect attempts reached"_s), 15000);

    const auto &handshakes = m_session->endpoint.handshakes();
    QCOMPARE(handshakes.size(), 1 + WebSocketReconnect::kMaxAttempts);
    QVERIFY(!service->isReconnecting());
    QVERIFY(!service->isConnected());
    // Attempt 1 waits the first delay, attempt n the base delay times 2^(n-2),
    // each plus up to half as jitter; each gap also holds one loopback refusal.
    constexpr qint64 kRoundTripSlackMs = 150;
    for (int attempt = 1; attempt <= WebSocketReconnect::kMaxAttempts; ++attempt) {
        // Attempt 3 shifts the 200 ms base by one, giving 400 ms, so its gap must lie between 400
        // ms and just under 750 ms: the base, half of it as jitter, and the slack.
        const qint64 base = attempt == 1 ? timings.transport.reconnectFirstDelay.count()
                                         : timings.transport.reconnectBaseDelay.count() << (attempt - 2);
        // Entry 0 is the handshake of connect() itself, so attempt n stands at index n and its
        // wait is measured from the entry before it.
        const qint64 gap = handshakes[attempt].receivedAtMs - handshakes[attempt - 1].receivedAtMs;
        QVERIFY2(gap >= base && gap < base + base / 2 + kRoundTripSlackMs,
                 qPrintable(u"attempt %1: %2 ms, base %3 ms"_s.arg(attempt).arg(gap).arg(base)));
    }
    // Each line says what it is once.
    QVERIFY(!log.joined().contains(u"[WebSocket] [WebSocket]"_s));
    QVERIFY(!log.joined().contains(u"[WebSocketService] [WebSocketService]"_s));
}

void TestWebSocketService::acceptThenDropMeetsTheAttemptLimit_data()
{
    QTest::addColumn<bool>("focusIns");
    QTest::newRow("a server that accepts and drops at once") << false;
    // A desktop reports each window focus-in as active; none of them may start the count again.
    QTest::newRow("with a focus-in at every change of the connection") << true;
}

void TestWebSocketService::acceptThenDropMeetsTheAttemptLimit()
{
    QFETCH(bool, focusIns);
    m_session->endpoint.dropAfterAccept();
    const auto service = makeService({}, quickRetries());
    // Puts the service in the active state before it connects, so the later calls repeat that
    // state. It opens no socket: the handshake count below has room only for the connect and its
    // attempts.
    service->handleApplicationStateChanged(Qt::ApplicationActive);
    if (focusIns) {
        // The slot runs directly inside the status event, so the focus-in arrives in the middle of
        // the service's own handling of a change.
        QObject::connect(service->onConnectionStatus(), &WebSocketStreamController::eventAdded, service.get(),
                         [&service] { service->handleApplicationStateChanged(Qt::ApplicationActive); });
    }
    LogCapture log;

    runTask(service->connect(kServiceToken, kServiceUserId));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(u"max reconnect attempts reached"_s), 10000);
    // An accepted handshake alone does not clear the count. If it did, a server that drops at once
    // would be retried without end.
    QCOMPARE(m_session->endpoint.handshakes().size(), 1 + WebSocketReconnect::kMaxAttempts);
    QTRY_COMPARE(m_session->endpoint.openConnectionCount(), 0);
    QVERIFY(!service->isReconnecting());
}

void TestWebSocketService::socketThatStaysUpStartsTheAttemptsAgain()
{
    WebSocketServiceTimings timings = quickRetries();
    // Long enough for the checks below to see the count still at 4 on a live connection, and short
    // enough to wait for the reset.
    timings.transport.stableConnection = 500ms;
    const auto service = makeService({}, timings);

    // The first connect and three attempts meet sockets that drop at once; the fourth attempt's stays up.
    m_session->endpoint.dropAfterAccept(4);
    runTask(service->connect(kServiceToken, kServiceUserId));
    // Five handshakes: the connect and attempts 1 to 3 are dropped, and attempt 4 is the first
    // whose socket lasts.
    QTRY_COMPARE(m_session->endpoint.handshakes().size(), 5);
    QTRY_VERIFY(service->isConnected() && !service->isReconnecting());
    QCOMPARE(service->reconnectAttempts(), 4);
    // Having stayed up for the stable time, it has all five attempts again...
    QTRY_COMPARE(service->reconnectAttempts(), 0);

    // ...which the next run of drops needs.
    m_session->endpoint.dropAfterAccept(4);
    m_session->endpoint.dropConnections(true);
    // Four more sockets drop and the fifth stays, ten handshakes in total. Had the count stayed at
    // 4, a single attempt would have been left and the service would have given up.
    QTRY_COMPARE_WITH_TIMEOUT(m_session->endpoint.handshakes().size(), 5 + WebSocketReconnect::kMaxAttempts, 10000);
    QTRY_VERIFY(service->isConnected() && m_session->endpoint.openConnectionCount() == 1);
}

void TestWebSocketService::serverDropReconnects()
{
    const auto service = makeService();
    connectNow(*service);
    m_session->endpoint.dropConnections(false);
    QTRY_COMPARE(m_session->endpoint.handshakes().size(), 2);
    // The server counts a handshake before the client has finished its own connected steps, so the
    // state is awaited separately.
    QTRY_VERIFY(service->isConnected());
    QVERIFY(!service->isReconnecting());
}

void TestWebSocketService::heartbeatFailureReconnects()
{
    WebSocketServiceTimings timings = fastTimings();
    // Brings the next ping within milliseconds, so the failed write is noticed while the test
    // waits.
    timings.transport.heartbeatInterval = 20ms;
    const auto service = makeService(fakeChannels(), timings);
    LogCapture log;
    connectOverFakeChannel(*service);

    // A ping that cannot be written means the socket is dead: it is closed and a fresh one replaces it.
    const QPointer<FakeWebSocketChannel> dead = m_channels[0];
    dead->failWrites(u"socket gone"_s);
    QTRY_COMPARE(m_channels.size(), 2);
    QVERIFY(log.contains(u"[WARNING] [WebSocket] error sending heartbeat: socket gone"_s));
    // The QPointer turns null when the channel is deleted, which shows that the service has let go
    // of the dead socket and not merely closed it.
    QTRY_VERIFY(dead.isNull());
    m_channels[1]->acceptHandshake();
    QTRY_VERIFY(service->isConnected());
    // The activation ping alone would make one. Three or more mean that a heartbeat is running on
    // the new socket as well.
    QTRY_VERIFY(m_channels[1]->sent().count(QString::fromLatin1(WebSocketHeartbeat::kPingFrame)) >= 3);
    QCOMPARE(m_channels.size(), 2);
}

void TestWebSocketService::ownCloseStopsTheHeartbeat_data()
{
    QTest::addColumn<bool>("newCredentials");
    QTest::newRow("connect with new credentials while connected") << true;
    QTest::newRow("manual reconnect") << false;
}

void TestWebSocketService::ownCloseStopsTheHeartbeat()
{
    QFETCH(bool, newCredentials);
    WebSocketServiceTimings timings = fastTimings();
    timings.transport.heartbeatInterval = 20ms;
    // The pause between closing the old socket and opening the next spans five heartbeat
    // intervals, so a heartbeat left running would tick into the closed socket several times.
    timings.transport.reconnectPause = 100ms;
    const auto service = makeService(fakeChannels(), timings);
    StreamLog errors;
    errors.watch(service->onConnectionError(), u"error"_s);
    connectOverFakeChannel(*service);
    QTRY_VERIFY(m_channels[0]->sent().size() >= 3); // the activation ping and heartbeats

    // The connection closes its own socket, then opens the next one.
    QCoro::Task<> replacing = newCredentials ? service->connect(u"tok-other"_s, u"u3003"_s) : service->reconnect();
    QTRY_COMPARE(m_channels.size(), 2);
    // A heartbeat of its own on the same timings shows when several ticks have passed.
    const auto witnessChannel = std::make_shared<FakeWebSocketChannel>();
    // The service's second channel stays unaccepted while the witness ticks. A late tick on the
    // old socket that was taken for a dead connection would show as a close call on that channel,
    // as an error event or as a third channel.
    witnessChannel->acceptHandshake();
    WebSocketHeartbeat witness(timings.transport);
    witness.startHeartbeat(witnessChannel, [](const QVariant &) {});
    QTRY_VERIFY(witnessChannel->sent().size() >= 3);

    // No tick went into the closed socket and took it for a dead connection.
    QVERIFY(m_channels[1]->closeCalls().isEmpty());
    m_channels[1]->acceptHandshake();
    // The task is finished only after the handshake has been accepted, since it cannot complete
    // before that.
    runTask(std::move(replacing));
    QVERIFY(service->isConnected());
    QTRY_VERIFY(m_channels[1]->sent().size() >= 3);
    QCOMPARE(errors.events, QStringList());
    QCOMPARE(m_channels.size(), 2);
}

void TestWebSocketService::manualReconnectClosesNormallyFirst()
{
    const auto service = makeService();
    connectNow(*service);
    runTask(service->reconnect());
    QVERIFY(service->isConnected());

    QCOMPARE(m_session->endpoint.handshakes().size(), 2);
    // A reference into the endpoint's list, so the wait below sees the entry change when the close
    // arrives. A copy would stay open for good.
    const FakeWebSocketClient &old = m_session->endpoint.clients()[0];
    QTRY_VERIFY(!old.open);
    QCOMPARE(old.closeCode, std::optional<int>(1000));
    QCOMPARE(old.closeReason, u"Normal closure"_s);
    // The server had seen the old connection close by the time the new handshake came in, so the
    // two sockets did not overlap.
    QVERIFY(old.closedAtMs <= m_session->endpoint.handshakes()[1].receivedAtMs);
    QCOMPARE(m_session->endpoint.openConnectionCount(), 1);
    QCOMPARE(service->quality().reconnections(), 1);
}

void TestWebSocketService::networkTypeChangeForcesReconnect()
{
    const auto service = makeService();
    connectNow(*service);
    // The monitor reads its first state asynchronously; only changes after it count.
    QTRY_COMPARE(m_session->endpoint.openConnectionCount(), 1);
    // Nothing has dropped the first socket, so a second handshake can only come from the service's
    // reaction to the new network type.
    m_connectivity->change({ConnectivityKind::ethernet});
    QTRY_COMPARE(m_session->endpoint.handshakes().size(), 2);
    QTRY_VERIFY(service->isConnected());
    QTRY_COMPARE(m_session->endpoint.openConnectionCount(), 1);
    QVERIFY(!m_session->endpoint.clients()[0].open);
}

void TestWebSocketService::networkRestoredReconnectsAtOnce()
{
    const auto service = makeService({}, quickRetries());
    LogCapture log;
    connectNow(*service);
    QTRY_COMPARE(m_session->endpoint.openConnectionCount(), 1);

    // The network goes, the server with it, and every automatic attempt fails.
    m_connectivity->change({ConnectivityKind::none});
    m_session->endpoint.refuseHandshakes(502, "Bad Gateway");
    m_session->endpoint.dropConnections(false);
    QTRY_VERIFY(log.contains(u"max reconnect attempts reached"_s));
    // One handshake from the connect and five refused attempts. The loss of the network adds none
    // of its own.
    QCOMPARE(m_session->endpoint.handshakes().size(), 1 + WebSocketReconnect::kMaxAttempts);

    // Its return brings the socket back without waiting for anything else.
    m_session->endpoint.acceptHandshakes();
    // The failed attempts took at least 310 ms, far longer than the 20 ms network debounce. The
    // monitor has therefore settled on "none", and wifi now counts as restored and not as a change
    // of type.
    m_connectivity->change({ConnectivityKind::wifi});
    QTRY_VERIFY(service->isConnected());
    // Exactly one handshake more: the return of the network works even after the scheduler has
    // given up.
    QCOMPARE(m_session->endpoint.handshakes().size(), 2 + WebSocketReconnect::kMaxAttempts);
}

void TestWebSocketService::resumeWhileConnectedSendsForegroundStatus()
{
    const auto service = makeService();
    connectNow(*service);
    service->handleApplicationStateChanged(Qt::ApplicationInactive); // nothing in any other state
    service->handleApplicationStateChanged(Qt::ApplicationActive);
    QTRY_COMPARE(m_session->endpoint.framesOfType(u"clientStatus"_s).size(), 1);
    const FakeWebSocketFrame status = m_session->endpoint.framesOfType(u"clientStatus"_s)[0];
    // Like the ping, this frame goes out plain although the session holds keys.
    QVERIFY(!status.encrypted);
    QCOMPARE(status.text, u"{\"type\":\"clientStatus\",\"data\":{\"status\":\"foreground\"}}"_s);
    QCOMPARE(m_session->endpoint.handshakes().size(), 1);
}

void TestWebSocketService::resumeWhileDownReconnectsWithTheRestClientsSession()
{
    const auto service = makeService();
    // Gives the credentials to the REST client alone. connect() is never called here, so the
    // service can only have taken the token and user from there.
    runTask(m_session->api.setToken(kServiceToken, kServiceUserId, m_session->device.getDeviceId()));
    service->handleApplicationStateChanged(Qt::ApplicationActive);
    QTRY_VERIFY(service->isConnected());
    QCOMPARE(service->userId(), kServiceUserId);
    QCOMPARE(m_session->endpoint.handshakes().size(), 1);
    QCOMPARE(m_session->endpoint.framesOfType(u"clientStatus"_s).size(), 0); // only sent on a live socket
}

void TestWebSocketService::focusInsNeverInterruptAHandshake()
{
    const auto service = makeService(fakeChannels());
    // Starting from inactive makes the first of the three active reports below a real return to
    // the foreground, while the other two repeat a state already reached.
    service->handleApplicationStateChanged(Qt::ApplicationInactive);
    QCoro::Task<> opening = service->connect(kServiceToken, kServiceUserId);
    QTRY_COMPARE(m_channels.size(), 1);

    // A return to the foreground, then focus-ins, all while the handshake is in flight.
    for (int n = 0; n < 3; ++n)
        service->handleApplicationStateChanged(Qt::ApplicationActive);
    // Lets work that the state changes may have queued run before the checks, so an extra channel
    // would have had its chance to appear.
    QCoreApplication::processEvents();
    QCOMPARE(m_channels.size(), 1);
    QVERIFY(m_channels[0]->closeCalls().isEmpty());

    m_channels[0]->acceptHandshake();
    runTask(std::move(opening));
    QVERIFY(service->isConnected());
    QCOMPARE(m_channels.size(), 1);
}

void TestWebSocketService::changeNotificationsAreDebounced()
{
    WebSocketServiceTimings timings = fastTimings();
    timings.notifyDebounce = 150ms;
    const auto service = makeService({}, timings);
    QSignalSpy changes(service.get(), &WebSocketService::changed);
    connectNow(*service);
    // Connecting asks for notifications several times within the debounce. They must have merged
    // into one and gone out before the spy is cleared, or they would mix with those counted below.
    QTRY_COMPARE(changes.size(), 1); // the connect's own requests
    changes.clear();

    // Three returns to the foreground in a row: three requests, one notification after the last.
    QElapsedTimer sinceLastRequest;
    for (int n = 0; n < 3; ++n) {
        service->handleApplicationStateChanged(Qt::ApplicationInactive);
        service->handleApplicationStateChanged(Qt::ApplicationActive);
    }
    // Started after the last request, so the measured time can only be shorter than the real wait
    // and never flatters the result.
    sinceLastRequest.start();
    QTRY_COMPARE(m_session->endpoint.framesOfType(u"clientStatus"_s).size(), 3);
    QTRY_COMPARE(changes.size(), 1);
    // The bound is a little below 150 ms because Qt's coarse timers may fire up to five percent
    // early.
    QVERIFY2(sinceLastRequest.elapsed() >= earliestCoarseFiring(timings.notifyDebounce),
             qPrintable(QString::number(sinceLastRequest.elapsed())));
}

void TestWebSocketService::sameCredentialsWhileConnectedDoNothing()
{
    const auto service = makeService();
    connectNow(*service);
    // The service is connected with the same token and user, so this call completes without a new
    // handshake. Other credentials would replace the socket, as ownCloseStopsTheHeartbeat shows.
    runTask(service->connect(kServiceToken, kServiceUserId));
    QCOMPARE(m_session->endpoint.handshakes().size(), 1);
    QVERIFY(service->isConnected());
}

void TestWebSocketService::scheduledAttemptAfterSignOutOnlyLogs()
{
    WebSocketServiceTimings timings = fastTimings();
    // Jitter can stretch this wait to 600 ms, still well short of the 2000 ms close. The attempt
    // thus falls due after the sign-out has begun and before it can finish.
    timings.transport.reconnectFirstDelay = 400ms;
    timings.transport.closeTimeout = 2000ms; // the disconnect's close outlasts the pending attempt
    const auto service = makeService(fakeChannels(), timings);
    LogCapture log;

    // A refused handshake schedules an attempt...
    QCoro::Task<> first = service->connect(kServiceToken, kServiceUserId);
    QTRY_COMPARE(m_channels.size(), 1);
    m_channels[0]->refuseHandshake(u"connection refused"_s);
    runTask(std::move(first));
    QTRY_VERIFY(service->isReconnecting());

    // ...and a sign-out starts while another socket is still opening and will not close.
    QCoro::Task<> second = service->connect(kServiceToken, kServiceUserId);
    // The second connect opens its channel while the earlier attempt stays scheduled. That attempt
    // comes due during the sign-out.
    QTRY_COMPARE(m_channels.size(), 2);
    // close() is still called, but the channel does not end until the test calls end(), which
    // keeps the sign-out unfinished for as long as needed.
    m_channels[1]->endsOnClose = false;
    QCoro::Task<> signOut = service->disconnect();

    QTRY_VERIFY(log.contains(u"reconnect cancelled: credentials cleared during reconnect wait"_s));
    QCOMPARE(m_channels.size(), 2); // the attempt opened nothing
    m_channels[1]->end();
    runTask(std::move(signOut));
    // The connect that was cut short completes too, without an exception, and must not bring back
    // its user or schedule another attempt.
    runTask(std::move(second));
    QCOMPARE(service->userId(), QString());
    QVERIFY(!service->isReconnecting());
    QCOMPARE(m_channels.size(), 2);
}

void TestWebSocketService::disconnectLockTimeoutStillEndsTheSession()
{
    WebSocketServiceTimings timings = fastTimings();
    // Shorter than the close timeout, so disconnect() runs out of patience for the lock while the
    // reconnect is still waiting for its socket to close.
    timings.transport.lockTimeout = 100ms;
    timings.transport.closeTimeout = 600ms;
    const auto service = makeService(fakeChannels(), timings);
    LogCapture log;

    connectOverFakeChannel(*service);
    QTRY_VERIFY(service->isHeartbeatRunning());

    // A manual reconnect holds the connection's lock while the socket takes its time to close.
    m_channels[0]->endsOnClose = false;
    QCoro::Task<> reconnecting = service->reconnect();
    // The close call shows that the reconnect has got as far as closing the socket and holds the
    // lock. Calling disconnect() earlier might win the lock and never time out.
    QTRY_VERIFY(!m_channels[0]->closeCalls().isEmpty());

    bool timedOut = false;
    try {
        // runTask() passes the task's exception on, so the timeout can be caught here. The flag
        // stays false when nothing is thrown or the reason is a different one.
        runTask(service->disconnect());
    } catch (const LockError &error) {
        timedOut = error.reason() == LockError::Reason::timeout;
    }
    QVERIFY(timedOut);
    // The session is over on this side all the same.
    QCOMPARE(service->userId(), QString());
    QVERIFY(!service->isReconnecting());
    // Awaited because the heartbeat does not have to be stopped by the time disconnect() fails.
    QTRY_VERIFY(!service->isHeartbeatRunning());

    // The socket never finishes its close handshake: once the reconnect that
    // held the lock gives up waiting, nothing keeps it from being forced shut.
    const QPointer<FakeWebSocketChannel> stuck = m_channels[0];
    QTRY_VERIFY(stuck.isNull());
    // That reconnect finds no session to bring back.
    runTask(std::move(reconnecting));
    // Only the count is read here, because the entry itself points to a channel that has been
    // deleted.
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
    // Attached before either dispose() call, so the count of one below covers both of them.
    QSignalSpy closed(service->onConnectionStatus(), &WebSocketStreamController::closed);

    service->dispose();
    service->dispose();
    // dispose() returns before the server has seen the close, so this is awaited while the checks
    // on the client's own state need no waiting.
    QTRY_COMPARE(m_session->endpoint.openConnectionCount(), 0);
    QCOMPARE(m_session->endpoint.clients()[0].closeCode, std::optional<int>(1000));
    QCOMPARE(closed.count(), 1);
    QVERIFY(service->onConnectionStatus()->isClosed());
    QCOMPARE(service->userId(), QString());
    QVERIFY(!service->isReconnecting());
}

BREVANT_TEST_MAIN(TestWebSocketService)
#include "tst_websocket_service.moc"
