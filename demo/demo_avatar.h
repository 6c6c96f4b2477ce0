#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

// The demo's pictures of people and groups: a PNG of `sizePx` square,
// `glyph` in white on `color`.
QByteArray demoAvatarPng(const QString &glyph, const QColor &color, int sizePx = 128);
