/*
 * Drives the region picker controller directly with points, rectangles and key codes, and compares
 * the region it holds with the expected one. Each test builds its own controller over a plain
 * image, so nothing carries over between tests. The drag and key tests take their input and
 * expected rectangle from data tables, while the last two check that the first choice stands and
 * that the picture is cut out in device pixels.
 */
#include "platform/region_picker_controller.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A screen of 100 × 80 device-independent pixels.
RegionPickerController pickerOver100x80()
{
    // A new QImage has uninitialised pixels, hence the fill.
    QImage screen(100, 80, QImage::Format_RGB32);
    screen.fill(Qt::white);
    // Built in the return statement because a QObject can be neither copied nor moved; returning a
    // named local would not compile.
    return RegionPickerController(screen, u"image://test/screen"_s);
}

void dragOver(RegionPickerController &picker, const QRect &region)
{
    picker.startSelection(region.topLeft());
    // The end point is x + width, not QRect::right(), which is one less: QRect(10, 10, 5, 5) is
    // dragged from (10, 10) to (15, 15).
    picker.extendSelection(QPointF(region.x() + region.width(), region.y() + region.height()));
}
} // namespace

// The picker's region and choices, without a window.
class TestRegionPickerController : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slot ending in _data first, then the test of the same name once for each
    // row.
    void dragMarksTheRegionOnTheScreen_data();
    void dragMarksTheRegionOnTheScreen();
    void keysMoveAndResizeWithinTheScreen_data();
    void keysMoveAndResizeWithinTheScreen();
    void choicesNeedARegionAndTheFirstCounts();
    void regionAtTheScreensFullResolution();
};

void TestRegionPickerController::dragMarksTheRegionOnTheScreen_data()
{
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QRect>("region");

    QTest::newRow("down to the right") << QPointF(10, 20) << QPointF(40, 60) << QRect(10, 20, 30, 40);
    QTest::newRow("up to the left") << QPointF(40, 60) << QPointF(10, 20) << QRect(10, 20, 30, 40);
    // Both ends are clamped to the screen: x from -20..150 to 0..100, y from 10..200 to 10..80,
    // which leaves 100 × 70.
    QTest::newRow("beyond the edges: up to them") << QPointF(-20, 10) << QPointF(150, 200) << QRect(0, 10, 100, 70);
    // An empty rectangle in this column stands for "no selection expected".
    QTest::newRow("a click: no region") << QPointF(10, 20) << QPointF(10, 20) << QRect();
}

void TestRegionPickerController::dragMarksTheRegionOnTheScreen()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(QRect, region);
    RegionPickerController picker = pickerOver100x80();

    picker.startSelection(from);
    picker.extendSelection(to);

    QCOMPARE(picker.hasSelection(), !region.isEmpty());
    if (!region.isEmpty()) QCOMPARE(picker.selection(), region);
}

void TestRegionPickerController::keysMoveAndResizeWithinTheScreen_data()
{
    QTest::addColumn<QRect>("before");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QRect>("after");

    // Plain ints, as handleKey takes them; the two flags are different bits, so adding them equals
    // combining them with OR.
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    const QRect middle(40, 30, 20, 10);

    QTest::newRow("Right moves a pixel") << middle << int(Qt::Key_Right) << 0 << middle.translated(1, 0);
    QTest::newRow("Ctrl+Up moves ten") << middle << int(Qt::Key_Up) << ctrl << middle.translated(0, -10);
    // Ten further would put the right edge at 105, so x stops at 90, where 90 + 10 meets the width
    // of 100. The size must not shrink.
    QTest::newRow("a move stops at the edge")
        << QRect(85, 0, 10, 10) << int(Qt::Key_Right) << ctrl << QRect(90, 0, 10, 10);
    QTest::newRow("Shift+Down makes it taller") << middle << int(Qt::Key_Down) << shift << QRect(40, 30, 20, 11);
    QTest::newRow("Ctrl+Shift+Left narrows by ten")
        << middle << int(Qt::Key_Left) << ctrl + shift << QRect(40, 30, 10, 10);
    QTest::newRow("never narrower than a pixel")
        << QRect(40, 30, 5, 10) << int(Qt::Key_Left) << ctrl + shift << QRect(40, 30, 1, 10);
    // A height of 2 + 10 would end at 87; only 80 - 75 = 5 fits.
    QTest::newRow("resized no further than the edge")
        << QRect(90, 75, 5, 2) << int(Qt::Key_Down) << ctrl + shift << QRect(90, 75, 5, 5);
    QTest::newRow("Ctrl+A: the whole screen") << middle << int(Qt::Key_A) << ctrl << QRect(0, 0, 100, 80);
}

void TestRegionPickerController::keysMoveAndResizeWithinTheScreen()
{
    QFETCH(QRect, before);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QRect, after);
    RegionPickerController picker = pickerOver100x80();
    dragOver(picker, before);
    // Checks the starting region first, so that a drag error is not taken for a key error.
    QCOMPARE(picker.selection(), before);

    QVERIFY(picker.handleKey(key, modifiers));

    QCOMPARE(picker.selection(), after);
    // Adjusting the region must not count as choosing.
    QVERIFY(!picker.choice());
}

void TestRegionPickerController::choicesNeedARegionAndTheFirstCounts()
{
    RegionPickerController picker = pickerOver100x80();
    QSignalSpy finished(&picker, &RegionPickerController::finished);

    // Without a region the arrows do nothing and the picture cannot be used.
    QVERIFY(!picker.handleKey(Qt::Key_Right, 0));
    QVERIFY(!picker.handleKey(Qt::Key_B, Qt::ControlModifier));
    picker.send();
    picker.copy();
    picker.save();
    QVERIFY(!picker.choice());

    // Copy comes first and must stand: the later send and Escape neither replace the choice nor
    // emit finished again, although Escape is still reported as handled.
    dragOver(picker, QRect(10, 10, 5, 5));
    picker.copy();
    picker.send();
    QVERIFY(picker.handleKey(Qt::Key_Escape, 0));
    QCOMPARE(int(picker.choice().value()), int(RegionPickerController::Choice::copy));
    QCOMPARE(finished.count(), 1);
}

// On a screen of device pixel ratio 2, a region of 20 × 10 is 40 × 20 pixels.
void TestRegionPickerController::regionAtTheScreensFullResolution()
{
    QImage screen(200, 160, QImage::Format_RGB32);
    screen.fill(Qt::white);
    screen.setPixelColor(20, 40, Qt::red);
    screen.setPixelColor(59, 59, Qt::blue);
    // Set after the two pixels are coloured, though setPixelColor counts device pixels in any
    // case. Doubling (10, 20) gives (20, 40), the first pixel of the region, and the last is (20 +
    // 40 - 1, 40 + 20 - 1) = (59, 59).
    screen.setDevicePixelRatio(2.0);
    RegionPickerController picker(screen, u"image://test/screen"_s);
    dragOver(picker, QRect(10, 20, 20, 10));

    const QImage region = picker.selectedImage();

    QCOMPARE(region.size(), QSize(40, 20));
    QCOMPARE(region.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(region.pixelColor(39, 19), QColor(Qt::blue));
}

BREVANT_TEST_GUILESS_MAIN(TestRegionPickerController)
#include "tst_region_picker_controller.moc"
