#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

// How the conference screen's video grid places its tiles: every tile the
// same size, as large as the area allows for the shape that suits it, rows
// centred. Pure geometry, so that the rule is checked without a window.
class ConferenceGridLayout
{
public:
    // Around and between tiles.
    static constexpr qreal kTileSpacing = 8;
    // Kept clear below the top inset for the header.
    static constexpr qreal kHeaderReserve = 80;
    static constexpr qreal kBottomMargin = 16;
    static constexpr qreal kSideMargin = 8;

    struct Grid
    {
        int columns = 1;
        QSizeF tileSize;

        bool operator==(const Grid &) const = default;
    };

    // The columns and tile size for `tileCount` tiles in a media area of
    // `area` under a top inset of `topInset`. An area with no room left
    // falls back to one column of the whole usable area (at least 1 × 1).
    static Grid compute(QSizeF area, qreal topInset, int tileCount);

    // Where each of `tileCount` tiles goes: cut into rows of grid.columns,
    // each row centred, the block of rows centred in the usable area.
    static QList<QRectF> tileRects(const Grid &grid, QSizeF area, qreal topInset, int tileCount);
};
