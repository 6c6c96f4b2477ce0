/*
 * Compares colours channel by channel with a tolerance, either across an image's pixels or between
 * two values.
 */
#include "pixel_checks.h"

#include <QColor>
#include <QImage>
#include <QRect>

bool shows(const QImage &image, const QRect &area, const QColor &colour)
{
    // Clipping keeps pixelColor() within the image; an area wholly outside leaves nothing to loop
    // over and gives false.
    const QRect inside = area & image.rect();
    for (int x = inside.left(); x <= inside.right(); ++x) {
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            const QColor pixel = image.pixelColor(x, y);
            // Alpha is ignored here. A red of 100 accepts 88 to 112.
            if (qAbs(pixel.red() - colour.red()) <= 12 && qAbs(pixel.green() - colour.green()) <= 12 &&
                qAbs(pixel.blue() - colour.blue()) <= 12)
                return true;
        }
    }
    return false;
}

bool sameColour(const QColor &a, const QColor &b)
{
    return qAbs(a.redF() - b.redF()) < 0.01 && qAbs(a.greenF() - b.greenF()) < 0.01 &&
           qAbs(a.blueF() - b.blueF()) < 0.01 && qAbs(a.alphaF() - b.alphaF()) < 0.01;
}
