/*
 * Places the floating window and the bubble by building each result on the one before: the home
 * rectangle sets the limits of a drag offset, the limited offset gives the window's place, and
 * that place gives the bubble its first height. Nothing is stored, so a changed screen or inset
 * takes effect at the next call. Window offsets are relative to home, while bubble centres are
 * positions on the screen.
 */
#include "features/chat/widgets/media_preview/media_preview_stage_geometry.h"

#include <algorithm>

QRectF MediaPreviewStageGeometry::mediumRect(QSizeF screen, QMarginsF insets)
{
    const qreal height = screen.height() / 3.5;
    // A screen 700 high gives 200 × 355.6; below a width of about 379.6 the margins win and only
    // the width shrinks.
    const qreal width = std::min(height * 16 / 9, screen.width() - 2 * kMediumHomeMargin);
    const qreal left = screen.width() - width - kMediumHomeMargin;
    const qreal top = insets.top() + kMediumHomeMargin;
    return {left, top, width, height};
}

QPointF MediaPreviewStageGeometry::clampMediumOffset(QPointF offset, QSizeF screen, QMarginsF insets)
{
    // Limits are offsets from home: on a screen 1400 wide, home ends at 1388, so x grows by at
    // most 4.
    const QRectF home = mediumRect(screen, insets);
    // std::clamp would be undefined on a screen too small for the window:
    // the lower bound wins there, as max(min(...)) gives.
    const qreal x = std::max(kMediumDragMargin - home.left(),
                             std::min(offset.x(), screen.width() - kMediumDragMargin - home.right()));
    const qreal y =
        std::max(insets.top() + kMediumDragMargin - home.top(),
                 std::min(offset.y(), screen.height() - insets.bottom() - kMediumDragMargin - home.bottom()));
    return {x, y};
}

QRectF MediaPreviewStageGeometry::mediumRectAt(QPointF offset, QSizeF screen, QMarginsF insets)
{
    return mediumRect(screen, insets).translated(clampMediumOffset(offset, screen, insets));
}

QPointF MediaPreviewStageGeometry::bubbleDefaultCentre(bool dockedLeft, QPointF mediumOffset, QSizeF screen,
                                                       QMarginsF insets)
{
    const qreal x = dockedLeft ? kBubbleDockedCentre : screen.width() - kBubbleDockedCentre;
    return {x, mediumRectAt(mediumOffset, screen, insets).center().y()};
}

QPointF MediaPreviewStageGeometry::clampBubbleCentre(QPointF centre, QSizeF screen, QMarginsF insets)
{
    const qreal half = kBubbleDragWidth / 2;
    const qreal x = std::max(insets.left() + half, std::min(centre.x(), screen.width() - insets.right() - half));
    const qreal y = std::max(bubbleMinY(insets), std::min(centre.y(), bubbleMaxY(screen, insets)));
    return {x, y};
}

QRectF MediaPreviewStageGeometry::bubbleRect(QPointF centre, bool dockedLeft, bool dragging, QSizeF screen,
                                             QMarginsF insets)
{
    const qreal width = dragging ? kBubbleDragWidth : kBubbleRestWidth;
    const qreal y = std::max(bubbleMinY(insets), std::min(centre.y(), bubbleMaxY(screen, insets)));
    // At rest only the docking side decides x; the centre's x matters just while dragging.
    qreal left = 0;
    if (dragging)
        left = std::max(insets.left(), std::min(centre.x() - width / 2, screen.width() - insets.right() - width));
    else
        left = dockedLeft ? 0 : screen.width() - width;
    return {left, y - kBubbleHeight / 2, width, kBubbleHeight};
}
