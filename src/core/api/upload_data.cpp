/*
 * Holds an upload's source in one variant, so a value is bytes or a path but not both.
 */
#include "core/api/upload_data.h"

#include "core/models/mfile.h"

UploadData UploadData::fromBytes(QByteArray bytes)
{
    UploadData data;
    data.m_value = std::move(bytes);
    return data;
}

UploadData UploadData::fromFile(QString path)
{
    UploadData data;
    data.m_value = std::move(path);
    return data;
}

// Bytes that are present win over the path, even when empty.
UploadData UploadData::fromMFile(const MFile &file)
{
    if (file.bytes) return fromBytes(*file.bytes);
    if (!file.path.isEmpty()) return fromFile(file.path);
    return {};
}
