#pragma once

#include <QImage>
#include <QString>

// A QR code holding `text` as ZXing draws it: black modules on white, or on
// a transparent background (black on black in plain grey).
QImage qrPicture(const QString &text, bool transparent = false);
