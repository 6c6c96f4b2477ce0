#include "core/services/tray_service.h"

#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "platform/lifecycle_channel.h"
#include "platform/qt_system_tray.h"
#include "platform/qt_window_manager.h"
#include "platform/signal_lifecycle_channel.h"

#include <QCoreApplication>
#include <QDir>

using namespace Qt::StringLiterals;

namespace {
const auto kTrayServiceTag = u"TrayService"_s;
const auto kTrayIconAsset = u"assets/images/tray_icon.ico"_s;
const auto kTrayToolTip = u"Brevant"_s;
const auto kShowMenuKey = u"show"_s;
const auto kQuitMenuKey = u"quit"_s;
const auto kQuitMethod = u"quit"_s;

QList<TrayMenuItem> trayMenu()
{
    return {
        {kShowMenuKey, u"显示主界面"_s},
        {{}, {}, TrayMenuItem::Kind::separator, true},
        {kQuitMenuKey, u"退出程序"_s},
    };
}
} // namespace

TrayService::TrayService(SystemTray &tray, WindowManager &window, LifecycleChannel &lifecycle, QObject *parent)
    : QObject(parent)
    , m_tray(tray)
    , m_window(window)
    , m_lifecycle(lifecycle)
{
}

TrayService &TrayService::instance()
{
    static TrayService service(QtSystemTray::shared(), QtWindowManager::shared(), SignalLifecycleChannel::shared());
    return service;
}

QString TrayService::iconPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(kTrayIconAsset);
}

void TrayService::init()
{
    // Set first, so that a failed first attempt is not repeated.
    if (m_initialized) return;
    m_initialized = true;

    // The window listener comes before the tray calls: the close button must
    // work even where the tray does not.
    connect(&m_window, &WindowManager::closeRequested, this, &TrayService::onWindowClose);
    connect(&m_tray, &SystemTray::leftButtonPressed, this, &TrayService::showMainWindow);
    connect(&m_tray, &SystemTray::rightButtonPressed, this, &TrayService::popUpMenu);
    connect(&m_tray, &SystemTray::menuItemChosen, this, &TrayService::onMenuItemChosen);

    m_lifecycle.setMethodCallHandler([this](const QString &method) {
        if (method != kQuitMethod) return;
        Logger::info(u"收到安装包退出请求，开始退出程序"_s, kTrayServiceTag);
        exitApp();
    });

    try {
        m_tray.setIcon(iconPath());
        m_iconInstalled = true;
        m_tray.setToolTip(kTrayToolTip);
        m_tray.setContextMenu(trayMenu());
    } catch (const std::exception &error) {
        Logger::error(u"托盘初始化失败: "_s + errorText(error), kTrayServiceTag);
    }
}

void TrayService::showMainWindow()
{
    try {
        m_window.restore();
        m_window.show();
        m_window.focus();
    } catch (const std::exception &error) {
        Logger::error(u"显示主窗口失败: "_s + errorText(error), kTrayServiceTag);
    }
}

void TrayService::hideToTray()
{
    try {
        m_window.hide();
    } catch (const std::exception &error) {
        Logger::error(u"窗口收进托盘失败: "_s + errorText(error), kTrayServiceTag);
    }
}

void TrayService::exitApp()
{
    m_exiting = true;
    try {
        m_tray.removeIcon();
        m_iconInstalled = false;
        m_window.setPreventClose(false);
        m_window.close();
    } catch (const std::exception &error) {
        // The window stays as it is; the next close request is handled as before.
        m_exiting = false;
        Logger::error(u"退出程序失败: "_s + errorText(error), kTrayServiceTag);
    }
}

void TrayService::onWindowClose()
{
    // An exit in progress closes the window itself.
    if (m_exiting) return;
    // Hidden without an icon to bring it back, the window would be out of
    // reach while the program keeps running: minimise it instead.
    if (m_iconInstalled && m_tray.isAvailable())
        hideToTray();
    else
        minimizeWindow();
}

void TrayService::minimizeWindow()
{
    try {
        m_window.minimize();
    } catch (const std::exception &error) {
        Logger::error(u"窗口最小化失败: "_s + errorText(error), kTrayServiceTag);
    }
}

void TrayService::popUpMenu()
{
    try {
        m_tray.popUpContextMenu();
    } catch (const std::exception &error) {
        Logger::error(u"托盘菜单打开失败: "_s + errorText(error), kTrayServiceTag);
    }
}

void TrayService::onMenuItemChosen(const QString &key)
{
    if (key == kShowMenuKey)
        showMainWindow();
    else if (key == kQuitMenuKey)
        exitApp();
}
