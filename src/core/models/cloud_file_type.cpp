/*
 * Turns file types and list filters into text, and names back into types, by indexing constant
 * tables with the enum value. Only position links table and enum, so both must keep the same order
 * and length; an index past the end makes at() throw std::out_of_range.
 */
#include "core/models/cloud_file_type.h"

using namespace Qt::StringLiterals;

namespace {
// In the enum's order.
constexpr std::array<const char16_t *, 8> kCloudFileTypeNames{
    u"folder", u"image", u"video", u"audio", u"file", u"music", u"document", u"archive",
};

struct FileTypeFilterInfo
{
    const char16_t *label;
    CloudFileType::Value kept; // unused for `all`
};

// In the enum's order.
constexpr std::array<FileTypeFilterInfo, 6> kFileTypeFilterInfo{{
    {u"全部", CloudFileType::file},
    {u"图片", CloudFileType::image},
    {u"视频", CloudFileType::video},
    {u"音频", CloudFileType::audio},
    {u"文档", CloudFileType::document},
    {u"压缩包", CloudFileType::archive},
}};
} // namespace

QString CloudFileType::name() const
{
    return QString::fromUtf16(kCloudFileTypeNames.at(static_cast<std::size_t>(m_value)));
}

CloudFileType CloudFileType::fromName(QStringView name)
{
    // Lower-cased as a whole and then compared, so "IMAGE" is an image.
    const QString lower = name.toString().toLower();
    for (const Value value : values())
        if (lower == QStringView(kCloudFileTypeNames.at(static_cast<std::size_t>(value)))) return value;
    return file;
}

QString FileTypeFilter::label() const
{
    return QString::fromUtf16(kFileTypeFilterInfo.at(static_cast<std::size_t>(m_value)).label);
}

bool FileTypeFilter::keeps(CloudFileType type) const
{
    // `all` is tested first because its table row holds `file` merely as a filler: without the
    // test, `all` would keep plain files and nothing else.
    return m_value == all || kFileTypeFilterInfo.at(static_cast<std::size_t>(m_value)).kept == type;
}
