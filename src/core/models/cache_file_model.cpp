/*
 * Renders a cached file's record as text, with its size in steps of 1024.
 */
#include "core/models/cache_file_model.h"

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kCacheModelKiB = 1024;
constexpr qint64 kCacheModelMiB = 1024 * kCacheModelKiB;
constexpr qint64 kCacheModelGiB = 1024 * kCacheModelMiB;

QString withUnit(qint64 bytes, qint64 unit, QLatin1StringView suffix)
{
    // Divides as doubles to keep the fraction: 1536 bytes over 1024 give "1.5".
    return QString::number(double(bytes) / double(unit), 'f', 1) + suffix;
}
} // namespace

QString CacheFileModel::fileSizeFormatted() const
{
    if (fileSize < kCacheModelKiB) return QString::number(fileSize) + " B"_L1;
    // The unit is chosen before rounding, so 1048575 bytes read "1024.0 KB".
    if (fileSize < kCacheModelMiB) return withUnit(fileSize, kCacheModelKiB, " KB"_L1);
    if (fileSize < kCacheModelGiB) return withUnit(fileSize, kCacheModelMiB, " MB"_L1);
    return withUnit(fileSize, kCacheModelGiB, " GB"_L1);
}

QString CacheFileModel::toString() const
{
    // One arg() call with all four texts substitutes in a single pass, so a "%1" inside a file
    // name stays as it is.
    return u"CacheFileModel(id: %1, fileName: %2, fileType: %3, fileSize: %4)"_s.arg(id, fileName, fileType.toString(),
                                                                                     fileSizeFormatted());
}
