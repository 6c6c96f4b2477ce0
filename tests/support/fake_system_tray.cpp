/*
 * Logs what is asked of the tray in call order and keeps the latest icon path, tooltip and menu
 * for a test to read.
 */
#include "fake_system_tray.h"

#include "platform_call_log.h"

FakeSystemTray::FakeSystemTray(PlatformCallLog &log)
    : m_log(log)
{
}

void FakeSystemTray::setIcon(const QString &path)
{
    m_log.record(QStringLiteral("tray.setIcon"));
    iconPath = path;
}

void FakeSystemTray::setToolTip(const QString &text)
{
    m_log.record(QStringLiteral("tray.setToolTip"));
    toolTip = text;
}

void FakeSystemTray::setContextMenu(const QList<TrayMenuItem> &items)
{
    m_log.record(QStringLiteral("tray.setContextMenu"));
    menu = items;
}

void FakeSystemTray::popUpContextMenu()
{
    m_log.record(QStringLiteral("tray.popUpContextMenu"));
}

void FakeSystemTray::removeIcon()
{
    // iconPath keeps its last value, so the removal shows only in the log.
    m_log.record(QStringLiteral("tray.removeIcon"));
}

QList<int> FakeSystemTray::listenerCounts() const
{
    // receivers() is protected in QObject, so the counts are taken inside the class.
    return {receivers(SIGNAL(leftButtonPressed())), receivers(SIGNAL(rightButtonPressed())),
            receivers(SIGNAL(menuItemChosen(QString)))};
}
