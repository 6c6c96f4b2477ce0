#include "features/cloud_drive/cloud_icons.h"

#include "features/cloud_drive/cloud_icon_provider.h"

#include <QQmlEngine>

using namespace Qt::StringLiterals;

CloudIcons *CloudIcons::create(QQmlEngine *engine, QJSEngine *)
{
    const QString id = QString::fromLatin1(CloudIconProvider::kProviderId);
    if (!engine->imageProvider(id)) engine->addImageProvider(id, new CloudIconProvider);
    return new CloudIcons;
}

QUrl CloudIcons::source(const QString &pathData, const QColor &color) const
{
    if (pathData.trimmed().isEmpty()) return {};
    // Blanks separate numbers as commas do; commas keep the address free of escapes.
    QString data = pathData.simplified();
    data.replace(u' ', u',');
    const QString argb = color.name(QColor::HexArgb).mid(1);
    return QUrl(u"image://%1/%2/%3"_s.arg(QLatin1StringView(CloudIconProvider::kProviderId), argb,
                                           QString::fromLatin1(QUrl::toPercentEncoding(data, ",."))));
}
