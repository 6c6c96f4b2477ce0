/*
 * Checks how call signals travel from one signed-in client through a fake server's relay to
 * another, over real sockets. A test lets Alice's SignalingService send something, or has the
 * server push a frame, and Bob's callbacks write what they got as lines into m_heard; the relay's
 * records show what the server made of each frame. init() builds a fresh server and both clients
 * for each test, and cleanup() takes them down again. Sending ends before the server has handled
 * the frame, so a test either polls for the expected result or calls sendMarker(), which also
 * makes it possible to prove that nothing came.
 */
#include "call_relay_fixture.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/webrtc/signaling_service.h"
#include "log_capture.h"
#include "run_task.h"
#include "signal_recorder.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {
// The tokens are long, distinct texts, so that a plain search of the log for them cannot match
// something else by chance.
const QString kAliceToken = u"token-alice-7f3a9c"_s;
const QString kBobToken = u"token-bob-51d2e8"_s;
// The conversation id joins the two user ids, and the room id is "call_" put before the
// conversation id: u1001 and u2002 give sc_u1001_u2002 and call_sc_u1001_u2002.
const QString kRelayConversation = u"sc_u1001_u2002"_s;
const QString kRelayRoom = u"call_sc_u1001_u2002"_s;
// Values that must never reach a log line.
const QString kSecretSdp = u"v=0 o=- 4611731400430051336 2 IN IP4 127.0.0.1 s=secret-sdp"_s;
const QString kSecretCandidate = u"candidate:842163049 1 udp 1677729535 127.0.0.1 49203 typ srflx secret"_s;

using RelaySend = std::function<QCoro::Task<>(SignalingService &)>;
} // namespace

// Two signed-in clients, Alice (u1001) and Bob (u2002), whose call signals
// the fake server relays over their real sockets. Bob hears: his signalling
// listens to the router his transport feeds. Alice only sends (every
// transport of one process feeds the same router).
class TestCallRelay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyKindReachesBobAsFromAlice_data();
    void everyKindReachesBobAsFromAlice();
    void aForgedSenderIsOverwritten_data();
    void aForgedSenderIsOverwritten();
    void heartbeatIsConsumed();
    void aUserWithoutSocketGetsNothingButThePendingCall();
    void aRepeatedInvitationRingsOnce();
    void reorderedSignalsArriveSwapped();
    void aDroppedSignalNeverArrives();
    void legacyCallFrames_data();
    void legacyCallFrames();
    void aWholeCallLogsNoSecret();
    void anAcceptStopsTheUsersOtherDevices();

private:
    // Sends `marker` (a callRinging of session "marker") from Alice and waits
    // until Bob heard it: everything sent before it has been handled.
    void sendMarker();

    // Made first and released last, so that it also covers what is logged while the clients sign
    // in, connect and go away.
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<CallRelayServer> m_server;
    std::unique_ptr<CallClient> m_alice;
    std::unique_ptr<CallClient> m_bob;
    // An entry is the callback's name, the sender's id and then the session id or the signal's
    // contents, such as "onCallHangup u1001 s1".
    QStringList m_heard; // Bob's callbacks
};

// The order matters: the server must run before a client signs in, and recordSignals() must have
// set Bob's callbacks before his socket opens, so that no signal arrives unrecorded.
void TestCallRelay::init()
{
    m_log = std::make_unique<LogCapture>();
    m_heard.clear();
    m_server = std::make_unique<CallRelayServer>();
    QVERIFY(m_server->start());
    m_alice = std::make_unique<CallClient>(u"u1001"_s, kAliceToken);
    m_bob = std::make_unique<CallClient>(u"u2002"_s, kBobToken);
    QVERIFY(m_alice->signIn(m_server->server, CallClient::Hearing::nothing));
    QVERIFY(m_bob->signIn(m_server->server, CallClient::Hearing::processRouter));
    recordSignals(m_bob->signaling(), m_heard);
    // Alice connects before Bob because everyKindReachesBobAsFromAlice() takes the server's first
    // connection to be hers.
    runTask(m_alice->signaling().connect(kAliceToken));
    runTask(m_bob->signaling().connect(kBobToken));
    QVERIFY(m_alice->signaling().isConnected() && m_bob->signaling().isConnected());
}

// The clients go before the server they are connected to. m_heard is not touched here; init()
// empties it for the next test.
void TestCallRelay::cleanup()
{
    m_alice.reset();
    m_bob.reset();
    m_server.reset();
    m_log.reset();
}

// The relay handles Alice's frames in the order she sent them, so once the marker is heard, an
// earlier signal missing from m_heard was not passed on. This replaces a fixed wait in tests that
// expect silence.
void TestCallRelay::sendMarker()
{
    const QString marker = u"onCallRinging u1001 marker"_s;
    runTask(m_alice->signaling().sendCallRinging(kRelayConversation, kRelayRoom, u"marker"_s, u"u2002"_s));
    QTRY_VERIFY(m_heard.contains(marker));
    // The marker is taken out again, so that callers can compare m_heard with exactly what their
    // own signals should have left.
    m_heard.removeAll(marker);
}

void TestCallRelay::everyKindReachesBobAsFromAlice_data()
{
    QTest::addColumn<RelaySend>("send");
    QTest::addColumn<QStringList>("heard");

    // The parameter types turn each lambda into a RelaySend and each braced list into a
    // QStringList before they are streamed. Qt Test checks the streamed type against the column's
    // type, so a bare lambda would not do.
    const auto row = [](const char *name, RelaySend send, const QStringList &heard) {
        QTest::newRow(name) << send << heard;
    };
    row("callAccept",
        [](SignalingService &s) {
            return s.sendCallAccept(kRelayConversation, kAliceToken, kRelayRoom, u"s1"_s, u"u2002"_s);
        },
        {u"onCallAccepted u1001 s1"_s});
    row("callReject",
        [](SignalingService &s) { return s.sendCallReject(kRelayConversation, kRelayRoom, u"s1"_s, u"u2002"_s); },
        {u"onCallRejected u1001 s1"_s});
    row("callRinging",
        [](SignalingService &s) { return s.sendCallRinging(kRelayConversation, kRelayRoom, u"s1"_s, u"u2002"_s); },
        {u"onCallRinging u1001 s1"_s});
    // With no session given, the line heard ends right after the space that follows the sender:
    // "onCallBusy u1001 ". The addressee alone is enough for the relay to deliver it.
    row("callBusy", [](SignalingService &s) { return s.sendCallBusy(QString(), QString(), QString(), u"u2002"_s); },
        {u"onCallBusy u1001 "_s});
    row("callHangup",
        [](SignalingService &s) { return s.sendCallHangup(kRelayConversation, kRelayRoom, u"s1"_s, u"u2002"_s); },
        {u"onCallHangup u1001 s1"_s});
    row("offer",
        [](SignalingService &s) {
            return s.sendOffer({.sdp = u"v=0 relayed"_s, .type = u"offer"_s}, kRelayRoom, u"s1"_s, u"u2002"_s);
        },
        {u"onOffer u1001 sdp=v=0 relayed type=offer"_s});
    row("answer",
        [](SignalingService &s) {
            return s.sendAnswer({.sdp = u"v=0 relayed"_s, .type = u"answer"_s}, kRelayRoom, u"s1"_s, u"u2002"_s);
        },
        {u"onAnswer u1001 sdp=v=0 relayed type=answer"_s});
    row("iceCandidate",
        [](SignalingService &s) {
            return s.sendIceCandidate(
                {.candidate = u"candidate:1 1 udp 1 127.0.0.1 5000 typ host"_s, .sdpMid = u"0"_s, .sdpMLineIndex = 0},
                kRelayRoom, u"s1"_s, u"u2002"_s);
        },
        {u"onIceCandidate u1001 candidate=candidate:1 1 udp 1 127.0.0.1 5000 typ host sdpMid=0 index=0"_s});
    // Without an addressee: to the room's other user, known from the invitation.
    row("mediaState",
        [](SignalingService &s) { return s.sendMediaState(kRelayConversation, true, false, kRelayRoom, u"s1"_s); },
        {u"onMediaStateChange u1001 muted=false cameraOff=true"_s});
    // Bob's router passes no mediaStateSync on.
    row("mediaStateSync",
        [](SignalingService &s) { return s.sendMediaStateSync(kRelayConversation, kRelayRoom, u"s1"_s); }, {});
    // Consumed by the server.
    row("callHeartbeat", [](SignalingService &s) { return s.sendCallHeartbeat(kRelayRoom, u"s1"_s); }, {});
}

// Alice invites Bob, then sends one signal of each kind she can send; Bob's
// callback names Alice, whom his frame never named, as the sender.
void TestCallRelay::everyKindReachesBobAsFromAlice()
{
    QFETCH(RelaySend, send);
    QFETCH(QStringList, heard);
    // The invitation comes first for each row, since it is what tells the server who is in the
    // room; the mediaState row names no addressee and depends on it.
    runTask(m_alice->signaling().sendCallInvite(CallType::video, u"Bob"_s, std::nullopt, u"Alice"_s, kRelayConversation,
                                                kRelayRoom, u"s1"_s, u"u2002"_s));
    QTRY_COMPARE(m_heard, QStringList{u"onIncomingCall u1001 s1"_s});
    // Drops the invitation's own line, so that the comparison below sees the row's signal alone.
    m_heard.clear();

    runTask(send(m_alice->signaling()));
    sendMarker();
    // The whole list is compared, so an extra callback fails the row as well as a missing one. For
    // rows with an empty list the marker is the proof that the signal had its chance to arrive.
    // The callRinging row keeps its line because its session is s1, not "marker".
    QCOMPARE(m_heard, heard);
    // Never to Alice's own socket.
    const int aliceConnection = m_server->endpoint.clients().at(0).connectionId;
    // This runs over the records of the invitation, the row's signal and the marker alike.
    for (const FakeCallRelayRecord &record : m_server->relay.records())
        QVERIFY(!record.deliveredTo.contains(aliceConnection));
}

void TestCallRelay::aForgedSenderIsOverwritten_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QJsonObject>("payload");
    QTest::addColumn<QString>("heard");

    QTest::newRow("callInvite") << u"callInvite"_s << QJsonObject{{u"callType"_s, u"voice"_s}}
                                << u"onIncomingCall u1001 forged"_s;
    QTest::newRow("callHangup") << u"callHangup"_s << QJsonObject{} << u"onCallHangup u1001 forged"_s;
    QTest::newRow("offer") << u"offer"_s
                           << QJsonObject{{u"offer"_s, QJsonObject{{u"sdp"_s, u"v=0"_s}, {u"type"_s, u"offer"_s}}}}
                           << u"onOffer u1001 sdp=v=0 type=offer"_s;
}

// A client that writes "senderId" itself (Carol's id) is overruled by the
// server, which knows whose socket it came from.
void TestCallRelay::aForgedSenderIsOverwritten()
{
    QFETCH(QString, type);
    QFETCH(QJsonObject, payload);
    QFETCH(QString, heard);
    // The frame is written by hand and sent raw, since the send methods used elsewhere take no
    // sender. Two of its fields are lies for the server to replace: the sender u3003 and the
    // timestamp 1.
    const QJsonObject frame{{u"type"_s, type},
                            {u"data"_s, QJsonObject{{u"roomId"_s, kRelayRoom},
                                                    {u"sessionId"_s, u"forged"_s},
                                                    {u"senderId"_s, u"u3003"_s},
                                                    {u"targetId"_s, u"u2002"_s},
                                                    {u"conversationId"_s, kRelayConversation},
                                                    {u"timestamp"_s, 1},
                                                    {u"payload"_s, payload}}}};
    runTask(m_alice->signaling().sendMessage(frame));
    QTRY_COMPARE(m_heard, QStringList{heard});
    // Bob's callback shows only the sender, so the relayed frame itself is read to see the
    // replaced timestamp too.
    const QJsonObject relayed = m_server->relay.records(type).at(0).frame.value(u"data"_s).toObject();
    QCOMPARE(relayed.value(u"senderId"_s).toString(), u"u1001"_s);
    // The client wrote 1, so a larger value can only have come from the server.
    QVERIFY(relayed.value(u"timestamp"_s).toDouble() > 1);
}

void TestCallRelay::heartbeatIsConsumed()
{
    runTask(m_alice->signaling().sendCallHeartbeat(kRelayRoom, u"s1"_s));
    // The heartbeat leaves no trace at Bob, so the server's record is what the test polls for
    // before it reads the outcome.
    QTRY_COMPARE(m_server->relay.records(u"callHeartbeat"_s).size(), 1);
    const FakeCallRelayRecord record = m_server->relay.records(u"callHeartbeat"_s).at(0);
    QCOMPARE(record.outcome, FakeCallRelayRecord::Outcome::consumed);
    QVERIFY(record.deliveredTo.isEmpty());
    QCOMPARE(record.senderId, u"u1001"_s);
}

// Carol has no socket: her invitation goes nowhere now, yet waits among the
// pending calls for when she signs in.
void TestCallRelay::aUserWithoutSocketGetsNothingButThePendingCall()
{
    runTask(m_alice->signaling().sendCallInvite(CallType::voice, u"Carol"_s, u"/avatars/alice.png"_s, u"Alice"_s,
                                                u"sc_u1001_u3003"_s, u"call_sc_u1001_u3003"_s, u"s7"_s, u"u3003"_s));
    QTRY_COMPARE(m_server->relay.records(u"callInvite"_s).size(), 1);
    QCOMPARE(m_server->relay.records(u"callInvite"_s).at(0).outcome, FakeCallRelayRecord::Outcome::noSocket);
    // The marker goes to Bob after the invitation for u3003; hearing nothing else by then shows
    // that the invitation was not delivered to him instead.
    sendMarker();
    QVERIFY(m_heard.isEmpty());

    const QList<QJsonObject> pending = m_server->chat.pendingCallsSince(0);
    QCOMPARE(pending.size(), 1);
    QCOMPARE(pending.at(0).value(u"userId"_s).toString(), u"u1001"_s);
    QCOMPARE(pending.at(0).value(u"conversationId"_s).toString(), u"sc_u1001_u3003"_s);
    // The stored content is flat: the type, the session and room ids and the caller's name and
    // call type lie side by side, not under "data" and "payload" as in the frame a client sends.
    const QJsonObject content = pending.at(0).value(u"content"_s).toObject();
    QCOMPARE(content.value(u"type"_s).toString(), u"callInvite"_s);
    QCOMPARE(content.value(u"sessionId"_s).toString(), u"s7"_s);
    QCOMPARE(content.value(u"roomId"_s).toString(), u"call_sc_u1001_u3003"_s);
    QCOMPARE(content.value(u"callerName"_s).toString(), u"Alice"_s);
    QCOMPARE(content.value(u"callType"_s).toString(), u"voice"_s);
}

// The server sends the invitation twice; Bob's client rings once.
void TestCallRelay::aRepeatedInvitationRingsOnce()
{
    // Has to be set before the invitation is sent, as it acts on the next signal of that type.
    m_server->relay.repeatNext(u"callInvite"_s);
    runTask(m_alice->signaling().sendCallInvite(CallType::voice, u"Bob"_s, std::nullopt, u"Alice"_s, kRelayConversation,
                                                kRelayRoom, u"s2"_s, u"u2002"_s));
    sendMarker();
    // The count of 2 is two deliveries to Bob's one socket. It shows that the server did send
    // twice, so that the single ring checked next is the client's doing, as the log line confirms.
    QCOMPARE(m_server->relay.records(u"callInvite"_s).at(0).deliveredTo.size(), 2);
    QCOMPARE(m_heard, QStringList{u"onIncomingCall u1001 s2"_s});
    QVERIFY(m_log->contains(u"[SignalingService] Ignoring duplicate callInvite for sessionId: s2"_s));
}

void TestCallRelay::reorderedSignalsArriveSwapped()
{
    // The offer is sent first and heard second: it changes places with the candidate that follows
    // it, so the test needs that second signal.
    m_server->relay.reorderNext(u"offer"_s);
    runTask(m_alice->signaling().sendOffer({.sdp = u"v=0"_s, .type = u"offer"_s}, kRelayRoom, u"s1"_s, u"u2002"_s));
    runTask(m_alice->signaling().sendIceCandidate({.candidate = u"c"_s, .sdpMid = u"0"_s, .sdpMLineIndex = 3},
                                                  kRelayRoom, u"s1"_s, u"u2002"_s));
    // Waits for both signals before looking at their order; comparing the list earlier could meet
    // it half filled.
    QTRY_COMPARE(m_heard.size(), 2);
    QCOMPARE(m_heard, (QStringList{u"onIceCandidate u1001 candidate=c sdpMid=0 index=3"_s,
                                   u"onOffer u1001 sdp=v=0 type=offer"_s}));
}

void TestCallRelay::aDroppedSignalNeverArrives()
{
    // Applies to one callHangup only. The marker is of another type and passes, which shows that
    // the first hang-up was dropped and not merely late; the second hang-up is then delivered as
    // usual.
    m_server->relay.dropNext(u"callHangup"_s);
    runTask(m_alice->signaling().sendCallHangup(kRelayConversation, kRelayRoom, u"s1"_s, u"u2002"_s));
    sendMarker();
    QVERIFY(m_heard.isEmpty());
    QCOMPARE(m_server->relay.records(u"callHangup"_s).at(0).outcome, FakeCallRelayRecord::Outcome::dropped);
    // Only the next one of the kind.
    runTask(m_alice->signaling().sendCallHangup(kRelayConversation, kRelayRoom, u"s1"_s, u"u2002"_s));
    QTRY_COMPARE(m_heard, QStringList{u"onCallHangup u1001 s1"_s});
}

void TestCallRelay::legacyCallFrames_data()
{
    QTest::addColumn<QString>("callStatus");
    QTest::addColumn<QString>("heard");

    // These texts are data of the protocol, not labels: the rows differ in nothing else, so the
    // text alone decides which callback is called. They must stay exactly as they are, character
    // for character.
    QTest::newRow("rejected") << u"对方已拒绝"_s << u"onCallRejected u1001 s9"_s;
    QTest::newRow("answered") << u"已接通"_s << u"onCallAccepted u1001 s9"_s;
    QTest::newRow("busy") << u"对方忙线中"_s << u"onCallBusy u1001 s9"_s;
    QTest::newRow("nobody answered") << u"无人接听"_s << u"onCallNoAnswer u1001 s9"_s;
    QTest::newRow("invited") << u"发起通话"_s << u"onIncomingCall u1001 s9"_s;
}

// The older "call" frame, a status text in place of a type, reaches the
// same callbacks.
void TestCallRelay::legacyCallFrames()
{
    QFETCH(QString, callStatus);
    QFETCH(QString, heard);
    // Pushed by the server to u2002 as from u1001, without Alice's client taking part. The 1
    // expected is Bob's single connection.
    QCOMPARE(m_server->relay.pushLegacyCall(u"u2002"_s, u"u1001"_s, u"s9"_s, kRelayConversation, callStatus), 1);
    QTRY_COMPARE(m_heard, QStringList{heard});
}

// A call from invitation to hang-up, with malformed signals among the good
// ones, writes neither token, nor session description, nor candidate into
// any log line.
void TestCallRelay::aWholeCallLogsNoSecret()
{
    SignalingService &alice = m_alice->signaling();
    SignalingService &bob = m_bob->signaling();
    const QString session = u"whole"_s;
    runTask(alice.sendCallInvite(CallType::video, u"Bob"_s, u"/avatars/alice.png"_s, u"Alice"_s, kRelayConversation,
                                 kRelayRoom, session, u"u2002"_s));
    runTask(bob.sendCallRinging(kRelayConversation, kRelayRoom, session, u"u1001"_s));
    // Bob's token goes into the accept signal as well as into his connect() in init(), so both
    // ways are covered by the search of the log at the end.
    runTask(bob.sendCallAccept(kRelayConversation, kBobToken, kRelayRoom, session, u"u1001"_s));
    runTask(alice.sendOffer({.sdp = kSecretSdp, .type = u"offer"_s}, kRelayRoom, session, u"u2002"_s));
    runTask(bob.sendAnswer({.sdp = kSecretSdp, .type = u"answer"_s}, kRelayRoom, session, u"u1001"_s));
    // Indexes 0, 1 and 2 in both directions make six candidates, each carrying the secret text.
    for (int index = 0; index < 3; ++index) {
        runTask(alice.sendIceCandidate({.candidate = kSecretCandidate, .sdpMid = u"0"_s, .sdpMLineIndex = index},
                                       kRelayRoom, session, u"u2002"_s));
        runTask(bob.sendIceCandidate({.candidate = kSecretCandidate, .sdpMid = u"0"_s, .sdpMLineIndex = index},
                                     kRelayRoom, session, u"u1001"_s));
    }
    // Malformed ones: an offer whose sdp is a number, a candidate whose index is a text.
    runTask(alice.sendMessage(
        QJsonObject{{u"type"_s, u"offer"_s},
                    {u"data"_s, QJsonObject{{u"targetId"_s, u"u2002"_s},
                                            {u"payload"_s, QJsonObject{{u"offer"_s, QJsonObject{{u"sdp"_s, 5}}},
                                                                       {u"note"_s, kSecretSdp}}}}}}));
    // Only the index has the wrong type; the secret candidate stands beside it, so an error
    // message that quoted the payload would be caught. The malformed offer carries its secret in
    // "note" for the same reason.
    runTask(alice.sendMessage(QJsonObject{
        {u"type"_s, u"iceCandidate"_s},
        {u"data"_s,
         QJsonObject{{u"targetId"_s, u"u2002"_s},
                     {u"payload"_s, QJsonObject{{u"candidate"_s, QJsonObject{{u"candidate"_s, kSecretCandidate},
                                                                             {u"sdpMLineIndex"_s, u"0"_s}}}}}}}}));
    // The first flag is the camera being off and the second the microphone being muted: true,
    // false is heard as "muted=false cameraOff=true" in the mediaState row above.
    runTask(alice.sendMediaState(kRelayConversation, false, true, kRelayRoom, session));
    runTask(alice.sendCallHeartbeat(kRelayRoom, session));
    runTask(bob.sendCallHeartbeat(kRelayRoom, session));
    runTask(alice.sendCallHangup(kRelayConversation, kRelayRoom, session, u"u2002"_s));
    // The hang-up is Alice's last signal, so her earlier ones have been handled once it is heard.
    // The test looks for single lines and does not compare the list, because what Bob sends to
    // Alice's socket also reaches the router he listens to.
    QTRY_VERIFY(m_heard.contains(u"onCallHangup u1001 "_s + session));
    QVERIFY(m_heard.contains(u"onOffer u1001 sdp="_s + kSecretSdp + u" type=offer"_s));
    // Both error lines must be there: they prove that the malformed signals got as far as the
    // error handling, without which the search for secrets would pass without testing it.
    QVERIFY(m_log->contains(u"error handling offer"_s));
    QVERIFY(m_log->contains(u"error handling ice candidate"_s));

    const QString logged = m_log->joined();
    for (const QString &secret : {kAliceToken, kBobToken, kSecretSdp, kSecretCandidate})
        QVERIFY2(!logged.contains(secret), qPrintable(u"logged: "_s + secret));
}

// Bob answers Alice's call on his laptop: his other device hears callBusy
// "acceptedOnOtherDevice" for the session, as from Bob himself, and the
// answering socket gets nothing of it.
void TestCallRelay::anAcceptStopsTheUsersOtherDevices()
{
    // A local object, so the laptop's connection is gone before cleanup() takes the server down.
    CallClient bobsLaptop(u"u2002"_s, kBobToken);
    QVERIFY(bobsLaptop.signIn(m_server->server, CallClient::Hearing::nothing));
    runTask(bobsLaptop.signaling().connect(kBobToken));
    QVERIFY(bobsLaptop.signaling().isConnected());
    QStringList reasons;
    // Replaces the callback that recordSignals() set, so busy signals go to this list, with their
    // reason, and no longer to m_heard. The ringing callback stays, which sendMarker() needs.
    m_bob->signaling().onCallBusy = [&](const SignalMessage &message) {
        reasons << message.senderId + u" "_s + message.sessionId.value_or(QString()) + u" "_s +
                       message.payloadObject().value(u"reason"_s).toString();
    };

    runTask(bobsLaptop.signaling().sendCallAccept(kRelayConversation, u"device-2"_s, kRelayRoom, u"s1"_s, u"u1001"_s));
    QTRY_COMPARE(reasons, QStringList{u"u2002 s1 acceptedOnOtherDevice"_s});
    // serverFrames() holds what the server made by itself, apart from the signals it only passed
    // on: here one callBusy, although the laptop sent a callAccept.
    QCOMPARE(m_server->relay.serverFrames().size(), 1);
    const QJsonObject busy = m_server->relay.serverFrames().constFirst();
    QCOMPARE(busy.value(u"type"_s).toString(), u"callBusy"_s);
    QCOMPARE(busy.value(u"data"_s).toObject().value(u"roomId"_s).toString(), kRelayRoom);
    // Every socket of this process feeds the one router Bob hears: a copy
    // to the laptop would be heard twice.
    sendMarker();
    QCOMPARE(reasons.size(), 1);
}

BREVANT_TEST_GUILESS_MAIN(TestCallRelay)
#include "tst_call_relay.moc"
