/*
 * Answers image addresses made of colour, pixel size and path data: the address is split at its
 * slashes, colour and size fall back to defaults when they are missing or unreadable, and
 * renderCloudIcon draws the outcome.
 */
#include "features/cloud_drive/cloud_icon_provider.h"

#include "features/cloud_drive/cloud_icon_path.h"

#include <QColor>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace {
constexpr int kCloudIconDefaultPixels = 24;
// Larger asks are clamped: an icon is never drawn bigger than a screen's worth.
constexpr int kCloudIconMaxPixels = 1024;
} // namespace

CloudIconProvider::CloudIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage CloudIconProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QStringList parts = id.split(u'/');
    const QColor color = QColor::fromString(u'#' + parts.value(0));
    const QString data = parts.size() < 3 ? QString() : QUrl::fromPercentEncoding(parts.mid(2).join(u'/').toUtf8());
    const int asked = std::max(requestedSize.width(), requestedSize.height());
    const int named = parts.value(1).toInt();
    // The requested size wins over the named one: asked 0 and named 48 give 48, neither gives 24,
    // and asked 2000 gives 1024.
    const int pixels = std::clamp(asked > 0 ? asked : named > 0 ? named : kCloudIconDefaultPixels, 1, kCloudIconMaxPixels);
    QImage image = renderCloudIcon(data, color.isValid() ? color : QColor(Qt::black), pixels);
    if (size) *size = image.size();
    return image;
}
