/*
 * Remembers the pixel size of pictures by key and computes the size at which a message shows them.
 * A loaded picture is recorded under its cacheKey(), which signals the key, and displaySize() then
 * fits the stored size into the parent's limits. C++ and QML share one instance, so a size
 * recorded by one view serves others with the same key; the sizes are kept in memory only.
 */
#include "features/chat/widgets/message_types/image_message_sizes.h"

#include <QJSEngine>

#include <cmath>

using namespace Qt::StringLiterals;

ImageMessageSizes::ImageMessageSizes()
{
    // The object is the static of instance(), so its lifetime must not pass to the QML engine.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

ImageMessageSizes *ImageMessageSizes::create(QQmlEngine *, QJSEngine *)
{
    return &instance();
}

ImageMessageSizes &ImageMessageSizes::instance()
{
    static ImageMessageSizes sizes;
    return sizes;
}

QString ImageMessageSizes::cacheKey(const QString &path, const QString &url, const QString &thumbnail)
{
    // A local path alone decides the key, whatever the URLs are. Otherwise both URLs are part of
    // it, so the same picture with another thumbnail gets an entry of its own.
    if (!path.isEmpty()) return u"path:"_s + path;
    return u"url:"_s + url + u"|thumb:"_s + thumbnail;
}

bool ImageMessageSizes::usesProgressive(const QString &path, const QString &url, const QString &thumbnail)
{
    return path.isEmpty() && !thumbnail.isEmpty() && !url.isEmpty();
}

std::optional<QSize> ImageMessageSizes::cachedSize(const QString &key) const
{
    const auto found = m_sizes.constFind(key);
    if (found == m_sizes.cend()) return std::nullopt;
    return *found;
}

bool ImageMessageSizes::record(const QString &key, const QSize &size)
{
    // Rejects a width or height of 0 or less, which also keeps the aspect division in
    // fitToDisplaySize() from dividing by zero for stored sizes.
    if (size.isEmpty()) return false;
    const auto found = m_sizes.constFind(key);
    if (found != m_sizes.cend() && *found == size) return false;
    m_sizes.insert(key, size);
    // Sent after the insert, so a handler that asks for the size at once gets the new one; an
    // unchanged size sends nothing.
    emit sizeRecorded(key);
    return true;
}

QSizeF ImageMessageSizes::fitToDisplaySize(const QSize &picture, qreal parentMaxWidth, qreal parentMaxHeight)
{
    // An unbounded parent (infinite) and one wider than the box both give the box's own limit.
    const qreal maxWidth = std::isfinite(parentMaxWidth) && parentMaxWidth < kMaxWidth ? parentMaxWidth : kMaxWidth;
    const qreal maxHeight =
        std::isfinite(parentMaxHeight) && parentMaxHeight < kMaxHeight ? parentMaxHeight : kMaxHeight;
    qreal width = picture.width();
    qreal height = picture.height();
    const qreal aspect = width / height;
    // Shrinks to the limits first, then grows to the minimum, each step deriving the other side
    // from the aspect. If the limits were 200 by 200 and the minimum 60, 4000 by 1000 would become
    // 200 by 50, then 240 by 60, and the final clamp would make it 200 by 60, giving up the
    // aspect.
    if (width > maxWidth) {
        width = maxWidth;
        height = width / aspect;
    }
    if (height > maxHeight) {
        height = maxHeight;
        width = height * aspect;
    }
    if (width < kMinSide) {
        width = kMinSide;
        height = width / aspect;
    }
    if (height < kMinSide) {
        height = kMinSide;
        width = height * aspect;
    }
    // A parent narrower than the minimum wins over it, as a clamp with a lower bound above the upper one would.
    width = qMin(qMax(width, kMinSide), maxWidth);
    height = qMin(qMax(height, kMinSide), maxHeight);
    return {width, height};
}

QVariant ImageMessageSizes::displaySize(const QString &key, qreal parentMaxWidth, qreal parentMaxHeight) const
{
    const std::optional<QSize> picture = cachedSize(key);
    // An invalid variant reaches QML as undefined, which tells a size not yet known from a real
    // one.
    if (!picture) return {};
    return fitToDisplaySize(*picture, parentMaxWidth, parentMaxHeight);
}

void ImageMessageSizes::recordLoaded(const QString &key, int width, int height)
{
    record(key, QSize(width, height));
}

void ImageMessageSizes::clearForTesting()
{
    // Sends no signal, so views keep what they show until they ask again.
    m_sizes.clear();
}
