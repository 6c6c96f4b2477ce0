/*
 * Builds the image addresses that CloudIconProvider answers, and registers that provider as the
 * singleton is created, so it is in place before source hands out an address.
 */
#include "features/cloud_drive/cloud_icons.h"

#include "features/cloud_drive/cloud_icon_provider.h"

#include <QGuiApplication>
#include <QQmlEngine>

#include <cmath>

using namespace Qt::StringLiterals;

CloudIcons *CloudIcons::create(QQmlEngine *engine, QJSEngine *)
{
    const QString id = QString::fromLatin1(CloudIconProvider::kProviderId);
    // The engine owns the provider once it is added; the check keeps one already installed.
    if (!engine->imageProvider(id)) engine->addImageProvider(id, new CloudIconProvider);
    return new CloudIcons(qApp ? qApp->devicePixelRatio() : 1.0);
}

QUrl CloudIcons::source(const QString &pathData, const QColor &color, qreal side) const
{
    if (pathData.trimmed().isEmpty()) return {};
    // Blanks separate numbers as commas do; commas keep the address free of escapes.
    QString data = pathData.simplified();
    data.replace(u' ', u',');
    // Without its hash, which in an address would start the fragment; the provider puts it back.
    const QString argb = color.name(QColor::HexArgb).mid(1);
    // Rounded up to whole device pixels: side 18 at ratio 1.25 is 22.5, giving 23.
    const int pixels = std::max(1, int(std::ceil(side * m_devicePixelRatio)));
    return QUrl(u"image://%1/%2/%3/%4"_s.arg(QLatin1StringView(CloudIconProvider::kProviderId), argb,
                                              QString::number(pixels),
                                              QString::fromLatin1(QUrl::toPercentEncoding(data, ",."))));
}
