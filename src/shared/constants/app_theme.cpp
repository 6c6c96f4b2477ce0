/*
 * Derives a complete ThemeData from a primary colour, brightness, layout and base font size, and
 * blends two such themes for a transition. getThemeData picks the light or dark constants, then
 * reuses the colours it has set for buttons, inputs and the colour scheme. lerp copies the
 * destination theme and overwrites its colours, text styles and radii with values in between,
 * using lerpColor and lerpStyle. ThemeExtensions::rebuild calls both.
 */
#include "shared/constants/app_theme.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// The primary colour with its HSL lightness moved by `delta`, hue and
// saturation kept.
QColor withLightness(const QColor &color, qreal delta)
{
    float hue = 0;
    float saturation = 0;
    float lightness = 0;
    float alpha = 0;
    color.getHslF(&hue, &saturation, &lightness, &alpha);
    // The clamp keeps very light or dark colours valid: a lightness of 0.95 raised by 0.1 would be
    // 1.05, for which fromHslF returns an invalid colour. A grey has hue -1, which fromHslF
    // accepts, so it stays grey.
    return QColor::fromHslF(hue, saturation, std::clamp(lightness + float(delta), 0.0f, 1.0f), alpha);
}
} // namespace

const QStringList &AppTheme::fontFamilies()
{
    // Built on the first call and kept until the program ends, so the returned reference may be
    // held.
    static const QStringList families{u"AlibabaPuHuiTi"_s, u"PingFang SC"_s, u"Roboto"_s,    u".SF UI Text"_s,
                                      u"Heiti SC"_s,       u"Arial"_s,       u"sans-serif"_s};
    return families;
}

// The result depends on the four arguments alone. Some later assignments read members set earlier,
// so cardColor, dividerColor and hintColor must be filled before the input and scheme sections.
ThemeData AppTheme::getThemeData(const QColor &primaryColor, bool isDark, bool isLandscape, qreal fontSize)
{
    const QColor textPrimary = QColor::fromRgba(isDark ? kTextPrimaryDark : kTextPrimaryLight);
    const QColor textSecondary = QColor::fromRgba(isDark ? kTextSecondaryDark : kTextSecondaryLight);
    const QColor textTertiary = QColor::fromRgba(isDark ? kTextTertiaryDark : kTextTertiaryLight);
    const QColor white = QColor::fromRgba(0xFFFFFFFF);

    ThemeData theme;
    theme.isDark = isDark;
    theme.primaryColor = primaryColor;
    theme.primaryColorLight = withLightness(primaryColor, 0.1);
    theme.primaryColorDark = withLightness(primaryColor, -0.1);
    theme.cardColor = QColor::fromRgba(isDark ? kCardDark : kCardLight);
    theme.dividerColor = QColor::fromRgba(isDark ? kDividerDark : kDividerLight);
    theme.hintColor = QColor::fromRgba(isDark ? kHintDark : kHintLight);
    theme.scaffoldBackgroundColor =
        isLandscape ? QColor(Qt::transparent) : QColor::fromRgba(isDark ? kBackgroundDark : kBackgroundLight);
    theme.secondaryHeaderColor = QColor::fromRgba(kSuccess);
    theme.fontFamilies = fontFamilies();

    // The reduction is a fixed amount taken off after scaling, so small roles lose proportionally
    // more. With a base size of 14, displayLarge goes from 23.94 to 21.94 in landscape, and
    // labelSmall from 9.94 to 7.94.
    const qreal reduction = isLandscape ? kLandscapeTextReduction : 0;
    auto role = [&](qreal factor, const QColor &color) {
        return ThemeTextStyle{
            .fontSize = fontSize * factor - reduction, .color = color, .fontFamilies = fontFamilies()};
    };
    ThemeTextTheme &text = theme.textTheme;
    text.displayLarge = role(1.71, textPrimary);
    text.displayMedium = role(1.43, textPrimary);
    text.displaySmall = role(1.29, textPrimary);
    // headlineLarge keeps the platform default: only the font family is set.
    text.headlineLarge = ThemeTextStyle{.fontFamilies = fontFamilies()};
    text.headlineMedium = role(1.29, textPrimary);
    text.headlineSmall = role(1.14, textPrimary);
    text.titleLarge = role(1.14, textPrimary);
    text.titleMedium = role(1.00, textPrimary);
    text.titleSmall = role(0.86, textSecondary);
    // ThemeExtensions takes its primary, secondary and tertiary text colours from bodyLarge,
    // bodyMedium and bodySmall, so a new colour in one of these three roles spreads to users of
    // those getters.
    text.bodyLarge = role(1.00, textPrimary);
    text.bodyMedium = role(1.00, textSecondary);
    text.bodySmall = role(0.86, textTertiary);
    text.labelLarge = role(1.00, textPrimary);
    text.labelMedium = role(0.86, textSecondary);
    text.labelSmall = role(0.71, textTertiary);

    theme.buttonRadius = kControlRadius;
    theme.filledButtonBackground = primaryColor;
    theme.filledButtonForeground = white;
    theme.outlinedButtonForeground = primaryColor;
    theme.outlinedButtonBorder = primaryColor;
    theme.textButtonForeground = primaryColor;
    theme.legacyButtonColor = primaryColor;
    theme.legacyButtonTextColor = primaryColor;

    theme.inputHintColor = theme.hintColor;
    theme.inputBorderRadius = kControlRadius;
    theme.inputBorderColor = theme.dividerColor;
    theme.inputFocusedBorderColor = primaryColor;

    ThemeColorScheme &scheme = theme.colorScheme;
    scheme.isDark = isDark;
    scheme.primary = primaryColor;
    scheme.onPrimary = white;
    scheme.secondary = primaryColor;
    scheme.onSecondary = white;
    scheme.error = QColor::fromRgba(kError);
    scheme.onError = white;
    scheme.surface = theme.cardColor;
    scheme.onSurface = textPrimary;
    scheme.secondaryContainer = primaryColor;
    // An alpha of 0.12, about 31 of 255, turns the primary colour into a tint through which the
    // surface below shows.
    scheme.secondaryContainer.setAlphaF(0.12f);
    scheme.onSecondaryContainer = primaryColor;
    return theme;
}

namespace {
QColor lerpColor(const QColor &a, const QColor &b, qreal t)
{
    // An unset colour has nothing to move from or to.
    if (!a.isValid() || !b.isValid()) return b;
    // Channels move linearly, alpha included: from 0.2 to 0.6 at t = 0.25 gives 0.3. A change from
    // the transparent landscape background to an opaque one therefore fades in.
    const auto mix = [t](float from, float to) { return from + (to - from) * float(t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

ThemeTextStyle lerpStyle(const ThemeTextStyle &a, const ThemeTextStyle &b, qreal t)
{
    // Starting from `b` gives the blend b's font families. The size moves when both styles have
    // one; otherwise b's size, set or unset, applies from the first step.
    ThemeTextStyle style = b;
    if (a.hasFontSize() && b.hasFontSize()) style.fontSize = a.fontSize + (b.fontSize - a.fontSize) * t;
    style.color = lerpColor(a.color, b.color, t);
    return style;
}
} // namespace

ThemeData AppTheme::lerp(const ThemeData &a, const ThemeData &b, qreal t)
{
    // Returning the themes themselves at the ends avoids rounding, so a finished blend compares
    // equal to its target. Values of t outside 0 to 1 are held to the ends.
    if (t <= 0) return a;
    if (t >= 1) return b;
    // Whatever the lists below leave out, such as isDark and fontFamilies, takes b's value at the
    // first step. A colour added to ThemeData jumps in the same way until it is added to the list.
    ThemeData theme = b;
    for (QColor ThemeData::*color :
         {&ThemeData::primaryColor, &ThemeData::primaryColorLight, &ThemeData::primaryColorDark, &ThemeData::cardColor,
          &ThemeData::dividerColor, &ThemeData::hintColor, &ThemeData::scaffoldBackgroundColor,
          &ThemeData::secondaryHeaderColor, &ThemeData::filledButtonBackground, &ThemeData::filledButtonForeground,
          &ThemeData::outlinedButtonForeground, &ThemeData::outlinedButtonBorder, &ThemeData::textButtonForeground,
          &ThemeData::legacyButtonColor, &ThemeData::legacyButtonTextColor, &ThemeData::inputHintColor,
          &ThemeData::inputBorderColor, &ThemeData::inputFocusedBorderColor}) {
        theme.*color = lerpColor(a.*color, b.*color, t);
    }
    // The scheme's isDark is not blended, so ThemeExtensions colours chosen by it switch at once
    // instead of fading.
    for (QColor ThemeColorScheme::*color :
         {&ThemeColorScheme::primary, &ThemeColorScheme::onPrimary, &ThemeColorScheme::secondary,
          &ThemeColorScheme::onSecondary, &ThemeColorScheme::error, &ThemeColorScheme::onError,
          &ThemeColorScheme::surface, &ThemeColorScheme::onSurface, &ThemeColorScheme::secondaryContainer,
          &ThemeColorScheme::onSecondaryContainer}) {
        theme.colorScheme.*color = lerpColor(a.colorScheme.*color, b.colorScheme.*color, t);
    }
    for (ThemeTextStyle ThemeTextTheme::*style :
         {&ThemeTextTheme::displayLarge, &ThemeTextTheme::displayMedium, &ThemeTextTheme::displaySmall,
          &ThemeTextTheme::headlineLarge, &ThemeTextTheme::headlineMedium, &ThemeTextTheme::headlineSmall,
          &ThemeTextTheme::titleLarge, &ThemeTextTheme::titleMedium, &ThemeTextTheme::titleSmall,
          &ThemeTextTheme::bodyLarge, &ThemeTextTheme::bodyMedium, &ThemeTextTheme::bodySmall,
          &ThemeTextTheme::labelLarge, &ThemeTextTheme::labelMedium, &ThemeTextTheme::labelSmall}) {
        theme.textTheme.*style = lerpStyle(a.textTheme.*style, b.textTheme.*style, t);
    }
    // Themes from getThemeData share kControlRadius, so their radii stay at 8; with 4 and 8, the
    // midpoint would be 6.
    theme.buttonRadius = a.buttonRadius + (b.buttonRadius - a.buttonRadius) * t;
    theme.inputBorderRadius = a.inputBorderRadius + (b.inputBorderRadius - a.inputBorderRadius) * t;
    return theme;
}
