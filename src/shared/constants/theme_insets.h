#pragma once

#include <QMetaType>

// Space on the four sides of a box, in logical pixels.
struct ThemeInsets
{
    Q_GADGET
    Q_PROPERTY(qreal left MEMBER left CONSTANT)
    Q_PROPERTY(qreal top MEMBER top CONSTANT)
    Q_PROPERTY(qreal right MEMBER right CONSTANT)
    Q_PROPERTY(qreal bottom MEMBER bottom CONSTANT)

public:
    qreal left = 0;
    qreal top = 0;
    qreal right = 0;
    qreal bottom = 0;

    bool operator==(const ThemeInsets &) const = default;
};
