#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

// How the site wants the watermark over the whole window drawn: on or off, the
// text size, the space between tiles, and an optional image with its side.
// The sizes are always within the ranges the overlay can draw.
struct WatermarkConfig
{
    Q_GADGET
    Q_PROPERTY(bool enabled MEMBER enabled CONSTANT)
    Q_PROPERTY(qreal fontSize MEMBER fontSize CONSTANT)
    Q_PROPERTY(qreal gap MEMBER gap CONSTANT)
    Q_PROPERTY(QString imageUrl MEMBER imageUrl CONSTANT)
    Q_PROPERTY(qreal imageSize MEMBER imageSize CONSTANT)
    Q_PROPERTY(bool showText MEMBER showText CONSTANT)

public:
    static constexpr qreal kMinFontSize = 8.0;
    static constexpr qreal kMaxFontSize = 72.0;
    static constexpr qreal kMinGap = 20.0;
    static constexpr qreal kMaxGap = 600.0;
    static constexpr qreal kMinImageSize = 20.0;
    static constexpr qreal kMaxImageSize = 400.0;

    bool enabled = false;
    qreal fontSize = 14.0;
    qreal gap = 120.0;
    // A server file path or an absolute URL; empty for no image.
    QString imageUrl;
    qreal imageSize = 80.0;
    bool showText = true;

    // None gives the defaults. Missing or null keys take their defaults, the
    // sizes are clamped to their ranges, and a key of another type throws
    // ModelParseError.
    static WatermarkConfig fromJson(const std::optional<QJsonObject> &json);

    bool operator==(const WatermarkConfig &) const = default;
};
