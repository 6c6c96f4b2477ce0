#pragma once

#include "shared/constants/theme_box_shadow.h"

#include <QList>
#include <QVariantList>

// How a box is painted: fill, rounded corners, an optional border and shadows.
struct ThemeBoxDecoration
{
    Q_GADGET
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(qreal radius MEMBER radius CONSTANT)
    Q_PROPERTY(QColor borderColor MEMBER borderColor CONSTANT)
    Q_PROPERTY(qreal borderWidth MEMBER borderWidth CONSTANT)
    Q_PROPERTY(QVariantList shadows READ qmlShadows CONSTANT)

public:
    QColor color;
    qreal radius = 0;
    // No border while the width is 0.
    QColor borderColor;
    qreal borderWidth = 0;
    QList<ThemeBoxShadow> shadows;

    bool operator==(const ThemeBoxDecoration &) const = default;

    // The shadows as a list QML can index.
    QVariantList qmlShadows() const
    {
        QVariantList list;
        for (const auto &shadow : shadows)
            list.append(QVariant::fromValue(shadow));
        return list;
    }
};
