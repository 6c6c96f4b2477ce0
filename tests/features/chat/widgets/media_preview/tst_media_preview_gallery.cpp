#include "core/models/cloud_file_model.h"
#include "core/models/message_model.h"
#include "core/services/file_manager.h"
#include "fake_file_revealer.h"
#include "fake_file_routes.h"
#include "features/chat/widgets/media_preview/media_preview_controller.h"
#include "features/chat/widgets/media_preview/media_preview_item_model.h"
#include "features/chat/widgets/media_preview/media_preview_launcher.h"
#include "home_session_fixture.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "shared/widgets/cached_image.h"
#include "shared/widgets/image_sources.h"
#include "test_registry.h"

#include <algorithm>

#include <QAccessible>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Screenshots of the gallery, looked at by people: in the temporary folder.
QString galleryShotPath(const QString &name)
{
    const QString shots = QDir::temp().filePath(u"brevant-media-gallery-screens"_s);
    QDir().mkpath(shots);
    return QDir(shots).filePath(name);
}

QByteArray galleryPng(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 100);
    return bytes;
}

MessageModel galleryItem(const QString &id, const QJsonObject &content)
{
    MessageModel message;
    message.objectId = id;
    message.userId = u"u-someone-else"_s;
    message.content = content;
    return message;
}

// The colour of picture `i` of the gallery's test pictures.
QColor galleryColour(int i)
{
    static const QList<QColor> colours{QColor(0xE5, 0x39, 0x35), QColor(0x1E, 0x88, 0xE5), QColor(0x43, 0xA0, 0x47),
                                       QColor(0xFD, 0xD8, 0x35), QColor(0x8E, 0x24, 0xAA)};
    return colours.at(i % colours.size());
}

bool galleryNear(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 10 && qAbs(a.green() - b.green()) <= 10 && qAbs(a.blue() - b.blue()) <= 10;
}
} // namespace

// Reads the image page's picture the moment the page's view has been made.
class GalleryViewMadeProbe : public QObject
{
    Q_OBJECT
public:
    QQuickItem *view = nullptr;
    int status = -1;
    QUrl source;

public slots:
    void viewMade()
    {
        if (auto *picture = qobject_cast<CachedImage *>(itemNamed(view, u"imagePreviewPicture"_s))) {
            status = picture->status();
            source = picture->source();
        }
    }
};

// The gallery as the chat opens it, driven through its window: the first
// item, the keys, the load that waits for paging to settle, the slide down to
// close, the controls in a small window, every kind of page on screen and
// what assistive technology reads.
class TestMediaPreviewGallery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startShowsTheClampedItem_data();
    void startShowsTheClampedItem();
    void keys_data();
    void keys();
    void aHeldRightArrowMovesOnePage();
    void swipesPageAndTheEdgesBounce();
    void pagingQuicklyDecodesOnlyWhereItStops();
    void slideToClose_data();
    void slideToClose();
    void controlsNeedRoom_data();
    void controlsNeedRoom();
    void pagesOnScreen_data();
    void pagesOnScreen();
    void theThumbnailIsFetchedAndDecodedOnce();
    void emptyGallery();
    void assistiveTechnology();
    void oneGalleryAtATime();
    void theKeysGoBackWhereTheyWere_data();
    void theKeysGoBackWhereTheyWere();
    void cloudFiles();

private:
    QQuickItem *open(const QList<MessageModel> &messages, int initialIndex = 0);
    QList<MessageModel> pictures(int count, QSize size = QSize(320, 180));
    MediaPreviewController *controller() const;
    // Sends a key press (and its release unless held) and answers whether the window took it.
    bool key(int key, bool autoRepeat = false);
    void drag(QPoint from, QPoint to, const std::function<void()> &beforeRelease = {});

    // Whether the gallery opened last is still the one shown.
    bool stillOpen() const { return m_page && MediaPreviewLauncher::activeOverlayEntry() == m_page; }

    std::unique_ptr<HomeSessionFixture> m_f;
    std::unique_ptr<FakeFileRoutes> m_files;
    // The gallery's file cache, empty for every test: what a test downloads
    // does not depend on what earlier runs left in the user's folder.
    std::unique_ptr<QTemporaryDir> m_documents;
    std::unique_ptr<FileManager> m_fileCache;
    QPointer<QQuickItem> m_page;
};

void TestMediaPreviewGallery::init()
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
    // The gallery's loads go to the fixture's server; its players make no sound.
    MediaPreviewController::setDefaultsForTesting(&m_f->session.session.api, m_fileCache.get(), "null");
    m_f->scene.window()->resize(800, 600);
}

void TestMediaPreviewGallery::cleanup()
{
    if (QQuickItem *shown = MediaPreviewLauncher::activeOverlayEntry()) delete shown;
    m_page = nullptr;
    ImageSources::instance().setApiService(nullptr);
    MediaPreviewController::setDefaultsForTesting(nullptr, nullptr, {});
    m_files.reset();
    m_fileCache.reset();
    m_documents.reset();
    m_f.reset();
}

QList<MessageModel> TestMediaPreviewGallery::pictures(int count, QSize size)
{
    QList<MessageModel> messages;
    for (int i = 0; i < count; ++i) {
        m_files->addFile(u"img/%1.png"_s.arg(i), galleryPng(size, galleryColour(i)));
        m_files->addFile(u"img/%1_t.png"_s.arg(i), galleryPng(QSize(32, 18), galleryColour(i)));
        messages.append(galleryItem(
            u"m%1"_s.arg(i),
            {{u"type"_s, u"image"_s}, {u"url"_s, u"img/%1.png"_s.arg(i)}, {u"thumbnail"_s, u"img/%1_t.png"_s.arg(i)}}));
    }
    return messages;
}

QQuickItem *TestMediaPreviewGallery::open(const QList<MessageModel> &messages, int initialIndex)
{
    MediaPreviewLauncher::openMessages(m_f->homePage(), messages, initialIndex);
    m_page = MediaPreviewLauncher::activeOverlayEntry();
    if (!m_page || !QmlScene::waitForFrame(m_f->scene.window())) return nullptr;
    return m_page;
}

MediaPreviewController *TestMediaPreviewGallery::controller() const
{
    return m_page ? m_page->findChild<MediaPreviewController *>() : nullptr;
}

bool TestMediaPreviewGallery::key(int key, bool autoRepeat)
{
    QQuickWindow *window = m_f->scene.window();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(window, &press);
    if (!autoRepeat) {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &release);
    }
    return press.isAccepted();
}

void TestMediaPreviewGallery::drag(QPoint from, QPoint to, const std::function<void()> &beforeRelease)
{
    QQuickWindow *window = m_f->scene.window();
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    constexpr int kSteps = 15;
    for (int i = 1; i <= kSteps; ++i)
        QTest::mouseMove(window, from + (to - from) * i / kSteps, 10);
    if (beforeRelease) beforeRelease();
    QTest::mouseRelease(window, Qt::LeftButton, {}, to, 10);
}

void TestMediaPreviewGallery::startShowsTheClampedItem_data()
{
    QTest::addColumn<int>("initialIndex");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("counter");

    QTest::newRow("7 of three: the third") << 7 << 2 << u"3/3"_s;
    QTest::newRow("-1: the first") << -1 << 0 << u"1/3"_s;
}

void TestMediaPreviewGallery::startShowsTheClampedItem()
{
    QFETCH(int, initialIndex);
    QFETCH(int, shown);
    QFETCH(QString, counter);
    QVERIFY(open(pictures(3), initialIndex));
    QCOMPARE(itemNamed(m_page, u"mediaPreviewCounter"_s)->property("text").toString(), counter);
    QQuickItem *pager = itemNamed(m_page, u"mediaPager"_s);
    // The pager stands on that page, its picture whole on screen.
    QTRY_COMPARE(pager->property("contentX").toReal(), shown * pager->width());
    QQuickItem *picture = nullptr;
    QTRY_VERIFY((picture = itemNamed(itemNamed(m_page, u"mediaPage%1"_s.arg(shown)), u"imagePreviewPicture"_s)));
    QTRY_COMPARE(picture->property("status").toInt(), 2); // CachedImage.Ready
    QVERIFY(QmlScene::waitForFrame(m_f->scene.window()));
    QTRY_VERIFY(galleryNear(m_f->scene.window()->grabWindow().pixelColor(400, 300), galleryColour(shown)));
}

void TestMediaPreviewGallery::keys_data()
{
    QTest::addColumn<int>("initialIndex");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("stage");

    const int full = MediaPreviewController::Fullscreen;
    const int medium = MediaPreviewController::Medium;
    QTest::newRow("left on the first: nothing, taken") << 0 << int(Qt::Key_Left) << true << 0 << full;
    QTest::newRow("right on the last: nothing, taken") << 2 << int(Qt::Key_Right) << true << 2 << full;
    QTest::newRow("right: the next") << 0 << int(Qt::Key_Right) << true << 1 << full;
    QTest::newRow("left: the previous") << 2 << int(Qt::Key_Left) << true << 1 << full;
    QTest::newRow("Enter without a player: nothing") << 1 << int(Qt::Key_Return) << true << 1 << full;
    // The chat's gallery floats: the dismiss keys step down to the medium window.
    QTest::newRow("Escape: the medium window") << 1 << int(Qt::Key_Escape) << true << 1 << medium;
    QTest::newRow("space: the medium window") << 1 << int(Qt::Key_Space) << true << 1 << medium;
    QTest::newRow("down: the medium window") << 1 << int(Qt::Key_Down) << true << 1 << medium;
    QTest::newRow("a letter is left to others") << 1 << int(Qt::Key_A) << false << 1 << full;
}

void TestMediaPreviewGallery::keys()
{
    QFETCH(int, initialIndex);
    QFETCH(int, key);
    QFETCH(bool, taken);
    QFETCH(int, shown);
    QFETCH(int, stage);
    QVERIFY(open(pictures(3), initialIndex));
    QQuickItem *pager = itemNamed(m_page, u"mediaPager"_s);
    QTRY_COMPARE(pager->property("contentX").toReal(), initialIndex * pager->width());

    QCOMPARE(this->key(key), taken);
    QCOMPARE(int(controller()->stage()), stage);
    QTRY_COMPARE(pager->property("contentX").toReal(), shown * pager->width());
    QCOMPARE(controller()->currentIndex(), shown);
    if (shown == initialIndex) {
        // Well past the 300 ms a page move takes: still there, still open.
        QVERIFY(!QTest::qWaitFor([&] { return pager->property("contentX").toReal() != shown * pager->width(); }, 500));
        QVERIFY(stillOpen());
    }
}

void TestMediaPreviewGallery::aHeldRightArrowMovesOnePage()
{
    QVERIFY(open(pictures(4)));
    QQuickItem *pager = itemNamed(m_page, u"mediaPager"_s);
    // The first press, then the repeats of the held key, then the release.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(m_f->scene.window(), &press);
    QVERIFY(press.isAccepted());
    for (int i = 0; i < 6; ++i) {
        QTest::qWait(30);
        QVERIFY(!key(Qt::Key_Right, true));
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(m_f->scene.window(), &release);
    QTRY_COMPARE(controller()->currentIndex(), 1);
    QVERIFY(!QTest::qWaitFor([&] { return pager->property("contentX").toReal() > pager->width(); }, 600));
    QCOMPARE(controller()->currentIndex(), 1);
}

void TestMediaPreviewGallery::swipesPageAndTheEdgesBounce()
{
    QVERIFY(open(pictures(2)));
    QQuickItem *pager = itemNamed(m_page, u"mediaPager"_s);
    QTRY_VERIFY(itemNamed(m_page, u"imagePreviewPicture"_s));
    drag({600, 300}, {150, 300});
    QTRY_COMPARE(controller()->currentIndex(), 1);
    QTRY_COMPARE(pager->property("contentX").toReal(), pager->width());
    // From the pager at rest: a press while it still settles from the swipe
    // can be left with no drag at all on a loaded machine.
    QTRY_VERIFY(!pager->property("moving").toBool());

    // Past the last page the pager gives a little and comes back. The give is
    // waited for with the button still down, so that a busy machine has time
    // to catch up with the moves.
    drag({600, 300}, {150, 300},
         [&] { QTRY_VERIFY_WITH_TIMEOUT(pager->property("contentX").toReal() > pager->width() + 50, 5000); });
    QTRY_COMPARE(pager->property("contentX").toReal(), pager->width());
    QCOMPARE(controller()->currentIndex(), 1);
    // The controls came back with the page change and stay.
    QVERIFY(controller()->showControls());
}

void TestMediaPreviewGallery::pagingQuicklyDecodesOnlyWhereItStops()
{
    // Five 4K pictures, each with a small thumbnail.
    QVERIFY(open(pictures(5, QSize(3840, 2160))));
    MediaPreviewController *gallery = controller();
    QTRY_COMPARE(gallery->loadedIndex(), 0);
    QTRY_COMPARE(m_files->getCount(u"img/0.png"_s), 1);
    // Quicker page moves than a person's, so that every page change comes
    // well within the 200 ms a page must stay to load.
    MediaPreviewTimings timings;
    timings.pageAnimation = 40ms;
    gallery->setTimings(timings);
    QCOMPARE(gallery->timings().pageSettleDelay, 200ms);

    for (int page = 1; page < 5; ++page) {
        QVERIFY(key(Qt::Key_Right));
        QVERIFY(QTest::qWaitFor([&] { return gallery->currentIndex() == page; }, 150));
        QVERIFY2(gallery->loadedIndex() == 0, "a page passed over started its load");
    }
    // Where paging stopped, until it settles: the thumbnail, nothing decoded in full.
    QQuickItem *last = itemNamed(m_page, u"mediaPage4"_s);
    QVERIFY(last);
    QVERIFY(itemNamed(last, u"previewThumbnail"_s));
    QVERIFY(!itemNamed(last, u"previewImage"_s));

    QTRY_COMPARE(gallery->loadedIndex(), 4);
    QQuickItem *picture = nullptr;
    QTRY_VERIFY((picture = itemNamed(itemNamed(m_page, u"mediaPage4"_s), u"imagePreviewPicture"_s)));
    QTRY_COMPARE(picture->property("status").toInt(), 2); // CachedImage.Ready
    // The full picture swapped in for the thumbnail.
    QTRY_VERIFY(picture->property("decodedSize").toSize().width() > 320);
    // A loaded picture is fetched once, for the gallery's cached copy (kept
    // for saving); its view reads that copy instead of fetching it again.
    QCOMPARE(m_files->getCount(u"img/4.png"_s), 1);
    for (int page = 1; page < 4; ++page) {
        QCOMPARE(m_files->getCount(u"img/%1.png"_s.arg(page)), 0);
        QCOMPARE(gallery->items()->pageKindAt(page), u"thumbnail"_s);
    }
    QCOMPARE(m_files->getCount(u"img/0.png"_s), 1);
}

void TestMediaPreviewGallery::slideToClose_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("closes");

    // A picture at zoom 1 leaves its drags to the slide; other pages slide through their own gesture.
    QTest::newRow("picture, 150 px: springs back") << u"image"_s << 150 << false;
    QTest::newRow("picture, 151 px: closes") << u"image"_s << 151 << true;
    QTest::newRow("picture, upwards: no move") << u"image"_s << -150 << false;
    QTest::newRow("file, 150 px: springs back") << u"file"_s << 150 << false;
    QTest::newRow("file, 151 px: closes") << u"file"_s << 151 << true;
    QTest::newRow("file, upwards: no move") << u"file"_s << -150 << false;
    QTest::newRow("unsupported, 151 px: closes") << u"sticker"_s << 151 << true;
}

void TestMediaPreviewGallery::slideToClose()
{
    QFETCH(QString, type);
    QFETCH(int, distance);
    QFETCH(bool, closes);
    QList<MessageModel> messages = pictures(1);
    if (type != "image"_L1)
        messages = {galleryItem(u"m-f"_s, {{u"type"_s, type}, {u"fileName"_s, u"报告.pdf"_s}, {u"fileSize"_s, 2048}})};
    QVERIFY(open(messages));
    MediaPreviewController *gallery = controller();
    QQuickItem *content = itemNamed(m_page, u"mediaPreviewSlideContent"_s);
    if (type == "image"_L1) {
        QQuickItem *picture = nullptr;
        QTRY_VERIFY((picture = itemNamed(m_page, u"imagePreviewPicture"_s)));
        QTRY_COMPARE(picture->property("status").toInt(), 2);
    }

    const QPoint from(300, distance > 0 ? 200 : 450);
    drag(from, from + QPoint(0, distance), [&] {
        QCOMPARE(gallery->slideOffset(), qreal(qMax(0, distance)));
        QCOMPARE(content->y(), qreal(qMax(0, distance)));
        if (distance > 0) {
            // The page has moved down; what it uncovers is black, not the chat below.
            const QImage shot = m_f->scene.window()->grabWindow();
            QCOMPARE(shot.pixelColor(5, distance / 2), QColor(Qt::black));
            QCOMPARE(shot.pixelColor(795, distance / 2), QColor(Qt::black));
        }
    });
    if (closes) {
        QTRY_VERIFY(!MediaPreviewLauncher::activeOverlayEntry());
        QTRY_VERIFY(!m_page);
        return;
    }
    // Still open, back at rest.
    QVERIFY(stillOpen());
    QTRY_COMPARE(content->y(), 0.0);
    QVERIFY(stillOpen());
}

void TestMediaPreviewGallery::controlsNeedRoom_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("shown");

    QTest::newRow("400 × 280: no room") << QSize(400, 280) << false;
    QTest::newRow("420 × 280") << QSize(420, 280) << true;
    QTest::newRow("400 × 500") << QSize(400, 500) << true;
}

void TestMediaPreviewGallery::controlsNeedRoom()
{
    QFETCH(QSize, window);
    QFETCH(bool, shown);
    const MessageModel song = galleryItem(u"m-song"_s, {{u"type"_s, u"music"_s}, {u"fileName"_s, u"歌.mp3"_s}});
    QVERIFY(open({song, song, song}, 1));
    m_f->scene.window()->resize(window);
    QTRY_COMPARE(QSizeF(m_page->width(), m_page->height()), QSizeF(window));
    // The pager keeps its page at the new width.
    QQuickItem *pager = itemNamed(m_page, u"mediaPager"_s);
    QTRY_COMPARE(pager->property("contentX").toReal(), pager->width());
    QCOMPARE(controller()->currentIndex(), 1);
    QTRY_COMPARE(itemNamed(m_page, u"mediaPreviewControls"_s)->isVisible(), shown);
    // The music view's own controls follow the gallery.
    QTRY_COMPARE(itemNamed(m_page, u"mediaControls"_s)->isVisible(), shown);
}

void TestMediaPreviewGallery::pagesOnScreen_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QString>("shot");
    QTest::addColumn<QString>("shows"); // an item of the page's view

    QTest::newRow("image") << QJsonObject{{u"type"_s, u"image"_s}, {u"url"_s, u"img/0.png"_s}} << u"image.png"_s
                           << u"imagePreviewPicture"_s;
    QTest::newRow("video: its thumbnail small, no player yet")
        << QJsonObject{{u"type"_s, u"video"_s}, {u"url"_s, u"v/clip.mp4"_s}, {u"thumbnail"_s, u"img/0_t.png"_s}}
        << u"video.png"_s << u"loadingThumbnail"_s;
    QTest::newRow("music: the record") << QJsonObject{{u"type"_s, u"music"_s}, {u"fileName"_s, u"夜曲.mp3"_s}}
                                       << u"music.png"_s << u"musicRecord"_s;
    QTest::newRow("file: the card") << QJsonObject{{u"type"_s, u"file"_s},
                                                   {u"fileName"_s, u"季度报告.pdf"_s},
                                                   {u"fileSize"_s, 5242880}}
                                    << u"file.png"_s << u"fileCard"_s;
    QTest::newRow("unsupported") << QJsonObject{{u"type"_s, u"sticker"_s}} << u"unsupported.png"_s
                                 << u"previewUnsupported"_s;
}

void TestMediaPreviewGallery::pagesOnScreen()
{
    QFETCH(QJsonObject, content);
    QFETCH(QString, shot);
    QFETCH(QString, shows);
    m_files->addFile(u"img/0.png"_s, galleryPng(QSize(320, 180), galleryColour(0)));
    m_files->addFile(u"img/0_t.png"_s, galleryPng(QSize(32, 18), galleryColour(0)));
    QVERIFY(open({galleryItem(u"m-1"_s, content), galleryItem(u"m-2"_s, content)}));
    QQuickItem *view = nullptr;
    QTRY_VERIFY((view = itemNamed(itemNamed(m_page, u"mediaPage0"_s), shows)) && view->isVisible());
    if (shows == "imagePreviewPicture"_L1) QTRY_COMPARE(view->property("status").toInt(), 2);
    QTest::qWait(100); // the thumbnail's decode, the record's paint
    QVERIFY(QmlScene::waitForFrame(m_f->scene.window()));
    const QImage image = m_f->scene.window()->grabWindow();
    QVERIFY(image.save(galleryShotPath(shot)));
    QCOMPARE(itemNamed(m_page, u"mediaPreviewCounter"_s)->property("text").toString(), u"1/2"_s);
    if (shows == "imagePreviewPicture"_L1) QVERIFY(galleryNear(image.pixelColor(400, 300), galleryColour(0)));
    if (shows == "loadingThumbnail"_L1) {
        // Small in the middle of the page, where a spinner would turn.
        QCOMPARE(QSizeF(view->width(), view->height()), QSizeF(36, 36));
        QVERIFY(galleryNear(image.pixelColor(400, 300), galleryColour(0)));
        QCOMPARE(image.pixelColor(400, 330), QColor(Qt::black));
    }
    if (shows == "fileCard"_L1) QCOMPARE(itemNamed(m_page, u"fileSize"_s)->property("text").toString(), u"5.0 MB"_s);
}

void TestMediaPreviewGallery::theThumbnailIsFetchedAndDecodedOnce()
{
    // The placeholder shows the thumbnail while the item loads; the image page
    // made once it has loaded shows that same decode at once.
    // Files of its own: no other test has put them in the cache.
    m_files->addFile(u"img/once.png"_s, galleryPng(QSize(320, 180), galleryColour(0)));
    m_files->addFile(u"img/once_t.png"_s, galleryPng(QSize(32, 18), galleryColour(0)));
    m_files->hold(u"img/once.png"_s);
    QVERIFY(open({galleryItem(u"m-once"_s, {{u"type"_s, u"image"_s},
                                            {u"url"_s, u"img/once.png"_s},
                                            {u"thumbnail"_s, u"img/once_t.png"_s}})}));
    const auto thumbnailShown = [&] {
        QQuickItem *placeholder = itemNamed(m_page, u"loadingThumbnail"_s);
        if (!placeholder) return false;
        QList<CachedImage *> pictures = placeholder->findChildren<CachedImage *>();
        if (auto *picture = qobject_cast<CachedImage *>(placeholder)) pictures.append(picture);
        return std::ranges::any_of(pictures, [](CachedImage *p) { return p->status() == CachedImage::Ready; });
    };
    QTRY_VERIFY(thumbnailShown());

    GalleryViewMadeProbe probe;
    probe.view = itemNamed(m_page, u"mediaPageView"_s);
    QVERIFY(connect(probe.view, SIGNAL(loaded()), &probe, SLOT(viewMade())));
    m_files->release(u"img/once.png"_s);
    QTRY_VERIFY(probe.status >= 0);
    QCOMPARE(probe.source, QUrl(ImageSources::instance().resolve(u"img/once_t.png"_s)));
    QCOMPARE(probe.status, int(CachedImage::Ready));
    QCOMPARE(m_files->getCount(u"img/once_t.png"_s), 1);
}

void TestMediaPreviewGallery::emptyGallery()
{
    // The launcher opens nothing for no items; a preview window may still start with none.
    QmlScene scene;
    QVERIFY2(scene.load(uR"(
import QtQuick
import Brevant

Window {
    width: 800
    height: 600
    visible: true
    property int closes: 0

    MediaPreviewPage {
        objectName: "gallery"
        showCloseButton: true
        onCloseRequested: parent.Window.window.closes++
    }
}
)"_s),
             qPrintable(scene.errorString()));
    QQuickItem *page = itemNamed(scene.window()->contentItem(), u"gallery"_s);
    QVERIFY(page);
    QTRY_VERIFY(itemNamed(page, u"previewEmpty"_s)->isVisible());
    QCOMPARE(itemNamed(page, u"previewEmpty"_s)->property("text").toString(), u"没有可预览的媒体文件"_s);
    // The bar stays, counting one of none.
    QCOMPARE(itemNamed(page, u"mediaPreviewCounter"_s)->property("text").toString(), u"1/0"_s);
    QVERIFY(itemNamed(page, u"mediaPreviewControls"_s)->isVisible());
    QVERIFY(QmlScene::waitForFrame(scene.window()));
    QVERIFY(scene.window()->grabWindow().save(galleryShotPath(u"empty.png"_s)));

    // It still slides away.
    QTest::mousePress(scene.window(), Qt::LeftButton, {}, {400, 100});
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(scene.window(), QPoint(400, 100 + 20 * i), 10);
    QTest::mouseRelease(scene.window(), Qt::LeftButton, {}, {400, 300}, 10);
    QTRY_COMPARE(scene.window()->property("closes").toInt(), 1);
}

void TestMediaPreviewGallery::assistiveTechnology()
{
    QVERIFY(open(pictures(3), 1));
    const QStringList entries = accessibleEntries(m_f->scene.window());
    const auto entry = [](QAccessible::Role role, const QString &name) {
        return QString::number(int(role)) + u':' + name;
    };
    QVERIFY2(entries.contains(entry(QAccessible::List, u"媒体列表"_s)), qPrintable(entries.join(u", "_s)));
    QVERIFY(entries.contains(entry(QAccessible::ListItem, u"图片"_s)));
    QVERIFY(entries.contains(entry(QAccessible::StaticText, u"2/3"_s)));
    QVERIFY(entries.contains(entry(QAccessible::Button, u"关闭"_s)));
    QVERIFY(entries.contains(entry(QAccessible::Button, u"更多"_s)));

    // The close button's press closes, as its click does.
    QQuickItem *close = itemNamed(m_page, u"mediaPreviewClose"_s);
    QAccessible::queryAccessibleInterface(close)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(!MediaPreviewLauncher::activeOverlayEntry());
    m_page = nullptr;
}

void TestMediaPreviewGallery::oneGalleryAtATime()
{
    QVERIFY(open(pictures(2)));
    const QPointer<QQuickItem> first = m_page;
    QVERIFY(open(pictures(3), 2));
    // The first goes at once, without its close; the second is the one shown.
    QTRY_VERIFY(!first);
    QVERIFY(stillOpen());
    QCOMPARE(itemsNamed(m_f->scene.window()->contentItem(), u"mediaPager"_s).size(), 1);
    QCOMPARE(controller()->count(), 3);
    controller()->handleClose();
    QTRY_VERIFY(!m_page);
    QVERIFY(!MediaPreviewLauncher::activeOverlayEntry());
}

void TestMediaPreviewGallery::theKeysGoBackWhereTheyWere_data()
{
    QTest::addColumn<bool>("toTheBubble");

    QTest::newRow("Escape twice: the bubble holds none") << true;
    QTest::newRow("the close button") << false;
}

void TestMediaPreviewGallery::theKeysGoBackWhereTheyWere()
{
    QFETCH(bool, toTheBubble);
    QQuickItem *chat = m_f->homePage();
    chat->forceActiveFocus();
    QVERIFY(chat->hasActiveFocus());
    QVERIFY(open(pictures(2)));
    QVERIFY(m_page->hasActiveFocus());
    if (toTheBubble) {
        QVERIFY(key(Qt::Key_Escape));
        QVERIFY(m_page->hasActiveFocus());
        QVERIFY(key(Qt::Key_Escape));
        QCOMPARE(controller()->stage(), MediaPreviewController::Bubble);
    } else {
        QAccessible::queryAccessibleInterface(itemNamed(m_page, u"mediaPreviewClose"_s))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(!m_page);
    }
    QTRY_VERIFY(chat->hasActiveFocus());
}

void TestMediaPreviewGallery::cloudFiles()
{
    m_files->addFile(u"cloud/p.png"_s, galleryPng(QSize(320, 180), galleryColour(2)));
    m_files->addFile(u"cloud/d.docx"_s, QByteArray(1536, 'd'));
    const QList<CloudFileModel> files{
        CloudFileModel{
            .objectId = u"c-p"_s, .name = u"合影.png"_s, .type = CloudFileType::image, .url = u"cloud/p.png"_s},
        CloudFileModel{.objectId = u"c-d"_s,
                       .name = u"方案.docx"_s,
                       .type = CloudFileType::document,
                       .url = u"cloud/d.docx"_s,
                       .fileSize = 1536},
    };
    MediaPreviewLauncher::openCloudFiles(m_f->homePage(), files, 1);
    QVERIFY((m_page = MediaPreviewLauncher::activeOverlayEntry()));
    // A document is a file card, with the file's own size.
    QQuickItem *name = nullptr;
    QTRY_VERIFY((name = itemNamed(itemNamed(m_page, u"mediaPage1"_s), u"fileName"_s)));
    QCOMPARE(name->property("text").toString(), u"方案.docx"_s);
    QCOMPARE(itemNamed(m_page, u"fileSize"_s)->property("text").toString(), u"1.5 KB"_s);
    QCOMPARE(itemNamed(m_page, u"mediaPreviewCounter"_s)->property("text").toString(), u"2/2"_s);

    // At once, before the window has drawn the gallery: the page move is not undone by its first placing.
    QVERIFY(key(Qt::Key_Left));
    QTRY_COMPARE(controller()->loadedIndex(), 0);
    QQuickItem *image = nullptr;
    QTRY_VERIFY((image = itemNamed(m_page, u"previewImage"_s)));
    QVERIFY(image->property("preferLocalFile").toBool());
    QQuickItem *picture = itemNamed(image, u"imagePreviewPicture"_s);
    QTRY_COMPARE(picture->property("status").toInt(), 2);
    QCOMPARE(m_files->getCount(u"cloud/p.png"_s), 1);
}

BREVANT_TEST_MAIN(TestMediaPreviewGallery)
#include "tst_media_preview_gallery.moc"
