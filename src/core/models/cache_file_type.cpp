#include "core/models/cache_file_type.h"

using namespace Qt::StringLiterals;

QString CacheFileType::label() const
{
    switch (m_value) {
    case image:
        return u"图片"_s;
    case video:
        return u"视频"_s;
    case audio:
        return u"语音"_s;
    case music:
        return u"音乐"_s;
    case file:
        break;
    }
    return u"文件"_s;
}

QString CacheFileType::icon() const
{
    switch (m_value) {
    case image:
        return u"image"_s;
    case video:
        return u"video_file"_s;
    case audio:
        return u"mic"_s;
    case music:
        return u"music_note"_s;
    case file:
        break;
    }
    return u"insert_drive_file"_s;
}

QColor CacheFileType::color() const
{
    switch (m_value) {
    case image:
        return QColor(0x21, 0x96, 0xF3);
    case video:
        return QColor(0x9C, 0x27, 0xB0);
    case audio:
        return QColor(0xFF, 0x98, 0x00);
    case music:
        return QColor(0x4C, 0xAF, 0x50);
    case file:
        break;
    }
    return QColor(0x9E, 0x9E, 0x9E);
}

QString CacheFileType::messageType() const
{
    switch (m_value) {
    case image:
        return u"image"_s;
    case video:
        return u"video"_s;
    case audio:
    case music:
        return u"audio"_s;
    case file:
        break;
    }
    return u"file"_s;
}

QString CacheFileType::name() const
{
    switch (m_value) {
    case image:
        return u"image"_s;
    case video:
        return u"video"_s;
    case audio:
        return u"audio"_s;
    case music:
        return u"music"_s;
    case file:
        break;
    }
    return u"file"_s;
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
    return fromExtension(fileName.mid(dot));
}
