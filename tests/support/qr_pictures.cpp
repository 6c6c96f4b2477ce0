/*
 * Encodes text as a QR code with ZXing and copies the bit matrix into an image pixel by pixel,
 * painting only the set bits over the chosen background.
 */
#include "qr_pictures.h"

#include <QColor>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

QImage qrPicture(const QString &text, bool transparent)
{
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                        .setEncoding(ZXing::CharacterSet::UTF8)
                                        .setMargin(8)
                                        .encode(text.toStdString(), 240, 240);
    QImage picture(matrix.width(), matrix.height(), QImage::Format_ARGB32);
    picture.fill(transparent ? QColor(Qt::transparent) : QColor(Qt::white));
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < matrix.width(); ++x)
            if (matrix.get(x, y)) picture.setPixelColor(x, y, Qt::black);
    }
    // The transparent picture keeps ARGB32, because only its alpha channel tells background from
    // modules; the white one has no use for alpha.
    return transparent ? picture : picture.convertToFormat(QImage::Format_RGB32);
}
