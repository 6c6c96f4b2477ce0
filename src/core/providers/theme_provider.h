#pragma once

#include "core/models/user_settings.h"
#include "core/providers/base_provider.h"

#include <QColor>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>

class PlatformBrightness;
class QJSEngine;
class QQmlEngine;
class StorageService;
class WindowColorService;

// The user's look: a theme colour from a palette of 24, a base font size out
// of four, and a light or dark palette that may follow the desktop. Kept in
// the preferences, and taken over from the user's server-side settings after
// sign-in. Listeners (changed()) hear of every change; isLandscape, which
// the root view sets on every layout, has its own signal and does not count
// as a change.
//
// Preference-store failures (StorageError) are not caught here: they end the
// operation that met them. The operations are therefore C++ only; pages call
// them through their controllers.
class ThemeProvider : public BaseProvider
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor primaryColor READ primaryColor NOTIFY changed)
    Q_PROPERTY(qreal fontSize READ fontSize NOTIFY changed)
    Q_PROPERTY(bool isDarkMode READ isDarkMode NOTIFY changed)
    Q_PROPERTY(bool followSystem READ followSystem NOTIFY changed)
    Q_PROPERTY(bool isInitialized READ isInitialized NOTIFY changed)
    Q_PROPERTY(bool isLandscape READ isLandscape WRITE setLandscape NOTIFY isLandscapeChanged)
    Q_PROPERTY(QList<QColor> themeColors READ themeColors CONSTANT)
    Q_PROPERTY(QList<qreal> fontSizes READ fontSizes CONSTANT)

public:
    static constexpr std::array<QRgb, 24> kThemeColors{
        0xFF007CEA, 0xFF5A92E5, 0xFFD4042D, 0xFFEB6D98, 0xFFFACA2E, 0xFFDB7A0E, 0xFF41B5C2, 0xFF5E8034,
        0xFF722169, 0xFF6FBA2C, 0xFF182876, 0xFF003D37, 0xFFEB6127, 0xFF690DAD, 0xFFF6AB00, 0xFFF56C6C,
        0xFF9C27B0, 0xFFE91E63, 0xFF3F51B5, 0xFF00BCD4, 0xFF009688, 0xFFFF9800, 0xFF795548, 0xFF607D8B,
    };
    static constexpr std::array<qreal, 4> kFontSizes{12, 14, 16, 18};
    static constexpr int kDefaultThemeColorIndex = 0;
    static constexpr int kDefaultFontSizeIndex = 1;

    // Preference entries; the media preview window reads the first three too.
    static constexpr auto kThemeColorIndexEntry = "theme_color_index";
    static constexpr auto kFontSizeIndexEntry = "font_size_index";
    static constexpr auto kIsDarkEntry = "is_dark";
    static constexpr auto kFollowSystemEntry = "follow_system";

    ThemeProvider(StorageService &storage, PlatformBrightness &brightness, WindowColorService &windowColor,
                  BaseProviderTimings timings = {}, QObject *parent = nullptr);
    ~ThemeProvider() override;

    // The process instance, over the application's preferences, the desktop
    // portal's brightness and the window colour hook.
    static ThemeProvider &instance();
    // The process instance for QML; C++ keeps ownership.
    static ThemeProvider *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    QColor primaryColor() const { return m_primaryColor; }
    qreal fontSize() const { return m_fontSize; }
    bool isDarkMode() const { return m_isDarkMode; }
    bool followSystem() const { return m_followSystem; }
    bool isInitialized() const { return m_isInitialized; }
    bool isLandscape() const { return m_isLandscape; }
    // Set by the root view from the window's shape; not a change for listeners.
    void setLandscape(bool landscape);

    static QList<QColor> themeColors();
    static QList<qreal> fontSizes();

    // Applies the stored choice (indices clamped into their tables), starts
    // following the desktop's brightness, and marks the provider initialised.
    // May run again: it re-reads the preferences.
    QCoro::Task<> init();
    // Applies the user's server-side theme settings and stores them; nothing
    // when there are none. Indices out of range leave the current choice but
    // are stored as received, so that the next start clamps them.
    QCoro::Task<> loadFromUserSettings(std::optional<UserSettings> settings);

    void setThemeMode(bool isDark);
    // A window that shows in a process of its own (the media preview window)
    // takes the theme its preferences give: applied as it is, never stored,
    // not following the desktop.
    void applyWindowTheme(const QColor &primaryColor, qreal fontSize, bool isDark);
    // Dark mode from now on follows the desktop's brightness.
    void setFollowSystem();
    // Indices outside the tables change nothing.
    void changeFontSize(int index);
    void changeThemeColor(int index);

    // -1 when the current value is not in its table.
    Q_INVOKABLE int getCurrentFontSizeIndex() const;
    Q_INVOKABLE int getCurrentThemeColorIndex() const;

public slots:
    // The desktop switched between light and dark. Followed only while
    // followSystem holds, and not stored.
    void didChangePlatformBrightness();

signals:
    void isLandscapeChanged();

private:
    std::optional<int> readIndex(const char *entry) const;
    void writeIndex(const char *entry, int index);
    void listenToPlatform();
    // The native window background for the current palette.
    QCoro::Task<> applyWindowBackground();

    StorageService &m_storage;
    PlatformBrightness &m_brightness;
    WindowColorService &m_windowColor;
    QColor m_primaryColor = QColor::fromRgba(kThemeColors[kDefaultThemeColorIndex]);
    qreal m_fontSize = kFontSizes[kDefaultFontSizeIndex];
    bool m_isDarkMode = false;
    bool m_followSystem = false;
    bool m_isInitialized = false;
    bool m_isLandscape = false;
};
