/*
 * Builds themes with AppTheme::getThemeData from a primary colour, brightness, layout and base
 * font size, and compares the returned ThemeData with values kept here. Text roles are checked
 * twice: roleSizes recomputes them from the kRoles table, and defaultSizePinned compares a few
 * with literal results. The other tests cover the fixed palette, the lighter and darker shades
 * derived from the primary colour, and the control colours that follow it. Each test makes its own
 * theme, so the order they run in does not matter.
 */
#include "core/providers/theme_provider.h"
#include "shared/constants/app_theme.h"
#include "test_registry.h"

#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// One row of expectations for a text role. The member pointer lets a single loop read the matching
// style out of any ThemeTextTheme, and the name is there for failure messages.
struct RoleRule
{
    const char *name;
    ThemeTextStyle ThemeTextTheme::*role;
    qreal factor;
    // 0 primary, 1 secondary, 2 tertiary text colour
    int colour;
};

// Size factor and colour of every role the theme sets.
const RoleRule kRoles[] = {
    {"displayLarge", &ThemeTextTheme::displayLarge, 1.71, 0},
    {"displayMedium", &ThemeTextTheme::displayMedium, 1.43, 0},
    {"displaySmall", &ThemeTextTheme::displaySmall, 1.29, 0},
    {"headlineMedium", &ThemeTextTheme::headlineMedium, 1.29, 0},
    {"headlineSmall", &ThemeTextTheme::headlineSmall, 1.14, 0},
    {"titleLarge", &ThemeTextTheme::titleLarge, 1.14, 0},
    {"titleMedium", &ThemeTextTheme::titleMedium, 1.00, 0},
    {"titleSmall", &ThemeTextTheme::titleSmall, 0.86, 1},
    {"bodyLarge", &ThemeTextTheme::bodyLarge, 1.00, 0},
    {"bodyMedium", &ThemeTextTheme::bodyMedium, 1.00, 1},
    {"bodySmall", &ThemeTextTheme::bodySmall, 0.86, 2},
    {"labelLarge", &ThemeTextTheme::labelLarge, 1.00, 0},
    {"labelMedium", &ThemeTextTheme::labelMedium, 0.86, 1},
    {"labelSmall", &ThemeTextTheme::labelSmall, 0.71, 2},
};

// fromRgba reads the value as AARRGGBB and keeps its alpha, so the leading FF is needed for an
// opaque colour.
const QColor kPrimary = QColor::fromRgba(0xFF007CEA);
} // namespace

class TestAppTheme : public QObject
{
    Q_OBJECT

private slots:
    void roleSizes_data();
    void roleSizes();
    void defaultSizePinned();
    void colours_data();
    void colours();
    void primaryVariants_data();
    void primaryVariants();
    void controlsFollowPrimary();
};

void TestAppTheme::roleSizes_data()
{
    QTest::addColumn<qreal>("fontSize");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<bool>("dark");
    for (const qreal size : ThemeProvider::kFontSizes) {
        for (const bool landscape : {false, true}) {
            const QByteArray name = "base " + QByteArray::number(size) + (landscape ? " landscape" : " portrait");
            // Only the rows at base size 16 are dark. If kFontSizes lost that size, no row here
            // would check the dark text colours.
            QTest::newRow(name.constData()) << size << landscape << (size == 16);
        }
    }
}

// Every role is the base size times its factor, 2 smaller in the wide layout,
// in its text colour.
void TestAppTheme::roleSizes()
{
    QFETCH(qreal, fontSize);
    QFETCH(bool, landscape);
    QFETCH(bool, dark);

    const ThemeData theme = AppTheme::getThemeData(kPrimary, dark, landscape, fontSize);
    // Indexed by RoleRule::colour, so the order must stay primary, secondary, tertiary.
    const QRgb colours[] = {dark ? 0xFFE5E5E5u : 0xFF303133u, dark ? 0xFFB0B0B0u : 0xFF606266u,
                            dark ? 0xFF808080u : 0xFF909399u};
    for (const RoleRule &rule : kRoles) {
        const ThemeTextStyle &style = theme.textTheme.*rule.role;
        // For example, titleSmall at base 16 in landscape is 16 * 0.86 - 2 = 11.76. The 2 comes
        // off after the multiplication and is not scaled.
        const qreal expected = fontSize * rule.factor - (landscape ? 2 : 0);
        // Products such as 16 * 0.86 are not exact in binary, hence the small tolerance. QFAIL
        // names the role, which a plain compare inside the loop would not, and ends the test at
        // the first mismatch.
        if (std::abs(style.fontSize - expected) > 1e-9)
            QFAIL(qPrintable(u"%1: %2, expected %3"_s.arg(QLatin1String(rule.name)).arg(style.fontSize).arg(expected)));
        if (style.color.rgba() != colours[rule.colour])
            QFAIL(qPrintable(u"%1: wrong colour %2"_s.arg(QLatin1String(rule.name), style.color.name())));
        // value(0) gives an empty string for an empty list, so a theme without fonts fails the
        // compare instead of asserting.
        QCOMPARE(style.fontFamilies.value(0), u"AlibabaPuHuiTi"_s);
    }
    // The one role checked here that has no row in kRoles: the theme must leave its size unset.
    QVERIFY2(!theme.textTheme.headlineLarge.hasFontSize(), "headline large keeps the platform default");
}

// Literals keep the factors honest even if kRoles and the theme were changed together: 14 * 1.71 =
// 23.94, less 2 in landscape is 21.94, and 14 * 0.71 = 9.94. The family list is compared in order,
// because earlier names are preferred and later ones are fallbacks.
void TestAppTheme::defaultSizePinned()
{
    const ThemeData portrait = AppTheme::getThemeData(kPrimary, false, false, 14);
    const ThemeData landscape = AppTheme::getThemeData(kPrimary, false, true, 14);
    QCOMPARE(portrait.textTheme.displayLarge.fontSize, 23.94);
    QCOMPARE(landscape.textTheme.displayLarge.fontSize, 21.94);
    QCOMPARE(portrait.textTheme.labelSmall.fontSize, 9.94);
    QCOMPARE(portrait.fontFamilies, (QStringList{u"AlibabaPuHuiTi"_s, u"PingFang SC"_s, u"Roboto"_s, u".SF UI Text"_s,
                                                 u"Heiti SC"_s, u"Arial"_s, u"sans-serif"_s}));
}

void TestAppTheme::colours_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<QRgb>("card");
    QTest::addColumn<QRgb>("divider");
    QTest::addColumn<QRgb>("hint");
    QTest::addColumn<QRgb>("background");

    QTest::newRow("light portrait") << false << false << 0xFFFFFFFFu << 0xFFE4E7EDu << 0xFFC0C4CCu << 0xFFF5F7FAu;
    QTest::newRow("dark portrait") << true << false << 0xFF2C2C2Cu << 0xFF505050u << 0xFF505050u << 0xFF1A1A1Au;
    // The wide layout paints its own background behind the panels.
    QTest::newRow("light landscape: transparent page")
        << false << true << 0xFFFFFFFFu << 0xFFE4E7EDu << 0xFFC0C4CCu << 0x00000000u;
    QTest::newRow("dark landscape: transparent page")
        << true << true << 0xFF2C2C2Cu << 0xFF505050u << 0xFF505050u << 0x00000000u;
}

void TestAppTheme::colours()
{
    QFETCH(bool, dark);
    QFETCH(bool, landscape);
    QFETCH(QRgb, card);
    QFETCH(QRgb, divider);
    QFETCH(QRgb, hint);
    QFETCH(QRgb, background);

    const ThemeData theme = AppTheme::getThemeData(kPrimary, dark, landscape, 14);
    QCOMPARE(theme.isDark, dark);
    QCOMPARE(theme.colorScheme.isDark, dark);
    QCOMPARE(theme.cardColor.rgba(), card);
    QCOMPARE(theme.dividerColor.rgba(), divider);
    QCOMPARE(theme.hintColor.rgba(), hint);
    // rgba() includes the alpha, so the landscape rows demand full transparency and not merely
    // black.
    QCOMPARE(theme.scaffoldBackgroundColor.rgba(), background);
    // This colour and the error colour below are the same in all rows, whatever the brightness or
    // layout.
    QCOMPARE(theme.secondaryHeaderColor.rgba(), 0xFF67C23Au);
    QCOMPARE(theme.colorScheme.surface, theme.cardColor);
    QCOMPARE(theme.colorScheme.onSurface.rgba(), dark ? 0xFFE5E5E5u : 0xFF303133u);
    QCOMPARE(theme.colorScheme.error.rgba(), 0xFFF56C6Cu);
    QCOMPARE(theme.inputBorderColor, theme.dividerColor);
    QCOMPARE(theme.inputHintColor, theme.hintColor);
}

void TestAppTheme::primaryVariants_data()
{
    QTest::addColumn<QColor>("primary");
    QTest::addColumn<qreal>("lighter");
    QTest::addColumn<qreal>("darker");

    QColor blue = kPrimary;
    // The blue's lightness is (0 + 234/255) / 2, about 0.459, so the two shades are expected near
    // 0.559 and 0.359.
    QTest::newRow("palette blue: ±0.1") << blue << blue.lightnessF() + 0.1 << blue.lightnessF() - 0.1;
    // Lightness stays within 0..1.
    QTest::newRow("near white: lighter clamps to 1") << QColor::fromHslF(0.6f, 0.5f, 0.95f) << 1.0 << 0.85;
    // 0.05 + 0.1 gives 0.15, while 0.05 - 0.1 would be -0.05 and is held at 0.
    QTest::newRow("near black: darker clamps to 0") << QColor::fromHslF(0.6f, 0.5f, 0.05f) << 0.15 << 0.0;
}

void TestAppTheme::primaryVariants()
{
    QFETCH(QColor, primary);
    QFETCH(qreal, lighter);
    QFETCH(qreal, darker);

    const ThemeData theme = AppTheme::getThemeData(primary, false, false, 14);
    QCOMPARE(theme.primaryColor, primary);
    // QColor rounds its components when converting between RGB and HSL. The tolerance absorbs that
    // and is still far smaller than the 0.1 step.
    QVERIFY(std::abs(theme.primaryColorLight.lightnessF() - lighter) < 0.005);
    QVERIFY(std::abs(theme.primaryColorDark.lightnessF() - darker) < 0.005);
    // Black has no hue or saturation to compare, so the row whose darker shade is clamped to 0
    // skips this part.
    if (darker > 0.01) {
        QVERIFY(std::abs(theme.primaryColorDark.hslHueF() - primary.hslHueF()) < 0.005);
        QVERIFY(std::abs(theme.primaryColorDark.hslSaturationF() - primary.hslSaturationF()) < 0.01);
    }
}

void TestAppTheme::controlsFollowPrimary()
{
    // A colour other than kPrimary, so a control with the palette blue written into it would fail.
    const QColor red = QColor::fromRgba(0xFFD4042D);
    const ThemeData theme = AppTheme::getThemeData(red, true, false, 14);
    QCOMPARE(theme.filledButtonBackground, red);
    QCOMPARE(theme.filledButtonForeground, QColor(Qt::white));
    QCOMPARE(theme.outlinedButtonBorder, red);
    QCOMPARE(theme.textButtonForeground, red);
    QCOMPARE(theme.inputFocusedBorderColor, red);
    QCOMPARE(theme.buttonRadius, 8.0);
    QCOMPARE(theme.inputBorderRadius, 8.0);
    // rgb() leaves out the alpha, which is checked on its own in the next line. The tolerance also
    // admits 8-bit rounding: 31/255 is about 0.1216.
    QCOMPARE(theme.colorScheme.secondaryContainer.rgb(), red.rgb());
    QVERIFY(std::abs(theme.colorScheme.secondaryContainer.alphaF() - 0.12) < 0.005);
}

BREVANT_TEST_GUILESS_MAIN(TestAppTheme)
#include "tst_app_theme.moc"
