#pragma once

#include "platform/platform_brightness.h"

#include <QCoroTask>
#include <QDBusConnection>

#include <optional>

class QDBusVariant;

// Brightness from the freedesktop desktop portal's "color-scheme" setting
// (1 prefers dark, 2 prefers light), read once at start and then followed
// through the portal's SettingChanged signal. Qt 6.4 has no colour-scheme
// API of its own. Without a portal, or when the user states no preference,
// the lightness of the application palette's window colour decides.
//
// Nothing blocks: until the portal answers, the palette decides, and the
// answer raises brightnessChanged() when it differs.
class PortalPlatformBrightness : public PlatformBrightness
{
    Q_OBJECT

public:
    static constexpr auto kService = "org.freedesktop.portal.Desktop";
    static constexpr auto kPath = "/org/freedesktop/portal/desktop";
    static constexpr auto kInterface = "org.freedesktop.portal.Settings";
    static constexpr auto kNamespace = "org.freedesktop.appearance";
    static constexpr auto kKey = "color-scheme";

    // Over the session bus; tests pass a private bus.
    explicit PortalPlatformBrightness(QObject *parent = nullptr);
    explicit PortalPlatformBrightness(const QDBusConnection &bus, QObject *parent = nullptr);

    bool isDark() const override;

    // Asks the portal again; the constructor starts the first read. Finishes
    // once the answer (or the lack of one) is applied.
    QCoro::Task<> refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void setScheme(std::optional<uint> scheme);
    static bool paletteIsDark();

    QDBusConnection m_bus;
    // The portal's last answer; none while unknown.
    std::optional<uint> m_scheme;
    bool m_lastDark = false;
};
