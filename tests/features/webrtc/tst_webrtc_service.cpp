/*
 * Tests the engine without a server: calls are started directly, and reports that would come from
 * the connection or the data channel are fed in by calling the managers' callbacks. init() builds
 * an unconfigured engine and connects its callbacks to member lists; each test calls configure()
 * before it starts a call, usually through startVoiceCallTo(). State changes show up in the lists
 * at once, while errors arrive on a later turn of the event loop and have to be waited for. One
 * test exchanges descriptions and candidates with a real peer until the two are connected.
 */
#include "core/utils/clock.h"
#include "fake_permission_service.h"
#include "features/webrtc/call_pipeline.h"
#include "features/webrtc/data_channel.h"
#include "features/webrtc/data_channel_manager.h"
#include "features/webrtc/peer_connection.h"
#include "features/webrtc/peer_connection_manager.h"
#include "features/webrtc/performance_monitor.h"
#include "features/webrtc/webrtc_service.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"
#include "webrtc_test_peer.h"

#include <QTest>
#include <QUuid>

#include <memory>

using namespace Qt::StringLiterals;

// Makes the enum known to Qt's type system, so that it can be a column of a QTest table. The macro
// has to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(RTCPeerConnectionState)

// The media engine on its own: configuration, the error stream and its one
// listener, disposal, the outgoing session, connection states, the buffer
// of early candidates and the media states of the remote participant. Local
// media comes from test sources; the one connection made goes to a peer on
// plain webrtcbin over loopback, in a private network namespace.
class TestWebRtcService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void configureKeepsTheFirstIdentityUntilReset();
    void outgoingSession_data();
    void outgoingSession();
    void refusedMicrophone_data();
    void refusedMicrophone();
    void descriptionWithoutSessionIsNotReported_data();
    void descriptionWithoutSessionIsNotReported();
    void errorReachesOnErrorOnceAfterReconfiguring();
    void disposedEngineThrows_data();
    void disposedEngineThrows();
    void connectionStates_data();
    void connectionStates();
    void reconnectionStampsConnectedAtAgain();
    void earlyCandidatesWaitForTheAnswer();
    void earlyCandidateBufferIsBounded();
    void toggles();
    void remoteMediaStates_data();
    void remoteMediaStates();

private:
    void configure(const QString &userId = u"u1"_s);
    // The callee id is taken by value, so the coroutine keeps its own copy while it is suspended.
    QCoro::Task<> startVoiceCallTo(QString calleeId, bool conference = false);

    std::shared_ptr<FakePermissionService> m_permissions;
    std::unique_ptr<WebRTCService> m_engine;
    QList<WebRTCError> m_errors;
    QList<CallState> m_states;
    QList<CallSession> m_sessions;
    // Holds one entry per call of onParticipantJoined, not per person: a changed media state of
    // the same participant is reported through this callback too.
    QList<Participant> m_joined;
};

void TestWebRtcService::init()
{
    m_permissions = std::make_shared<FakePermissionService>();
    m_permissions->statuses[Permission::microphone] = PermissionStatus::granted;
    m_permissions->statuses[Permission::camera] = PermissionStatus::granted;
    // The engine shares the fake permission service with the test, so a status changed after this
    // line still takes effect when a call asks for the microphone.
    m_engine = std::make_unique<WebRTCService>(testEngineEnvironment(m_permissions));
    m_errors.clear();
    m_states.clear();
    m_sessions.clear();
    m_joined.clear();
    m_engine->onError = [this](const WebRTCError &error) { m_errors.append(error); };
    m_engine->onCallStateChange = [this](CallState state) { m_states.append(state); };
    m_engine->onSessionUpdate = [this](const CallSession &session) { m_sessions.append(session); };
    m_engine->onParticipantJoined = [this](const Participant &participant) { m_joined.append(participant); };
}

void TestWebRtcService::cleanup()
{
    // An empty function takes back the fixed time that reconnectionStampsConnectedAtAgain() sets.
    // Done here, it also happens when that test fails halfway.
    Clock::setNowForTesting({});
    // disposedEngineThrows() leaves a disposed engine, for which a reset would do nothing; its
    // release still has to be awaited before it is destroyed.
    if (!m_engine->isDisposed()) runTask(m_engine->resetConfig());
    runTask(m_engine->released());
    m_engine.reset();
}

// Configures for loopback only and derives the display name from the id, "Name of u1" for u1, so
// the tests can tell which identity is in effect.
void TestWebRtcService::configure(const QString &userId)
{
    IceServerConfig loopback;
    loopback.loopbackOnly = true;
    m_engine->configure(loopback, {}, userId, u"Name of "_s + userId);
}

// Builds a session and starts it. configure() has to come first, since a session needs the local
// user as its caller.
QCoro::Task<> TestWebRtcService::startVoiceCallTo(QString calleeId, bool conference)
{
    CallSession session = m_engine->createOutgoingCallSession(CallType::voice, {}, calleeId, u"Callee"_s, {});
    // The builder makes sessions for two people, so the conference flag is set by hand. No room or
    // forwarding unit is involved; only the flag matters to connectionStates().
    session.isConference = conference;
    co_await m_engine->startCall(session);
}

// A second configure() is ignored while the first is in effect. Changing the user therefore takes
// a reset in between, which also removes the managers.
void TestWebRtcService::configureKeepsTheFirstIdentityUntilReset()
{
    // Before configure() there is no local user to enter as caller.
    QVERIFY_THROWS_EXCEPTION(WebRTCMissingValueError,
                             m_engine->createOutgoingCallSession(CallType::voice, {}, u"u2"_s, u"B"_s, {}));
    configure(u"u1"_s);
    configure(u"u7"_s);
    // u7 from the second call has not replaced u1.
    QCOMPARE(m_engine->localUserId(), u"u1"_s);
    QVERIFY(m_engine->peerConnectionManager() && m_engine->mediaStreamManager() && m_engine->dataChannelManager());
    runTask(m_engine->resetConfig());
    QVERIFY(!m_engine->isConfigured());
    QCOMPARE(m_engine->localUserId(), std::nullopt);
    QVERIFY(!m_engine->peerConnectionManager() && !m_engine->mediaStreamManager() && !m_engine->performanceMonitor());
    configure(u"u7"_s);
    QCOMPARE(m_engine->localUserId(), u"u7"_s);
    // The new identity also reaches the sessions built afterwards.
    QCOMPARE(m_engine->createOutgoingCallSession(CallType::voice, {}, u"u2"_s, u"B"_s, {}).callerId, u"u7"_s);
}

void TestWebRtcService::outgoingSession_data()
{
    QTest::addColumn<QString>("conversationId");
    QTest::addColumn<bool>("roomFromConversation");
    // Named after the conversation, the room is the same for every call in it; without one, each
    // call has a room of its own.
    QTest::newRow("room named after the conversation") << u"c42"_s << true;
    QTest::newRow("no conversation: room from session, caller and callee") << QString() << false;
}

void TestWebRtcService::outgoingSession()
{
    QFETCH(QString, conversationId);
    QFETCH(bool, roomFromConversation);
    configure(u"u1"_s);
    // Two sessions from identical arguments show which parts are random and which follow from the
    // input.
    const CallSession first =
        m_engine->createOutgoingCallSession(CallType::video, u"a.png"_s, u"u2"_s, u"Bo"_s, conversationId);
    const CallSession second =
        m_engine->createOutgoingCallSession(CallType::video, u"a.png"_s, u"u2"_s, u"Bo"_s, conversationId);
    QCOMPARE(QUuid::fromString(first.sessionId).version(), QUuid::Random);
    QVERIFY(first.sessionId != second.sessionId);
    // With conversation c42 this is "call_c42". Without one it is "call_", the session id, then
    // "_u1_u2" for caller and callee.
    QCOMPARE(first.roomId, roomFromConversation ? u"call_c42"_s : u"call_"_s + first.sessionId + u"_u1_u2"_s);
    if (!roomFromConversation) QVERIFY(first.roomId != second.roomId);
    // The conversation id only goes into the room name; the session's own field stays empty even
    // when one was given.
    QCOMPARE(first.conversationId, std::nullopt);
    QCOMPARE(first.callerId, u"u1"_s);
    QCOMPARE(first.callerName, u"Name of u1"_s);
    QCOMPARE(first.calleeId, u"u2"_s);
    QCOMPARE(first.calleeAvatar, u"a.png"_s);
    QCOMPARE(first.state, CallState::calling);
    QCOMPARE(first.role, CallRole::caller);
    QVERIFY(first.isSpeakerOn && !first.isMuted && !first.isCameraOff && !first.isConference);
    // Built, not kept: the engine has no call yet.
    QCOMPARE(m_engine->currentSession(), std::nullopt);
}

void TestWebRtcService::refusedMicrophone_data()
{
    QTest::addColumn<bool>("accepting");
    QTest::addColumn<QString>("outerMessage");
    // The two ways in differ in how they fail: startCall() passes the exception on to its caller,
    // acceptCall() finishes normally and leaves the failure to onError.
    QTest::newRow("startCall rethrows") << false << u"Failed to start call: "_s;
    QTest::newRow("acceptCall completes") << true << u"Failed to accept call: "_s;
}

void TestWebRtcService::refusedMicrophone()
{
    QFETCH(bool, accepting);
    QFETCH(QString, outerMessage);
    // The microphone is refused before the call starts, so the start fails while creating media
    // streams, ahead of any connection.
    m_permissions->statuses[Permission::microphone] = PermissionStatus::permanentlyDenied;
    configure();
    CallSession session = m_engine->createOutgoingCallSession(CallType::voice, {}, u"u2"_s, u"B"_s, {});
    if (accepting) {
        session.role = CallRole::callee;
        // runTask() would rethrow an exception here and fail the test; returning normally is part
        // of what is checked.
        runTask(m_engine->acceptCall(session));
    } else {
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(m_engine->startCall(session)));
    }
    // One refusal gives two reports, the inner one from creating the streams and then the outer
    // one from starting or accepting the call.
    QTRY_COMPARE(m_errors.size(), 2);
    QCOMPARE(m_errors[0].type(), WebRTCErrorType::mediaAccessDenied);
    QVERIFY2(m_errors[0].errorMessage().startsWith(u"Failed to create media streams: "_s),
             qPrintable(m_errors[0].errorMessage()));
    QCOMPARE(m_errors[1].type(), WebRTCErrorType::connectionFailed);
    QVERIFY2(m_errors[1].errorMessage().startsWith(outerMessage), qPrintable(m_errors[1].errorMessage()));
    // The outer message carries the original cause along, so the reason is not lost to someone who
    // sees only the last report.
    QVERIFY(m_errors[1].errorMessage().contains(u"NotAllowedError"_s));
    // The session stays: the state machine aborts the call.
    QVERIFY(m_engine->currentSession());
    // The failed attempt keeps its session but does not announce it through onSessionUpdate.
    QVERIFY(m_sessions.isEmpty());
}

void TestWebRtcService::descriptionWithoutSessionIsNotReported_data()
{
    QTest::addColumn<bool>("offer");
    QTest::newRow("createOffer") << true;
    QTest::newRow("createAnswer") << false;
}

// Asking for a description with no call is the caller's mistake: the caller gets the exception,
// and onError, meant for failures of a call, stays silent.
void TestWebRtcService::descriptionWithoutSessionIsNotReported()
{
    QFETCH(bool, offer);
    configure();
    // Caught by hand instead of with the exception macro, because the type and both forms of the
    // message are checked.
    try {
        runTask(offer ? m_engine->createOffer() : m_engine->createAnswer());
        QFAIL("no remote peer, yet a description");
    } catch (const WebRTCError &error) {
        QCOMPARE(error.type(), WebRTCErrorType::signalingError);
        QCOMPARE(error.errorMessage(), u"Remote peer ID not found"_s);
        // message() puts the class and the type in front of the plain text that errorMessage()
        // returns.
        QCOMPARE(error.message(), u"[WebRTCError] signalingError: Remote peer ID not found"_s);
    }
    // Reports arrive on a later turn of the event loop, so it is given two turns before the list
    // is checked for being empty.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(m_errors.isEmpty());
}

// Goes through configure, reset and configure again, then provokes one failure. A listener left
// over from the first round would deliver or log each error twice.
void TestWebRtcService::errorReachesOnErrorOnceAfterReconfiguring()
{
    configure();
    runTask(m_engine->resetConfig());
    configure();
    LogCapture log;
    m_permissions->statuses[Permission::microphone] = PermissionStatus::permanentlyDenied;
    QVERIFY_THROWS_EXCEPTION(std::exception, runTask(startVoiceCallTo(u"u2"_s)));
    // Delivered on a later turn of the event loop, never twice.
    QTRY_COMPARE(m_errors.size(), 2);
    // One more turn, so that a late duplicate would have arrived before the second count.
    QCoreApplication::processEvents();
    QCOMPARE(m_errors.size(), 2);
    // The log is counted as well, since a second listener might log without reaching onError.
    QCOMPARE(log.joined().count(u"[WebRTCService] WebRTC error: type=WebRTCErrorType.mediaAccessDenied, "_s), 1);
    QCOMPARE(log.joined().count(u"[WebRTCService] WebRTC error: type=WebRTCErrorType.connectionFailed, "_s
                                u"message=Failed to start call: "_s),
             1);
}

void TestWebRtcService::disposedEngineThrows_data()
{
    // Each row holds a function to run on the engine. Operations that return a task are driven by
    // runTask(), which brings their exception out here, so they can be checked like the plain
    // calls.
    QTest::addColumn<std::function<void(WebRTCService &)>>("operation");
    // Any well-formed candidate will do: the call has to throw before it looks at it.
    const RTCIceCandidate candidate{u"candidate:1 1 UDP 1 127.0.0.1 9 typ host"_s, u"0"_s, 0};
    QTest::newRow("startCall") << std::function([](WebRTCService &e) {
        runTask(e.startCall(CallSession{}));
    });
    QTest::newRow("acceptCall") << std::function([](WebRTCService &e) { runTask(e.acceptCall(CallSession{})); });
    QTest::newRow("rejectCall") << std::function([](WebRTCService &e) { runTask(e.rejectCall(CallSession{})); });
    QTest::newRow("endCall") << std::function([](WebRTCService &e) { runTask(e.endCall()); });
    QTest::newRow("createOffer") << std::function([](WebRTCService &e) { runTask(e.createOffer()); });
    QTest::newRow("setRemoteDescription") << std::function([](WebRTCService &e) {
        runTask(e.setRemoteDescription({}, u"u2"_s));
    });
    QTest::newRow("addIceCandidate") << std::function([candidate](WebRTCService &e) {
        runTask(e.addIceCandidate(candidate, u"u2"_s));
    });
    QTest::newRow("toggleMute") << std::function([](WebRTCService &e) { e.toggleMute(); });
    QTest::newRow("toggleSpeaker") << std::function([](WebRTCService &e) { e.toggleSpeaker(); });
    QTest::newRow("createOutgoingCallSession") << std::function([](WebRTCService &e) {
        e.createOutgoingCallSession(CallType::voice, {}, u"u2"_s, u"B"_s, {});
    });
}

void TestWebRtcService::disposedEngineThrows()
{
    QFETCH(std::function<void(WebRTCService &)>, operation);
    configure();
    // Disposing twice has to be harmless, as owners may do so on more than one path.
    m_engine->dispose();
    m_engine->dispose();
    try {
        operation(*m_engine);
        // Reached only if the operation did not throw. An exception of another type is not caught
        // here and fails the test as well.
        QFAIL("a disposed engine went on");
    } catch (const WebRTCStateError &error) {
        QCOMPARE(error.message(), u"WebRTCService has been disposed"_s);
    }
    // Reset does nothing once disposed; the queries still answer.
    runTask(m_engine->resetConfig());
    // Still configured, which shows that the reset above returned without touching anything.
    QVERIFY(m_engine->isConfigured());
    QVERIFY(!m_engine->isInCall());
    // Unlike the operations in the table, aborting a call must not throw here: it belongs to
    // cleaning up, which may come after the disposal.
    runTask(m_engine->abortOutgoingCall(u"s1"_s));
    QVERIFY(m_errors.isEmpty());
}

void TestWebRtcService::connectionStates_data()
{
    QTest::addColumn<RTCPeerConnectionState>("connection");
    QTest::addColumn<bool>("conference");
    QTest::addColumn<QList<CallState>>("raised");
    QTest::newRow("new: nothing") << RTCPeerConnectionState::new_ << false << QList<CallState>{};
    QTest::newRow("connecting: nothing") << RTCPeerConnectionState::connecting << false << QList<CallState>{};
    QTest::newRow("connected") << RTCPeerConnectionState::connected << false
                               << QList<CallState>{CallState::connected};
    QTest::newRow("disconnected: reconnecting")
        << RTCPeerConnectionState::disconnected << false << QList<CallState>{CallState::reconnecting};
    QTest::newRow("failed") << RTCPeerConnectionState::failed << false << QList<CallState>{CallState::failed};
    QTest::newRow("closed: ended") << RTCPeerConnectionState::closed << false << QList<CallState>{CallState::ended};
    // Uses failed, the state that would otherwise cause both a state change and an error, to show
    // that a conference session reacts with neither.
    QTest::newRow("conference: nothing") << RTCPeerConnectionState::failed << true << QList<CallState>{};
}

void TestWebRtcService::connectionStates()
{
    QFETCH(RTCPeerConnectionState, connection);
    QFETCH(bool, conference);
    QFETCH(QList<CallState>, raised);
    configure();
    runTask(startVoiceCallTo(u"u2"_s, conference));
    // Drops the updates of the start, so the check below sees only what the change of the
    // connection causes.
    m_sessions.clear();
    // As the peer connection manager reports a state of the call's connection.
    m_engine->peerConnectionManager()->onConnectionStateChange(connection);
    // No waiting: the state change is raised within the call above.
    QCOMPARE(m_states, raised);
    if (!raised.isEmpty()) QCOMPARE(m_engine->currentSession()->state, raised.first());
    // A call that is reconnecting still counts as running, so disconnected gives true here, while
    // failed and closed give false.
    QCOMPARE(m_engine->isInCall(), raised.contains(CallState::connected) || raised.contains(CallState::reconnecting));
    // A change of state goes through onCallStateChange alone and does not also send a session
    // update.
    QVERIFY(m_sessions.isEmpty());
    const bool failed = connection == RTCPeerConnectionState::failed && !conference;
    QTRY_COMPARE(m_errors.size(), failed ? 1 : 0);
    if (failed) {
        QCOMPARE(m_errors.first().type(), WebRTCErrorType::connectionFailed);
        QCOMPARE(m_errors.first().errorMessage(), u"Connection failed"_s);
    }
}

// Fixes the clock to tell two connections apart: the time of connecting is taken anew after each
// reconnection, not kept from the first.
void TestWebRtcService::reconnectionStampsConnectedAtAgain()
{
    configure();
    runTask(startVoiceCallTo(u"u2"_s));
    const QDateTime first(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC);
    Clock::setNowForTesting([first] { return first; });
    m_engine->peerConnectionManager()->onConnectionStateChange(RTCPeerConnectionState::connected);
    QCOMPARE(m_engine->currentSession()->connectedAt, first);
    m_engine->peerConnectionManager()->onConnectionStateChange(RTCPeerConnectionState::disconnected);
    // The interruption does not end the call, so the next connected continues the same session.
    QVERIFY(m_engine->isInCall());
    const QDateTime second = first.addSecs(12);
    Clock::setNowForTesting([second] { return second; });
    m_engine->peerConnectionManager()->onConnectionStateChange(RTCPeerConnectionState::connected);
    QCOMPARE(m_states, (QList<CallState>{CallState::connected, CallState::reconnecting, CallState::connected}));
    // 10:00:12 instead of 10:00:00.
    QCOMPARE(m_engine->currentSession()->connectedAt, second);
}

// Candidates that arrive before the remote description cannot be applied yet, so they are buffered
// per peer and applied once the answer is set. A real connection at the end proves that they were
// not just removed from the buffer.
void TestWebRtcService::earlyCandidatesWaitForTheAnswer()
{
    configure();
    WebRtcTestPeer peer;
    QList<RTCIceCandidate> peerCandidates;
    peer.onIceCandidate = [&peerCandidates](const RTCIceCandidate &candidate) { peerCandidates.append(candidate); };
    // The engine's candidates go straight to the peer, while those of the peer are collected, so
    // the test decides when the engine gets them.
    m_engine->onIceCandidate = [&peer](const QString &, const RTCIceCandidate &candidate) {
        peer.addIceCandidate(candidate);
    };
    runTask(startVoiceCallTo(u"u2"_s));
    const RTCSessionDescription offer = runTask(m_engine->createOffer());
    peer.setRemoteDescription(offer);
    const RTCSessionDescription answer = peer.createAnswer();
    QTRY_VERIFY(peerCandidates.size() >= 3);
    // A copy of the first three: gathering may go on and append to peerCandidates while the loop
    // runs the event loop.
    const QList<RTCIceCandidate> early = peerCandidates.first(3);
    for (const RTCIceCandidate &candidate : early)
        runTask(m_engine->addIceCandidate(candidate, u"u2"_s));
    // Buffered under the sender's id and in the order of arrival.
    QCOMPARE(m_engine->pendingIceCandidates().value(u"u2"_s), early);

    // Another sender's description and candidates start nothing.
    runTask(m_engine->addIceCandidate(early.first(), u"u9"_s));
    // u9 is not part of the call. Even a valid answer from it must not be applied, create a
    // connection or release the candidates of u2.
    runTask(m_engine->setRemoteDescription(answer, u"u9"_s));
    QVERIFY(!m_engine->peerConnectionManager()->getPeerConnection(u"u9"_s));
    QVERIFY(!m_engine->pendingIceCandidates().contains(u"u9"_s));
    QCOMPARE(m_engine->pendingIceCandidates().value(u"u2"_s), early);

    // The same answer from the expected peer is accepted, and the buffer is emptied into the
    // connection.
    runTask(m_engine->setRemoteDescription(answer, u"u2"_s));
    QVERIFY(m_engine->pendingIceCandidates().isEmpty());
    // What was gathered after the first three now goes in directly. mid() returns a copy, so
    // candidates appended meanwhile do not disturb the loop.
    for (const RTCIceCandidate &candidate : peerCandidates.mid(3))
        runTask(m_engine->addIceCandidate(candidate, u"u2"_s));
    // Finding a path and the handshake for encryption take real time, more on a busy machine than
    // the default five seconds may allow.
    QTRY_VERIFY_WITH_TIMEOUT(m_states.contains(CallState::connected), 30'000);
    QVERIFY(peer.isConnected());
    QCOMPARE(m_engine->performanceMonitor()->history().size(), 1);
    QVERIFY(m_errors.isEmpty());

    runTask(m_engine->endCall());
    QVERIFY(m_engine->pendingIceCandidates().isEmpty() && !m_engine->currentSession());
}

// The buffer for a peer is limited, so a flood of candidates before the answer cannot grow it
// without end. The oldest are kept and later ones are dropped with a log line.
void TestWebRtcService::earlyCandidateBufferIsBounded()
{
    configure();
    runTask(startVoiceCallTo(u"u2"_s));
    LogCapture log;
    QList<RTCIceCandidate> sent;
    // Three more than the limit, so a limit that is off by one in either direction would show in
    // the comparison below.
    for (int port = 40000; port < 40000 + WebRTCService::kMaxPendingIceCandidates + 3; ++port) {
        // The number serves both as the candidate's first field and as its port, since arg()
        // replaces both places. Every candidate is therefore different and the kept ones can be
        // told apart.
        sent.append({u"candidate:%1 1 UDP 2015363327 127.0.0.1 %1 typ host"_s.arg(port), u"0"_s, 0});
        runTask(m_engine->addIceCandidate(sent.last(), u"u2"_s));
    }
    QCOMPARE(m_engine->pendingIceCandidates().value(u"u2"_s), sent.first(WebRTCService::kMaxPendingIceCandidates));
    QVERIFY(log.contains(u"Too many early ICE candidates for peer u2"_s));
    runTask(m_engine->endCall());
    QVERIFY(m_engine->pendingIceCandidates().isEmpty());
}

void TestWebRtcService::toggles()
{
    configure();
    // Without a call only the audio route changes.
    m_engine->toggleSpeaker();
    // The speaker is on to begin with, so one toggle turns it off. With no session to change, no
    // update is sent.
    QVERIFY(!m_engine->mediaStreamManager()->isSpeakerOn());
    QVERIFY(m_sessions.isEmpty());
    runTask(startVoiceCallTo(u"u2"_s));
    QVERIFY(m_engine->mediaStreamManager()->isSpeakerOn()); // every call starts on the loudspeaker
    m_sessions.clear();
    m_engine->toggleMute();
    QVERIFY(m_engine->currentSession()->isMuted);
    m_engine->toggleMute();
    m_engine->toggleSpeaker();
    m_engine->toggleCamera();
    // Two for mute, one for the speaker and one for the camera: each toggle sends one update
    // holding the whole session at that moment.
    QCOMPARE(m_sessions.size(), 4);
    QCOMPARE(m_sessions[0].isMuted, true);
    QCOMPARE(m_sessions[1].isMuted, false);
    // The start switched the loudspeaker on again, so the toggle during the call turns it off.
    QCOMPARE(m_sessions[2].isSpeakerOn, false);
    // A voice call has no camera: the flag follows the manager's.
    QCOMPARE(m_sessions[3].isCameraOff, !m_engine->mediaStreamManager()->isVideoEnabled());
    QVERIFY(m_engine->isFrontCamera());
    QVERIFY(!m_engine->getLocalVideoStream());
}

void TestWebRtcService::remoteMediaStates_data()
{
    QTest::addColumn<QList<QVariantMap>>("messages");
    // "raised" counts the calls of onParticipantJoined. The two flags are the state after the last
    // message.
    QTest::addColumn<int>("raised");
    QTest::addColumn<bool>("isMuted");
    QTest::addColumn<bool>("isCameraOff");
    using Messages = QList<QVariantMap>;
    const auto typed = [](const QString &type) { return QVariantMap{{u"type"_s, type}}; };
    // No participant is known in a call for two until the first media message, which creates one
    // from the callee id.
    QTest::newRow("muteAudio makes a stub") << Messages{typed(u"muteAudio"_s)} << 1 << true << false;
    QTest::newRow("unmuteAudio") << Messages{typed(u"muteAudio"_s), typed(u"unmuteAudio"_s)} << 2 << false << false;
    QTest::newRow("muteVideo then unmuteVideo")
        << Messages{typed(u"muteVideo"_s), typed(u"unmuteVideo"_s)} << 2 << false << false;
    // The camera was switched off by the first message. A mediaState without isCameraOff leaves it
    // so, instead of taking the missing key for false.
    QTest::newRow("mediaState with only isMuted keeps the camera flag")
        << Messages{typed(u"muteVideo"_s), {{u"type"_s, u"mediaState"_s}, {u"isMuted"_s, true}}} << 2 << true << true;
    QTest::newRow("mediaState with both")
        << Messages{{{u"type"_s, u"mediaState"_s}, {u"isMuted"_s, true}, {u"isCameraOff"_s, true}}} << 1 << true
        << true;
    // The value is the text "false", not a boolean. It is not converted, so the participant stays
    // muted, yet the message still counts as an update and raises the callback.
    QTest::newRow("mediaState flag that is no boolean is ignored")
        << Messages{typed(u"muteAudio"_s), {{u"type"_s, u"mediaState"_s}, {u"isMuted"_s, u"false"_s}}} << 2 << true
        << false;
    QTest::newRow("screenShareControl changes nothing") << Messages{typed(u"screenShareControl"_s)} << 0 << false
                                                         << false;
}

void TestWebRtcService::remoteMediaStates()
{
    QFETCH(QList<QVariantMap>, messages);
    QFETCH(int, raised);
    QFETCH(bool, isMuted);
    QFETCH(bool, isCameraOff);
    configure();
    runTask(startVoiceCallTo(u"u2"_s));
    // As the "control" channel hands its decoded messages on.
    for (const QVariantMap &message : messages)
        m_engine->dataChannelManager()->onMessage(message);
    // The callback runs within onMessage(), so the count is final here without waiting.
    QCOMPARE(m_joined.size(), raised);
    if (raised == 0) {
        // A message that carries no media state must not create a participant either.
        QVERIFY(m_engine->participants().isEmpty());
        return;
    }
    QCOMPARE(m_engine->participants().size(), 1);
    const Participant &remote = m_engine->participants().first();
    QCOMPARE(remote.id, u"u2"_s);
    // The message brings no name, so the id stands in for it.
    QCOMPARE(remote.name, u"u2"_s);
    QCOMPARE(remote.isMuted, isMuted);
    QCOMPARE(remote.isCameraOff, isCameraOff);
    QVERIFY(!remote.isHost && !remote.isLocal);
    // The last report carries the same state as the engine's own list, not one from before the
    // change.
    QCOMPARE(m_joined.last(), remote);
    runTask(m_engine->endCall());
    // Participants created from messages are forgotten with the call and do not appear in the next
    // one.
    QVERIFY(m_engine->participants().isEmpty());
}

BREVANT_TEST_GUILESS_MAIN(TestWebRtcService)
#include "tst_webrtc_service.moc"
