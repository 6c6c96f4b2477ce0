/*
 * Maps a drive entry's raw values to display text, icons and colours, and works out the shape of
 * the file grid. Nothing here keeps state: each result depends on the arguments and fixed
 * constants alone. The type lookups fall back to a generic result for a value without a case of
 * its own. The grid functions build on one another: the column count decides the tile width, and
 * the tile width decides the aspect ratio.
 */
#include "features/cloud_drive/cloud_file_presentation.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

QString CloudFilePresentation::fileTypeName(CloudFileType type)
{
    switch (type) {
    case CloudFileType::folder:
        return u"文件夹"_s;
    case CloudFileType::image:
        return u"图片"_s;
    case CloudFileType::video:
        return u"视频"_s;
    case CloudFileType::audio:
        return u"音频"_s;
    case CloudFileType::file:
        return u"文件"_s;
    case CloudFileType::music:
        return u"音乐"_s;
    case CloudFileType::document:
        return u"文档"_s;
    case CloudFileType::archive:
        return u"压缩包"_s;
    }
    return u"文件"_s;
}

QString CloudFilePresentation::fileIconName(CloudFileType type)
{
    switch (type) {
    case CloudFileType::image:
        return u"image"_s;
    case CloudFileType::video:
        return u"video_file"_s;
    case CloudFileType::audio:
    case CloudFileType::music:
        return u"audio_file"_s;
    case CloudFileType::document:
        return u"description"_s;
    case CloudFileType::archive:
        return u"archive"_s;
    // Both take the generic icon after the switch. Naming them instead of adding a default lets a
    // compiler that checks enum switches point out a type added later.
    case CloudFileType::folder:
    case CloudFileType::file:
        break;
    }
    return u"insert_drive_file"_s;
}

QColor CloudFilePresentation::fileIconColor(CloudFileType type)
{
    // The base shades of the Material palette.
    switch (type) {
    case CloudFileType::image:
        // This QColor constructor ignores the alpha byte, so the colours are opaque whatever the
        // leading FF says.
        return QColor(0xFF4CAF50); // green
    case CloudFileType::video:
        return QColor(0xFF9C27B0); // purple
    case CloudFileType::audio:
    case CloudFileType::music:
        return QColor(0xFFFF9800); // orange
    case CloudFileType::document:
        return QColor(0xFF2196F3); // blue
    case CloudFileType::archive:
        return QColor(0xFF795548); // brown
    case CloudFileType::folder:
    case CloudFileType::file:
        break;
    }
    return QColor(0xFF9E9E9E); // grey
}

QString CloudFilePresentation::formatFileSize(qint64 bytes)
{
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = kKiB * 1024;
    constexpr qint64 kGiB = kMiB * 1024;
    // The C locale keeps the decimal point a dot whatever the user's locale.
    const QLocale c = QLocale::c();
    // Each limit is exclusive: 1023 gives "1023 B", 1024 gives "1.0 KB" and 1536 gives "1.5 KB".
    if (bytes < kKiB) return QString::number(bytes) + u" B"_s;
    if (bytes < kMiB) return c.toString(double(bytes) / kKiB, 'f', 1) + u" KB"_s;
    if (bytes < kGiB) return c.toString(double(bytes) / kMiB, 'f', 1) + u" MB"_s;
    return c.toString(double(bytes) / kGiB, 'f', 2) + u" GB"_s;
}

QString CloudFilePresentation::formatDateTime(const QDateTime &time)
{
    // The stored fields as they are: a UTC time is shown in UTC, a local one as local.
    const QDate date = time.date();
    const QTime clock = time.time();
    // Year and seconds are left out: 5 March, 09:07:30 gives "03-05 09:07".
    return u"%1-%2 %3:%4"_s.arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'))
        .arg(clock.hour(), 2, 10, QChar(u'0'))
        .arg(clock.minute(), 2, 10, QChar(u'0'));
}

int CloudFilePresentation::gridColumns(qreal width)
{
    // At width 360 this is 344 / 108, about 3.19, so 4 columns.
    const qreal columns = std::ceil((width - 2 * kGridPadding) / (kGridMaxTileExtent + kGridSpacing));
    // Must come before the cast, since converting NaN or infinity to int is undefined.
    if (!std::isfinite(columns)) return 1;
    return int(std::clamp<qreal>(columns, 1, kGridMaxColumns));
}

qreal CloudFilePresentation::gridCellWidth(qreal width)
{
    const int columns = gridColumns(width);
    // What the padding and the gaps between columns leave is shared evenly: at 360, (360 - 16 -
    // 24) / 4 = 80.
    return (width - 2 * kGridPadding - (columns - 1) * kGridSpacing) / columns;
}

qreal CloudFilePresentation::gridCellAspectRatio(qreal width)
{
    // A listing narrower than its padding would give a tile of no width (or
    // less): the ratio stays a small positive number, so the grid lays out.
    const qreal cell = std::max<qreal>(gridCellWidth(width), 1);
    // Width 360 gives 80 / 120, about 0.67; width 10, where the tile would come to -6, gives 1 /
    // 41.
    return cell / (cell + kGridLabelHeight);
}
