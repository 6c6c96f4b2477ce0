#include "call_fixture.h"
#include "call_layer_scene.h"
#include "caller_call_fixture.h"
#include "features/webrtc/calling_screen_state.h"
#include "features/webrtc/video_renderer.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "scripted_peer_process.h"
#include "test_registry.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QVideoSink>

#include <memory>

using namespace Qt::StringLiterals;

// The call screens in a real window with what a call shows: a video call to
// a ScriptedCallPeer in a process of its own, its pictures and the local
// camera's (test sources, loopback in a private network namespace), and a
// voice call and a ringing call over the call state alone. Each is saved as
// a picture in the temporary folder's "brevant-calling-screen-shots".
class TestCallScreensLive : public QObject
{
    Q_OBJECT

private slots:
    void aVideoCallShowsBothPicturesAndItsControlsGo();
    void aVoiceCallAndARingingCall();

private:
    static QString shotPath(const QString &name);
    static QQuickWindow *openLayer(QmlScene &scene, CallStateProvider *calls);
    static CallingScreenState *screenStateIn(QQuickWindow *window);
};

QString TestCallScreensLive::shotPath(const QString &name)
{
    const QString shots = QDir::temp().filePath(u"brevant-calling-screen-shots"_s);
    QDir().mkpath(shots);
    return QDir(shots).filePath(name);
}

QQuickWindow *TestCallScreensLive::openLayer(QmlScene &scene, CallStateProvider *calls)
{
    if (!scene.load(kCallLayerScene)) qFatal("%s", qPrintable(scene.errorString()));
    scene.window()->property("overlay").value<QObject *>()->setProperty("callState",
                                                                        QVariant::fromValue<QObject *>(calls));
    return scene.window();
}

CallingScreenState *TestCallScreensLive::screenStateIn(QQuickWindow *window)
{
    // The state is a child of the screen, which the call layer's loader made.
    QList<QQuickItem *> items{window->contentItem()};
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeFirst();
        if (auto *state = item->findChild<CallingScreenState *>(u"callingScreenState"_s, Qt::FindDirectChildrenOnly))
            return state;
        items.append(item->childItems());
    }
    return nullptr;
}

void TestCallScreensLive::aVideoCallShowsBothPicturesAndItsControlsGo()
{
    CallerCallFixture f(u"token-screens-live"_s, CallerCallFixture::loopbackEngine());
    QVERIFY(f.start());
    ScriptedPeerProcess peer;
    QVERIFY(peer.start(f.server.server, CallerCallFixture::kCallee, {{u"ANSWER_AFTER"_s, u"500"_s}}));
    QmlScene scene;
    QQuickWindow *window = openLayer(scene, f.calls.get());
    // Landscape, as the peer's pictures: the cover fit crops little of them.
    window->resize(800, 600);

    f.placeCall(CallType::video);
    CallingScreenState *state = nullptr;
    QTRY_VERIFY((state = screenStateIn(window)));
    QTRY_VERIFY(state->renderersInitialized());
    QTRY_VERIFY_WITH_TIMEOUT(f.calls->isInCall(), 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(state->remoteRenderer()->renderedFrames() > 10, 60'000);
    QTRY_VERIFY_WITH_TIMEOUT(state->localRenderer()->renderedFrames() > 10, 60'000);
    QVERIFY(state->hasRemoteVideo());
    QVERIFY(state->showControls());
    // Both pictures cover what is below them, which is then not drawn.
    QTRY_VERIFY(!itemNamed(window->contentItem(), u"callBackdrop"_s)->isVisible());
    QTRY_VERIFY(!itemNamed(window->contentItem(), u"localPreviewBox"_s)->isVisible());

    // Each stream was attached once: the call state's later changes (a
    // switch, the monitors) do not attach it again.
    QSignalSpy firstFrames(state->remoteRenderer(), &VideoRenderer::firstFrameRendered);
    f.calls->toggleMute();
    f.calls->toggleMute();
    const qint64 before = state->remoteRenderer()->renderedFrames();
    QTRY_VERIFY(state->remoteRenderer()->renderedFrames() > before + 5);
    QCOMPARE(firstFrames.size(), 0);

    QVERIFY(QmlScene::waitForFrame(window));
    QVERIFY(window->grabWindow().save(shotPath(u"video-call.png"_s)));
    // Connected while shown: the controls go 3 s later.
    QTRY_VERIFY_WITH_TIMEOUT(!state->showControls(), 5000);
    QVERIFY(QmlScene::waitForFrame(window));
    QVERIFY(window->grabWindow().save(shotPath(u"video-call-controls-gone.png"_s)));

    runTask(f.calls->endCall());
    QTRY_VERIFY(!screenStateIn(window));
}

void TestCallScreensLive::aVoiceCallAndARingingCall()
{
    TestCallState calls;
    QmlScene scene;
    QQuickWindow *window = openLayer(scene, &calls);
    CallSession voice = makeCallSession(CallState::connected, CallRole::caller);
    voice.connectedAt = QDateTime::currentDateTimeUtc().addSecs(-65);
    calls.publish(voice);
    QTRY_VERIFY(screenStateIn(window));
    QTRY_VERIFY(screenStateIn(window)->statusText().startsWith(u"通话中 01:0"_s));
    QVERIFY(QmlScene::waitForFrame(window));
    QVERIFY(window->grabWindow().save(shotPath(u"voice-call.png"_s)));

    TestCallState ringing;
    QmlScene cardScene;
    QQuickWindow *cardWindow = openLayer(cardScene, &ringing);
    QVERIFY(ringing.createSessionFromPendingCall(
        {.callType = CallType::video, .callerId = u"u-han"_s, .callerName = u"韩梅梅"_s, .sessionId = u"s-ring"_s}));
    QTRY_VERIFY(itemNamed(cardWindow->contentItem(), u"incomingCallCard"_s));
    QVERIFY(QmlScene::waitForFrame(cardWindow));
    QVERIFY(cardWindow->grabWindow().save(shotPath(u"incoming-call.png"_s)));
}

BREVANT_TEST_MAIN(TestCallScreensLive)
#include "tst_call_screens_live.moc"
