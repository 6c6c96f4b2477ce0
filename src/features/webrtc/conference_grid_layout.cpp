/*
 * Computes a uniform tile grid and the rectangles that fill it, from plain numbers. Both steps
 * first shrink the area to its usable part; compute() then tries column counts and keeps the one
 * with the largest tile, and tileRects() turns that result into positions. They fit together only
 * when given the same area, inset and tile count.
 */
#include "features/webrtc/conference_grid_layout.h"

#include <algorithm>
#include <cmath>

namespace {
struct ConferenceGridUsable
{
    qreal width;
    qreal height;
};

ConferenceGridUsable conferenceGridUsable(QSizeF area, qreal topInset)
{
    // An area smaller than the margins gives zero or negative sizes here, which callers must
    // handle.
    return {area.width() - 2 * ConferenceGridLayout::kSideMargin,
            area.height() - (topInset + ConferenceGridLayout::kHeaderReserve) - ConferenceGridLayout::kBottomMargin};
}
} // namespace

ConferenceGridLayout::Grid ConferenceGridLayout::compute(QSizeF area, qreal topInset, int tileCount)
{
    const auto [a, b] = conferenceGridUsable(area, topInset);
    const bool landscape = a > b;
    const int n = std::max(tileCount, 1);

    // Alone, the tile takes the area's own shape, within 1:2 and 2:1.
    qreal target = landscape ? 16.0 / 9.0 : 3.0 / 4.0;
    // The check on b keeps the division from meeting a zero height.
    if (n == 1 && b > 0) target = std::clamp(a / b, 0.5, 2.0);
    const int mostColumns = std::clamp(n, 1, landscape ? 6 : 4);

    Grid best;
    qreal bestArea = -1;
    for (int c = 1; c <= mostColumns; ++c) {
        // Rounds up so that a partial row counts: 5 tiles in 2 columns give (5 + 1) / 2 = 3 rows.
        const int r = (n + c - 1) / c;
        qreal w = (a - (c - 1) * kTileSpacing) / c;
        qreal h = (b - (r - 1) * kTileSpacing) / r;
        // Spacing alone can use up the room at this column count; another count may still fit.
        if (w <= 0 || h <= 0) continue;
        if (w / h > target)
            w = h * target;
        else
            h = w / target;
        // Strictly larger only: a tie keeps the fewer columns.
        if (w * h > bestArea) {
            // For example, 4 tiles in a usable 984 × 504: 2 columns give cells of 488 × 248,
            // narrowed to about 441 × 248 for 16:9, which beats 1, 3 and 4 columns.
            bestArea = w * h;
            best = {c, QSizeF(w, h)};
        }
    }
    if (bestArea < 0 || best.tileSize.width() <= 0 || best.tileSize.height() <= 0)
        return {1, QSizeF(a <= 0 ? 1 : a, b <= 0 ? 1 : b)};
    return best;
}

QList<QRectF> ConferenceGridLayout::tileRects(const Grid &grid, QSizeF area, qreal topInset, int tileCount)
{
    QList<QRectF> rects;
    if (tileCount <= 0) return rects;
    const auto [a, b] = conferenceGridUsable(area, topInset);
    const int columns = std::max(grid.columns, 1);
    const qreal w = grid.tileSize.width();
    const qreal h = grid.tileSize.height();
    const int rows = (tileCount + columns - 1) / columns;
    const qreal blockHeight = rows * h + (rows - 1) * kTileSpacing;
    const qreal top = topInset + kHeaderReserve + (b - blockHeight) / 2;
    rects.reserve(tileCount);
    for (int row = 0; row < rows; ++row) {
        // The last row may be short: 5 tiles in 3 columns leave min(3, 5 - 3) = 2, and the row is
        // centred by its own width.
        const int inRow = std::min(columns, tileCount - row * columns);
        const qreal rowWidth = inRow * w + (inRow - 1) * kTileSpacing;
        const qreal left = kSideMargin + (a - rowWidth) / 2;
        const qreal y = top + row * (h + kTileSpacing);
        for (int i = 0; i < inRow; ++i)
            rects.append(QRectF(left + i * (w + kTileSpacing), y, w, h));
    }
    return rects;
}
