/*
 * Paints pictures in memory and encodes them through a QBuffer into the returned bytes, without
 * touching the disk.
 */
#include "media_pictures.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

QByteArray MediaPictures::png(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return png;
}

QByteArray MediaPictures::photoJpeg(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(0x40, 0x9E, 0xFF));
    gradient.setColorAt(1, QColor(0x67, 0xC2, 0x3A));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 3));
    // The uneven steps, 97 across and 89 down, start at 0: a picture 200 pixels wide gets vertical
    // lines at 0, 97 and 194.
    for (int x = 0; x < size.width(); x += 97)
        painter.drawLine(x, 0, x, size.height());
    for (int y = 0; y < size.height(); y += 89)
        painter.drawLine(0, y, size.width(), y);
    // The painter has to finish with the image before the image is read for encoding.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}
