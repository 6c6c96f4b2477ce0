#pragma once

#include "shared/constants/theme_data.h"

#include <QColor>
#include <QStringList>

// Builds the application theme from the user's choice.
class AppTheme
{
public:
    // Text colours, light and dark.
    static constexpr QRgb kTextPrimaryLight = 0xFF303133;
    static constexpr QRgb kTextPrimaryDark = 0xFFE5E5E5;
    static constexpr QRgb kTextSecondaryLight = 0xFF606266;
    static constexpr QRgb kTextSecondaryDark = 0xFFB0B0B0;
    static constexpr QRgb kTextTertiaryLight = 0xFF909399;
    static constexpr QRgb kTextTertiaryDark = 0xFF808080;

    static constexpr QRgb kCardLight = 0xFFFFFFFF;
    static constexpr QRgb kCardDark = 0xFF2C2C2C;
    static constexpr QRgb kDividerLight = 0xFFE4E7ED;
    static constexpr QRgb kDividerDark = 0xFF505050;
    static constexpr QRgb kHintLight = 0xFFC0C4CC;
    static constexpr QRgb kHintDark = 0xFF505050;
    static constexpr QRgb kBackgroundLight = 0xFFF5F7FA;
    static constexpr QRgb kBackgroundDark = 0xFF1A1A1A;
    // The kit's status colours (success also heads secondary sections).
    static constexpr QRgb kSuccess = 0xFF67C23A;
    static constexpr QRgb kError = 0xFFF56C6C;
    static constexpr QRgb kWarning = 0xFFE6A23C;

    // Corner radius of buttons and inputs.
    static constexpr qreal kControlRadius = 8;
    // Every text role is this much smaller in the wide layout.
    static constexpr qreal kLandscapeTextReduction = 2;

    // The brand font first (installed with the application), then fallbacks.
    static const QStringList &fontFamilies();

    static ThemeData getThemeData(const QColor &primaryColor, bool isDark, bool isLandscape, qreal fontSize);

    // The theme `t` of the way from `a` to `b` (0 gives `a`, 1 gives `b`):
    // colours and sizes move smoothly, everything else is `b`'s.
    static ThemeData lerp(const ThemeData &a, const ThemeData &b, qreal t);
};
