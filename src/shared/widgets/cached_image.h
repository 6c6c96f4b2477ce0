#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QSize>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

// One picture from a local file or a network URL, got through the engine's
// ImageLoader and painted into the item's box with a fill mode, centred, with
// bilinear filtering, its corners rounded to `radius`. Until it has the
// picture, and when it has none, it paints nothing: `status` tells which.
// With a `sourceSize` the picture is decoded no larger than what covers that
// many device pixels; its own size still sets the item's implicit size.
class CachedImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool cache READ cache WRITE setCache NOTIFY cacheChanged)
    Q_PROPERTY(int fillMode READ fillMode WRITE setFillMode NOTIFY fillModeChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY pictureSizeChanged)
    // Device pixels to decode for; empty for the whole picture.
    Q_PROPERTY(QSize sourceSize READ sourceSize WRITE setSourceSize NOTIFY sourceSizeChanged)
    Q_PROPERTY(QSize decodedSize READ decodedSize NOTIFY pictureSizeChanged)
    // Seconds a network picture may sit in the disk cache before it is fetched
    // anew; 0 keeps it however old.
    Q_PROPERTY(int maxDiskAge READ maxDiskAge WRITE setMaxDiskAge NOTIFY maxDiskAgeChanged)

public:
    enum Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)

    // Image.FillMode's values; the tile modes are never repeated and paint as Pad.
    enum FillMode { Stretch = 0, PreserveAspectFit = 1, PreserveAspectCrop = 2, Pad = 6 };

    // Where a picture of `picture` size goes in a box at the origin: scaled
    // by `fillMode` and centred. It may reach past the box (PreserveAspectCrop, Pad).
    static QRectF placement(const QSizeF &picture, const QSizeF &box, int fillMode);

    explicit CachedImage(QQuickItem *parent = nullptr);
    ~CachedImage() override;

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    // False: fetched anew every time, past the memory and disk caches.
    bool cache() const { return m_cache; }
    void setCache(bool cache);
    int fillMode() const { return m_fillMode; }
    void setFillMode(int fillMode);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    Status status() const { return m_status; }
    // The shown picture's own pixel size; empty until one is shown.
    QSize pictureSize() const { return m_pictureSize; }
    QSize sourceSize() const { return m_sourceSize; }
    void setSourceSize(const QSize &sourceSize);
    // The pixels held for the shown picture: at most what covers `sourceSize`.
    QSize decodedSize() const { return m_picture.size(); }
    int maxDiskAge() const { return m_maxDiskAge; }
    void setMaxDiskAge(int seconds);
    const QImage &heldPicture() const { return m_picture; }
    // Whether the picture of `source` is decoded in memory for this view's
    // `sourceSize`, so that showing it takes no loading.
    Q_INVOKABLE bool holds(const QUrl &source) const;

    void paint(QPainter *painter) override;

signals:
    void sourceChanged();
    void cacheChanged();
    void fillModeChanged();
    void radiusChanged();
    void statusChanged();
    void pictureSizeChanged();
    void sourceSizeChanged();
    void maxDiskAgeChanged();
    // A picture was decoded and is about to be painted; again for every new one.
    void loaded();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void fitTextureToPicture();
    void reload();
    void show(const QImage &picture, const QSize &pictureSize);
    void setStatus(Status status);

    QUrl m_source;
    bool m_cache = true;
    int m_fillMode = PreserveAspectFit;
    qreal m_radius = 0;
    Status m_status = Null;
    QSize m_sourceSize;
    int m_maxDiskAge = 0;
    QImage m_picture;
    QSize m_pictureSize;
    // Moves with every reload: a picture that arrives for an older source is dropped.
    quint64 m_generation = 0;
};
