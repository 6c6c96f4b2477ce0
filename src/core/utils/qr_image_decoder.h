#pragma once

#include <QString>

#include <optional>

// Reads the QR codes in a picture file with ZXing and gives the text of the
// first one found; none when the picture holds no readable code. Throws
// TextError when the file cannot be read as a picture. Blocks while it
// works: run it on a worker thread.
std::optional<QString> decodeQrCodeImage(const QString &path);
