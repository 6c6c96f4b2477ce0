#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

#include <array>

// The five folders of the file cache, each with what a view needs to draw a
// file of its kind and the message kind a file of it is sent as. Values
// compare and switch like an enum: `CacheFileType::image`.
class CacheFileType
{
public:
    enum Value { image, video, audio, music, file };

    constexpr CacheFileType(Value value)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    // Every value, in declaration order.
    static constexpr std::array<Value, 5> values() { return {image, video, audio, music, file}; }

    // The category's folder in the cache; equal to the value's name.
    QString directory() const { return name(); }
    // Shown to users, e.g. in "清理" + label + "缓存".
    QString label() const;
    // An icon name of the app's icon set.
    QString icon() const;
    QColor color() const;
    // The message kind a file of this category is sent as: music goes as "audio".
    QString messageType() const;
    QString name() const;
    // "CacheFileType.image"
    QString toString() const;

    // `extension` with its leading point (".jpg"), compared lower-cased. Never
    // gives `audio`: voice recordings sort as music; only callers name `audio`.
    static CacheFileType fromExtension(QStringView extension);
    // `file` for a name without a point; otherwise by the text from the last point.
    static CacheFileType fromFileName(QStringView fileName);

private:
    Value m_value;
};
