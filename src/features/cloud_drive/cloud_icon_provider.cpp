#include "features/cloud_drive/cloud_icon_provider.h"

#include "features/cloud_drive/cloud_icon_path.h"

#include <QColor>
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
    const qsizetype slash = id.indexOf(u'/');
    const QColor color = QColor::fromString(u'#' + id.left(std::max<qsizetype>(0, slash)));
    const QString data = slash < 0 ? QString() : QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8());
    const int asked = std::max(requestedSize.width(), requestedSize.height());
    const int pixels = std::clamp(asked > 0 ? asked : kCloudIconDefaultPixels, 1, kCloudIconMaxPixels);
    QImage image = renderCloudIcon(data, color.isValid() ? color : QColor(Qt::black), pixels);
    if (size) *size = image.size();
    return image;
}
