/*
 * Holds one shadow's colour, offset, blur and spread as a plain value that QML can read, and that
 * ThemeBoxDecoration collects in a list.
 */
#pragma once

#include <QColor>
#include <QMetaType>

// A drop shadow under a box.
struct ThemeBoxShadow
{
    Q_GADGET
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(qreal offsetX MEMBER offsetX CONSTANT)
    Q_PROPERTY(qreal offsetY MEMBER offsetY CONSTANT)
    Q_PROPERTY(qreal blurRadius MEMBER blurRadius CONSTANT)
    Q_PROPERTY(qreal spreadRadius MEMBER spreadRadius CONSTANT)

public:
    // Invalid until set, as a default QColor is.
    QColor color;
    qreal offsetX = 0;
    qreal offsetY = 0;
    qreal blurRadius = 0;
    qreal spreadRadius = 0;

    bool operator==(const ThemeBoxShadow &) const = default;
};
