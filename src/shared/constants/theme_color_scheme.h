/*
 * Groups the colours of a theme by role in a plain value readable from QML; AppTheme::getThemeData
 * fills it and AppTheme::lerp blends its colours.
 */
#pragma once

#include <QColor>
#include <QMetaType>

// The theme's colour roles: each colour with the colour of what is drawn on it.
struct ThemeColorScheme
{
    Q_GADGET
    Q_PROPERTY(bool isDark MEMBER isDark CONSTANT)
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary CONSTANT)
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    Q_PROPERTY(QColor onError MEMBER onError CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor onSurface MEMBER onSurface CONSTANT)
    Q_PROPERTY(QColor secondaryContainer MEMBER secondaryContainer CONSTANT)
    Q_PROPERTY(QColor onSecondaryContainer MEMBER onSecondaryContainer CONSTANT)

public:
    // The scheme's brightness.
    bool isDark = false;
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    // getThemeData makes this the primary colour at 12% opacity, with the opaque primary drawn on
    // it.
    QColor secondaryContainer;
    QColor onSecondaryContainer;

    // ThemeData's comparison includes this one, and through it ThemeExtensions::rebuild tells
    // whether a theme has changed.
    bool operator==(const ThemeColorScheme &) const = default;
};
