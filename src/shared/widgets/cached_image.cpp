#include "shared/widgets/cached_image.h"

#include "shared/widgets/image_loader.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>

QRectF CachedImage::placement(const QSizeF &picture, const QSizeF &box, int fillMode)
{
    if (picture.isEmpty() || box.isEmpty()) return {};
    QSizeF size = picture;
    switch (fillMode) {
    case Stretch:
        size = box;
        break;
    case PreserveAspectFit:
        size = picture.scaled(box, Qt::KeepAspectRatio);
        break;
    case PreserveAspectCrop:
        size = picture.scaled(box, Qt::KeepAspectRatioByExpanding);
        break;
    default: // Pad and the tile modes: the picture's own size
        break;
    }
    return QRectF(QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2), size);
}

CachedImage::CachedImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
}

CachedImage::~CachedImage() = default;

void CachedImage::setSource(const QUrl &source)
{
    if (m_source == source) return;
    m_source = source;
    if (isComponentComplete()) reload();
    emit sourceChanged();
}

void CachedImage::setCache(bool cache)
{
    if (m_cache == cache) return;
    m_cache = cache;
    if (isComponentComplete()) reload();
    emit cacheChanged();
}

void CachedImage::setSourceSize(const QSize &sourceSize)
{
    // Every empty size asks for the whole picture.
    const QSize box = sourceSize.isEmpty() ? QSize() : sourceSize;
    if (m_sourceSize == box) return;
    m_sourceSize = box;
    if (isComponentComplete()) reload();
    emit sourceSizeChanged();
}

void CachedImage::setMaxDiskAge(int seconds)
{
    if (m_maxDiskAge == seconds) return;
    // Only the next fetch reads it: what is shown stays.
    m_maxDiskAge = seconds;
    emit maxDiskAgeChanged();
}

void CachedImage::setFillMode(int fillMode)
{
    if (m_fillMode == fillMode) return;
    m_fillMode = fillMode;
    fitTextureToPicture();
    update();
    emit fillModeChanged();
}

void CachedImage::setRadius(qreal radius)
{
    if (m_radius == radius) return;
    m_radius = radius;
    update();
    emit radiusChanged();
}

void CachedImage::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    reload();
}

void CachedImage::reload()
{
    const quint64 generation = ++m_generation;
    ImageLoader *loader = m_source.isEmpty() ? nullptr : ImageLoader::of(qmlEngine(this));
    if (loader && m_cache) {
        // Held in memory: shown at once in place of the old one, without an
        // empty box in between (a recycled row would lay out twice).
        if (const ImageLoader::Picture held = loader->cached(m_source, m_sourceSize); !held.image.isNull()) {
            show(held.image, held.size);
            return;
        }
    }
    if (!m_picture.isNull()) {
        m_picture = QImage();
        m_pictureSize = QSize();
        setImplicitSize(0, 0);
        fitTextureToPicture();
        update();
        emit pictureSizeChanged();
    }
    if (m_source.isEmpty()) {
        setStatus(Null);
        return;
    }
    if (!loader) {
        setStatus(Error);
        return;
    }
    setStatus(Loading);
    const ImageLoader::Options options{
        .cache = m_cache, .box = m_sourceSize, .maxDiskAge = std::chrono::seconds(std::max(0, m_maxDiskAge))};
    loader->load(m_source, options,
                 [self = QPointer(this), generation](const ImageLoader::Picture &picture) {
                     if (!self || self->m_generation != generation) return; // the source changed meanwhile
                     self->show(picture.image, picture.size);
                 });
}

bool CachedImage::holds(const QUrl &source) const
{
    const ImageLoader *loader = source.isEmpty() ? nullptr : ImageLoader::of(qmlEngine(this));
    return loader && !loader->cached(source, m_sourceSize).image.isNull();
}

void CachedImage::show(const QImage &picture, const QSize &pictureSize)
{
    if (picture.isNull()) {
        setStatus(Error);
        return;
    }
    const QSize shownSize = pictureSize.isEmpty() ? picture.size() : pictureSize;
    const bool resized = shownSize != m_pictureSize || picture.size() != m_picture.size();
    m_picture = picture;
    m_pictureSize = shownSize;
    setImplicitSize(m_pictureSize.width(), m_pictureSize.height());
    if (resized) emit pictureSizeChanged();
    fitTextureToPicture();
    setStatus(Ready);
    emit loaded();
    update();
}

void CachedImage::setStatus(Status status)
{
    if (m_status == status) return;
    m_status = status;
    emit statusChanged();
}

void CachedImage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    fitTextureToPicture();
}

// A box that shows the picture larger than its pixels gets a texture of no
// more pixels than the picture holds there, scaled up when drawn: a zoomed
// picture painted into a texture of the box's own size repainted many
// screens' worth of pixels on every step of a zoom.
void CachedImage::fitTextureToPicture()
{
    const QSizeF box = size();
    QSize texture(std::max(1, int(std::ceil(box.width()))), std::max(1, int(std::ceil(box.height()))));
    if (!m_picture.isNull() && !box.isEmpty() && !m_pictureSize.isEmpty()) {
        const QRectF target = placement(m_pictureSize, box, m_fillMode);
        const qreal pixelsPerUnit =
            std::min(m_picture.width() / target.width(), m_picture.height() / target.height());
        if (pixelsPerUnit > 0 && pixelsPerUnit < 1)
            texture = QSize(std::max(1, int(std::ceil(box.width() * pixelsPerUnit))),
                            std::max(1, int(std::ceil(box.height() * pixelsPerUnit))));
    }
    if (textureSize() != texture) setTextureSize(texture);
}

void CachedImage::paint(QPainter *painter)
{
    const QRectF box = boundingRect();
    // Placed by the picture's own size; the pixels held may be fewer.
    const QRectF target = placement(m_pictureSize, box.size(), m_fillMode);
    const QRectF shown = target.intersected(box);
    if (shown.isEmpty()) return;

    // The part of the picture that falls inside the box.
    const qreal scaleX = m_picture.width() / target.width();
    const qreal scaleY = m_picture.height() / target.height();
    const QRectF from((shown.x() - target.x()) * scaleX, (shown.y() - target.y()) * scaleY, shown.width() * scaleX,
                      shown.height() * scaleY);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(shown, m_picture, from);

    const qreal radius = std::min({m_radius, box.width() / 2, box.height() / 2});
    if (radius <= 0) return;
    // Cut the corners out of what was painted, with smooth edges; the item's
    // texture is transparent wherever nothing is painted. The box and its
    // rounded outline filled even-odd leave just the corners, without the
    // dear path subtraction.
    QPainterPath corners;
    corners.setFillRule(Qt::OddEvenFill);
    corners.addRect(box);
    corners.addRoundedRect(box, radius, radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter->fillPath(corners, Qt::black);
}
