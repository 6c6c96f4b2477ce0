/*
 * Computes the menu card's geometry from plain numbers. compute() drops empty groups, derives one
 * tile width for the whole card, then the tiles per row, and lets balancedRows() split each kept
 * group; the longest resulting row sets the card's width. position() places the finished card
 * separately, once its real size is known.
 */
#include "features/chat/widgets/message_types/message_menu_layout.h"

#include "features/chat/widgets/message_types/message_menu_action.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

MessageMenuLayout MessageMenuLayout::compute(const QList<int> &groupSizes, qreal widestLabel, qreal windowWidth)
{
    MessageMenuLayout layout;
    for (int i = 0; i < groupSizes.size(); ++i) {
        if (groupSizes.at(i) > 0) layout.keptGroups.append(i);
    }
    if (layout.keptGroups.isEmpty()) return layout;

    const qreal maxWidth = std::max(windowWidth - kOuterMargin, 0.0);
    const qreal innerMax = std::max(maxWidth - 2 * kHorizontalPadding, 0.0);
    // A 70 px label gives 82, a 40 px one is raised to 64. The window has the last word: at 60 px
    // wide only 28 are left inside, so tiles shrink below the minimum.
    layout.itemWidth = std::min(std::clamp(widestLabel + kLabelExtraWidth, kMinItemWidth, kMaxItemWidth), innerMax);
    // n tiles need n widths and n - 1 gaps, so one gap is added to both sides of the division. In
    // a 300 px window with 82 px tiles, 270 / 84 gives 3 per row. The gap also keeps the divisor
    // above zero.
    const qreal fitting = std::floor((innerMax + kItemGap) / (layout.itemWidth + kItemGap));
    layout.perRow = int(std::clamp(fitting, 1.0, qreal(kMaxPerRow)));

    int longest = 1;
    for (const int group : std::as_const(layout.keptGroups)) {
        const QList<int> rows = balancedRows(groupSizes.at(group), layout.perRow);
        for (const int length : rows)
            longest = std::max(longest, length);
        layout.rows.append(rows);
    }
    layout.cardWidth =
        std::min(maxWidth, longest * layout.itemWidth + 2 * kHorizontalPadding + (longest - 1) * kItemGap);
    return layout;
}

QList<int> MessageMenuLayout::balancedRows(int count, int perRow)
{
    QList<int> rows;
    if (count <= 0) return rows;
    perRow = std::max(perRow, 1);
    // Both divisions round up. Five entries at four per row need 2 rows of up to 3, giving 3 and
    // 2.
    const int rowCount = (count + perRow - 1) / perRow;
    const int rowLength = (count + rowCount - 1) / rowCount;
    for (int left = count; left > 0; left -= rowLength)
        rows.append(std::min(rowLength, left));
    return rows;
}

QPointF MessageMenuLayout::position(QPointF anchor, bool showBelow, QSizeF layerSize, QSizeF cardSize)
{
    const qreal w = cardSize.width();
    const qreal h = cardSize.height();
    const qreal layerWidth = layerSize.width();
    const qreal layerHeight = layerSize.height();
    // std::clamp needs low <= high; the centring branches cover the rest.
    const qreal x = w >= layerWidth - 2 * kScreenMargin
                        ? (layerWidth - w) / 2
                        : std::clamp(anchor.x() - w / 2, kScreenMargin, layerWidth - w - kScreenMargin);
    // Above the anchor, the card's own height is subtracted too: with y = 20 and a height of 60
    // this is -48, which the clamp below moves to 8.
    const qreal wanted = showBelow ? anchor.y() + kAnchorGap : anchor.y() - kAnchorGap - h;
    const qreal y = h >= layerHeight - 2 * kScreenMargin
                        ? (layerHeight - h) / 2
                        : std::clamp(wanted, kScreenMargin, layerHeight - h - kScreenMargin);
    return {x, y};
}

qreal MessageMenuLayout::widestLabel(const QList<QList<MessageMenuAction>> &groups, const QFont &font)
{
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const QList<MessageMenuAction> &group : groups) {
        for (const MessageMenuAction &action : group)
            widest = std::max(widest, metrics.horizontalAdvance(action.label));
    }
    return widest;
}
