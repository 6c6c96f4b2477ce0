#pragma once

#include <QMetaType>
#include <QPointer>
#include <QQuickItem>
#include <QString>

class ModalRoute;
class NavigatorState;
class QQuickWindow;

// Works the page on top of a navigator as a user does: finds its items by
// name, clicks them, types into its fields, and finds the dialog shown over
// the window.
class PasswordPageDriver
{
public:
    // How a user closes a dialog.
    enum class DialogClose { button, enter, escape };

    PasswordPageDriver(QQuickWindow *window, NavigatorState *navigator);

    QQuickItem *page() const;
    template <typename Controller>
    Controller *controller() const
    {
        QQuickItem *top = page();
        return top ? top->findChild<Controller *>() : nullptr;
    }
    // The page's item named `name`, or none.
    QQuickItem *item(const QString &name) const;
    // An AppTextField's text as it shows.
    QString fieldText(const QString &field) const;
    // Clicks the middle of `target`; false when it is missing or hidden.
    bool click(QQuickItem *target) const;
    bool click(const QString &name) const { return click(item(name)); }
    // Focuses the AppTextField named `field` and types `text` at its end.
    bool typeInto(const QString &field, const QString &text) const;
    bool pressEnterIn(const QString &field) const;
    // The dialog open over the window, or none.
    ModalRoute *openDialog() const;
    // The open dialog's item named `name`, or none.
    QQuickItem *dialogItem(const QString &name) const;
    // Closes the open dialog by its "confirmButton" or a key; false when none is open.
    bool closeDialog(DialogClose way) const;
    // Waits until the navigator's transitions have ended.
    bool waitUntilIdle() const;

private:
    QPointer<QQuickWindow> m_window;
    QPointer<NavigatorState> m_navigator;
};

Q_DECLARE_METATYPE(PasswordPageDriver::DialogClose)
