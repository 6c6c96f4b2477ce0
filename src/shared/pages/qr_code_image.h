#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The QR code of a text, drawn black on white in the item's square (each
// module the same whole number of pixels, centred), with ZXing's default
// error correction and no quiet zone of its own: the card around it gives
// the white margin.
class QRCodeImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString qrData READ qrData WRITE setQrData NOTIFY qrDataChanged)

public:
    explicit QRCodeImage(QQuickItem *parent = nullptr);

    QString qrData() const { return m_qrData; }
    void setQrData(const QString &qrData);

    // The code's modules, one pixel each, black on white; null for an empty
    // text or one too long for a QR code.
    static QImage modules(const QString &text);

    void paint(QPainter *painter) override;

signals:
    void qrDataChanged();

private:
    QString m_qrData;
    QImage m_modules;
};
