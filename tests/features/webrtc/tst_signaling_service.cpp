/*
 * Feeds a SignalingService with signals emitted on its router and checks what the service makes of
 * them. The callbacks are wired to a recorder that appends one text line per call to m_calls, so
 * most tests publish a signal and compare that list, some of them together with the captured log.
 * The service is built without a transport and with a short invitation memory, which lets the
 * tests wait for it to expire. The last three tests use neither router nor service; they pin the
 * default call timings and the choice of STUN server.
 */
#include "core/services/unified_message_router.h"
#include "fake_server_frames.h"
#include "features/webrtc/call_timings.h"
#include "features/webrtc/ice_server_config.h"
#include "features/webrtc/signal_message.h"
#include "features/webrtc/signaling_service.h"
#include "log_capture.h"
#include "run_task.h"
#include "signal_recorder.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The service's own warning and error lines.
QStringList signalingLines(const LogCapture &log)
{
    QStringList lines;
    // The stamps vary from run to run, so they are dropped and the expected lines can be written
    // out in full. Lines without the service's tag, such as those of other components, are left
    // out.
    for (const QString &line : log.linesWithoutStamps())
        if (line.contains(u"[SignalingService]"_s)) lines.append(line);
    return lines;
}
} // namespace

// The user's call signalling as the router hands it signals: which callback
// each kind reaches and with what, the readers of the payloads, the memory
// of invitations; and the timers and ICE servers calls use.
class TestSignalingService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dispatchesEachKindToItsCallback_data();
    void dispatchesEachKindToItsCallback();
    void callbackNotSetStillForgetsTheSession();
    void invitationMemory_data();
    void invitationMemory();
    void memoryIsWipedOnePeriodAfterTheFirstInvitation();
    void disposeStopsAndForgets();
    void sendingWithoutTransportFails();
    void callTimingsDefaults();
    void defaultIceServers();
    void stunServerIsASetting();

private:
    // Hands the router's listeners the signal that `json` (a data object with
    // its "type") reads as.
    void publish(const QByteArray &json);
    void publish(const QString &type, const QString &sessionId);

    // Short enough to wait out in a test, long enough for a loaded machine to
    // do a few steps inside it.
    static constexpr auto kShortMemory = 2000ms;

    // The service is given a reference to this router, so the router is declared first and
    // destroyed last.
    std::unique_ptr<UnifiedMessageRouter> m_router;
    std::unique_ptr<SignalingService> m_signaling;
    // What the callbacks reported, in order of arrival, for example "onIncomingCall u2002 s1" for
    // sender and session. A missing session is recorded as "none".
    QStringList m_calls;
};

void TestSignalingService::init()
{
    m_router = std::make_unique<UnifiedMessageRouter>();
    m_router->initialize();
    CallTimings timings;
    // Replaces the default of 30 s with 2 s, so that the expiry test ends in seconds. The other
    // timings keep their defaults.
    timings.processedSessionsMemory = kShortMemory;
    // The nullptr is the transport. Receiving works without it, and sendingWithoutTransportFails()
    // depends on its absence.
    m_signaling = std::make_unique<SignalingService>(u"u1001"_s, *m_router, nullptr, timings);
    m_calls.clear();
    // Sets the callbacks that write into m_calls. A test can replace one afterwards, as
    // callbackNotSetStillForgetsTheSession() does.
    recordSignals(*m_signaling, m_calls);
}

void TestSignalingService::cleanup()
{
    m_signaling.reset();
    m_router.reset();
}

void TestSignalingService::publish(const QByteArray &json)
{
    // Emits the router's own signal and so skips its handling of raw frames. The tests look at
    // m_calls right after this call, so they rely on the service reacting before emit returns.
    emit m_router->onSignalMessage(SignalMessage::fromJson(QJsonDocument::fromJson(json).object()));
}

void TestSignalingService::publish(const QString &type, const QString &sessionId)
{
    // callSignal() builds a whole server frame. Its "data" part is what SignalMessage::fromJson()
    // reads here, and that reader wants the type inside the same object, so it is inserted below.
    QJsonObject data = FakeServerFrames::callSignal(type, u"u2002"_s, sessionId).value(u"data"_s).toObject();
    // An empty text and a missing key are different inputs; the key is removed so that the signal
    // truly has no session.
    if (sessionId.isEmpty()) data.remove(u"sessionId"_s);
    data.insert(u"type"_s, type);
    emit m_router->onSignalMessage(SignalMessage::fromJson(data));
}

void TestSignalingService::dispatchesEachKindToItsCallback_data()
{
    QTest::addColumn<QByteArray>("signal"); // the data object with its "type"
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("lines"); // the service's warning and error lines

    // Without the last argument a row expects no warning or error from the service, so rows for
    // valid signals also check that it stays quiet.
    const auto row = [](const char *name, const char *json, const QStringList &calls, const QStringList &lines = {}) {
        QTest::newRow(name) << QByteArray(json) << calls << lines;
    };
    // Signals passed on whole.
    row("callInvite", R"({"type":"callInvite","senderId":"u2002","sessionId":"s1"})", {u"onIncomingCall u2002 s1"_s});
    row("callAccept", R"({"type":"callAccept","senderId":"u2002","sessionId":"s1"})", {u"onCallAccepted u2002 s1"_s});
    row("callReject", R"({"type":"callReject","senderId":"u2002","sessionId":"s1"})", {u"onCallRejected u2002 s1"_s});
    row("callCancel", R"({"type":"callCancel","senderId":"u2002","sessionId":"s1"})", {u"onCallCancelled u2002 s1"_s});
    row("callHangup", R"({"type":"callHangup","senderId":"u2002","sessionId":"s1"})", {u"onCallHangup u2002 s1"_s});
    // Carries no session on purpose: the callback still runs and the recorder shows "none".
    row("callBusy", R"({"type":"callBusy","senderId":"u2002"})", {u"onCallBusy u2002 none"_s});
    row("callRinging", R"({"type":"callRinging","senderId":"u2002","sessionId":"s1"})", {u"onCallRinging u2002 s1"_s});
    row("callNoAnswer", R"({"type":"callNoAnswer","senderId":"u2002","sessionId":"s1"})",
        {u"onCallNoAnswer u2002 s1"_s});
    // The session is missing here too, and the callback is named after the participant who joined
    // rather than after the signal.
    row("conferenceJoin", R"({"type":"conferenceJoin","senderId":"u3003","payload":{"userName":"Carol"}})",
        {u"onParticipantJoinedConference u3003 none"_s});
    // The user's own other device and signals for someone else pass too: the call state judges them.
    row("an echo of the user's own device", R"({"type":"callAccept","senderId":"u1001","targetId":"u2002"})",
        {u"onCallAccepted u1001 none"_s});

    // Unknown and ignored kinds.
    row("the spelling is exact: CallInvite is no invitation", R"({"type":"CallInvite","senderId":"u2002"})", {},
        {u"[WARNING] [SignalingService] [SignalingService] unknown signal type: error"_s});
    // The warning names callHeartbeat itself, while the misspelt CallInvite above is reported as
    // "error". The message reader thus recognises this type, and it is the service that has no use
    // for it.
    row("a received heartbeat is unknown", R"({"type":"callHeartbeat","senderId":"u2002"})", {},
        {u"[WARNING] [SignalingService] [SignalingService] unknown signal type: callHeartbeat"_s});
    row("pong is unknown", R"({"type":"pong","senderId":"u2002"})", {},
        {u"[WARNING] [SignalingService] [SignalingService] unknown signal type: pong"_s});
    // No call and no line: unlike the unknown kinds above, these three must not produce a warning.
    row("conferenceLeave is dropped silently", R"({"type":"conferenceLeave","senderId":"u2002"})", {});
    row("screenShareStart is dropped silently", R"({"type":"screenShareStart","senderId":"u2002"})", {});
    row("screenShareStop is dropped silently", R"({"type":"screenShareStop","senderId":"u2002"})", {});

    // Session descriptions.
    row("offer",
        R"({"type":"offer","senderId":"u2002","payload":{"offer":{"sdp":"v=0 o=- 1","type":"offer"},"timestamp":1}})",
        {u"onOffer u2002 sdp=v=0 o=- 1 type=offer"_s});
    // Missing parts are tolerated: the callback runs with both fields unset, and it is left to the
    // receiver to deal with that.
    row("an offer without \"offer\" has neither sdp nor type", R"({"type":"offer","senderId":"u2002","payload":{}})",
        {u"onOffer u2002 sdp=none type=none"_s});
    row("an offer without payload", R"({"type":"offer","senderId":"u2002"})", {u"onOffer u2002 sdp=none type=none"_s});
    // A value of the wrong type is refused, unlike a missing one. The callback is not called, and
    // the failure ends as a log line instead of an exception reaching the code that emitted the
    // signal.
    row("an \"offer\" that is a text", R"({"type":"offer","senderId":"u2002","payload":{"offer":"v=0"}})", {},
        {u"[ERROR] [SignalingService] [SignalingService] error handling offer: "
         "SignalMessage.payload: \"offer\" must be an object"_s});
    // The list is accepted when the message is built and refused when the handler reads the
    // payload, which is why the line begins with "error handling offer".
    row("an offer whose payload is a list", R"({"type":"offer","senderId":"u2002","payload":[1]})", {},
        {u"[ERROR] [SignalingService] [SignalingService] error handling offer: "
         "SignalMessage: \"payload\" must be an object"_s});
    row("answer", R"({"type":"answer","senderId":"u2002","payload":{"answer":{"sdp":"v=0","type":"answer"}}})",
        {u"onAnswer u2002 sdp=v=0 type=answer"_s});
    // The fault lies one level deeper, so the text names RTCSessionDescription and not
    // SignalMessage as the reader that refused it.
    row("an answer whose sdp is a number", R"({"type":"answer","senderId":"u2002","payload":{"answer":{"sdp":5}}})", {},
        {u"[ERROR] [SignalingService] [SignalingService] error handling answer: "
         "RTCSessionDescription: \"sdp\" must be a text"_s});

    // ICE candidates.
    row("iceCandidate",
        R"({"type":"iceCandidate","senderId":"u2002","payload":{"candidate":
            {"candidate":"candidate:1 1 udp 1 127.0.0.1 5000 typ host","sdpMid":"0","sdpMLineIndex":0}}})",
        {u"onIceCandidate u2002 candidate=candidate:1 1 udp 1 127.0.0.1 5000 typ host sdpMid=0 index=0"_s});
    // As with offers, an absent candidate still reaches the callback, with its three fields unset.
    row("an iceCandidate without payload", R"({"type":"iceCandidate","senderId":"u2002"})",
        {u"onIceCandidate u2002 candidate=none sdpMid=none index=none"_s});
    // The index "0" is not converted to 0; the type has to match, and one bad field rejects the
    // candidate.
    row("a candidate whose index is a text",
        R"({"type":"iceCandidate","senderId":"u2002","payload":{"candidate":{"sdpMLineIndex":"0"}}})", {},
        {u"[ERROR] [SignalingService] [SignalingService] error handling ice candidate: "
         "RTCIceCandidate: \"sdpMLineIndex\" must be an integer"_s});

    // Media states.
    row("mediaState", R"({"type":"mediaState","senderId":"u2002","payload":{"isMuted":true}})",
        {u"onMediaStateChange u2002 muted=true cameraOff=false"_s});
    // Missing flags read as false, so a mediaState without payload says "not muted, camera on".
    row("a mediaState without payload is all false", R"({"type":"mediaState","senderId":"u2002"})",
        {u"onMediaStateChange u2002 muted=false cameraOff=false"_s});
    row("a mediaState flag that is a text",
        R"({"type":"mediaState","senderId":"u2002","payload":{"isCameraOff":"on"}})", {},
        {u"[ERROR] [SignalingService] [SignalingService] error handling mediaState: "
         "SignalMessage.payload: \"isCameraOff\" must be a boolean"_s});
    // The states may sit under "states" or be the payload itself, as in the next row. Both rows
    // expect the same recorded text, so the callback cannot tell the two forms apart.
    row("a snapshot under \"states\"",
        R"({"type":"mediaStateSnapshot","senderId":"u2002","roomId":"conf_g1",
            "payload":{"states":{"u3003":{"isMuted":true}}}})",
        {u"onMediaStateSnapshot room=conf_g1 {\"u3003\":{\"isMuted\":true}}"_s});
    row("a snapshot as the payload itself",
        R"({"type":"mediaStateSnapshot","senderId":"u2002","roomId":"conf_g1","payload":{"u3003":{"isMuted":true}}})",
        {u"onMediaStateSnapshot room=conf_g1 {\"u3003\":{\"isMuted\":true}}"_s});
    // The missing room is recorded as an empty text after "room=", and the missing states become
    // an empty object.
    row("a snapshot without payload or room", R"({"type":"mediaStateSnapshot","senderId":"u2002"})",
        {u"onMediaStateSnapshot room= {}"_s});
    row("a snapshot whose states are a list",
        R"({"type":"mediaStateSnapshot","senderId":"u2002","payload":{"states":[{"isMuted":true}]}})", {},
        {u"[ERROR] [SignalingService] [SignalingService] error handling mediaStateSnapshot: "
         "SignalMessage: the media states must be an object"_s});
}

void TestSignalingService::dispatchesEachKindToItsCallback()
{
    QFETCH(QByteArray, signal);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, lines);
    LogCapture log;
    publish(signal);
    // The whole list is compared, so a signal that reached a second callback as well would fail
    // its row.
    QCOMPARE(m_calls, calls);
    QCOMPARE(signalingLines(log), lines);
}

// With no callback set the message goes nowhere, yet an answered session is
// forgotten all the same: its next invitation rings.
void TestSignalingService::callbackNotSetStillForgetsTheSession()
{
    // An empty function takes the recorder's place, so the cancel below can leave no entry in
    // m_calls. Its effect is visible through isProcessed() alone.
    m_signaling->onCallCancelled = {};
    publish(u"callInvite"_s, u"s1"_s);
    QVERIFY(m_signaling->isProcessed(u"s1"_s));
    publish(u"callCancel"_s, u"s1"_s);
    QVERIFY(!m_signaling->isProcessed(u"s1"_s));
    publish(u"callInvite"_s, u"s1"_s);
    // Two rings and nothing between them: the second one shows that the cancel cleared s1, since a
    // remembered session would have been dropped as a duplicate.
    QCOMPARE(m_calls, (QStringList{u"onIncomingCall u2002 s1"_s, u"onIncomingCall u2002 s1"_s}));
}

void TestSignalingService::invitationMemory_data()
{
    QTest::addColumn<QStringList>("sequence"); // "type session", session "-" for none
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("the same invitation twice rings once")
        << QStringList{u"callInvite s1"_s, u"callInvite s1"_s} << QStringList{u"onIncomingCall u2002 s1"_s};
    QTest::newRow("two sessions") << QStringList{u"callInvite s1"_s, u"callInvite s2"_s}
                                  << QStringList{u"onIncomingCall u2002 s1"_s, u"onIncomingCall u2002 s2"_s};
    // The cancel reaches its callback and also clears the memory, so the third signal counts as
    // new and three calls are expected for three signals.
    QTest::newRow("invited, cancelled, invited again rings twice")
        << QStringList{u"callInvite s1"_s, u"callCancel s1"_s, u"callInvite s1"_s}
        << QStringList{u"onIncomingCall u2002 s1"_s, u"onCallCancelled u2002 s1"_s, u"onIncomingCall u2002 s1"_s};
    QTest::newRow("a hang-up forgets it too")
        << QStringList{u"callInvite s1"_s, u"callHangup s1"_s, u"callInvite s1"_s}
        << QStringList{u"onIncomingCall u2002 s1"_s, u"onCallHangup u2002 s1"_s, u"onIncomingCall u2002 s1"_s};
    // Ringing does not end the invitation, so the second callInvite is a duplicate: three signals,
    // two calls.
    QTest::newRow("a ringing report keeps it remembered")
        << QStringList{u"callInvite s1"_s, u"callRinging s1"_s, u"callInvite s1"_s}
        << QStringList{u"onIncomingCall u2002 s1"_s, u"onCallRinging u2002 s1"_s};
    // Without a session there is nothing to recognise a repeat by, so both invitations ring.
    QTest::newRow("invitations without a session are never remembered")
        << QStringList{u"callInvite -"_s, u"callInvite -"_s}
        << QStringList{u"onIncomingCall u2002 none"_s, u"onIncomingCall u2002 none"_s};
}

void TestSignalingService::invitationMemory()
{
    QFETCH(QStringList, sequence);
    QFETCH(QStringList, calls);
    LogCapture log;
    for (const QString &signal : sequence) {
        const QStringList parts = signal.split(u' ');
        // The "-" becomes a null QString, for which publish() removes the key. "callInvite -" is
        // thus an invitation without a sessionId.
        publish(parts.at(0), parts.at(1) == u"-"_s ? QString() : parts.at(1));
    }
    QCOMPARE(m_calls, calls);
    // Every accepted signal makes one call, so the difference is the number of duplicates: 3 - 2 =
    // 1 in the ringing row, 2 - 2 = 0 for two sessions. The warning counted below names s1, so a
    // new row has to repeat that session and no other.
    const int dropped = int(sequence.size() - calls.size());
    QCOMPARE(int(log.linesWithoutStamps().count(
                 u"[WARNING] [SignalingService] [SignalingService] Ignoring duplicate callInvite for sessionId: s1"_s)),
             dropped);
}

// S at 0, T half a period later: one period after S the whole memory goes,
// T included though it is younger, so a repeat of T rings again.
void TestSignalingService::memoryIsWipedOnePeriodAfterTheFirstInvitation()
{
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    publish(u"callInvite"_s, u"S"_s);
    // Waits until at least 1000 ms of the 2000 ms period have passed. The macro keeps the event
    // loop running, which the service's timer needs in order to fire.
    QTRY_VERIFY_WITH_TIMEOUT(sinceFirst.elapsed() >= (kShortMemory / 2).count(), 5000);
    publish(u"callInvite"_s, u"T"_s);
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    // An immediate repeat of T, which must be dropped: it proves that T was in the memory before
    // its disappearance is tested.
    publish(u"callInvite"_s, u"T"_s);
    QCOMPARE(m_calls, (QStringList{u"onIncomingCall u2002 S"_s, u"onIncomingCall u2002 T"_s}));

    // With one shared period T goes about 2000 ms after S, when it is itself only some 1000 ms
    // old. The limit of 10 s merely keeps a failing run from hanging.
    QTRY_VERIFY_WITH_TIMEOUT(!m_signaling->isProcessed(u"T"_s), 10000);
    // Tells the shared wipe from an expiry per session: with a period of its own T would have
    // stayed for about 2000 ms after its invitation.
    QVERIFY2(sinceSecond.elapsed() < kShortMemory.count(), "T was kept a whole period of its own");
    QVERIFY(!m_signaling->isProcessed(u"S"_s));
    publish(u"callInvite"_s, u"T"_s);
    QCOMPARE(m_calls.size(), 3);
    QCOMPARE(m_calls.last(), u"onIncomingCall u2002 T"_s);
}

void TestSignalingService::disposeStopsAndForgets()
{
    publish(u"callInvite"_s, u"s1"_s);
    QVERIFY(m_signaling->isProcessed(u"s1"_s));
    m_signaling->dispose();
    QVERIFY(!m_signaling->isProcessed(u"s1"_s));
    // s2 is new and would ring on a live service. That m_calls still holds just s1 shows that
    // dispose() also ended the listening to the router.
    publish(u"callInvite"_s, u"s2"_s);
    m_signaling->dispose(); // a second time is harmless
    QCOMPARE(m_calls, QStringList{u"onIncomingCall u2002 s1"_s});
}

// A frame that cannot be handed to a transport fails the send and says so.
void TestSignalingService::sendingWithoutTransportFails()
{
    LogCapture log;
    QVERIFY(!m_signaling->isConnected());
    // The exception leaves the send's task and is thrown again by runTask(). The caller learns of
    // the failure that way, and the log line checked below comes in addition to it.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, runTask(m_signaling->sendCallHeartbeat(u"call_c"_s, u"s1"_s)));
    QCOMPARE(signalingLines(log), QStringList{u"[ERROR] [SignalingService] [SignalingService] failed to send "
                                              "message: no transport for call signalling"_s});
}

// The production timers of calls.
void TestSignalingService::callTimingsDefaults()
{
    // Default-constructed on purpose: init() overrides processedSessionsMemory for the other
    // tests, so nothing else here would notice a changed default.
    const CallTimings timings;
    QCOMPARE(timings.heartbeatInterval, 30s);
    QCOMPARE(timings.failedCleanupDelay, 3s);
    QCOMPARE(timings.cancelledSessionsMemory, 30s);
    QCOMPARE(timings.processedSessionsMemory, 30s);
    QCOMPARE(timings.conferenceDenialWait, 1s);
    QCOMPARE(timings.sfuReadyTimeout, 15s);
    QCOMPARE(timings.conferenceConfirmTimeout, 10s);
    QCOMPARE(timings.subscriptionBatch, 400ms);
    QCOMPARE(timings.subscriptionAudit, 10s);
    QCOMPARE(timings.statisticsTick, 3s);
    QCOMPARE(timings.rendererReleaseDelay, 50ms);
}

void TestSignalingService::defaultIceServers()
{
    QTemporaryDir directory;
    // The file does not exist, so QSettings holds no keys and the fallback is used. An INI path in
    // a temporary directory also keeps the settings of the machine out of the test.
    const QSettings empty(directory.filePath(u"empty.ini"_s), QSettings::IniFormat);
    const IceServerConfig config = IceServerConfig::defaultConfig(empty);
    // Two configurations built separately must be equal by value; the inequality in
    // stunServerIsASetting() means something only if this holds.
    QCOMPARE(config, IceServerConfig::defaultConfig(empty));
    const QJsonObject json = config.toJson();
    QCOMPARE(json.value(u"transportPolicy"_s).toString(), u"all"_s);
    const QJsonArray servers = json.value(u"servers"_s).toArray();
    QCOMPARE(servers.size(), 1);
    QCOMPARE(servers.at(0).toObject().value(u"type"_s).toString(), u"stun"_s);
    QCOMPARE(servers.at(0).toObject().value(u"urls"_s).toString(), IceServerConfig::publicStunServer());
    QVERIFY(IceServerConfig::publicStunServer().startsWith(u"stun:"_s));
}

void TestSignalingService::stunServerIsASetting()
{
    QTemporaryDir directory;
    QSettings settings(directory.filePath(u"client.ini"_s), QSettings::IniFormat);
    // Written with a space at each end and expected without them below, so the value is trimmed
    // when read. The same QSettings object is read back, so nothing has to be synced to disk
    // first.
    settings.setValue(u"deployment/stunServer"_s, u" stun:stun.example.org:3478 "_s);
    const IceServerConfig config = IceServerConfig::defaultConfig(settings);
    QCOMPARE(config.servers.size(), 1);
    QCOMPARE(config.servers.at(0).urls, u"stun:stun.example.org:3478"_s);
    // A file without the key gives the built-in server, so this fails if the setting were ignored.
    QVERIFY(config !=
            IceServerConfig::defaultConfig(QSettings(directory.filePath(u"none.ini"_s), QSettings::IniFormat)));
}

BREVANT_TEST_GUILESS_MAIN(TestSignalingService)
#include "tst_signaling_service.moc"
