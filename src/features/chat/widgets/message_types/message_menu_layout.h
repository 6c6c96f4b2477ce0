#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QSizeF>

struct MessageMenuAction;

// Where the tiles of a message menu card go and how wide the card is: every
// tile as wide as the widest label allows (64 to 116 px, never wider than
// the window leaves), at most four in a row, each group split into rows of
// nearly equal length (5 entries give 3 + 2, not 4 + 1). Pure arithmetic,
// so the rules can be checked without a window.
struct MessageMenuLayout
{
    static constexpr qreal kOuterMargin = 16;      // window width less this is the card's widest
    static constexpr qreal kHorizontalPadding = 8; // left and right inside the card
    static constexpr qreal kVerticalPadding = 6;   // top and bottom inside the card
    static constexpr qreal kItemGap = 2;           // between tiles of a row and between rows
    static constexpr qreal kLabelExtraWidth = 12;  // added to the widest label
    static constexpr qreal kMinItemWidth = 64;
    static constexpr qreal kMaxItemWidth = 116;
    static constexpr int kMaxPerRow = 4;
    static constexpr qreal kScreenMargin = 8; // the card keeps this far from the window's edges
    static constexpr qreal kAnchorGap = 8;    // between the pointer and the card's near edge

    qreal itemWidth = 0;
    int perRow = 1;
    qreal cardWidth = 0;
    // The indexes of the groups that hold entries, in their order.
    QList<int> keptGroups;
    // For each kept group, the lengths of its rows.
    QList<QList<int>> rows;

    bool isEmpty() const { return keptGroups.isEmpty(); }

    // The card for groups of `groupSizes` entries whose widest label is
    // `widestLabel` px wide, in a window `windowWidth` px wide.
    static MessageMenuLayout compute(const QList<int> &groupSizes, qreal widestLabel, qreal windowWidth);
    // `count` entries in rows of at most `perRow`, balanced: as few rows as
    // that allows, the earlier rows never shorter than the later.
    static QList<int> balancedRows(int count, int perRow);
    // The card's top left corner in a layer of `layerSize`: beside the anchor
    // (below it or above it), kept kScreenMargin inside the layer, centred
    // on an axis where it does not fit with the margins.
    static QPointF position(QPointF anchor, bool showBelow, QSizeF layerSize, QSizeF cardSize);
    // The widest of the labels of `groups`, each a single line in `font`,
    // measured with one font metrics object for them all.
    static qreal widestLabel(const QList<QList<MessageMenuAction>> &groups, const QFont &font);
};
