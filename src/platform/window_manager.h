#pragma once

#include <QObject>

// The application's main window as the desktop shell sees it. Every operation
// throws PlatformError when it cannot be carried out.
//
// With prevent-close on, a close request (the title bar's close button, the
// window manager's close) does not close the window: closeRequested() is
// raised instead and the application decides what happens.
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

signals:
    // A close request was held back by prevent-close.
    void closeRequested();
};
