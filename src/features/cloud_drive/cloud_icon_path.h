#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QStringView>

// The drive's line icons are SVG path data on a 24-unit grid, stroked 2 units
// wide with round caps and joins. They are drawn once per path, colour and
// size and shared by every row that shows them (see CloudIconProvider).

// The path that `data` describes (the SVG path commands M L H V C S Q T A Z
// in both cases). Drawing stops at the first thing it cannot read, keeping
// what came before, as browsers do.
QPainterPath cloudIconPath(QStringView data);

// `data` stroked in `color` on a transparent square of `pixels`.
QImage renderCloudIcon(QStringView data, const QColor &color, int pixels);
