/*
 * Opens the gallery through the launcher's static functions from a signed-in home page and reads
 * the result off the overlay entry they leave. Tests go from the active entry to the controller
 * found beneath it, and compare the layer's entry list to see what was added, replaced or left
 * alone. The active entry and the controller's test defaults are reached through static functions
 * and are not owned by the fixture, so cleanup clears both before it drops the fixture that init
 * built. The last test trades that fixture for the full root view.
 */
#include "app/app_root.h"
#include "auth_session_fixture.h"
#include "core/models/cloud_file_model.h"
#include "core/models/message_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/overlay_key.h"
#include "core/navigation/overlay_layer.h"
#include "features/chat/widgets/media_preview/media_preview_controller.h"
#include "features/chat/widgets/media_preview/media_preview_launcher.h"
#include "home_session_fixture.h"
#include "log_capture.h"
#include "navigator_scene.h"
#include "qml_scene.h"
#include "root_view_fixture.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QDir>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// The way into the gallery: what it hands the page, the one layer it keeps
// in the root view, and what it does without items or without that layer.
class TestMediaPreviewLauncher : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyListsShowAndLogNothing_data();
    void emptyListsShowAndLogNothing();
    void theUserWhereItOpens_data();
    void theUserWhereItOpens();
    void anIndexPastTheEndReachesThePage();
    void aSecondOpenReplacesTheFirstWithoutItsClose();
    void afterAGalleryClosedItselfTheNextIsAdded();
    void noLayerYetWarnsAndKeepsWhatIsShown();
    void overTheWideLayout();
    void theRootViewStacksItBetweenPagesAndCalls();

private:
    static QList<MessageModel> launcherPictures(int count);
    // Asked of the key on each call, not kept: one test detaches the layer and another loads a
    // different root view.
    static OverlayLayer *galleryLayer() { return MediaPreviewLauncher::overlayKey()->currentLayer(); }
    // Searches the page's whole object tree. A null page gives null, so tests check the page
    // before they use the result.
    static MediaPreviewController *controllerOf(QQuickItem *page)
    {
        return page ? page->findChild<MediaPreviewController *>() : nullptr;
    }
    static QString launcherShotPath(const QString &name)
    {
        const QString shots = QDir::temp().filePath(u"brevant-media-launcher-screens"_s);
        QDir().mkpath(shots);
        return QDir(shots).filePath(name);
    }

    // Null after the last test resets it early; cleanup's own reset then does nothing.
    std::unique_ptr<HomeSessionFixture> m_f;
};

// Ids and urls count from 0: a count of 3 gives m0 to m2 and img/0.png to img/2.png. No test here
// waits for a picture to arrive.
QList<MessageModel> TestMediaPreviewLauncher::launcherPictures(int count)
{
    QList<MessageModel> messages;
    for (int i = 0; i < count; ++i) {
        MessageModel message;
        message.objectId = u"m%1"_s.arg(i);
        message.userId = u"u-someone-else"_s;
        message.content = QJsonObject{{u"type"_s, u"image"_s}, {u"url"_s, u"img/%1.png"_s.arg(i)}};
        messages.append(message);
    }
    return messages;
}

// The threshold goes into the fake settings before signIn, so it is already there for whatever
// reads the settings while signing in.
void TestMediaPreviewLauncher::init()
{
    m_f = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_f->start());
    // A threshold of the user's own, not the page's 100 MB.
    m_f->session.session.routes.setSettings(SessionFixture::liLei().objectId, {{u"cache_threshold"_s, 250}});
    m_f->signIn();
    // The launcher builds the controller itself, which leaves a test no moment to call its setters
    // first. These defaults reach it instead. They hold a pointer into m_f.
    MediaPreviewController::setDefaultsForTesting(&m_f->session.session.api, nullptr, "null");
}

// The order matters: the page goes while its window and session still exist, and the defaults let
// go of the fixture's API before the fixture is destroyed. The page is deleted outright, as a
// closed one disappears only some time later.
void TestMediaPreviewLauncher::cleanup()
{
    if (QQuickItem *shown = MediaPreviewLauncher::activeOverlayEntry()) delete shown;
    MediaPreviewController::setDefaultsForTesting(nullptr, nullptr, {});
    m_f.reset();
}

void TestMediaPreviewLauncher::emptyListsShowAndLogNothing_data()
{
    QTest::addColumn<bool>("cloud");

    QTest::newRow("no messages") << false;
    QTest::newRow("no cloud files") << true;
}

// Nothing to show is no error, so even a warning fails this test. The capture starts before the
// call to catch it.
void TestMediaPreviewLauncher::emptyListsShowAndLogNothing()
{
    QFETCH(bool, cloud);
    LogCapture log;
    if (cloud)
        MediaPreviewLauncher::openCloudFiles(m_f->homePage(), {}, 0);
    else
        MediaPreviewLauncher::openMessages(m_f->homePage(), {}, 0);
    QVERIFY(!MediaPreviewLauncher::activeOverlayEntry());
    QVERIFY(galleryLayer()->entries().isEmpty());
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.joined()));
}

void TestMediaPreviewLauncher::theUserWhereItOpens_data()
{
    QTest::addColumn<bool>("fromThePage");

    QTest::newRow("signed in: the id and the threshold") << true;
    // Nobody to ask: the page takes its own 100 MB.
    QTest::newRow("no signed-in user: neither") << false;
}

// The item passed first decides whose data the page gets. The user is signed in for both rows, so
// the null row shows that the launcher does not look for a session elsewhere.
void TestMediaPreviewLauncher::theUserWhereItOpens()
{
    QFETCH(bool, fromThePage);
    MediaPreviewLauncher::openMessages(fromThePage ? m_f->homePage() : nullptr, launcherPictures(1));
    QQuickItem *page = MediaPreviewLauncher::activeOverlayEntry();
    QVERIFY(page);
    MediaPreviewController *controller = controllerOf(page);
    QVERIFY(controller);
    if (fromThePage) {
        QCOMPARE(controller->currentUserId(), SessionFixture::liLei().objectId);
        QCOMPARE(controller->cacheThreshold(), QVariant(250));
    } else {
        QCOMPARE(controller->currentUserId(), QString());
        QVERIFY(controller->cacheThreshold().isNull());
    }
    QCOMPARE(controller->source(), u"message"_s);
    QVERIFY(controller->floatingMode());
    QVERIFY(controller->showCloseButton());
}

void TestMediaPreviewLauncher::anIndexPastTheEndReachesThePage()
{
    MediaPreviewLauncher::openMessages(m_f->homePage(), launcherPictures(3), 7);
    QQuickItem *page = MediaPreviewLauncher::activeOverlayEntry();
    QVERIFY(page);
    // Passed on as given; the page clamps it.
    QCOMPARE(controllerOf(page)->initialIndex(), 7);
    // Three pictures have indices 0 to 2, so 7 ends at 2. Polled, since the clamp need not have
    // run when openMessages returns.
    QTRY_COMPARE(controllerOf(page)->currentIndex(), 2);
}

void TestMediaPreviewLauncher::aSecondOpenReplacesTheFirstWithoutItsClose()
{
    MediaPreviewLauncher::openMessages(m_f->homePage(), launcherPictures(2));
    // A QPointer turns null when its object is destroyed, so the test can watch the first page go
    // without touching freed memory.
    const QPointer<QQuickItem> first = MediaPreviewLauncher::activeOverlayEntry();
    QVERIFY(first);
    const QPointer<MediaPreviewController> firstController = controllerOf(first);
    // Must stay 0: being replaced is not a close, and a listener of closeRequested must not hear
    // one.
    int firstCloses = 0;
    connect(firstController, &MediaPreviewController::closeRequested, this, [&] { ++firstCloses; });

    MediaPreviewLauncher::openMessages(m_f->homePage(), launcherPictures(3), 1);
    QQuickItem *second = MediaPreviewLauncher::activeOverlayEntry();
    QVERIFY(second && second != first);
    // Off the layer at once; its player goes with it.
    QCOMPARE(galleryLayer()->entries(), QList<QQuickItem *>{second});
    QTRY_VERIFY(!first);
    QVERIFY(!firstController);
    QCOMPARE(firstCloses, 0);
}

void TestMediaPreviewLauncher::afterAGalleryClosedItselfTheNextIsAdded()
{
    MediaPreviewLauncher::openMessages(m_f->homePage(), launcherPictures(2));
    QPointer<QQuickItem> first = MediaPreviewLauncher::activeOverlayEntry();
    controllerOf(first)->handleClose();
    QVERIFY(!MediaPreviewLauncher::activeOverlayEntry());
    QVERIFY(galleryLayer()->entries().isEmpty());
    QTRY_VERIFY(!first);

    // An unrelated entry on the layer stays where it is.
    auto *other = new QQuickItem(galleryLayer());
    // One default-built file is enough, as the list is then not empty. The new page must land
    // after the plain item, which counts as an entry because it is a child of the layer.
    MediaPreviewLauncher::openCloudFiles(m_f->homePage(), {CloudFileModel{}}, 0);
    QQuickItem *next = MediaPreviewLauncher::activeOverlayEntry();
    QVERIFY(next);
    QCOMPARE(galleryLayer()->entries(), (QList<QQuickItem *>{other, next}));
    QCOMPARE(controllerOf(next)->source(), u"cloud"_s);
    delete other;
}

// Detaching the key leaves the layer and its gallery in the scene, but the launcher can no longer
// find them. The refused open must not take down the gallery already shown.
void TestMediaPreviewLauncher::noLayerYetWarnsAndKeepsWhatIsShown()
{
    MediaPreviewLauncher::openMessages(m_f->homePage(), launcherPictures(1));
    QPointer<QQuickItem> shown = MediaPreviewLauncher::activeOverlayEntry();
    QVERIFY(shown);
    OverlayLayer *layer = galleryLayer();
    MediaPreviewLauncher::overlayKey()->detach(layer);
    LogCapture log;
    MediaPreviewLauncher::openMessages(m_f->homePage(), launcherPictures(2));
    // Attached again before the first check, because a failing check returns at once and would
    // leave the key without its layer.
    MediaPreviewLauncher::overlayKey()->attach(layer);
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.contains(u"MediaPreviewLauncher"_s));
    QVERIFY(log.contains(u"根 Overlay 未就绪，无法展示媒体预览悬浮窗"_s));
    QCOMPARE(MediaPreviewLauncher::activeOverlayEntry(), shown.data());
    QCOMPARE(layer->entries(), QList<QQuickItem *>{shown.data()});
}

void TestMediaPreviewLauncher::overTheWideLayout()
{
    QQuickWindow *window = m_f->scene.window();
    window->resize(1100, 720);
    enterWideLayout(window);
    MediaPreviewLauncher::openMessages(m_f->homePage(), launcherPictures(2));
    QQuickItem *page = MediaPreviewLauncher::activeOverlayEntry();
    QVERIFY(page);
    // Whatever lies under the middle of the window, the detail panel
    // included, the gallery takes the click.
    const QPointF middle(window->width() / 2.0, window->height() / 2.0);
    QQuickItem *top = window->contentItem();
    // Walks down to the deepest item under the middle, which is 550, 360 in a window of 1100 by
    // 720. childAt expects coordinates of the item it is called on, so the point is mapped anew at
    // each level; the walk ends where no child lies there.
    for (QQuickItem *child = top; child; child = child->childAt(child->mapFromScene(middle).x(),
                                                                 child->mapFromScene(middle).y()))
        top = child;
    QVERIFY(top == page || page->isAncestorOf(top));
    QVERIFY(QmlScene::waitForFrame(window));
    // The picture is for looking at; the test checks that it could be saved, not what it shows.
    QVERIFY(window->grabWindow().save(launcherShotPath(u"gallery-over-wide-layout.png"_s)));
}

void TestMediaPreviewLauncher::theRootViewStacksItBetweenPagesAndCalls()
{
    // The home fixture has a gallery layer of its own. It has to go first, so that the key's layer
    // can be the one from the root view.
    m_f.reset();
    AuthSessionFixture session;
    QVERIFY(session.start());
    session.signInDirectly();
    RootViewFixture root(session, 1000);
    QVERIFY(root.load());
    QQuickItem *layer = nullptr;
    QTRY_VERIFY((layer = root.named(u"mediaPreviewLayer"_s)));
    QCOMPARE(galleryLayer(), layer);
    // Bottom to top: the navigator, the gallery, the call layer, the watermark.
    const QList<QQuickItem *> frame = layer->parentItem()->childItems();
    const qsizetype at = frame.indexOf(layer);
    // This check and the one on at + 2 keep the neighbour lookups inside the list. Siblings of
    // equal z are painted in list order, later ones on top.
    QVERIFY(at > 0);
    QCOMPARE(frame.at(at - 1)->property("navigatorState").isValid(), true);
    QVERIFY(at + 2 < frame.size());
    auto *calls = qobject_cast<OverlayLayer *>(frame.at(at + 1));
    QVERIFY(calls);
    QCOMPARE(calls->overlayKey(), CustomNavigator::callOverlayKey());
    // Compared by its start, because QML adds a generated suffix to the class names of its types.
    QVERIFY(QString::fromLatin1(frame.at(at + 2)->metaObject()->className()).startsWith(u"GlobalWatermark"_s));
}

BREVANT_TEST_MAIN(TestMediaPreviewLauncher)

#include "tst_media_preview_launcher.moc"
