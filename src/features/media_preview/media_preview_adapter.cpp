/*
 * Builds the gallery's content map from a cloud file, using a small helper for each value that is
 * not a plain fallback. The thumbnail is optional in the model and gets a default, so the key is
 * present in every map.
 */
#include "features/media_preview/media_preview_adapter.h"

#include "core/models/cloud_file_model.h"

using namespace Qt::StringLiterals;

QVariantMap MediaPreviewAdapter::fromCloudFile(const CloudFileModel &file)
{
    return {
        {u"type"_s, fileMediaType(file)},
        {u"url"_s, fileUrl(file)},
        {u"thumbnail"_s, file.thumbnailUrl.value_or(u""_s)},
        {u"fileName"_s, fileName(file)},
    };
}

QString MediaPreviewAdapter::fileMediaType(const CloudFileModel &file)
{
    switch (file.type) {
    case CloudFileType::image:
    case CloudFileType::video:
    case CloudFileType::audio:
    case CloudFileType::music:
        // The type's own name goes out as the key's value, so renaming one of these four kinds
        // changes what the gallery receives.
        return file.type.name();
    case CloudFileType::folder:
    case CloudFileType::file:
    case CloudFileType::document:
    case CloudFileType::archive:
        break;
    }
    // The gallery shows any other kind as a file card.
    return u"file"_s;
}

QString MediaPreviewAdapter::fileUrl(const CloudFileModel &file)
{
    return file.url.isEmpty() ? QString(u""_s) : file.url;
}

QString MediaPreviewAdapter::fileName(const CloudFileModel &file)
{
    return file.name;
}
