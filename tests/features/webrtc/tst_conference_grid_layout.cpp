#include "features/webrtc/conference_grid_layout.h"
#include "test_registry.h"

#include <QTest>

// The conference screen's grid rule: columns and tile size for an area and a
// tile count, and where the tiles go.
class TestConferenceGridLayout : public QObject
{
    Q_OBJECT

private slots:
    void compute_data();
    void compute();
    void tilesAreCentredRowByRow();
    void everyTileFitsInsideTheUsableArea_data();
    void everyTileFitsInsideTheUsableArea();
};

void TestConferenceGridLayout::compute_data()
{
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<qreal>("topInset");
    QTest::addColumn<int>("tiles");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QSizeF>("tileSize");

    // 1280 × 720 leaves 1264 × 624 for tiles.
    QTest::newRow("alone in landscape: the area's shape clamped to 2:1")
        << QSizeF(1280, 720) << 0.0 << 1 << 1 << QSizeF(1248, 624);
    QTest::newRow("4 in landscape: 2 columns of 16:9")
        << QSizeF(1280, 720) << 0.0 << 4 << 2 << QSizeF(308 * 16.0 / 9.0, 308);
    QTest::newRow("10 in landscape: 4 columns of 16:9") << QSizeF(1280, 720) << 0.0 << 10 << 4 << QSizeF(310, 174.375);
    QTest::newRow("3 in portrait: 2 columns of 3:4") << QSizeF(800, 900) << 0.0 << 3 << 2 << QSizeF(298.5, 398);
    // 416 × 1000 usable: 0.416 is narrower than 1:2.
    QTest::newRow("alone in a tall area: clamped to 1:2") << QSizeF(432, 1096) << 0.0 << 1 << 1 << QSizeF(416, 832);
    // 1000 × 1000 usable: square, not landscape, and within the clamp.
    QTest::newRow("alone in a square area keeps its shape")
        << QSizeF(1016, 1096) << 0.0 << 1 << 1 << QSizeF(1000, 1000);
    // 616 × 400 usable under a 40 inset: one column of 196-high tiles beats two.
    QTest::newRow("the top inset takes from the height")
        << QSizeF(632, 536) << 40.0 << 2 << 1 << QSizeF(196 * 16.0 / 9.0, 196);
    // 412 × 100 usable: side by side 177.8 × 100 beats stacked 81.8 × 46.
    QTest::newRow("two in a wide strip take two columns")
        << QSizeF(428, 196) << 0.0 << 2 << 2 << QSizeF(100 * 16.0 / 9.0, 100);
    // 608 × 808 usable, portrait 3:4: one and two columns both give 300 × 400.
    QTest::newRow("equal areas keep fewer columns") << QSizeF(624, 904) << 0.0 << 2 << 1 << QSizeF(300, 400);
    QTest::newRow("no room left: one column of 1 × 1") << QSizeF(10, 50) << 0.0 << 4 << 1 << QSizeF(1, 1);
    QTest::newRow("no height left keeps the usable width") << QSizeF(400, 90) << 0.0 << 3 << 1 << QSizeF(384, 1);
    QTest::newRow("a zero area") << QSizeF(0, 0) << 0.0 << 1 << 1 << QSizeF(1, 1);
}

void TestConferenceGridLayout::compute()
{
    QFETCH(QSizeF, area);
    QFETCH(qreal, topInset);
    QFETCH(int, tiles);
    QFETCH(int, columns);
    QFETCH(QSizeF, tileSize);

    const auto grid = ConferenceGridLayout::compute(area, topInset, tiles);
    QCOMPARE(grid.columns, columns);
    QCOMPARE(grid.tileSize.width(), tileSize.width());
    QCOMPARE(grid.tileSize.height(), tileSize.height());
}

void TestConferenceGridLayout::tilesAreCentredRowByRow()
{
    // 10 tiles of 310 × 174.375 in rows of 4, 4 and 2.
    const QSizeF area(1280, 720);
    const auto grid = ConferenceGridLayout::compute(area, 0, 10);
    const auto rects = ConferenceGridLayout::tileRects(grid, area, 0, 10);
    QCOMPARE(rects.size(), 10);
    const qreal block = 3 * 174.375 + 2 * 8;
    const qreal top = 80 + (624 - block) / 2;
    QCOMPARE(rects[0], QRectF(8, top, 310, 174.375));
    QCOMPARE(rects[3].right(), 1272.0); // a full row spans the usable width
    QCOMPARE(rects[4].top(), top + 174.375 + 8);
    // The last row's two tiles are centred: 628 wide in 1264.
    QCOMPARE(rects[8], QRectF(8 + (1264 - 628) / 2.0, top + 2 * (174.375 + 8), 310, 174.375));
    QCOMPARE(rects[9].left(), rects[8].right() + 8);
}

void TestConferenceGridLayout::everyTileFitsInsideTheUsableArea_data()
{
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<int>("tiles");
    for (const QSizeF area : {QSizeF(1280, 720), QSizeF(800, 900), QSizeF(1920, 1080), QSizeF(360, 640)})
        for (int tiles = 1; tiles <= 9; ++tiles)
            QTest::addRow("%gx%g, %d", area.width(), area.height(), tiles) << area << tiles;
}

// No tile overlaps another or leaves the area kept for them.
void TestConferenceGridLayout::everyTileFitsInsideTheUsableArea()
{
    QFETCH(QSizeF, area);
    QFETCH(int, tiles);
    const auto grid = ConferenceGridLayout::compute(area, 0, tiles);
    const auto rects = ConferenceGridLayout::tileRects(grid, area, 0, tiles);
    const QRectF usable(8, 80, area.width() - 16, area.height() - 96);
    QCOMPARE(rects.size(), tiles);
    for (int i = 0; i < rects.size(); ++i) {
        QVERIFY2(usable.adjusted(-0.01, -0.01, 0.01, 0.01).contains(rects[i]), qPrintable(QString::number(i)));
        for (int j = i + 1; j < rects.size(); ++j)
            QVERIFY(!rects[i].intersects(rects[j]));
    }
}

BREVANT_TEST_APPLESS_MAIN(TestConferenceGridLayout)
#include "tst_conference_grid_layout.moc"
