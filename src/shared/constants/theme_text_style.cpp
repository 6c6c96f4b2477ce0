#include "shared/constants/theme_text_style.h"

#include <cmath>

QFont ThemeTextStyle::font() const
{
    QFont font;
    if (!fontFamilies.isEmpty()) font.setFamilies(fontFamilies);
    // QFont takes whole pixels; the role sizes are fractions (14 × 0.86).
    if (hasFontSize()) font.setPixelSize(std::max(1, int(std::lround(fontSize))));
    return font;
}
