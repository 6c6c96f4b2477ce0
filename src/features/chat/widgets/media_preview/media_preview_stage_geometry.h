#pragma once

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where the gallery's medium window and bubble sit over the main window, in
// logical pixels. `screen` is the area the gallery gets from its host and
// `insets` the system's padding on its four sides. Pure functions, so the
// rules hold the same for the page and for its tests.
class MediaPreviewStageGeometry
{
public:
    // The medium window keeps this far from the screen's edges at home.
    static constexpr qreal kMediumHomeMargin = 12;
    // ... and at least this far wherever it is dragged.
    static constexpr qreal kMediumDragMargin = 8;
    // The bubble is 64 high; 32 wide at rest and 64 while dragged.
    static constexpr qreal kBubbleHeight = 64;
    static constexpr qreal kBubbleRestWidth = 32;
    static constexpr qreal kBubbleDragWidth = 64;
    // A docked bubble's centre sits this far in from its edge.
    static constexpr qreal kBubbleDockedCentre = 16;
    // Half the bubble plus 8 of margin: how close its centre comes to the top and bottom.
    static constexpr qreal kBubbleVerticalReach = 40;

    // The medium window's home: a third and a half of the screen's height
    // high, 16:9 unless the screen is too narrow, 12 from the right edge and
    // 12 below the top inset.
    static QRectF mediumRect(QSizeF screen, QMarginsF insets);
    // `offset` from home, limited so that the window keeps 8 from the left
    // and right edges and 8 inside the top and bottom insets.
    static QPointF clampMediumOffset(QPointF offset, QSizeF screen, QMarginsF insets);
    // The home rectangle moved by the clamped `offset`.
    static QRectF mediumRectAt(QPointF offset, QSizeF screen, QMarginsF insets);

    // The bubble centre's highest and lowest y.
    static qreal bubbleMinY(QMarginsF insets) { return insets.top() + kBubbleVerticalReach; }
    static qreal bubbleMaxY(QSizeF screen, QMarginsF insets)
    {
        return screen.height() - insets.bottom() - kBubbleVerticalReach;
    }
    // The bubble's centre before it was ever dragged: at its docking edge,
    // level with the medium window at `mediumOffset`.
    static QPointF bubbleDefaultCentre(bool dockedLeft, QPointF mediumOffset, QSizeF screen, QMarginsF insets);
    // A dragged bubble's centre: `centre` kept a whole bubble inside the
    // insets horizontally and within the vertical reach.
    static QPointF clampBubbleCentre(QPointF centre, QSizeF screen, QMarginsF insets);
    // Where the bubble is drawn for `centre` (already chosen, not yet clamped
    // vertically): flush with its docking edge at rest, under the pointer
    // while dragged.
    static QRectF bubbleRect(QPointF centre, bool dockedLeft, bool dragging, QSizeF screen, QMarginsF insets);
    // Whether a bubble released with its centre at `x` docks left: the exact
    // middle does.
    static bool docksLeft(qreal x, QSizeF screen) { return x <= screen.width() / 2; }
};
