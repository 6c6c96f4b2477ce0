/*
 * Checks the menu card's layout as pure numbers, with no window or scene. compute turns group
 * sizes, the widest label and the window's width into tile width, tiles per row, rows and card
 * width; balancedRows is its row splitting tested alone, and position places a finished card in
 * its layer. Each of these has a data function whose rows feed the slot of the same name.
 * widestLabel, which supplies one of the inputs, is compared with Qt's own font metrics.
 */
#include "features/chat/widgets/message_types/message_menu_action.h"
#include "features/chat/widgets/message_types/message_menu_layout.h"
#include "test_registry.h"

#include <QFontMetricsF>
#include <QTest>

using namespace Qt::StringLiterals;

using RowLengths = QList<QList<int>>;

// The message menu card's arithmetic: tile width, tiles per row, balanced
// rows, card width, and where the card stands in its layer.
class TestMessageMenuLayout : public QObject
{
    Q_OBJECT

private slots:
    void cardSize_data();
    void cardSize();
    void balancedRows_data();
    void balancedRows();
    void position_data();
    void position();
    void widestLabelMeasuresEveryGroup();
};

// The expected numbers follow one chain. A tile is the label plus 12, held between 64 and 116. The
// window less 16 is the card's maximum, and less another 16 the room for tiles. With gaps of 2,
// floor((768 + 2) / (64 + 2)) = 11 tiles would fit in an 800 px window, but a row takes at most 4.
// The card is its longest row of tiles, the gaps between them and 16 of padding.
void TestMessageMenuLayout::cardSize_data()
{
    QTest::addColumn<QList<int>>("groupSizes");
    QTest::addColumn<qreal>("widestLabel");
    QTest::addColumn<qreal>("windowWidth");
    QTest::addColumn<qreal>("itemWidth");
    QTest::addColumn<int>("perRow");
    QTest::addColumn<RowLengths>("rows");
    QTest::addColumn<QList<int>>("keptGroups");
    QTest::addColumn<qreal>("cardWidth");

    // Wide window, labels of 40 px: 64 px tiles, four fit.
    QTest::newRow("5 entries: rows of 3 and 2, the card 3 tiles wide")
        << QList<int>{5} << 40.0 << 800.0 << 64.0 << 4 << RowLengths{{3, 2}} << QList<int>{0} << 3 * 64.0 + 16 + 2 * 2;
    QTest::newRow("7 entries: 4 and 3") << QList<int>{7} << 40.0 << 800.0 << 64.0 << 4 << RowLengths{{4, 3}}
                                        << QList<int>{0} << 4 * 64.0 + 16 + 3 * 2;
    // Nine entries need ceil(9/4) = 3 rows, and ceil(9/3) = 3 tiles go in each, where plain
    // filling would have left 4, 4 and 1.
    QTest::newRow("9 entries: 3, 3 and 3") << QList<int>{9} << 40.0 << 800.0 << 64.0 << 4 << RowLengths{{3, 3, 3}}
                                           << QList<int>{0} << 3 * 64.0 + 16 + 2 * 2;
    QTest::newRow("groups of 2 and 6: 2 | 3 + 3, the card follows the row of 3")
        << QList<int>{2, 6} << 40.0 << 800.0 << 64.0 << 4 << RowLengths{{2}, {3, 3}} << QList<int>{0, 1}
        << 3 * 64.0 + 16 + 2 * 2;
    // keptGroups holds indexes into the groups passed in, so rows[1] belongs to group 2 here. A
    // caller has to go through it to find a row's entries.
    QTest::newRow("an empty middle group is left out") << QList<int>{2, 0, 1} << 40.0 << 800.0 << 64.0 << 4
                                                       << RowLengths{{2}, {1}} << QList<int>{0, 2} << 2 * 64.0 + 16 + 2;
    // 51 + 12 = 63 is still under the minimum of 64; 52 is the label width at which the two meet.
    QTest::newRow("a label under 52 px still gives 64 px tiles")
        << QList<int>{1} << 51.0 << 800.0 << 64.0 << 4 << RowLengths{{1}} << QList<int>{0} << 64.0 + 16;
    QTest::newRow("a label of 70 px gives 82 px tiles")
        << QList<int>{1} << 70.0 << 800.0 << 82.0 << 4 << RowLengths{{1}} << QList<int>{0} << 82.0 + 16;
    // 120 + 12 = 132 is cut to 116, so the label gets less room than it asks for.
    QTest::newRow("a label over 104 px gives 116 px tiles")
        << QList<int>{2} << 120.0 << 800.0 << 116.0 << 4 << RowLengths{{2}} << QList<int>{0} << 2 * 116.0 + 16 + 2;
    // 300 wide: innerMax 268, floor(270 / 66) = 4; 200 wide: innerMax 168, floor(170 / 66) = 2.
    QTest::newRow("a narrow window fits fewer tiles a row")
        << QList<int>{5} << 40.0 << 200.0 << 64.0 << 2 << RowLengths{{2, 2, 1}} << QList<int>{0} << 2 * 64.0 + 16 + 2;
    // 70 wide: maxWidth 54, innerMax 38: the tile shrinks to 38, one a row.
    QTest::newRow("a window too narrow for a tile")
        << QList<int>{3} << 40.0 << 70.0 << 38.0 << 1 << RowLengths{{1, 1, 1}} << QList<int>{0} << 54.0;
    // 30 − 16 = 14 is all the card may take, and 14 − 16 is negative, so the tile width stops at
    // 0. One tile a row remains the minimum, which keeps the row count finite.
    QTest::newRow("a 30 px window: tiles of 0, one a row, no failure")
        << QList<int>{3} << 40.0 << 30.0 << 0.0 << 1 << RowLengths{{1, 1, 1}} << QList<int>{0} << 14.0;
    // Groups that are all empty give no rows and a card of width 0, without even the padding.
    QTest::newRow("no entries: nothing") << QList<int>{0, 0} << 40.0 << 800.0 << 0.0 << 1 << RowLengths{}
                                         << QList<int>{} << 0.0;
}

void TestMessageMenuLayout::cardSize()
{
    QFETCH(QList<int>, groupSizes);
    QFETCH(qreal, widestLabel);
    QFETCH(qreal, windowWidth);
    const MessageMenuLayout layout = MessageMenuLayout::compute(groupSizes, widestLabel, windowWidth);
    // QTEST compares with the column of that name in the current row, so the expected values need
    // no QFETCH.
    QTEST(layout.itemWidth, "itemWidth");
    QTEST(layout.perRow, "perRow");
    QTEST(layout.rows, "rows");
    QTEST(layout.keptGroups, "keptGroups");
    QTEST(layout.cardWidth, "cardWidth");
}

// The number of rows is ceil(count / perRow), and each row but the last takes ceil(count / rows)
// tiles. For 10 by 4 that is 3 rows of 4, which leaves 2 for the last; the rest is not spread out
// as 4, 3, 3.
void TestMessageMenuLayout::balancedRows_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("perRow");
    QTest::addColumn<QList<int>>("rows");

    QTest::newRow("5 by 4") << 5 << 4 << QList<int>{3, 2};
    QTest::newRow("8 by 4") << 8 << 4 << QList<int>{4, 4};
    QTest::newRow("10 by 4: 4, 4, 2") << 10 << 4 << QList<int>{4, 4, 2};
    QTest::newRow("4 by 4") << 4 << 4 << QList<int>{4};
    QTest::newRow("3 by 1") << 3 << 1 << QList<int>{1, 1, 1};
    QTest::newRow("none") << 0 << 4 << QList<int>{};
}

void TestMessageMenuLayout::balancedRows()
{
    QFETCH(int, count);
    QFETCH(int, perRow);
    QTEST(MessageMenuLayout::balancedRows(count, perRow), "rows");
}

// The card is centred on the anchor across and stands 8 px from it down, then both coordinates are
// held 8 px inside the layer. For an anchor at x = 790 and a card 200 wide, 690 is pulled back to
// 800 − 8 − 200 = 592.
void TestMessageMenuLayout::position_data()
{
    QTest::addColumn<QPointF>("anchor");
    QTest::addColumn<bool>("showBelow");
    QTest::addColumn<QSizeF>("card");
    QTest::addColumn<QPointF>("expected");

    // A layer of 800 × 600.
    QTest::newRow("below the pointer, centred on it")
        << QPointF(400, 100) << true << QSizeF(200, 100) << QPointF(300, 108);
    QTest::newRow("above the pointer, its bottom 8 above it")
        << QPointF(400, 500) << false << QSizeF(200, 100) << QPointF(300, 392);
    QTest::newRow("near the left edge: 8 from it") << QPointF(20, 100) << true << QSizeF(200, 100) << QPointF(8, 108);
    QTest::newRow("near the right edge: 8 from it")
        << QPointF(790, 100) << true << QSizeF(200, 100) << QPointF(592, 108);
    // 550 + 8 + 100 = 658 would pass 592, so the card moves up to 492. It slides over the anchor
    // and does not change to the other side of it.
    QTest::newRow("would pass the bottom: 8 above it")
        << QPointF(400, 550) << true << QSizeF(200, 100) << QPointF(300, 492);
    QTest::newRow("would pass the top: 8 below it") << QPointF(400, 50) << false << QSizeF(200, 100) << QPointF(300, 8);
    // A card of 784 leaves no play between the two margins. From this width on the anchor is
    // ignored and x is (800 − width) / 2, which turns negative for a card wider than the layer.
    QTest::newRow("as wide as the layer less 16: centred across")
        << QPointF(10, 100) << true << QSizeF(784, 100) << QPointF(8, 108);
    QTest::newRow("wider than the layer: centred across")
        << QPointF(10, 100) << true << QSizeF(900, 100) << QPointF(-50, 108);
    QTest::newRow("as tall as the layer less 16: centred down")
        << QPointF(400, 100) << true << QSizeF(200, 584) << QPointF(300, 8);
    QTest::newRow("taller than the layer: centred down")
        << QPointF(400, 100) << false << QSizeF(200, 700) << QPointF(300, -50);
    // At 783 the allowed range is 8 to 9, and the anchor pulls the card to 8; centring would have
    // given 8.5.
    QTest::newRow("just fits across: clamped, not centred")
        << QPointF(10, 100) << true << QSizeF(783, 100) << QPointF(8, 108);
}

void TestMessageMenuLayout::position()
{
    QFETCH(QPointF, anchor);
    QFETCH(bool, showBelow);
    QFETCH(QSizeF, card);
    QTEST(MessageMenuLayout::position(anchor, showBelow, QSizeF(800, 600), card), "expected");
}

void TestMessageMenuLayout::widestLabelMeasuresEveryGroup()
{
    // Measuring fonts needs a running QGuiApplication. The pixel size is fixed so that both sides
    // measure the same font.
    QFont font;
    font.setPixelSize(14);
    const QFontMetricsF metrics(font);
    // The widest label is the second one of the last group, behind an empty group, so a search
    // that stops early or looks only at first entries fails.
    const QList<QList<MessageMenuAction>> groups{
        {{.icon = {}, .label = u"复制"_s}},
        {},
        {{.icon = {}, .label = u"转发"_s}, {.icon = {}, .label = u"多选消息内容"_s}}};
    QCOMPARE(MessageMenuLayout::widestLabel(groups, font), metrics.horizontalAdvance(u"多选消息内容"_s));
    QCOMPARE(MessageMenuLayout::widestLabel({}, font), 0.0);
}

BREVANT_TEST_MAIN(TestMessageMenuLayout)
#include "tst_message_menu_layout.moc"
