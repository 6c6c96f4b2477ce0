/*
 * Loads ImagePreviewWidget in a real QML window and checks it through drawn pixels, request counts
 * and the state object behind it. Each source of a picture has its own solid colour, so the pixel
 * at the window's centre tells which source is on screen. A test builds its QML with
 * previewScene(), loads it with load(), and then waits with the QTRY macros, as loading and
 * drawing go through the event loop. init() sets up a new ImageSceneFixture and the local file
 * before each test row, which is why the tests can compare absolute request counts. The last two
 * tests change the stamp on a disk cache entry to make it look old instead of waiting.
 */
#include "image_scene_fixture.h"
#include "features/chat/widgets/media_preview/image_preview_state.h"
#include "features/chat/widgets/media_preview/image_preview_widget_platform.h"
#include "log_capture.h"
#include "qml_scene.h"
#include "shared/widgets/cached_image.h"
#include "shared/widgets/image_loader.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QAbstractNetworkCache>
#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {
// Encodes a picture of one flat colour. PNG is lossless, so a pixel read back from the window can
// be compared exactly with the colour given here; the JPEG made this way is checked only for its
// size.
QByteArray previewEncoded(QSize size, QColor colour, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save() needs a device that is already open for writing; the encoded data ends up in
    // `bytes`.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A window of `size` holding one ImagePreviewWidget with `fields` while `showView` is set.
QString previewScene(const QString &fields, QSize size = {640, 360})
{
    // The arg() calls fill the lowest numbered marker first, so `fields` goes in before the width
    // and height. It must hold no marker of its own: a %2 inside it would be replaced with the
    // width.
    return uR"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    id: window
    width: %2
    height: %3
    visible: true
    color: "black"
    property bool showView: true
    property int taps: 0

    Loader {
        anchors.fill: parent
        active: window.showView
        sourceComponent: ImagePreviewWidget {
            objectName: "preview"
            %1
            onTap: window.taps++
        }
    }
}
)"_s.arg(fields)
        .arg(size.width())
        .arg(size.height());
}

// init() puts the first two on the fake server. The photo is added only by the test of the large
// picture.
const auto kPreviewThumb = u"img/thumb.png"_s;
const auto kPreviewFull = u"img/full.png"_s;
const auto kPreviewPhoto = u"img/photo.jpg"_s;
} // namespace

// ImagePreviewWidget against the fake server, off screen: which picture it
// shows for its inputs (the local copy, the thumbnail, the full picture, the
// failure view), what it asks the server for, when it starts over, and how
// much of a large picture it holds in memory and on disk.
class TestImagePreviewWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name ending in _data, and runs it once per row
    // of that table, with init() and cleanup() around each row.
    void checkFileExists_data();
    void checkFileExists();
    void sourceChoice_data();
    void sourceChoice();
    void thumbnailFirstThenTheFullPicture();
    void withoutThumbnailTheSpinnerThenTheFullPicture();
    void aFailingFullPictureLeavesTheThumbnailSilently();
    void aFailingThumbnailShowsTheFailureUntilTheFullPictureArrives();
    void onlyANewPathOrUrlStartsOver_data();
    void onlyANewPathOrUrlStartsOver();
    void aLargePictureIsHeldAtTheViewsSizeUntilZoomedPastTheFit();
    void aDiskCopyOlderThanAWeekIsFetchedAnew_data();
    void aDiskCopyOlderThanAWeekIsFetchedAnew();

private:
    bool load(const QString &fields, QSize size = {640, 360});
    QQuickItem *named(const QString &name) const;
    ImagePreviewState *state() const;
    // Null while no item of that name exists, so a caller that waits for a view to come up checks
    // the pointer before the status.
    CachedImage *picture() const { return qobject_cast<CachedImage *>(named(u"imagePreviewPicture"_s)); }
    // The failure view is made only when it shows.
    bool failureShown() const
    {
        QQuickItem *failure = named(u"imagePreviewFailure"_s);
        return failure && failure->isVisible();
    }
    // Unlike failureShown(), this uses the item without a null check, so call it only while a view
    // is loaded.
    bool spinnerShown() const { return named(u"imagePreviewSpinner"_s)->isVisible(); }
    QColor centre() const;
    int fileRequests() const { return m_images->fileRequests(); }
    // Scrolls the wheel over the view's centre, `steps` notches away from the user.
    void wheel(int steps);

    QTemporaryDir m_settingsDir;
    QTemporaryDir m_localDir;
    QString m_localFile;
    // Declared before m_images, which is built on it, so that the fixture is destroyed first.
    QmlScene m_scene;
    std::unique_ptr<ImageSceneFixture> m_images;
};

void TestImagePreviewWidget::initTestCase()
{
    // The spinner's theme colour reads the process preferences: keep them out of the user's file.
    useTestSettings(m_settingsDir.path(), u"tst_image_preview_widget"_s);
    // Only the path is settled here; init() writes the file anew before each row.
    m_localFile = m_localDir.filePath(u"own.png"_s);
}

void TestImagePreviewWidget::init()
{
    // A new fixture for each row keeps the request counts of one row out of the next.
    m_images = std::make_unique<ImageSceneFixture>(m_scene);
    QVERIFY(m_images->start());

    // Blue stands for the thumbnail, red for the full picture and green for the local file. All
    // three are 16:9 like the default 640 by 360 window, so a fitted picture covers its centre.
    m_images->files->addFile(kPreviewThumb, previewEncoded({32, 18}, Qt::blue, "PNG"));
    m_images->files->addFile(kPreviewFull, previewEncoded({640, 360}, Qt::red, "PNG"));
    QFile own(m_localFile);
    QVERIFY(own.open(QIODevice::WriteOnly));
    // The data reaches the disk when `own` goes out of scope, since the QFile destructor closes
    // the file.
    own.write(previewEncoded({64, 36}, Qt::green, "PNG"));
}

void TestImagePreviewWidget::cleanup()
{
    m_images.reset();
    QFile::remove(m_localFile);
}

bool TestImagePreviewWidget::load(const QString &fields, QSize size)
{
    // A QML error is printed here and turned into false, so that the QVERIFY around the call stops
    // the test before it looks for items that were never made.
    if (m_scene.load(previewScene(fields, size))) return true;
    qWarning().noquote() << m_scene.errorString();
    return false;
}

QQuickItem *TestImagePreviewWidget::named(const QString &name) const
{
    // Searches the whole object tree under the window by objectName and gives null when nothing
    // matches, which the tests also use to see that a view is gone.
    return m_scene.window()->findChild<QQuickItem *>(name);
}

ImagePreviewState *TestImagePreviewWidget::state() const
{
    QQuickItem *view = named(u"preview"_s);
    // The state object has no name, so it is found by its type below the view. It belongs to that
    // view: fetch it again after the view has been replaced.
    return view ? view->findChild<ImagePreviewState *>() : nullptr;
}

QColor TestImagePreviewWidget::centre() const
{
    // Renders the window and reads the image back, so the result is what is drawn at this moment.
    // The middle is taken from the image's own size, which is in device pixels, and so fits every
    // scale factor.
    const QImage shot = m_scene.window()->grabWindow();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

void TestImagePreviewWidget::wheel(int steps)
{
    QQuickWindow *window = m_scene.window();
    const QPointF at(window->width() / 2.0, window->height() / 2.0);
    for (int i = 0; i < qAbs(steps); ++i) {
        // Qt counts wheel turns in eighths of a degree and a usual notch is 15 degrees, hence 120.
        // wheel(-2), for example, sends two events of -120 each.
        QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, steps > 0 ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent() delivers at once, so the window has handled each notch before the next one
        // is sent.
        QCoreApplication::sendEvent(window, &event);
    }
}

void TestImagePreviewWidget::checkFileExists_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("exists");
    // The word own is replaced with m_localFile in the test body, the one path here that leads to
    // a real file.
    QTest::newRow("an existing file") << u"own"_s << true;
    QTest::newRow("a file that is gone") << m_localDir.filePath(u"gone.png"_s) << false;
    QTest::newRow("a folder is no file") << m_localDir.path() << false;
    QTest::newRow("the empty path") << QString() << false;
}

void TestImagePreviewWidget::checkFileExists()
{
    QFETCH(QString, path);
    QFETCH(bool, exists);
    if (path == u"own"_s) path = m_localFile;
    // The leading colons pick the free function under test. Without them the name would resolve to
    // this slot, which takes no arguments.
    QCOMPARE(::checkFileExists(path), exists);
}

void TestImagePreviewWidget::sourceChoice_data()
{
    // `image` names what imageSource() must point at, `thumbnailFirst` tells whether a thumbnail
    // source is set, and `requests` is the total number of file requests, thumbnail included.
    QTest::addColumn<bool>("prefer");
    QTest::addColumn<QString>("localPath");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("thumbnail");
    // "local", "full" or "none"
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("thumbnailFirst");
    QTest::addColumn<QColor>("shown");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("cachedCopy");

    const QString own = u"own"_s;
    const QString gone = u"/nonexistent/brevant/gone.png"_s;
    QTest::newRow("own message with its file: the local copy, no request")
        << true << own << kPreviewFull << kPreviewThumb << u"local"_s << false << QColor(Qt::green) << 0 << QString();
    // Two requests: one for the thumbnail and one for the full picture. The missing local file
    // costs none.
    QTest::newRow("own message whose file was deleted: the thumbnail, then the url")
        << true << gone << kPreviewFull << kPreviewThumb << u"full"_s << true << QColor(Qt::red) << 2 << QString();
    QTest::newRow("another user's valid local path is ignored")
        << false << own << kPreviewFull << kPreviewThumb << u"full"_s << true << QColor(Qt::red) << 2 << QString();
    QTest::newRow("own message without a local path: the url")
        << true << QString() << kPreviewFull << QString() << u"full"_s << false << QColor(Qt::red) << 1 << QString();
    // A thumbnail alone does not count as a picture: with no path and no url it is not even
    // requested.
    QTest::newRow("neither path nor url: the failure view")
        << true << QString() << QString() << kPreviewThumb << u"none"_s << false << QColor() << 0 << QString();
    QTest::newRow("own file gone and no url: the failure view")
        << true << gone << QString() << QString() << u"none"_s << false << QColor() << 0 << QString();
    // The gallery downloads a loaded item's file into its cache before the view is made.
    QTest::newRow("another user's picture the gallery downloaded: the thumbnail, then that copy, no second fetch")
        << false << QString() << kPreviewFull << kPreviewThumb << u"local"_s << true << QColor(Qt::green) << 1 << own;
    QTest::newRow("a downloaded copy that is gone: the thumbnail, then the url")
        << false << QString() << kPreviewFull << kPreviewThumb << u"full"_s << true << QColor(Qt::red) << 2 << gone;
    // A downloaded copy only replaces the fetch of a url. Without a url it is not shown, although
    // the file exists, while a preferred local path needs no url.
    QTest::newRow("a downloaded copy and no url: the failure view")
        << false << QString() << QString() << kPreviewThumb << u"none"_s << false << QColor() << 0 << own;
}

void TestImagePreviewWidget::sourceChoice()
{
    QFETCH(bool, prefer);
    QFETCH(QString, localPath);
    QFETCH(QString, url);
    QFETCH(QString, thumbnail);
    QFETCH(QString, image);
    QFETCH(bool, thumbnailFirst);
    QFETCH(QColor, shown);
    QFETCH(int, requests);
    QFETCH(QString, cachedCopy);
    // Both columns lead to the same green file, so "local" below covers the user's own file as
    // well as the downloaded copy.
    if (localPath == u"own"_s) localPath = m_localFile;
    if (cachedCopy == u"own"_s) cachedCopy = m_localFile;

    QVERIFY(load(uR"(preferLocalFile: %1; localPath: "%2"; url: "%3"; thumbnail: "%4"; cachedCopy: "%5")"_s.arg(
        prefer ? u"true"_s : u"false"_s, localPath, url, thumbnail, cachedCopy)));
    ImagePreviewState *preview = state();
    QVERIFY(preview);
    QCOMPARE(!preview->thumbnailSource().isEmpty(), thumbnailFirst);

    if (image == u"local"_s) {
        QCOMPARE(preview->imageSource(), QUrl::fromLocalFile(m_localFile));
    } else if (image == u"full"_s) {
        QCOMPARE(preview->imageSource(), m_images->files->url(kPreviewFull));
    } else {
        QVERIFY(preview->imageSource().isEmpty());
        // The failure item is created on demand, so its appearance has to be waited for.
        QTRY_VERIFY(failureShown());
        QVERIFY(!spinnerShown());
        QCOMPARE(fileRequests(), 0);
        // These rows have no picture: `shown` is an invalid colour there, and the checks below
        // would wait for it in vain.
        return;
    }
    QTRY_COMPARE(centre(), shown);
    QVERIFY(!preview->showingThumbnail());
    QVERIFY(!failureShown());
    // A picture read from disk can be on screen before the thumbnail's request reached the server.
    QTRY_COMPARE(fileRequests(), requests);
    // Together with the total this tells which picture was fetched. With 2 requests the other one
    // is the full picture; with 1, as in the row with the downloaded copy, the full picture was
    // never asked for.
    if (thumbnailFirst) QCOMPARE(m_images->files->getCount(kPreviewThumb), 1);
}

void TestImagePreviewWidget::thumbnailFirstThenTheFullPicture()
{
    // hold() keeps the answer back but the request still counts, so the state between the
    // thumbnail and the full picture lasts until release().
    m_images->files->hold(kPreviewFull);
    QVERIFY(load(uR"(url: "%1"; thumbnail: "%2")"_s.arg(kPreviewFull, kPreviewThumb)));
    QTRY_COMPARE(centre(), QColor(Qt::blue));
    QVERIFY(state()->showingThumbnail());
    QVERIFY(!spinnerShown());
    // The full picture is asked for after the thumbnail, in the background.
    QTRY_COMPARE(m_images->files->getCount(kPreviewFull), 1);
    // The prefix "/im/v1/file/" is 12 characters long, so mid(12) leaves the plain path, such as
    // img/thumb.png, to compare with the constants.
    QStringList order;
    for (const FakeRequest &request : m_images->session.server.requests())
        if (request.path.startsWith(u"/im/v1/file/"_s)) order.append(request.path.mid(12));
    QCOMPARE(order, (QStringList{kPreviewThumb, kPreviewFull}));

    m_images->files->release(kPreviewFull);
    QTRY_VERIFY(!state()->showingThumbnail());
    // Already decoded for the view: swapped in without a spinner in between.
    QVERIFY(!spinnerShown());
    QTRY_COMPARE(centre(), QColor(Qt::red));
    // Still one: the picture that was fetched in the background is the one shown, with no second
    // request for the swap.
    QCOMPARE(m_images->files->getCount(kPreviewFull), 1);
}

void TestImagePreviewWidget::withoutThumbnailTheSpinnerThenTheFullPicture()
{
    m_images->files->hold(kPreviewFull);
    QVERIFY(load(uR"(url: "%1"; thumbnail: "")"_s.arg(kPreviewFull)));
    // Waiting for the request first makes sure that the load is under way and held when the
    // spinner is checked.
    QTRY_COMPARE(m_images->files->getCount(kPreviewFull), 1);
    QVERIFY(spinnerShown());
    QVERIFY(!failureShown());
    QVERIFY(!state()->showingThumbnail());
    m_images->files->release(kPreviewFull);
    QTRY_COMPARE(centre(), QColor(Qt::red));
    QVERIFY(!spinnerShown());
}

void TestImagePreviewWidget::aFailingFullPictureLeavesTheThumbnailSilently()
{
    // Created before the scene is loaded, so that a message from either load would be caught and
    // fail the last check.
    LogCapture log;
    QVERIFY(load(uR"(url: "img/missing.png"; thumbnail: "%1")"_s.arg(kPreviewThumb)));
    // The spy counts only what is emitted after it is connected, so it has to be in place before
    // the 404 is handled.
    QSignalSpy settled(state(), &ImagePreviewState::sourcesChanged);
    // The background load of the full picture ends in its 404.
    QTRY_COMPARE(settled.count(), 1);
    // Exactly one request: the failed load is not tried again.
    QCOMPARE(m_images->session.server.requestsTo(u"/im/v1/file/img/missing.png"_s).size(), 1);
    QVERIFY(state()->showingThumbnail());
    QTRY_COMPARE(centre(), QColor(Qt::blue));
    QCOMPARE(centre(), QColor(Qt::blue));
    QVERIFY(!failureShown());
    QVERIFY(!spinnerShown());
    QCOMPARE(log.joined(), QString());
}

void TestImagePreviewWidget::aFailingThumbnailShowsTheFailureUntilTheFullPictureArrives()
{
    m_images->files->hold(kPreviewFull);
    QVERIFY(load(uR"(url: "%1"; thumbnail: "img/no-thumb.png")"_s.arg(kPreviewFull)));
    QTRY_VERIFY(failureShown());
    // The failure drawn here is the thumbnail's. The state still counts as showing the thumbnail,
    // because the full picture is held and has not ended either way.
    QVERIFY(state()->showingThumbnail());
    m_images->files->release(kPreviewFull);
    QTRY_VERIFY(!failureShown());
    QTRY_COMPARE(centre(), QColor(Qt::red));
}

void TestImagePreviewWidget::onlyANewPathOrUrlStartsOver_data()
{
    // `property` and `value` are the one change made to a view that has settled; `shown` and
    // `newRequests` are what must follow from it.
    QTest::addColumn<bool>("prefer");
    QTest::addColumn<QString>("localPath");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QColor>("shown");
    QTest::addColumn<int>("newRequests");

    const QString gone = u"/nonexistent/brevant/gone.png"_s;
    // Every view starts on the full picture through the url.
    QTest::newRow("a new url") << false << QString() << u"url"_s << QVariant(u"img/other.png"_s)
                               << QColor(Qt::yellow) << 1;
    // The view prefers the local file but starts with a missing one, so it begins on the url. The
    // new path then wins without any request.
    QTest::newRow("a new local path that exists: the own copy")
        << true << gone << u"localPath"_s << QVariant(u"own"_s) << QColor(Qt::green) << 0;
    QTest::newRow("a new thumbnail keeps the picture")
        << false << QString() << u"thumbnail"_s << QVariant(u"img/other.png"_s) << QColor(Qt::red) << 0;
    // The local file exists here, yet turning the preference on later does not switch to it: the
    // choice is made only when a path or url changes.
    QTest::newRow("preferring the local file keeps the picture")
        << false << u"own"_s << u"preferLocalFile"_s << QVariant(true) << QColor(Qt::red) << 0;
    QTest::newRow("gestures off keep the picture")
        << false << QString() << u"enableGestures"_s << QVariant(false) << QColor(Qt::red) << 0;
}

void TestImagePreviewWidget::onlyANewPathOrUrlStartsOver()
{
    QFETCH(bool, prefer);
    QFETCH(QString, localPath);
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    QFETCH(QColor, shown);
    QFETCH(int, newRequests);
    if (localPath == u"own"_s) localPath = m_localFile;
    if (value == QVariant(u"own"_s)) value = m_localFile;
    // Used as the new url in one row and as the new thumbnail in another. In the second, a fetch
    // would raise the request count and a restart would be caught by the spy.
    m_images->files->addFile(u"img/other.png"_s, previewEncoded({640, 360}, Qt::yellow, "PNG"));

    QVERIFY(load(uR"(preferLocalFile: %1; localPath: "%2"; url: "%3"; thumbnail: "%4")"_s.arg(
        prefer ? u"true"_s : u"false"_s, localPath, kPreviewFull, kPreviewThumb)));
    QTRY_COMPARE(centre(), QColor(Qt::red));
    QVERIFY(!state()->showingThumbnail());
    // Taken after the first picture has settled, so the thumbnail and full picture requests of the
    // start are not counted as new.
    const int requests = fileRequests();
    QSignalSpy restarts(state(), &ImagePreviewState::sourcesChanged);

    named(u"preview"_s)->setProperty(property.toLatin1().constData(), value);
    // For the rows that stay red this holds at once and proves nothing yet, which is why the
    // posted events are run before the checks below.
    QTRY_COMPARE(centre(), shown);
    // The change has been taken in by now, whatever it did.
    QCoreApplication::sendPostedEvents();
    // A restart is expected unless the picture stays red with no new request. The new local path,
    // for example, makes 0 requests but turns green, so the signal must have fired.
    QCOMPARE(restarts.isEmpty(), newRequests == 0 && shown == QColor(Qt::red));
    QCOMPARE(fileRequests(), requests + newRequests);
}

void TestImagePreviewWidget::aLargePictureIsHeldAtTheViewsSizeUntilZoomedPastTheFit()
{
    // At a scale factor of 1 the picture has nine times the pixels of the view: 8,294,400 against
    // 921,600.
    m_images->files->addFile(kPreviewPhoto, previewEncoded({3840, 2160}, Qt::darkCyan, "JPEG"));
    const QSize viewSize(1280, 720);
    QVERIFY(load(uR"(url: "%1")"_s.arg(kPreviewPhoto), viewSize));
    const qreal dpr = m_scene.window()->devicePixelRatio();
    // The view's size in device pixels, rounded up. At a scale factor of 1.5 the box is 1920 by
    // 1080.
    const QSize box(qCeil(viewSize.width() * dpr), qCeil(viewSize.height() * dpr));
    QTRY_COMPARE(picture()->status(), CachedImage::Ready);
    const QUrl url = m_images->files->url(kPreviewPhoto);
    ImageLoader *loader = ImageLoader::of(m_scene.engine());

    // Fitted: no more pixels than the view shows.
    QCOMPARE(picture()->pictureSize(), QSize(3840, 2160));
    QVERIFY(picture()->decodedSize().width() <= box.width() && picture()->decodedSize().height() <= box.height());
    // Asked without a box, the loader answers for the whole picture; null means that it is not
    // held in memory at full size.
    QVERIFY(loader->cached(url).isNull());
    auto *whole = qobject_cast<CachedImage *>(named(u"imagePreviewWholePicture"_s));
    // The item for the whole picture already exists but has nothing to load until the zoom goes
    // past the fit.
    QCOMPARE(whole->status(), CachedImage::Null);

    // Zoomed past the fit: the whole picture, from the disk cache.
    wheel(1);
    QTRY_COMPARE(whole->status(), CachedImage::Ready);
    QCOMPARE(whole->decodedSize(), QSize(3840, 2160));
    // The count is unchanged, so the full decode did not go back to the server.
    QCOMPARE(m_images->files->getCount(kPreviewPhoto), 1);

    // Gone with the view; the fitted picture stays for the next one.
    m_scene.window()->setProperty("showView", false);
    // The Loader deletes its item through the event loop, so the view does not vanish in the same
    // call.
    QTRY_VERIFY(!named(u"preview"_s));
    QTRY_VERIFY(loader->cached(url).isNull());
    QVERIFY(!loader->cached(url, box).image.isNull());

    // A second view over the same url shows it without asking the server.
    m_scene.window()->setProperty("showView", true);
    QTRY_VERIFY(picture() && picture()->status() == CachedImage::Ready);
    QCOMPARE(m_images->files->getCount(kPreviewPhoto), 1);
    QVERIFY(loader->cached(url).isNull());

    // Nor does a view in a new engine: the disk cache holds it.
    m_scene.reset();
    // Memory held by the previous engine's loader is gone with the reset, and so is the use of
    // `loader`, which was taken from that engine.
    QVERIFY(load(uR"(url: "%1")"_s.arg(kPreviewPhoto), viewSize));
    QTRY_COMPARE(picture()->status(), CachedImage::Ready);
    QCOMPARE(m_images->files->getCount(kPreviewPhoto), 1);

    // Once the disk copy is more than a week old, the next engine's view fetches it anew.
    m_scene.reset();
    QObject owner;
    // A second manager from the same factory reaches the same disk store, as the valid entry found
    // below shows. `owner` deletes it at the end of the test.
    QAbstractNetworkCache *disk = m_images->network->create(&owner)->cache();
    QNetworkCacheMetaData stored = disk->metaData(url);
    QVERIFY(stored.isValid());
    auto attributes = stored.attributes();
    attributes.insert(ImageLoader::kStoredAtAttribute, QDateTime::currentDateTimeUtc().addDays(-8));
    // attributes() returns a copy, so the changed map has to be set back and the entry written to
    // the cache again; otherwise the old stamp would stay.
    stored.setAttributes(attributes);
    disk->updateMetaData(stored);
    QVERIFY(load(uR"(url: "%1")"_s.arg(kPreviewPhoto), viewSize));
    QTRY_COMPARE(picture()->status(), CachedImage::Ready);
    // One request from the very first view and one from this last view.
    QCOMPARE(m_images->files->getCount(kPreviewPhoto), 2);
}

void TestImagePreviewWidget::aDiskCopyOlderThanAWeekIsFetchedAnew_data()
{
    QTest::addColumn<qint64>("ageSeconds"); // -1: no stamp at all
    QTest::addColumn<int>("gets");

    // 604,800 seconds are 7 days of 86,400. The minute on either side leaves room for the time the
    // test itself takes.
    QTest::newRow("a week less a minute: from the disk") << qint64(604'800 - 60) << 1;
    QTest::newRow("a week and a minute: from the server") << qint64(604'800 + 60) << 2;
    QTest::newRow("of unknown age: from the server") << qint64(-1) << 2;
}

void TestImagePreviewWidget::aDiskCopyOlderThanAWeekIsFetchedAnew()
{
    QFETCH(qint64, ageSeconds);
    QFETCH(int, gets);
    QObject owner;
    QNetworkAccessManager *network = m_images->network->create(&owner);
    const QUrl url = m_images->files->url(kPreviewFull);
    // Uses the age limit of the preview itself, so the rows above test the value the widget works
    // with.
    const ImageLoader::Options options{.box = {64, 36}, .maxDiskAge = ImagePreviewState::kMaxDiskAge};
    auto fetch = [&] {
        // A loader of its own each time: nothing held in memory.
        ImageLoader loader(network);
        bool done = false;
        loader.load(url, options, [&](const ImageLoader::Picture &) { done = true; });
        // The wait runs inside the lambda, so `done` and the loader outlive the callback. If it
        // times out the result is false and the QVERIFY around fetch() fails.
        return QTest::qWaitFor([&] { return done; });
    };

    QVERIFY(fetch());
    QCOMPARE(m_images->files->getCount(kPreviewFull), 1);
    QNetworkCacheMetaData stored = network->cache()->metaData(url);
    QVERIFY(stored.isValid());
    // The loader must have stamped the entry when it stored it; the rest of the test depends on
    // that stamp.
    QVERIFY(stored.attributes().value(ImageLoader::kStoredAtAttribute).toDateTime().isValid());

    auto attributes = stored.attributes();
    // A negative age removes the stamp, leaving an entry that is valid for the cache but cannot
    // tell how old it is.
    if (ageSeconds < 0)
        attributes.remove(ImageLoader::kStoredAtAttribute);
    else
        attributes.insert(ImageLoader::kStoredAtAttribute, QDateTime::currentDateTimeUtc().addSecs(-ageSeconds));
    stored.setAttributes(attributes);
    network->cache()->updateMetaData(stored);

    QVERIFY(fetch());
    // The first fetch counts too: 1 means that the second was served from the disk, 2 that it went
    // to the server.
    QCOMPARE(m_images->files->getCount(kPreviewFull), gets);
}

BREVANT_TEST_MAIN(TestImagePreviewWidget)
#include "tst_image_preview_widget.moc"
