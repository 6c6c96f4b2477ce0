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
    if (m_window) m_window->removeEventFilter(this);
    m_window = window;
    if (m_window) m_window->installEventFilter(this);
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
    window().show();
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

bool QtWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    if (m_preventClose && event->type() == QEvent::Close && watched == m_window) {
        event->ignore();
        emit closeRequested();
        return true;
    }
    return WindowManager::eventFilter(watched, event);
}
