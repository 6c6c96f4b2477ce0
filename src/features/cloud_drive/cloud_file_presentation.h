#pragma once

#include "core/models/cloud_file_type.h"

#include <QColor>
#include <QDateTime>
#include <QString>

// How rows, tiles and the details sheet present a drive entry: its type's
// name, icon and colour, its size and time, and the grid's cell shape.
class CloudFilePresentation
{
public:
    // "文件夹", "图片", ... per type.
    static QString fileTypeName(CloudFileType type);
    // The Material icon name of a type (folders too: "insert_drive_file");
    // rows and tiles draw folders with their own "folder" icon.
    static QString fileIconName(CloudFileType type);
    static QColor fileIconColor(CloudFileType type);

    // "512 B", "1.5 KB", "3.0 MB", "1.00 GB".
    static QString formatFileSize(qint64 bytes);
    // "MM-dd HH:mm" of the stored wall-clock time, whatever its zone.
    static QString formatDateTime(const QDateTime &time);

    // The grid's columns over the listing width `width` (tiles at most 100
    // wide, 8 apart, 8 of padding each side), never below 1.
    static int gridColumns(qreal width);
    // Tile width over tile height, the height being the width plus its
    // 40-high label; above 0 for any width.
    static qreal gridCellAspectRatio(qreal width);
    // The width of one tile at that listing width.
    static qreal gridCellWidth(qreal width);

    static constexpr qreal kGridPadding = 8;
    static constexpr qreal kGridSpacing = 8;
    static constexpr qreal kGridMaxTileExtent = 100;
    static constexpr qreal kGridLabelHeight = 40;
    static constexpr int kGridMaxColumns = 1000;
};
