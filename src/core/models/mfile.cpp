/*
 * Picks the MIME type from the file name alone through a fixed table; the path, the size and the
 * contents play no part, so a renamed file gets the type of its new name.
 */
#include "core/models/mfile.h"

#include <QHash>

using namespace Qt::StringLiterals;

// The table is built on the first call and only read after that. Its keys must stay lower case,
// because the lookup key is lower-cased first.
QString MFile::mimeType() const
{
    // Deliberately its own list: a few types the cache sorts into categories
    // (heic, flv, m4a, aac, flac) are sent as plain bytes.
    static const QHash<QString, QString> kMimeTypes{
        {u"pdf"_s, u"application/pdf"_s},
        {u"doc"_s, u"application/msword"_s},
        {u"docx"_s, u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_s},
        {u"xls"_s, u"application/vnd.ms-excel"_s},
        {u"xlsx"_s, u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"_s},
        {u"ppt"_s, u"application/vnd.ms-powerpoint"_s},
        {u"pptx"_s, u"application/vnd.openxmlformats-officedocument.presentationml.presentation"_s},
        {u"txt"_s, u"text/plain"_s},
        {u"zip"_s, u"application/zip"_s},
        {u"rar"_s, u"application/x-rar-compressed"_s},
        {u"7z"_s, u"application/x-7z-compressed"_s},
        {u"jpg"_s, u"image/jpeg"_s},
        {u"jpeg"_s, u"image/jpeg"_s},
        {u"png"_s, u"image/png"_s},
        {u"gif"_s, u"image/gif"_s},
        {u"webp"_s, u"image/webp"_s},
        {u"bmp"_s, u"image/bmp"_s},
        {u"mp4"_s, u"video/mp4"_s},
        {u"mov"_s, u"video/quicktime"_s},
        {u"avi"_s, u"video/x-msvideo"_s},
        {u"mkv"_s, u"video/x-matroska"_s},
        {u"wmv"_s, u"video/x-ms-wmv"_s},
        {u"mp3"_s, u"audio/mpeg"_s},
        {u"wav"_s, u"audio/wav"_s},
        {u"ogg"_s, u"audio/ogg"_s},
    };
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // "Photo.JPG" gives "jpg", "a.tar.gz" gives "gz", and a name ending in a point gives an empty
    // key; the last two are not in the table and become plain bytes.
    const QString key = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
    return kMimeTypes.value(key, u"application/octet-stream"_s);
}
