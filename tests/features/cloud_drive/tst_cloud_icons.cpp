/*
 * Checks cloudIconPath() in two ways: by geometry, comparing the bounds and the end point of short
 * path strings, and by pixels, drawing each drive icon beside the kit's icon of the same path and
 * comparing the two. The first needs no window and covers the grammar's edge cases. The second
 * grabs one window that holds all the pairs and finds them by the same grid arithmetic as its QML
 * scene.
 */
#include "features/cloud_drive/cloud_icon_path.h"
#include "qml_scene.h"
#include "test_registry.h"

#include <QImage>
#include <QPainterPath>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// The drive's line icons drawn once per path, colour and size and shared by
// the rows: the path data read as SVG reads it, and every drive icon drawn
// as the kit's Canvas icon draws the same path.
class TstCloudIcons : public QObject
{
    Q_OBJECT

private slots:
    void pathData_data();
    void pathData();
    void everyDriveIconDrawsAsTheKitCanvasDoes();

private:
    // Pairs of icons, a drive icon left and the kit's Canvas icon of the same path right.
    static constexpr int kIconPairColumns = 8;
    // A cell is 64 by 32. The icons start at x 4 and 36, so the right one is the left one moved by
    // 32. The right icon takes its path from the left one, so both draw the same data.
    static constexpr auto kIconPairScene = R"(
import QtQuick
import Brevant
import "qrc:/Brevant/features/cloud_drive/cloud_file_icon_paths.js" as CloudFileIconPaths
Window {
    width: %1 * 64; height: Math.ceil(names.length / %1) * 32; visible: true
    color: "white"
    readonly property var names: Object.keys(CloudFileIconPaths.drivePaths)
    Repeater {
        model: names
        Item {
            required property int index
            required property string modelData
            x: (index % %1) * 64; y: Math.floor(index / %1) * 32
            width: 64; height: 32
            CloudFileIcon { id: shared; x: 4; y: 4; name: modelData; color: "#F44336" }
            AppIcon { x: 36; y: 4; icon: shared.pathData; color: "#F44336" }
        }
    }
}
)";
};

void TstCloudIcons::pathData_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QRectF>("bounds");
    // Where the pen stands after the last command, which tells a closed path from an open one with
    // the same bounds.
    QTest::addColumn<QPointF>("end");
    QTest::newRow("absolute line and horizontal") << u"M3 6h18"_s << QRectF(3, 6, 18, 0) << QPointF(21, 6);
    QTest::newRow("pairs after a move are lines") << u"M1 1 5 5 9 1"_s << QRectF(1, 1, 8, 4) << QPointF(9, 1);
    // The pen goes from 2,2 to 6,2, then 6,6, then 2,6.
    QTest::newRow("relative commands from the current point")
        << u"m2 2l4 0v4h-4"_s << QRectF(2, 2, 4, 4) << QPointF(2, 6);
    QTest::newRow("close goes back to the subpath's start") << u"M1 1H5V5Z"_s << QRectF(1, 1, 4, 4) << QPointF(1, 1);
    // A second sign or dot starts a new number: ".5-1e1" is 0.5 and -10, and "2.5.5" is 2.5 and
    // 0.5. From -10 to 0.5 the height is 10.5.
    QTest::newRow("numbers touching: signs, dots, exponents")
        << u"M.5-1e1L2.5.5"_s << QRectF(0.5, -10, 2, 10.5) << QPointF(2.5, 0.5);
    // Sweep 1 turns with the screen's y down: through the top.
    QTest::newRow("half circle through the top") << u"M2 12A10 10 0 0 1 22 12"_s << QRectF(2, 2, 20, 10)
                                                 << QPointF(22, 12);
    // After the rotation, "0020" reads as flag 0, flag 0 and the number 20, since a flag is a
    // single digit.
    QTest::newRow("half circle through the bottom, flags run together")
        << u"M2 12a10 10 0 0020 0"_s << QRectF(2, 12, 20, 10) << QPointF(22, 12);
    // The ends are 20 apart and need a radius of 10, so the radius of 1 grows tenfold and gives
    // the first half circle again.
    QTest::newRow("radii too small grow to reach the end")
        << u"M2 12A1 1 0 0 1 22 12"_s << QRectF(2, 2, 20, 10) << QPointF(22, 12);
    QTest::newRow("large arc: three quarters of a circle")
        << u"M12 2A10 10 0 1 1 2 12"_s << QRectF(2, 2, 20, 20) << QPointF(2, 12);
    // The cubic reaches three quarters of its control height, 7.5. S mirrors the control point
    // 10,10 to 10,-10 and reaches -7.5, so the height is 15. The quadratic and its mirrored T
    // reach just 5 and -5.
    QTest::newRow("curves: cubic, smooth, quadratic")
        << u"M0 0C0 10 10 10 10 0S20 -10 20 0Q25 10 30 0T40 0"_s << QRectF(0, -7.5, 40, 15) << QPointF(40, 0);
    // Reading ends at the x, so the valid line to 9,9 after it is not drawn either.
    QTest::newRow("unreadable rest is left out") << u"M1 1L5 5 x L9 9"_s << QRectF(1, 1, 4, 4) << QPointF(5, 5);
    QTest::newRow("a number where a command belongs") << u"M1 1Z 4 4"_s << QRectF(1, 1, 0, 0) << QPointF(1, 1);
    QTest::newRow("half a pair is dropped") << u"M1 1L5"_s << QRectF(1, 1, 0, 0) << QPointF(1, 1);
    QTest::newRow("empty") << QString() << QRectF() << QPointF();
}

void TstCloudIcons::pathData()
{
    QFETCH(QString, data);
    QFETCH(QRectF, bounds);
    QFETCH(QPointF, end);
    const QPainterPath path = cloudIconPath(data);
    const QRectF drawn = path.boundingRect();
    // Arcs are stored as cubic curves, which come close to a circle but do not match it exactly,
    // hence the tolerance.
    const auto near = [](qreal a, qreal b) { return std::abs(a - b) < 0.05; };
    QVERIFY2(near(drawn.x(), bounds.x()) && near(drawn.y(), bounds.y()) && near(drawn.width(), bounds.width()) &&
                 near(drawn.height(), bounds.height()),
             qPrintable(u"bounds %1,%2 %3x%4"_s.arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())));
    QVERIFY2(near(path.currentPosition().x(), end.x()) && near(path.currentPosition().y(), end.y()),
             qPrintable(u"ends at %1,%2"_s.arg(path.currentPosition().x()).arg(path.currentPosition().y())));
}

void TstCloudIcons::everyDriveIconDrawsAsTheKitCanvasDoes()
{
    QmlScene scene;
    QVERIFY2(scene.load(QString::fromUtf8(kIconPairScene).arg(kIconPairColumns)), qPrintable(scene.errorString()));
    QQuickWindow *window = scene.window();
    const QStringList names = window->property("names").toStringList();
    // An empty list of names would pass the loop without a single comparison.
    QVERIFY(names.size() > 40);
    QVERIFY(QmlScene::waitForFrame(window));
    const QImage screen = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    // Both stroke the same path with the same pen and rasteriser: only
    // antialiased edge pixels may differ a little.
    QStringList unlike;
    for (int i = 0; i < names.size(); ++i) {
        // For i = 10 the pair is in column 2 of row 1: the left icon starts at 132,36 and the
        // right one at 164,36.
        const QPoint shared((i % kIconPairColumns) * 64 + 4, (i / kIconPairColumns) * 32 + 4);
        const QPoint canvas = shared + QPoint(32, 0);
        int inked = 0;
        int different = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                const QColor a = screen.pixelColor(shared + QPoint(x, y));
                const QColor b = screen.pixelColor(canvas + QPoint(x, y));
                // Ink is counted on the kit's icon, the reference. Two blank squares would
                // otherwise match perfectly, so fewer than 10 inked pixels fail the pair.
                if (b != Qt::white) ++inked;
                // The sum of the three channel differences can reach 765. Up to 96 passes as an
                // edge drawn slightly differently.
                if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 96)
                    ++different;
            }
        }
        // Failing icons are collected instead of ending the test at the first, so that one run
        // names them all with their counts.
        if (inked < 10 || different > 6) unlike.append(u"%1 (%2 inked, %3 differ)"_s.arg(names.at(i)).arg(inked).arg(different));
    }
    QVERIFY2(unlike.isEmpty(), qPrintable(unlike.join(u", "_s)));
}

BREVANT_TEST_MAIN(TstCloudIcons)
#include "tst_cloud_icons.moc"
