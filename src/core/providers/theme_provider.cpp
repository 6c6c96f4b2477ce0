/*
 * Holds the current look in memory and mirrors the user's choices to the preferences, where colour
 * and font size are table indices rather than values. init() reads those entries back, and
 * loadFromUserSettings() later replaces them with the account's. Desktop brightness arrives over a
 * connection that init() makes, and m_followSystem decides at each signal whether it counts. Theme
 * changes go out through notifyListeners(), while init() emits changed() directly. The native
 * background is derived from m_isDarkMode, so that flag has to be set before
 * applyWindowBackground() is called.
 */
#include "core/providers/theme_provider.h"

#include "core/utils/storage_service.h"
#include "platform/portal_platform_brightness.h"
#include "shared/constants/app_theme.h"
#include "shared/utils/window_color_service.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

#include <algorithm>

using namespace Qt::StringLiterals;

// A desktop window has no system bars to restyle (the status and navigation
// bars of the phone builds); the window colour hook is the platform's only
// part in a theme change.

ThemeProvider::ThemeProvider(StorageService &storage, PlatformBrightness &brightness, WindowColorService &windowColor,
                             BaseProviderTimings timings, QObject *parent)
    : BaseProvider(timings, parent)
    , m_storage(storage)
    , m_brightness(brightness)
    , m_windowColor(windowColor)
{
}

ThemeProvider::~ThemeProvider() = default;

ThemeProvider &ThemeProvider::instance()
{
    // Declared before the provider, which keeps a reference to it: statics are destroyed in
    // reverse order, so the brightness source outlives its user.
    static PortalPlatformBrightness brightness;
    static ThemeProvider provider(StorageService::instance(), brightness, WindowColorService::instance());
    return provider;
}

ThemeProvider *ThemeProvider::create(QQmlEngine *, QJSEngine *)
{
    ThemeProvider *provider = &instance();
    // The object is a function-local static, so a QML engine that took ownership would delete
    // memory it did not allocate.
    QJSEngine::setObjectOwnership(provider, QJSEngine::CppOwnership);
    return provider;
}

void ThemeProvider::setLandscape(bool landscape)
{
    if (m_isLandscape == landscape) return;
    m_isLandscape = landscape;
    emit isLandscapeChanged();
}

QList<QColor> ThemeProvider::themeColors()
{
    QList<QColor> colors;
    for (const QRgb rgba : kThemeColors)
        colors.append(QColor::fromRgba(rgba));
    return colors;
}

QList<qreal> ThemeProvider::fontSizes()
{
    return QList<qreal>(kFontSizes.begin(), kFontSizes.end());
}

QCoro::Task<> ThemeProvider::init()
{
    // A missing or non-numeric entry gives the default index, and a number outside the table moves
    // to its nearest end: with 24 colours, "30" becomes 23 and "-2" becomes 0. The lookups below
    // rely on this, since they do not check the range themselves.
    const int colorIndex =
        std::clamp(readIndex(kThemeColorIndexEntry).value_or(kDefaultThemeColorIndex), 0, int(kThemeColors.size()) - 1);
    const int fontIndex =
        std::clamp(readIndex(kFontSizeIndexEntry).value_or(kDefaultFontSizeIndex), 0, int(kFontSizes.size()) - 1);
    m_primaryColor = QColor::fromRgba(kThemeColors[colorIndex]);
    m_fontSize = kFontSizes[fontIndex];

    m_followSystem = m_storage.getBool(QString::fromLatin1(kFollowSystemEntry)).value_or(false);
    if (m_followSystem) {
        m_isDarkMode = m_brightness.isDark();
        // The desktop's mode may have changed since the last run. Storing it keeps the entry
        // current for readers that look only at is_dark, such as the media preview window.
        m_storage.setBool(QString::fromLatin1(kIsDarkEntry), m_isDarkMode);
    } else {
        m_isDarkMode = m_storage.getBool(QString::fromLatin1(kIsDarkEntry)).value_or(false);
    }

    listenToPlatform();
    // The provider can be destroyed while the coroutine is suspended. Without the guard, the lines
    // after the await would write to a dead object.
    QPointer guard(this);
    co_await applyWindowBackground();
    if (!guard) co_return;
    m_isInitialized = true;
    // The root view shows its frame once the theme is ready: tell it now, not
    // after the coalescing delay, which would hold up the first page.
    emit changed();
}

QCoro::Task<> ThemeProvider::loadFromUserSettings(std::optional<UserSettings> settings)
{
    if (!settings) co_return;
    // Each index is checked by itself, so a bad colour index does not stop a valid font size from
    // being applied.
    if (settings->themeColorIndex >= 0 && settings->themeColorIndex < int(kThemeColors.size()))
        m_primaryColor = QColor::fromRgba(kThemeColors[settings->themeColorIndex]);
    if (settings->fontSizeIndex >= 0 && settings->fontSizeIndex < int(kFontSizes.size()))
        m_fontSize = kFontSizes[settings->fontSizeIndex];

    // Set first because the next line reads it: while following, the desktop's brightness wins
    // over the account's isDarkMode.
    m_followSystem = settings->followSystemTheme;
    m_isDarkMode = m_followSystem ? m_brightness.isDark() : settings->isDarkMode;

    writeIndex(kThemeColorIndexEntry, settings->themeColorIndex);
    writeIndex(kFontSizeIndexEntry, settings->fontSizeIndex);
    m_storage.setBool(QString::fromLatin1(kIsDarkEntry), m_isDarkMode);
    m_storage.setBool(QString::fromLatin1(kFollowSystemEntry), m_followSystem);

    QPointer guard(this);
    co_await applyWindowBackground();
    if (!guard) co_return;
    m_isInitialized = true;
    notifyListeners();
}

// An explicit choice also ends following, otherwise the next brightness signal would overwrite it.
void ThemeProvider::setThemeMode(bool isDark)
{
    m_isDarkMode = isDark;
    m_followSystem = false;
    m_storage.setBool(QString::fromLatin1(kIsDarkEntry), isDark);
    m_storage.setBool(QString::fromLatin1(kFollowSystemEntry), false);
    notifyListeners();
}

// Marks the provider initialised without init(), so a window using this needs no preference access
// here. Clearing m_followSystem makes didChangePlatformBrightness() ignore any later signal.
void ThemeProvider::applyWindowTheme(const QColor &primaryColor, qreal fontSize, bool isDark)
{
    m_primaryColor = primaryColor;
    m_fontSize = fontSize;
    m_isDarkMode = isDark;
    m_followSystem = false;
    m_isInitialized = true;
    notifyListeners();
}

// Takes over the desktop's mode at once instead of waiting for its next brightness signal.
void ThemeProvider::setFollowSystem()
{
    m_followSystem = true;
    m_isDarkMode = m_brightness.isDark();
    m_storage.setBool(QString::fromLatin1(kFollowSystemEntry), true);
    m_storage.setBool(QString::fromLatin1(kIsDarkEntry), m_isDarkMode);
    notifyListeners();
}

void ThemeProvider::changeFontSize(int index)
{
    if (index < 0 || index >= int(kFontSizes.size())) return;
    m_fontSize = kFontSizes[index];
    writeIndex(kFontSizeIndexEntry, index);
    notifyListeners();
}

void ThemeProvider::changeThemeColor(int index)
{
    if (index < 0 || index >= int(kThemeColors.size())) return;
    m_primaryColor = QColor::fromRgba(kThemeColors[index]);
    writeIndex(kThemeColorIndexEntry, index);
    QCoro::connect(applyWindowBackground(), this, [] {});
    notifyListeners();
}

// Exact comparison of floating-point values works because sizes chosen by index are copied from
// this same table: 16 gives 2. A size such as 15, which applyWindowTheme() could set, gives -1.
int ThemeProvider::getCurrentFontSizeIndex() const
{
    const auto found = std::find(kFontSizes.begin(), kFontSizes.end(), m_fontSize);
    return found == kFontSizes.end() ? -1 : int(found - kFontSizes.begin());
}

int ThemeProvider::getCurrentThemeColorIndex() const
{
    // Compared as packed ARGB values, the form the table holds, so alpha counts as well.
    const auto found = std::find(kThemeColors.begin(), kThemeColors.end(), m_primaryColor.rgba());
    return found == kThemeColors.end() ? -1 : int(found - kThemeColors.begin());
}

void ThemeProvider::didChangePlatformBrightness()
{
    // The connection stays in place when following ends, so this check is what keeps an explicit
    // choice.
    if (!m_followSystem) return;
    m_isDarkMode = m_brightness.isDark();
    QCoro::connect(applyWindowBackground(), this, [] {});
    notifyListeners();
}

// Surrounding spaces are tolerated, so " 3 " reads as 3. The range is not checked here, and init()
// clamps the result.
std::optional<int> ThemeProvider::readIndex(const char *entry) const
{
    const auto stored = m_storage.getString(QString::fromLatin1(entry));
    if (!stored) return std::nullopt;
    bool ok = false;
    const int index = stored->trimmed().toInt(&ok);
    // An entry that is no number counts as absent.
    if (!ok) return std::nullopt;
    return index;
}

void ThemeProvider::writeIndex(const char *entry, int index)
{
    // The store keeps numbers as their decimal text (QSettings writes an int
    // the same way), which is what readIndex and the media window parse.
    m_storage.setString(QString::fromLatin1(entry), QString::number(index));
}

void ThemeProvider::listenToPlatform()
{
    // init() may run more than once, and a second plain connection would run the slot twice for
    // each signal. Qt can recognise the duplicate only because the slot is a member function, not
    // a lambda.
    connect(&m_brightness, &PlatformBrightness::brightnessChanged, this, &ThemeProvider::didChangePlatformBrightness,
            Qt::UniqueConnection);
}

QCoro::Task<> ThemeProvider::applyWindowBackground()
{
    // The native background matches the page background of the palette.
    const QColor color = QColor::fromRgba(m_isDarkMode ? AppTheme::kBackgroundDark : AppTheme::kBackgroundLight);
    co_await m_windowColor.setWindowBackgroundColor(color);
}
