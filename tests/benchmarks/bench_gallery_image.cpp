#include "core/models/message_model.h"
#include "core/services/file_manager.h"
#include "fake_file_revealer.h"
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
#include "shared/widgets/image_loader.h"
#include "shared/widgets/image_sources.h"
#include "test_registry.h"

#include <algorithm>
#include <ctime>

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The gallery over an image message, opened as a bubble's tap opens it
// (MediaPreviewLauncher::openMessages) in a 1280 × 720 window: the time from
// the call to the first frame showing the thumbnail and to the frame showing
// the picture, the pixels the fitted picture holds (at most the window ×
// DPR), the resident size before, with the picture and after closing; then
// five such messages paged over quickly: only the one paging stopped at is
// fetched in full. The message's bubble is on the page below first, as the
// chat shows it before the tap (BENCH_GALLERY_BLANK=1 leaves the page blank:
// then the first opening also pays for the window's first text and picture
// drawn, which a software renderer compiles its shaders for). Before the
// "before" figure the window has also drawn a window-sized picture and text
// of its own and let them go, so that what the gallery leaves after closing
// is told apart from the renderer's and the fonts' first use in the process
// (BENCH_GALLERY_COLD=1 skips that: the figure of a process that has drawn
// nothing that large yet).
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
    void openedAndClosedManyTimes();

private:
    static QSize galleryBenchSize();
    QList<MessageModel> galleryBenchMessages(int count, QSize size);
    // Items under `root` that are cached pictures, depth first.
    static QList<CachedImage *> galleryBenchPictures(QQuickItem *root);
    // The resident size once the allocator has handed its free pages back:
    // what stays above it after closing is still held by someone.
    static qint64 galleryBenchTrimmedResidentKiB();
    // The CPU time the calling thread has used, in milliseconds.
    static double galleryBenchThreadCpuMs();
    // The nearest object name above `item` and it, for telling the views apart.
    static QString galleryBenchViewName(QQuickItem *item);
    // The message's bubble as the chat shows it (the sender's name over its
    // picture) on the page under the gallery, drawn before the tap; none
    // with BENCH_GALLERY_BLANK set (a window that has drawn nothing yet).
    bool galleryBenchShowBubble(const MessageModel &message);
    // Draws, over the page, a picture of `size` fitted to the window and
    // Chinese and Latin text, then takes them away again: the renderer's,
    // the fonts' and the decoder's one-time costs, paid before measuring.
    bool galleryBenchWarmRenderer(QSize size);

    std::unique_ptr<HomeSessionFixture> m_f;
    std::unique_ptr<FakeFileRoutes> m_files;
    // The gallery's file cache, empty at each start: a message never opened
    // before is downloaded, whatever earlier runs left in the user's folder.
    std::unique_ptr<QTemporaryDir> m_documents;
    std::unique_ptr<FileManager> m_fileCache;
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

qint64 BenchGalleryImage::galleryBenchTrimmedResidentKiB()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    return ProcessMemory::statusKiB("VmRSS");
}

double BenchGalleryImage::galleryBenchThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QString BenchGalleryImage::galleryBenchViewName(QQuickItem *item)
{
    QStringList names;
    for (QQuickItem *it = item; it && names.size() < 2; it = it->parentItem())
        if (!it->objectName().isEmpty()) names.prepend(it->objectName());
    return names.join(u'/');
}

bool BenchGalleryImage::galleryBenchShowBubble(const MessageModel &message)
{
    if (qEnvironmentVariableIsSet("BENCH_GALLERY_BLANK")) return true;
    QQuickItem *host = m_f->homePage();
    QQmlComponent component(qmlEngine(host));
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls.Basic
        import Brevant
        Column {
            property alias url: picture.url
            property alias thumbnail: picture.thumbnail
            x: 16; y: 16; spacing: 4
            Label { text: "王芳 10:24" }
            ImageMessageWidget { id: picture; maxWidth: 240; maxHeight: 240 }
        })",
                      QUrl(u"qrc:/bench_gallery_bubble.qml"_s));
    QObject *made = component.createWithInitialProperties(
        {{u"url"_s, message.content.value(u"url"_s).toString()},
         {u"thumbnail"_s, message.content.value(u"thumbnail"_s).toString()}},
        qmlContext(host));
    auto *bubble = qobject_cast<QQuickItem *>(made);
    if (!bubble) {
        qWarning() << component.errorString();
        delete made;
        return false;
    }
    bubble->setParent(host);
    bubble->setParentItem(host);
    // Its picture on screen.
    if (!QTest::qWaitFor([&] {
            const QList<CachedImage *> pictures = galleryBenchPictures(bubble);
            return !pictures.isEmpty()
                   && std::ranges::all_of(pictures, [](CachedImage *p) { return p->status() == CachedImage::Ready; });
        }, 10000))
        return false;
    return QmlScene::waitForFrame(m_f->scene.window()) && QmlScene::waitForFrame(m_f->scene.window());
}

bool BenchGalleryImage::galleryBenchWarmRenderer(QSize size)
{
    if (qEnvironmentVariableIsSet("BENCH_GALLERY_COLD")) return true;
    // A picture of its own, not one the gallery shows next.
    m_files->addFile(u"warm/picture.jpg"_s, MediaPictures::photoJpeg(size));
    QQuickItem *host = m_f->homePage();
    QQmlComponent component(qmlEngine(host));
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls.Basic
        import Brevant
        Rectangle {
            property alias source: picture.source
            property alias picture: picture
            color: "black"
            CachedImage {
                id: picture
                anchors.fill: parent
                sourceSize: Qt.size(width, height)
            }
            Column {
                anchors.centerIn: parent
                Label { text: "预热：图片加载失败 保存 转发 1 / 5"; color: "white"; font.pixelSize: 16 }
                Label { text: "Warming 0123456789"; color: "white"; font.pixelSize: 14 }
            }
        })",
                      QUrl(u"qrc:/bench_gallery_warm.qml"_s));
    QObject *made = component.createWithInitialProperties(
        {{u"source"_s, ImageSources::instance().resolve(u"warm/picture.jpg"_s)}}, qmlContext(host));
    auto *warm = qobject_cast<QQuickItem *>(made);
    if (!warm) {
        qWarning() << component.errorString();
        delete made;
        return false;
    }
    warm->setParentItem(m_f->scene.window()->contentItem());
    warm->setSize(m_f->scene.window()->size());
    auto *picture = warm->property("picture").value<CachedImage *>();
    const bool shown = picture && QTest::qWaitFor([&] { return picture->status() == CachedImage::Ready; }, 10000)
                       && QmlScene::waitForFrame(m_f->scene.window()) && QmlScene::waitForFrame(m_f->scene.window());
    // Let go of the decoded picture too: only the first use is paid here.
    if (picture)
        ImageLoader::of(qmlEngine(host))->release(picture->source(), picture->sourceSize());
    delete warm;
    return shown && QmlScene::waitForFrame(m_f->scene.window()) && QmlScene::waitForFrame(m_f->scene.window());
}

void BenchGalleryImage::init()
{
    m_f = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_f->start());
    m_f->signIn();
    m_files = std::make_unique<FakeFileRoutes>(m_f->server);
    ImageSources::instance().setApiService(&m_f->session.session.api);
    m_documents = std::make_unique<QTemporaryDir>();
    QVERIFY(m_documents->isValid());
    m_fileCache = std::make_unique<FileManager>(
        FileManagerOptions{.documentsDir = m_documents->path(), .revealer = std::make_shared<FakeFileRevealer>()});
    MediaPreviewController::setDefaultsForTesting(&m_f->session.session.api, m_fileCache.get(), "null");
    m_f->scene.window()->resize(1280, 720);
    QVERIFY(QmlScene::waitForFrame(m_f->scene.window()));
}

void BenchGalleryImage::cleanup()
{
    if (QQuickItem *shown = MediaPreviewLauncher::activeOverlayEntry()) delete shown;
    ImageSources::instance().setApiService(nullptr);
    MediaPreviewController::setDefaultsForTesting(nullptr, nullptr, {});
    m_files.reset();
    m_fileCache.reset();
    m_documents.reset();
    m_f.reset();
}

void BenchGalleryImage::openedFromItsBubble()
{
    const QSize size = galleryBenchSize();
    const QList<MessageModel> messages = galleryBenchMessages(1, size);
    QQuickWindow *window = m_f->scene.window();
    QVERIFY(galleryBenchShowBubble(messages.first()));
    QVERIFY(galleryBenchWarmRenderer(size));
    // The first opening in the process also compiles the gallery's views;
    // the second shows what every later one costs.
    for (const char *run : {"first opening", "second opening"}) {
        const qint64 residentBefore = ProcessMemory::statusKiB("VmRSS");
        const qint64 residentBeforeTrimmed = galleryBenchTrimmedResidentKiB();
        const bool peakReset = ProcessMemory::resetPeakResident();

        // Frame by frame: the first one showing the thumbnail, the first showing the picture.
        QElapsedTimer elapsed;
        double thumbnailMs = -1;
        double pictureMs = -1;
        double firstFrameMs = -1;
        double mediaReadyMs = -1;
        QString thumbnailView;
        QPointer<QQuickItem> page;
        const QMetaObject::Connection frames = connect(window, &QQuickWindow::frameSwapped, this, [&] {
            if (!page) return;
            if (firstFrameMs < 0) firstFrameMs = double(elapsed.nsecsElapsed()) / 1e6;
            for (CachedImage *picture : galleryBenchPictures(page)) {
                if (picture->status() != CachedImage::Ready || !picture->isVisible()) continue;
                const bool full = picture->decodedSize().width() > 320 || picture->decodedSize().height() > 320;
                if (!full && thumbnailMs < 0) {
                    thumbnailMs = double(elapsed.nsecsElapsed()) / 1e6;
                    thumbnailView = galleryBenchViewName(picture);
                }
                if (full && pictureMs < 0) pictureMs = double(elapsed.nsecsElapsed()) / 1e6;
            }
        });
        elapsed.start();
        const double cpuStartMs = galleryBenchThreadCpuMs();
        MediaPreviewLauncher::openMessages(m_f->homePage(), messages, 0);
        const double createdMs = double(elapsed.nsecsElapsed()) / 1e6;
        const double createdCpuMs = galleryBenchThreadCpuMs() - cpuStartMs;
        page = MediaPreviewLauncher::activeOverlayEntry();
        QVERIFY(page);
        auto *gallery = page->findChild<MediaPreviewController *>();
        QVERIFY(gallery);
        const QMetaObject::Connection ready =
            connect(gallery, &MediaPreviewController::mediaReadyChanged, this, [&, gallery] {
                if (gallery->mediaReady() && mediaReadyMs < 0) mediaReadyMs = double(elapsed.nsecsElapsed()) / 1e6;
            });
        QTRY_VERIFY_WITH_TIMEOUT(pictureMs >= 0, 30000);
        disconnect(frames);
        disconnect(ready);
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
        const qint64 residentTrimmed = galleryBenchTrimmedResidentKiB();

        // A picture already cached comes before any thumbnail frame.
        const QString thumbnail =
            thumbnailMs < 0 ? u"no thumbnail frame"_s : u"thumbnail on screen after %1 ms"_s.arg(thumbnailMs, 0, 'f', 1);
        qInfo("bench_gallery_image: %s, %dx%d JPEG in a %dx%d window at DPR %.2f: %s, picture after %.1f ms "
              "(goal: thumbnail under 100 ms)",
              run, size.width(), size.height(), window->width(), window->height(), dpr, qPrintable(thumbnail),
              pictureMs);
        qInfo("bench_gallery_image: %s, where the time went: page created after %.1f ms (%.1f ms of the GUI thread's "
              "CPU time), first frame %.1f ms, item loaded %.1f ms, thumbnail shown by %s",
              run, createdMs, createdCpuMs, firstFrameMs, mediaReadyMs,
              qPrintable(thumbnailView.isEmpty() ? u"none"_s : thumbnailView));
        qInfo("bench_gallery_image: %s, fitted picture decoded at %dx%d (bound %dx%d)", run, decoded.width(),
              decoded.height(), bound.width(), bound.height());
        qInfo("bench_gallery_image: %s, resident %lld KiB before, %lld KiB with the picture (peak %lld), %lld KiB "
              "after closing (%+.1f %% of before; goal within 10 %%)",
              run, residentBefore, residentShown, peak, residentAfter,
              100.0 * double(residentAfter - residentBefore) / double(residentBefore));
        qInfo("bench_gallery_image: %s, with the allocator's free pages given back: resident %lld KiB before, %lld KiB "
              "after closing (%+.1f %%)",
              run, residentBeforeTrimmed, residentTrimmed,
              100.0 * double(residentTrimmed - residentBeforeTrimmed) / double(residentBeforeTrimmed));
        qInfo("bench_gallery_image: %s, the picture's file asked for %d time(s) so far", run,
              m_files->getCount(u"img/0.jpg"_s));
        QVERIFY(decoded.width() <= bound.width() && decoded.height() <= bound.height());
    }
}

void BenchGalleryImage::pagingQuicklyOverFive()
{
    const QSize size = galleryBenchSize();
    const QList<MessageModel> messages = galleryBenchMessages(5, size);
    QVERIFY(galleryBenchShowBubble(messages.first()));
    MediaPreviewLauncher::openMessages(m_f->homePage(), messages, 0);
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
    // The full picture, not its thumbnail.
    QTRY_VERIFY_WITH_TIMEOUT(picture->status() == CachedImage::Ready
                                 && (picture->decodedSize().width() > 320 || picture->decodedSize().height() > 320),
                             30000);
    const double settledMs = double(elapsed.nsecsElapsed()) / 1e6;
    QStringList requests;
    for (int i = 0; i < 5; ++i)
        requests.append(QString::number(m_files->getCount(u"img/%1.jpg"_s.arg(i))));
    qInfo("bench_gallery_image: paging over five %dx%d messages: the last picture after %.1f ms; full-picture "
          "requests per message %s (the first opened, the last settled)",
          size.width(), size.height(), settledMs, qPrintable(requests.join(u", "_s)));
    for (int i = 1; i < 4; ++i)
        QCOMPARE(m_files->getCount(u"img/%1.jpg"_s.arg(i)), 0);
    // Once, for the gallery's copy: the view reads that copy.
    QCOMPARE(m_files->getCount(u"img/4.jpg"_s), 1);
}

void BenchGalleryImage::openedAndClosedManyTimes()
{
    // What one opening leaves behind once the one-time costs (loaded code,
    // fonts, the renderer's first draws, the picture cached) are paid: the
    // growth per opening after the first.
    const QSize size = galleryBenchSize();
    const QList<MessageModel> messages = galleryBenchMessages(1, size);
    QVERIFY(galleryBenchShowBubble(messages.first()));
    constexpr int kOpenings = 40;
    QList<qint64> resident;
    for (int i = 0; i <= kOpenings; ++i) {
        MediaPreviewLauncher::openMessages(m_f->homePage(), messages, 0);
        QPointer<QQuickItem> page = MediaPreviewLauncher::activeOverlayEntry();
        QVERIFY(page);
        CachedImage *fitted = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((fitted = qobject_cast<CachedImage *>(itemNamed(page, u"imagePreviewPicture"_s)))
                                     && fitted->status() == CachedImage::Ready
                                     && (fitted->decodedSize().width() > 320 || fitted->decodedSize().height() > 320),
                                 30000);
        page->findChild<MediaPreviewController *>()->handleClose();
        QTRY_VERIFY(!page);
        QVERIFY(QmlScene::waitForFrame(m_f->scene.window()));
        resident.append(galleryBenchTrimmedResidentKiB());
    }
    const double perOpening = double(resident.last() - resident.first()) / kOpenings;
    qInfo("bench_gallery_image: %d more openings of a %dx%d JPEG after the first: resident %lld KiB after the first "
          "close, %lld KiB after the last (allocator trimmed), %+.1f KiB per opening",
          kOpenings, size.width(), size.height(), resident.first(), resident.last(), perOpening);
}

BREVANT_TEST_MAIN(BenchGalleryImage)
#include "bench_gallery_image.moc"
