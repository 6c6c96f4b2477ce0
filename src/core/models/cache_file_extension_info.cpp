/*
 * Chooses the icon, colour and cache category for a file extension. A chain of comparisons picks
 * out documents, text and archives, and whatever matches none is classified by CacheFileType,
 * whose own icon and colour are then used.
 */
#include "core/models/cache_file_extension_info.h"

using namespace Qt::StringLiterals;

CacheFileExtensionInfo CacheFileExtensionInfo::forExtension(QStringView extension)
{
    const QString lower = extension.toString().toLower();
    if (lower == ".pdf"_L1) return {u"picture_as_pdf"_s, QColor(0xF4, 0x43, 0x36), CacheFileType::file};
    if (lower == ".doc"_L1 || lower == ".docx"_L1)
        return {u"description"_s, QColor(0x21, 0x96, 0xF3), CacheFileType::file};
    if (lower == ".xls"_L1 || lower == ".xlsx"_L1)
        return {u"table_chart"_s, QColor(0x4C, 0xAF, 0x50), CacheFileType::file};
    if (lower == ".ppt"_L1 || lower == ".pptx"_L1)
        return {u"slideshow"_s, QColor(0xFF, 0x98, 0x00), CacheFileType::file};
    if (lower == ".txt"_L1) return {u"text_snippet"_s, QColor(0x9E, 0x9E, 0x9E), CacheFileType::file};
    if (lower == ".zip"_L1 || lower == ".rar"_L1 || lower == ".7z"_L1)
        return {u"folder_zip"_s, QColor(0x9C, 0x27, 0xB0), CacheFileType::file};
    // ".jpg" gets this far and takes the image category's look; an unknown or empty extension ends
    // as `file`.
    const CacheFileType type = CacheFileType::fromExtension(lower);
    return {type.icon(), type.color(), type};
}
