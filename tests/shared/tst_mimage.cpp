/*
 * Drives picture views in a small QML window, with pictures served by a fixture's server, and
 * checks them from three sides: what the load callback reported, what a grab of the window shows,
 * and what the server was asked for. A scene test registers or holds files first, then loads a QML
 * body, then polls, since fetching, decoding and painting finish at their own time. Holding an
 * answer freezes a load midway, so a test can look at the state in between and then release it.
 * The rules that need no window are tested as plain functions fed from data tables, one row per
 * case.
 */
#include "image_scene_fixture.h"
#include "qml_scene.h"
#include "shared/widgets/cached_image.h"
#include "shared/widgets/image_loader.h"
#include "shared/widgets/image_sources.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Encodes in memory, so a fake file needs no disk. The format is named because a buffer has no
// file suffix to tell it from. PNG is lossless, so a grabbed pixel can be compared with the colour
// that went in.
QByteArray mimagePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// RGB32 has no transparency and takes four bytes a pixel, so the white window cannot shine through
// a picture and change the colour a test reads.
QImage mimageSolid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A picture whose left half is red and right half blue, to tell how it was cropped.
QImage mimageHalves(QSize size)
{
    // Starts all blue and paints the left half over it. For a width of 200 the red covers columns
    // 0 to 99 and the blue 100 to 199; an odd width would give the extra column to blue.
    QImage image = mimageSolid(size, Qt::blue);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::red);
    return image;
}

// Allows a difference of 3 in each channel and ignores alpha. That absorbs rounding from scaling
// and JPEG, yet keeps the near-white colours apart: the placeholder #F5F5F5 is 10 away from white
// and 7 away from the error grey #EEEEEE.
bool mimageColourNear(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

// A 400 × 300 white window holding `body`; `sizes` records what loadedCallback got.
QString mimageScene(const QString &body)
{
    // The body lands inside the Window, so it can name the window's id, its `record` function and
    // `showSecond`. `record` assigns a new array instead of appending in place, and writes each
    // size as text such as "400x300", so one string list holds both how often and in what order
    // pictures were reported.
    return uR"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    id: window
    width: 400
    height: 300
    visible: true
    color: "white"

    property var sizes: []
    property bool showSecond: false
    function record(size) { sizes = sizes.concat([size.width + "x" + size.height]) }

    %1
}
)"_s.arg(body);
}

// A view of the full picture, and a second one at x 200 with `fields` once the window's `showSecond` is set.
QString twoViewsOfTheFullPicture(const QString &fields)
{
    // The fields of the second view are filled in here, before the scene template is applied, so
    // the finished text has no marker left. Its Loader builds nothing while `showSecond` is false;
    // the first view can therefore be finished, and its picture cached, before the second one
    // exists.
    return uR"(
        MImage { url: "img/full.png"; imageWidth: 100; imageHeight: 100; loadedCallback: record }
        Loader { x: 200; active: window.showSecond
                 sourceComponent: MImage { %1; imageWidth: 100; imageHeight: 100; loadedCallback: window.record } })"_s
        .arg(fields);
}

// The same text serves as the key on the fake server and as the `url` or `thumbnail` of a view.
// The request itself goes to the path under /im/v1/file/, as in /im/v1/file/img/full.png.
const auto kThumbKey = u"img/thumb.png"_s;
const auto kFullKey = u"img/full.png"_s;
const auto kOtherFullKey = u"img/other.png"_s;

} // namespace

// MImage and ImageView against the fake server: which URL is fetched and how
// (no credentials, the disk and memory caches, `cache` false), what each load
// state paints, the progressive view's thumbnail-then-picture, and the rules
// behind them (source choice, placement, the avatar letter).
class TestMImage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sourceKind_data();
    void sourceKind();
    void avatarPlaceholderText_data();
    void avatarPlaceholderText();
    void placement_data();
    void placement();

    void serverPathsResolveToOneUrlWithoutCredentials_data();
    void serverPathsResolveToOneUrlWithoutCredentials();
    void noCookieGoesBackToTheServer();
    void aLoadingPictureShowsThePlaceholder();
    void noPictureShowsTheErrorView_data();
    void noPictureShowsTheErrorView();
    void aLocalFileWinsOverThumbnailAndUrl();
    void fitAndCorners_data();
    void fitAndCorners();

    void progressiveSwapsToTheFullPictureWithoutPlaceholder();
    void progressiveKeepsTheThumbnailWhenTheFullPictureFails();
    void progressiveDropsALateFullPictureOfAnOldUrl();
    void aRecycledViewShowsHeldPicturesWithoutAnEmptyBox();

    void aPictureIsFetchedOnceAcrossViewsAndEngines();
    void cacheOffFetchesEveryTime();
    void decodeSizes_data();
    void decodeSizes();
    void aLargePictureIsHeldAtItsBoxAndDecodedOnceForTwoViews();
    void aLocalPictureTurnedUprightIsDecodedForItsBox();
    void viewsOfOnePictureAtTwoSizesShareOneDownload();
    void memoryBudgets_data();
    void memoryBudgets();
    void heldPicturesStayWithinTheBudgetAndComeBackFromDisk();
    void rowPicturesAreDecodedAtTheirShownSize_data();
    void rowPicturesAreDecodedAtTheirShownSize();

    void imageView_data();
    void imageView();

private:
    bool load(const QString &body);
    QQuickItem *item(const char *name) const;
    QColor pixel(QPoint point) const;
    // Whether a pixel within 12 of `centre` matches; icons and spinners are
    // drawn on canvases, a frame or two after the rest.
    bool somePixelNear(QPoint centre, const std::function<bool(const QColor &)> &matches) const;
    // Reads the window's list afresh on each call, which lets the polling checks see a callback
    // that came in since the last try. Loading another scene brings a new window, and the list
    // starts empty again.
    QStringList sizes() const { return m_scene.window()->property("sizes").toStringList(); }
    int fileRequests() const { return m_images->fileRequests(); }
    // Loads `body`, waits for its first view of the full picture, then shows
    // the second; false when either never showed or the first fetched it twice.
    bool showBothViews(const QString &body);

    QTemporaryDir m_settingsDir;
    // Declared before the fixture that is built on it, so it is destroyed after it. The settings
    // folder comes before both and outlives them.
    QmlScene m_scene;
    std::unique_ptr<ImageSceneFixture> m_images;
};

void TestMImage::initTestCase()
{
    // The spinner's theme colour reads the process preferences: keep them out of the user's file.
    useTestSettings(m_settingsDir.path(), u"tst_mimage"_s);
}

void TestMImage::init()
{
    // Runs before each test function and before each row of a data table, so request counts, held
    // answers and registered files start fresh every time. The QVERIFY stops the test here if the
    // server did not start.
    m_images = std::make_unique<ImageSceneFixture>(m_scene);
    QVERIFY(m_images->start());

    // The three pictures differ in both colour and size, so either one tells which was shown:
    // 40x30 blue is the thumbnail, 400x300 red the full picture, 300x200 green the other one.
    m_images->files->addFile(kThumbKey, mimagePng(mimageSolid({40, 30}, Qt::blue)));
    m_images->files->addFile(kFullKey, mimagePng(mimageSolid({400, 300}, Qt::red)));
    m_images->files->addFile(kOtherFullKey, mimagePng(mimageSolid({300, 200}, Qt::green)));
}

void TestMImage::cleanup()
{
    // Ends the fixture as soon as a test or row is over, also after a failed check, instead of
    // leaving it until the next init() replaces it.
    m_images.reset();
}

bool TestMImage::load(const QString &body)
{
    // Returns false instead of failing the test itself, so the caller wraps it in QVERIFY and
    // stops there. The QML error text is logged first, without quoting, because the failed QVERIFY
    // would not show it.
    if (m_scene.load(mimageScene(body))) return true;
    qWarning().noquote() << m_scene.errorString();
    return false;
}

QQuickItem *TestMImage::item(const char *name) const
{
    // Finds by objectName anywhere below the window and gives null when there is no match. Callers
    // use the result unchecked, so the body they load has to set that objectName.
    return m_scene.window()->findChild<QQuickItem *>(QString::fromLatin1(name));
}

QColor TestMImage::pixel(QPoint point) const
{
    // Renders and reads back the window on every call, so a polling check sees a new frame each
    // time. To compare several points of one frame, grab once and read them from that image.
    // Points are pixels of the grabbed image and match scene coordinates at a device pixel ratio
    // of 1.
    return m_scene.window()->grabWindow().pixelColor(point);
}

bool TestMImage::showBothViews(const QString &body)
{
    if (!load(body)) return false;
    // The order matters: the first view must have reported its picture before the second is built.
    // Otherwise the second could join a download still running, and the test would say nothing
    // about the caches.
    if (!QTest::qWaitFor([&] { return sizes().size() == 1; })) return false;
    if (m_images->files->getCount(kFullKey) != 1) return false;
    m_scene.window()->setProperty("showSecond", true);
    return QTest::qWaitFor([&] { return sizes().size() == 2; });
}

bool TestMImage::somePixelNear(QPoint centre, const std::function<bool(const QColor &)> &matches) const
{
    // One grab is searched over 25 x 25 points, so a miss means the whole square lacked the colour
    // in that frame. The centre has to lie at least 12 pixels inside the window for the points to
    // be within the image.
    const QImage shot = m_scene.window()->grabWindow();
    for (int dx = -12; dx <= 12; ++dx)
        for (int dy = -12; dy <= 12; ++dy)
            if (matches(shot.pixelColor(centre + QPoint(dx, dy)))) return true;
    return false;
}

void TestMImage::sourceKind_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("thumbnail");
    QTest::addColumn<QString>("resolved");
    QTest::addColumn<int>("kind");

    // The address a url of "a.png" is taken to resolve to. It is passed in as a ready string and
    // nothing is requested from it, which keeps these rows free of a server.
    const QString full = u"http://h/im/v1/file/a.png"_s;
    // The rows fix the order of the choice: a path wins over everything, then an empty resolved
    // address means Error even with a url or thumbnail given, then a thumbnail makes the view
    // Progressive, and what remains is Network.
    QTest::newRow("thumbnail and url: progressive")
        << u"a.png"_s << QString() << u"t.png"_s << full << int(ImageSources::Progressive);
    QTest::newRow("a path wins over thumbnail and url")
        << u"a.png"_s << u"/tmp/a.png"_s << u"t.png"_s << full << int(ImageSources::LocalFile);
    QTest::newRow("a path alone") << QString() << u"/tmp/a.png"_s << QString() << QString()
                                  << int(ImageSources::LocalFile);
    QTest::newRow("a thumbnail without url is no progressive view")
        << QString() << QString() << u"t.png"_s << QString() << int(ImageSources::Error);
    QTest::newRow("url alone") << u"a.png"_s << QString() << QString() << full << int(ImageSources::Network);
    QTest::newRow("a url that resolves to nothing")
        << u"a.png"_s << QString() << QString() << QString() << int(ImageSources::Error);
    QTest::newRow("nothing at all") << QString() << QString() << QString() << QString() << int(ImageSources::Error);
}

void TestMImage::sourceKind()
{
    QFETCH(QString, url);
    QFETCH(QString, path);
    QFETCH(QString, thumbnail);
    QFETCH(QString, resolved);
    QFETCH(int, kind);
    // Both sides are compared as int because the table's column is one; the enum then needs no
    // registration as a test data type.
    QCOMPARE(int(ImageSources::sourceKind(url, path, thumbnail, resolved)), kind);
}

void TestMImage::avatarPlaceholderText_data()
{
    QTest::addColumn<QVariant>("name");
    QTest::addColumn<QString>("letter");

    // The letter is the last character of the trimmed name, in upper case: "  alice  " gives "E",
    // not "A". For a two-character Chinese name that is the second character.
    QTest::newRow("Latin with blanks around it") << QVariant(u"  alice  "_s) << u"E"_s;
    QTest::newRow("two-character Chinese: the second") << QVariant(u"李雷"_s) << u"雷"_s;
    QTest::newRow("ideographic spaces are blanks too") << QVariant(u"\u3000王\u3000"_s) << u"王"_s;
    QTest::newRow("all blank") << QVariant(u" \t "_s) << u"?"_s;
    QTest::newRow("empty") << QVariant(QString()) << u"?"_s;
    // The column is a QVariant because QML can hand over undefined or null instead of a string;
    // both have to end in "?" like an empty name.
    QTest::newRow("none (undefined)") << QVariant() << u"?"_s;
    QTest::newRow("none (null)") << QVariant::fromValue(nullptr) << u"?"_s;
    QTest::newRow("an emoji is a surrogate pair") << QVariant(u"Bob 👍"_s) << u"👍"_s;
    // Here and in the two rows below, the last visible character is made of several code points.
    // Taking the last QChar, or even the last code point, would cut off the skin tone, one family
    // member or the bare accent.
    QTest::newRow("an emoji with skin tone") << QVariant(u"Ann 👍🏽"_s) << u"👍🏽"_s;
    QTest::newRow("a family emoji joined by ZWJ") << QVariant(u"家 👨‍👩‍👧"_s) << u"👨‍👩‍👧"_s;
    QTest::newRow("a letter with a combining accent") << QVariant(u"Rene\u0301"_s) << u"E\u0301"_s;
}

void TestMImage::avatarPlaceholderText()
{
    QFETCH(QVariant, name);
    QFETCH(QString, letter);
    QCOMPARE(ImageSources::instance().avatarPlaceholderText(name), letter);
}

void TestMImage::placement_data()
{
    QTest::addColumn<QSizeF>("picture");
    QTest::addColumn<QSizeF>("box");
    QTest::addColumn<int>("fillMode");
    QTest::addColumn<QRectF>("expected");

    const QSizeF wide(200, 100);
    const QSizeF square(100, 100);
    // Cover takes the larger of the two scales: 100/200 = 0.5 and 100/100 = 1, so 1. The picture
    // stays 200 wide in a box of 100, and centring puts its left edge at (100 - 200) / 2 = -50.
    QTest::newRow("cover: scaled to fill, centred, cropped at the sides")
        << wide << square << int(CachedImage::PreserveAspectCrop) << QRectF(-50, 0, 200, 100);
    // Contain takes the smaller scale, 0.5, which gives 100 x 50 and leaves (100 - 50) / 2 = 25
    // above and below.
    QTest::newRow("contain: scaled to fit, centred, bands above and below")
        << wide << square << int(CachedImage::PreserveAspectFit) << QRectF(0, 25, 100, 50);
    QTest::newRow("contain scales up a small picture")
        << QSizeF(20, 10) << square << int(CachedImage::PreserveAspectFit) << QRectF(0, 25, 100, 50);
    QTest::newRow("stretch: the box") << wide << square << int(CachedImage::Stretch) << QRectF(0, 0, 100, 100);
    // Without scaling, the 60 x 40 picture is centred by its free space: (100 - 60) / 2 = 20
    // across and (100 - 40) / 2 = 30 down.
    QTest::newRow("pad: its own size, centred")
        << QSizeF(60, 40) << square << int(CachedImage::Pad) << QRectF(20, 30, 60, 40);
    QTest::newRow("a tile mode is never repeated: as pad") << QSizeF(60, 40) << square << 3 << QRectF(20, 30, 60, 40);
    QTest::newRow("no picture") << QSizeF() << square << int(CachedImage::PreserveAspectCrop) << QRectF();
    // A box with one side at zero counts as no box, although the other side is 100. The result is
    // an empty rectangle, the same as for a missing picture.
    QTest::newRow("no box") << wide << QSizeF(0, 100) << int(CachedImage::PreserveAspectCrop) << QRectF();
}

void TestMImage::placement()
{
    QFETCH(QSizeF, picture);
    QFETCH(QSizeF, box);
    QFETCH(int, fillMode);
    QFETCH(QRectF, expected);
    QCOMPARE(CachedImage::placement(picture, box, fillMode), expected);
}

void TestMImage::serverPathsResolveToOneUrlWithoutCredentials_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("requested");

    QTest::newRow("with a leading slash") << u"/img/full.png"_s << u"/im/v1/file/img/full.png"_s;
    QTest::newRow("without a leading slash") << u"img/full.png"_s << u"/im/v1/file/img/full.png"_s;
    // Filled in by the test: the server's own absolute URL of another file.
    QTest::newRow("an absolute URL, unchanged") << QString() << u"/im/v1/file/img/other.png"_s;
}

void TestMImage::serverPathsResolveToOneUrlWithoutCredentials()
{
    QFETCH(QString, url);
    QFETCH(QString, requested);
    // The server belongs to the fixture made in init(), so its address is written in here rather
    // than in the table; the empty url of the last row is the mark for that.
    if (url.isEmpty()) url = m_images->files->url(kOtherFullKey).toString();
    // A signed-in REST client: nothing of its session may go along with pictures.
    m_images->session.signInDirectly();
    // Guards the header checks below: without a token in the session, their absence from the
    // request would prove nothing.
    QVERIFY(!m_images->session.api.token().isEmpty());

    QVERIFY(load(uR"(MImage { objectName: "image"; mode: MImage.Network; url: "%1"
                              imageWidth: 100; imageHeight: 100; loadedCallback: record })"_s.arg(url)));
    QTRY_COMPARE(sizes().size(), 1);
    const auto requests = m_images->session.server.requestsTo(requested);
    // Both counts are needed: one request to the expected path, and one file request in total, so
    // no second spelling of the address was tried as well.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(fileRequests(), 1);
    const FakeRequest &request = requests.first();
    QCOMPARE(request.method, u"GET"_s);
    // A credential could also travel in the address, so the query must be empty in addition to the
    // headers being absent.
    QVERIFY(request.query.isEmpty());
    for (const char *header : {"Authorization", "token", "Cookie", "X-Encrypted"})
        QVERIFY2(!request.hasHeader(header), header);
    QTRY_VERIFY(!mimageColourNear(pixel({50, 50}), Qt::white));
}

void TestMImage::noCookieGoesBackToTheServer()
{
    const QString path = u"/im/v1/file/img/cookie.png"_s;
    FakeResponse withCookie{.headers = {{"Content-Type", "image/png"}, {"Set-Cookie", "sid=secret; Path=/"}},
                            .body = mimagePng(mimageSolid({10, 10}, Qt::red))};
    // Registered on the server itself, since the answer needs a Set-Cookie header of its own. For
    // Path=/ a client with a cookie store would send the cookie back with the next picture
    // request.
    m_images->session.server.on(u"GET"_s, path, withCookie);
    // Fetched anew each time, so that the second view asks the server again.
    QVERIFY(load(uR"(
        MImage { url: "img/cookie.png"; cache: false; imageWidth: 10; imageHeight: 10; loadedCallback: record }
        Loader { active: window.showSecond
                 sourceComponent: MImage { url: "img/cookie.png"; cache: false; loadedCallback: record } })"_s));
    QTRY_COMPARE(sizes().size(), 1);
    m_scene.window()->setProperty("showSecond", true);
    QTRY_COMPARE(sizes().size(), 2);
    const auto requests = m_images->session.server.requestsTo(path);
    // The count comes first: the second request has to exist before at(1) can be read, and before
    // its missing Cookie header means anything.
    QCOMPARE(requests.size(), 2);
    QVERIFY(!requests.at(1).hasHeader("Cookie"));
}

void TestMImage::aLoadingPictureShowsThePlaceholder()
{
    m_images->files->hold(kFullKey);
    QVERIFY(load(uR"(MImage { objectName: "image"; x: 10; y: 10; url: "img/full.png"; loadedCallback: record })"_s));
    // Kept for the whole test, because its size is read both before and after the picture arrives.
    // The spinner below is looked up on each call instead, as it is created later than the image.
    QQuickItem *image = item("image");
    // The spinner waits a moment (it is not even built): a picture that comes quickly shows without one.
    const auto spinner = [image] { return image->findChild<QQuickItem *>(u"mimageSpinner"_s); };
    QVERIFY(!spinner() || !spinner()->isVisible());
    QTRY_COMPARE(m_images->files->getCount(kFullKey), 1);
    // No size given: the placeholder is 200 x 150, then a spinner of the theme colour in the middle.
    QTRY_VERIFY(spinner() && spinner()->isVisible());
    QCOMPARE(QSizeF(image->width(), image->height()), QSizeF(200, 150));
    const QColor placeholder(u"#F5F5F5"_s);
    QTRY_VERIFY(mimageColourNear(pixel({11, 11}), placeholder));
    const QImage shot = m_scene.window()->grabWindow();
    // The view starts at (10, 10) and is 200 x 150, so its last pixel is (209, 159). (208, 158)
    // lies just inside and (212, 162) just outside, which checks the painted size and not merely
    // the reported one.
    QVERIFY(mimageColourNear(shot.pixelColor(208, 158), placeholder));
    QVERIFY(mimageColourNear(shot.pixelColor(212, 162), Qt::white));
    // (110, 85) is the middle of the view: 10 + 200 / 2 and 10 + 150 / 2. The spinner is found as
    // any colour unlike the placeholder, so the test does not depend on the theme or on the angle
    // it has turned to.
    QTRY_VERIFY(somePixelNear({110, 85}, [&](const QColor &colour) { return !mimageColourNear(colour, placeholder); }));

    // Once shown, a picture without a given size takes its own.
    m_images->files->release(kFullKey);
    QTRY_COMPARE(sizes(), QStringList{u"400x300"_s});
    QCOMPARE(QSizeF(image->width(), image->height()), QSizeF(400, 300));
    QTRY_VERIFY(mimageColourNear(pixel({11, 11}), Qt::red));
}

void TestMImage::noPictureShowsTheErrorView_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<bool>("icon");

    const QColor grey(u"#EEEEEE"_s);
    // With no size given, the error view takes the same 200 x 150 that a loading view does; the
    // next row shows that a given size wins over it.
    QTest::newRow("empty url: 200 x 150") << uR"(url: "")"_s << QSize(200, 150) << grey << true;
    QTest::newRow("empty url at a given size")
        << uR"(url: ""; imageWidth: 80; imageHeight: 60)"_s << QSize(80, 60) << grey << true;
    QTest::newRow("a missing file") << uR"(url: "img/missing.png")"_s << QSize(200, 150) << grey << true;
    QTest::newRow("a file that is no picture") << uR"(url: "img/text.png")"_s << QSize(200, 150) << grey << true;
    QTest::newRow("errorWidget replaces the grey box")
        << uR"(url: ""; errorWidget: Component { Rectangle { color: "#00FF00" } })"_s << QSize(200, 150)
        << QColor(Qt::green) << false;
    // With an empty url, a view that did look at the path or thumbnail would either try to read a
    // file or ask the server. The test that uses this row also checks that no file was requested.
    QTest::newRow("a network view ignores path and thumbnail")
        << uR"(mode: MImage.Network; url: ""; path: "/nonexistent/a.png"; thumbnail: "img/thumb.png")"_s
        << QSize(200, 150) << grey << true;
}

void TestMImage::noPictureShowsTheErrorView()
{
    QFETCH(QString, body);
    QFETCH(QSize, size);
    QFETCH(QColor, fill);
    QFETCH(bool, icon);
    // The server answers this one successfully, so the failure comes from decoding and not from
    // the network as with the missing file. Both have to end in the same view.
    m_images->files->addFile(u"img/text.png"_s, "not a picture");

    QVERIFY(load(uR"(MImage { objectName: "image"; x: 10; y: 10; %1 })"_s.arg(body)));
    QQuickItem *image = item("image");
    QTRY_COMPARE(QSizeF(image->width(), image->height()), QSizeF(size));
    // QRect counts its bottom right corner as inside: for 200 x 150 at (10, 10) that is (209,
    // 159). One pixel inward must have the fill colour, and two pixels outward the white of the
    // window.
    const QRect box(10, 10, size.width(), size.height());
    QTRY_VERIFY(mimageColourNear(pixel(box.topLeft() + QPoint(1, 1)), fill));
    const QImage shot = m_scene.window()->grabWindow();
    QVERIFY(mimageColourNear(shot.pixelColor(box.bottomRight() - QPoint(1, 1)), fill));
    QVERIFY(mimageColourNear(shot.pixelColor(box.bottomRight() + QPoint(2, 2)), Qt::white));
    // The grey image-not-supported icon in the middle.
    const auto iconGrey = [](const QColor &colour) { return mimageColourNear(colour, QColor(u"#9E9E9E"_s)); };
    // A drawn icon may come a few frames late, so its presence is polled. Its absence is checked
    // once, after the replacement's colour has already been seen.
    if (icon)
        QTRY_VERIFY(somePixelNear(box.center(), iconGrey));
    else
        QVERIFY(!somePixelNear(box.center(), iconGrey));
    // Applies to the single row that gives a path; the rows with a missing or unreadable file do
    // reach the server.
    if (body.contains(u"path:"_s)) QCOMPARE(fileRequests(), 0);
}

void TestMImage::aLocalFileWinsOverThumbnailAndUrl()
{
    // The folder and its file are deleted when this goes out of scope, so it stays alive for the
    // whole test while the view reads from it.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"local.png"_s);
    QVERIFY(mimageSolid({64, 48}, Qt::green).save(file));

    QVERIFY(load(uR"(MImage { objectName: "image"; url: "img/full.png"; thumbnail: "img/thumb.png"
                              path: "%1"; imageWidth: 100; imageHeight: 100; loadedCallback: record })"_s.arg(file)));
    QTRY_COMPARE(sizes(), QStringList{u"64x48"_s});
    // Green at 64x48 matches neither the thumbnail nor the full picture, so the size and the
    // colour each show that the local file was used.
    QTRY_VERIFY(mimageColourNear(pixel({50, 50}), Qt::green));
    // No view of it has a network source, and nothing was fetched.
    const auto views = m_scene.window()->findChildren<CachedImage *>();
    QVERIFY(!views.isEmpty());
    for (const CachedImage *view : views)
        QVERIFY2(view->source().isEmpty() || view->source().isLocalFile(), qPrintable(view->source().toString()));
    QCOMPARE(fileRequests(), 0);
}

void TestMImage::fitAndCorners_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<QList<QColor>>("colours");

    // The 200 x 100 picture, red left and blue right, in a 100 x 100 box at (0, 0).
    const QColor red(Qt::red), blue(Qt::blue), white(Qt::white);
    // Cover keeps the picture at 200 x 100 and shows its columns 50 to 149, so the edge between
    // red and blue falls at x 50 of the box: x 30 is red and x 70 blue.
    QTest::newRow("cover: the middle of the picture, both halves")
        << u"fit: Image.PreserveAspectCrop"_s << QList<QPoint>{{2, 2}, {30, 97}, {70, 50}, {97, 97}}
        << QList<QColor>{red, red, blue, blue};
    // Contain gives 100 x 50 at y 25 to 74. The points at y 10 and y 90 therefore fall in the
    // white bands, and those at y 50 in the two halves.
    QTest::newRow("contain: the whole picture, white above and below")
        << u"fit: Image.PreserveAspectFit"_s << QList<QPoint>{{50, 10}, {10, 50}, {90, 50}, {50, 90}}
        << QList<QColor>{white, red, blue, white};
    // With a radius of 30, the arc of the first corner is centred on (30, 30). (1, 1) is about 41
    // away from there and so outside the arc, while (40, 1) is past the corner on the straight top
    // edge and stays red.
    QTest::newRow("rounded corners: the background shows in them")
        << u"fit: Image.PreserveAspectCrop; borderRadius: 30"_s
        << QList<QPoint>{{1, 1}, {98, 1}, {1, 98}, {98, 98}, {10, 50}, {40, 1}, {90, 50}}
        << QList<QColor>{white, white, white, white, red, red, blue};
}

void TestMImage::fitAndCorners()
{
    QFETCH(QString, fields);
    QFETCH(QList<QPoint>, points);
    QFETCH(QList<QColor>, colours);
    m_images->files->addFile(u"img/halves.png"_s, mimagePng(mimageHalves({200, 100})));

    QVERIFY(load(
        uR"(MImage { url: "img/halves.png"; imageWidth: 100; imageHeight: 100; loadedCallback: record; %1 })"_s.arg(
            fields)));
    QTRY_COMPARE(sizes(), QStringList{u"200x100"_s});
    // The callback can come before the frame that paints the picture. Waiting until the middle has
    // lost the placeholder colour makes the single grab below show the picture.
    QTRY_VERIFY(!mimageColourNear(pixel({50, 50}), QColor(u"#F5F5F5"_s)));
    const QImage shot = m_scene.window()->grabWindow();
    for (qsizetype i = 0; i < points.size(); ++i)
        QVERIFY2(
            mimageColourNear(shot.pixelColor(points[i]), colours[i]),
            qPrintable(u"(%1, %2): %3"_s.arg(points[i].x()).arg(points[i].y()).arg(shot.pixelColor(points[i]).name())));
}

void TestMImage::progressiveSwapsToTheFullPictureWithoutPlaceholder()
{
    // With the full picture held back, the thumbnail is certain to be shown and reported first;
    // otherwise the two could arrive in either order.
    m_images->files->hold(kFullKey);
    QVERIFY(load(uR"(MImage { objectName: "image"; mode: MImage.Progressive; url: "img/full.png"
                              thumbnail: "img/thumb.png"; imageWidth: 200; imageHeight: 150
                              loadedCallback: record })"_s));
    QTRY_COMPARE(sizes(), QStringList{u"40x30"_s});
    QTRY_VERIFY(mimageColourNear(pixel({100, 75}), Qt::blue));
    QTRY_COMPARE(m_images->files->getCount(kFullKey), 1);

    // Watched from the moment the thumbnail is up, so the list covers just the swap. A Loading
    // entry in it would mean that the visible item was emptied before the new picture was ready.
    auto *shown = m_scene.window()->findChild<CachedImage *>(u"mimagePicture"_s);
    QVERIFY(shown);
    QList<CachedImage::Status> statuses;
    connect(shown, &CachedImage::statusChanged, this, [&] { statuses.append(shown->status()); });

    m_images->files->release(kFullKey);
    QTRY_COMPARE(sizes(), (QStringList{u"40x30"_s, u"400x300"_s}));
    QTRY_VERIFY(mimageColourNear(pixel({100, 75}), Qt::red));
    // The full picture was decoded before it replaced the thumbnail: no loading state in between.
    QVERIFY2(!statuses.contains(CachedImage::Loading), qPrintable(QString::number(statuses.size())));
    QCOMPARE(m_images->files->getCount(kThumbKey), 1);
    QCOMPARE(m_images->files->getCount(kFullKey), 1);

    // Another picture: the thumbnail again at once, and the new full picture fetched.
    m_images->files->hold(kOtherFullKey);
    // The thumbnail is unchanged, yet it is shown and reported a second time for the new url. It
    // comes from the cache, so its request count below stays at 1.
    item("image")->setProperty("url", u"img/other.png"_s);
    QTRY_VERIFY(mimageColourNear(pixel({100, 75}), Qt::blue));
    QTRY_COMPARE(m_images->files->getCount(kOtherFullKey), 1);
    m_images->files->release(kOtherFullKey);
    QTRY_VERIFY(mimageColourNear(pixel({100, 75}), Qt::green));
    QCOMPARE(sizes(), (QStringList{u"40x30"_s, u"400x300"_s, u"40x30"_s, u"300x200"_s}));
    QCOMPARE(m_images->files->getCount(kThumbKey), 1);
}

void TestMImage::progressiveKeepsTheThumbnailWhenTheFullPictureFails()
{
    // The limit of 100 is far above the one request expected, so a retry would fail as well and
    // not quietly bring the picture. The count of 1 further down would reveal it.
    m_images->files->addFile(u"img/broken.png"_s, mimagePng(mimageSolid({400, 300}, Qt::red)), {.failFirst = 100});
    QVERIFY(load(uR"(MImage { mode: MImage.Progressive; url: "img/broken.png"; thumbnail: "img/thumb.png"
                              imageWidth: 200; imageHeight: 150; loadedCallback: record })"_s));
    QTRY_COMPARE(sizes(), QStringList{u"40x30"_s});
    auto *preloader = m_scene.window()->findChild<CachedImage *>(u"mimagePreloader"_s);
    QVERIFY(preloader);
    // Waits until the failure is known. Without this, the thumbnail checks below could pass while
    // the full picture was still loading, and would prove nothing about a failure.
    QTRY_COMPARE(preloader->status(), CachedImage::Error);
    QCOMPARE(m_images->files->getCount(u"img/broken.png"_s), 1);

    QVERIFY(mimageColourNear(pixel({100, 75}), Qt::blue));
    QCOMPARE(sizes(), QStringList{u"40x30"_s});
}

void TestMImage::progressiveDropsALateFullPictureOfAnOldUrl()
{
    m_images->files->hold(kFullKey);
    m_images->files->hold(kOtherFullKey);
    QVERIFY(load(uR"(MImage { objectName: "image"; mode: MImage.Progressive; url: "img/full.png"
                              thumbnail: "img/thumb.png"; imageWidth: 200; imageHeight: 150
                              loadedCallback: record })"_s));
    QTRY_COMPARE(sizes(), QStringList{u"40x30"_s});
    QTRY_COMPARE(m_images->files->getCount(kFullKey), 1);

    // The picture changes while the old full picture is still on its way.
    item("image")->setProperty("url", u"img/other.png"_s);
    // Shows that the new url has taken effect in the view. Releasing the old answer before that
    // would test an ordinary load and not a late one.
    QTRY_COMPARE(m_images->files->getCount(kOtherFullKey), 1);

    // The old answer arrives (and is decoded into the cache) first: nothing changes.
    m_images->files->release(kFullKey);
    ImageLoader *loader = ImageLoader::of(m_scene.engine());
    // The sign that the late answer has been received and decoded. Only after that does an
    // unchanged thumbnail show that the old picture was dropped and is not simply still on its
    // way.
    QTRY_VERIFY(!loader->cached(m_images->files->url(kFullKey)).isNull());
    QVERIFY(mimageColourNear(pixel({100, 75}), Qt::blue));
    QCOMPARE(sizes(), QStringList{u"40x30"_s});

    m_images->files->release(kOtherFullKey);
    QTRY_COMPARE(sizes(), (QStringList{u"40x30"_s, u"300x200"_s}));
    QTRY_VERIFY(mimageColourNear(pixel({100, 75}), Qt::green));
}

// A view given another picture, as a recycled list row is: a picture held in
// memory takes the old one's place at once, with no empty box or loading state
// in between; a progressive view whose full picture is held shows it without
// its thumbnail first (the thumbnail's size would be recorded for the row).
void TestMImage::aRecycledViewShowsHeldPicturesWithoutAnEmptyBox()
{
    // Pictures of this test alone: the engine's memory cache outlives a test,
    // and another test's server may have had the same address.
    const QString full = u"img/recycled-full.png"_s, other = u"img/recycled-other.png"_s;
    m_images->files->addFile(full, mimagePng(mimageSolid({400, 300}, Qt::red)));
    m_images->files->addFile(other, mimagePng(mimageSolid({300, 200}, Qt::green)));
    m_images->files->addFile(u"img/recycled-thumb.png"_s, mimagePng(mimageSolid({40, 30}, Qt::blue)));
    // The thumbnail first, as a slower full picture comes: on a loaded machine
    // the full one could come first, and then no thumbnail is shown at all.
    m_images->files->hold(full);
    QVERIFY(load(uR"(MImage { objectName: "image"; mode: MImage.Progressive; url: "img/recycled-full.png"
                              thumbnail: "img/recycled-thumb.png"; imageWidth: 200; imageHeight: 150
                              loadedCallback: record })"_s));
    QTRY_COMPARE(sizes(), QStringList{u"40x30"_s});
    m_images->files->release(full);
    QTRY_COMPARE(sizes(), (QStringList{u"40x30"_s, u"400x300"_s}));
    QTRY_VERIFY(mimageColourNear(pixel({100, 75}), Qt::red));
    item("image")->setProperty("url", other);
    // The other picture is not in memory yet, so this change still goes through the thumbnail and
    // adds two entries. Afterwards both full pictures are held, which the second half of the test
    // builds on.
    QTRY_COMPARE(sizes(), (QStringList{u"40x30"_s, u"400x300"_s, u"40x30"_s, u"300x200"_s}));
    QTRY_VERIFY(mimageColourNear(pixel({100, 75}), Qt::green));

    auto *shown = m_scene.window()->findChild<CachedImage *>(u"mimagePicture"_s);
    QVERIFY(shown);
    QList<qreal> widths;
    QList<CachedImage::Status> statuses;
    connect(shown, &QQuickItem::implicitWidthChanged, this, [&] { widths.append(shown->implicitWidth()); });
    connect(shown, &CachedImage::statusChanged, this, [&] { statuses.append(shown->status()); });
    // Both full pictures are held now: each comes back at once, and alone.
    item("image")->setProperty("url", full);
    // Compared at once and without polling: setting the url has to show a held picture before
    // setProperty returns. One entry is added and no thumbnail, hence five here and six after the
    // next change.
    QCOMPARE(sizes(), (QStringList{u"40x30"_s, u"400x300"_s, u"40x30"_s, u"300x200"_s, u"400x300"_s}));
    item("image")->setProperty("url", other);
    QCOMPARE(sizes().size(), 6);
    QCOMPARE(sizes().constLast(), u"300x200"_s);
    // The width goes from 300 to 400 and back to 300, two changes in all. An emptied view would
    // add a 0 in between, and a thumbnail a 40.
    QCOMPARE(widths, (QList<qreal>{400, 300}));
    QVERIFY(statuses.isEmpty());
    QTRY_VERIFY(mimageColourNear(pixel({100, 75}), Qt::green));
    QCOMPARE(m_images->files->getCount(full), 1);
    QCOMPARE(m_images->files->getCount(other), 1);
}

void TestMImage::aPictureIsFetchedOnceAcrossViewsAndEngines()
{
    // This view writes the path with a leading slash and the first one without. Both resolve to
    // one address, so they have to share a single cache entry.
    const QString body = twoViewsOfTheFullPicture(u"url: \"/img/full.png\""_s);
    // The second view in the same window: from memory.
    QVERIFY(showBothViews(body));
    // x 250 lies in the second view, which covers 200 to 299.
    QTRY_VERIFY(mimageColourNear(pixel({250, 50}), Qt::red));
    QCOMPARE(m_images->files->getCount(kFullKey), 1);

    // A new engine, a new network access, nothing in memory: from the disk cache.
    QVERIFY(!QDir(m_images->network->cacheFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    QVERIFY(load(body));
    QTRY_COMPARE(sizes().size(), 1);
    QTRY_VERIFY(mimageColourNear(pixel({50, 50}), Qt::red));
    QCOMPARE(m_images->files->getCount(kFullKey), 1);
}

void TestMImage::cacheOffFetchesEveryTime()
{
    // The picture is in memory and on disk once the first view shows; a view with the cache off fetches it anyway.
    QVERIFY(showBothViews(twoViewsOfTheFullPicture(u"url: \"img/full.png\"; cache: false"_s)));
    QCOMPARE(m_images->files->getCount(kFullKey), 2);
    const auto requests = m_images->session.server.requestsTo(u"/im/v1/file/img/full.png"_s);
    // Without these headers the server cannot answer "not modified", so the picture is transferred
    // again in full and not just confirmed.
    QVERIFY(!requests.last().hasHeader("If-None-Match") && !requests.last().hasHeader("If-Modified-Since"));

    // Also in a new engine, whose disk cache holds the picture.
    QVERIFY(load(uR"(MImage { url: "img/full.png"; cache: false; loadedCallback: record })"_s));
    QTRY_COMPARE(sizes().size(), 1);
    QCOMPARE(m_images->files->getCount(kFullKey), 3);
}

void TestMImage::decodeSizes_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("decoded");

    // The scale is the larger of the two ratios, so the decoded picture still covers the box: 534
    // / 3840 is slightly more than 300 / 2160, and 2160 at that scale is 300.4, rounded to 300.
    QTest::newRow("the photo in its bubble") << QSize(3840, 2160) << QSize(534, 300) << QSize(534, 300);
    QTest::newRow("the photo in its bubble at pixel ratio 2")
        << QSize(3840, 2160) << QSize(1067, 600) << QSize(1067, 600);
    // The ratios are 80 / 4000 = 0.02 and 300 / 1000 = 0.3. The larger one gives 1200 x 300, much
    // wider than the box, because the sides are cropped when it is painted. The next row is the
    // same case turned.
    QTest::newRow("a wide picture covers a tall box: its height sets the scale")
        << QSize(4000, 1000) << QSize(80, 300) << QSize(1200, 300);
    QTest::newRow("a tall picture covers a wide box: its width sets the scale")
        << QSize(1000, 4000) << QSize(600, 150) << QSize(600, 2400);
    // The ratio would be 6 here. It is held at 1, since enlarging while decoding would cost memory
    // and add no detail.
    QTest::newRow("never scaled up") << QSize(100, 100) << QSize(600, 300) << QSize(100, 100);
    QTest::newRow("no box: the whole picture") << QSize(3840, 2160) << QSize() << QSize(3840, 2160);
}

void TestMImage::decodeSizes()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, box);
    QFETCH(QSize, decoded);

    QCOMPARE(ImageLoader::decodeSize(picture, box), decoded);
}

void TestMImage::aLargePictureIsHeldAtItsBoxAndDecodedOnceForTwoViews()
{
    const QString photoKey = u"img/photo.jpg"_s;
    QByteArray jpeg;
    {
        // The inner block closes the buffer before the bytes are handed to the server. Two flat
        // colours compress well even at 3840 x 2160, and JPEG barely shifts them away from the
        // edge in the middle.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(mimageHalves({3840, 2160}).save(&buffer, "JPEG", 70));
    }
    m_images->files->addFile(photoKey, jpeg);
    // Two bubbles of the photo at 160 × 90 on a screen of pixel ratio 1.5: each asks for 240 × 135 pixels.
    QVERIFY(load(uR"(
        Row {
            MImage { mode: MImage.WithFallback; url: "img/photo.jpg"; imageWidth: 160; imageHeight: 90
                     sourceSize: Qt.size(240, 135); loadedCallback: record }
            MImage { mode: MImage.WithFallback; url: "img/photo.jpg"; imageWidth: 160; imageHeight: 90
                     sourceSize: Qt.size(240, 135); loadedCallback: record }
        })"_s));
    // The callback reports the size of the picture itself and not the decoded one, so a layout
    // based on it does not depend on how far the picture was reduced.
    QTRY_COMPARE(sizes(), (QStringList{u"3840x2160"_s, u"3840x2160"_s}));
    QCOMPARE(m_images->files->getCount(photoKey), 1);

    const QList<CachedImage *> pictures = m_scene.window()->findChildren<CachedImage *>(u"mimagePicture"_s);
    QCOMPARE(pictures.size(), 2);
    for (const CachedImage *picture : pictures) {
        QCOMPARE(picture->pictureSize(), QSize(3840, 2160));
        QVERIFY2(picture->decodedSize().width() <= 240 && picture->decodedSize().height() <= 135,
                 qPrintable(u"%1x%2"_s.arg(picture->decodedSize().width()).arg(picture->decodedSize().height())));
    }
    // One decode for both: they paint the very pixels the memory holds at that size, and nothing whole.
    ImageLoader *loader = ImageLoader::of(m_scene.engine());
    const QUrl photoUrl = m_images->files->url(photoKey);
    // Images that share the same pixels have the same cacheKey, while a second decode would get
    // its own. Comparing keys therefore tells one shared decode from two equal ones. A null image
    // has the key 0, which the next check rules out.
    const qint64 held = loader->cached(photoUrl, QSize(240, 135)).image.cacheKey();
    QVERIFY(held != 0);
    QCOMPARE(pictures.at(0)->heldPicture().cacheKey(), held);
    QCOMPARE(pictures.at(1)->heldPicture().cacheKey(), held);
    // Asked without a box, the loader looks for the picture at full size. Null means that the
    // whole photo, about 33 MB at four bytes a pixel, was not kept beside the small copy.
    QVERIFY(loader->cached(photoUrl).isNull());
    // Still cropped as the whole picture would be: red on the left, blue on the right.
    QTRY_VERIFY(mimageColourNear(pixel({20, 45}), Qt::red));
    QVERIFY(mimageColourNear(pixel({140, 45}), Qt::blue));
}

void TestMImage::aLocalPictureTurnedUprightIsDecodedForItsBox()
{
    // A camera picture stored 400 × 200 and marked to be turned a quarter: upright it is 200 × 400.
    QTemporaryDir folder;
    const QString path = folder.filePath(u"turned.jpg"_s);
    {
        QImageWriter writer(path, "jpeg");
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        QVERIFY(writer.write(mimageSolid({400, 200}, Qt::red)));
    }
    QVERIFY(load(uR"(MImage { mode: MImage.WithFallback; path: "%1"; imageWidth: 50; imageHeight: 100
                              sourceSize: Qt.size(50, 100); loadedCallback: record })"_s.arg(path)));
    QTRY_COMPARE(sizes(), QStringList{u"200x400"_s});
    auto *picture = m_scene.window()->findChild<CachedImage *>(u"mimagePicture"_s);
    // Upright, 200 x 400 fits the box at a scale of 0.25. Had the stored 400 x 200 been measured
    // instead, the scale would be 0.5 and the upright result 100 x 200.
    QCOMPARE(picture->decodedSize(), QSize(50, 100));
}

void TestMImage::viewsOfOnePictureAtTwoSizesShareOneDownload()
{
    // Both views ask while the answer is held back: one request, then a decode for each size.
    m_images->files->hold(kFullKey);
    QVERIFY(load(uR"(
        Row {
            MImage { url: "img/full.png"; imageWidth: 100; imageHeight: 75; sourceSize: Qt.size(100, 75)
                     loadedCallback: record }
            MImage { url: "img/full.png"; imageWidth: 200; imageHeight: 150; sourceSize: Qt.size(200, 150)
                     loadedCallback: record }
        })"_s));
    QTRY_COMPARE(m_images->files->getCount(kFullKey), 1);
    // Gives a second request time to reach the server, if one were sent. Releasing right after the
    // first could serve both views before the count had a chance to show it.
    QTest::qWait(100);
    m_images->files->release(kFullKey);
    QTRY_COMPARE(sizes(), (QStringList{u"400x300"_s, u"400x300"_s}));
    QCOMPARE(m_images->files->getCount(kFullKey), 1);

    QList<QSize> decoded;
    for (const CachedImage *picture : m_scene.window()->findChildren<CachedImage *>(u"mimagePicture"_s))
        decoded.append(picture->decodedSize());
    // The order in which findChildren lists the views is not what is tested, so the sizes are
    // sorted by width before they are compared.
    std::sort(decoded.begin(), decoded.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    QCOMPARE(decoded, (QList<QSize>{QSize(100, 75), QSize(200, 150)}));
}

void TestMImage::memoryBudgets_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<qint64>("budget");

    // Four bytes a pixel and four screens: 1920 x 1080 x 16 = 33,177,600 bytes. The same sum for
    // 1024 x 768 falls below the floor and for 7680 x 4320 above the ceiling, which is what the
    // next two rows rely on.
    QTest::newRow("full HD: four screens of pixels") << QSize(1920, 1080) << qint64(1920 * 1080 * 4 * 4);
    QTest::newRow("a small screen: the floor") << QSize(1024, 768) << ImageLoader::kMinMemoryBudgetBytes;
    QTest::newRow("4K at pixel ratio 2: the ceiling") << QSize(7680, 4320) << ImageLoader::kMaxMemoryBudgetBytes;
    // An empty size would multiply to 0 and end at the floor; a missing screen is a case of its
    // own and gets the ceiling.
    QTest::newRow("no screen: the ceiling") << QSize() << ImageLoader::kMaxMemoryBudgetBytes;
}

void TestMImage::memoryBudgets()
{
    QFETCH(QSize, screen);
    QFETCH(qint64, budget);

    QCOMPARE(ImageLoader::memoryBudgetFor(screen), budget);
}

void TestMImage::heldPicturesStayWithinTheBudgetAndComeBackFromDisk()
{
    // Six pictures of 400 × 300 shown at 200 × 150: about 118 KiB each once decoded.
    QStringList keys;
    for (int i = 0; i < 6; ++i) {
        keys.append(u"img/budget%1.png"_s.arg(i));
        m_images->files->addFile(keys.last(), mimagePng(mimageSolid({400, 300}, QColor::fromHsv(i * 60, 200, 200))));
    }
    // Raising `shown` by one gives one more row its url. The rows beyond it have an empty url and
    // report nothing, so the number of recorded sizes equals the number of pictures shown so far.
    QVERIFY(load(uR"(
        Item {
            objectName: "pictures"
            property int shown: 0
            Repeater {
                model: 6
                MImage { url: index < parent.shown ? "img/budget" + index + ".png" : ""
                         imageWidth: 200; imageHeight: 150; sourceSize: Qt.size(200, 150)
                         loadedCallback: window.record }
            }
            Loader {
                active: window.showSecond
                sourceComponent: MImage { url: "img/budget0.png"; imageWidth: 200; imageHeight: 150
                                          sourceSize: Qt.size(200, 150); loadedCallback: window.record }
            }
        })"_s));
    ImageLoader *loader = ImageLoader::of(m_scene.engine());
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The default budget is checked before it is replaced. It is worked out from physical pixels,
    // hence the screen size times the pixel ratio.
    QCOMPARE(loader->memoryBudget(), ImageLoader::memoryBudgetFor(screen->size() * screen->devicePixelRatio()));
    // One decoded picture takes 200 x 150 x 4 = 120,000 bytes and the budget is 409,600. Three fit
    // with 360,000, a fourth would make 480,000, so showing six has to push out earlier ones.
    constexpr qint64 budget = 400 * 1024;
    loader->setMemoryBudget(budget);

    // One after the other, as a list scrolls them in.
    QQuickItem *pictures = item("pictures");
    for (int i = 1; i <= keys.size(); ++i) {
        pictures->setProperty("shown", i);
        // Waits for each picture before the next is shown, which fixes the order they enter memory
        // in. The checks on the first and last keys below depend on that order.
        QTRY_COMPARE(sizes().size(), i);
    }
    QVERIFY2(loader->heldBytes() <= budget, qPrintable(QString::number(loader->heldBytes())));
    const QSize box(200, 150);
    // The newest picture is still held and the oldest is gone. The box is passed because the
    // pictures were decoded for that size and are looked up by it.
    QVERIFY(!loader->cached(m_images->files->url(keys.last()), box).image.isNull());
    QVERIFY(loader->cached(m_images->files->url(keys.first()), box).image.isNull());

    // The first picture in a new view: decoded anew from the disk cache, not fetched.
    m_scene.window()->setProperty("showSecond", true);
    QTRY_COMPARE(sizes().size(), keys.size() + 1);
    // Each picture was requested once over the whole test, the first one included although it has
    // just been shown again after leaving memory.
    for (const QString &key : std::as_const(keys))
        QCOMPARE(m_images->files->getCount(key), 1);
    QVERIFY(loader->heldBytes() <= budget);
}

void TestMImage::rowPicturesAreDecodedAtTheirShownSize_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("decoded");

    // Covering the square: the 400 × 300 picture.
    QTest::newRow("a sender's avatar of 36")
        << uR"(AvatarView { avatar: "img/full.png"; name: "Li Lei"; width: 36; height: 36 })"_s << kFullKey
        << QSize(400, 300) << QSize(48, 36);
    QTest::newRow("an unsized avatar: its implicit 40") << uR"(AvatarView { avatar: "img/full.png"; name: "Li Lei" })"_s
                                                        << kFullKey << QSize(400, 300) << QSize(53, 40);
    // Covering the largest face a video message shows, 600 × 300.
    QTest::newRow("a video's thumbnail") << uR"(VideoMessageWidget { thumbnail: "img/wide.png"; duration: 12 })"_s
                                         << u"img/wide.png"_s << QSize(1920, 1080) << QSize(600, 338);
}

void TestMImage::rowPicturesAreDecodedAtTheirShownSize()
{
    QFETCH(QString, view);
    QFETCH(QString, key);
    QFETCH(QSize, picture);
    QFETCH(QSize, decoded);

    m_images->files->addFile(u"img/wide.png"_s, mimagePng(mimageSolid({1920, 1080}, Qt::red)));
    QVERIFY(load(view));
    CachedImage *shown = nullptr;
    // The lookup is repeated on each try because the picture item may be created after the scene
    // has loaded. The && keeps status() from being called while it is still null.
    QTRY_VERIFY((shown = m_scene.window()->findChild<CachedImage *>(u"mimagePicture"_s)) &&
                shown->status() == CachedImage::Ready);
    QCOMPARE(shown->pictureSize(), picture);
    QCOMPARE(shown->decodedSize(), decoded);
    QCOMPARE(m_images->files->getCount(key), 1);
}

void TestMImage::imageView_data()
{
    QTest::addColumn<QString>("thumbnail");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("fetches");

    // Without a thumbnail the square is still painted, and the server must not be asked for
    // anything; with one, exactly one request is expected.
    QTest::newRow("no thumbnail: a black square") << QString() << QColor(Qt::black) << 0;
    QTest::newRow("a thumbnail at the square's size") << u"/img/thumb.png"_s << QColor(Qt::blue) << 1;
}

void TestMImage::imageView()
{
    QFETCH(QString, thumbnail);
    QFETCH(QColor, colour);
    QFETCH(int, fetches);

    QVERIFY(load(uR"(ImageView { objectName: "preview"; x: 10; y: 10; width: 36; height: 36; thumbnail: "%1" })"_s.arg(
        thumbnail)));
    QTRY_VERIFY(mimageColourNear(pixel({11, 11}), colour));
    const QImage shot = m_scene.window()->grabWindow();
    // The square covers 10 to 45 in both directions, so (44, 44) is inside at the far corner,
    // while (47, 47) and (9, 9) are just outside and must stay white.
    QVERIFY(mimageColourNear(shot.pixelColor(44, 44), colour));
    QVERIFY(mimageColourNear(shot.pixelColor(47, 47), Qt::white));
    QVERIFY(mimageColourNear(shot.pixelColor(9, 9), Qt::white));
    QCOMPARE(fileRequests(), fetches);
}

// The class uses Q_OBJECT and is declared in a source file, so its generated moc code has to be
// included here, after the class, for its slots to be found and run.
BREVANT_TEST_MAIN(TestMImage)
#include "tst_mimage.moc"
