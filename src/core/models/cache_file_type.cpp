/*
 * Backs the cache category value with one table of texts and colours, and sorts files into
 * categories by extension. Each accessor finds its row through the enum's numeric value, so the
 * table and the enum must keep the same order. A file name is cut at its last point and the rest
 * classified as an extension.
 */
#include "core/models/cache_file_type.h"

using namespace Qt::StringLiterals;

namespace {
// What each category shows and sends, in the enum's order.
struct CacheFileTypeInfo
{
    // Plain UTF-16 literals allow a constexpr table; the accessors build a QString from them on
    // each call.
    const char16_t *name;
    const char16_t *label;
    const char16_t *icon;
    QRgb color;
    const char16_t *messageType; // music is sent as "audio"
};

constexpr std::array<CacheFileTypeInfo, 5> kCacheFileTypeInfo{{
    {u"image", u"图片", u"image", 0xFF2196F3, u"image"},
    {u"video", u"视频", u"video_file", 0xFF9C27B0, u"video"},
    {u"audio", u"语音", u"mic", 0xFFFF9800, u"audio"},
    {u"music", u"音乐", u"music_note", 0xFF4CAF50, u"audio"},
    {u"file", u"文件", u"insert_drive_file", 0xFF9E9E9E, u"file"},
}};

const CacheFileTypeInfo &cacheFileTypeInfo(CacheFileType::Value value)
{
    // at() checks the index, so a value without a row throws std::out_of_range instead of reading
    // past the table.
    return kCacheFileTypeInfo.at(static_cast<std::size_t>(value));
}
} // namespace

QString CacheFileType::label() const
{
    return QString::fromUtf16(cacheFileTypeInfo(m_value).label);
}

QString CacheFileType::icon() const
{
    return QString::fromUtf16(cacheFileTypeInfo(m_value).icon);
}

QColor CacheFileType::color() const
{
    // fromRgb() ignores the alpha byte and gives an opaque colour.
    return QColor::fromRgb(cacheFileTypeInfo(m_value).color);
}

QString CacheFileType::messageType() const
{
    return QString::fromUtf16(cacheFileTypeInfo(m_value).messageType);
}

QString CacheFileType::name() const
{
    return QString::fromUtf16(cacheFileTypeInfo(m_value).name);
}

QString CacheFileType::toString() const
{
    return "CacheFileType."_L1 + name();
}

CacheFileType CacheFileType::fromExtension(QStringView extension)
{
    const QString lower = extension.toString().toLower();
    static const QStringList kImageExtensions{u".jpg"_s,  u".jpeg"_s, u".png"_s, u".gif"_s,
                                              u".webp"_s, u".bmp"_s,  u".heic"_s};
    static const QStringList kVideoExtensions{u".mp4"_s, u".mov"_s, u".avi"_s, u".mkv"_s, u".wmv"_s, u".flv"_s};
    static const QStringList kMusicExtensions{u".mp3"_s, u".m4a"_s, u".wav"_s, u".aac"_s, u".ogg"_s, u".flac"_s};
    if (kImageExtensions.contains(lower)) return image;
    if (kVideoExtensions.contains(lower)) return video;
    if (kMusicExtensions.contains(lower)) return music;
    return file;
}

CacheFileType CacheFileType::fromFileName(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0) return file;
    // The point stays in the text, as the lists expect: "a.tar.gz" passes ".gz", which none of
    // them holds, and gives `file`.
    return fromExtension(fileName.mid(dot));
}
