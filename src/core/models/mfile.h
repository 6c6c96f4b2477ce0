#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A local file that a picker, a drop or a paste produced, on its way to an upload.
struct MFile
{
    // Empty when the picker gave no path.
    QString path;
    // The name shown and sent; for a file of a dropped folder, its path
    // relative to that folder, joined with "/".
    QString fileName;
    qint64 size = 0;
    // The contents, when the producer already read them.
    std::optional<QByteArray> bytes;

    // By the text after the last point of `fileName` (the whole name without
    // one), lower-cased; "application/octet-stream" when the table has none.
    QString mimeType() const;
};
