/*
 * Formats sizes, durations, names and state words for file, music and voice messages and maps icon
 * names to vector path data. The functions are static and build on one another: the subtitles join
 * the smaller texts with one shared separator. The members ending in "Of" are the entry points for
 * QML, which take plain or variant values and convert them before calling the static ones.
 */
#include "features/chat/widgets/message_types/file_message_texts.h"

#include "core/services/file_manager.h"

#include <QHash>
#include <QJSEngine>

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kKibibyte = 1024;
constexpr qint64 kMebibyte = 1024 * 1024;
const auto kFileTextSeparator = u" • "_s;

QString twoDigits(qint64 value)
{
    // Pads but does not cut: 5 gives "05" and 100 gives "100", which lets minutes grow past two
    // digits.
    return u"%1"_s.arg(value, 2, 10, QChar(u'0'));
}
} // namespace

FileMessageTexts::FileMessageTexts()
{
    // The object is a static inside create(), so the QML engine must not take ownership and delete
    // it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

FileMessageTexts *FileMessageTexts::create(QQmlEngine *, QJSEngine *)
{
    static FileMessageTexts texts;
    return &texts;
}

QString FileMessageTexts::fileSizeText(std::optional<qint64> bytes)
{
    return FileManager::formatFileSize(bytes);
}

// Works in steps of 1024 with one decimal from KB up: 1023 gives "1023 B", 1536 gives "1.5 KB" and
// 1572864 gives "1.5 MB". The unit is chosen before rounding, so 1048575 is still written as
// "1024.0 KB".
QString FileMessageTexts::musicSizeText(std::optional<qint64> bytes)
{
    if (!bytes) return {};
    if (*bytes < kKibibyte) return QString::number(*bytes) + u" B"_s;
    if (*bytes < kMebibyte) return QString::number(double(*bytes) / kKibibyte, 'f', 1) + u" KB"_s;
    return QString::number(double(*bytes) / kMebibyte, 'f', 1) + u" MB"_s;
}

QString FileMessageTexts::durationText(qint64 seconds)
{
    // Negative durations are shown as "00:00". From 60 on the value is split, so 75 gives "01:15".
    if (seconds < 60) return u"00:"_s + twoDigits(qMax<qint64>(seconds, 0));
    return twoDigits(seconds / 60) + u':' + twoDigits(seconds % 60);
}

QString FileMessageTexts::displayFileName(const QString &fileName, const QString &path)
{
    if (!fileName.isEmpty()) return fileName;
    // Without a "/" lastIndexOf() returns -1, the start becomes 0 and the whole path is the name;
    // a path that ends in "/" gives an empty one.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString FileMessageTexts::fileExtension(const QString &displayName)
{
    const qsizetype dot = displayName.lastIndexOf(u'.');
    // The dot is kept, and only the last one counts: "a.tar.GZ" gives ".gz". A name such as
    // ".profile" is all extension.
    return dot < 0 ? QString() : displayName.mid(dot).toLower();
}

QString FileMessageTexts::fileStateWord(bool downloading, bool checking, bool cached)
{
    // Comes before the cached test because a cached flag can be left from an earlier answer while
    // a new one is pending.
    if (downloading || checking) return {};
    return cached ? u"已下载"_s : u"未下载"_s;
}

QString FileMessageTexts::fileSubtitle(const QString &sizeText, const QString &stateWord)
{
    return sizeText + kFileTextSeparator + stateWord;
}

QString FileMessageTexts::musicSubtitle(qint64 durationSeconds, std::optional<qint64> bytes)
{
    // The separator stays when the size is unknown, so 75 seconds without a size give "01:15"
    // followed by the separator alone.
    return durationText(durationSeconds) + kFileTextSeparator + musicSizeText(bytes);
}

QString FileMessageTexts::iconPath(const QString &iconName)
{
    // Built once, at the first call. The generic file's entry must remain, since the lookup below
    // uses it as the default for unknown names.
    static const QHash<QString, QString> paths{
        {u"picture_as_pdf"_s, u"M6 2 H14 L20 8 V22 H6 Z M14 2 V8 H20 M8.5 17 V12.5 H10 A1.2 1.2 0 0 1 10 15 H8.5 "
                              "M12.5 12.5 V17 H13.5 A2 2 0 0 0 13.5 12.5 Z M16.5 17 V12.5 H18 M16.5 14.8 H17.8"_s},
        {u"description"_s, u"M6 2 H14 L20 8 V22 H6 Z M14 2 V8 H20 M9 12 H17 M9 15 H17 M9 18 H14"_s},
        {u"table_chart"_s, u"M3 4 H21 V20 H3 Z M3 9 H21 M3 14.5 H21 M9 9 V20 M15 9 V20"_s},
        {u"slideshow"_s, u"M3 4 H21 V18 H3 Z M10 8 L15 11 L10 14 Z M9 21 H15"_s},
        {u"text_snippet"_s, u"M5 3 H15 L19 7 V21 H5 Z M8 9 H16 M8 13 H16 M8 17 H13"_s},
        {u"folder_zip"_s, u"M3 5 H10 L12 7 H21 V19 H3 Z M14 7 V9 M16 9 V11 M14 11 V13 M16 13 V15"_s},
        {u"image"_s, u"M4 4 H20 V20 H4 Z M4 16 L9 11 L13 15 L15 13 L20 18 M16.5 8.5 L16.5 9"_s},
        {u"video_file"_s, u"M6 2 H14 L20 8 V22 H6 Z M14 2 V8 H20 M10 12 L15 15 L10 18 Z"_s},
        {u"mic"_s, u"M15 11 A3 3 0 0 1 9 11 V6 A3 3 0 0 1 15 6 Z M5.5 11 A6.5 6.5 0 0 0 18.5 11 M12 17.5 V21"_s},
        {u"music_note"_s, u"M12 17 V4 L18 6 V9 L12 7 M12 17 A3 3 0 1 1 6 17 A3 3 0 1 1 12 17"_s},
        {u"insert_drive_file"_s, u"M6 2 H14 L20 8 V22 H6 Z M14 2 V8 H20"_s},
        {u"cloud"_s, u"M7 19 H17 A4 4 0 0 0 17.5 11 A6 6 0 0 0 6 10.5 A4.25 4.25 0 0 0 7 19 Z"_s},
    };
    return paths.value(iconName, paths.value(u"insert_drive_file"_s));
}

std::optional<qint64> FileMessageTexts::sizeOf(const QVariant &value)
{
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    const auto type = value.metaType().id();
    // The type is tested as well because QVariant also converts numeric strings and booleans to
    // double: "123" would otherwise pass as 123 and true as 1.
    if (!isNumber || type == QMetaType::QString || type == QMetaType::Bool) return std::nullopt;
    // Drops a fraction: 1536.9 becomes 1536.
    return qint64(number);
}

QString FileMessageTexts::musicSubtitleOf(int durationSeconds, const QVariant &fileSize) const
{
    return musicSubtitle(durationSeconds, sizeOf(fileSize));
}
