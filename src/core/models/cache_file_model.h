#pragma once

#include "core/models/cache_file_type.h"

#include <QDateTime>
#include <QString>

// One file found in the cache. The file itself is the cache entry; this
// record is made when it is looked up or listed and is not stored.
struct CacheFileModel
{
    // The key it was looked up by: the file's URL, or its path when looked up
    // by path or listed.
    QString id;
    QString localPath;
    // The last segment of `localPath`.
    QString fileName;
    qint64 fileSize = 0;
    CacheFileType fileType = CacheFileType::file;
    // Last modified (the moment of caching for a record made then).
    QDateTime createdAt;
    // Last read (the moment of caching for a record made then).
    QDateTime accessedAt;

    // "1023 B", "1.5 KB", "1.0 MB", "1.0 GB".
    QString fileSizeFormatted() const;
    // "CacheFileModel(id: …, fileName: …, fileType: CacheFileType.image, fileSize: 1.5 KB)"
    QString toString() const;
};
