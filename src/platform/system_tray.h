#pragma once

#include <QList>
#include <QObject>
#include <QString>

// One entry of the tray icon's menu. A separator has no key and no label.
struct TrayMenuItem
{
    enum class Kind { normal, separator };

    QString key;
    QString label;
    Kind kind = Kind::normal;
    bool disabled = false;

    bool operator==(const TrayMenuItem &) const = default;
};

// The application's icon in the desktop's notification area, with its tooltip
// and menu. Every operation throws PlatformError when it cannot be carried out.
class SystemTray : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether the desktop shows tray icons at all: a tray icon installed
    // without a tray host is invisible.
    virtual bool isAvailable() const = 0;

    // Installs the icon from an image file and shows it.
    virtual void setIcon(const QString &path) = 0;
    virtual void setToolTip(const QString &toolTip) = 0;
    virtual void setContextMenu(const QList<TrayMenuItem> &items) = 0;
    // Opens the menu at the pointer.
    virtual void popUpContextMenu() = 0;
    // Takes the icon off the notification area.
    virtual void removeIcon() = 0;

signals:
    void leftButtonPressed();
    void rightButtonPressed();
    // The menu entry with this key was chosen.
    void menuItemChosen(const QString &key);
};
