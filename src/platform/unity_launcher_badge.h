#pragma once

#include "platform/launcher_badge.h"

#include <QDBusConnection>
#include <QVariantMap>

// The badge through the LauncherEntry D-Bus signal that docks and taskbars
// (Plasma, Dash to Dock, Plank and others) listen for. It is a broadcast
// signal: a delivered signal counts as success, whoever draws it.
class UnityLauncherBadge final : public LauncherBadge
{
public:
    static constexpr auto kInterface = "com.canonical.Unity.LauncherEntry";
    static constexpr auto kSignal = "Update";
    static constexpr auto kObjectPath = "/com/brevant/Brevant/LauncherEntry";
    // The desktop file the launcher entry comes from (com.brevant.Brevant.desktop).
    static constexpr auto kDesktopFileId = "com.brevant.Brevant";

    // Over the session bus; tests pass another connection.
    UnityLauncherBadge();
    explicit UnityLauncherBadge(const QDBusConnection &bus);

    // The process's badge, over the session bus.
    static UnityLauncherBadge &shared();

    // "application://com.brevant.Brevant.desktop"
    static QString appUri();

    bool setCount(qint64 count) override;
    bool clear() override;

private:
    void update(const QVariantMap &properties);

    QDBusConnection m_bus;
};
