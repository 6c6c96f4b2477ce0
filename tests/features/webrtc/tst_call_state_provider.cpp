/*
 * Checks how the call state provider moves a call session from invitation or outgoing start to its
 * end, and what it tells its listeners, the transport and the log on the way. The tests drive it
 * through coroutines run to completion by runTask, then compare its session, room, signal count
 * and the transport's active-call flag. Its service objects are built afresh before a test and
 * taken down afterwards, so no call leaks from one test into the next. Sessions come from a stored
 * invitation, from an outgoing start, or are published directly by the test, which lets later
 * states be checked without real signalling.
 */
#include "call_fixture.h"
#include "core/api/active_call_info.h"
#include "core/services/communication_service.h"
#include "core/utils/text_error.h"
#include "core/utils/websocket/websocket_service.h"
#include "fake_connectivity.h"
#include "features/webrtc/webrtc_service.h"
#include "log_capture.h"
#include "run_task.h"
#include "scoped_clock.h"
#include "test_registry.h"
#include "websocket_session.h"

#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// Half a minute after the stored invite time below, so a session stamped with one can't be
// mistaken for a session stamped with the other.
const QDateTime kProviderNow(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);
const QDateTime kStoredInviteTime(QDate(2026, 3, 4), QTime(8, 59, 30), Qt::UTC);

// A complete one-to-one video invitation from alice to me, which tests alter field by field. It
// gives no callee avatar, so the session made from it must have none.
CallStateProvider::PendingCall pendingInvite()
{
    return {.callType = CallType::video,
            .calleeId = u"me"_s,
            .calleeName = u"Me"_s,
            .callerAvatar = u"/avatars/alice.png"_s,
            .callerId = u"alice"_s,
            .callerName = u"Alice"_s,
            .conversationId = u"conversation-9"_s,
            .createdAt = kStoredInviteTime,
            .isConference = false,
            .roomId = u"call_conversation-9"_s,
            .sessionId = u"session-9"_s};
}
} // namespace

// Qt Test runs the private slots as tests, except init and cleanup, which it calls around each
// test and data row, and the _data slots, which supply rows to the test of the same name. The
// helper connectPendingCall sits outside the slots section so that it isn't run as a test.
class TestCallStateProvider : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pendingCallRingsAsCallee();
    void pendingCallNamesAndRooms_data();
    void pendingCallNamesAndRooms();
    void pendingCallIgnoredWhileACallExists();
    void acceptWithoutSignallingFails();
    void acceptWithoutSessionOnlyLogs();
    void rejectAndEndForgetTheCall_data();
    void rejectAndEndForgetTheCall();
    void endCallForLogoutCleansUpWhenEndFails();
    void clearForgetsSessionAndRoom();
    void initializeSetsTheFacadeUpOncePerSignIn();
    void anOutgoingCallLocksOneSessionUntilItIsCancelled();
    void withoutAnEngineCallsFailAndStateStaysRight();

private:
    // The stored invitation, answered as the engine would have it.
    void connectPendingCall();

    // The order follows the dependencies: the transport is built from the session's parts, the
    // facade holds a raw pointer to the transport, and the provider holds raw pointers to both.
    // Members are destroyed in reverse, so a pointer's user goes before its target.
    std::unique_ptr<WebSocketSession> m_session;
    std::unique_ptr<WebSocketService> m_transport;
    std::unique_ptr<CommunicationService> m_facade;
    std::unique_ptr<TestCallState> m_calls;
    // Counts calls of the showMainWindow callback, which writes to it through the captured this.
    int m_windowRaises = 0;
};

// Builds from the bottom up, since each later object takes pointers or parts from the earlier
// ones. No user is signed in here: tests that need one call initialize themselves.
void TestCallStateProvider::init()
{
    m_session = std::make_unique<WebSocketSession>();
    m_transport = std::make_unique<WebSocketService>(
        WebSocketService::Dependencies{.api = m_session->api,
                                       .device = m_session->device,
                                       .encryption = m_session->encryption,
                                       .connectivity = std::make_shared<FakeConnectivity>()});
    m_facade = std::make_unique<CommunicationService>(m_transport.get());
    // Qt Test uses one object for the whole run, so the count would otherwise carry over from the
    // previous test.
    m_windowRaises = 0;
    m_calls =
        std::make_unique<TestCallState>(CallStateProviderServices{.communication = m_facade.get(),
                                                                  .transport = m_transport.get(),
                                                                  .showMainWindow = [this] { ++m_windowRaises; }});
}

void TestCallStateProvider::connectPendingCall()
{
    QVERIFY(m_calls->createSessionFromPendingCall(pendingInvite()));
    // Changes only the state and the connection time; the ids, names and room stay those of the
    // invitation.
    m_calls->publish(m_calls->currentSession()->copyWith({.state = CallState::connected, .connectedAt = kProviderNow}));
    // Raised by hand, because a ringing invitation leaves the flag false. Tests that later find it
    // false thus show that the provider lowered it.
    m_transport->setHasActiveCall(true);
}

// Tears down in the reverse order of init, so that the provider and the facade are gone before the
// transport they point to. The transport is disposed while its session still exists.
void TestCallStateProvider::cleanup()
{
    m_calls.reset();
    m_facade.reset();
    m_transport->dispose();
    m_transport.reset();
    m_session.reset();
}

// An invitation from the chat history: ringing, this side the callee, at the
// stored time, the window brought forward.
void TestCallStateProvider::pendingCallRingsAsCallee()
{
    // Created before the call under test, since a spy counts only what is emitted after its
    // construction.
    QSignalSpy changed(m_calls.get(), &CallStateProvider::changed);
    QVERIFY(m_calls->createSessionFromPendingCall(pendingInvite()));

    const CallSession session = m_calls->currentSession().value();
    QCOMPARE(session.state, CallState::ringing);
    QCOMPARE(session.role, CallRole::callee);
    QCOMPARE(session.sessionId, u"session-9"_s);
    QCOMPARE(session.callerId, u"alice"_s);
    QCOMPARE(session.calleeId, u"me"_s);
    QCOMPARE(session.calleeName, u"Me"_s);
    QCOMPARE(session.calleeAvatar, std::nullopt);
    QCOMPARE(session.callType, CallType::video);
    // The time comes from the invitation and not from the moment the session is made.
    QCOMPARE(session.createdAt, kStoredInviteTime);
    QCOMPARE(session.conversationId, u"conversation-9"_s);
    QVERIFY(!session.isMuted && !session.isCameraOff && session.isSpeakerOn);
    // One invitation gives one notification, although many fields are set at once.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_windowRaises, 1);
    // Ringing is no call yet.
    QVERIFY(!m_transport->hasActiveCall());
    // The layer reads it as a gadget.
    QCOMPARE(m_calls->qmlCurrentSession().value<CallSession>(), session);
}

// The first four columns go into the invitation, the last two are what the session must show. A
// conference is expected when the flag is set or the room id starts with "conf_"; either is
// enough.
void TestCallStateProvider::pendingCallNamesAndRooms_data()
{
    QTest::addColumn<QString>("callerName");
    QTest::addColumn<std::optional<QString>>("callerAvatar");
    QTest::addColumn<bool>("isConference");
    QTest::addColumn<QString>("roomId");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<bool>("conference");

    const auto none = std::optional<QString>();
    QTest::newRow("named, one-to-one") << u"Alice"_s << std::optional(u"/a.png"_s) << false << u"call_c"_s << u"Alice"_s
                                       << false;
    QTest::newRow("blank name is Unknown, blank avatar none")
        << u"  "_s << std::optional(u" "_s) << false << u"call_c"_s << u"Unknown"_s << false;
    // Also covers an empty room id, which must not count as a conference.
    QTest::newRow("empty name is Unknown") << QString() << none << false << QString() << u"Unknown"_s << false;
    QTest::newRow("conf_ room makes a conference") << u"Alice"_s << none << false << u"conf_c"_s << u"Alice"_s << true;
    QTest::newRow("flag makes a conference") << u"Alice"_s << none << true << u"call_c"_s << u"Alice"_s << true;
}

void TestCallStateProvider::pendingCallNamesAndRooms()
{
    QFETCH(QString, callerName);
    QFETCH(std::optional<QString>, callerAvatar);
    QFETCH(bool, isConference);
    QFETCH(QString, roomId);
    QFETCH(QString, shownName);
    QFETCH(bool, conference);

    CallStateProvider::PendingCall invite = pendingInvite();
    invite.callerName = callerName;
    invite.callerAvatar = callerAvatar;
    invite.isConference = isConference;
    invite.roomId = roomId;
    QVERIFY(m_calls->createSessionFromPendingCall(invite));
    const CallSession session = m_calls->currentSession().value();
    QCOMPARE(session.callerName, shownName);
    // Works out the expected avatar from the input: "/a.png" is kept as it is, while " " trims to
    // nothing and, like a missing avatar, must give no value.
    QCOMPARE(session.callerAvatar, callerAvatar && !callerAvatar->trimmed().isEmpty() ? callerAvatar : std::nullopt);
    QCOMPARE(session.isConference, conference);
}

void TestCallStateProvider::pendingCallIgnoredWhileACallExists()
{
    LogCapture log;
    const CallSession running = makeCallSession(CallState::connected, CallRole::caller);
    m_calls->publish(running);
    QSignalSpy changed(m_calls.get(), &CallStateProvider::changed);

    QVERIFY(!m_calls->createSessionFromPendingCall(pendingInvite()));
    // The whole running session is compared, so the refused invitation may not alter even a single
    // field of it.
    QCOMPARE(m_calls->currentSession(), running);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_windowRaises, 0);
    QVERIFY(log.contains(u"[CallStateProvider] Already have an active session, ignoring pending call from alice"_s));
}

// Answering needs the user's call signalling: without it the answer fails
// with the text the screens show, and the call keeps ringing, silent.
void TestCallStateProvider::acceptWithoutSignallingFails()
{
    QVERIFY(m_calls->createSessionFromPendingCall(pendingInvite()));
    // Stays empty if nothing is thrown, so an answer that wrongly succeeds fails the comparison
    // below.
    QString failure;
    try {
        runTask(m_calls->acceptCall());
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    QCOMPARE(failure, u"通话服务不可用"_s);
    // The failed answer must not drop the session or move it on from ringing.
    QCOMPARE(m_calls->currentSession()->state, CallState::ringing);
    QCOMPARE(m_calls->currentSession()->sessionId, u"session-9"_s);
}

void TestCallStateProvider::acceptWithoutSessionOnlyLogs()
{
    LogCapture log;
    QSignalSpy changed(m_calls.get(), &CallStateProvider::changed);
    // Not wrapped in a try block, as an answer without a session is expected to return normally,
    // unlike one that lacks signalling.
    runTask(m_calls->acceptCall());
    QCOMPARE(m_calls->currentSession(), std::nullopt);
    QVERIFY(!m_transport->hasActiveCall());
    QCOMPARE(changed.count(), 0);
    QVERIFY(log.contains(u"[CallStateProvider] acceptCall called but _currentSession is null"_s));
}

void TestCallStateProvider::rejectAndEndForgetTheCall_data()
{
    QTest::addColumn<bool>("reject");
    QTest::newRow("reject") << true;
    QTest::newRow("end") << false;
}

// Session and room go, and the transport hears that no call runs.
void TestCallStateProvider::rejectAndEndForgetTheCall()
{
    QFETCH(bool, reject);

    connectPendingCall();
    // Set before the spy is made, so that this change isn't counted. The room lets the test see
    // that both pieces of state are dropped.
    m_calls->setCurrentRoom(RoomInfo{.roomId = u"conf_c"_s, .name = u"Team"_s});
    QVERIFY(m_transport->hasActiveCall());
    QSignalSpy changed(m_calls.get(), &CallStateProvider::changed);

    // The conditional operator evaluates one branch only, so just the chosen coroutine is created
    // and run.
    runTask(reject ? m_calls->rejectCall() : m_calls->endCall());
    QCOMPARE(m_calls->currentSession(), std::nullopt);
    QCOMPARE(m_calls->currentRoom(), std::nullopt);
    QVERIFY(!m_transport->hasActiveCall());
    // Session and room are dropped together under a single notification, so listeners don't see a
    // state with only one of them gone.
    QCOMPARE(changed.count(), 1);
    // An absent session or room reaches QML as an invalid QVariant, not as an empty gadget.
    QVERIFY(!m_calls->qmlCurrentSession().isValid());
    QVERIFY(!m_calls->qmlCurrentRoom().isValid());

    // Nothing left: neither notifies again.
    runTask(reject ? m_calls->rejectCall() : m_calls->endCall());
    QCOMPARE(changed.count(), 1);
}

// Sign-out never fails on the call: a failing hang-up is logged and the call
// state is cleaned up locally.
void TestCallStateProvider::endCallForLogoutCleansUpWhenEndFails()
{
    LogCapture log;
    connectPendingCall();
    // Makes the hang-up fail with this text, which must then turn up in the log and not as an
    // exception from endCallForLogout.
    m_calls->endCallError = u"signalling is down"_s;

    runTask(m_calls->endCallForLogout());
    QCOMPARE(m_calls->endCalls, 1);
    QCOMPARE(m_calls->currentSession(), std::nullopt);
    QVERIFY(!m_transport->hasActiveCall());
    QVERIFY(log.contains(u"signalling is down"_s));

    // Without a call there is nothing to end.
    runTask(m_calls->endCallForLogout());
    // The count stays at one: with no session left, the second sign-out doesn't try to hang up
    // again.
    QCOMPARE(m_calls->endCalls, 1);
}

void TestCallStateProvider::clearForgetsSessionAndRoom()
{
    connectPendingCall();
    m_calls->setCurrentRoom(RoomInfo{.roomId = u"conf_c"_s});
    QSignalSpy changed(m_calls.get(), &CallStateProvider::changed);

    // Runs synchronously, with no task to wait for, so the state can be checked at once.
    m_calls->clear();
    QCOMPARE(m_calls->currentSession(), std::nullopt);
    QCOMPARE(m_calls->currentRoom(), std::nullopt);
    QVERIFY(!m_transport->hasActiveCall());
    QCOMPARE(changed.count(), 1);
    // The next sign-in may take calls again.
    QVERIFY(m_calls->createSessionFromPendingCall(pendingInvite()));
}

// The first initialize of a sign-in sets the facade and the media engine up
// for the user; a second one changes nothing; after sign-out (clear and the
// facade's disconnect) the next user is set up afresh.
void TestCallStateProvider::initializeSetsTheFacadeUpOncePerSignIn()
{
    QSignalSpy changed(m_calls.get(), &CallStateProvider::changed);
    // The arguments are token, avatar, user id and user name, in that order.
    runTask(m_calls->initialize(u"token-1"_s, u"/a/li.png"_s, u"u-li"_s, u"Li Lei"_s));
    QVERIFY(m_calls->isInitialized());
    QCOMPARE(m_calls->token(), u"token-1"_s);
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_facade->isInitialized());
    QCOMPARE(m_facade->webRtcService().localUserId(), u"u-li"_s);
    QCOMPARE(m_facade->webRtcService().localUserName(), u"Li Lei"_s);
    QCOMPARE(m_facade->webRtcService().localUserAvatar(), u"/a/li.png"_s);

    // The facade's call sessions are the call layer's cue to look again.
    emit m_facade->onCallSession(m_calls->currentSession().value_or(CallSession{}));
    QCOMPARE(changed.count(), 2);

    // Uses another token and another user on purpose: if the second call had any effect, the token
    // or the user id below would differ.
    runTask(m_calls->initialize(u"token-2"_s, {}, u"u-han"_s, u"Han Meimei"_s));
    QCOMPARE(m_calls->token(), u"token-1"_s);
    QCOMPARE(m_facade->userId(), u"u-li"_s);
    QCOMPARE(changed.count(), 2);

    // Both steps belong to sign-out, and the checks below hold after the pair: the provider has no
    // token and the facade's engine has no local user.
    m_calls->clear();
    runTask(m_facade->disconnect());
    QVERIFY(!m_calls->isInitialized());
    QVERIFY(m_calls->token().isEmpty());
    QCOMPARE(m_facade->webRtcService().localUserId(), std::nullopt);

    runTask(m_calls->initialize(u"token-2"_s, {}, u"u-han"_s, u"Han Meimei"_s));
    QCOMPARE(m_facade->webRtcService().localUserId(), u"u-han"_s);
    // The missing avatar must arrive as no value; the previous user's "/a/li.png" may not linger.
    QCOMPARE(m_facade->webRtcService().localUserAvatar(), std::nullopt);
}

// One outgoing session at a time, the user as caller, made by the engine
// (a UUID v4 id, the conversation's "call_" room); cancelling it (and no
// other) gives the state back, and every change reaches sessionStream.
void TestCallStateProvider::anOutgoingCallLocksOneSessionUntilItIsCancelled()
{
    // Must come before the outgoing call, since the caller's id and name in the session are those
    // of the signed-in user.
    runTask(m_calls->initialize(u"token-1"_s, u"/a/li.png"_s, u"u-li"_s, u"Li Lei"_s));
    QList<std::optional<CallSession>> stream;
    connect(m_calls.get(), &CallStateProvider::sessionStream, this,
            [&stream](const std::optional<CallSession> &session) { stream.append(session); });
    // Fixes the current time for the rest of the test, so that createdAt can be compared exactly.
    const ScopedClock clock(kProviderNow);

    const std::optional<CallSession> locked =
        m_calls->beginOutgoingCall(CallType::video, u"/a/han.png"_s, u"u-han"_s, u"Han Meimei"_s, u"sc_han_li"_s);
    QVERIFY(locked);
    // Also rejects a malformed id, because fromString then gives a null UUID, whose version isn't
    // Random.
    QCOMPARE(QUuid::fromString(locked->sessionId).version(), QUuid::Random);
    QCOMPARE(locked->roomId, u"call_sc_han_li"_s);
    QCOMPARE(locked->state, CallState::calling);
    QCOMPARE(locked->role, CallRole::caller);
    QCOMPARE(locked->callType, CallType::video);
    QCOMPARE(locked->callerId, u"u-li"_s);
    QCOMPARE(locked->callerName, u"Li Lei"_s);
    QCOMPARE(locked->calleeId, u"u-han"_s);
    QCOMPARE(locked->calleeAvatar, u"/a/han.png"_s);
    QCOMPARE(locked->conversationId, u"sc_han_li"_s);
    QCOMPARE(locked->createdAt, kProviderNow);
    QCOMPARE(m_calls->currentSession(), locked);
    // Placed, not yet connected.
    QVERIFY(!m_calls->isInCall());
    // The transport counts a placed call as active before it connects, whereas an incoming one
    // that still rings doesn't count.
    QVERIFY(m_transport->hasActiveCall());
    QCOMPARE(stream, (QList<std::optional<CallSession>>{locked}));

    // Locked: a second call gets none, and cancelling another session changes nothing.
    QCOMPARE(m_calls->beginOutgoingCall(CallType::voice, {}, u"u-lucy"_s, u"Lucy"_s, u"sc_li_lucy"_s), std::nullopt);
    m_calls->cancelOutgoingCall(u"call_other"_s);
    QCOMPARE(m_calls->currentSession(), locked);

    m_calls->cancelOutgoingCall(locked->sessionId);
    QCOMPARE(m_calls->currentSession(), std::nullopt);
    QVERIFY(!m_transport->hasActiveCall());
    // Two entries in all, the locked session and then no session: the refused second call and the
    // cancel with a foreign id published nothing.
    QCOMPARE(stream.size(), 2);
    QCOMPARE(stream.constLast(), std::nullopt);
    // The same call that was refused above now gets a session, which shows that the cancel
    // released the lock.
    QVERIFY(m_calls->beginOutgoingCall(CallType::voice, {}, u"u-lucy"_s, u"Lucy"_s, u"sc_li_lucy"_s));
}

// Without the communication facade a start fails (the caller then releases
// the session); a group call never invites more than eight.
void TestCallStateProvider::withoutAnEngineCallsFailAndStateStaysRight()
{
    // Runs a task and returns the text of its TextError, or an empty string if it succeeds. Other
    // exceptions pass through and fail the test. The task is moved on because a QCoro task can't
    // be copied.
    const auto failureOf = [](QCoro::Task<> task) {
        try {
            runTask(std::move(task));
        } catch (const TextError &error) {
            return error.message();
        }
        return QString();
    };
    // Built without any services and never initialized, yet it can still lock a session; only
    // starting the call needs the facade.
    TestCallState alone;
    const std::optional<CallSession> locked =
        alone.beginOutgoingCall(CallType::voice, {}, u"u-han"_s, u"Han Meimei"_s, u"sc_han_li"_s);
    QVERIFY(locked);
    QCOMPARE(locked->roomId, u"call_sc_han_li"_s);
    QCOMPARE(failureOf(alone.startCall(u"sc_han_li"_s, *locked)), u"通话服务不可用"_s);
    // A failed start leaves the session locked, so whoever began the call has to cancel it.
    QCOMPARE(alone.currentSession(), locked);

    QList<UserModel> invitees;
    // Gives u-0 to u-8, nine people, one more than the limit of eight.
    for (int i = 0; i < 9; ++i)
        invitees.append(UserModel::fromJson(
            {{u"objectId"_s, u"u-%1"_s.arg(i)}, {u"nickname"_s, u"U%1"_s.arg(i)}, {u"avatar"_s, QString()}}));
    // Nine picked are cut to eight, not refused: the start fails for want of an engine.
    QCOMPARE(failureOf(m_calls->startGroupCall(CallType::voice, u"g-1"_s, invitees)), u"通话服务不可用"_s);
    // Unlike the one-to-one start above, which was handed a session locked beforehand, a failed
    // group start leaves none behind.
    QCOMPARE(m_calls->currentSession(), std::nullopt);
    QCOMPARE(failureOf(m_calls->joinActiveConference(ActiveCallInfo{})), u"通话服务不可用"_s);
}

// The .moc include after this is needed because the Q_OBJECT class is declared in a .cpp file, so
// its meta-object code has to be compiled in here.
BREVANT_TEST_GUILESS_MAIN(TestCallStateProvider)
#include "tst_call_state_provider.moc"
