#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

// The scanner's frame: `color` over the whole item except the scan window,
// which starts 80 points in from the left and right edges and 150 points in
// from the top and bottom.
class ScanAreaShape : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    static constexpr qreal kSideInset = 80;
    static constexpr qreal kTopBottomInset = 150;

    explicit ScanAreaShape(QQuickItem *parent = nullptr);

    // The scan window of an area.
    static QRectF innerRect(const QRectF &area);
    // What is painted: the area with the scan window cut out (even-odd fill).
    static QPainterPath outerPath(const QRectF &area);
    // The scan window alone.
    static QPainterPath innerPath(const QRectF &area);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;

signals:
    void colorChanged();

private:
    QColor m_color = QColor(0, 0, 0, 128);
};
