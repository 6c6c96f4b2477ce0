#include "call_layer_scene.h"
#include "caller_call_fixture.h"
#include "fake_permission_service.h"
#include "features/webrtc/call_pipeline.h"
#include "features/webrtc/calling_screen_state.h"
#include "features/webrtc/media_source_factory.h"
#include "features/webrtc/media_stream_track.h"
#include "features/webrtc/video_renderer.h"
#include "features/webrtc/webrtc_service.h"
#include "qml_scene.h"
#include "run_task.h"
#include "scripted_peer_process.h"
#include "test_registry.h"
#include "webrtc_test_peer.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVideoSink>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

// The client's CPU time through a one-to-one video call in its steady state:
// 640×480 VP8 both ways (the client's test camera, its colour bars drawn
// once and sent at 30 frames a second, encoded with CallPipeline::kVp8Encoder;
// the scripted peer's moving test picture at 15, vp8enc deadline=1; both at
// vp8enc's default bitrate) and Opus audio
// with the echo canceller, to a ScriptedCallPeer in a process of its own,
// over loopback in a private network namespace. Measured over 30 s by hand
// (BREVANT_BENCH_FULL=1; 5 s under ctest; BREVANT_BENCH_SECONDS sets it)
// once the pictures flow: with the calling screen
// shown in a window (its controls gone, as after 3 s), and with no window.
// This process also holds the fake server's relay, which carries only the
// call's signals. Goal: under 15 % of one core with the screen shown.
// Run under X (Xvfb): bench_calling_screen_cpu; read the "bench_calling_screen_cpu:" lines.
class BenchCallingScreenCpu : public QObject
{
    Q_OBJECT

private slots:
    void withTheCallingScreen();
    void withoutAWindow();

private:
    void measureCall(bool withWindow);
    static double cpuSecondsOfThisProcess();
};

double BenchCallingScreenCpu::cpuSecondsOfThisProcess()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BenchCallingScreenCpu::withTheCallingScreen()
{
    measureCall(true);
}

void BenchCallingScreenCpu::withoutAWindow()
{
    measureCall(false);
}

void BenchCallingScreenCpu::measureCall(bool withWindow)
{
    // 30 s by hand (BREVANT_BENCH_FULL=1), 5 s under ctest; BREVANT_BENCH_SECONDS overrides both.
    const int seconds = qEnvironmentVariableIsSet("BREVANT_BENCH_SECONDS")
                            ? qEnvironmentVariableIntValue("BREVANT_BENCH_SECONDS")
                            : (qEnvironmentVariableIntValue("BREVANT_BENCH_FULL") == 1 ? 30 : 5);
    auto permissions = std::make_shared<FakePermissionService>();
    permissions->statuses[Permission::microphone] = PermissionStatus::granted;
    permissions->statuses[Permission::camera] = PermissionStatus::granted;
    WebRTCService::Environment environment = testEngineEnvironment(permissions);
    environment.media.sources =
        std::make_shared<MediaSourceFactory>(MediaSourceFactory::Capture::test, QSize(640, 480));
    auto engine = std::make_unique<WebRTCService>(std::move(environment));
    IceServerConfig loopback;
    loopback.loopbackOnly = true;
    engine->configure(loopback, {}, CallerCallFixture::kCaller, u"Li Lei"_s);

    CallerCallFixture f(u"token-bench-screen-cpu"_s, std::move(engine));
    QVERIFY(f.start());
    ScriptedPeerProcess peer;
    QVERIFY(peer.start(f.server.server, CallerCallFixture::kCallee, {{u"ANSWER_AFTER"_s, u"300"_s}}));

    QmlScene scene;
    CallingScreenState *state = nullptr;
    if (withWindow) {
        QVERIFY2(scene.load(kCallLayerScene), qPrintable(scene.errorString()));
        scene.window()->resize(800, 600);
        scene.window()->property("overlay").value<QObject *>()->setProperty(
            "callState", QVariant::fromValue<QObject *>(f.calls.get()));
    }
    f.placeCall(CallType::video);
    QTRY_VERIFY_WITH_TIMEOUT(f.calls->isInCall(), 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(f.decodedFromPeer(MediaStreamTrack::Kind::video) > 30, 60'000);
    if (withWindow) {
        QList<QQuickItem *> items{scene.window()->contentItem()};
        while (!items.isEmpty() && !state) {
            QQuickItem *item = items.takeFirst();
            state = item->findChild<CallingScreenState *>(u"callingScreenState"_s, Qt::FindDirectChildrenOnly);
            items.append(item->childItems());
        }
        QVERIFY(state);
        QTRY_VERIFY_WITH_TIMEOUT(state->remoteRenderer()->renderedFrames() > 30, 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(!state->showControls(), 10'000);
    }

    const qint64 decodedBefore = f.decodedFromPeer(MediaStreamTrack::Kind::video);
    const qint64 peerDecodedBefore = peer.decodedVideoFrames();
    const qint64 remoteBefore = state ? state->remoteRenderer()->renderedFrames() : 0;
    const qint64 localBefore = state ? state->localRenderer()->renderedFrames() : 0;
    qint64 windowFrames = 0;
    if (withWindow) connect(scene.window(), &QQuickWindow::frameSwapped, this, [&] { ++windowFrames; });
    const double cpuBefore = cpuSecondsOfThisProcess();
    QElapsedTimer clock;
    clock.start();
    // The steady state is the figure: a fixed stretch of the running call.
    QTest::qWait(seconds * 1000);
    const double wall = double(clock.elapsed()) / 1000.0;
    const double cpu = cpuSecondsOfThisProcess() - cpuBefore;

    const auto perSecond = [wall](qint64 count) { return QString::number(double(count) / wall, 'f', 1); };
    qInfo().noquote() << (u"bench_calling_screen_cpu: %1: %2 % of one core (%3 s CPU in %4 s); decoded from the peer "
                          u"%5 frames/s, the peer decoded %6 frames/s; drawn remote %7, local preview %8 frames/s; "
                          u"window %9 frames/s "
                          u"(%10 ms of CPU per window frame); camera encoder: "_s +
                          QLatin1StringView(CallPipeline::kVp8Encoder))
                             .arg(withWindow ? u"calling screen shown"_s : u"no window"_s)
                             .arg(100.0 * cpu / wall, 0, 'f', 1)
                             .arg(cpu, 0, 'f', 2)
                             .arg(wall, 0, 'f', 1)
                             .arg(perSecond(f.decodedFromPeer(MediaStreamTrack::Kind::video) - decodedBefore))
                             .arg(perSecond(peer.decodedVideoFrames() - peerDecodedBefore))
                             .arg(state ? perSecond(state->remoteRenderer()->renderedFrames() - remoteBefore) : u"-"_s)
                             .arg(state ? perSecond(state->localRenderer()->renderedFrames() - localBefore) : u"-"_s)
                             .arg(withWindow ? perSecond(windowFrames) : u"-"_s)
                             .arg(withWindow && windowFrames > 0
                                      ? QString::number(1000.0 * cpu / double(windowFrames), 'f', 1)
                                      : u"-"_s);
    QVERIFY(f.decodedFromPeer(MediaStreamTrack::Kind::video) > decodedBefore);

    runTask(f.calls->endCall());
}

BREVANT_TEST_MAIN(BenchCallingScreenCpu)
#include "bench_calling_screen_cpu.moc"
