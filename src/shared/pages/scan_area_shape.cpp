/*
 * Paints a colour around a clear scan window by filling a path of two nested rectangles. The
 * window is derived from the current item size at each paint, so a resize has to trigger a
 * repaint.
 */
#include "shared/pages/scan_area_shape.h"

#include <QPainter>

ScanAreaShape::ScanAreaShape(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

QRectF ScanAreaShape::innerRect(const QRectF &area)
{
    // An area of 400 × 800 at the origin gives a window at (80, 150) of 240 × 500.
    return area.adjusted(kSideInset, kTopBottomInset, -kSideInset, -kTopBottomInset);
}

QPainterPath ScanAreaShape::outerPath(const QRectF &area)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(area);
    // Points inside both rectangles count twice, which even-odd filling leaves unpainted.
    path.addRect(innerRect(area));
    return path;
}

QPainterPath ScanAreaShape::innerPath(const QRectF &area)
{
    QPainterPath path;
    path.addRect(innerRect(area));
    return path;
}

void ScanAreaShape::setColor(const QColor &color)
{
    if (m_color == color) return;
    m_color = color;
    emit colorChanged();
    update();
}

void ScanAreaShape::paint(QPainter *painter)
{
    painter->fillPath(outerPath(QRectF(0, 0, width(), height())), m_color);
}
