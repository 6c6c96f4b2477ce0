#pragma once

#include "core/models/cache_file_type.h"

#include <QString>
#include <QStringView>

namespace CachePath {
// Where a server file goes below its category folder: the path after the last
// "im/v1/file/" (the whole text without one), with a leading folder that
// names the category dropped, characters Windows forbids in names (and
// control characters) replaced by "_", and empty, "." and ".." pieces
// dropped. The result is never empty, never absolute and never climbs out.
QString relativePath(CacheFileType type, QStringView url);

// The text after the last "im/v1/file/"; `url` itself without one.
QString keyOf(QStringView url);
} // namespace CachePath
