/*
 * Checks a watermark overlay at three levels: the tile grid as pure numbers, the pixels it paints
 * onto an image, and its behaviour in a live window above a page. Before each test, init() starts
 * a fresh fake server holding a red and a blue picture, and overlays fetch their images from it
 * through the fixture's API object. That makes the server's request list the proof of what was
 * fetched. Overlays are locals of the tests, so they are gone before cleanup() destroys the API
 * object they were given.
 */
#include "../core/models/json_literal.h"
#include "core/models/client_config.h"
#include "core/services/client_config_service.h"
#include "fake_client_config_routes.h"
#include "qml_scene.h"
#include "run_task.h"
#include "session_fixture.h"
#include "shared/widgets/watermark_overlay.h"
#include "test_registry.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const auto kRedPath = u"wm/red.png"_s;
const auto kBluePath = u"wm/blue.png"_s;
// A fixed directory outside the build tree; the picture saved there is for looking at and is not
// compared with anything.
const auto kScreenshotDir = u"/tmp/brevant-watermark"_s;

// The server file a path below "/im/v1/file/" is stored at.
QString filePath(const QString &path)
{
    return u"/im/v1/file/"_s + path;
}

QImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// What the overlay paints on a transparent canvas of its size.
QImage painted(WatermarkOverlay &overlay)
{
    // Premultiplied is the format QPainter blends in directly. Callers that read colours convert
    // to plain ARGB32 first; for counting ink this makes no difference, since alpha is the same in
    // both.
    QImage canvas(overlay.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    overlay.paint(&painter);
    // Ends painting before the image is handed out, so no painter is still active on it.
    painter.end();
    return canvas;
}

int inkedPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Reading a line as QRgb values is valid for 32-bit formats only, so callers must pass one
        // of the ARGB32 kinds.
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(line[x]) != 0;
    }
    return count;
}

// A point of a tile given in the tile's own turned frame (origin at its centre).
QPoint inTile(QPointF centre, qreal x, qreal y)
{
    // The offset is turned first and then added to the centre. Turning the sum instead would swing
    // the point around the canvas origin. The y axis points down, so a negative y is towards the
    // top of the tile.
    QTransform turn;
    turn.rotate(WatermarkOverlay::kAngleDegrees);
    return (centre + turn.map(QPointF(x, y))).toPoint();
}

bool fuzzyEqual(QPointF a, QPointF b)
{
    // The expected centres are written with four decimals, so an exact comparison would fail on
    // the digits left out.
    return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01;
}

// UTF-8, as a char literal is read.
const char kWatermarkScene[] = R"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    width: 800
    height: 600
    visible: true
    color: "white"

    property var watermark
    property int clicks: 0
    property int hovers: 0
    property alias overlay: overlay
    property alias input: input

    // Some page content under the watermark.
    Column {
        x: 40; y: 40; spacing: 16
        Text { text: "项目周报 · Weekly report"; font.pixelSize: 28; font.bold: true }
        Rectangle {
            width: 720; height: 220; radius: 8; color: "#eef3fb"; border.color: "#c8d4e6"
            Text { x: 16; y: 16; width: 688; wrapMode: Text.Wrap; font.pixelSize: 16
                   text: "本周完成客户拜访 12 次，新增线索 5 条。下周计划推进两项商机并完成季度复盘。" }
        }
        Rectangle {
            width: 160; height: 44; radius: 6; color: "#007CEA"
            Text { anchors.centerIn: parent; text: "提交"; color: "white"; font.pixelSize: 16 }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                onClicked: clicks++
                onEntered: hovers++
            }
        }
        TextInput { id: input; width: 300; focus: true; font.pixelSize: 16 }
    }

    // As the root view places it: over everything, only when the site turns it on.
    WatermarkOverlay {
        id: overlay
        anchors.fill: parent
        visible: watermark ? watermark.enabled : false
        text: "李雷 13800138000"
        fontSize: watermark ? watermark.fontSize : 14
        gap: watermark ? watermark.gap : 120
        imageUrl: watermark ? watermark.imageUrl : ""
        imageSize: watermark ? watermark.imageSize : 80
        showText: watermark ? watermark.showText : true
        color: "#14000000"
    }
}
)";
} // namespace

// The watermark: where its tiles go, when it draws nothing, when it fetches its
// image, how the image and the text sit in a tile, and that every input passes
// through it to the page below.
class TestWatermarkOverlay : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init() and cleanup() around every test and around every data row, so request
    // counts start from zero each time.
    void init();
    void cleanup();

    void tiling_data();
    void tiling();
    void drawsNothing_data();
    void drawsNothing();
    void imageStretchedToItsSquareAboveTheText();
    void imageFetchedOnlyWhenItsUrlChanges();
    void aFailedImageLeavesTheText();
    void inputPassesThroughToThePageBelow();
    void followsTheClientConfiguration();

private:
    // Counts the requests the fake server has received for a picture in this test so far.
    int fetches(const QString &path) const { return int(m_fixture->server.requestsTo(filePath(path)).size()); }
    std::unique_ptr<WatermarkOverlay> textOverlay(QSizeF size);

    std::unique_ptr<SessionFixture> m_fixture;
};

void TestWatermarkOverlay::init()
{
    m_fixture = std::make_unique<SessionFixture>();
    QVERIFY(m_fixture->start());
    // Twice as wide as it is high, so stretching it to a square can be told from a fit that keeps
    // its proportions.
    m_fixture->server.on(u"GET"_s, filePath(kRedPath), FakeClientConfigRoutes::png(solid({200, 100}, Qt::red)));
    m_fixture->server.on(u"GET"_s, filePath(kBluePath), FakeClientConfigRoutes::png(solid({50, 50}, Qt::blue)));
}

void TestWatermarkOverlay::cleanup()
{
    m_fixture.reset();
}

// Gives an overlay that draws text and can fetch images. Font size, gap and image size keep the
// class defaults unless a test sets them. The overlay is handed a pointer to the fixture's API
// object and must not outlive it.
std::unique_ptr<WatermarkOverlay> TestWatermarkOverlay::textOverlay(QSizeF size)
{
    auto overlay = std::make_unique<WatermarkOverlay>();
    overlay->setApiService(&m_fixture->api);
    overlay->setSize(size);
    overlay->setText(u"李雷 13800138000"_s);
    overlay->setColor(Qt::black);
    return overlay;
}

// For a tile w wide and h high, the step is w × cos 30° + h × sin 30° + gap across and w × sin 30°
// + h × cos 30° + gap down. With 100x20 and gap 120 that is 86.6025 + 10 + 120 = 216.6025 across.
// Columns are the canvas width divided by the step, rounded up: 800 / 216.6 = 3.7, so 4.
void TestWatermarkOverlay::tiling_data()
{
    QTest::addColumn<QSizeF>("canvas");
    QTest::addColumn<QSizeF>("text");
    QTest::addColumn<qreal>("image");
    QTest::addColumn<qreal>("gap");
    QTest::addColumn<QSizeF>("step");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QPointF>("first");
    QTest::addColumn<QPointF>("last");

    // Steps are the bounding box of the tile turned by 30° plus the gap.
    QTest::newRow("text only: 800x600, text 100x20, gap 120")
        << QSizeF(800, 600) << QSizeF(100, 20) << 0.0 << 120.0 << QSizeF(216.6025, 187.3205) << 4 << 4
        << QPointF(-108.3013, -93.6603) << QPointF(758.1089, 655.6218);
    // The tile is as wide as the wider of image and text, and as high as both together: max(80,
    // 100) by 80 + 20.
    QTest::newRow("image 80 above text 100x20: tile 100x100")
        << QSizeF(800, 600) << QSizeF(100, 20) << 80.0 << 120.0 << QSizeF(256.6025, 256.6025) << 4 << 3
        << QPointF(-128.3013, -128.3013) << QPointF(898.1089, 641.5064);
    QTest::newRow("image only 80") << QSizeF(800, 600) << QSizeF(0, 0) << 80.0 << 120.0 << QSizeF(229.2820, 229.2820)
                                   << 4 << 3 << QPointF(-114.6410, -114.6410) << QPointF(802.4871, 573.2051);
    QTest::newRow("text wider than the image sets the width")
        << QSizeF(800, 600) << QSizeF(300, 20) << 80.0 << 120.0 << QSizeF(429.8076, 356.6025) << 2 << 2
        << QPointF(-214.9038, -178.3013) << QPointF(644.7114, 534.9038);
    // Rounding up gives one column and one row, hence 2 × 2 centres. They sit half a step to each
    // side of the origin, so tiles reaching in from outside are still drawn.
    QTest::newRow("a 1x1 window still gets the corner tiles")
        << QSizeF(1, 1) << QSizeF(100, 20) << 0.0 << 120.0 << QSizeF(216.6025, 187.3205) << 1 << 1
        << QPointF(-108.3013, -93.6603) << QPointF(108.3013, 93.6603);
    QTest::newRow("small text, smallest gap, large window")
        << QSizeF(1280, 800) << QSizeF(10, 14) << 0.0 << 20.0 << QSizeF(35.6603, 37.1244) << 36 << 22
        << QPointF(-17.8301, -18.5622) << QPointF(1265.9390, 798.1736);
}

// The grid function is static and takes the text size as a parameter, so the numbers do not depend
// on the fonts of the machine.
void TestWatermarkOverlay::tiling()
{
    QFETCH(QSizeF, canvas);
    QFETCH(QSizeF, text);
    QFETCH(qreal, image);
    QFETCH(qreal, gap);
    QFETCH(QSizeF, step);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QPointF, first);
    QFETCH(QPointF, last);

    const auto grid = WatermarkOverlay::tiling(canvas, text, image, gap);
    QVERIFY(grid);
    QVERIFY2(std::abs(grid->stepX - step.width()) < 0.001, qPrintable(QString::number(grid->stepX)));
    QVERIFY2(std::abs(grid->stepY - step.height()) < 0.001, qPrintable(QString::number(grid->stepY)));
    QCOMPARE(grid->columns, columns);
    QCOMPARE(grid->rows, rows);
    const QList<QPointF> centres = grid->centres();
    // There is one more centre than columns and rows in each direction, because the first lies
    // half a step before the canvas edge. With 4 columns and 4 rows that makes 25.
    QCOMPARE(centres.size(), (columns + 1) * (rows + 1));
    QVERIFY2(fuzzyEqual(centres.first(), first),
             qPrintable(u"%1,%2"_s.arg(centres.first().x()).arg(centres.first().y())));
    QVERIFY2(fuzzyEqual(centres.last(), last), qPrintable(u"%1,%2"_s.arg(centres.last().x()).arg(centres.last().y())));
    // Row by row: the second centre is one step to the right of the first.
    QVERIFY(fuzzyEqual(centres.at(1), first + QPointF(grid->stepX, 0)));
    // Each row holds columns + 1 centres, so this index is the first centre of the second row,
    // straight below the first.
    QVERIFY(fuzzyEqual(centres.at(columns + 1), first + QPointF(0, grid->stepY)));
}

// The first row does draw. Without it, an overlay that never painted would pass the others.
void TestWatermarkOverlay::drawsNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("showText");
    QTest::addColumn<qreal>("fontSize");
    QTest::addColumn<qreal>("gap");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("draws");

    const QString name = u"李雷 13800138000"_s;
    QTest::newRow("control: text and a gap draw") << name << true << 14.0 << 120.0 << QSizeF(400, 300) << true;
    QTest::newRow("gap 0") << name << true << 14.0 << 0.0 << QSizeF(400, 300) << false;
    QTest::newRow("gap below 0") << name << true << 14.0 << -10.0 << QSizeF(400, 300) << false;
    // A NaN compares false with everything, so a check written as gap <= 0 would let it through
    // and the step would become NaN too.
    QTest::newRow("gap not a number") << name << true << 14.0 << qQNaN() << QSizeF(400, 300) << false;
    QTest::newRow("text off, no image") << name << false << 14.0 << 120.0 << QSizeF(400, 300) << false;
    QTest::newRow("blank text, no image") << u"  "_s << true << 14.0 << 120.0 << QSizeF(400, 300) << false;
    QTest::newRow("font size 0") << name << true << 0.0 << 120.0 << QSizeF(400, 300) << false;
    QTest::newRow("no width") << name << true << 14.0 << 120.0 << QSizeF(0, 300) << false;
}

void TestWatermarkOverlay::drawsNothing()
{
    QFETCH(QString, text);
    QFETCH(bool, showText);
    QFETCH(qreal, fontSize);
    QFETCH(qreal, gap);
    QFETCH(QSizeF, size);
    QFETCH(bool, draws);

    auto overlay = textOverlay(QSizeF(400, 300));
    overlay->setText(text);
    overlay->setShowText(showText);
    overlay->setFontSize(fontSize);
    overlay->setGap(gap);
    // Painted on a canvas of the test's size even when the item has none.
    QImage canvas(QSize(400, 300), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    // The size is set last and may be empty, while the canvas keeps its 400x300. An empty result
    // therefore comes from the overlay and not from a canvas without pixels.
    overlay->setSize(size);
    QPainter painter(&canvas);
    overlay->paint(&painter);
    painter.end();
    QCOMPARE(inkedPixels(canvas) > 0, draws);
}

void TestWatermarkOverlay::imageStretchedToItsSquareAboveTheText()
{
    auto overlay = textOverlay(QSizeF(800, 600));
    overlay->setShowText(false);
    overlay->setImageSize(80);
    QSignalSpy loaded(overlay.get(), &WatermarkOverlay::imageChanged);
    overlay->setImageUrl(kRedPath); // 200x100, wider than high
    // The signal tells that the download has arrived and been decoded; before that the overlay has
    // no image to paint. The size read next is the picture's own, not the 80 it is drawn at.
    QTRY_COMPARE(loaded.size(), 1);
    QCOMPARE(overlay->image().size(), QSize(200, 100));

    // Image only: an 80x80 tile turned about its centre.
    const auto grid = WatermarkOverlay::tiling(QSizeF(800, 600), QSizeF(0, 0), 80, 120);
    QVERIFY(grid);
    // A row holds columns + 1 centres, so columns + 2 is the second centre of the second row. It
    // lies one and a half gaps-and-tiles cells in from neither edge but half a step from both, at
    // about (114.6, 114.6). The turned square reaches at most 56.6 from there, so it is not cut
    // off.
    const QPointF centre = grid->centres().at(grid->columns + 2); // row 1, column 1: inside the canvas
    QImage canvas = painted(*overlay);
    // In the premultiplied canvas, red at 35 % is stored with a red value of about 89. Plain
    // ARGB32 holds it as 255 with alpha 89, which is what the checks expect.
    canvas.convertTo(QImage::Format_ARGB32);
    // Captures canvas by reference, so after the repaint further down it reads the new picture.
    const auto pixel = [&](qreal x, qreal y) { return canvas.pixelColor(inTile(centre, x, y)); };

    // Red at 35 % opacity over the whole square: the image is stretched, not letterboxed.
    for (const QPointF point : {QPointF(0, 0), QPointF(0, -35), QPointF(0, 35), QPointF(-35, 0), QPointF(35, 35)}) {
        // 35 % of 255 is 89.25, so 89 with 2 to spare. The points 35 above and below the centre
        // are the telling ones: with its proportions kept, the 200x100 picture would be 80x40 and
        // end at 20.
        const QColor color = pixel(point.x(), point.y());
        QVERIFY2(
            color.red() == 255 && color.green() == 0 && std::abs(color.alpha() - 89) <= 2,
            qPrintable(u"(%1,%2): %3 alpha %4"_s.arg(point.x()).arg(point.y()).arg(color.name()).arg(color.alpha())));
    }
    // Outside the square, and a point inside it were the square not turned.
    QCOMPARE(pixel(0, 45).alpha(), 0);
    // Without the turn, (38, 38) would lie inside the square's half width of 40. Seen from the
    // turned tile, one of its coordinates is 38 × (cos 30° + sin 30°) = 51.9, which is outside.
    QCOMPARE(canvas.pixelColor((centre + QPointF(38, 38)).toPoint()).alpha(), 0);

    // With the text on, the image sits above the text along the tile's own vertical.
    overlay->setShowText(true);
    canvas = painted(*overlay);
    canvas.convertTo(QImage::Format_ARGB32);
    // Starting values no scan can reach, so a colour that was not found can be recognised
    // afterwards.
    qreal lowestRed = -1000;
    qreal highestText = 1000;
    int redRows = 0;
    // Walks down the tile in its own turned frame. The centre is still that of the image-only
    // grid; with text the tile is larger and its centre moves, so the scan covers more than the
    // image and compares the order of the parts, not fixed positions.
    for (qreal y = -90; y <= 90; y += 1) {
        bool red = false;
        bool text = false;
        for (qreal x = -30; x <= 30; x += 1) {
            const QColor color = pixel(x, y);
            // The two tests exclude each other: the picture has red above 200, while the text is
            // black with red below 60. The alpha limit of 128 also keeps faint glyph edges out.
            red = red || (color.alpha() > 0 && color.red() > 200 && color.green() == 0);
            text = text || (color.alpha() > 128 && color.red() < 60);
        }
        if (red) {
            lowestRed = y;
            ++redRows;
        }
        if (text) highestText = std::min(highestText, y);
    }
    QVERIFY2(highestText < 1000, "no text drawn");
    // If no red were found, lowestRed would still be -1000 and this would pass; the row count
    // below catches that case.
    QVERIFY2(lowestRed < highestText, qPrintable(u"image to %1, text from %2"_s.arg(lowestRed).arg(highestText)));
    QVERIFY2(std::abs(redRows - 80) <= 2, qPrintable(QString::number(redRows)));
}

void TestWatermarkOverlay::imageFetchedOnlyWhenItsUrlChanges()
{
    // Signs in first, so that there is a session whose token could be sent. Without it, the header
    // checks below would prove nothing.
    m_fixture->signInDirectly();
    auto overlay = textOverlay(QSizeF(400, 300));
    QSignalSpy changed(overlay.get(), &WatermarkOverlay::imageChanged);
    overlay->setImageUrl(u"  "_s + kRedPath + u" "_s); // trimmed before it is resolved
    // The request list is read after the image has arrived, so the fetch is sure to be in it.
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(overlay->image().pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(fetches(kRedPath), 1);
    // A plain file fetch: the session never goes along with it.
    QVERIFY(!m_fixture->server.requestsTo(filePath(kRedPath)).first().hasHeader("token"));
    QVERIFY(!m_fixture->server.requestsTo(filePath(kRedPath)).first().hasHeader("Authorization"));

    // Everything but the URL only repaints.
    overlay->setText(u"韩梅梅"_s);
    overlay->setFontSize(20);
    overlay->setGap(60);
    overlay->setImageSize(120);
    overlay->setShowText(false);
    overlay->setColor(Qt::darkGray);
    overlay->setSize(QSizeF(640, 480));

    // An absolute URL is fetched as it is. Once it has arrived, a refetch of the
    // first image would have arrived too.
    overlay->setImageUrl(m_fixture->server.url(filePath(kBluePath)).toString());
    // Two signals in total also show that none of the setters above announced a new image.
    QTRY_COMPARE(changed.size(), 2);
    QCOMPARE(overlay->image().pixelColor(0, 0), QColor(Qt::blue));
    QCOMPARE(fetches(kBluePath), 1);
    QCOMPARE(fetches(kRedPath), 1);

    // No URL: the image goes at once, and nothing is fetched.
    const int requests = int(m_fixture->server.requests().size());
    // Checked without waiting: clearing the URL must drop the image and send the signal before the
    // setter returns.
    overlay->setImageUrl(QString());
    QCOMPARE(changed.size(), 3);
    QVERIFY(overlay->image().isNull());
    QCOMPARE(m_fixture->server.requests().size(), requests);
}

// Compares the amount of ink with that of an overlay that never had an image, which shows that the
// picture is gone and that the text is laid out as if there had been none.
void TestWatermarkOverlay::aFailedImageLeavesTheText()
{
    auto overlay = textOverlay(QSizeF(400, 300));
    QSignalSpy changed(overlay.get(), &WatermarkOverlay::imageChanged);
    overlay->setImageUrl(kRedPath);
    QTRY_COMPARE(changed.size(), 1);
    // Copies text and colour and leaves the rest at the defaults, as textOverlay() does. A setting
    // changed on one overlay but not on the other would make the two counts differ.
    const int textOnly = [&] {
        WatermarkOverlay plain;
        plain.setSize(QSizeF(400, 300));
        plain.setText(overlay->text());
        plain.setColor(overlay->color());
        return inkedPixels(painted(plain));
    }();
    QVERIFY(inkedPixels(painted(*overlay)) > textOnly);

    // The new image does not exist: the old one goes, the text stays.
    overlay->setImageUrl(u"wm/missing.png"_s);
    // No route is registered for this path, so the fetch fails. The signal is still sent, because
    // the image changes from the red one to none.
    QTRY_COMPARE(changed.size(), 2);
    QVERIFY(overlay->image().isNull());
    QCOMPARE(inkedPixels(painted(*overlay)), textOnly);

    // Not an image either.
    m_fixture->server.on(u"GET"_s, filePath(u"wm/text.png"_s), FakeResponse::json(QJsonObject{{u"code"_s, 200}}));
    // Loads the red picture again so that there is an image to lose. The fourth signal then shows
    // that a reply which cannot be decoded as an image clears the old one too.
    overlay->setImageUrl(kRedPath);
    QTRY_COMPARE(changed.size(), 3);
    overlay->setImageUrl(u"wm/text.png"_s);
    QTRY_COMPARE(changed.size(), 4);
    QVERIFY(overlay->image().isNull());
}

// Sends real window events, so Qt Quick's own delivery decides which item receives them.
void TestWatermarkOverlay::inputPassesThroughToThePageBelow()
{
    QmlScene scene;
    QVERIFY2(scene.load(kWatermarkScene), qPrintable(scene.errorString()));
    QQuickWindow *window = scene.window();
    WatermarkConfig on;
    on.enabled = true;
    // The scene's bindings read the config's fields through this property, so setting it turns the
    // overlay on at once.
    window->setProperty("watermark", QVariant::fromValue(on));
    auto *overlay = window->property("overlay").value<WatermarkOverlay *>();
    auto *input = window->property("input").value<QQuickItem *>();
    QVERIFY(overlay && overlay->isVisible());
    QVERIFY(input->hasActiveFocus());

    // The button's centre, under the overlay.
    const QPoint button(40 + 80, 40 + 28 + 16 + 220 + 16 + 22);
    // The point is (120, 342). The sum counts the title as its 28 pixel font size, though its real
    // height depends on the font. The button starts at 292 plus that height and is 44 high, so the
    // point hits it for title heights between 6 and 50. This check makes sure the overlay is the
    // topmost item there, or the clicks below would prove nothing.
    QVERIFY(window->contentItem()->childAt(button.x(), button.y()) == overlay);

    // Hover is delivered apart from clicks, so an overlay could let one through and still hold
    // back the other.
    QTest::mouseMove(window, button);
    QTRY_COMPARE(window->property("hovers").toInt(), 1);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, button);
    QCOMPARE(window->property("clicks").toInt(), 1);

    // Static, so the touch device is registered once per process. Press and release are separate
    // statements because each sequence is sent when its temporary object is destroyed. The page
    // has no touch handler: the MouseArea gets the tap as a mouse click made from the touch, which
    // raises the count to 2.
    static QPointingDevice *touchScreen = QTest::createTouchDevice();
    QTest::touchEvent(window, touchScreen).press(0, button);
    QTest::touchEvent(window, touchScreen).release(0, button);
    QTRY_COMPARE(window->property("clicks").toInt(), 2);

    // Clicking on the overlay never takes the focus from the field below.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(700, 500));
    QVERIFY(input->hasActiveFocus());
    QVERIFY(!overlay->hasActiveFocus());
    // Typing shows that keys really reach the field, which the focus flags alone do not.
    QTest::keyClick(window, Qt::Key_O);
    QTest::keyClick(window, Qt::Key_K);
    QCOMPARE(input->property("text").toString(), u"ok"_s);
}

// Plays the part of the root view: the test passes the service's watermark settings on to the
// scene each time they change, and the scene's bindings do the rest.
void TestWatermarkOverlay::followsTheClientConfiguration()
{
    FakeClientConfigRoutes routes(m_fixture->server);
    ClientConfigService service(m_fixture->api);

    QmlScene scene;
    QVERIFY2(scene.load(kWatermarkScene), qPrintable(scene.errorString()));
    QQuickWindow *window = scene.window();
    auto *overlay = window->property("overlay").value<WatermarkOverlay *>();
    // The overlay was created by QML, so it has no API object yet. It needs one before a
    // configuration with an image URL arrives.
    overlay->setApiService(&m_fixture->api);
    const auto publish = [&] { window->setProperty("watermark", QVariant::fromValue(service.config().watermark)); };
    // The window is the context object, so the connection ends with it and the lambda cannot run
    // on a window that is gone.
    connect(&service, &ClientConfigService::configChanged, window, publish);
    // The signal reports changes only, so the starting configuration has to be passed on by hand.
    publish();

    // Off by default: the page shows as it is.
    QVERIFY(!overlay->isVisible());
    // Kept as the reference picture for both later comparisons.
    const QImage page = window->grabWindow();

    routes.setConfig(jsonObject(R"({"watermark": {"enabled": true, "fontSize": 18, "gap": 80,
                                                  "imageUrl": "wm/red.png", "imageSize": 40}})"));
    // Runs the load to its end, so the settings can be checked directly. The image is a separate
    // download that starts after them and has to be waited for.
    runTask(service.load());
    QVERIFY(overlay->isVisible());
    QCOMPARE(overlay->fontSize(), 18.0);
    QCOMPARE(overlay->gap(), 80.0);
    QCOMPARE(overlay->imageSize(), 40.0);
    QTRY_VERIFY(!overlay->image().isNull());
    QCOMPARE(fetches(kRedPath), 1);
    QTRY_VERIFY(window->grabWindow() != page);

    // QImage::save() does not create directories, so the directory has to exist first.
    QDir().mkpath(kScreenshotDir);
    const QImage shot = window->grabWindow();
    QVERIFY(shot.save(kScreenshotDir + u"/watermark-over-page.png"_s));

    // Turned off again: nothing of it is left on the page.
    routes.setConfig(jsonObject(R"({"watermark": {"enabled": false}})"));
    runTask(service.load());
    QVERIFY(!overlay->isVisible());
    // Retried because the window has to be redrawn first, and because a blinking cursor in the
    // focused field can make a single grab differ from the reference.
    QTRY_COMPARE(window->grabWindow(), page);
}

BREVANT_TEST_MAIN(TestWatermarkOverlay)
#include "tst_watermark_overlay.moc"
