#include "core/models/message_model.h"
#include "fake_file_routes.h"
#include "features/chat/widgets/media_preview/media_preview_controller.h"
#include "features/chat/widgets/media_preview/media_preview_launcher.h"
#include "features/media_preview/media_preview_timings.h"
#include "home_session_fixture.h"
#include "media_pictures.h"
#include "process_memory.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "shared/widgets/cached_image.h"
#include "shared/widgets/image_sources.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The gallery over an image message, opened as a bubble's tap opens it
// (MediaPreviewLauncher::openMessages) in a 1280 × 720 window: the time from
// the call to the first frame showing the thumbnail and to the frame showing
// the picture, the pixels the fitted picture holds (at most the window ×
// DPR), the resident size before, with the picture and after closing; then
// five such messages paged over quickly: only the one paging stopped at is
// fetched in full.
// Run: bench_gallery_image (a 1920 × 1080 JPEG); BENCH_GALLERY_IMAGE=3840x2160
// for the 4K figures. Read the "bench_gallery_image:" lines.
class BenchGalleryImage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void openedFromItsBubble();
    void pagingQuicklyOverFive();

private:
    static QSize galleryBenchSize();
    QList<MessageModel> galleryBenchMessages(int count, QSize size);
    // Items under `root` that are cached pictures, depth first.
    static QList<CachedImage *> galleryBenchPictures(QQuickItem *root);

    std::unique_ptr<HomeSessionFixture> m_f;
    std::unique_ptr<FakeFileRoutes> m_files;
};

QSize BenchGalleryImage::galleryBenchSize()
{
    const QList<QByteArray> parts = qgetenv("BENCH_GALLERY_IMAGE").split('x');
    if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0)
        return QSize(parts[0].toInt(), parts[1].toInt());
    return QSize(1920, 1080);
}

QList<MessageModel> BenchGalleryImage::galleryBenchMessages(int count, QSize size)
{
    const QByteArray photo = MediaPictures::photoJpeg(size);
    const QByteArray thumbnail = MediaPictures::photoJpeg(size.scaled(320, 320, Qt::KeepAspectRatio));
    QList<MessageModel> messages;
    for (int i = 0; i < count; ++i) {
        m_files->addFile(u"img/%1.jpg"_s.arg(i), photo);
        m_files->addFile(u"img/%1_t.jpg"_s.arg(i), thumbnail);
        MessageModel message;
        message.objectId = u"m%1"_s.arg(i);
        message.userId = u"u-someone-else"_s;
        message.content = QJsonObject{{u"type"_s, u"image"_s},
                                      {u"url"_s, u"img/%1.jpg"_s.arg(i)},
                                      {u"thumbnail"_s, u"img/%1_t.jpg"_s.arg(i)},
                                      {u"width"_s, size.width()},
                                      {u"height"_s, size.height()}};
        messages.append(message);
    }
    return messages;
}

QList<CachedImage *> BenchGalleryImage::galleryBenchPictures(QQuickItem *root)
{
    QList<CachedImage *> found;
    if (!root) return found;
    if (auto *picture = qobject_cast<CachedImage *>(root)) found.append(picture);
    for (QQuickItem *child : root->childItems())
        found.append(galleryBenchPictures(child));
    return found;
}

void BenchGalleryImage::init()
{
    m_f = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_f->start());
    m_f->signIn();
    m_files = std::make_unique<FakeFileRoutes>(m_f->server);
    ImageSources::instance().setApiService(&m_f->session.session.api);
    MediaPreviewController::setDefaultsForTesting(&m_f->session.session.api, nullptr, "null");
    m_f->scene.window()->resize(1280, 720);
    QVERIFY(QmlScene::waitForFrame(m_f->scene.window()));
}

void BenchGalleryImage::cleanup()
{
    if (QQuickItem *shown = MediaPreviewLauncher::activeOverlayEntry()) delete shown;
    ImageSources::instance().setApiService(nullptr);
    MediaPreviewController::setDefaultsForTesting(nullptr, nullptr, {});
    m_files.reset();
    m_f.reset();
}

void BenchGalleryImage::openedFromItsBubble()
{
    const QSize size = galleryBenchSize();
    const QList<MessageModel> messages = galleryBenchMessages(1, size);
    QQuickWindow *window = m_f->scene.window();
    // The first opening in the process also compiles the gallery's views;
    // the second shows what every later one costs.
    for (const char *run : {"first opening", "second opening"}) {
        const qint64 residentBefore = ProcessMemory::statusKiB("VmRSS");
        const bool peakReset = ProcessMemory::resetPeakResident();

        // Frame by frame: the first one showing the thumbnail, the first showing the picture.
        QElapsedTimer elapsed;
        double thumbnailMs = -1;
        double pictureMs = -1;
        QPointer<QQuickItem> page;
        const QMetaObject::Connection frames = connect(window, &QQuickWindow::frameSwapped, this, [&] {
            if (!page) return;
            for (CachedImage *picture : galleryBenchPictures(page)) {
                if (picture->status() != CachedImage::Ready || !picture->isVisible()) continue;
                const bool full = picture->decodedSize().width() > 320 || picture->decodedSize().height() > 320;
                if (!full && thumbnailMs < 0) thumbnailMs = double(elapsed.nsecsElapsed()) / 1e6;
                if (full && pictureMs < 0) pictureMs = double(elapsed.nsecsElapsed()) / 1e6;
            }
        });
        elapsed.start();
        MediaPreviewLauncher::openMessages(m_f->homePage(), messages, 0);
        page = MediaPreviewLauncher::activeOverlayEntry();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(pictureMs >= 0, 30000);
        disconnect(frames);
        auto *fitted = qobject_cast<CachedImage *>(itemNamed(page, u"imagePreviewPicture"_s));
        QVERIFY(fitted);
        const QSize decoded = fitted->decodedSize();
        const qreal dpr = window->devicePixelRatio();
        const QSize bound(qRound(window->width() * dpr), qRound(window->height() * dpr));
        const qint64 residentShown = ProcessMemory::statusKiB("VmRSS");
        const qint64 peak = ProcessMemory::statusKiB(peakReset ? "VmHWM" : "VmRSS");

        page->findChild<MediaPreviewController *>()->handleClose();
        QTRY_VERIFY(!page);
        QVERIFY(QmlScene::waitForFrame(window));
        QVERIFY(QmlScene::waitForFrame(window));
        const qint64 residentAfter = ProcessMemory::statusKiB("VmRSS");

        // A picture already cached comes before any thumbnail frame.
        const QString thumbnail =
            thumbnailMs < 0 ? u"no thumbnail frame"_s : u"thumbnail on screen after %1 ms"_s.arg(thumbnailMs, 0, 'f', 1);
        qInfo("bench_gallery_image: %s, %dx%d JPEG in a %dx%d window at DPR %.2f: %s, picture after %.1f ms "
              "(goal: thumbnail under 100 ms)",
              run, size.width(), size.height(), window->width(), window->height(), dpr, qPrintable(thumbnail),
              pictureMs);
        qInfo("bench_gallery_image: %s, fitted picture decoded at %dx%d (bound %dx%d)", run, decoded.width(),
              decoded.height(), bound.width(), bound.height());
        qInfo("bench_gallery_image: %s, resident %lld KiB before, %lld KiB with the picture (peak %lld), %lld KiB "
              "after closing (%+.1f %% of before; goal within 10 %%)",
              run, residentBefore, residentShown, peak, residentAfter,
              100.0 * double(residentAfter - residentBefore) / double(residentBefore));
        QVERIFY(decoded.width() <= bound.width() && decoded.height() <= bound.height());
    }
}

void BenchGalleryImage::pagingQuicklyOverFive()
{
    const QSize size = galleryBenchSize();
    MediaPreviewLauncher::openMessages(m_f->homePage(), galleryBenchMessages(5, size), 0);
    QQuickItem *page = MediaPreviewLauncher::activeOverlayEntry();
    QVERIFY(page);
    auto *gallery = page->findChild<MediaPreviewController *>();
    QTRY_COMPARE_WITH_TIMEOUT(gallery->loadedIndex(), 0, 30000);
    // Page moves quicker than the settle delay, as a held key gives them.
    MediaPreviewTimings timings;
    timings.pageAnimation = 40ms;
    gallery->setTimings(timings);
    QElapsedTimer elapsed;
    elapsed.start();
    for (int next = 1; next < 5; ++next) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(m_f->scene.window(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(m_f->scene.window(), &release);
        QVERIFY(QTest::qWaitFor([&] { return gallery->currentIndex() == next; }, 150));
    }
    QTRY_COMPARE_WITH_TIMEOUT(gallery->loadedIndex(), 4, 30000);
    CachedImage *picture = nullptr;
    QTRY_VERIFY((picture = qobject_cast<CachedImage *>(itemNamed(itemNamed(page, u"mediaPage4"_s),
                                                                 u"imagePreviewPicture"_s))));
    QTRY_COMPARE_WITH_TIMEOUT(picture->status(), CachedImage::Ready, 30000);
    const double settledMs = double(elapsed.nsecsElapsed()) / 1e6;
    QStringList requests;
    for (int i = 0; i < 5; ++i)
        requests.append(QString::number(m_files->getCount(u"img/%1.jpg"_s.arg(i))));
    qInfo("bench_gallery_image: paging over five %dx%d messages: the last picture after %.1f ms; full-picture "
          "requests per message %s (the first opened, the last settled)",
          size.width(), size.height(), settledMs, qPrintable(requests.join(u", "_s)));
    for (int i = 1; i < 4; ++i)
        QCOMPARE(m_files->getCount(u"img/%1.jpg"_s.arg(i)), 0);
}

BREVANT_TEST_MAIN(BenchGalleryImage)
#include "bench_gallery_image.moc"
