/*
 * Loads a picture file and passes it to decodeQrCodes, which flattens transparency, converts to
 * 8-bit grey and has ZXing read those pixels in place.
 */
#include "core/utils/qr_image_decoder.h"

#include "core/utils/text_error.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <ZXing/ReadBarcode.h>

using namespace Qt::StringLiterals;

std::optional<QString> decodeQrCodeImage(const QString &path)
{
    QImageReader reader(path);
    // Turns the picture as its metadata says; read() leaves it as stored otherwise.
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull()) throw TextError(u"cannot read "_s + path + u": "_s + reader.errorString());

    const QStringList texts = decodeQrCodes(picture);
    if (texts.isEmpty()) return std::nullopt;
    return texts.first();
}

QStringList decodeQrCodes(const QImage &source)
{
    if (source.isNull()) return {};
    QImage picture = source;
    // A code drawn on a transparent background would turn black on black in
    // grey: lay the picture on white first.
    if (picture.hasAlphaChannel()) {
        QImage opaque(picture.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, picture);
        // Painting must end before the image it draws on is moved away.
        painter.end();
        picture = std::move(opaque);
    }
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);

    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // The view does not own the pixels, so grey has to outlive the ReadBarcodes call. QImage pads
    // rows to 4 bytes: 101 pixels take 104 bytes, hence the explicit row stride.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    QStringList texts;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid()) texts.append(QString::fromStdString(result.text()));
    }
    return texts;
}
