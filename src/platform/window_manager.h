#pragma once

#include <QCoroTask>
#include <QObject>

// The application's main window as the desktop shell sees it. Every operation
// throws PlatformError when it cannot be carried out; the two queries throw it
// from the awaited task.
//
// With prevent-close on, a close request (the title bar's close button, the
// window manager's close) does not close the window: closeRequested() is
// raised instead and the application decides what happens.
//
// Listeners connect to the signals. Focus and blur follow the window's own
// activation; the application's inactive state (Qt::ApplicationInactive)
// follows any loss of focus as well, so a listener that also watches the
// application state should treat inactive as it treats blurred().
class WindowManager : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void hide() = 0;
    virtual void show() = 0;
    // Brings a minimised window back to its normal or maximised state.
    virtual void restore() = 0;
    virtual void minimize() = 0;
    // Raises the window and asks for keyboard focus.
    virtual void focus() = 0;
    // Closes the window for good; the application ends with it.
    virtual void close() = 0;

    virtual void setPreventClose(bool preventClose) = 0;
    virtual bool isPreventClose() const = 0;

    // Whether the window is minimised now.
    virtual QCoro::Task<bool> isMinimized() = 0;
    // Whether the window is shown: false once it is hidden (to the tray, say).
    // A minimised window still counts as shown.
    virtual QCoro::Task<bool> isVisible() = 0;

signals:
    // A close request was held back by prevent-close.
    void closeRequested();
    // The window got or lost the keyboard focus.
    void focused();
    void blurred();
    // The window left, or went into, its minimised state.
    void restored();
    void minimized();
    // The window went into, or left, its maximised state; a minimised
    // maximised window stays maximised.
    void maximized();
    void unmaximized();
};
