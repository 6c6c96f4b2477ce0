/*
 * Checks how a VideoRenderer takes pictures from a camera stream and hands them to a QVideoSink,
 * including size changes, a blocked UI thread, detaching and disposal. For each test, init()
 * builds a pipeline, a test camera, its stream, a sink and a renderer that is not yet initialised.
 * A test then gives the renderer its sink with initialize() and its stream with setSrcObject(),
 * and follows progress through renderedFrames() and signals. The last test feeds the same stream
 * to a renderer living in a QML scene, where the view supplies the sink. cleanup() takes
 * everything down from the renderer back to the pipeline.
 */
#include "fake_audio_session.h"
#include "fake_permission_service.h"
#include "features/webrtc/media_source_factory.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_manager.h"
#include "features/webrtc/media_stream_track.h"
#include "features/webrtc/video_renderer.h"
#include "qml_scene.h"
#include "run_task.h"
#include "test_registry.h"
#include "webrtc_test_peer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The aliases expose the two inner items as properties of the window, which is how the test gets
// hold of them from C++.
const auto kVideoViewScene = R"(
import QtQuick
import QtQuick.Window
import QtMultimedia
import Brevant

Window {
    width: 320
    height: 240
    visible: true

    property alias renderer: theRenderer
    property alias view: theView

    VideoRenderer {
        id: theRenderer
    }

    CallVideoView {
        id: theView
        anchors.fill: parent
        renderer: theRenderer
        cover: false
        mirror: true
        accessibleName: "对方视频"
    }
}
)"_L1;
} // namespace

// The renderer fed by a camera stream from test sources (the local preview
// path, I420 pictures as a decoder gives them), offscreen.
class TestVideoRenderer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void picturesReachTheSinkOnTheUiThread();
    void aNewSizeResizes();
    void aBusyViewQueuesNoPictures();
    void aDetachedRendererShowsNothingMore();
    void release_data();
    void release();
    void theViewInitialisesItsRenderer();

private:
    std::unique_ptr<MediaStreamManager> makeCamera(QSize size);

    // Members are destroyed in reverse order of declaration, so the renderer goes before its sink
    // and stream, and the pipeline outlives the camera built on its element.
    std::unique_ptr<WebRtcTestPipeline> m_pipeline;
    std::unique_ptr<MediaStreamManager> m_camera;
    std::shared_ptr<MediaStream> m_stream;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<VideoRenderer> m_renderer;
};

// Needs m_pipeline to be set, as the new manager works on that pipeline's element. Camera
// permission is granted up front, and the size given is the one the test source is asked for.
// Whoever calls this stops the streams and awaits stopped() before dropping the manager.
std::unique_ptr<MediaStreamManager> TestVideoRenderer::makeCamera(QSize size)
{
    auto permissions = std::make_shared<FakePermissionService>();
    permissions->statuses[Permission::camera] = PermissionStatus::granted;
    return std::make_unique<MediaStreamManager>(
        m_pipeline->element(), MediaStreamManager::Platform{.permissions = permissions,
                                                            .audioSession = std::make_shared<FakeAudioSession>(),
                                                            .sources = std::make_shared<MediaSourceFactory>(
                                                                MediaSourceFactory::Capture::test, size),
                                                            .audioOutput = u"fakesink async=false"_s});
}

void TestVideoRenderer::init()
{
    m_pipeline = std::make_unique<WebRtcTestPipeline>();
    m_camera = makeCamera(QSize(320, 240));
    m_stream = runTask(m_camera->createVideoStream());
    m_sink = std::make_unique<QVideoSink>();
    m_renderer = std::make_unique<VideoRenderer>();
}

void TestVideoRenderer::cleanup()
{
    // The consumer goes first, so no renderer is left holding the sink or the stream while the
    // camera stops. Stopping is asynchronous: stopped() is awaited before the manager is
    // destroyed, and the pipeline it runs in goes last.
    m_renderer.reset();
    m_sink.reset();
    m_stream.reset();
    m_camera->stopStreams();
    runTask(m_camera->stopped());
    m_camera.reset();
    m_pipeline.reset();
}

void TestVideoRenderer::picturesReachTheSinkOnTheUiThread()
{
    bool offThread = false;
    QVideoFrame shown;
    // A direct connection runs the lambda in whichever thread emits the signal. A queued one would
    // move it to this object's thread, and the thread check could then never fail.
    connect(
        m_sink.get(), &QVideoSink::videoFrameChanged, this,
        [&](const QVideoFrame &frame) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) offThread = true;
            shown = frame;
        },
        Qt::DirectConnection);
    // Both spies exist before the stream is attached, so the first picture's signals can't be
    // missed.
    QSignalSpy firstFrame(m_renderer.get(), &VideoRenderer::firstFrameRendered);
    QSignalSpy resized(m_renderer.get(), &VideoRenderer::resized);
    m_renderer->initialize(m_sink.get());
    QVERIFY(m_renderer->isInitialized());
    QCOMPARE(m_renderer->videoSink(), m_sink.get());
    m_renderer->setSrcObject(m_stream);

    QTRY_VERIFY(m_renderer->renderedFrames() > 10);
    QVERIFY(!offThread);
    // Once each, for many pictures of one size.
    QCOMPARE(firstFrame.size(), 1);
    QCOMPARE(resized.size(), 1);
    QCOMPARE(m_renderer->videoSize(), QSize(320, 240));
    // The sink gets I420: the colours are the view's shaders' work.
    QCOMPARE(shown.pixelFormat(), QVideoFrameFormat::Format_YUV420P);
    QCOMPARE(shown.size(), QSize(320, 240));
}

void TestVideoRenderer::aNewSizeResizes()
{
    QSignalSpy firstFrame(m_renderer.get(), &VideoRenderer::firstFrameRendered);
    QSignalSpy resized(m_renderer.get(), &VideoRenderer::resized);
    m_renderer->initialize(m_sink.get());
    m_renderer->setSrcObject(m_stream);
    QTRY_VERIFY(m_renderer->renderedFrames() > 3);

    // A second camera on the same pipeline, while the first keeps running; the renderer is
    // switched over without being initialised again.
    auto smallCamera = makeCamera(QSize(160, 120));
    const auto small = runTask(smallCamera->createVideoStream());
    m_renderer->setSrcObject(small);
    QTRY_COMPARE(m_renderer->videoSize(), QSize(160, 120));
    // One signal for 320x240 and one for 160x120. The count is checked again after more small
    // pictures, to show that an unchanged size stays silent.
    QCOMPARE(resized.size(), 2);
    QCOMPARE(firstFrame.size(), 2); // the first picture of each stream
    const qint64 shown = m_renderer->renderedFrames();
    QTRY_VERIFY(m_renderer->renderedFrames() > shown + 3);
    QCOMPARE(resized.size(), 2);
    // cleanup() stops m_camera alone, so this local camera is stopped here, while the pipeline
    // still exists.
    smallCamera->stopStreams();
    runTask(smallCamera->stopped());
}

void TestVideoRenderer::aBusyViewQueuesNoPictures()
{
    m_renderer->initialize(m_sink.get());
    m_renderer->setSrcObject(m_stream);
    QTRY_VERIFY(m_renderer->renderedFrames() > 3);
    const qint64 captured = m_stream->videoTracks().first()->decodedCount();
    const qint64 shown = m_renderer->renderedFrames();
    // msleep() blocks without running the event loop, unlike qWait(), so nothing posted to this
    // thread is handled meanwhile. The decoded count below proves that pictures did keep coming.
    QThread::msleep(500); // the UI thread is busy while about 15 pictures come
    QVERIFY(m_stream->videoTracks().first()->decodedCount() > captured + 5);
    // Delivers what is pending. With one queued event per picture, the more than 5 decoded during
    // the sleep would all be shown here and break the limit of 2.
    QCoreApplication::processEvents();
    // The newest picture only, not a backlog.
    QVERIFY2(m_renderer->renderedFrames() <= shown + 2,
             qPrintable(QString::number(m_renderer->renderedFrames() - shown)));
}

void TestVideoRenderer::aDetachedRendererShowsNothingMore()
{
    m_renderer->initialize(m_sink.get());
    m_renderer->setSrcObject(m_stream);
    QTRY_VERIFY(m_renderer->renderedFrames() > 3);
    m_renderer->setSrcObject(nullptr);
    QVERIFY(!m_renderer->srcObject());
    // Read straight after detaching, so a picture already on its way to the UI thread must be
    // dropped too: qWait() runs the event loop and would let it raise the count.
    const qint64 shown = m_renderer->renderedFrames();
    QTest::qWait(300); // proving an absence takes time: about 9 pictures
    QCOMPARE(m_renderer->renderedFrames(), shown);

    // An audio-only stream shows nothing either.
    auto audio = std::make_shared<MediaStream>(u"audio-only"_s);
    audio->addTrack(MediaStreamTrack::createLocal(MediaStreamTrack::Kind::audio, u"audiotestsrc is-live=true"_s));
    m_renderer->setSrcObject(audio);
    QTest::qWait(100);
    QCOMPARE(m_renderer->renderedFrames(), shown);
}

void TestVideoRenderer::release_data()
{
    QTest::addColumn<bool>("initialised");
    QTest::newRow("an initialised renderer: detached, then disposed 50 ms later") << true;
    QTest::newRow("a renderer never initialised is left alone") << false;
}

void TestVideoRenderer::release()
{
    QFETCH(bool, initialised);
    if (initialised) m_renderer->initialize(m_sink.get());
    m_renderer->setSrcObject(m_stream);
    // The row without initialize() gave the renderer no sink, so there is no picture to wait for.
    if (initialised) QTRY_VERIFY(m_renderer->renderedFrames() > 0);
    QElapsedTimer clock;
    // Stays at -1 if disposed is never emitted, so the check for at least 50 ms also catches a
    // missing signal.
    qint64 disposedAfter = -1;
    connect(m_renderer.get(), &VideoRenderer::disposed, this, [&] { disposedAfter = clock.elapsed(); });

    clock.start();
    // The checks between this call and runTask() pin down what happens at once and what waits: the
    // stream is already detached, while disposal comes after the delay.
    auto releasing = VideoRenderer::release(m_renderer.get(), 50ms);
    // Covers both rows: true expects no stream any more, false expects the stream still in place.
    QCOMPARE(!m_renderer->srcObject(), initialised);
    QVERIFY(!m_renderer->isDisposed());
    runTask(std::move(releasing));
    QCOMPARE(m_renderer->isDisposed(), initialised);
    if (!initialised) {
        QCOMPARE(m_renderer->srcObject(), m_stream);
        return;
    }
    QVERIFY2(disposedAfter >= 50, qPrintable(QString::number(disposedAfter)));
    QVERIFY(!m_renderer->isInitialized());
    // A disposed renderer takes no stream again.
    m_renderer->setSrcObject(m_stream);
    QVERIFY(!m_renderer->srcObject());
}

void TestVideoRenderer::theViewInitialisesItsRenderer()
{
    QmlScene scene;
    QVERIFY2(scene.load(kVideoViewScene), qPrintable(scene.errorString()));
    auto *renderer = scene.window()->property("renderer").value<VideoRenderer *>();
    auto *view = scene.window()->property("view").value<QQuickItem *>();
    QVERIFY(renderer && view);
    // The test has not called initialize() on this renderer, so the view must have done it while
    // the scene loaded.
    QVERIFY(renderer->isInitialized());
    // Relies on the video output being the view's first child item; value(0) gives null instead of
    // asserting when there are no children.
    auto *output = view->childItems().value(0);
    QVERIFY(output);
    QCOMPARE(renderer->videoSink(), output->property("videoSink").value<QVideoSink *>());
    // Contained, not cropped.
    QCOMPARE(output->property("fillMode").toInt(), int(Qt::KeepAspectRatio));
    renderer->setSrcObject(m_stream);
    QTRY_VERIFY(renderer->renderedFrames() > 3);
    QVERIFY(QmlScene::waitForFrame(scene.window()));
    // The scene owns this renderer, so it is released while the window and its sink still exist;
    // the short delay just keeps the test quick.
    runTask(VideoRenderer::release(renderer, 1ms));
    QVERIFY(renderer->isDisposed());
}

BREVANT_TEST_MAIN(TestVideoRenderer)
#include "tst_video_renderer.moc"
