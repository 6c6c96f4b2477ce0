#include "conference_session.h"
#include "core/utils/websocket/websocket_error.h"
#include "features/webrtc/sfu_signaling_service.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kConnectionUser = u"u1001"_s;
// "&" and "=" in a token must not add or change a query parameter.
const QString kConnectionToken = u"tok+en&x=1 s3cr3t"_s;
} // namespace

// The conference socket: the address it opens and logs, its readiness limit,
// and how its end reaches the owner (once, and never after dispose).
class TestSfuSignalingConnection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void queryArrivesDecodedAtTheEndpoint_data();
    void queryArrivesDecodedAtTheEndpoint();
    void loggedAddressHidesTheToken();
    void withoutServerHostConnectFails();
    void socketThatCannotOpenFailsConnect();
    void readinessAfterTheLimitFailsConnect();
    void refusedSessionGetsErrorThenDisconnects();
    void streamErrorAndCloseDisconnectOnce_data();
    void streamErrorAndCloseDisconnectOnce();
    void disposeSilencesTheClosingSocket();
    void framesBeforeConnectReturnsAreHeldUntilTheRoomIsSet();

private:
    CallTimings quickTimings() const;

    std::unique_ptr<ConferenceSession> m_conference;
};

void TestSfuSignalingConnection::init()
{
    m_conference = std::make_unique<ConferenceSession>();
    QVERIFY(m_conference->start(kConnectionUser, kConnectionToken));
}

void TestSfuSignalingConnection::cleanup()
{
    m_conference.reset();
}

CallTimings TestSfuSignalingConnection::quickTimings() const
{
    CallTimings timings;
    timings.sfuReadyTimeout = std::chrono::milliseconds(300);
    return timings;
}

void TestSfuSignalingConnection::queryArrivesDecodedAtTheEndpoint_data()
{
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("userAvatar");
    QTest::addColumn<QString>("conversationId");
    QTest::addColumn<QString>("rawUserName"); // as it stands in the raw query

    QTest::newRow("spaces and Chinese characters; a space goes as \"+\"")
        << u"Zhang San 张三"_s << u"/avatars/a b.png"_s << u"g_42-x"_s << u"Zhang+San+%E5%BC%A0%E4%B8%89"_s;
    QTest::newRow("a literal \"+\" and \"&\" stay inside the value")
        << u"a+b&c=d"_s << QString() << QString() << u"a%2Bb%26c%3Dd"_s;
    QTest::newRow("plain ids and names pass unchanged")
        << u"Alice_01-b"_s << QString() << u"c-9_Z"_s << u"Alice_01-b"_s;
}

// What the endpoint reads is what the client meant; ids of letters,
// digits, "_" and "-" are written as they are.
void TestSfuSignalingConnection::queryArrivesDecodedAtTheEndpoint()
{
    QFETCH(QString, userName);
    QFETCH(QString, userAvatar);
    QFETCH(QString, conversationId);
    QFETCH(QString, rawUserName);

    const auto service = m_conference->makeService(kConnectionUser, userName, userAvatar);
    runTask(service->connect(conversationId, u"conf_g_42-x"_s, kConnectionToken));
    QVERIFY(service->isConnected());
    QCOMPARE(service->roomId(), u"conf_g_42-x"_s);

    QCOMPARE(m_conference->endpoint.handshakes().size(), 1);
    const FakeConferenceHandshake &handshake = m_conference->endpoint.handshakes().first();
    QVERIFY(handshake.authenticated);
    QCOMPARE(handshake.value(u"userId"_s), kConnectionUser);
    QCOMPARE(handshake.value(u"token"_s), kConnectionToken);
    QCOMPARE(handshake.value(u"roomId"_s), u"conf_g_42-x"_s);
    QCOMPARE(handshake.value(u"peerId"_s), kConnectionUser);
    QCOMPARE(handshake.value(u"conversationId"_s), conversationId);
    QCOMPARE(handshake.value(u"userName"_s), userName);
    QCOMPARE(handshake.value(u"userAvatar"_s), userAvatar);

    // The seven keys in order, the ids untouched.
    const QString prefix = u"userId=u1001&token="_s;
    QVERIFY2(handshake.rawQuery.startsWith(prefix), qPrintable(handshake.rawQuery));
    QVERIFY2(handshake.rawQuery.contains(u"&roomId=conf_g_42-x&peerId=u1001&conversationId="_s + conversationId +
                                         u"&userName="_s + rawUserName + u"&userAvatar="_s),
             qPrintable(handshake.rawQuery));
}

// The operator reads the address with the token's value hidden; the socket
// opens the same address with the real one.
void TestSfuSignalingConnection::loggedAddressHidesTheToken()
{
    const auto service = m_conference->makeService(kConnectionUser, u"Zhang San"_s);
    const QString logged = service->loggedConnectionUrl(u"g1"_s, u"conf_g1"_s);
    const QString base = m_conference->session.api.webrtcWsUrl();
    QCOMPARE(logged, base + u"?userId=u1001&token=[REDACTED]&roomId=conf_g1&peerId=u1001&conversationId=g1"
                            "&userName=Zhang+San&userAvatar="_s);
    QVERIFY(!logged.contains(u"s3cr3t"_s));

    LogCapture log;
    runTask(service->connect(u"g1"_s, u"conf_g1"_s, kConnectionToken));
    QCOMPARE(base + u'?' + m_conference->endpoint.handshakes().first().rawQuery,
             service->connectionUrl(u"g1"_s, u"conf_g1"_s, kConnectionToken));
    QVERIFY(!log.joined().contains(u"s3cr3t"_s));
}

void TestSfuSignalingConnection::withoutServerHostConnectFails()
{
    FailingStorageService storage;
    auto secure = std::make_shared<MemorySecureStore>();
    EncryptionManager encryption{secure};
    ApiService unconfigured{storage, secure, encryption};
    SfuSignalingService service(kConnectionUser, {}, {}, unconfigured, CallTimings{});
    QVERIFY_THROWS_EXCEPTION(WebSocketError, runTask(service.connect(u"g1"_s, u"conf_g1"_s, kConnectionToken)));
    QVERIFY(!service.isConnected());
    QVERIFY(!service.hasChannel());
}

// Nothing listens at the address: connect fails with the socket's own
// error at once, not with the time-out.
void TestSfuSignalingConnection::socketThatCannotOpenFailsConnect()
{
    QVERIFY(m_conference->session.api.updateHost(u"127.0.0.1:"_s + QString::number(FakeBrevantServer::refusedPort()),
                                                 false));
    const auto service = m_conference->makeService(kConnectionUser);
    QString failure;
    try {
        runTask(service->connect(u"g1"_s, u"conf_g1"_s, kConnectionToken));
    } catch (const WebSocketError &error) {
        failure = error.message();
    }
    QVERIFY2(!failure.isEmpty() && failure != u"SFU connection timeout"_s, qPrintable(failure));
    QVERIFY(!failure.contains(u"s3cr3t"_s));
    QVERIFY(!service->isConnected());
    QVERIFY(service->hasChannel());
}

// A socket not open within the limit fails connect; the service stays
// unconnected with its socket until it is disposed of.
void TestSfuSignalingConnection::readinessAfterTheLimitFailsConnect()
{
    m_conference->endpoint.setReadyDelay(std::chrono::milliseconds(700));
    const auto service = m_conference->makeService(kConnectionUser, {}, {}, quickTimings());
    QStringList calls;
    recordSfuCallbacks(*service, calls);

    QVERIFY_THROWS_EXCEPTION(WebSocketError, runTask(service->connect(u"g1"_s, u"conf_g1"_s, kConnectionToken)));
    QVERIFY(!service->isConnected());
    QVERIFY(service->hasChannel());
    QCOMPARE(service->roomId(), QString());
    // Nothing is written while it waits for its owner.
    service->sendPeerSync();

    // The late opening changes nothing.
    QTRY_COMPARE(m_conference->endpoint.openConnections().size(), 1);
    QTest::qWait(50);
    QVERIFY(!service->isConnected());
    service->dispose();
    QVERIFY(!service->hasChannel());
    QTRY_COMPARE(m_conference->endpoint.openConnections().size(), 0);
    QCOMPARE(m_conference->endpoint.frames().size(), 0);
    QCOMPARE(calls, QStringList());
}

// A token the endpoint does not know for the user: the unit says why and
// hangs up; the owner hears the error, then the end.
void TestSfuSignalingConnection::refusedSessionGetsErrorThenDisconnects()
{
    const auto service = m_conference->makeService(u"u2002"_s);
    QStringList calls;
    recordSfuCallbacks(*service, calls);
    runTask(service->connect(u"g1"_s, u"conf_g1"_s, kConnectionToken)); // u1001's token
    QVERIFY(!m_conference->endpoint.handshakes().first().authenticated);
    QTRY_COMPARE(calls, (QStringList{u"error authentication failed"_s, u"disconnected"_s}));
    QVERIFY(!service->isConnected());
}

void TestSfuSignalingConnection::streamErrorAndCloseDisconnectOnce_data()
{
    QTest::addColumn<bool>("withCloseFrame");
    QTest::addColumn<QString>("loggedEnd");
    QTest::newRow("cut without a close frame: a stream error, then the close")
        << false << u"[ERROR] [SfuSignaling] [SfuSignaling] stream error: "_s;
    QTest::newRow("closed by the server") << true << QString();
}

void TestSfuSignalingConnection::streamErrorAndCloseDisconnectOnce()
{
    QFETCH(bool, withCloseFrame);
    QFETCH(QString, loggedEnd);

    const auto service = m_conference->makeService(kConnectionUser);
    QStringList calls;
    recordSfuCallbacks(*service, calls);
    runTask(service->connect(u"g1"_s, u"conf_g1"_s, kConnectionToken));
    LogCapture log;

    m_conference->endpoint.dropConnections(withCloseFrame);
    QTRY_COMPARE(calls, QStringList{u"disconnected"_s});
    QVERIFY(!service->isConnected());
    QTest::qWait(100); // a late error or close report must not call again
    QCOMPARE(calls, QStringList{u"disconnected"_s});
    if (!loggedEnd.isEmpty()) {
        QVERIFY2(!log.lines().isEmpty() && LogCapture::afterStamp(log.lines().first()).startsWith(loggedEnd),
                 qPrintable(log.joined()));
    }
    // Nothing reopens the socket.
    QCOMPARE(m_conference->endpoint.handshakes().size(), 1);
}

void TestSfuSignalingConnection::disposeSilencesTheClosingSocket()
{
    const auto service = m_conference->makeService(kConnectionUser);
    QStringList calls;
    recordSfuCallbacks(*service, calls);
    runTask(service->connect(u"g1"_s, u"conf_g1"_s, kConnectionToken));
    QCOMPARE(m_conference->endpoint.openConnections().size(), 1);

    service->dispose();
    QVERIFY(!service->isConnected());
    QCOMPARE(service->roomId(), u"conf_g1"_s);
    QVERIFY(service->onDisconnected);
    QTRY_COMPARE(m_conference->endpoint.openConnections().size(), 0);
    QTest::qWait(50);
    QCOMPARE(calls, QStringList());
    service->dispose(); // again: nothing
}

// The unit may speak the moment it accepts; those frames wait for connect
// to finish, so a confirmation names the room.
void TestSfuSignalingConnection::framesBeforeConnectReturnsAreHeldUntilTheRoomIsSet()
{
    m_conference->endpoint.greetWith({FakeConferenceEndpoint::frame(u"connected"_s, u"sfu"_s),
                                      FakeConferenceEndpoint::frame(u"conferenceCreated"_s, u"sfu"_s)});
    const auto service = m_conference->makeService(kConnectionUser);
    QStringList calls;
    recordSfuCallbacks(*service, calls);
    runTask(service->connect(u"g1"_s, u"conf_g1"_s, kConnectionToken));
    QTRY_COMPARE(calls, QStringList{u"created conf_g1"_s});
}

BREVANT_TEST_GUILESS_MAIN(TestSfuSignalingConnection)
#include "tst_sfu_signaling_connection.moc"
