/*
 * Encodes a text with ZXing into a small bitmap, one pixel per module, and enlarges it when the
 * item is painted. The bitmap is kept between paints, so encoding happens only when the text
 * changes, while a resize merely scales the stored one.
 */
#include "shared/pages/qr_code_image.h"

#include "core/utils/logger.h"

#include <QPainter>
#include <QQuickWindow>

#include <cmath>
#include <exception>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

using namespace Qt::StringLiterals;

QRCodeImage::QRCodeImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setImplicitSize(200, 200);
    setAntialiasing(false);
}

void QRCodeImage::setQrData(const QString &qrData)
{
    if (m_qrData == qrData) return;
    m_qrData = qrData;
    m_modules = modules(qrData);
    emit qrDataChanged();
    update();
}

QImage QRCodeImage::modules(const QString &text)
{
    if (text.isEmpty()) return {};
    try {
        // Margin 0 and a requested size of 0 × 0 make ZXing return the bare symbol at one cell per
        // module; toStdString() yields UTF-8, matching the declared encoding.
        const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                            .setEncoding(ZXing::CharacterSet::UTF8)
                                            .setMargin(0)
                                            .encode(text.toStdString(), 0, 0);
        QImage image(matrix.width(), matrix.height(), QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int y = 0; y < matrix.height(); ++y) {
            for (int x = 0; x < matrix.width(); ++x)
                if (matrix.get(x, y)) image.setPixel(x, y, qRgb(0, 0, 0));
        }
        return image;
    } catch (const std::exception &error) {
        // Caught here, so a text that can't be encoded leaves a blank white item instead of an
        // exception passing through the property setter.
        Logger::warning(u"QR code not drawn: "_s + QString::fromUtf8(error.what()), u"QRCodeImage"_s);
        return {};
    }
}

void QRCodeImage::paint(QPainter *painter)
{
    const qreal side = std::min(width(), height());
    painter->fillRect(QRectF(0, 0, width(), height()), Qt::white);
    if (m_modules.isNull() || side <= 0) return;
    // Whole device pixels per module keep every module the same size.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // In a 200 × 200 item at ratio 1, a code of 29 modules gets 6.9 floored to 6 pixels each, so
    // 174 is drawn, 13 in from each edge.
    const qreal modulePixels = std::max(1.0, std::floor(side * ratio / m_modules.width()));
    const qreal drawn = modulePixels * m_modules.width() / ratio;
    const QRectF target((width() - drawn) / 2, (height() - drawn) / 2, drawn, drawn);
    // Smoothing would blur the module edges into grey.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(target, m_modules);
}
