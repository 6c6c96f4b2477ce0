#pragma once

#include "platform/system_tray.h"

#include <QPointer>

#include <memory>

class QMenu;
class QSystemTrayIcon;

// The tray layer over QSystemTrayIcon: a StatusNotifierItem where the desktop
// offers one, an XEmbed icon otherwise. The menu is a QMenu of its own that
// popUpContextMenu() opens, so a right press opens it exactly once.
class QtSystemTray final : public SystemTray
{
    Q_OBJECT

public:
    explicit QtSystemTray(QObject *parent = nullptr);
    ~QtSystemTray() override;

    // The process's tray layer. Its icon and menu go away when the event loop
    // ends: they must not outlive the application object.
    static QtSystemTray &shared();

    bool isAvailable() const override;
    void setIcon(const QString &path) override;
    void setToolTip(const QString &toolTip) override;
    void setContextMenu(const QList<TrayMenuItem> &items) override;
    void popUpContextMenu() override;
    void removeIcon() override;

    // The menu as last set; none before setContextMenu().
    const QMenu *menu() const { return m_menu.get(); }

private:
    QSystemTrayIcon &icon();

    // A child of this object, created on first use.
    QPointer<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
};
