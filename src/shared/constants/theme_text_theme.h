/*
 * Bundles the text roles into one value that C++ copies and compares whole and QML reads role by
 * role, such as textTheme.bodyMedium.color.
 */
#pragma once

#include "shared/constants/theme_text_style.h"

// The theme's text roles, largest first.
struct ThemeTextTheme
{
    // A gadget has no signals, so a role can't announce a change of its own; bindings refresh
    // through the owner's notify signal, as with themeChanged in ThemeExtensions. A new role needs
    // both a property here and a member below.
    Q_GADGET
    Q_PROPERTY(ThemeTextStyle displayLarge MEMBER displayLarge CONSTANT)
    Q_PROPERTY(ThemeTextStyle displayMedium MEMBER displayMedium CONSTANT)
    Q_PROPERTY(ThemeTextStyle displaySmall MEMBER displaySmall CONSTANT)
    Q_PROPERTY(ThemeTextStyle headlineLarge MEMBER headlineLarge CONSTANT)
    Q_PROPERTY(ThemeTextStyle headlineMedium MEMBER headlineMedium CONSTANT)
    Q_PROPERTY(ThemeTextStyle headlineSmall MEMBER headlineSmall CONSTANT)
    Q_PROPERTY(ThemeTextStyle titleLarge MEMBER titleLarge CONSTANT)
    Q_PROPERTY(ThemeTextStyle titleMedium MEMBER titleMedium CONSTANT)
    Q_PROPERTY(ThemeTextStyle titleSmall MEMBER titleSmall CONSTANT)
    Q_PROPERTY(ThemeTextStyle bodyLarge MEMBER bodyLarge CONSTANT)
    Q_PROPERTY(ThemeTextStyle bodyMedium MEMBER bodyMedium CONSTANT)
    Q_PROPERTY(ThemeTextStyle bodySmall MEMBER bodySmall CONSTANT)
    Q_PROPERTY(ThemeTextStyle labelLarge MEMBER labelLarge CONSTANT)
    Q_PROPERTY(ThemeTextStyle labelMedium MEMBER labelMedium CONSTANT)
    Q_PROPERTY(ThemeTextStyle labelSmall MEMBER labelSmall CONSTANT)

public:
    // A role left unset keeps size 0 and an invalid colour, which ThemeTextStyle reports as having
    // neither.
    ThemeTextStyle displayLarge;
    ThemeTextStyle displayMedium;
    ThemeTextStyle displaySmall;
    ThemeTextStyle headlineLarge;
    ThemeTextStyle headlineMedium;
    ThemeTextStyle headlineSmall;
    ThemeTextStyle titleLarge;
    ThemeTextStyle titleMedium;
    ThemeTextStyle titleSmall;
    ThemeTextStyle bodyLarge;
    ThemeTextStyle bodyMedium;
    ThemeTextStyle bodySmall;
    ThemeTextStyle labelLarge;
    ThemeTextStyle labelMedium;
    ThemeTextStyle labelSmall;

    // Compares member by member, so two text themes differ as soon as one role's size, colour or
    // families do.
    bool operator==(const ThemeTextTheme &) const = default;
};
