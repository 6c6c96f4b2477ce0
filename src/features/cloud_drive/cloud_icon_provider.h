#pragma once

#include <QQuickImageProvider>
#include <QString>

// Draws the drive's line icons for "image://<kProviderId>/<aarrggbb>/<pixels>/<path data>"
// (see cloudIconPath), `pixels` square (or the requested size). The
// image cache keeps one picture, and the window one texture, per address, so
// every row showing an icon shares them instead of painting its own.
class CloudIconProvider : public QQuickImageProvider
{
public:
    static constexpr auto kProviderId = "cloudicon";

    CloudIconProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
