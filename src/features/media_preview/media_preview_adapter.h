#pragma once

#include <QVariantMap>

struct CloudFileModel;

// Turns a cloud-drive file into the small content map a chat message carries,
// so that the gallery reads cloud files and messages alike.
class MediaPreviewAdapter
{
public:
    // Exactly four keys: "type" ("image", "video", "audio" or "music" for
    // files of those kinds, "file" for every other kind, folders included),
    // "url" (as stored, not resolved; "" when it has none), "thumbnail" (""
    // when it has none) and "fileName".
    static QVariantMap fromCloudFile(const CloudFileModel &file);

private:
    static QString fileMediaType(const CloudFileModel &file);
    static QString fileUrl(const CloudFileModel &file);
    static QString fileName(const CloudFileModel &file);
};
