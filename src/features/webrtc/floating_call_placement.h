#pragma once

#include <QPointF>
#include <QSizeF>

#include <optional>

// Where the floating call window sits in the call layer: its first place,
// a drag, the snap to a side edge on release, and the new place once it
// has grown or shrunk. Pure arithmetic on the layer's size and insets and
// the window's size; the view only applies the offsets it gets.
class FloatingCallPlacement
{
public:
    // The layer the window floats in: its size and its top and bottom insets.
    struct Area
    {
        QSizeF size;
        qreal topInset = 0;
        qreal bottomInset = 0;
    };

    // Kept from the layer's side edges, and beyond its top and bottom insets.
    static constexpr qreal kEdgeMargin = 16;
    // A pointer event that moves less than this on both axes is a tremor, not a drag.
    static constexpr qreal kDragThreshold = 3;
    static constexpr QSizeF kExpandedSize{280, 240};
    static constexpr QSizeF kCollapsedSize{80, 120};
    // Not placed yet.
    static constexpr QPointF kUnplaced{-1, -1};

    // At the right edge, centred between the insets.
    static QPointF initialOffset(const Area &area, QSizeF window);
    // Inside both ranges; where a range is empty (the layer is smaller than
    // the window and its margins) the window keeps the range's start, so its
    // top-left corner stays in view.
    static QPointF clampOffset(const Area &area, QSizeF window, QPointF offset);
    // The place after one pointer event moving by `delta`; none when the
    // event is ignored (it moved less than the threshold on both axes).
    static std::optional<QPointF> dragTo(const Area &area, QSizeF window, QPointF offset, QPointF delta);
    // The nearer side edge, the right one on a tie; vertically clamped.
    // Also the place after the window grew or shrank: the old offset with the new size.
    static QPointF snapToEdge(const Area &area, QSizeF window, QPointF offset);

private:
    static qreal clampInto(qreal value, qreal low, qreal high);
};
