#pragma once

#include <QString>
#include <QStringList>

class QImage;

#include <optional>

// Reads the QR codes in a picture file with ZXing and gives the text of the
// first one found; none when the picture holds no readable code. Throws
// TextError when the file cannot be read as a picture. Blocks while it
// works: run it on a worker thread.
std::optional<QString> decodeQrCodeImage(const QString &path);

// The texts of every QR code ZXing finds in `picture`, in the order it finds
// them; empty when there is none. Blocks while it works.
QStringList decodeQrCodes(const QImage &picture);
