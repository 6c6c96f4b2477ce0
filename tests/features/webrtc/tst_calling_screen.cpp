#include "call_fixture.h"
#include "caller_call_fixture.h"
#include "features/webrtc/calling_screen_state.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_track.h"
#include "features/webrtc/video_renderer.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "recording_call_engine.h"
#include "scoped_clock.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QVideoSink>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The calling screen as the call layer shows it: a screen made for the
// window's `session` and `callState` when the test opens it (the call layer
// hands both over before the screen starts), above the layer that snack bars
// join.
class TestCallingScreen : public QObject
{
    Q_OBJECT

private slots:
    void defaultsArePinned();
    void statusLine_data();
    void statusLine();
    void statusLineMovesOnceASecond();
    void controlsOfEachLayout_data();
    void controlsOfEachLayout();
    void controlsDriveTheCallState();

    void aVideoCallThatConnectsHidesItsControlsUntilATap();
    void reconnectingBringsThemBackToStay();
    void aScreenOpenedOnAConnectedCallKeepsThem();
    void theVoiceLayoutNeverHides();
    void aTapOnTheVideoTogglesTheControls();

    void theSameErrorShowsOneSnackBar();
    void renderersAreReleasedAfterTheScreenGoes();
    void streamsAreAttachedOnlyWhenTheyChange();
    void theBackdropIsLeftOutUnderThePeersPicture();

private:
    static inline const QDateTime kScreenEpoch{QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC};
    static constexpr auto kShortHide = 60ms;

    // Opens the screen on `session` over `calls`; the screen's root item.
    static QQuickItem *openScreen(QmlScene &scene, CallStateProvider *calls, const CallSession &session);
    static CallingScreenState *stateOf(QQuickItem *screen);
    // Places a video call over `f` and opens the screen on it; null when the
    // fixture did not start or the renderers never came up.
    static QQuickItem *openVideoCallScreen(QmlScene &scene, CallerCallFixture &f);
    // A screen's state over `calls` opened on `session`, as a C++ owner starts it.
    static std::unique_ptr<CallingScreenState> startState(CallStateProvider &calls, const CallSession &session);
    static CallSession videoSession(CallState state);
};

namespace {
const auto kCallingScreenScene = R"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    id: root

    width: 480
    height: 720
    visible: true

    property var session
    property CallStateProvider callState: null
    property alias loader: loader

    OverlayLayer {
        anchors.fill: parent

        Loader {
            id: loader

            anchors.fill: parent
            active: false
            sourceComponent: CallingScreen {
                session: root.session
                callState: root.callState
            }
        }
    }
}
)"_L1;

// Clicks the middle of `item` in its window.
void clickScreenItem(QQuickItem *item)
{
    QVERIFY(item);
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre);
}
} // namespace

QQuickItem *TestCallingScreen::openScreen(QmlScene &scene, CallStateProvider *calls, const CallSession &session)
{
    if (!scene.load(kCallingScreenScene)) qFatal("%s", qPrintable(scene.errorString()));
    QQuickWindow *window = scene.window();
    window->setProperty("callState", QVariant::fromValue<QObject *>(calls));
    window->setProperty("session", QVariant::fromValue(session));
    auto *loader = window->property("loader").value<QObject *>();
    loader->setProperty("active", true);
    return loader->property("item").value<QQuickItem *>();
}

QQuickItem *TestCallingScreen::openVideoCallScreen(QmlScene &scene, CallerCallFixture &f)
{
    if (!f.start()) return nullptr;
    QQuickItem *screen = openScreen(scene, f.calls.get(), f.placeCall(CallType::video));
    CallingScreenState *state = stateOf(screen);
    return state && QTest::qWaitFor([state] { return state->renderersInitialized(); }) ? screen : nullptr;
}

CallingScreenState *TestCallingScreen::stateOf(QQuickItem *screen)
{
    return screen->findChild<CallingScreenState *>(u"callingScreenState"_s);
}

std::unique_ptr<CallingScreenState> TestCallingScreen::startState(CallStateProvider &calls, const CallSession &session)
{
    auto state = std::make_unique<CallingScreenState>();
    state->setTimings({.controlsAutoHide = kShortHide});
    state->setCallState(&calls);
    state->setSession(QVariant::fromValue(session));
    state->start();
    return state;
}

CallSession TestCallingScreen::videoSession(CallState state)
{
    CallSession session = makeCallSession(state, CallRole::caller);
    session.callType = CallType::video;
    return session;
}

void TestCallingScreen::defaultsArePinned()
{
    const CallingScreenTimings timings;
    QCOMPARE(timings.controlsAutoHide, 3s);
    QCOMPARE(timings.statusRefresh, 1s);
    QCOMPARE(timings.rendererRelease, 50ms);

    TestCallState calls;
    QmlScene scene;
    QQuickItem *screen = openScreen(scene, &calls, makeCallSession(CallState::calling, CallRole::caller));
    QCOMPARE(stateOf(screen)->autoHideInterval(), 3000);
    QCOMPARE(stateOf(screen)->statusRefreshInterval(), 1000);
}

void TestCallingScreen::statusLine_data()
{
    QTest::addColumn<CallState>("state");
    QTest::addColumn<std::optional<qint64>>("connectedSecondsAgo");
    QTest::addColumn<QString>("status");

    const std::optional<qint64> never;
    QTest::newRow("calling") << CallState::calling << never << u"等待接听..."_s;
    QTest::newRow("ringing as the caller") << CallState::ringing << never << u"响铃中..."_s;
    QTest::newRow("connected 65 s: minutes and seconds")
        << CallState::connected << std::optional<qint64>(65) << u"通话中 01:05"_s;
    QTest::newRow("connected 3725 s: hours from one hour on")
        << CallState::connected << std::optional<qint64>(3725) << u"通话中 01:02:05"_s;
    QTest::newRow("connected, the time not yet known") << CallState::connected << never << u"通话中"_s;
    QTest::newRow("reconnecting") << CallState::reconnecting << std::optional<qint64>(30) << u"重新连接中..."_s;
    QTest::newRow("ended after 65 s") << CallState::ended << std::optional<qint64>(65) << u"通话已结束 01:05"_s;
    QTest::newRow("failed") << CallState::failed << never << u"通话失败"_s;
}

// The line the screen shows for each state, the talk time from the pinned clock.
void TestCallingScreen::statusLine()
{
    QFETCH(CallState, state);
    QFETCH(std::optional<qint64>, connectedSecondsAgo);
    QFETCH(QString, status);

    ScopedClock clock(kScreenEpoch);
    CallSession session = makeCallSession(state, CallRole::caller);
    if (connectedSecondsAgo) session.connectedAt = kScreenEpoch.addSecs(-*connectedSecondsAgo);
    if (state == CallState::ended) session.endedAt = kScreenEpoch;
    TestCallState calls;
    QmlScene scene;
    QQuickItem *screen = openScreen(scene, &calls, session);
    const QQuickItem *line = screen->findChild<QQuickItem *>(u"callStatus"_s);
    QVERIFY(line);
    QCOMPARE(line->property("text").toString(), status);
    QCOMPARE(screen->findChild<QQuickItem *>(u"peerName"_s)->property("text").toString(), u"Bob"_s);
}

// The talk time moves on its own while the screen shows, once a second.
void TestCallingScreen::statusLineMovesOnceASecond()
{
    ScopedClock clock(kScreenEpoch.addSecs(64));
    CallSession session = makeCallSession(CallState::connected, CallRole::callee);
    session.connectedAt = kScreenEpoch;
    TestCallState calls;
    QmlScene scene;
    QQuickItem *screen = openScreen(scene, &calls, session);
    const QQuickItem *line = screen->findChild<QQuickItem *>(u"callStatus"_s);
    QCOMPARE(line->property("text").toString(), u"通话中 01:04"_s);
    clock.advance(1000);
    QCOMPARE(line->property("text").toString(), u"通话中 01:04"_s);
    QTRY_COMPARE_WITH_TIMEOUT(line->property("text").toString(), u"通话中 01:05"_s, 1500);
    // The callee sees the caller.
    QCOMPARE(screen->findChild<QQuickItem *>(u"peerName"_s)->property("text").toString(), u"Alice"_s);
}

void TestCallingScreen::controlsOfEachLayout_data()
{
    QTest::addColumn<CallType>("callType");
    QTest::addColumn<bool>("callee");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("cameraOff");
    QTest::addColumn<bool>("speakerOn");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("shownName");

    QTest::newRow("voice: no camera button; a missing callee name is Unknown")
        << CallType::voice << false << false << false << true
        << QStringList{u"静音"_s, u"扬声器"_s, u"挂断"_s, u"最小化"_s} << u"Unknown"_s;
    QTest::newRow("video: the camera button too")
        << CallType::video << true << false << false << true
        << QStringList{u"静音"_s, u"关闭摄像头"_s, u"扬声器"_s, u"挂断"_s, u"最小化"_s} << u"Alice"_s;
    QTest::newRow("muted, camera off, earpiece: the labels turn")
        << CallType::video << true << true << true << false
        << QStringList{u"取消静音"_s, u"打开摄像头"_s, u"听筒"_s, u"挂断"_s, u"最小化"_s} << u"Alice"_s;
}

// Every control is found by its label, as a screen reader names it.
void TestCallingScreen::controlsOfEachLayout()
{
    QFETCH(CallType, callType);
    QFETCH(bool, callee);
    QFETCH(bool, muted);
    QFETCH(bool, cameraOff);
    QFETCH(bool, speakerOn);
    QFETCH(QStringList, buttons);
    QFETCH(QString, shownName);

    CallSession session = makeCallSession(CallState::calling, callee ? CallRole::callee : CallRole::caller);
    session.callType = callType;
    session.calleeName.reset();
    session.isMuted = muted;
    session.isCameraOff = cameraOff;
    session.isSpeakerOn = speakerOn;
    TestCallState calls;
    QmlScene scene;
    QQuickItem *screen = openScreen(scene, &calls, session);
    for (const QString &name : buttons) {
        QQuickItem *button = findAccessibleItem(screen, name);
        QVERIFY2(button && button->isVisible(), qPrintable(name));
    }
    for (const QString &absent : {u"关闭摄像头"_s, u"打开摄像头"_s})
        if (!buttons.contains(absent)) {
            QQuickItem *button = findAccessibleItem(screen, absent);
            QVERIFY2(!button || !button->isVisible(), qPrintable(absent));
        }
    QCOMPARE(screen->findChild<QQuickItem *>(u"peerName"_s)->property("text").toString(), shownName);
    // What assistive technology reads: each button by its label, the icon-only one too.
    const QStringList entries = accessibleEntries(scene.window());
    for (const QString &name : buttons)
        QVERIFY2(entries.contains(u"%1:%2"_s.arg(int(QAccessible::Button)).arg(name)), qPrintable(name));
}

// The switches act on the call state, and their labels follow its session
// (not the one the screen opened on); the hang-up and minimise buttons
// reach the call layer.
void TestCallingScreen::controlsDriveTheCallState()
{
    TestCallState calls;
    const CallSession session = videoSession(CallState::connected);
    calls.publish(session);
    QmlScene scene;
    QQuickItem *screen = openScreen(scene, &calls, session);
    QSignalSpy ended(screen, SIGNAL(endCall()));
    QSignalSpy minimised(screen, SIGNAL(minimize()));
    QVERIFY(QmlScene::waitForFrame(scene.window()));

    for (const auto &[before, after] :
         {std::pair(u"静音"_s, u"取消静音"_s), std::pair(u"关闭摄像头"_s, u"打开摄像头"_s)}) {
        QQuickItem *button = findAccessibleItem(screen, before);
        QVERIFY2(button, qPrintable(before));
        clickScreenItem(button);
        QTRY_VERIFY2(findAccessibleItem(screen, after), qPrintable(after));
    }
    QVERIFY(calls.currentSession()->isMuted);
    QVERIFY(calls.currentSession()->isCameraOff);
    // The speaker switch is the engine's; its report reaches the label.
    QVERIFY(findAccessibleItem(screen, u"扬声器"_s));
    calls.publish(calls.currentSession()->copyWith({.isSpeakerOn = false}));
    QTRY_VERIFY(findAccessibleItem(screen, u"听筒"_s));

    // As a screen reader presses them.
    for (const QString &name : {u"挂断"_s, u"最小化"_s}) {
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(findAccessibleItem(screen, name));
        QVERIFY2(button && button->actionInterface(), qPrintable(name));
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    QTRY_COMPARE(ended.size(), 1);
    QTRY_COMPARE(minimised.size(), 1);
}

void TestCallingScreen::aVideoCallThatConnectsHidesItsControlsUntilATap()
{
    TestCallState calls;
    calls.publish(videoSession(CallState::calling));
    const auto state = startState(calls, *calls.currentSession());
    QVERIFY(state->showControls());

    calls.publish(videoSession(CallState::connected));
    QVERIFY(state->isAutoHideRunning());
    QVERIFY(state->showControls());
    QTRY_VERIFY(!state->showControls());
    // A later connected update changes nothing.
    calls.publish(videoSession(CallState::connected));
    QVERIFY(!state->isAutoHideRunning());

    // A tap shows them, and they go again after the delay.
    state->toggleControls();
    QVERIFY(state->showControls());
    QVERIFY(state->isAutoHideRunning());
    QTRY_VERIFY(!state->showControls());

    state->toggleControls();
    QVERIFY(state->showControls());
    // A tap while shown hides them at once.
    state->toggleControls();
    QVERIFY(!state->showControls());
}

void TestCallingScreen::reconnectingBringsThemBackToStay()
{
    TestCallState calls;
    calls.publish(videoSession(CallState::calling));
    const auto state = startState(calls, *calls.currentSession());
    calls.publish(videoSession(CallState::connected));
    QTRY_VERIFY(!state->showControls());

    calls.publish(videoSession(CallState::reconnecting));
    QVERIFY(state->showControls());
    QVERIFY(!state->isAutoHideRunning());
    // A tap while reconnecting hides them, and a tap brings them back for good.
    state->toggleControls();
    state->toggleControls();
    QVERIFY(state->showControls());
    QVERIFY(!state->isAutoHideRunning());

    calls.publish(videoSession(CallState::connected));
    QVERIFY(state->isAutoHideRunning());
    QTRY_VERIFY(!state->showControls());
}

// Expanding the floating window again: the controls stay until the first tap.
void TestCallingScreen::aScreenOpenedOnAConnectedCallKeepsThem()
{
    TestCallState calls;
    calls.publish(videoSession(CallState::connected));
    const auto state = startState(calls, *calls.currentSession());
    QVERIFY(state->wasConnected());
    calls.publish(videoSession(CallState::connected));
    QVERIFY(!state->isAutoHideRunning());
    QVERIFY(state->showControls());

    state->toggleControls();
    QVERIFY(!state->showControls());
    state->toggleControls();
    QVERIFY(state->isAutoHideRunning());
    QTRY_VERIFY(!state->showControls());
}

void TestCallingScreen::theVoiceLayoutNeverHides()
{
    TestCallState calls;
    calls.publish(makeCallSession(CallState::calling, CallRole::caller));
    const auto state = startState(calls, *calls.currentSession());
    calls.publish(makeCallSession(CallState::connected, CallRole::caller));
    QVERIFY(state->wasConnected());
    QVERIFY(!state->isAutoHideRunning());
    QVERIFY(state->showControls());
}

// Through the screen itself: a click on the video flips the controls.
void TestCallingScreen::aTapOnTheVideoTogglesTheControls()
{
    TestCallState calls;
    const CallSession session = videoSession(CallState::connected);
    calls.publish(session);
    QmlScene scene;
    QQuickItem *screen = openScreen(scene, &calls, session);
    QQuickItem *controls = screen->findChild<QQuickItem *>(u"callControls"_s);
    QVERIFY(controls && controls->isVisible());
    QVERIFY(QmlScene::waitForFrame(scene.window()));

    // The middle of the window: the video, away from every control.
    const QPoint middle(scene.window()->width() / 2, scene.window()->height() / 3);
    QTest::mouseClick(scene.window(), Qt::LeftButton, {}, middle);
    QTRY_VERIFY(!controls->isVisible());
    QTest::mouseClick(scene.window(), Qt::LeftButton, {}, middle);
    QTRY_VERIFY(controls->isVisible());
    QVERIFY(stateOf(screen)->isAutoHideRunning());
}

// The engine reports the same failure twice (and the call state notifies
// many times meanwhile): one snack bar.
void TestCallingScreen::theSameErrorShowsOneSnackBar()
{
    auto engine = std::make_unique<RecordingCallEngine>();
    RecordingCallEngine *recording = engine.get();
    CallerCallFixture f(u"token-screen-5d1a"_s, std::move(engine));
    QVERIFY(f.start());
    const CallSession session = f.placeCall(CallType::video);
    QmlScene scene;
    QQuickItem *screen = openScreen(scene, f.calls.get(), session);
    QVERIFY(screen);
    SnackBarRecorder snackBars(scene.window());

    recording->reportConnection(CallState::failed);
    QTRY_COMPARE(f.calls->errorMessage(), u"Connection failed"_s);
    recording->reportConnection(CallState::connected);
    recording->reportConnection(CallState::failed);
    QTRY_COMPARE(snackBars.messages(), QStringList{u"Connection failed"_s});
    QCOMPARE(snackBars.shown().constFirst().color, QColor(u"#F56C6C"_s));
    // The failure's clean-up forgets the error; the screen still shows its text once.
    QTRY_COMPARE_WITH_TIMEOUT(f.calls->currentSession(), std::nullopt, 5000);
    QCOMPARE(snackBars.messages(), QStringList{u"Connection failed"_s});
}

// A video screen's renderers are initialised by its views; when the screen
// goes they are detached at once and disposed a little later. A voice
// screen's renderers were never initialised and are only deleted.
void TestCallingScreen::renderersAreReleasedAfterTheScreenGoes()
{
    TestCallState calls;
    CallSession session = videoSession(CallState::connected);
    calls.publish(session);
    QmlScene scene;
    QQuickItem *screen = openScreen(scene, &calls, session);
    CallingScreenState *state = stateOf(screen);
    QTRY_VERIFY(state->renderersInitialized());
    QPointer<VideoRenderer> remote = state->remoteRenderer();
    QPointer<VideoRenderer> local = state->localRenderer();
    QSignalSpy remoteDisposed(remote.data(), &VideoRenderer::disposed);
    QSignalSpy localDisposed(local.data(), &VideoRenderer::disposed);
    QVERIFY(findAccessibleItem(screen, u"本地视频"_s));

    QElapsedTimer clock;
    qint64 disposedAfter = -1;
    connect(remote.data(), &VideoRenderer::disposed, this, [&] { disposedAfter = clock.elapsed(); });
    clock.start();
    scene.window()->property("loader").value<QObject *>()->setProperty("active", false);
    QVERIFY(remote && local);
    QCOMPARE(remoteDisposed.size(), 0);
    QTRY_COMPARE(remoteDisposed.size(), 1);
    QTRY_COMPARE(localDisposed.size(), 1);
    QVERIFY2(disposedAfter >= 50, qPrintable(QString::number(disposedAfter)));
    QTRY_VERIFY(!remote && !local);

    // The voice layout has no video views.
    QmlScene voiceScene;
    QQuickItem *voice = openScreen(voiceScene, &calls, makeCallSession(CallState::connected, CallRole::caller));
    QPointer<VideoRenderer> unused = stateOf(voice)->remoteRenderer();
    QVERIFY(!stateOf(voice)->renderersInitialized());
    QSignalSpy unusedDisposed(unused.data(), &VideoRenderer::disposed);
    voiceScene.window()->property("loader").value<QObject *>()->setProperty("active", false);
    QTRY_VERIFY(!unused);
    QCOMPARE(unusedDisposed.size(), 0);
}

// The peer's stream comes with its audio first and gains its video later:
// the renderer then shows the video. Changes of the call state that leave
// the streams as they are do not attach them again (which would blank the
// picture until the next one).
void TestCallingScreen::streamsAreAttachedOnlyWhenTheyChange()
{
    auto engine = std::make_unique<RecordingCallEngine>();
    RecordingCallEngine *recording = engine.get();
    CallerCallFixture f(u"token-screen-7b2e"_s, std::move(engine));
    QmlScene scene;
    QQuickItem *screen = openVideoCallScreen(scene, f);
    QVERIFY(screen);
    CallingScreenState *state = stateOf(screen);
    VideoRenderer *remote = state->remoteRenderer();
    QSignalSpy firstPictures(remote, &VideoRenderer::firstFrameRendered);

    const auto stream = std::make_shared<MediaStream>(u"peer-stream"_s);
    const auto audio = MediaStreamTrack::createLocal(MediaStreamTrack::Kind::audio, u"audiotestsrc is-live=true"_s);
    stream->addTrack(audio);
    recording->onRemoteTrack(CallerCallFixture::kCallee, audio, stream);
    QCOMPARE(remote->srcObject(), stream);
    QVERIFY(!state->hasRemoteVideo());

    const auto video = MediaStreamTrack::createLocal(MediaStreamTrack::Kind::video, u"videotestsrc is-live=true"_s);
    stream->addTrack(video);
    recording->onRemoteTrack(CallerCallFixture::kCallee, video, stream);
    QVERIFY(state->hasRemoteVideo());
    QVideoFrame picture(QVideoFrameFormat(QSize(64, 48), QVideoFrameFormat::Format_YUV420P));
    video->deliverFrame(picture);
    QTRY_COMPARE(remote->renderedFrames(), 1);
    QCOMPARE(firstPictures.size(), 1);

    f.calls->toggleMute();
    f.calls->toggleCamera();
    video->deliverFrame(picture);
    QTRY_COMPARE(remote->renderedFrames(), 2);
    QCOMPARE(firstPictures.size(), 1);
}

// The peer's picture covers the whole screen: the black backdrop below it is
// not drawn while a picture of the attached stream shows, and comes back
// when the stream goes (or has no video).
void TestCallingScreen::theBackdropIsLeftOutUnderThePeersPicture()
{
    auto engine = std::make_unique<RecordingCallEngine>();
    RecordingCallEngine *recording = engine.get();
    CallerCallFixture f(u"token-screen-backdrop"_s, std::move(engine));
    QmlScene scene;
    QQuickItem *screen = openVideoCallScreen(scene, f);
    QVERIFY(screen);
    CallingScreenState *state = stateOf(screen);
    QQuickItem *backdrop = itemNamed(screen, u"callBackdrop"_s);
    QVERIFY(backdrop);
    QVERIFY(backdrop->isVisible());

    const auto stream = std::make_shared<MediaStream>(u"peer-stream"_s);
    const auto video = MediaStreamTrack::createLocal(MediaStreamTrack::Kind::video, u"videotestsrc is-live=true"_s);
    stream->addTrack(video);
    recording->onRemoteTrack(CallerCallFixture::kCallee, video, stream);
    QVERIFY(state->hasRemoteVideo());
    // A track without a picture yet shows nothing: the backdrop stays.
    QVERIFY(backdrop->isVisible());
    video->deliverFrame(QVideoFrame(QVideoFrameFormat(QSize(64, 48), QVideoFrameFormat::Format_YUV420P)));
    QTRY_VERIFY(!backdrop->isVisible());
    QVERIFY(state->remoteRenderer()->isShowingPicture());

    const auto voiceOnly = std::make_shared<MediaStream>(u"peer-stream-2"_s);
    const auto audio = MediaStreamTrack::createLocal(MediaStreamTrack::Kind::audio, u"audiotestsrc is-live=true"_s);
    voiceOnly->addTrack(audio);
    recording->onRemoteTrack(CallerCallFixture::kCallee, audio, voiceOnly);
    QTRY_VERIFY(!state->hasRemoteVideo());
    QVERIFY(backdrop->isVisible());
    QVERIFY(!state->remoteRenderer()->isShowingPicture());
}

BREVANT_TEST_MAIN(TestCallingScreen)
#include "tst_calling_screen.moc"
