#include "platform/qt_system_tray.h"

#include "platform/platform_error.h"

#include <QCoreApplication>
#include <QCursor>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

QtSystemTray::QtSystemTray(QObject *parent)
    : SystemTray(parent)
{
}

QtSystemTray::~QtSystemTray() = default;

QtSystemTray &QtSystemTray::shared()
{
    static QtSystemTray tray;
    // Destroying the icon after the application object crashes in the
    // platform plugin, so it goes when the event loop ends.
    static const bool releasedAtQuit [[maybe_unused]] =
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &tray, [] {
            tray.m_menu.reset();
            delete tray.m_icon;
        });
    return tray;
}

bool QtSystemTray::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QSystemTrayIcon &QtSystemTray::icon()
{
    if (m_icon) return *m_icon;
    m_icon = new QSystemTrayIcon(this);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Double and middle clicks mean nothing here; Qt reports no releases.
        if (reason == QSystemTrayIcon::Trigger)
            emit leftButtonPressed();
        else if (reason == QSystemTrayIcon::Context)
            emit rightButtonPressed();
    });
    return *m_icon;
}

void QtSystemTray::setIcon(const QString &path)
{
    // QIcon reads its file only when drawn, so a missing or broken file would
    // show as an empty icon without a word: check that the file reads.
    QImageReader reader(path);
    if (!reader.canRead()) throw PlatformError(u"cannot read the tray icon "_s + path + u": "_s + reader.errorString());
    icon().setIcon(QIcon(path));
    // Shown even while no tray host runs: Qt puts the icon in place as soon
    // as one starts.
    icon().show();
}

void QtSystemTray::setToolTip(const QString &toolTip)
{
    icon().setToolTip(toolTip);
}

void QtSystemTray::setContextMenu(const QList<TrayMenuItem> &items)
{
    auto menu = std::make_unique<QMenu>();
    for (const TrayMenuItem &item : items) {
        QAction *action = nullptr;
        if (item.kind == TrayMenuItem::Kind::separator) {
            action = menu->addSeparator();
        } else {
            action = menu->addAction(item.label);
            connect(action, &QAction::triggered, this, [this, key = item.key] { emit menuItemChosen(key); });
        }
        action->setEnabled(!item.disabled);
    }
    m_menu = std::move(menu);
}

void QtSystemTray::popUpContextMenu()
{
    if (m_menu) m_menu->popup(QCursor::pos());
}

void QtSystemTray::removeIcon()
{
    if (m_icon) m_icon->hide();
}
