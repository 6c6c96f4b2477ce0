#include "core/models/message_model.h"
#include "core/services/file_manager.h"
#include "fake_file_routes.h"
#include "features/chat/widgets/media_preview/media_preview_controller.h"
#include "platform/mpv_player.h"
#include "platform/mpv_video_item.h"
#include "platform/screen_saver_inhibitor.h"
#include "session_fixture.h"
#include "test_registry.h"
#include "video_files.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
constexpr QSize kGalleryBenchSize(1920, 1080);
// 10 s at the fixture's 10 frames a second.
constexpr int kGalleryBenchFrames = 100;
} // namespace

// The gallery opening a 1080p clip served over loopback, cached first and
// streamed: from the gallery's start to the first picture drawn in its video
// view (software scene graph, offscreen), and how many position updates a
// second reach the view while it plays (after the 100 ms throttle) against
// how many libmpv sends.
// Run: bench_gallery_playback; read the "bench_gallery_playback:" lines.
class BenchGalleryPlayback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void settleToFirstFrame_data();
    void settleToFirstFrame();

private:
    QTemporaryDir m_dir;
    QByteArray m_clip;
};

void BenchGalleryPlayback::initTestCase()
{
    try {
        MpvPlayer::initializeEngine();
    } catch (const MpvPlayerError &error) {
        QSKIP(qPrintable(u"libmpv: "_s + error.message()));
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    const QString path = m_dir.filePath(u"bars-1080p.webm"_s);
    QVERIFY(VideoFiles::writeWebm(path, kGalleryBenchSize, false, kGalleryBenchFrames));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_clip = file.readAll();
}

void BenchGalleryPlayback::settleToFirstFrame_data()
{
    QTest::addColumn<bool>("cached");
    QTest::newRow("cached") << true;
    QTest::newRow("streamed") << false;
}

void BenchGalleryPlayback::settleToFirstFrame()
{
    QFETCH(bool, cached);
    SessionFixture session;
    QVERIFY(session.start());
    FakeFileRoutes files(session.server);
    files.addFile(u"v/bars.webm"_s, m_clip);
    QTemporaryDir cacheDir;
    FileManager fileManager(FileManagerOptions{.documentsDir = cacheDir.path()});

    MediaPreviewController gallery;
    gallery.setServices(&session.api, &fileManager);
    gallery.setPlayerAudioOutput("null");
    MessageModel message;
    message.objectId = u"m1"_s;
    message.userId = u"u-other"_s;
    message.content = {{u"type"_s, u"video"_s},
                       {u"url"_s, u"v/bars.webm"_s},
                       {u"fileName"_s, u"bars.webm"_s},
                       {u"fileSize"_s, m_clip.size()}};
    gallery.setMessages({QVariant::fromValue(message)});
    // A threshold of 0 MB streams every file that has a size.
    gallery.setCacheThreshold(cached ? QVariant() : QVariant(0));

    ScreenSaverInhibitor inhibitor(QDBusConnection(u"none"_s));
    QQuickWindow window;
    window.resize(960, 540);
    auto *item = new MpvVideoItem(window.contentItem());
    item->setSize(QSizeF(960, 540));
    item->setScreenSaverInhibitor(&inhibitor);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // As the page does: the video view takes the gallery's player, and the user presses play.
    QObject::connect(&gallery, &MediaPreviewController::playerChanged, item,
                     [&] { item->setPlayer(gallery.videoController()); });
    int positionsSeen = 0;
    qint64 lastPosition = -1;
    QObject::connect(&gallery, &MediaPreviewController::playbackChanged, &gallery, [&] {
        if (gallery.position() != lastPosition) ++positionsSeen;
        lastPosition = gallery.position();
    });

    QElapsedTimer clock;
    clock.start();
    gallery.start();
    QTRY_VERIFY_WITH_TIMEOUT(gallery.mediaReady(), 30'000);
    const qint64 readyMs = clock.elapsed();
    QVERIFY(gallery.player());
    QTRY_VERIFY_WITH_TIMEOUT(gallery.player()->isLoaded(), 30'000);
    gallery.togglePlayback();
    QTRY_VERIFY_WITH_TIMEOUT(item->framesRendered() > 0, 30'000);
    const qint64 firstFrameMs = clock.elapsed();

    int positionsSent = 0;
    QObject::connect(gallery.player(), &MpvPlayer::positionChanged, &gallery, [&] { ++positionsSent; });
    positionsSeen = 0;
    QTest::qWait(3000);
    qInfo("bench_gallery_playback: %s 1080p clip (%lld bytes) over loopback: ready after %lld ms, first picture "
          "drawn after %lld ms (from the gallery's start); while playing: %.1f position updates/s reach the view, "
          "%.1f/s from libmpv",
          cached ? "cached" : "streamed", qint64(m_clip.size()), readyMs, firstFrameMs, positionsSeen / 3.0,
          positionsSent / 3.0);
    QCOMPARE(gallery.localPath().isEmpty(), !cached);
    // At most the first and last of each 100 ms window.
    QVERIFY(positionsSeen <= 2 * 30 + 2);
}

BREVANT_TEST_MAIN(BenchGalleryPlayback)
#include "bench_gallery_playback.moc"
