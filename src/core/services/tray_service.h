#pragma once

#include <QObject>
#include <QString>

class LifecycleChannel;
class SystemTray;
class WindowManager;

// The main window's life beside the tray icon: closing the window hides it,
// the icon brings it back, and the icon's menu or the system's "quit" request
// ends the program through one orderly exit. Window and tray failures are
// logged here and never reach the caller.
class TrayService : public QObject
{
    Q_OBJECT

public:
    TrayService(SystemTray &tray, WindowManager &window, LifecycleChannel &lifecycle, QObject *parent = nullptr);

    // The process instance, over the desktop's tray, the root window and SIGTERM.
    static TrayService &instance();

    // The icon file, beside the executable.
    static QString iconPath();

    // Once per process: listeners, the "quit" handler, then icon, tooltip and
    // menu. A failing tray leaves the program running without an icon.
    void init();
    // Un-minimises, shows and focuses the window.
    void showMainWindow();
    void hideToTray();
    // Removes the icon, lets the window close and closes it: the program ends.
    void exitApp();
    // The window's close button, held back by prevent-close.
    void onWindowClose();

    bool isInitialized() const { return m_initialized; }
    bool isExiting() const { return m_exiting; }

private:
    void onMenuItemChosen(const QString &key);
    void popUpMenu();
    void minimizeWindow();

    SystemTray &m_tray;
    WindowManager &m_window;
    LifecycleChannel &m_lifecycle;
    bool m_initialized = false;
    bool m_exiting = false;
    // The icon is in place: hiding the window leaves a way back to it.
    bool m_iconInstalled = false;
};
