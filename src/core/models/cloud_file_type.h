#pragma once

#include <QString>
#include <QStringView>

#include <array>

// The kind of a cloud-drive entry. The value's name is its text form in the
// server's entries and in maps. Values compare and switch like an enum:
// `CloudFileType::image`.
class CloudFileType
{
public:
    enum Value { folder, image, video, audio, file, music, document, archive };

    constexpr CloudFileType(Value value)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    // Every value, in declaration order.
    static constexpr std::array<Value, 8> values()
    {
        return {folder, image, video, audio, file, music, document, archive};
    }

    // "folder", "image", ...
    QString name() const;

    // The value whose name equals `name` in any letter case; `file` for
    // any other text.
    static CloudFileType fromName(QStringView name);

private:
    Value m_value;
};

// The type filter of the cloud file list: each value but `all` keeps the
// entries of one type. There is none for `file`, `music` or `folder`.
class FileTypeFilter
{
public:
    enum Value { all, image, video, audio, document, archive };

    constexpr FileTypeFilter(Value value)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    // Every value, in the order the filter chips show them.
    static constexpr std::array<Value, 6> values() { return {all, image, video, audio, document, archive}; }

    // The chip's text: "全部", "图片", ...
    QString label() const;
    // `all` keeps every type; `audio` keeps `audio` entries, not `music`.
    bool keeps(CloudFileType type) const;

private:
    Value m_value;
};
