#pragma once

#include "core/models/watermark_config.h"

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// The site-wide settings the server gives every client: the site's display
// name, whether self-registration is open, the shortest password it accepts,
// and the watermark over the window.
struct ClientConfig
{
    Q_GADGET
    Q_PROPERTY(QString siteName MEMBER siteName CONSTANT)
    Q_PROPERTY(bool allowRegister MEMBER allowRegister CONSTANT)
    Q_PROPERTY(int passwordMinLen MEMBER passwordMinLen CONSTANT)
    Q_PROPERTY(WatermarkConfig watermark MEMBER watermark CONSTANT)

public:
    static constexpr auto kDefaultSiteName = "Brevant";
    static constexpr int kDefaultPasswordMinLen = 6;

    QString siteName = QString::fromLatin1(kDefaultSiteName);
    bool allowRegister = true;
    int passwordMinLen = kDefaultPasswordMinLen;
    WatermarkConfig watermark;

    // Missing or null keys take their defaults; a blank name and a minimum
    // length below 1 do too. "siteLogo", "copyright" and "recordNumber" are
    // read as texts and dropped. Any key of another type throws
    // ModelParseError: the record is refused as a whole.
    static ClientConfig fromJson(const QJsonObject &json);

    bool operator==(const ClientConfig &) const = default;
};
