#pragma once

#include "platform/system_tray.h"

class PlatformCallLog;

// A tray whose calls land in a PlatformCallLog and whose presses and menu
// choices the test makes.
class FakeSystemTray : public SystemTray
{
    Q_OBJECT

public:
    explicit FakeSystemTray(PlatformCallLog &log);

    bool available = true;
    QString iconPath;
    QString toolTip;
    QList<TrayMenuItem> menu;

    bool isAvailable() const override { return available; }
    void setIcon(const QString &path) override;
    void setToolTip(const QString &text) override;
    void setContextMenu(const QList<TrayMenuItem> &items) override;
    void popUpContextMenu() override;
    void removeIcon() override;

    void pressLeft() { emit leftButtonPressed(); }
    void pressRight() { emit rightButtonPressed(); }
    void choose(const QString &key) { emit menuItemChosen(key); }

    // How many listeners each event has: left press, right press, menu choice.
    QList<int> listenerCounts() const;

private:
    PlatformCallLog &m_log;
};
