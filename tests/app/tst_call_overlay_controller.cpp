/*
 * Drives the call overlay controller without any QML, using a provider double whose calls and
 * results the tests set. The controller reads the provider's session and room, combines them with
 * its two minimise flags, and exposes the view, barrier and incoming state that the tests compare.
 * A fresh controller, provider and communication service are made for each data row, so no flag
 * leaks between rows. Order matters around minimising: a new session schedules a deferred clearing
 * of the flags, so tests let that run through settle() before they minimise, or the clearing would
 * undo what they set up.
 */
#include "app/call_overlay_controller.h"
#include "call_fixture.h"
#include "core/services/communication_service.h"
#include "qml_scene.h"
#include "run_task.h"
#include "test_registry.h"

#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
using View = CallOverlayController::View;

// The third argument marks the session as a conference. That alone does not select the conference
// views; the provider must hold a room as well.
CallSession conferenceSession(CallState state, CallRole role)
{
    return makeCallSession(state, role, true);
}

// No host is set here, so a test that uses this room unchanged gets its host flag from the
// session's role.
const RoomInfo kOverlayRoom{.roomId = u"conf_conversation-1"_s, .name = u"Weekly"_s};
} // namespace

// Private slots run as tests. A slot ending in _data fills the rows for the slot of the same name,
// while init() and cleanup() wrap each row.
class TestCallOverlayController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void classify_data();
    void classify();
    void followsTheProvider();
    void theHostFlagFollowsTheHostRule_data();
    void theHostFlagFollowsTheHostRule();
    void minimizeAndMaximize_data();
    void minimizeAndMaximize();
    void newSessionClearsFlagsAfterTheFrame_data();
    void newSessionClearsFlagsAfterTheFrame();
    void sameSessionKeepsFlags();
    void pendingResetDiesWithTheLayer();
    void floatingEndClearsItsFlag_data();
    void floatingEndClearsItsFlag();
    void screenEndFailureLeavesTheScreen();
    void acceptAndRejectGoToTheProvider();
    void callSessionEventRebuilds();

private:
    // Lets a new call's deferred reset run: the window's next frame, or
    // the next turn of the event loop.
    static void settle(QQuickWindow *window);
    // Minimises the full-size view shown and checks the floating one took its place.
    void minimizeTo(View floating);

    // The controller is handed plain pointers to the two objects above it, so it is declared last:
    // members are destroyed in reverse order, and it goes before what it points to.
    std::unique_ptr<CommunicationService> m_communication;
    std::unique_ptr<TestCallState> m_calls;
    std::unique_ptr<CallOverlayController> m_controller;
};

void TestCallOverlayController::init()
{
    m_communication = std::make_unique<CommunicationService>();
    m_calls = std::make_unique<TestCallState>();
    // The null second argument means there is no parent, which leaves the unique_ptr as sole
    // owner.
    m_controller = std::make_unique<CallOverlayController>(m_communication.get(), nullptr);
    m_controller->setCallState(m_calls.get());
}

void TestCallOverlayController::cleanup()
{
    // Controller first, so that it is gone before the provider and the service it points to.
    m_controller.reset();
    m_calls.reset();
    m_communication.reset();
}

// A failed QVERIFY in here returns from this helper alone. The failure is recorded, but the
// calling test goes on with its next line.
void TestCallOverlayController::settle(QQuickWindow *window)
{
    if (window) {
        QVERIFY(QmlScene::waitForFrame(window));
    }
    // Runs with or without a window: it delivers what is already queued, which is enough for the
    // reset of a controller that has no window.
    QCoreApplication::processEvents();
}

// Call it after settle() when the session is new, since a reset still pending would clear the flag
// this sets. The barrier check belongs here because both floating views leave the page below
// usable.
void TestCallOverlayController::minimizeTo(View floating)
{
    m_controller->minimize();
    QCOMPARE(m_controller->view(), floating);
    QVERIFY(!m_controller->showBarrier());
}

void TestCallOverlayController::classify_data()
{
    // The first four columns are the inputs of classify(), in its argument order; the last three
    // are the expected results.
    QTest::addColumn<std::optional<CallSession>>("session");
    QTest::addColumn<bool>("hasRoom");
    QTest::addColumn<bool>("callMinimized");
    QTest::addColumn<bool>("conferenceMinimized");
    QTest::addColumn<bool>("incoming");
    QTest::addColumn<bool>("barrier");
    QTest::addColumn<View>("view");

    const auto one = [](CallState state, CallRole role) { return std::optional(makeCallSession(state, role)); };
    const auto group = [](CallState state, CallRole role) { return std::optional(conferenceSession(state, role)); };

    QTest::newRow("no call") << std::optional<CallSession>() << false << false << false << false << false << View::None;
    QTest::newRow("ringing callee: dialog only")
        << one(CallState::ringing, CallRole::callee) << false << false << false << true << true << View::None;
    // The room is present, yet no conference view is expected: for a callee, ringing wins over the
    // room and the dialog stands alone over the barrier.
    QTest::newRow("ringing group invitation: dialog only")
        << group(CallState::ringing, CallRole::callee) << true << false << false << true << true << View::None;
    QTest::newRow("ringing caller: calling screen, no dialog")
        << one(CallState::ringing, CallRole::caller) << false << false << false << false << true << View::CallingScreen;
    QTest::newRow("calling") << one(CallState::calling, CallRole::caller) << false << false << false << false << true
                             << View::CallingScreen;
    QTest::newRow("connected") << one(CallState::connected, CallRole::callee) << false << false << false << false
                               << true << View::CallingScreen;
    QTest::newRow("reconnecting") << one(CallState::reconnecting, CallRole::caller) << false << false << false << false
                                  << true << View::CallingScreen;
    // Just the view and the barrier differ from a connected call at full size. Each minimise flag
    // acts on its own kind of view, so this row sets the one-to-one flag.
    QTest::newRow("minimised: floating, no barrier") << one(CallState::connected, CallRole::caller) << false << true
                                                     << false << false << false << View::CallingFloating;
    QTest::newRow("conference with room") << group(CallState::connected, CallRole::host) << true << false << false
                                          << false << true << View::ConferenceScreen;
    QTest::newRow("conference minimised") << group(CallState::connected, CallRole::participant) << true << false << true
                                          << false << false << View::ConferenceFloating;
    QTest::newRow("conference without room: one-to-one view")
        << group(CallState::connected, CallRole::participant) << false << false << false << false << true
        << View::CallingScreen;
    // Without a room the session falls back to the one-to-one view, so it is the one-to-one flag
    // that makes it float, although the session is a conference.
    QTest::newRow("conference without room, minimised: floating")
        << group(CallState::connected, CallRole::participant) << false << true << false << false << false
        << View::CallingFloating;
    // The counterpart of the rows above: a room left over from elsewhere must not turn a
    // one-to-one session into a conference.
    QTest::newRow("room but one-to-one session: one-to-one view")
        << one(CallState::connected, CallRole::caller) << true << false << false << false << true
        << View::CallingScreen;
    // For ended, failed and idle a session object still exists, but it counts as no call: no view,
    // no dialog and no barrier.
    QTest::newRow("ended") << one(CallState::ended, CallRole::caller) << false << false << false << false << false
                           << View::None;
    QTest::newRow("failed") << one(CallState::failed, CallRole::callee) << false << false << false << false << false
                            << View::None;
    QTest::newRow("idle") << one(CallState::idle, CallRole::caller) << false << false << false << false << false
                          << View::None;
}

void TestCallOverlayController::classify()
{
    QFETCH(std::optional<CallSession>, session);
    QFETCH(bool, hasRoom);
    QFETCH(bool, callMinimized);
    QFETCH(bool, conferenceMinimized);
    QFETCH(bool, incoming);
    QFETCH(bool, barrier);
    QFETCH(View, view);

    // Called on the class with plain values, so the whole decision is tested without a provider,
    // signals or the event loop.
    const auto layer = CallOverlayController::classify(session, hasRoom, callMinimized, conferenceMinimized);
    QCOMPARE(layer.incoming, incoming);
    QCOMPARE(layer.showBarrier, barrier);
    QCOMPARE(layer.view, view);
    // Not a column, because it follows from the view: true for the two conference views and false
    // otherwise, including a group invitation that is still ringing.
    QCOMPARE(layer.conference, view == View::ConferenceScreen || view == View::ConferenceFloating);
}

// The controller reads the provider's session and room on every notification.
void TestCallOverlayController::followsTheProvider()
{
    QSignalSpy changed(m_controller.get(), &CallOverlayController::changed);
    m_calls->publish(makeCallSession(CallState::ringing, CallRole::caller));
    QCOMPARE(m_controller->view(), View::CallingScreen);
    QVERIFY(!m_controller->incoming());
    QVERIFY(m_controller->active());
    QCOMPARE(m_controller->session().value<CallSession>(), m_calls->currentSession().value());

    // The session becomes a conference before its room is known. Until the room arrives the
    // controller stays on the one-to-one screen, and setting the room is enough to switch it.
    m_calls->publish(conferenceSession(CallState::connected, CallRole::host));
    QCOMPARE(m_controller->view(), View::CallingScreen);
    m_calls->setCurrentRoom(kOverlayRoom);
    QCOMPARE(m_controller->view(), View::ConferenceScreen);
    QVERIFY(m_controller->conferenceHost());
    QCOMPARE(m_controller->room().value<RoomInfo>(), kOverlayRoom);

    runTask(m_calls->endCall());
    QCOMPARE(m_controller->view(), View::None);
    QVERIFY(!m_controller->session().isValid());
    // A lower bound: two publishes, one room change and the end make four notifications, and
    // ending a call may notify more than once.
    QVERIFY(changed.count() >= 4);

    // A provider that goes takes the layer down with it.
    m_calls->publish(makeCallSession(CallState::connected, CallRole::caller));
    // The reverse of the order in cleanup(), on purpose: the controller outlives its provider here
    // and has to notice that it went.
    m_calls.reset();
    QTRY_COMPARE(m_controller->view(), View::None);
}

// The local user hosts by role, or as the room's host; a room hosted by
// someone else, or no known user, is not the user's.
void TestCallOverlayController::theHostFlagFollowsTheHostRule_data()
{
    QTest::addColumn<CallRole>("role");
    QTest::addColumn<QString>("signedIn");
    QTest::addColumn<QString>("roomHost");
    QTest::addColumn<bool>("host");
    QTest::newRow("role host, another's room") << CallRole::host << u"u-me"_s << u"u-other"_s << true;
    QTest::newRow("member, the user's room") << CallRole::participant << u"u-me"_s << u"u-me"_s << true;
    QTest::newRow("member, another's room") << CallRole::participant << u"u-me"_s << u"u-other"_s << false;
    QTest::newRow("member, no user known, no host named") << CallRole::participant << QString() << QString() << false;
}

void TestCallOverlayController::theHostFlagFollowsTheHostRule()
{
    QFETCH(CallRole, role);
    QFETCH(QString, signedIn);
    QFETCH(QString, roomHost);
    QFETCH(bool, host);
    // Signing in is what gives the provider a user id. The row with an empty id skips it, so that
    // user and room host are both empty; two equal empty ids must not make the user a host.
    if (!signedIn.isEmpty()) runTask(m_calls->initialize(u"token"_s, QString(), signedIn, u"Me"_s));
    m_calls->publish(conferenceSession(CallState::connected, role));
    RoomInfo room = kOverlayRoom;
    room.hostId = roomHost;
    m_calls->setCurrentRoom(room);
    QCOMPARE(m_controller->view(), View::ConferenceScreen);
    QCOMPARE(m_controller->conferenceHost(), host);
}

void TestCallOverlayController::minimizeAndMaximize_data()
{
    QTest::addColumn<bool>("conference");
    QTest::newRow("one-to-one") << false;
    QTest::newRow("conference") << true;
}

void TestCallOverlayController::minimizeAndMaximize()
{
    QFETCH(bool, conference);
    const View screen = conference ? View::ConferenceScreen : View::CallingScreen;
    const View floating = conference ? View::ConferenceFloating : View::CallingFloating;

    m_calls->publish(makeCallSession(CallState::connected, CallRole::participant, conference));
    if (conference) m_calls->setCurrentRoom(kOverlayRoom);
    // The published session is new to the controller, so its flag reset is pending. Without this
    // turn of the loop it would run later and undo the minimise below.
    settle(nullptr);
    QCOMPARE(m_controller->view(), screen);

    minimizeTo(floating);
    // Minimising sets the flag of the view shown and leaves the other alone: a conference gives
    // false here and true on the next line.
    QCOMPARE(m_controller->callMinimized(), !conference);
    QCOMPARE(m_controller->conferenceMinimized(), conference);

    m_controller->maximize();
    QCOMPARE(m_controller->view(), screen);
    QVERIFY(m_controller->showBarrier());
    QVERIFY(!m_controller->callMinimized() && !m_controller->conferenceMinimized());
}

void TestCallOverlayController::newSessionClearsFlagsAfterTheFrame_data()
{
    QTest::addColumn<bool>("withWindow");
    QTest::newRow("no window: next turn of the loop") << false;
    QTest::newRow("window: after its next frame") << true;
}

// After minimising a call, a call with another session id opens full size,
// but only once the frame that first shows it is drawn.
void TestCallOverlayController::newSessionClearsFlagsAfterTheFrame()
{
    QFETCH(bool, withWindow);

    std::unique_ptr<QQuickWindow> window;
    if (withWindow) {
        window = std::make_unique<QQuickWindow>();
        window->resize(200, 200);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Set before the first publish, so that the resets of both calls wait for a frame of this
        // window.
        m_controller->setWindow(window.get());
    }
    const CallSession first = makeCallSession(CallState::connected, CallRole::caller, false, u"first"_s);
    m_calls->publish(first);
    settle(window.get());
    minimizeTo(View::CallingFloating);
    // The same call turns into a conference with its room: minimised too.
    m_calls->setCurrentRoom(kOverlayRoom);
    // The copy keeps the session id "first", so no reset is due. The one-to-one flag is still set,
    // but the conference view has its own flag and opens full size.
    m_calls->publish(first.copyWith({.isConference = true}));
    QCOMPARE(m_controller->view(), View::ConferenceScreen);
    // Both flags are set from here on, which lets the test show that one reset clears the two
    // together.
    minimizeTo(View::ConferenceFloating);

    int frames = 0;
    // -1 stands for "not reset yet", which differs from 0, a reset that came before any frame.
    int framesAtReset = -1;
    if (window) connect(window.get(), &QQuickWindow::frameSwapped, this, [&frames] { ++frames; });
    // Notes the frame count at the first change that finds the flag cleared; later changes leave
    // it alone. The room and session changes below notify while the flag is still set, so they
    // record nothing.
    connect(m_controller.get(), &CallOverlayController::changed, this, [&] {
        if (!m_controller->callMinimized() && framesAtReset < 0) framesAtReset = frames;
    });
    m_calls->setCurrentRoom(std::nullopt);
    m_calls->publish(makeCallSession(CallState::calling, CallRole::caller, false, u"second"_s));
    // Still as they were for the new call's first frame.
    QVERIFY(m_controller->callMinimized());
    QVERIFY(m_controller->conferenceMinimized());
    // The room is gone, so the view comes from the one-to-one flag, which the first call left set.
    QCOMPARE(m_controller->view(), View::CallingFloating);

    QTRY_VERIFY(!m_controller->callMinimized());
    QVERIFY(!m_controller->conferenceMinimized());
    QCOMPARE(m_controller->view(), View::CallingScreen);
    QVERIFY(m_controller->showBarrier());
    // An immediate reset would have recorded 0. One frame counted before the reset gives 1 and
    // passes.
    if (window) QVERIFY2(framesAtReset >= 1, "the flags were cleared before a frame was drawn");
}

// A state change of the same call keeps it minimised.
void TestCallOverlayController::sameSessionKeepsFlags()
{
    const CallSession call = makeCallSession(CallState::connected, CallRole::caller);
    m_calls->publish(call);
    settle(nullptr);
    minimizeTo(View::CallingFloating);

    // Both copies keep the session id, and it is a change of id, not of state, that clears the
    // flags.
    m_calls->publish(call.copyWith({.state = CallState::reconnecting}));
    m_calls->publish(call.copyWith({.state = CallState::connected}));
    settle(nullptr);
    QVERIFY(m_controller->callMinimized());
    QCOMPARE(m_controller->view(), View::CallingFloating);
}

// The deferred reset checks that the layer still stands.
void TestCallOverlayController::pendingResetDiesWithTheLayer()
{
    m_calls->publish(makeCallSession(CallState::connected, CallRole::caller));
    QPointer<CallOverlayController> controller = m_controller.get();
    // Destroyed before the event loop has turned, so the reset scheduled by the publish is still
    // outstanding when settle() runs the loop.
    m_controller.reset();
    settle(nullptr);
    QVERIFY(!controller);
}

void TestCallOverlayController::floatingEndClearsItsFlag_data()
{
    QTest::addColumn<bool>("conference");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<View>("after");

    // A failed end leaves the call, and the layer shows it full size again.
    QTest::newRow("one-to-one, end fails") << false << true << View::CallingScreen;
    QTest::newRow("one-to-one, ended") << false << false << View::None;
    QTest::newRow("conference, end fails") << true << true << View::ConferenceScreen;
    QTest::newRow("conference, ended") << true << false << View::None;
}

void TestCallOverlayController::floatingEndClearsItsFlag()
{
    QFETCH(bool, conference);
    QFETCH(bool, fails);
    QFETCH(View, after);

    m_calls->publish(makeCallSession(CallState::connected, CallRole::participant, conference));
    if (conference) m_calls->setCurrentRoom(kOverlayRoom);
    settle(nullptr);
    minimizeTo(conference ? View::ConferenceFloating : View::CallingFloating);
    if (fails) {
        m_calls->endCallError = u"signalling is down"_s;
        // Has to be registered before the end is asked for. It also acts as a check: the test
        // fails if the message is not printed.
        QTest::ignoreMessage(QtDebugMsg, "Error ending call: signalling is down");
    }

    m_controller->endFromFloating();
    // Waits, as the end runs as a task. In the failing rows the view returns to full size because
    // the flag is cleared even though the session stays.
    QTRY_COMPARE(m_controller->view(), after);
    QCOMPARE(m_calls->endCalls, 1);
    QVERIFY(!m_controller->callMinimized());
    QVERIFY(!m_controller->conferenceMinimized());
}

// The full-size views do not wait for the end: a failure is only printed.
void TestCallOverlayController::screenEndFailureLeavesTheScreen()
{
    m_calls->publish(makeCallSession(CallState::connected, CallRole::caller));
    m_calls->endCallError = u"no route"_s;
    QTest::ignoreMessage(QtDebugMsg, "Error ending call: no route");
    m_controller->endFromScreen();
    QTRY_COMPARE(m_calls->endCalls, 1);
    // No end took place, so the session is still connected and its screen stays up.
    QCOMPARE(m_controller->view(), View::CallingScreen);
}

void TestCallOverlayController::acceptAndRejectGoToTheProvider()
{
    m_calls->publish(makeCallSession(CallState::ringing, CallRole::callee));
    QVERIFY(m_controller->incoming());
    m_controller->accept();
    QTRY_COMPARE(m_calls->acceptCalls, 1);
    QVERIFY(!m_controller->incoming());
    QCOMPARE(m_controller->view(), View::CallingScreen);

    // Another session id makes this a new call, so the dialog returns although the first call was
    // answered and never ended.
    m_calls->publish(makeCallSession(CallState::ringing, CallRole::callee, false, u"session-2"_s));
    m_controller->reject();
    QTRY_COMPARE(m_calls->rejectCalls, 1);
    QCOMPARE(m_controller->view(), View::None);
    QVERIFY(!m_controller->incoming());
}

// The facade's call-session stream is a cue to read the provider again.
void TestCallOverlayController::callSessionEventRebuilds()
{
    QSignalSpy changed(m_controller.get(), &CallOverlayController::changed);
    emit m_communication->onCallSession(makeCallSession(CallState::connected, CallRole::caller));
    // The event is announced once even though the view stays the same. The session it carries is
    // not adopted: it is connected, but the provider has none.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_controller->view(), View::None); // the provider holds no call
}

BREVANT_TEST_MAIN(TestCallOverlayController)
#include "tst_call_overlay_controller.moc"
