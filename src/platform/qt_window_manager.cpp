#include "platform/qt_window_manager.h"

#include "platform/platform_error.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

using namespace Qt::StringLiterals;

QtWindowManager::QtWindowManager(QObject *parent)
    : WindowManager(parent)
{
}

QtWindowManager &QtWindowManager::shared()
{
    static QtWindowManager manager;
    return manager;
}

void QtWindowManager::attach(QWindow *window)
{
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_window, nullptr, this, nullptr);
        disconnect(qGuiApp, nullptr, this, nullptr);
    }
    m_window = window;
    if (!m_window) return;
    m_window->installEventFilter(this);
    m_states = m_window->windowStates();
    m_active = m_window->isActive();
    // windowStateChanged() carries only the most telling state, and comes
    // again when the platform confirms a state set here: the events come from
    // comparing all the flags with those last seen, so each change is raised once.
    connect(m_window, &QWindow::windowStateChanged, this, &QtWindowManager::followWindowStates);
    // The window counts as active while a popup of its own has the focus, and
    // when the focus leaves that popup for another window, the window hears
    // no activeChanged() once it is inactive. The application's focus window
    // change always comes, after the focus has moved.
    connect(m_window, &QWindow::activeChanged, this, &QtWindowManager::followActivation);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &QtWindowManager::followActivation);
}

QWindow &QtWindowManager::window() const
{
    if (!m_window) throw PlatformError(u"no main window"_s);
    return *m_window;
}

void QtWindowManager::hide()
{
    window().hide();
}

void QtWindowManager::show()
{
    // QWindow::show() is showNormal(), which would drop a maximised state:
    // a window hidden to the tray while maximised comes back maximised.
    window().setVisible(true);
}

void QtWindowManager::restore()
{
    QWindow &target = window();
    const Qt::WindowStates states = target.windowStates();
    if (states.testFlag(Qt::WindowMinimized)) target.setWindowStates(states & ~Qt::WindowMinimized);
}

void QtWindowManager::minimize()
{
    window().showMinimized();
}

void QtWindowManager::focus()
{
    QWindow &target = window();
    target.raise();
    target.requestActivate();
}

void QtWindowManager::close()
{
    // A quit asked for before the root view has shown its window still ends
    // the program; there is just no window to close.
    if (!m_window) {
        QCoreApplication::quit();
        return;
    }
    if (!window().close()) throw PlatformError(u"the window refused to close"_s);
    // The application ends with its main window. Qt quits by itself only when
    // the last visible window closes: not when the window was hidden to the
    // tray before, nor while the tray icon keeps a small window of its own.
    if (QGuiApplication::quitOnLastWindowClosed()) QCoreApplication::quit();
}

void QtWindowManager::setPreventClose(bool preventClose)
{
    m_preventClose = preventClose;
}

QCoro::Task<bool> QtWindowManager::isMinimized()
{
    co_return window().windowStates().testFlag(Qt::WindowMinimized);
}

QCoro::Task<bool> QtWindowManager::isVisible()
{
    co_return window().isVisible();
}

void QtWindowManager::followWindowStates()
{
    if (!m_window) return;
    const Qt::WindowStates before = m_states;
    const Qt::WindowStates now = m_window->windowStates();
    m_states = now;
    const auto changed = [&](Qt::WindowState flag) { return before.testFlag(flag) != now.testFlag(flag); };
    if (changed(Qt::WindowMinimized)) {
        if (now.testFlag(Qt::WindowMinimized))
            emit minimized();
        else
            emit restored();
    }
    if (changed(Qt::WindowMaximized)) {
        if (now.testFlag(Qt::WindowMaximized))
            emit maximized();
        else
            emit unmaximized();
    }
}

void QtWindowManager::followActivation()
{
    // Both sources may tell of one change, and tell of moves that leave the window active.
    if (!m_window || m_window->isActive() == m_active) return;
    m_active = m_window->isActive();
    if (m_active)
        emit focused();
    else
        emit blurred();
}

bool QtWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    if (m_preventClose && event->type() == QEvent::Close && watched == m_window) {
        event->ignore();
        emit closeRequested();
        return true;
    }
    return WindowManager::eventFilter(watched, event);
}
