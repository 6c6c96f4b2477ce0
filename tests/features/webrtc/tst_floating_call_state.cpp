/*
 * Drives the state behind the floating call window through a whole life: placement, drags,
 * collapsing, a change of call, hiding controls and the release of the video renderers. A test
 * publishes a session on a fake call state, hands the state that object, an area and a target
 * item, then turns the event loop to let queued work run. Placement after a layout change happens
 * in that later turn, so a test sets the target's new size first and waits for the offset
 * afterwards. Call state changes, by contrast, take effect at once and are checked without
 * waiting.
 */
#include "call_fixture.h"
#include "features/webrtc/floating_call_state.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/video_renderer.h"
#include "test_registry.h"

#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QVideoSink>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The id stays the same by default, so sessions built or copied from this one count as the same
// call in another state.
CallSession floatingVideoCall(CallState state, const QString &sessionId = u"session-1"_s)
{
    CallSession session = makeCallSession(state, CallRole::caller, false, sessionId);
    session.callType = CallType::video;
    return session;
}
} // namespace

// The floating window's state without a window: an area and a window item
// of known sizes stand for the layout, and the "next frame" is the next
// turn of the event loop.
class TestFloatingCallState : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void placedAtTheRightEdgeAfterTheFirstFrame();
    void slowDragNeitherMovesNorSnaps();
    void releaseSnapsToTheNearerSide();
    void expandAndCollapseKeepTheSide();
    void aNewCallStartsOverTheSameCallDoesNot();
    void controlsHideAfterAVideoCallConnects_data();
    void controlsHideAfterAVideoCallConnects();
    void reconnectingShowsTheControlsAgain();
    void firstRemoteStream_data();
    void firstRemoteStream();
    void initialisedRenderersAreReleasedAfterTheWindow();
    void uninitialisedRenderersGoWithTheWindow();

private:
    // A state over a 600 × 600 area whose window item is `windowSize`.
    void makeState(const CallSession &session, QSizeF windowSize = QSizeF(280, 212));
    // Nothing lays the target out here, so its size changes only when a test says so. The state
    // goes on with an assumed size until it measures this one.
    void layOut(QSizeF windowSize) { m_target->setSize(windowSize); }

    std::unique_ptr<TestCallState> m_calls;
    std::unique_ptr<QQuickItem> m_area;
    // Owned by m_area as its child, so it goes when the area does and must not be deleted here.
    QQuickItem *m_target = nullptr;
    // Declared last so that it is also destroyed first, before the objects it was given.
    std::unique_ptr<FloatingCallState> m_state;
};

void TestFloatingCallState::init()
{
    m_calls = std::make_unique<TestCallState>();
    m_area = std::make_unique<QQuickItem>();
    m_area->setSize(QSizeF(600, 600));
    m_target = new QQuickItem(m_area.get());
}

void TestFloatingCallState::cleanup()
{
    // The state goes first because it was handed the call state, the area and the target. Tests
    // that have already reset it are fine, as resetting an empty pointer does nothing.
    m_state.reset();
    m_area.reset();
    m_calls.reset();
}

void TestFloatingCallState::makeState(const CallSession &session, QSizeF windowSize)
{
    // The session is published and the target sized before the state sees either, so its first
    // look finds a complete call and the measured height is ready for the next turn.
    m_calls->publish(session);
    layOut(windowSize);
    m_state = std::make_unique<FloatingCallState>();
    m_state->setCallState(m_calls.get());
    m_state->setSession(QVariant::fromValue(session));
    m_state->setArea(m_area.get());
    m_state->setTarget(m_target);
}

void TestFloatingCallState::placedAtTheRightEdgeAfterTheFirstFrame()
{
    makeState(makeCallSession(CallState::connected, CallRole::caller));
    // The first frame shows it unplaced, as big as assumed.
    QVERIFY(m_state->isOffsetInitialized());
    QCOMPARE(m_state->offset(), QPointF(-1, -1));
    QCOMPARE(m_state->size(), QSizeF(280, 240));
    QVERIFY(m_state->isExpanded());
    // Then at the right edge, centred with its measured height.
    QTRY_COMPARE(m_state->offset(), QPointF(600 - 280 - 16, (600 - 212) / 2.0));
    QCOMPARE(m_state->size(), QSizeF(280, 212));
}

void TestFloatingCallState::slowDragNeitherMovesNorSnaps()
{
    makeState(makeCallSession(CallState::connected, CallRole::caller));
    QTRY_VERIFY(m_state->offset().x() > 0);
    // Far from the edge first: a real drag, then one of slow events only.
    m_state->dragUpdate(-150, 0);
    QVERIFY(m_state->isDragging());
    const QPointF middle = m_state->offset();
    // The start is x 600 - 280 - 16 = 304 and y (600 - 212) / 2 = 194, so 150 to the left gives
    // 154.
    QCOMPARE(middle, QPointF(154, 194));
    m_state->dragEnd();
    const QPointF snapped = m_state->offset();
    // The left gap is 154 and the right one 600 - 154 - 280 = 166, so it goes left and keeps its
    // y.
    QCOMPARE(snapped, QPointF(16, 194));

    // The events sum to 174 across, yet each stays under 3 on both axes. No drag begins, so the
    // dragEnd below has nothing to snap.
    for (int i = 0; i < 60; ++i)
        m_state->dragUpdate(2.9, i % 2 ? -2 : 2.5);
    QVERIFY(!m_state->isDragging());
    QCOMPARE(m_state->offset(), snapped);
    m_state->dragEnd();
    QCOMPARE(m_state->offset(), snapped);
}

void TestFloatingCallState::releaseSnapsToTheNearerSide()
{
    makeState(makeCallSession(CallState::connected, CallRole::caller));
    QTRY_VERIFY(m_state->offset().x() > 0);
    // Equal gaps (x = 160 in 600 with 280 wide): the right edge; dragged
    // above the top, it ends 16 inside.
    m_state->dragUpdate(160 - 304, -500);
    QCOMPARE(m_state->offset(), QPointF(160, 16));
    m_state->dragEnd();
    QVERIFY(!m_state->isDragging());
    QCOMPARE(m_state->offset(), QPointF(304, 16));

    // From 304 this reaches x 159, where the right gap is 161: one step past the tie, so the left
    // side wins. The y of 16 + 10 = 26 is kept.
    m_state->dragUpdate(-145, 10);
    m_state->dragEnd();
    QCOMPARE(m_state->offset(), QPointF(16, 26));
}

void TestFloatingCallState::expandAndCollapseKeepTheSide()
{
    // At 512 wide the expanded window stands at 216, and the 80 wide card there has 216 on both
    // sides. It is the narrowest area in which collapsing still stays right. The width is set
    // before makeState because the first placement uses it.
    m_area->setWidth(512);
    makeState(makeCallSession(CallState::connected, CallRole::caller));
    QTRY_COMPARE(m_state->offset().x(), 512.0 - 296);

    m_state->toggleExpand();
    QVERIFY(!m_state->isExpanded());
    QCOMPARE(m_state->size(), QSizeF(80, 120));
    layOut(QSizeF(80, 120)); // the frame lays the card out
    QTRY_COMPARE(m_state->offset().x(), 512.0 - 96);
    // The height is kept, not centred anew, which would give (600 - 120) / 2 = 240.
    QCOMPARE(m_state->offset().y(), 194.0);

    m_state->toggleExpand();
    QVERIFY(m_state->isExpanded());
    QCOMPARE(m_state->size(), QSizeF(280, 240));
    layOut(QSizeF(280, 212));
    QTRY_COMPARE(m_state->offset().x(), 512.0 - 296);
}

void TestFloatingCallState::aNewCallStartsOverTheSameCallDoesNot()
{
    makeState(makeCallSession(CallState::calling, CallRole::caller));
    QTRY_VERIFY(m_state->offset().x() > 0);
    m_state->toggleExpand();
    layOut(QSizeF(80, 120));
    // There is no dragEnd after this, so the state is still dragging when the session changes
    // below.
    m_state->dragUpdate(-100, 100);
    QTRY_COMPARE(m_state->size(), QSizeF(80, 120));
    const QPointF moved = m_state->offset();

    // The same call connecting only changes what is shown.
    QSignalSpy sessionChanged(m_state.get(), &FloatingCallState::sessionChanged);
    m_state->setSession(QVariant::fromValue(makeCallSession(CallState::connected, CallRole::caller)));
    QCOMPARE(sessionChanged.size(), 1);
    QVERIFY(!m_state->isExpanded());
    QVERIFY(m_state->isDragging());
    QCOMPARE(m_state->offset(), moved);

    // Another call: expanded, not dragging, unplaced, and placed again.
    m_state->setSession(QVariant::fromValue(makeCallSession(CallState::connected, CallRole::caller, false, u"s-2"_s)));
    QVERIFY(m_state->isExpanded());
    QVERIFY(!m_state->isDragging());
    // A call that arrives connected counts as connected from the start, even a voice call.
    QVERIFY(m_state->wasConnected());
    QCOMPARE(m_state->offset(), QPointF(-1, -1));
    QCOMPARE(m_state->size(), QSizeF(280, 240));
    layOut(QSizeF(280, 212));
    QTRY_COMPARE(m_state->offset(), QPointF(304, 194));
}

void TestFloatingCallState::controlsHideAfterAVideoCallConnects_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<bool>("hidden");

    QTest::newRow("video, expanded: hidden") << true << false << true;
    // The timer is started whether or not the window is expanded; what differs is what happens
    // when it fires.
    QTest::newRow("video, collapsed: the timer fires, nothing hides") << true << true << false;
    QTest::newRow("voice: no timer") << false << false << false;
}

void TestFloatingCallState::controlsHideAfterAVideoCallConnects()
{
    QFETCH(bool, video);
    QFETCH(bool, collapsed);
    QFETCH(bool, hidden);

    CallSession calling = makeCallSession(CallState::calling, CallRole::caller);
    if (video) calling.callType = CallType::video;
    makeState(calling);
    // Set before the call connects, because connecting is what starts the timer.
    m_state->setAutoHideDelay(30ms);
    if (collapsed) m_state->toggleExpand();
    QVERIFY(!m_state->wasConnected());

    // The change comes from the call state alone, without setSession, so this shows that the state
    // listens to it directly. Both checks below hold before the event loop turns.
    m_calls->publish(calling.copyWith({.state = CallState::connected}));
    QCOMPARE(m_state->isAutoHideRunning(), video);
    QCOMPARE(m_state->wasConnected(), video);
    QTest::qWait(80); // the timer's delay and more
    QCOMPARE(m_state->showControls(), !hidden);

    if (!video) return;
    // A tap brings them back and starts the timer again.
    if (hidden) {
        m_state->toggleControls();
        QVERIFY(m_state->showControls());
        QVERIFY(m_state->isAutoHideRunning());
        QTRY_VERIFY(!m_state->showControls());
    }
}

void TestFloatingCallState::reconnectingShowsTheControlsAgain()
{
    const CallSession call = floatingVideoCall(CallState::calling);
    makeState(call);
    m_state->setAutoHideDelay(20ms);
    m_calls->publish(call.copyWith({.state = CallState::connected}));
    QTRY_VERIFY(!m_state->showControls());

    // Leaving connected undoes all three effects of connecting, which lets the next connected
    // event start the timer afresh.
    m_calls->publish(call.copyWith({.state = CallState::reconnecting}));
    QVERIFY(m_state->showControls());
    QVERIFY(!m_state->wasConnected());
    QVERIFY(!m_state->isAutoHideRunning());

    // Back to connected: hidden again; once hidden, a connected event changes nothing.
    m_calls->publish(call.copyWith({.state = CallState::connected}));
    QVERIFY(m_state->isAutoHideRunning());
    QTRY_VERIFY(!m_state->showControls());
    // The call already counts as connected, so a repeated event must not start the timer or bring
    // the controls back.
    m_calls->publish(call.copyWith({.state = CallState::connected}));
    QVERIFY(!m_state->isAutoHideRunning());
    // A tap while the call is not connected shows them for good.
    m_calls->publish(call.copyWith({.state = CallState::reconnecting}));
    // Reconnecting has shown the controls, so the first tap hides them and the second shows them.
    // The timer stays off, since it needs a connected call.
    m_state->toggleControls();
    QVERIFY(!m_state->showControls());
    m_state->toggleControls();
    QVERIFY(m_state->showControls());
    QVERIFY(!m_state->isAutoHideRunning());
}

void TestFloatingCallState::firstRemoteStream_data()
{
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<QStringList>("streamPeers");
    QTest::addColumn<QString>("shown");

    QTest::newRow("none") << QStringList{u"bob"_s} << QStringList{} << QString();
    QTest::newRow("one-to-one: the one there is") << QStringList{} << QStringList{u"bob"_s} << u"bob"_s;
    QTest::newRow("conference: the first member, in the order they came")
        << QStringList{u"zoe"_s, u"bob"_s, u"amy"_s} << QStringList{u"amy"_s, u"bob"_s, u"zoe"_s} << u"zoe"_s;
    QTest::newRow("conference: members without a stream are skipped")
        << QStringList{u"me"_s, u"zoe"_s, u"bob"_s} << QStringList{u"bob"_s, u"zoe"_s} << u"zoe"_s;
    // With no member to go by, the smallest peer id is taken: kim before yan.
    QTest::newRow("streams of no known member: by peer id")
        << QStringList{u"me"_s} << QStringList{u"yan"_s, u"kim"_s} << u"kim"_s;
}

void TestFloatingCallState::firstRemoteStream()
{
    QFETCH(QStringList, members);
    QFETCH(QStringList, streamPeers);
    QFETCH(QString, shown);

    QList<Participant> participants;
    for (const QString &id : members)
        participants.append(Participant{.id = id, .name = id});
    // A QHash has no dependable order, so the choice has to come from the member list or the
    // sorted ids, or the picture could differ between runs.
    QHash<QString, std::shared_ptr<MediaStream>> streams;
    for (const QString &peer : streamPeers)
        streams.insert(peer, std::make_shared<MediaStream>(peer));
    const auto stream = FloatingCallState::firstRemoteStream(participants, streams);
    QCOMPARE(stream ? stream->id() : QString(), shown);
}

// Detached at once, disposed after the wait, then gone; the window itself
// does not wait for it.
void TestFloatingCallState::initialisedRenderersAreReleasedAfterTheWindow()
{
    // The count is shared by all states, so the test compares with the value before instead of
    // zero.
    const int before = FloatingCallState::liveRenderers();
    makeState(floatingVideoCall(CallState::connected));
    QCOMPARE(FloatingCallState::liveRenderers(), before + 2);
    QVideoSink remoteSink;
    QVideoSink localSink;
    // A QPointer turns null when its object is deleted, which lets the test see the renderers
    // outlive the state and then go.
    QPointer<VideoRenderer> remote = m_state->remoteRenderer();
    QPointer<VideoRenderer> local = m_state->localRenderer();
    remote->initialize(&remoteSink);
    // One initialised renderer is not enough; both must be, and that decides how they are
    // released.
    QVERIFY(!m_state->renderersInitialized());
    local->initialize(&localSink);
    QVERIFY(m_state->renderersInitialized());
    remote->setSrcObject(std::make_shared<MediaStream>(u"peer"_s));

    QSignalSpy disposed(remote.data(), &VideoRenderer::disposed);
    QElapsedTimer clock;
    // Started before the reset, so the measured time covers the whole wait, which must be at least
    // 50 ms.
    clock.start();
    m_state.reset();
    QVERIFY(remote && local);
    QVERIFY(!remote->srcObject());
    QVERIFY(!remote->isDisposed());
    QVERIFY(disposed.wait(1000));
    QVERIFY2(clock.elapsed() >= 50, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY(!remote && !local);
    QCOMPARE(FloatingCallState::liveRenderers(), before);
}

void TestFloatingCallState::uninitialisedRenderersGoWithTheWindow()
{
    const int before = FloatingCallState::liveRenderers();
    makeState(makeCallSession(CallState::connected, CallRole::caller));
    QVideoSink sink;
    // With one of two initialised there is no delayed release: both are deleted inside the reset
    // below, before any event loop turn.
    m_state->remoteRenderer()->initialize(&sink); // the local one never is
    QPointer<VideoRenderer> remote = m_state->remoteRenderer();
    m_state.reset();
    QVERIFY(!remote);
    QCOMPARE(FloatingCallState::liveRenderers(), before);
}

BREVANT_TEST_MAIN(TestFloatingCallState)
#include "tst_floating_call_state.moc"
