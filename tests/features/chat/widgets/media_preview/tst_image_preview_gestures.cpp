#include "qml_scene.h"
#include "shared/widgets/cached_image.h"
#include "quick_item_lookup.h"
#include "test_registry.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Screenshots of the view, looked at by people: in the temporary folder.
QString imagePreviewShotPath(const QString &name)
{
    const QString shots = QDir::temp().filePath(u"brevant-image-preview-screens"_s);
    QDir().mkpath(shots);
    return QDir(shots).filePath(name);
}

// An 800 × 600 picture in four coloured quarters with a white grid, so that
// zoom and pan show in a screenshot.
QImage imagePreviewQuarters()
{
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 400, 300, QColor(0xE5, 0x39, 0x35));
    painter.fillRect(400, 0, 400, 300, QColor(0x1E, 0x88, 0xE5));
    painter.fillRect(0, 300, 400, 300, QColor(0x43, 0xA0, 0x47));
    painter.fillRect(400, 300, 400, 300, QColor(0xFD, 0xD8, 0x35));
    painter.setPen(QPen(Qt::white, 2));
    for (int x = 0; x <= 800; x += 50)
        painter.drawLine(x, 0, x, 600);
    for (int y = 0; y <= 600; y += 50)
        painter.drawLine(0, y, 800, y);
    return image;
}
} // namespace

// The picture preview's zoom under X, driven by real mouse and wheel events:
// the double tap around the pointer, the wheel's limits, the gestures turned
// off, and how it shares drags with a pager and a slide container around it.
class TestImagePreviewGestures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void doubleTapTogglesAroundThePoint_data();
    void doubleTapTogglesAroundThePoint();
    void tapsAreTimedByTheirEvents_data();
    void tapsAreTimedByTheirEvents();
    void wheelZoomStaysWithinOneAndTen();
    void gesturesOffTakeNoInputButTapsStillCount();
    void atZoomOneDragsGoToThePagerAndTheSlide();
    void zoomedDragsPanThePicture();
    void theZoomIsNotKeptAcrossPages();
    void screenshotsAtZoomOneAndTwo();

private:
    bool load(bool gestures = true);
    QQuickItem *named(const QString &name) const { return itemNamed(m_scene.window()->contentItem(), name); }
    QQuickItem *page() const { return named(u"page0"_s); }
    QPointF pan() const { return {page()->property("panX").toReal(), page()->property("panY").toReal()}; }
    qreal zoom() const { return page()->property("zoom").toReal(); }
    void wheel(QPoint at, int notches);
    void drag(QPoint from, QPoint to);
    // Two taps, the second pressed `eventGapMs` after the first's release
    // by the events' clock and `handledGapMs` later in real time.
    void doubleTap(QPoint at, int eventGapMs = 50, int handledGapMs = 0);
    void tap(QPoint at, ulong time);

    QTemporaryDir m_dir;
    QString m_picture;
    QmlScene m_scene;
    // The events' clock of the taps this test makes.
    ulong m_clock = 0;
};

void TestImagePreviewGestures::initTestCase()
{
    m_picture = m_dir.filePath(u"quarters.png"_s);
    QVERIFY(imagePreviewQuarters().save(m_picture));
}

void TestImagePreviewGestures::cleanup()
{
    m_scene.reset();
}

bool TestImagePreviewGestures::load(bool gestures)
{
    // Three pages of the user's own picture in a horizontal pager, inside a
    // container that follows vertical drags, as the gallery holds them.
    const QString qml = uR"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    id: window
    width: 800
    height: 600
    visible: true
    color: "black"
    property int taps: 0
    property real slideOffset: 0

    Item {
        objectName: "slide"
        anchors.fill: parent

        DragHandler {
            target: null
            xAxis.enabled: false
            onTranslationChanged: window.slideOffset = translation.y
        }

        ListView {
            id: pager
            objectName: "pager"
            anchors.fill: parent
            orientation: ListView.Horizontal
            snapMode: ListView.SnapOneItem
            boundsBehavior: Flickable.StopAtBounds
            model: 3
            delegate: ImagePreviewWidget {
                objectName: "page" + index
                width: pager.width
                height: pager.height
                preferLocalFile: true
                localPath: "%1"
                enableGestures: %2
                current: ListView.isCurrentItem
                onTap: window.taps++
            }
        }
    }
}
)"_s.arg(m_picture, gestures ? u"true"_s : u"false"_s);
    if (!m_scene.load(qml)) {
        qWarning().noquote() << m_scene.errorString();
        return false;
    }
    QQuickItem *picture = page() ? itemNamed(page(), u"imagePreviewPicture"_s) : nullptr;
    // CachedImage.Ready
    return picture && QTest::qWaitFor([&] { return picture->property("status").toInt() == 2; })
           && QmlScene::waitForFrame(m_scene.window());
}

void TestImagePreviewGestures::wheel(QPoint at, int notches)
{
    QQuickWindow *window = m_scene.window();
    for (int i = 0; i < qAbs(notches); ++i) {
        QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &event);
    }
}

void TestImagePreviewGestures::drag(QPoint from, QPoint to)
{
    QQuickWindow *window = m_scene.window();
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    constexpr int kSteps = 20;
    for (int i = 1; i <= kSteps; ++i)
        QTest::mouseMove(window, from + (to - from) * i / kSteps, 10);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to, 10);
}

void TestImagePreviewGestures::tap(QPoint at, ulong time)
{
    // QTest's own clicks put a double-click interval after every release, so
    // these carry their times themselves.
    QQuickWindow *window = m_scene.window();
    const QPointF global = window->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    press.setTimestamp(time);
    QCoreApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    release.setTimestamp(time + 20);
    QCoreApplication::sendEvent(window, &release);
}

void TestImagePreviewGestures::doubleTap(QPoint at, int eventGapMs, int handledGapMs)
{
    // Past the double-click interval since any earlier tap, QTest's included.
    m_clock = std::max<ulong>(m_clock, ulong(QTest::lastMouseTimestamp)) + 5000;
    tap(at, m_clock);
    if (handledGapMs > 0)
        QTest::qSleep(handledGapMs);
    m_clock += 20 + eventGapMs;
    tap(at, m_clock);
}

void TestImagePreviewGestures::doubleTapTogglesAroundThePoint_data()
{
    QTest::addColumn<int>("notchesBefore");
    QTest::addColumn<qreal>("zoomAfter");

    QTest::newRow("at 1.0: to 2.0") << 0 << 2.0;
    QTest::newRow("at 1.56 (two notches): back to 1.0") << 2 << 1.0;
    QTest::newRow("at 10: back to 1.0") << 20 << 1.0;
}

void TestImagePreviewGestures::doubleTapTogglesAroundThePoint()
{
    QFETCH(int, notchesBefore);
    QFETCH(qreal, zoomAfter);
    QVERIFY(load());
    const QPoint at(200, 150);
    wheel(at, notchesBefore);
    QVERIFY(notchesBefore == 0 ? qFuzzyCompare(zoom(), 1.0) : zoom() > 1.5);

    doubleTap(at);
    QTRY_VERIFY2(qAbs(zoom() - zoomAfter) < 1e-6, qPrintable(QString::number(zoom())));
    // Around where the pointer went down: at 2 the picture's point (200, 150)
    // sits at 400, 300 of the content, still under the pointer.
    const QPointF expected = zoomAfter > 1 ? QPointF(200, 150) : QPointF(0, 0);
    QTRY_COMPARE(pan(), expected);
    // Both taps of the double tap are taps too.
    QCOMPARE(m_scene.window()->property("taps").toInt(), 2);
}

void TestImagePreviewGestures::tapsAreTimedByTheirEvents_data()
{
    QTest::addColumn<int>("notchesBefore");
    QTest::addColumn<int>("eventGapMs");
    QTest::addColumn<int>("handledGapMs");
    QTest::addColumn<bool>("isDouble");

    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // A busy moment between the two taps' handling.
    QTest::newRow("at 1, handled late") << 0 << 50 << interval + 300 << true;
    QTest::newRow("zoomed, handled late") << 4 << 50 << interval + 300 << true;
    QTest::newRow("at 1, events too far apart") << 0 << interval + 50 << 0 << false;
    QTest::newRow("zoomed, events too far apart") << 4 << interval + 50 << 0 << false;
}

void TestImagePreviewGestures::tapsAreTimedByTheirEvents()
{
    QFETCH(int, notchesBefore);
    QFETCH(int, eventGapMs);
    QFETCH(int, handledGapMs);
    QFETCH(bool, isDouble);
    QVERIFY(load());
    const QPoint at(200, 150);
    wheel(at, notchesBefore);
    const qreal before = zoom();

    doubleTap(at, eventGapMs, handledGapMs);
    QCOMPARE(m_scene.window()->property("taps").toInt(), 2);
    const qreal expected = !isDouble ? before : before > 1 ? 1.0 : 2.0;
    if (isDouble)
        QTRY_VERIFY2(qAbs(zoom() - expected) < 1e-6, qPrintable(QString::number(zoom())));
    else
        // A double tap's zoom would have run its 150 ms well before this gives up.
        QVERIFY2(!QTest::qWaitFor([&] { return qAbs(zoom() - before) > 1e-6; }, 500),
                 qPrintable(QString::number(zoom())));
}

void TestImagePreviewGestures::wheelZoomStaysWithinOneAndTen()
{
    QVERIFY(load());
    const QPoint at(400, 300);
    wheel(at, 1);
    QCOMPARE(zoom(), 1.25);
    wheel(at, 30);
    QCOMPARE(zoom(), 10.0);
    // Zoomed past its pixels, the picture is drawn from a texture no larger
    // than what it holds, scaled up: not repainted at ten times the window.
    auto *fitted = qobject_cast<CachedImage *>(itemNamed(m_scene.window()->contentItem(), u"imagePreviewPicture"_s));
    QVERIFY(fitted && !fitted->decodedSize().isEmpty());
    // An empty texture size means the item's own.
    const QSize texture = fitted->textureSize().isEmpty() ? fitted->size().toSize() : fitted->textureSize();
    QVERIFY2(texture.width() <= fitted->decodedSize().width() + 1 &&
                 texture.height() <= fitted->decodedSize().height() + 1,
             qPrintable(u"texture %1 x %2 for a picture of %3 x %4"_s.arg(texture.width())
                            .arg(texture.height())
                            .arg(fitted->decodedSize().width())
                            .arg(fitted->decodedSize().height())));
    wheel(at, -40);
    QCOMPARE(zoom(), 1.0);
    // Centred again at 1.
    QCOMPARE(pan(), QPointF(0, 0));
}

void TestImagePreviewGestures::gesturesOffTakeNoInputButTapsStillCount()
{
    QVERIFY(load(false));
    const QPoint at(300, 200);
    doubleTap(at);
    QTRY_COMPARE(m_scene.window()->property("taps").toInt(), 2);
    // A double tap's zoom would have run its 200 ms well before this gives up.
    QVERIFY(!QTest::qWaitFor([&] { return zoom() > 1.0; }, 600));
    wheel(at, 5);
    QCoreApplication::processEvents();
    QCOMPARE(zoom(), 1.0);
    QCOMPARE(pan(), QPointF(0, 0));
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, at, 1000);
    QTRY_COMPARE(m_scene.window()->property("taps").toInt(), 3);
}

void TestImagePreviewGestures::atZoomOneDragsGoToThePagerAndTheSlide()
{
    QVERIFY(load());
    QQuickItem *pager = named(u"pager"_s);
    drag({400, 150}, {400, 450});
    QTRY_VERIFY(m_scene.window()->property("slideOffset").toReal() > 100);
    QCOMPARE(pager->property("contentX").toReal(), 0.0);

    drag({600, 300}, {100, 300});
    QTRY_VERIFY(pager->property("contentX").toReal() > 100);
    QCOMPARE(zoom(), 1.0);
}

void TestImagePreviewGestures::zoomedDragsPanThePicture()
{
    QVERIFY(load());
    QQuickItem *pager = named(u"pager"_s);
    doubleTap({400, 300});
    QTRY_COMPARE(zoom(), 2.0);
    QTRY_COMPARE(pan(), QPointF(400, 300));
    m_scene.window()->setProperty("slideOffset", 0);

    drag({600, 300}, {300, 300});
    QTRY_VERIFY(pan().x() > 600);
    QCOMPARE(pager->property("contentX").toReal(), 0.0);
    drag({400, 400}, {400, 200});
    QTRY_VERIFY(pan().y() > 400);
    QCOMPARE(m_scene.window()->property("slideOffset").toReal(), 0.0);
}

void TestImagePreviewGestures::theZoomIsNotKeptAcrossPages()
{
    QVERIFY(load());
    QQuickItem *pager = named(u"pager"_s);
    doubleTap({300, 200});
    QTRY_COMPARE(zoom(), 2.0);
    // Paged away without a drag (as the arrow keys do) and back.
    pager->setProperty("currentIndex", 1);
    QTRY_COMPARE(zoom(), 1.0);
    QCOMPARE(pan(), QPointF(0, 0));
    pager->setProperty("currentIndex", 0);
    QCOMPARE(zoom(), 1.0);
}

void TestImagePreviewGestures::screenshotsAtZoomOneAndTwo()
{
    QVERIFY(load());
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(page());
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::Graphic);
    QCOMPARE(face->text(QAccessible::Name), u"图片预览"_s);

    const QColor red(0xE5, 0x39, 0x35), blue(0x1E, 0x88, 0xE5), green(0x43, 0xA0, 0x47), yellow(0xFD, 0xD8, 0x35);
    auto near = [](const QColor &a, const QColor &b) {
        return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
    };
    QImage one = m_scene.window()->grabWindow();
    QVERIFY(one.save(imagePreviewShotPath(u"zoom-1.png"_s)));
    // The whole picture, its four quarters where they are.
    QVERIFY(near(one.pixelColor(210, 140), red));
    QVERIFY(near(one.pixelColor(610, 140), blue));
    QVERIFY(near(one.pixelColor(210, 460), green));
    QVERIFY(near(one.pixelColor(610, 460), yellow));

    doubleTap({200, 150});
    QTRY_COMPARE(zoom(), 2.0);
    QVERIFY(QmlScene::waitForFrame(m_scene.window()));
    QImage two = m_scene.window()->grabWindow();
    QVERIFY(two.save(imagePreviewShotPath(u"zoom-2.png"_s)));
    // The picture's (100, 75) to (500, 375) twice as large: mostly the red
    // quarter, the others past the picture's centre at window (600, 450).
    QVERIFY(near(two.pixelColor(150, 130), red));
    QVERIFY(near(two.pixelColor(730, 130), blue));
    QVERIFY(near(two.pixelColor(150, 530), green));
    QVERIFY(near(two.pixelColor(730, 530), yellow));
}

BREVANT_TEST_MAIN(TestImagePreviewGestures)
#include "tst_image_preview_gestures.moc"
