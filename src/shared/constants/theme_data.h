#pragma once

#include "shared/constants/theme_color_scheme.h"
#include "shared/constants/theme_text_theme.h"

#include <QColor>
#include <QStringList>

// The application theme built by AppTheme::getThemeData: colours, text roles,
// and the styles of buttons and text inputs.
struct ThemeData
{
    Q_GADGET
    Q_PROPERTY(bool isDark MEMBER isDark CONSTANT)
    Q_PROPERTY(QColor primaryColor MEMBER primaryColor CONSTANT)
    Q_PROPERTY(QColor primaryColorLight MEMBER primaryColorLight CONSTANT)
    Q_PROPERTY(QColor primaryColorDark MEMBER primaryColorDark CONSTANT)
    Q_PROPERTY(QColor cardColor MEMBER cardColor CONSTANT)
    Q_PROPERTY(QColor dividerColor MEMBER dividerColor CONSTANT)
    Q_PROPERTY(QColor hintColor MEMBER hintColor CONSTANT)
    Q_PROPERTY(QColor scaffoldBackgroundColor MEMBER scaffoldBackgroundColor CONSTANT)
    Q_PROPERTY(QColor secondaryHeaderColor MEMBER secondaryHeaderColor CONSTANT)
    Q_PROPERTY(ThemeColorScheme colorScheme MEMBER colorScheme CONSTANT)
    Q_PROPERTY(ThemeTextTheme textTheme MEMBER textTheme CONSTANT)
    Q_PROPERTY(QStringList fontFamilies MEMBER fontFamilies CONSTANT)
    Q_PROPERTY(qreal buttonRadius MEMBER buttonRadius CONSTANT)
    Q_PROPERTY(QColor filledButtonBackground MEMBER filledButtonBackground CONSTANT)
    Q_PROPERTY(QColor filledButtonForeground MEMBER filledButtonForeground CONSTANT)
    Q_PROPERTY(QColor outlinedButtonForeground MEMBER outlinedButtonForeground CONSTANT)
    Q_PROPERTY(QColor outlinedButtonBorder MEMBER outlinedButtonBorder CONSTANT)
    Q_PROPERTY(QColor textButtonForeground MEMBER textButtonForeground CONSTANT)
    Q_PROPERTY(QColor legacyButtonColor MEMBER legacyButtonColor CONSTANT)
    Q_PROPERTY(QColor legacyButtonTextColor MEMBER legacyButtonTextColor CONSTANT)
    Q_PROPERTY(QColor inputHintColor MEMBER inputHintColor CONSTANT)
    Q_PROPERTY(qreal inputBorderRadius MEMBER inputBorderRadius CONSTANT)
    Q_PROPERTY(QColor inputBorderColor MEMBER inputBorderColor CONSTANT)
    Q_PROPERTY(QColor inputFocusedBorderColor MEMBER inputFocusedBorderColor CONSTANT)

public:
    bool isDark = false;
    QColor primaryColor;
    // The primary colour with its HSL lightness raised / lowered by 0.1.
    QColor primaryColorLight;
    QColor primaryColorDark;
    QColor cardColor;
    QColor dividerColor;
    QColor hintColor;
    // Page background; transparent in the wide layout, where the home page
    // paints behind its panels.
    QColor scaffoldBackgroundColor;
    QColor secondaryHeaderColor;
    ThemeColorScheme colorScheme;
    ThemeTextTheme textTheme;
    // The font family first, then its fallbacks in order.
    QStringList fontFamilies;

    qreal buttonRadius = 0;
    QColor filledButtonBackground;
    QColor filledButtonForeground;
    QColor outlinedButtonForeground;
    QColor outlinedButtonBorder;
    QColor textButtonForeground;
    QColor legacyButtonColor;
    QColor legacyButtonTextColor;

    QColor inputHintColor;
    qreal inputBorderRadius = 0;
    // The outline of an input, enabled or not; focused it takes the primary colour.
    QColor inputBorderColor;
    QColor inputFocusedBorderColor;

    bool operator==(const ThemeData &) const = default;
};
