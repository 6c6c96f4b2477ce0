/*
 * Drives two live video bubbles in a real window and reads back their badge, their "cached" flag
 * and how often a tap opened the video. init() builds a new fixture and a new pair of bubbles for
 * each test and cleanup() removes them, so only the settings folder is shared. A test changes a
 * bubble through its QML properties and reads the badge from the controller inside it. Cache
 * lookups and downloads answer through the event loop, so their results are awaited with QTRY
 * macros, while a plain QCOMPARE marks a state that must hold at once.
 */
#include "core/models/cache_file_type.h"
#include "core/services/file_manager.h"
#include "features/chat/chat_provider.h"
#include "features/chat/widgets/message_types/video_message_controller.h"
#include "features/chat/widgets/message_types/video_message_texts.h"
#include "file_saving_fixture.h"
#include "quick_item_lookup.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// This key is the one the tests serve or put in the cache.
const QString kVideoKey = u"video/2026/clip.mp4"_s;
// Neither served nor cached by a test, so a lookup for it has to end at the download badge.
const QString kOtherVideoKey = u"video/2026/other.mp4"_s;
// 256 * 1024 = 262144, the fileSize both bubbles declare in the QML below; keep the two in step.
constexpr qsizetype kVideoBytes = 256 * 1024;

// Two bubbles of messages v-1 and v-2, both without a video yet.
constexpr auto kVideoViews = R"(
import QtQuick
import Brevant
Column {
    y: 80
    spacing: 12
    property alias first: firstView
    property alias second: secondView
    property int opened: 0
    VideoMessageWidget { id: firstView; messageId: "v-1"; duration: 65; fileSize: 262144; url: "pending"
                         onOpen: () => parent.opened++ }
    VideoMessageWidget { id: secondView; messageId: "v-2"; duration: 65; fileSize: 262144; url: "pending" }
}
)";
} // namespace

// The video message view over the fake server and a file cache in a
// temporary folder: a video being sent, the badge of another bubble after a
// download, taps that must do nothing, and a row reused for another video.
class TestVideoMessageWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aVideoWithoutUrlPlaysAtOnce();
    void aDownloadTurnsTheOtherBubbleToPlay();
    void tapsWhileCheckingOrUploadingDoNothing();
    void aLookupForTheRowsPreviousVideoChangesNothing();

private:
    // The name is one of the column's aliases, "first" or "second"; another name gives null.
    QQuickItem *view(const char *name) const { return m_views->property(name).value<QQuickItem *>(); }
    VideoMessageTexts::Badge badge(QQuickItem *videoView) const
    {
        // The view must hold a child with this object name, since the result is used at once.
        return videoView->findChild<QObject *>(u"videoMessageController"_s)
            ->property("badge")
            .value<VideoMessageTexts::Badge>();
    }
    // Searches from the window's content item, so it also reaches items outside the bubbles, such
    // as the download dialog.
    QQuickItem *windowItem(const QString &name) const { return itemNamed(m_f->scene.window()->contentItem(), name); }
    void cache(const QString &key);
    void click(QQuickItem *item);

    // Members are destroyed in reverse order: the views, then the fixture that holds their window,
    // then the settings folder.
    QTemporaryDir m_settingsDir;
    std::unique_ptr<FileSavingFixture> m_f;
    std::unique_ptr<QQuickItem> m_views;
};

void TestVideoMessageWidget::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_video_message_widget"_s);
}

void TestVideoMessageWidget::init()
{
    m_f = std::make_unique<FileSavingFixture>();
    QVERIFY(m_f->startForMessageViews());
    m_f->scene.window()->requestActivate();
    // Activation is asynchronous, so the request alone does not mean the window is ready for
    // clicks.
    QVERIFY(QTest::qWaitForWindowActive(m_f->scene.window()));

    QString error;
    m_views = m_f->createInPage(QByteArray(kVideoViews), QUrl(u"file:///brevant-test/video-views.qml"_s), &error);
    QVERIFY2(m_views, qPrintable(error));
}

void TestVideoMessageWidget::cleanup()
{
    // The views go before the fixture whose page they were created in.
    m_views.reset();
    m_f.reset();
}

void TestVideoMessageWidget::cache(const QString &key)
{
    // The path comes from the fixture's own file manager, so a bubble's lookup for the same key
    // finds this file.
    const QString path = m_f->fileManager->generateLocalPath(CacheFileType::video, key);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is flushed and closed when it goes out of scope here, before the caller sets the
    // url.
    QCOMPARE(file.write(QByteArray(kVideoBytes, 'v')), kVideoBytes);
}

void TestVideoMessageWidget::click(QQuickItem *item)
{
    // A failed check ends only this helper: the test is marked as failed, but the calling slot
    // runs on.
    QVERIFY(item);
    // A new item may not be laid out yet. With a width of 0 its centre would fall on its edge.
    QTRY_VERIFY(item->isVisible() && item->width() > 0);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, centre.toPoint());
}

void TestVideoMessageWidget::aVideoWithoutUrlPlaysAtOnce()
{
    // Being sent: no server URL yet, only the local file.
    QQuickItem *first = view("first");
    first->setProperty("path", u"/tmp/never-looked-up.mp4"_s);
    first->setProperty("url", QString());
    // Compared without waiting: with an empty url the play badge must be there at once, with no
    // lookup in between.
    QCOMPARE(badge(first), VideoMessageTexts::Badge::Play);
    QCOMPARE(first->property("checking").toBool(), false);
    click(first);
    QTRY_COMPARE(m_views->property("opened").toInt(), 1);

    // Its upload hides the badge and takes no taps.
    first->setProperty("isUploading", true);
    QCOMPARE(badge(first), VideoMessageTexts::Badge::None);
    click(first);
    // A tap that does nothing gives no signal to wait for, so a short pause leaves a mistaken open
    // time to show. The count stays at 1 from the first tap.
    QTest::qWait(50);
    QCOMPARE(m_views->property("opened").toInt(), 1);
}

void TestVideoMessageWidget::aDownloadTurnsTheOtherBubbleToPlay()
{
    m_f->serve(kVideoKey, QByteArray(kVideoBytes, 'd'));
    QQuickItem *first = view("first");
    QQuickItem *second = view("second");
    first->setProperty("url", kVideoKey);
    second->setProperty("url", kVideoKey);
    // Both bubbles must have finished their lookup as "not cached" before the download; otherwise
    // the second could find the file on its first lookup and prove nothing about the re-check.
    QTRY_COMPARE(badge(first), VideoMessageTexts::Badge::Download);
    QTRY_COMPARE(badge(second), VideoMessageTexts::Badge::Download);

    ChatProvider &chat = *m_f->chat.store;
    QStringList published;
    connect(&chat, &ChatProvider::downloadProgressChanged, this, [&](const QString &id) {
        // An empty optional means no download is running, which differs from 0 percent; the
        // entries read "v-1 0" and "v-1 none".
        const std::optional<int> percent = chat.downloadProgress(id);
        published << id + u' ' + (percent ? QString::number(*percent) : u"none"_s);
    });

    click(first);
    // The tap only brings up the dialog, and its button starts the download. windowItem() looks
    // just once, so the button must exist by the time the first click returns.
    click(windowItem(u"downloadButton"_s));
    QTRY_COMPARE(badge(first), VideoMessageTexts::Badge::Play);
    // The other bubble finds it on its re-check.
    QTRY_COMPARE(badge(second), VideoMessageTexts::Badge::Play);
    QCOMPARE(chat.cacheStatusCounter(), 1);
    // How many steps lie between start and end is left open; only the first and last entries are
    // fixed.
    QVERIFY2(published.size() >= 2, qPrintable(published.join(u", "_s)));
    QCOMPARE(published.first(), u"v-1 0"_s);
    QCOMPARE(published.last(), u"v-1 none"_s);
    // Two bubbles show the video, yet the server was asked for it once.
    QCOMPARE(m_f->files->getCount(kVideoKey), 1);
}

void TestVideoMessageWidget::tapsWhileCheckingOrUploadingDoNothing()
{
    QQuickItem *first = view("first");
    // A cached video while it uploads: no gallery.
    cache(kVideoKey);
    first->setProperty("url", kVideoKey);
    first->setProperty("isUploading", true);
    // Waiting for "cached" makes sure the tap is held back by the upload and not by an unfinished
    // lookup.
    QTRY_VERIFY(first->property("cached").toBool());
    click(first);
    QTest::qWait(50);
    QCOMPARE(m_views->property("opened").toInt(), 0);

    // An uncached one still being looked up: no dialog.
    first->setProperty("isUploading", false);
    first->setProperty("url", kOtherVideoKey);
    // Read in the same turn as the url change, before the event loop can deliver the lookup's
    // answer.
    QCOMPARE(badge(first), VideoMessageTexts::Badge::Checking);
    // Called directly, because a mouse click processes events and the lookup could end before the
    // tap arrives.
    QVERIFY(QMetaObject::invokeMethod(first->findChild<QObject *>(u"videoMessageController"_s), "tap"));
    QTRY_COMPARE(badge(first), VideoMessageTexts::Badge::Download);
    // Checked after the lookup has ended, so a tap that was merely postponed would show up too.
    QVERIFY(!windowItem(u"dialogTitle"_s));
}

void TestVideoMessageWidget::aLookupForTheRowsPreviousVideoChangesNothing()
{
    cache(kVideoKey);
    QQuickItem *first = view("first");
    // The row shows a cached video, and is reused for an uncached one before its lookup ends.
    first->setProperty("url", kVideoKey);
    // No event loop turn lies between the two changes, so the first lookup's answer is still to
    // come.
    first->setProperty("url", kOtherVideoKey);
    // Every badge the row shows from now on: the cached video's answer must not flash "play".
    auto *controller = first->findChild<VideoMessageController *>(u"videoMessageController"_s);
    QVERIFY(controller);
    QList<VideoMessageTexts::Badge> shown;
    // Connected after both url changes, so the list holds just the states that follow them.
    const QMetaObject::Connection recording = connect(controller, &VideoMessageController::stateChanged, this,
                                                      [&shown, controller] { shown.append(controller->badge()); });
    QTRY_COMPARE(badge(first), VideoMessageTexts::Badge::Download);
    // Leaves time for a late answer about the first video, which may come after the second one's.
    QTest::qWait(50);
    QCOMPARE(first->property("cached").toBool(), false);
    // The lambda writes to a local list, while the controller lives on until cleanup().
    disconnect(recording);
    QVERIFY(!shown.contains(VideoMessageTexts::Badge::Play));
}

BREVANT_TEST_MAIN(TestVideoMessageWidget)
#include "tst_video_message_widget.moc"
