#pragma once

#include "platform/window_manager.h"

#include <QPointer>

class QWindow;

// The window layer over the QML root window. Prevent-close is an event filter
// that turns the window's close event into closeRequested(). The other window
// events come from the window's state and activation: each change of the
// minimised or maximised flag, and each change of isActive(), is raised once.
class QtWindowManager final : public WindowManager
{
    Q_OBJECT

public:
    explicit QtWindowManager(QObject *parent = nullptr);

    // The process's window layer; start-up attaches the root window to it.
    static QtWindowManager &shared();

    // The window every operation acts on. Until one is attached (or after it
    // is destroyed) operations throw PlatformError.
    void attach(QWindow *window);

    void hide() override;
    void show() override;
    void restore() override;
    void minimize() override;
    void focus() override;
    void close() override;

    void setPreventClose(bool preventClose) override;
    bool isPreventClose() const override { return m_preventClose; }

    QCoro::Task<bool> isMinimized() override;
    QCoro::Task<bool> isVisible() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWindow &window() const;
    // Raises the events between the states last seen and the window's states now.
    void followWindowStates();
    void followActivation();

    QPointer<QWindow> m_window;
    bool m_preventClose = false;
    // What the listeners last heard of the attached window.
    Qt::WindowStates m_states;
    bool m_active = false;
};
