#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class ApiService;
class QNetworkAccessManager;
class QNetworkReply;

// A see-through watermark over everything below it: a text and, optionally,
// an image from the server, repeated in a grid of tiles turned by -30°. It
// fills the space it is given and never takes input, so clicks, touches,
// hovers and keys reach the items underneath. It is painted into a texture of
// its own and repainted only when one of its inputs changes, so pages redrawing
// underneath cost it nothing.
class WatermarkOverlay : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(qreal fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(qreal gap READ gap WRITE setGap NOTIFY gapChanged)
    Q_PROPERTY(QString imageUrl READ imageUrl WRITE setImageUrl NOTIFY imageUrlChanged)
    Q_PROPERTY(qreal imageSize READ imageSize WRITE setImageSize NOTIFY imageSizeChanged)
    Q_PROPERTY(bool showText READ showText WRITE setShowText NOTIFY showTextChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    // Black at alpha 20 of 255: visible on light pages without hiding what is on them.
    static constexpr QRgb kDefaultColor = 0x14000000;
    static constexpr qreal kAngleDegrees = -30.0;
    static constexpr qreal kImageOpacity = 0.35;

    // Where the tiles of a canvas go. A tile holds the image (if any) above
    // the text (if any); each is turned about its centre, and the steps are
    // the turned tile's bounding box plus the gap.
    struct Tiling
    {
        QSizeF tileSize;
        qreal stepX = 0;
        qreal stepY = 0;
        // The steps that fit the canvas, rounded up. The grid starts half a
        // step above and left of the origin and runs one step past the far
        // edges, so the turned tiles cover the corners: it holds columns + 1
        // by rows + 1 tiles.
        int columns = 0;
        int rows = 0;

        // The centre of every tile before it is turned, row by row.
        QList<QPointF> centres() const;
    };

    // None when nothing is to be drawn: an empty canvas, a gap of 0 or less,
    // an empty tile, or a size that is not a finite number. `textSize` is the
    // laid-out text's size ((0, 0) for no text), `imageSide` the image's
    // square side (0 for no image).
    static std::optional<Tiling> tiling(const QSizeF &canvas, const QSizeF &textSize, qreal imageSide, qreal gap);

    explicit WatermarkOverlay(QQuickItem *parent = nullptr);
    ~WatermarkOverlay() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    qreal fontSize() const { return m_fontSize; }
    void setFontSize(qreal fontSize);
    qreal gap() const { return m_gap; }
    void setGap(qreal gap);
    QString imageUrl() const { return m_imageUrl; }
    void setImageUrl(const QString &imageUrl);
    qreal imageSize() const { return m_imageSize; }
    void setImageSize(qreal imageSize);
    bool showText() const { return m_showText; }
    void setShowText(bool showText);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    // Resolves server paths of the image; none means ApiService::instance().
    // Applies to the next fetch.
    void setApiService(ApiService *api);
    // The image as last loaded; null when there is none.
    const QImage &image() const { return m_image; }

    void paint(QPainter *painter) override;

signals:
    void textChanged();
    void fontSizeChanged();
    void gapChanged();
    void imageUrlChanged();
    void imageSizeChanged();
    void showTextChanged();
    void colorChanged();
    // The loaded image was replaced or removed.
    void imageChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void resolveImage();
    void detachImage();
    void imageArrived(QNetworkReply *reply);
    void setImage(const QImage &image);
    QNetworkAccessManager &network();

    QString m_text;
    qreal m_fontSize = 14.0;
    qreal m_gap = 120.0;
    QString m_imageUrl;
    qreal m_imageSize = 80.0;
    bool m_showText = true;
    QColor m_color = QColor::fromRgba(kDefaultColor);

    QPointer<ApiService> m_api;
    QImage m_image;
    QPointer<QNetworkReply> m_imageReply;
    // Only for an overlay outside a QML engine; otherwise the engine's network access is used.
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
};
