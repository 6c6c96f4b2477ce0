#pragma once

#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QStringList>

// One text role of the theme: a size in logical pixels and a colour, in the
// theme's font families. A size of 0 or an invalid colour means the role
// leaves that value to the platform default.
struct ThemeTextStyle
{
    Q_GADGET
    Q_PROPERTY(qreal fontSize MEMBER fontSize CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(QStringList fontFamilies MEMBER fontFamilies CONSTANT)
    Q_PROPERTY(QFont font READ font CONSTANT)

public:
    qreal fontSize = 0;
    QColor color;
    QStringList fontFamilies;

    bool hasFontSize() const { return fontSize > 0; }
    bool hasColor() const { return color.isValid(); }
    // The families with the size as pixel size, for a Text's `font`.
    QFont font() const;

    bool operator==(const ThemeTextStyle &) const = default;
};
