#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>

// Pictures for the media tests: images to send, thumbnail and decode.
namespace MediaPictures {
// A PNG of `size` filled with `color`.
QByteArray png(QSize size, QColor color = QColor(30, 120, 200));
// A photo-like JPEG of `size` (quality 90): a gradient with a white grid, so
// that it neither compresses to nothing nor decodes faster than a photo.
QByteArray photoJpeg(QSize size);
} // namespace MediaPictures
