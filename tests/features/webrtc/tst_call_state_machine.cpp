/*
 * Drives the caller's CallStateProvider through whole calls and compares what it does on each
 * side. Input comes from three directions: the user's calls such as startCall() and endCall(), the
 * callee's signals written to the caller's socket by peerSends(), and the engine's reports made
 * through RecordingCallEngine. The results are read from the current session, the stream of
 * published sessions, the engine's list of steps, the tones, the log and, through sent(), the
 * frames that reached the server. Signals are handled in the event loop, so a test polls for a
 * result, or calls settle() before it checks that something did not happen.
 */
#include "caller_call_fixture.h"
#include "core/services/communication_service.h"
#include "core/utils/websocket/websocket_service.h"
#include "fake_screen_saver.h"
#include "features/webrtc/call_state_provider.h"
#include "log_capture.h"
#include "platform/screen_saver_inhibitor.h"
#include "private_bus.h"
#include "recording_call_engine.h"
#include "run_task.h"
#include "test_registry.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The one-to-one call state machine of the caller, u1001, over its real
// transport and the fake server's relay, with an engine that only records.
// The callee, u2002, has no socket: what the caller sends shows in the
// relay's records, and the callee's signals are written to the caller's
// socket by the server as the relay would.
class TestCallStateMachine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void beginOverAnySessionReturnsNothing_data();
    void beginOverAnySessionReturnsNothing();
    void aPlacedCallInvitesRingsBackAndConnectsOnAccept();
    void anAcceptBeforeMediaSendsTheOfferOnceMediaIsReady();
    void signalsOfAnotherSessionOrSenderAreDropped_data();
    void signalsOfAnotherSessionOrSenderAreDropped();
    void theRelaysTakeOnlyThePeer();
    void theHeartbeatRunsWhileConnectedOrReconnecting();
    void aFailedConnectionIsCleanedUpUnlessItRecovers_data();
    void aFailedConnectionIsCleanedUpUnlessItRecovers();
    void endCallHangsUpTheOtherPartyAfterTheEndTone_data();
    void endCallHangsUpTheOtherPartyAfterTheEndTone();
    void endCallCleansUpWhenTheEngineFails();
    void endCallCleansUpWhenTheHangupCannotBeSent();
    void endingSignalsEndTheCall_data();
    void endingSignalsEndTheCall();
    void aRemoteHangupDuringTheEndToneFindsNoSession();
    void withoutATokenTheStartFails();
    void theScreenStaysAwakeFromConnectedToTheCleanUp_data();
    void theScreenStaysAwakeFromConnectedToTheCleanUp();

private:
    // The callee's signal of `type` as the relay writes it to the caller.
    void peerSends(const QString &type, const std::optional<QString> &sessionId, const QJsonObject &payload = {},
                   const QString &senderId = kCallee);
    // The frames of `type` the caller sent.
    QList<QJsonObject> sent(const QString &type) const;

    static inline const QString kCaller = CallerCallFixture::kCaller;
    static inline const QString kCallee = CallerCallFixture::kCallee;
    static inline const QString kToken = u"token-caller-9c1e"_s;
    static inline const QString kConversation = CallerCallFixture::kConversation;

    // The waits in the tests are worked out from these two values. 50 ms lies well inside a
    // heartbeat period, 700 ms covers more than two of them, and 1100 ms is just past the wait
    // after a failure. Changing a value here means changing those waits too.
    static inline const CallTimings kQuickTimings{.heartbeatInterval = std::chrono::milliseconds(300),
                                                  .failedCleanupDelay = std::chrono::milliseconds(1000)};

    // Owns the server, the client, the call state and, once init() has handed it over, the engine.
    std::unique_ptr<CallerCallFixture> m_f;
    // Points to the engine that m_f owns, so it is valid only between init() and cleanup(). Tests
    // use it to read the steps taken and to play the engine's part.
    RecordingCallEngine *m_engine = nullptr;
};

void TestCallStateMachine::init()
{
    auto engine = std::make_unique<RecordingCallEngine>();
    // Taken before the move in the next statement, which leaves the unique_ptr empty.
    m_engine = engine.get();
    m_f = std::make_unique<CallerCallFixture>(kToken, std::move(engine));
    QVERIFY(m_f->start(kQuickTimings));
}

void TestCallStateMachine::cleanup()
{
    m_f.reset();
    m_engine = nullptr;
}

// Only writes the frame to the socket; the caller's client handles it later in the event loop. The
// sender is the callee unless a test gives another to play a stranger.
void TestCallStateMachine::peerSends(const QString &type, const std::optional<QString> &sessionId,
                                     const QJsonObject &payload, const QString &senderId)
{
    QJsonObject data{{u"senderId"_s, senderId},
                     {u"roomId"_s, u"call_"_s + kConversation},
                     {u"targetId"_s, kCaller},
                     {u"conversationId"_s, kConversation},
                     {u"payload"_s, payload}};
    // Without a session id the key is left out altogether, not sent empty, which is how a signal
    // that names no session looks.
    if (sessionId) data.insert(u"sessionId"_s, *sessionId);
    // One connection must have taken the frame. A signal sent before the caller is connected would
    // fail here and not go missing unnoticed.
    QCOMPARE(m_f->server.endpoint.sendFrameToUser(kCaller, QJsonObject{{u"type"_s, type}, {u"data"_s, data}}), 1);
}

// The relay's records are kept by type for everyone, so the sender is compared as well. The answer
// is what has arrived so far; tests poll it for frames still on their way.
QList<QJsonObject> TestCallStateMachine::sent(const QString &type) const
{
    QList<QJsonObject> frames;
    for (const FakeCallRelayRecord &record : m_f->server.relay.records(type))
        if (record.senderId == kCaller) frames.append(record.frame);
    return frames;
}

// One session at a time, whatever its state: a second begin gets none,
// changes nothing and says why.
void TestCallStateMachine::beginOverAnySessionReturnsNothing_data()
{
    QTest::addColumn<CallState>("state");
    QTest::newRow("calling") << CallState::calling;
    QTest::newRow("connected") << CallState::connected;
    QTest::newRow("ended") << CallState::ended;
    QTest::newRow("failed") << CallState::failed;
}

void TestCallStateMachine::beginOverAnySessionReturnsNothing()
{
    QFETCH(CallState, state);
    const std::optional<CallSession> first =
        m_f->calls->beginOutgoingCall(CallType::voice, std::nullopt, kCallee, u"Han Meimei"_s, kConversation);
    QVERIFY(first);
    // The engine's session: a UUID v4 id and the conversation's "call_" room.
    QCOMPARE(QUuid::fromString(first->sessionId).version(), QUuid::Random);
    QCOMPARE(first->roomId, u"call_"_s + kConversation);
    QCOMPARE(first->conversationId, kConversation);
    QCOMPARE(first->callerName, u"Li Lei"_s);
    // The transport knows of the call from the begin on, before startCall() has run.
    QVERIFY(m_f->client->transport().hasActiveCall());
    // The other states are brought about through the engine's callback, with no signalling. A
    // session is already in calling after the begin, so that row needs no push.
    if (state != CallState::calling) m_engine->onCallStateChange(state);
    const std::optional<CallSession> current = m_f->calls->currentSession();
    QCOMPARE(current->state, state);
    QCOMPARE(m_f->calls->isInCall(), state == CallState::connected);
    // Counted after the state change, so that only what the second begin publishes could alter it.
    const qsizetype published = m_f->stream.size();

    // Call type, callee and conversation all differ from the first call, which shows that the
    // refusal does not depend on them.
    QCOMPARE(m_f->calls->beginOutgoingCall(CallType::video, std::nullopt, u"u3003"_s, u"Lucy"_s, u"sc_u1001_u3003"_s),
             std::nullopt);
    QCOMPARE(m_f->calls->currentSession(), current);
    QCOMPARE(m_f->stream.size(), published);
    QVERIFY(m_f->log.contains(u"[CallStateProvider] beginOutgoingCall ignored: already have a session ("_s +
                              first->sessionId + u")"_s));
}

// startCall connects the signalling, makes media, invites the callee and
// rings back; ringing and accept move the call on, the accept sends one offer.
void TestCallStateMachine::aPlacedCallInvitesRingsBackAndConnectsOnAccept()
{
    // Checked first, so that the connection found after placeCall() is known to be the work of
    // placing the call.
    QVERIFY(!m_f->client->transport().isConnected());
    const CallSession session = m_f->placeCall();
    QVERIFY(m_f->client->transport().isConnected());
    // Exactly these two steps: no offer is made before the callee has accepted.
    QCOMPARE(m_engine->steps, (QStringList{u"startCall "_s + session.sessionId, u"media ready"_s}));
    QTRY_COMPARE(sent(u"callInvite"_s).size(), 1);
    const QJsonObject invite = sent(u"callInvite"_s).constFirst().value(u"data"_s).toObject();
    QCOMPARE(invite.value(u"targetId"_s).toString(), kCallee);
    QCOMPARE(invite.value(u"sessionId"_s).toString(), session.sessionId);
    QCOMPARE(invite.value(u"roomId"_s).toString(), session.roomId);
    QCOMPARE(invite.value(u"conversationId"_s).toString(), kConversation);
    const QJsonObject invitePayload = invite.value(u"payload"_s).toObject();
    // placeCall() without an argument makes a video call.
    QCOMPARE(invitePayload.value(u"callType"_s).toString(), u"video"_s);
    QCOMPARE(invitePayload.value(u"callerName"_s).toString(), u"Li Lei"_s);
    QCOMPARE(invitePayload.value(u"callerAvatar"_s).toString(), u"/avatars/u1001.png"_s);
    QTRY_COMPARE(m_f->tones.tones, QStringList{u"ring"_s});
    // Inviting and ringing back leave the state at calling; it takes the callee's callRinging to
    // move it on.
    QCOMPARE(m_f->calls->currentSession()->state, CallState::calling);
    // The start has finished by now, so an accept from here on is answered at once and not
    // deferred as in the next test.
    QVERIFY(!m_f->calls->isOutgoingCallRunning());

    peerSends(u"callRinging"_s, session.sessionId);
    QTRY_COMPARE(m_f->calls->currentSession()->state, CallState::ringing);
    QCOMPARE(m_f->stream.constLast()->state, CallState::ringing);

    peerSends(u"callAccept"_s, session.sessionId);
    // Waits for the offer, which goes out in answer to the accept. The session is then compared
    // directly, since it must be connected by the time the offer has reached the server.
    QTRY_COMPARE(sent(u"offer"_s).size(), 1);
    const QJsonObject offer = sent(u"offer"_s).constFirst().value(u"data"_s).toObject();
    QCOMPARE(offer.value(u"targetId"_s).toString(), kCallee);
    QCOMPARE(offer.value(u"sessionId"_s).toString(), session.sessionId);
    QCOMPARE(offer.value(u"payload"_s).toObject().value(u"offer"_s).toObject().value(u"sdp"_s).toString(),
             u"v=0 recorded-offer"_s);
    const CallSession connected = m_f->calls->currentSession().value();
    QCOMPARE(connected.state, CallState::connected);
    QVERIFY(connected.connectedAt);
    QVERIFY(m_f->calls->isInCall());
    // The accept brings the window to the front, once.
    QCOMPARE(m_f->windowRaises, 1);
    QVERIFY(m_f->tones.tones.contains(u"ring stopped"_s));
    QVERIFY(m_engine->steps.contains(u"ensureMediaStreams video"_s));

    // A repeated accept changes nothing and sends no second offer.
    peerSends(u"callAccept"_s, session.sessionId);
    QVERIFY(m_f->settle());
    QVERIFY(m_f->log.contains(u"[CallStateProvider] Call is already connected, ignoring duplicate accept"_s));
    QCOMPARE(sent(u"offer"_s).size(), 1);
    // Counts the engine's work as well as the frames, so an offer that was made but not sent would
    // be noticed too.
    QCOMPARE(m_engine->steps.count(u"createOffer"_s), 1);
}

// The callee accepted while the caller's media was still being made: the
// offer goes as soon as the media is ready, with no invitation and no ring.
void TestCallStateMachine::anAcceptBeforeMediaSendsTheOfferOnceMediaIsReady()
{
    // Has to be set before startCall(), which then stays suspended until releaseMedia() and leaves
    // room for the accept in between.
    m_engine->holdMedia = true;
    const std::optional<CallSession> begun =
        m_f->calls->beginOutgoingCall(CallType::voice, std::nullopt, kCallee, u"Han Meimei"_s, kConversation);
    QVERIFY(begun);
    bool started = false;
    // Started without waiting. runTask() would wait for a start that cannot end before the media
    // is released further down.
    QCoro::connect(m_f->calls->startCall(kConversation, *begun), this, [&started] { started = true; });
    // The accept must fall into the middle of the start, so the test goes on only when the engine
    // has been asked for the call.
    QTRY_VERIFY(m_f->calls->isOutgoingCallRunning() && m_engine->steps.contains(u"startCall "_s + begun->sessionId));

    peerSends(u"callAccept"_s, std::nullopt); // no session id: the current one
    // The early accept is remembered by the session's id, and the state stays at calling until the
    // media is there.
    QTRY_VERIFY(m_f->calls->deferredOfferSessionIds().contains(begun->sessionId));
    QCOMPARE(m_f->calls->currentSession()->state, CallState::calling);
    // A second accept while waiting is still one offer.
    peerSends(u"callAccept"_s, begun->sessionId);
    // Lets the second accept be handled while the media is still held back; otherwise it might
    // arrive after the release and test another case.
    QVERIFY(m_f->settle());

    m_engine->releaseMedia();
    QTRY_VERIFY(started);
    QTRY_COMPARE(sent(u"offer"_s).size(), 1);
    QCOMPARE(m_f->calls->currentSession()->state, CallState::connected);
    // The remembered accept is used up with the offer, so it cannot set off another one later.
    QVERIFY(m_f->calls->deferredOfferSessionIds().isEmpty());
    // Gives a late invitation, ring or second offer time to show before the lines below check that
    // there is none.
    QVERIFY(m_f->settle());
    QCOMPARE(sent(u"callInvite"_s).size(), 0);
    QVERIFY(!m_f->tones.tones.contains(u"ring"_s));
    QCOMPARE(m_engine->steps.count(u"createOffer"_s), 1);
}

void TestCallStateMachine::signalsOfAnotherSessionOrSenderAreDropped_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("otherSession");
    QTest::addColumn<QString>("warning");

    // The session id is not known until the call is placed, so this text stops after "Current: "
    // and the test adds the rest. For an accept it becomes "ignoring accept. Current: ", the id
    // and ", Incoming: call-other". The sender text is complete as it is, since both user ids are
    // fixed.
    const QString mismatch = u"[CallStateProvider] Session ID mismatch, ignoring %1. Current: "_s;
    const QString sender = u"[CallStateProvider] Sender mismatch, ignoring %1. Peer: u2002, Incoming: u3003"_s;
    QTest::newRow("accept of another session") << u"callAccept"_s << true << mismatch.arg(u"accept"_s);
    QTest::newRow("accept of another sender") << u"callAccept"_s << false << sender.arg(u"accept"_s);
    QTest::newRow("ringing of another session") << u"callRinging"_s << true << mismatch.arg(u"ringing"_s);
    QTest::newRow("ringing of another sender") << u"callRinging"_s << false << sender.arg(u"ringing"_s);
    QTest::newRow("hangup of another session") << u"callHangup"_s << true << mismatch.arg(u"hangup"_s);
    QTest::newRow("hangup of another sender") << u"callHangup"_s << false << sender.arg(u"hangup"_s);
    QTest::newRow("reject of another session") << u"callReject"_s << true << mismatch.arg(u"reject"_s);
    QTest::newRow("busy of another sender") << u"callBusy"_s << false << sender.arg(u"busy"_s);
    QTest::newRow("noAnswer of another session") << u"callNoAnswer"_s << true << mismatch.arg(u"noAnswer"_s);
}

// Nothing but the log line changes: no state, no tone, no signal sent back.
void TestCallStateMachine::signalsOfAnotherSessionOrSenderAreDropped()
{
    QFETCH(QString, type);
    QFETCH(bool, otherSession);
    QFETCH(QString, warning);

    const CallSession session = m_f->placeCall();
    // The values to compare with are taken only after the ring has started; a ring that came later
    // would look like an effect of the dropped signal.
    QTRY_COMPARE(m_f->tones.tones, QStringList{u"ring"_s});
    const qsizetype published = m_f->stream.size();
    const QStringList engineSteps = m_engine->steps;

    // One thing is wrong at a time: another session from the right sender, or the right session
    // from another sender. Each row thus tests a single check.
    if (otherSession)
        peerSends(type, u"call-other"_s);
    else
        peerSends(type, session.sessionId, {}, u"u3003"_s);
    QVERIFY(m_f->settle());
    QVERIFY2(m_f->log.contains(otherSession ? warning + session.sessionId + u", Incoming: call-other"_s : warning),
             qPrintable(m_f->log.joined()));
    QCOMPARE(m_f->calls->currentSession()->state, CallState::calling);
    QCOMPARE(m_f->stream.size(), published);
    QCOMPARE(m_engine->steps, engineSteps);
    QCOMPARE(m_f->tones.tones, QStringList{u"ring"_s});
    // An accept let through would show as an offer, and a reply to one of the ending signals as a
    // callHangup; the sum is zero only if neither was sent.
    QCOMPARE(sent(u"offer"_s).size() + sent(u"callHangup"_s).size(), 0);
}

// Offers, answers and candidates are applied only when they come from the
// call's other party.
void TestCallStateMachine::theRelaysTakeOnlyThePeer()
{
    const CallSession session = m_f->placeCall();
    const QJsonObject answer{{u"answer"_s, QJsonObject{{u"sdp"_s, u"v=0 a"_s}, {u"type"_s, u"answer"_s}}}};
    const QJsonObject candidate{
        {u"candidate"_s,
         QJsonObject{{u"candidate"_s, u"candidate:1"_s}, {u"sdpMid"_s, u"0"_s}, {u"sdpMLineIndex"_s, 0}}}};
    // The same answer and candidate are sent twice, first as from u3003 and then from the callee.
    // Only the sender differs, so it alone decides whether they are applied.
    peerSends(u"answer"_s, session.sessionId, answer, u"u3003"_s);
    peerSends(u"iceCandidate"_s, session.sessionId, candidate, u"u3003"_s);
    QVERIFY(m_f->settle());
    QVERIFY(m_f->log.contains(u"[CallStateProvider] Sender mismatch, ignoring answer. Peer: u2002, Incoming: u3003"_s));
    QVERIFY(m_f->log.contains(
        u"[CallStateProvider] Sender mismatch, ignoring iceCandidate. Peer: u2002, Incoming: u3003"_s));
    // The steps are joined into one text because contains() on the list matches whole entries
    // only, while these entries go on with details after the name.
    QVERIFY(!m_engine->steps.join(u'\n').contains(u"setRemoteDescription"_s));
    QVERIFY(!m_engine->steps.join(u'\n').contains(u"addIceCandidate"_s));

    peerSends(u"answer"_s, session.sessionId, answer);
    peerSends(u"iceCandidate"_s, session.sessionId, candidate);
    QVERIFY(m_f->settle());
    QVERIFY(m_engine->steps.contains(u"setRemoteDescription answer u2002"_s));
    QVERIFY(m_engine->steps.contains(u"addIceCandidate candidate:1 u2002"_s));

    // The engine's own candidates go to the callee under the session.
    m_engine->onIceCandidate(kCallee,
                             RTCIceCandidate{.candidate = u"candidate:local"_s, .sdpMid = u"0"_s, .sdpMLineIndex = 0});
    QTRY_COMPARE(sent(u"iceCandidate"_s).size(), 1);
    const QJsonObject local = sent(u"iceCandidate"_s).constFirst().value(u"data"_s).toObject();
    QCOMPARE(local.value(u"targetId"_s).toString(), kCallee);
    QCOMPARE(local.value(u"sessionId"_s).toString(), session.sessionId);
}

// A heartbeat at once on connecting and one every period; reconnecting
// keeps the same timer; any other state stops it.
void TestCallStateMachine::theHeartbeatRunsWhileConnectedOrReconnecting()
{
    const CallSession session = m_f->placeCall();
    // The call is placed and the callee invited, yet no heartbeat has gone out: it belongs to a
    // connected call.
    QCOMPARE(m_f->server.relay.records(u"callHeartbeat"_s).size(), 0);
    peerSends(u"callAccept"_s, session.sessionId);
    QTRY_COMPARE(m_f->server.relay.records(u"callHeartbeat"_s).size(), 1);
    const FakeCallRelayRecord first = m_f->server.relay.records(u"callHeartbeat"_s).constFirst();
    QCOMPARE(first.outcome, FakeCallRelayRecord::Outcome::consumed);
    QCOMPARE(first.frame.value(u"data"_s).toObject().value(u"sessionId"_s).toString(), session.sessionId);
    // The first beat came at once with the connection; this second one comes from the timer, about
    // 300 ms later.
    QTRY_COMPARE(m_f->server.relay.records(u"callHeartbeat"_s).size(), 2);

    m_engine->reportConnection(CallState::reconnecting);
    QCOMPARE(m_f->calls->currentSession()->state, CallState::reconnecting);
    QVERIFY(m_f->calls->isInCall());
    // Long enough for a beat sent at once to reach the server, and far short of a period. A
    // restarted heartbeat would beat immediately and make the count 3.
    QTest::qWait(50);
    // No fresh heartbeat: the running timer goes on.
    QCOMPARE(m_f->server.relay.records(u"callHeartbeat"_s).size(), 2);
    QTRY_COMPARE(m_f->server.relay.records(u"callHeartbeat"_s).size(), 3);

    m_engine->reportConnection(CallState::ended);
    QVERIFY(!m_f->calls->isHeartbeatRunning());
    // Ended alone is no clean-up.
    QCOMPARE(m_f->calls->currentSession()->state, CallState::ended);
    const qsizetype beats = m_f->server.relay.records(u"callHeartbeat"_s).size();
    // More than two periods of 300 ms, so a timer still running would have added to the count.
    QTest::qWait(700);
    QCOMPARE(m_f->server.relay.records(u"callHeartbeat"_s).size(), beats);
}

void TestCallStateMachine::aFailedConnectionIsCleanedUpUnlessItRecovers_data()
{
    // What the engine reports during the wait for the clean-up: nothing, a recovery or a second
    // failure.
    QTest::addColumn<QString>("then");
    QTest::newRow("failed alone is cleaned up") << u"nothing"_s;
    QTest::newRow("recovered within the wait stays up") << u"connected"_s;
    QTest::newRow("a second failure restarts the wait") << u"failed"_s;
}

void TestCallStateMachine::aFailedConnectionIsCleanedUpUnlessItRecovers()
{
    QFETCH(QString, then);
    const CallSession session = m_f->placeCall();
    peerSends(u"callAccept"_s, session.sessionId);
    QTRY_VERIFY(m_f->calls->isInCall());

    QElapsedTimer clock;
    // Started just before the failure is reported, so the measured time is not shorter than the
    // wait itself.
    clock.start();
    m_engine->reportConnection(CallState::failed);
    QCOMPARE(m_f->calls->currentSession()->state, CallState::failed);
    QVERIFY(!m_f->calls->isHeartbeatRunning());
    QTRY_COMPARE(m_f->calls->errorMessage(), u"Connection failed"_s);
    if (then == "nothing"_L1) {
        // The timeout is three times the 1000 ms of the wait, to leave room on a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(m_f->calls->currentSession(), std::nullopt, 3000);
        // Coarse timers may fire up to 5 % early.
        QVERIFY(clock.elapsed() >= 950);
        QCOMPARE(m_f->stream.constLast(), std::nullopt);
        QVERIFY(!m_f->client->transport().hasActiveCall());
        // The engine lets the failed call's media go too.
        QTRY_VERIFY(m_engine->steps.contains(u"endCall"_s));
        return;
    }
    // At 600 ms the first wait is still running. A second failure moves the clean-up from about
    // 1000 ms to about 1600 ms, so the session must still be there at 1100 ms; after a recovery
    // there is no clean-up to come.
    QTest::qWait(600);
    m_engine->reportConnection(then == "connected"_L1 ? CallState::connected : CallState::failed);
    // Past the first wait, within the second.
    QTest::qWait(1100 - int(clock.elapsed()));
    QVERIFY(m_f->calls->currentSession());
    if (then == "connected"_L1) {
        // This takes the test to about 1700 ms, past the point where even a wait restarted by the
        // second report would have ended.
        QTest::qWait(600);
        QCOMPARE(m_f->calls->currentSession()->state, CallState::connected);
        QVERIFY(m_f->calls->isHeartbeatRunning());
        return;
    }
    QCOMPARE(m_f->calls->currentSession()->state, CallState::failed);
    QTRY_COMPARE_WITH_TIMEOUT(m_f->calls->currentSession(), std::nullopt, 3000);
}

void TestCallStateMachine::endCallHangsUpTheOtherPartyAfterTheEndTone_data()
{
    QTest::addColumn<bool>("asCaller");
    QTest::newRow("caller hangs up the callee") << true;
    QTest::newRow("callee hangs up the caller") << false;
}

void TestCallStateMachine::endCallHangsUpTheOtherPartyAfterTheEndTone()
{
    // The hang-up has to go to whoever is not the user: the callee when the user placed the call,
    // the caller when the user took it. The two branches set up such a call and keep the session
    // id and the addressee for the checks they share.
    QFETCH(bool, asCaller);
    QString sessionId;
    QString target;
    if (asCaller) {
        const CallSession session = m_f->placeCall();
        peerSends(u"callAccept"_s, session.sessionId);
        QTRY_VERIFY(m_f->calls->isInCall());
        sessionId = session.sessionId;
        target = kCallee;
    } else {
        // Nothing has been placed in this branch, so the signalling is connected by hand before
        // the incoming call is accepted.
        runTask(m_f->client->transport().connect(kToken, kCaller));
        QVERIFY(m_f->calls->createSessionFromPendingCall({.callType = CallType::voice,
                                                          .calleeId = kCaller,
                                                          .calleeName = u"Li Lei"_s,
                                                          .callerId = u"u3003"_s,
                                                          .callerName = u"Lucy"_s,
                                                          .conversationId = u"sc_u1001_u3003"_s,
                                                          .roomId = u"call_sc_u1001_u3003"_s,
                                                          .sessionId = u"call-from-lucy"_s}));
        runTask(m_f->calls->acceptCall());
        sessionId = u"call-from-lucy"_s;
        target = u"u3003"_s;
    }
    // Set just before the hang-up, so the end tone takes 150 ms to start. Five per cent less would
    // be 142.5 ms, hence the limit of 140 ms below.
    m_f->tones.endToneDelay = 150ms;
    QElapsedTimer clock;
    clock.start();
    runTask(m_f->calls->endCall());
    QCOMPARE(m_f->tones.tones.constLast(), u"end"_s);
    // The send waited for the tone to start (coarse timers may fire 5 % early).
    QVERIFY(clock.elapsed() >= 140);
    // The frame is polled for, since it may still be on its way to the server, while the local
    // clean-up is complete when endCall() returns and is compared directly.
    QTRY_COMPARE(sent(u"callHangup"_s).size(), 1);
    const QJsonObject hangup = sent(u"callHangup"_s).constFirst().value(u"data"_s).toObject();
    QCOMPARE(hangup.value(u"targetId"_s).toString(), target);
    QCOMPARE(hangup.value(u"sessionId"_s).toString(), sessionId);
    QVERIFY(m_engine->steps.contains(u"endCall"_s));
    QCOMPARE(m_f->calls->currentSession(), std::nullopt);
    QCOMPARE(m_f->stream.constLast(), std::nullopt);
    QVERIFY(!m_f->client->transport().hasActiveCall());
    QVERIFY(!m_f->calls->isHeartbeatRunning());
}

// A failing engine does not keep the call: it is logged and cleaned up.
void TestCallStateMachine::endCallCleansUpWhenTheEngineFails()
{
    const CallSession session = m_f->placeCall();
    peerSends(u"callAccept"_s, session.sessionId);
    QTRY_VERIFY(m_f->calls->isInCall());
    // Set only now, so that the call is up before the engine starts to fail.
    m_engine->endCallFailure = u"pipeline gone"_s;
    runTask(m_f->calls->endCall());
    QVERIFY(m_f->log.contains(u"[CallStateProvider] WebRTC endCall failed: "_s));
    QCOMPARE(m_f->calls->currentSession(), std::nullopt);
    QCOMPARE(m_f->stream.constLast(), std::nullopt);
    // The other party is told all the same; the engine's failure ends only its own part of the
    // hang-up.
    QTRY_COMPARE(sent(u"callHangup"_s).size(), 1);
}

// The signalling went with a sign-out under way: the hang-up cannot be
// sent, which is logged, and the call is ended and cleaned up all the same.
void TestCallStateMachine::endCallCleansUpWhenTheHangupCannotBeSent()
{
    const CallSession session = m_f->placeCall();
    peerSends(u"callAccept"_s, session.sessionId);
    QTRY_VERIFY(m_f->calls->isInCall());
    runTask(m_f->facade->disconnect());
    // This has to come to an end by itself although the connection is gone; a failed send must not
    // leave the session in place, since a new call cannot begin over an old one.
    runTask(m_f->calls->endCall());
    QVERIFY(m_f->log.contains(u"[CallStateProvider] Failed to send callHangup: "_s));
    QVERIFY(m_engine->steps.contains(u"endCall"_s));
    QCOMPARE(m_f->calls->currentSession(), std::nullopt);
    QCOMPARE(m_f->stream.constLast(), std::nullopt);
    QCOMPARE(sent(u"callHangup"_s).size(), 0);
}

void TestCallStateMachine::endingSignalsEndTheCall_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("connected");
    QTest::newRow("reject while ringing") << u"callReject"_s << false;
    QTest::newRow("busy while ringing") << u"callBusy"_s << false;
    QTest::newRow("no answer") << u"callNoAnswer"_s << false;
    QTest::newRow("hangup while ringing") << u"callHangup"_s << false;
    QTest::newRow("hangup while connected") << u"callHangup"_s << true;
}

// Each stops the ring, plays the end tone, passes through ended, ends the
// engine's call and cleans up; none is answered.
void TestCallStateMachine::endingSignalsEndTheCall()
{
    QFETCH(QString, type);
    QFETCH(bool, connected);
    const CallSession session = m_f->placeCall();
    QTRY_COMPARE(m_f->tones.tones, QStringList{u"ring"_s});
    // In this row the accept has already stopped the ring, and the hang-up meets a running call.
    if (connected) {
        peerSends(u"callAccept"_s, session.sessionId);
        QTRY_VERIFY(m_f->calls->isInCall());
    }
    peerSends(type, session.sessionId);
    QTRY_COMPARE(m_f->calls->currentSession(), std::nullopt);
    QTRY_VERIFY(m_f->tones.tones.contains(u"end"_s));
    // Only the first two entries are compared: the ring and its stop come in this order in each
    // row, and the end tone was looked for separately.
    QCOMPARE(m_f->tones.tones.mid(0, 2), (QStringList{u"ring"_s, u"ring stopped"_s}));
    QCOMPARE(m_f->stream.constLast(), std::nullopt);
    // The last two sessions published are the ended one and then none, so listeners see the call
    // end before it disappears.
    QCOMPARE(m_f->stream.at(m_f->stream.size() - 2)->state, CallState::ended);
    QVERIFY(m_engine->steps.contains(u"endCall"_s));
    QVERIFY(!m_f->client->transport().hasActiveCall());
    QVERIFY(m_f->settle());
    // Sending a callHangup back for a signal that ended the call would tell the callee what it
    // already knows; settle() has given such a reply time to show.
    QCOMPARE(sent(u"callHangup"_s).size(), 0);
}

// The user hangs up while the end tone of a remote hangup is starting, and
// places a new call: the remote hangup finds its session gone after the
// tone and leaves the new call alone.
void TestCallStateMachine::aRemoteHangupDuringTheEndToneFindsNoSession()
{
    const CallSession session = m_f->placeCall();
    peerSends(u"callAccept"_s, session.sessionId);
    QTRY_VERIFY(m_f->calls->isInCall());
    // Holds the remote hang-up inside its end tone for 300 ms, which is the gap in which the
    // user's own hang-up and the new call take place.
    m_f->tones.endToneDelay = 300ms;
    peerSends(u"callHangup"_s, session.sessionId);
    // Makes sure that the remote hang-up is being handled and is waiting for the tone; without
    // this the user's hang-up could come first.
    QTRY_VERIFY(m_f->sounds->isPlayingEnd());
    runTask(m_f->calls->endCall());
    QCOMPARE(m_f->calls->currentSession(), std::nullopt);
    // The same callee and conversation as before, so the new call differs from the old one by its
    // session id and not by the party.
    const std::optional<CallSession> next =
        m_f->calls->beginOutgoingCall(CallType::voice, std::nullopt, kCallee, u"Han Meimei"_s, kConversation);
    QVERIFY(next);
    const qsizetype published = m_f->stream.size();

    // Once the tone is over, the remote hang-up goes on, and settle() lets it finish. Only then
    // can the new call be said to have survived it.
    QTRY_VERIFY(!m_f->sounds->isPlayingEnd());
    QVERIFY(m_f->settle());
    QCOMPARE(m_f->calls->currentSession(), next);
    // The one endCall is the user's; a second would mean that the remote hang-up had reached the
    // engine under the new call.
    QCOMPARE(m_engine->steps.count(u"endCall"_s), 1);
    QCOMPARE(m_f->stream.size(), published);
}

void TestCallStateMachine::withoutATokenTheStartFails()
{
    // Undoes what init() set up and initializes the call state again for the same user, but
    // without a token to connect with.
    m_f->calls->clear();
    runTask(m_f->facade->disconnect());
    runTask(m_f->calls->initialize(QString(), QString(), kCaller, u"Li Lei"_s));
    const std::optional<CallSession> begun =
        m_f->calls->beginOutgoingCall(CallType::voice, std::nullopt, kCallee, u"Han Meimei"_s, kConversation);
    // The begin does not need a token and still returns a session; it is the start that fails.
    QVERIFY(begun);
    QString failure;
    try {
        // runTask() passes on the exception thrown inside the coroutine, so the failure can be
        // caught here as from a plain call.
        runTask(m_f->calls->startCall(kConversation, *begun));
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    QCOMPARE(failure, u"No token available for signaling connection"_s);
    // The start fails before it reaches the engine, so no media has been made that would have to
    // be let go.
    QVERIFY(m_engine->steps.isEmpty());
    QCOMPARE(sent(u"callInvite"_s).size(), 0);
}

void TestCallStateMachine::theScreenStaysAwakeFromConnectedToTheCleanUp_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("hung up") << u"endCall"_s;
    QTest::newRow("hung up by the callee") << u"callHangup"_s;
    QTest::newRow("failed") << u"failed"_s;
}

// The desktop's screen saver is held off once the call connects (not while
// it rings), stays held through reconnecting, and is released at the clean-up.
void TestCallStateMachine::theScreenStaysAwakeFromConnectedToTheCleanUp()
{
    QFETCH(QString, ending);
    // The test runs its own message bus, so the desktop's real screen saver is neither needed nor
    // touched. Where no bus can be started, the test is skipped and not failed.
    PrivateBus bus;
    if (!bus.start()) QSKIP("dbus-daemon cannot run here");
    // The service and the inhibitor each have a connection of their own, as two separate programs
    // would.
    const QDBusConnection desktop = bus.connect(u"screen-saver-"_s);
    const QDBusConnection client = bus.connect(u"calls-"_s);
    FakeScreenSaver screenSaver;
    // Registering is not a const operation and the connection is, so a temporary copy is used;
    // copies of a QDBusConnection refer to the same connection.
    QDBusConnection(desktop).registerService(QString::fromLatin1(ScreenSaverInhibitor::kService));
    QDBusConnection(desktop).registerObject(QString::fromLatin1(ScreenSaverInhibitor::kPath), &screenSaver,
                                            QDBusConnection::ExportAllSlots);
    ScreenSaverInhibitor inhibitor(client, u"In a call"_s);
    // Replaces the provider made in init() by one that knows the inhibitor. The engine stays the
    // same, so m_engine can still be used.
    QVERIFY(m_f->makeProvider(kQuickTimings, &inhibitor));

    const CallSession session = m_f->placeCall();
    peerSends(u"callRinging"_s, session.sessionId);
    QVERIFY(m_f->settle());
    // The callee is ringing and nothing has been asked of the screen saver yet.
    QCOMPARE(screenSaver.calls, QStringList());
    peerSends(u"callAccept"_s, session.sessionId);
    QTRY_COMPARE(screenSaver.calls, QStringList{u"Inhibit 41"_s});
    QCOMPARE(screenSaver.reasons, QStringList{u"In a call"_s});
    // Losing and regaining the connection must not ask a second time; the exact list compared at
    // the end would show a further Inhibit.
    m_engine->reportConnection(CallState::reconnecting);
    m_engine->reportConnection(CallState::connected);

    if (ending == "endCall"_L1)
        runTask(m_f->calls->endCall());
    else if (ending == "callHangup"_L1)
        peerSends(u"callHangup"_s, session.sessionId);
    else
        m_engine->reportConnection(CallState::failed);
    // The first two endings clean up soon, the failed one only after its wait of 1000 ms; the
    // timeout covers them alike.
    QTRY_COMPARE_WITH_TIMEOUT(m_f->calls->currentSession(), std::nullopt, 3000);
    // Both entries carry the same number: the release names the hold that was taken on connecting.
    QTRY_COMPARE(screenSaver.calls, (QStringList{u"Inhibit 41"_s, u"UnInhibit 41"_s}));

    // The provider was given a pointer to the inhibitor, which is a local object and ends with
    // this function, before cleanup() runs. The provider therefore has to go first.
    m_f->calls.reset();
    PrivateBus::disconnect(desktop);
    PrivateBus::disconnect(client);
}

BREVANT_TEST_GUILESS_MAIN(TestCallStateMachine)
#include "tst_call_state_machine.moc"
