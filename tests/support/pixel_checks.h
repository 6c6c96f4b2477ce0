#pragma once

class QColor;
class QImage;
class QRect;

// Whether `image` shows a pixel of about `colour` (each channel within 12)
// inside `area`: icons are drawn on a canvas, a frame or two after the page itself.
bool shows(const QImage &image, const QRect &area, const QColor &colour);

// Whether two colours agree to within 1 % on every channel, alpha included.
bool sameColour(const QColor &a, const QColor &b);
