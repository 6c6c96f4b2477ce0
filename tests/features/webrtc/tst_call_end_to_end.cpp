#include "caller_call_fixture.h"
#include "core/services/communication_service.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/webrtc/call_state_provider.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_track.h"
#include "log_capture.h"
#include "recording_call_engine.h"
#include "run_task.h"
#include "scripted_peer_process.h"
#include "test_registry.h"
#include "webrtc_test_peer.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Whole one-to-one calls from the caller's call state, with its real media
// engine on test sources, to a ScriptedCallPeer running in a process of its
// own; both talk through the fake server's relay, over loopback in a private
// network namespace.
class TestCallEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aVideoCallConnectsBothDecodeAndThePeersHangupEndsIt();
    void aVanishedPeerFailsAndIsCleanedUp();
    void anUnansweredCallEndsWithTheServersNoAnswer();
    void aRefusedCallEnds_data();
    void aRefusedCallEnds();
    void theClientAnswersThePeersCall();
    void callingEachOtherLeavesOneCall_data();
    void callingEachOtherLeavesOneCall();

private:
    // Starts the callee, a scripted peer, and waits until its socket is open.
    bool startPeer(const QMap<QString, QString> &script) { return m_peer->start(m_f->server.server, kCallee, script); }

    static inline const QString kCaller = CallerCallFixture::kCaller;
    static inline const QString kCallee = CallerCallFixture::kCallee;
    static inline const QString kCallerToken = u"token-caller-e2e"_s;
    static constexpr int kMediaTimeoutMs = 60'000;

    std::unique_ptr<CallerCallFixture> m_f;
    std::unique_ptr<ScriptedPeerProcess> m_peer;
};

void TestCallEndToEnd::init()
{
    m_f = std::make_unique<CallerCallFixture>(kCallerToken, CallerCallFixture::loopbackEngine());
    QVERIFY(m_f->start());
    m_peer = std::make_unique<ScriptedPeerProcess>();
}

void TestCallEndToEnd::cleanup()
{
    m_peer.reset();
    m_f.reset();
}

void TestCallEndToEnd::aVideoCallConnectsBothDecodeAndThePeersHangupEndsIt()
{
    QVERIFY(startPeer({{u"ANSWER_AFTER"_s, u"500"_s}, {u"HANG_UP_AFTER"_s, u"4000"_s}}));
    const CallSession session = m_f->placeCall();
    QTRY_VERIFY_WITH_TIMEOUT(m_f->calls->isInCall(), 20'000);
    bool rang = false;
    for (const auto &published : m_f->stream)
        rang = rang || (published && published->state == CallState::ringing);
    QVERIFY(rang);
    QTRY_VERIFY_WITH_TIMEOUT(m_f->decodedFromPeer(MediaStreamTrack::Kind::video) > 5, kMediaTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_f->decodedFromPeer(MediaStreamTrack::Kind::audio) > 5, kMediaTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->decodedVideoFrames() > 5, kMediaTimeoutMs);

    // The peer hangs up: the call ends here too, after the end tone.
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->lines().contains(u"state hung up"_s), 20'000);
    QTRY_COMPARE_WITH_TIMEOUT(m_f->calls->currentSession(), std::nullopt, 10'000);
    QVERIFY(m_f->tones.tones.contains(u"end"_s));
    QVERIFY(!m_f->engine->hasLocalMedia());
    QCOMPARE(m_f->server.relay.records(u"callHangup"_s).size(), 1);
    QCOMPARE(m_f->server.relay.records(u"callHangup"_s).constFirst().senderId, kCallee);
    Q_UNUSED(session);
}

// The peer's machine goes away mid-call: the engine reports the failure,
// the call shows it, and it is cleaned up, its media released.
void TestCallEndToEnd::aVanishedPeerFailsAndIsCleanedUp()
{
    QVERIFY(startPeer({{u"ANSWER_AFTER"_s, u"200"_s}, {u"VANISH_AFTER"_s, u"1500"_s}}));
    m_f->placeCall();
    QTRY_VERIFY_WITH_TIMEOUT(m_f->calls->isInCall(), 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->lines().contains(u"state vanished"_s), 30'000);

    QTRY_VERIFY_WITH_TIMEOUT(m_f->calls->currentSession() && m_f->calls->currentSession()->state == CallState::failed,
                             120'000);
    QTRY_COMPARE(m_f->calls->errorMessage(), u"Connection failed"_s);
    QVERIFY(!m_f->calls->isHeartbeatRunning());
    // Cleaned up later, not at once (bench_failed_call_cleanup measures the
    // delay and the event loop on the way).
    QTRY_COMPARE_WITH_TIMEOUT(m_f->calls->currentSession(), std::nullopt, 10'000);
    QCOMPARE(m_f->stream.constLast(), std::nullopt);
    QTRY_VERIFY(!m_f->engine->hasLocalMedia());
}

// The callee never answers: the server's callNoAnswer ends the call with the
// end tone, and the callee hears callCancel.
void TestCallEndToEnd::anUnansweredCallEndsWithTheServersNoAnswer()
{
    m_f->server.relay.setNoAnswerTimeout(1500ms);
    QVERIFY(startPeer({{u"ANSWER"_s, u"never"_s}}));
    m_f->placeCall();
    QTRY_VERIFY(m_f->tones.tones.contains(u"ring"_s));
    QTRY_COMPARE_WITH_TIMEOUT(m_f->calls->currentSession(), std::nullopt, 10'000);
    QCOMPARE(m_f->tones.tones, (QStringList{u"ring"_s, u"ring stopped"_s, u"end"_s}));
    QCOMPARE(m_f->stream.at(m_f->stream.size() - 2)->state, CallState::ended);
    QCOMPARE(m_f->server.relay.serverFrames().size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->lines().contains(u"state ended"_s), 10'000);
    QVERIFY(!m_f->engine->hasLocalMedia());
}

void TestCallEndToEnd::aRefusedCallEnds_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("signal");
    QTest::newRow("rejected") << u"reject"_s << u"callReject"_s;
    QTest::newRow("busy") << u"busy"_s << u"callBusy"_s;
}

// The callee refuses at once: the caller's call ends with the end tone and
// its media goes; nothing is sent back.
void TestCallEndToEnd::aRefusedCallEnds()
{
    QFETCH(QString, answer);
    QFETCH(QString, signal);
    QVERIFY(startPeer({{u"ANSWER"_s, answer}}));
    m_f->placeCall();
    QTRY_COMPARE_WITH_TIMEOUT(m_f->calls->currentSession(), std::nullopt, 10'000);
    QTRY_VERIFY(m_f->tones.tones.contains(u"end"_s));
    QCOMPARE(m_f->server.relay.records(signal).size(), 1);
    QCOMPARE(m_f->server.relay.records(signal).constFirst().senderId, kCallee);
    QCOMPARE(m_f->server.relay.records(u"callHangup"_s).size(), 0);
    QTRY_VERIFY(!m_f->engine->hasLocalMedia());
}

// The peer calls the client, which rings and answers: the peer's offer
// (with the control channel) is answered and both sides decode media.
void TestCallEndToEnd::theClientAnswersThePeersCall()
{
    runTask(m_f->client->transport().connect(kCallerToken, kCaller));
    QVERIFY(startPeer({{u"CALL"_s, kCaller}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_f->calls->currentSession(), 20'000);
    QCOMPARE(m_f->calls->currentSession()->role, CallRole::callee);
    QCOMPARE(m_f->calls->currentSession()->state, CallState::ringing);
    QCOMPARE(m_f->tones.tones, QStringList{u"ring"_s});
    runTask(m_f->calls->acceptCall());
    QVERIFY(m_f->calls->isInCall());
    QTRY_VERIFY_WITH_TIMEOUT(m_f->decodedFromPeer(MediaStreamTrack::Kind::video) > 5, kMediaTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->decodedVideoFrames() > 5, kMediaTimeoutMs);
    runTask(m_f->calls->endCall());
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->lines().contains(u"state ended"_s), 10'000);
    QVERIFY(!m_f->engine->hasLocalMedia());
}

// The client calls the peer and the peer calls back at the same moment:
// the call whose id sorts first is the one that connects, with media, and
// the side that gave its call up sent nothing for it.
void TestCallEndToEnd::callingEachOtherLeavesOneCall_data()
{
    QTest::addColumn<QString>("peerSession");
    QTest::addColumn<bool>("clientWins");
    QTest::newRow("the peer's id sorts last: the client's call goes on") << u"~peer-call"_s << true;
    QTest::newRow("the peer's id sorts first: the client answers it") << u"0-peer-call"_s << false;
}

void TestCallEndToEnd::callingEachOtherLeavesOneCall()
{
    QFETCH(QString, peerSession);
    QFETCH(bool, clientWins);
    QVERIFY(startPeer({{u"CALL_BACK"_s, u"1"_s}, {u"CALL_SESSION"_s, peerSession}, {u"ANSWER_AFTER"_s, u"300"_s}}));
    const CallSession own = m_f->placeCall();
    QTRY_VERIFY_WITH_TIMEOUT(m_f->calls->isInCall(), 20'000);
    const QString survivor = clientWins ? own.sessionId : peerSession;
    QCOMPARE(m_f->calls->currentSession()->sessionId, survivor);
    QTRY_VERIFY_WITH_TIMEOUT(m_f->decodedFromPeer(MediaStreamTrack::Kind::video) > 5, kMediaTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->decodedVideoFrames() > 5, kMediaTimeoutMs);
    QCOMPARE(m_f->calls->currentSession()->sessionId, survivor);
    const QString loser = clientWins ? kCallee : kCaller;
    for (const QString &type : {u"callCancel"_s, u"callHangup"_s, u"callBusy"_s, u"callReject"_s})
        for (const FakeCallRelayRecord &record : m_f->server.relay.records(type))
            QVERIFY2(record.senderId != loser, qPrintable(type));
    // One acceptance, of the surviving call, by its callee.
    QCOMPARE(m_f->server.relay.records(u"callAccept"_s).size(), 1);
    const FakeCallRelayRecord accept = m_f->server.relay.records(u"callAccept"_s).constFirst();
    QCOMPARE(accept.senderId, loser);
    QCOMPARE(accept.frame.value(u"data"_s).toObject().value(u"sessionId"_s).toString(), survivor);
    runTask(m_f->calls->endCall());
}

BREVANT_TEST_GUILESS_MAIN(TestCallEndToEnd)
#include "tst_call_end_to_end.moc"
