/*
 * Checks the plain geometry of the floating call window: sizes, insets and points go in, a
 * top-left offset comes out. Each _data method fills a table, and Qt Test runs the method of the
 * same name once per row, fetching the values by column name. The expected numbers rest on a
 * margin of 16 at each side, with the top and bottom insets added to it. Calls share no state, so
 * the position before a drag or a snap has to be passed in each time.
 */
#include "features/webrtc/floating_call_placement.h"
#include "test_registry.h"

#include <QTest>

#include <optional>

using Placement = FloatingCallPlacement;

// Where the floating call window goes, without a window: its first place,
// drags, the snap on release and the place after growing or shrinking.
class TestFloatingCallPlacement : public QObject
{
    Q_OBJECT

private slots:
    void initialOffset_data();
    void initialOffset();
    void dragTo_data();
    void dragTo();
    void aSlowDragNeverMoves();
    void snapToEdge_data();
    void snapToEdge();
};

void TestFloatingCallPlacement::initialOffset_data()
{
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<qreal>("top");
    QTest::addColumn<qreal>("bottom");
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<QPointF>("offset");

    // The x is 800 - 280 - 16 = 504 and the y is (600 - 240) / 2 = 180. The insets are written 0.0
    // rather than 0 because Qt Test rejects a value whose type differs from its column's.
    QTest::newRow("expanded: right edge, centred")
        << QSizeF(800, 600) << 0.0 << 0.0 << Placement::kExpandedSize << QPointF(504, 180);
    // The free height is 600 - 40 - 20 = 540, so y is 40 + (540 - 212) / 2 = 204; centring in the
    // whole area would give 194.
    QTest::newRow("centred between the insets, not in the area")
        << QSizeF(800, 600) << 40.0 << 20.0 << QSizeF(280, 212) << QPointF(504, 40 + (600 - 60 - 212) / 2.0);
    QTest::newRow("collapsed card") << QSizeF(1280, 800) << 0.0 << 0.0 << Placement::kCollapsedSize
                                    << QPointF(1184, 340);
}

void TestFloatingCallPlacement::initialOffset()
{
    QFETCH(QSizeF, area);
    QFETCH(qreal, top);
    QFETCH(qreal, bottom);
    QFETCH(QSizeF, window);
    QFETCH(QPointF, offset);
    QCOMPARE(Placement::initialOffset({area, top, bottom}, window), offset);
}

void TestFloatingCallPlacement::dragTo_data()
{
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("delta");
    QTest::addColumn<std::optional<QPointF>>("to");

    // An 800 × 600 layer with insets 40 and 20, an expanded window 280 × 240:
    // x in [16, 504], y in [56, 324].
    const QPointF middle(300, 200);
    // An empty optional means the event was ignored, so a caller can tell that apart from a move
    // that ends at a given point.
    QTest::newRow("under 3 on both axes: ignored") << middle << QPointF(2.9, -2.9) << std::optional<QPointF>();
    QTest::newRow("no movement: ignored") << middle << QPointF(0, 0) << std::optional<QPointF>();
    QTest::newRow("3 across is a move") << middle << QPointF(3, 0) << std::optional<QPointF>(QPointF(303, 200));
    // One axis reaching 3 in either direction is enough, and then the whole delta counts: the 1
    // across is applied too.
    QTest::newRow("3 up is a move") << middle << QPointF(1, -3) << std::optional<QPointF>(QPointF(301, 197));
    QTest::newRow("past the left margin") << middle << QPointF(-400, 0) << std::optional<QPointF>(QPointF(16, 200));
    QTest::newRow("past the right margin") << middle << QPointF(400, 0) << std::optional<QPointF>(QPointF(504, 200));
    QTest::newRow("above the top inset") << middle << QPointF(0, -300) << std::optional<QPointF>(QPointF(300, 56));
    QTest::newRow("below the bottom inset")
        << middle << QPointF(0, 300) << std::optional<QPointF>(QPointF(300, 600 - 240 - 20 - 16));
    // The start lies outside the allowed range, so the sum is clamped to the lower limits, 16
    // across and 40 + 16 = 56 down.
    QTest::newRow("from the unplaced corner")
        << Placement::kUnplaced << QPointF(5, 5) << std::optional<QPointF>(QPointF(16, 56));
}

void TestFloatingCallPlacement::dragTo()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, delta);
    QFETCH(std::optional<QPointF>, to);
    QCOMPARE(Placement::dragTo({QSizeF(800, 600), 40, 20}, Placement::kExpandedSize, from, delta), to);
}

// Many small events add up to a long way, yet none of them moves the window.
void TestFloatingCallPlacement::aSlowDragNeverMoves()
{
    const Placement::Area area{QSizeF(800, 600), 0, 0};
    const QPointF start(504, 180);
    for (int i = 0; i < 100; ++i) {
        // The steps sum to 20 across and 125 down, but each is judged alone against the same
        // start, so nothing accumulates.
        const QPointF step = i % 2 ? QPointF(-2.5, 2.5) : QPointF(2.9, 0);
        QCOMPARE(Placement::dragTo(area, Placement::kExpandedSize, start, step), std::nullopt);
    }
}

void TestFloatingCallPlacement::snapToEdge_data()
{
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");

    const QSizeF expanded = Placement::kExpandedSize;
    const QSizeF collapsed = Placement::kCollapsedSize;
    // The left gap is 259 and the right gap 800 - 259 - 280 = 261. Two further right the gaps
    // swap, and at 260 they are equal.
    QTest::newRow("nearer the left") << QSizeF(800, 600) << expanded << QPointF(259, 100) << QPointF(16, 100);
    QTest::newRow("nearer the right") << QSizeF(800, 600) << expanded << QPointF(261, 100) << QPointF(504, 100);
    QTest::newRow("equal gaps: right") << QSizeF(800, 600) << expanded << QPointF(260, 100) << QPointF(504, 100);
    QTest::newRow("above the top margin: 16 below the inset")
        << QSizeF(800, 600) << expanded << QPointF(100, 20) << QPointF(16, 40 + 16);
    QTest::newRow("below the bottom margin: 16 above the inset")
        << QSizeF(800, 600) << expanded << QPointF(600, 590) << QPointF(504, 600 - 240 - 20 - 16);

    // After collapsing or expanding: the old x with the new width.
    QTest::newRow("collapse at the right edge, 512 wide")
        << QSizeF(512, 600) << collapsed << QPointF(512 - 296, 200) << QPointF(512 - 96, 200);
    QTest::newRow("collapse at the right edge, 1280 wide")
        << QSizeF(1280, 600) << collapsed << QPointF(1280 - 296, 200) << QPointF(1280 - 96, 200);
    // The old x is 215. With the new width of 80 the right gap is 511 - 215 - 80 = 216, one more
    // than the left; at 512 both are 216 and the tie goes right.
    QTest::newRow("collapse at the right edge, 511 wide: nearer the left now")
        << QSizeF(511, 600) << collapsed << QPointF(511 - 296, 200) << QPointF(16, 200);
    QTest::newRow("expand at the right edge")
        << QSizeF(512, 600) << expanded << QPointF(512 - 96, 200) << QPointF(512 - 296, 200);
    QTest::newRow("expand at the left edge") << QSizeF(800, 600) << expanded << QPointF(16, 200) << QPointF(16, 200);
    // The bottom limit depends on the new height, so y 464 drops to 600 - 240 - 20 - 16 = 324.
    QTest::newRow("expand low down: pulled up for the new height")
        << QSizeF(800, 600) << expanded << QPointF(704, 464) << QPointF(504, 600 - 240 - 20 - 16);

    // A layer too small for the window and its margins keeps the top-left corner in view.
    QTest::newRow("too small: left margin") << QSizeF(200, 600) << expanded << QPointF(16, 100) << QPointF(16, 100);
    // The bottom limit would be 200 - 240 - 20 - 16 = -76, above the top limit of 56. The top
    // limit has to win, or the window would start outside the layer.
    QTest::newRow("too low: top margin") << QSizeF(800, 200) << expanded << QPointF(504, 0) << QPointF(504, 56);
}

void TestFloatingCallPlacement::snapToEdge()
{
    QFETCH(QSizeF, area);
    QFETCH(QSizeF, window);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QCOMPARE(Placement::snapToEdge({area, 40, 20}, window, from), to);
}

// The class with Q_OBJECT is declared in this .cpp, so its generated moc code has to be included
// after it.
BREVANT_TEST_APPLESS_MAIN(TestFloatingCallPlacement)
#include "tst_floating_call_placement.moc"
