/*
 * Works out where the window's top-left corner goes in its layer, without keeping any state.
 * Dragging and snapping both end in clampOffset, so they obey the same margins.
 */
#include "features/webrtc/floating_call_placement.h"

#include <QtMath>

qreal FloatingCallPlacement::clampInto(qreal value, qreal low, qreal high)
{
    // Without this, the line below would return high for an empty range.
    if (high < low) return low;
    return qMin(qMax(value, low), high);
}

QPointF FloatingCallPlacement::initialOffset(const Area &area, QSizeF window)
{
    const qreal x = area.size.width() - window.width() - kEdgeMargin;
    // With a layer 800 high, insets 40 and 60 and a window 240 high, y is 40 + 460 / 2 = 270.
    const qreal y = area.topInset + (area.size.height() - area.topInset - area.bottomInset - window.height()) / 2;
    return {x, y};
}

QPointF FloatingCallPlacement::clampOffset(const Area &area, QSizeF window, QPointF offset)
{
    const qreal x = clampInto(offset.x(), kEdgeMargin, area.size.width() - window.width() - kEdgeMargin);
    const qreal y = clampInto(offset.y(), area.topInset + kEdgeMargin,
                              area.size.height() - window.height() - area.bottomInset - kEdgeMargin);
    return {x, y};
}

std::optional<QPointF> FloatingCallPlacement::dragTo(const Area &area, QSizeF window, QPointF offset, QPointF delta)
{
    // A delta of (2, 2) is ignored, while (2, 3) moves the window on both axes.
    if (qAbs(delta.x()) < kDragThreshold && qAbs(delta.y()) < kDragThreshold) return std::nullopt;
    return clampOffset(area, window, offset + delta);
}

QPointF FloatingCallPlacement::snapToEdge(const Area &area, QSizeF window, QPointF offset)
{
    const qreal leftGap = offset.x();
    const qreal rightGap = area.size.width() - offset.x() - window.width();
    const qreal x = leftGap < rightGap ? kEdgeMargin : area.size.width() - window.width() - kEdgeMargin;
    // Within the ranges already, unless the layer is too small for the window.
    return clampOffset(area, window, {x, offset.y()});
}
