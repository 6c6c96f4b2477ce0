#pragma once

#include <QMetaType>
#include <QString>

#include <functional>

class QJSValue;

// One entry of a message menu: an icon (a kit icon name or SVG path data), a
// label and what choosing it does. Destructive entries (delete, report) are
// drawn in red. C++ builds it with a std::function, QML through
// MessageMenus.action(icon, label, onTap, isDestructive) with a function.
struct MessageMenuAction
{
    Q_GADGET
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool isDestructive MEMBER isDestructive)

public:
    QString icon;
    QString label;
    std::function<void()> onTap;
    bool isDestructive = false;

    // Wraps a QML function; anything else gives an entry that does nothing.
    static MessageMenuAction fromScript(const QString &icon, const QString &label, const QJSValue &onTap,
                                        bool isDestructive = false);

    // Runs the entry's action, when it has one.
    Q_INVOKABLE void tap() const;
};

Q_DECLARE_METATYPE(MessageMenuAction)
