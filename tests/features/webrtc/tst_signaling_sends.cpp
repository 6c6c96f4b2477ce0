/*
 * Checks the frames that the one-to-one call signalling puts on the wire, using a relay server and
 * a signed-in client that are rebuilt for every data row. A table pairs a lambda starting one send
 * with the type and data object expected at the server. The test fixes the clock, connects, runs
 * the send and adds the fixed time to the expected payload before comparing. Further tests cover
 * the reuse of an open socket, one complete heartbeat frame and a send that is dropped for want of
 * a room. Signing in does not open the socket, so each test calls connect() itself.
 */
#include "call_relay_fixture.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/webrtc/signaling_service.h"
#include "run_task.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {
// Has a millisecond part so that a timestamp cut to whole seconds would be noticed: the instant is
// 1778051289123 ms since the epoch, not 1778051289000.
const QDateTime kSendTime(QDate(2026, 5, 6), QTime(7, 8, 9, 123), Qt::UTC);
const QString kSendsToken = u"token-sends-u1001"_s;

using Send = std::function<QCoro::Task<>(SignalingService &)>;

// Takes the top-level object of the text. Line breaks inside the raw literals below fall between
// JSON tokens, where the parser ignores them.
QJsonObject sendsJson(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
} // namespace

// Each send of the call signalling as the fake server receives it over the
// client's real socket: the frame's type and the data object with exactly
// its five keys, unset ones null, and the payload stamped with the time.
class TestSignalingSends : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectOpensTheTransportOnce();
    void eachSendAsTheServerReceivesIt_data();
    void eachSendAsTheServerReceivesIt();
    void heartbeatFrame();
    void mediaStateSyncWithoutRoomSendsNothing();

private:
    // The frames of `type` the server received so far.
    QList<QJsonObject> received(const QString &type) const;

    // Declared first and therefore destroyed last, the same order cleanup() follows: the client
    // closes while its server still exists.
    std::unique_ptr<CallRelayServer> m_server;
    std::unique_ptr<CallClient> m_client;
};

void TestSignalingSends::init()
{
    m_server = std::make_unique<CallRelayServer>();
    QVERIFY(m_server->start());
    m_client = std::make_unique<CallClient>(u"u1001"_s, kSendsToken);
    // Signing in leaves the signalling closed; connectOpensTheTransportOnce() finds isConnected()
    // false straight after it.
    QVERIFY(m_client->signIn(m_server->server, CallClient::Hearing::nothing));
}

void TestSignalingSends::cleanup()
{
    m_client.reset();
    m_server.reset();
}

QList<QJsonObject> TestSignalingSends::received(const QString &type) const
{
    // Built anew on each call, so QTRY_COMPARE sees frames that arrived since its last attempt.
    // Frames of other types are left out and do not disturb the counts.
    QList<QJsonObject> frames;
    for (const FakeWebSocketFrame &frame : m_server->endpoint.framesOfType(type))
        frames.append(frame.json());
    return frames;
}

// Signalling opens the user's socket with the token; when it is open
// already, the transport is not asked again.
void TestSignalingSends::connectOpensTheTransportOnce()
{
    SignalingService &signaling = m_client->signaling();
    QVERIFY(!signaling.isConnected());
    runTask(signaling.connect(kSendsToken));
    QVERIFY(signaling.isConnected());
    // The handshake list is the evidence for "once": a second socket would add an entry, whatever
    // isConnected() says.
    QCOMPARE(m_server->endpoint.handshakes().size(), 1);
    QCOMPARE(m_server->endpoint.handshakes().at(0).query.queryItemValue(u"token"_s), kSendsToken);
    QCOMPARE(m_server->endpoint.handshakes().at(0).query.queryItemValue(u"userId"_s), u"u1001"_s);

    // Not even with another token: an open socket is left as it is.
    runTask(signaling.connect(u"token-refreshed"_s));
    QVERIFY(signaling.isConnected());
    QCOMPARE(m_server->endpoint.handshakes().size(), 1);
}

void TestSignalingSends::eachSendAsTheServerReceivesIt_data()
{
    QTest::addColumn<Send>("send");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QJsonObject>("data"); // the payload without its "timestamp"

    // The name arguments run callee, caller's avatar, caller: "Bob" becomes calleeName and "Alice"
    // callerName. The omitted last argument gives isConference false.
    QTest::newRow("callInvite") << Send([](SignalingService &s) {
        return s.sendCallInvite(CallType::video, u"Bob"_s, u"/avatars/alice.png"_s, u"Alice"_s, u"sc_u1001_u2002"_s,
                                u"call_sc_u1001_u2002"_s, u"s1"_s, u"u2002"_s);
    }) << u"callInvite"_s << sendsJson(R"({"roomId":"call_sc_u1001_u2002","sessionId":"s1","targetId":"u2002",
        "conversationId":"sc_u1001_u2002","payload":{"callType":"video","callerName":"Alice",
        "callerAvatar":"/avatars/alice.png","calleeName":"Bob","isConference":false}})");
    // The avatar passed as std::nullopt stays in the payload as null, and the trailing true turns
    // isConference on.
    QTest::newRow("callInvite of a conference, no avatar") << Send([](SignalingService &s) {
        return s.sendCallInvite(CallType::voice, u"Carol"_s, std::nullopt, u"Alice"_s, u"g1"_s, u"conf_g1"_s, u"s2"_s,
                                u"u3003"_s, true);
    }) << u"callInvite"_s << sendsJson(R"({"roomId":"conf_g1","sessionId":"s2",
        "targetId":"u3003","conversationId":"g1","payload":{"callType":"voice","callerName":"Alice",
        "callerAvatar":null,"calleeName":"Carol","isConference":true}})");
    // The token is the second argument, between the conversation and the room. It travels in the
    // payload as deviceToken, not beside the ids.
    QTest::newRow("callAccept carries the device token") << Send([](SignalingService &s) {
        return s.sendCallAccept(u"sc_u1001_u2002"_s, kSendsToken, u"call_sc_u1001_u2002"_s, u"s1"_s, u"u2002"_s);
    }) << u"callAccept"_s << sendsJson(R"({"roomId":"call_sc_u1001_u2002",
        "sessionId":"s1","targetId":"u2002","conversationId":"sc_u1001_u2002",
        "payload":{"deviceToken":"token-sends-u1001"}})");
    // The conversation is a null QString here and arrives as an empty text. Null on the wire comes
    // from std::nullopt, as in the callHangup row.
    QTest::newRow("callReject: a present null reason")
        << Send([](SignalingService &s) { return s.sendCallReject(QString(), u"call_x"_s, u"s1"_s, u"u2002"_s); })
        << u"callReject"_s << sendsJson(R"({"roomId":"call_x","sessionId":"s1",
        "targetId":"u2002","conversationId":"","payload":{"reason":null}})");
    QTest::newRow("callRinging") << Send([](SignalingService &s) {
        return s.sendCallRinging(u"sc_u1001_u2002"_s, u"call_x"_s, u"s1"_s, u"u2002"_s);
    }) << u"callRinging"_s << sendsJson(R"({"roomId":"call_x","sessionId":"s1","targetId":"u2002",
        "conversationId":"sc_u1001_u2002","payload":{}})");
    // Three null strings for conversation, room and session still give three keys with empty
    // texts, so the five keys of the data object are complete.
    QTest::newRow("callBusy for an invite without ids")
        << Send([](SignalingService &s) { return s.sendCallBusy(QString(), QString(), QString(), u"u2002"_s); })
        << u"callBusy"_s << sendsJson(R"({"roomId":"","sessionId":"",
        "targetId":"u2002","conversationId":"","payload":{}})");
    QTest::newRow("callHangup of a call without conversation")
        << Send([](SignalingService &s) { return s.sendCallHangup(std::nullopt, u"call_x"_s, u"s1"_s, u"u2002"_s); })
        << u"callHangup"_s << sendsJson(R"({"roomId":"call_x","sessionId":"s1",
        "targetId":"u2002","conversationId":null,"payload":{"reason":null}})");
    // This send takes neither a target nor a conversation, yet both keys are expected, as null.
    QTest::newRow("callHeartbeat") << Send([](SignalingService &s) {
        return s.sendCallHeartbeat(u"call_x"_s, u"s1"_s);
    }) << u"callHeartbeat"_s << sendsJson(R"({"roomId":"call_x","sessionId":"s1","targetId":null,
        "conversationId":null,"payload":{}})");
    // The description is nested under a key named like the frame's type, and "type" inside it
    // repeats the kind. An offer has no conversation argument, so conversationId is null.
    QTest::newRow("offer") << Send([](SignalingService &s) {
        return s.sendOffer({.sdp = u"v=0 offer"_s, .type = u"offer"_s}, u"call_x"_s, u"s1"_s, u"u2002"_s);
    }) << u"offer"_s << sendsJson(R"({"roomId":"call_x","sessionId":"s1","targetId":"u2002",
        "conversationId":null,"payload":{"offer":{"sdp":"v=0 offer","type":"offer"}}})");
    QTest::newRow("answer") << Send([](SignalingService &s) {
        return s.sendAnswer({.sdp = u"v=0 answer"_s, .type = u"answer"_s}, QString(), QString(), u"u2002"_s);
    }) << u"answer"_s << sendsJson(R"({"roomId":"","sessionId":"","targetId":"u2002",
        "conversationId":null,"payload":{"answer":{"sdp":"v=0 answer","type":"answer"}}})");
    // The candidate is nested one level deeper than in the SFU frames, which put its fields
    // directly into the payload. The mid is unset while the index is 1, which shows that the two
    // are written independently.
    QTest::newRow("iceCandidate") << Send([](SignalingService &s) {
        return s.sendIceCandidate(
            {.candidate = u"candidate:1 1 udp 1 127.0.0.1 5000 typ host"_s, .sdpMid = std::nullopt, .sdpMLineIndex = 1},
            u"call_x"_s, u"s1"_s, u"u2002"_s);
    }) << u"iceCandidate"_s << sendsJson(R"({"roomId":"call_x","sessionId":"s1","targetId":"u2002",
        "conversationId":null,"payload":{"candidate":{"candidate":"candidate:1 1 udp 1 127.0.0.1 5000 typ host",
        "sdpMid":null,"sdpMLineIndex":1}}})");
    // The flags are passed camera first: false becomes isCameraOff and true becomes isMuted. Their
    // values differ so that a swap would fail the row.
    QTest::newRow("mediaState") << Send([](SignalingService &s) {
        return s.sendMediaState(u"sc_u1001_u2002"_s, false, true, u"call_x"_s, u"s1"_s);
    }) << u"mediaState"_s << sendsJson(R"({"roomId":"call_x","sessionId":"s1","targetId":null,
        "conversationId":"sc_u1001_u2002","payload":{"isMuted":true,"isCameraOff":false}})");
    QTest::newRow("mediaStateSync") << Send([](SignalingService &s) {
        return s.sendMediaStateSync(u"g1"_s, u"conf_g1"_s, u"s2"_s);
    }) << u"mediaStateSync"_s << sendsJson(R"({"roomId":"conf_g1","sessionId":"s2","targetId":null,
        "conversationId":"g1","payload":{}})");
}

void TestSignalingSends::eachSendAsTheServerReceivesIt()
{
    QFETCH(Send, send);
    QFETCH(QString, type);
    QFETCH(QJsonObject, data);
    // Must be in place before the send, which stamps the payload with the current time; with a
    // running clock the comparison could not be exact.
    ScopedClock clock(kSendTime);
    runTask(m_client->signaling().connect(kSendsToken));

    runTask(send(m_client->signaling()));
    QTRY_COMPARE(received(type).size(), 1);
    const QJsonObject frame = received(type).at(0);
    // QJsonObject::keys() returns sorted names, so this proves which keys exist and not the order
    // they were sent in.
    QCOMPARE(frame.keys(), (QStringList{u"data"_s, u"type"_s}));
    QCOMPARE(frame.value(u"type"_s).toString(), type);
    // The sender's time travels in the payload; "senderId" and "timestamp"
    // are the server's to write at the data level.
    QJsonObject payload = data.value(u"payload"_s).toObject();
    // Rows leave the timestamp out and it is added here once for all of them. For example, the
    // empty payload of callRinging becomes {"timestamp":1778051289123}.
    payload.insert(u"timestamp"_s, kSendTime.toMSecsSinceEpoch());
    // value() returned a copy, so the changed payload has to be put back into the expected data.
    data.insert(u"payload"_s, payload);
    QCOMPARE(frame.value(u"data"_s).toObject(), data);
}

// The whole frame of a heartbeat, byte for byte as JSON values.
void TestSignalingSends::heartbeatFrame()
{
    ScopedClock clock(kSendTime);
    runTask(m_client->signaling().connect(kSendsToken));
    runTask(m_client->signaling().sendCallHeartbeat(u"call_r"_s, u"s9"_s));
    QTRY_COMPARE(received(u"callHeartbeat"_s).size(), 1);
    QCOMPARE(received(u"callHeartbeat"_s).at(0),
             sendsJson(R"({"type":"callHeartbeat","data":{"roomId":"call_r","sessionId":"s9","targetId":null,
                 "conversationId":null,"payload":{"timestamp":1778051289123}}})"));
    // Ties the number written out in the literal above to kSendTime; changing one without the
    // other fails here.
    QCOMPARE(kSendTime.toMSecsSinceEpoch(), 1778051289123);
}

void TestSignalingSends::mediaStateSyncWithoutRoomSendsNothing()
{
    runTask(m_client->signaling().connect(kSendsToken));
    // The null room is the case under test. The send has to finish without an exception, since
    // runTask() would pass one on to the test.
    runTask(m_client->signaling().sendMediaStateSync(u"g1"_s, QString(), u"s2"_s));
    // A later frame arrives after anything sent before it.
    runTask(m_client->signaling().sendCallHeartbeat(u"call_r"_s, u"s9"_s));
    QTRY_COMPARE(received(u"callHeartbeat"_s).size(), 1);
    // Needs no waiting: both sends use the same socket, which keeps their order, so a sync frame
    // would have arrived before the heartbeat just seen.
    QCOMPARE(received(u"mediaStateSync"_s).size(), 0);
}

BREVANT_TEST_GUILESS_MAIN(TestSignalingSends)
#include "tst_signaling_sends.moc"
