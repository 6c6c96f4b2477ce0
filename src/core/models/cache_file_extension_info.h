#pragma once

#include "core/models/cache_file_type.h"

#include <QColor>
#include <QString>
#include <QStringView>

// How a file with a given extension is drawn: office documents, text and
// archives have icons and colours of their own; everything else takes its
// cache category's.
struct CacheFileExtensionInfo
{
    QString icon;
    QColor color;
    CacheFileType fileType = CacheFileType::file;

    // `extension` with its leading point, compared lower-cased.
    static CacheFileExtensionInfo forExtension(QStringView extension);
};
