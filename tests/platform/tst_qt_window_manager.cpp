#include "platform/platform_error.h"
#include "platform/qt_window_manager.h"
#include "run_task.h"
#include "test_registry.h"
#include "window_event_log.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

// The window layer over a real QQuickWindow, the kind of window the QML root is.
class TestQtWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void preventCloseHoldsTheWindow();
    void closeWithoutPreventClose();
    void closingAHiddenWindowEndsTheApplication();
    void restoreShowHide();
    void withoutAWindowEveryOperationThrows();
    void closingBeforeTheWindowExistsEndsTheApplication();
    void stateChangesReachListeners_data();
    void stateChangesReachListeners();
    void queriesAnswerTheWindowsState();
    void focusWithinItsOwnPopupIsNoBlur();

private:
    // Shows the window and waits until it is on screen.
    bool showWindow();

    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QtWindowManager> m_manager;
};

void TestQtWindowManager::init()
{
    m_window = std::make_unique<QQuickWindow>();
    m_manager = std::make_unique<QtWindowManager>();
    m_manager->attach(m_window.get());
}

void TestQtWindowManager::cleanup()
{
    m_manager.reset();
    m_window.reset();
}

bool TestQtWindowManager::showWindow()
{
    m_window->show();
    return QTest::qWaitForWindowExposed(m_window.get());
}

void TestQtWindowManager::preventCloseHoldsTheWindow()
{
    QVERIFY(showWindow());
    QQuickWindow &window = *m_window;
    QtWindowManager &manager = *m_manager;
    manager.setPreventClose(true);
    QSignalSpy closeRequests(&manager, &WindowManager::closeRequested);

    // What the title bar's close button does.
    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    QCOMPARE(closeRequests.size(), 1);

    // The layer's own close is held back as well, and says so.
    QVERIFY_THROWS_EXCEPTION(PlatformError, manager.close());
    QVERIFY(window.isVisible());
    QCOMPARE(closeRequests.size(), 2);
}

void TestQtWindowManager::closeWithoutPreventClose()
{
    QVERIFY(showWindow());
    QQuickWindow &window = *m_window;
    QtWindowManager &manager = *m_manager;
    manager.setPreventClose(true);
    manager.setPreventClose(false);
    QSignalSpy closeRequests(&manager, &WindowManager::closeRequested);

    manager.close();
    QVERIFY(!window.isVisible());
    QCOMPARE(closeRequests.size(), 0);
}

// Qt quits by itself only when the last visible window closes; the window
// hidden to the tray must end the program all the same.
void TestQtWindowManager::closingAHiddenWindowEndsTheApplication()
{
    QVERIFY(showWindow());
    QQuickWindow &window = *m_window;
    QtWindowManager &manager = *m_manager;
    manager.hide();
    QVERIFY(!window.isVisible());

    QTimer::singleShot(0, &manager, [&manager] { manager.close(); });
    // A watchdog, so that a missing quit fails instead of hanging.
    QTimer::singleShot(10'000, [] { QCoreApplication::exit(2); });
    QCOMPARE(QGuiApplication::exec(), 0);
}

void TestQtWindowManager::restoreShowHide()
{
    QQuickWindow &window = *m_window;
    QtWindowManager &manager = *m_manager;
    WindowEventLog heard(manager);

    manager.minimize();
    QVERIFY(window.isVisible());
    QVERIFY(window.windowStates().testFlag(Qt::WindowMinimized));
    QCOMPARE(heard.take(), QStringList{u"minimize"_s});
    manager.restore();
    QVERIFY(!window.windowStates().testFlag(Qt::WindowMinimized));
    QCOMPARE(heard.take(), QStringList{u"restore"_s});

    window.setWindowStates(Qt::WindowMinimized | Qt::WindowMaximized);
    QCOMPARE(heard.take(), (QStringList{u"minimize"_s, u"maximize"_s}));
    manager.restore();
    QCOMPARE(window.windowStates(), Qt::WindowStates(Qt::WindowMaximized)); // back to maximised, not normal
    QCOMPARE(heard.take(), QStringList{u"restore"_s});

    // Hiding and showing are no window events: listeners ask isVisible().
    manager.hide();
    QVERIFY(!window.isVisible());
    QCOMPARE(heard.take(), QStringList());
    manager.show();
    QVERIFY(window.isVisible());
    manager.focus();
    // The platform may hand the shown window the focus, and says so; the
    // window hidden while maximised comes back maximised.
    const QStringList afterShow = heard.take();
    QVERIFY2(afterShow.isEmpty() || afterShow == QStringList{u"focus"_s}, qPrintable(afterShow.join(u", "_s)));
    QCOMPARE(window.windowStates(), Qt::WindowStates(Qt::WindowMaximized));
}

void TestQtWindowManager::withoutAWindowEveryOperationThrows()
{
    QtWindowManager &manager = *m_manager;
    m_window.reset(); // the window went away: the layer must not touch it

    QVERIFY_THROWS_EXCEPTION(PlatformError, manager.hide());
    QVERIFY_THROWS_EXCEPTION(PlatformError, manager.show());
    QVERIFY_THROWS_EXCEPTION(PlatformError, manager.restore());
    QVERIFY_THROWS_EXCEPTION(PlatformError, manager.minimize());
    QVERIFY_THROWS_EXCEPTION(PlatformError, manager.focus());
    QVERIFY_THROWS_EXCEPTION(PlatformError, runTask(manager.isMinimized()));
    QVERIFY_THROWS_EXCEPTION(PlatformError, runTask(manager.isVisible()));
}

// A termination request that arrives while start-up has not shown the
// window yet must not be lost.
void TestQtWindowManager::closingBeforeTheWindowExistsEndsTheApplication()
{
    QtWindowManager manager;
    QTimer::singleShot(0, &manager, [&manager] { manager.close(); });
    QTimer::singleShot(10'000, [] { QCoreApplication::exit(2); });
    QCOMPARE(QGuiApplication::exec(), 0);
}

void TestQtWindowManager::stateChangesReachListeners_data()
{
    QTest::addColumn<Qt::WindowStates>("from");
    QTest::addColumn<Qt::WindowStates>("to");
    QTest::addColumn<QStringList>("events");

    const Qt::WindowStates normal = Qt::WindowNoState;
    const Qt::WindowStates minimized = Qt::WindowMinimized;
    const Qt::WindowStates maximized = Qt::WindowMaximized;
    const Qt::WindowStates minimizedMaximized = Qt::WindowMinimized | Qt::WindowMaximized;
    QTest::newRow("minimised") << normal << minimized << QStringList{u"minimize"_s};
    QTest::newRow("restored") << minimized << normal << QStringList{u"restore"_s};
    QTest::newRow("maximised") << normal << maximized << QStringList{u"maximize"_s};
    QTest::newRow("unmaximised") << maximized << normal << QStringList{u"unmaximize"_s};
    // A maximised window minimised keeps its maximised flag: no unmaximize.
    QTest::newRow("maximised window minimised") << maximized << minimizedMaximized << QStringList{u"minimize"_s};
    QTest::newRow("restored to maximised") << minimizedMaximized << maximized << QStringList{u"restore"_s};
    QTest::newRow("restored straight to maximised")
        << minimized << maximized << (QStringList{u"restore"_s, u"maximize"_s});
    QTest::newRow("minimised from maximised, dropping it")
        << maximized << minimized << (QStringList{u"minimize"_s, u"unmaximize"_s});
    QTest::newRow("maximised while minimised") << minimized << minimizedMaximized << QStringList{u"maximize"_s};
    QTest::newRow("restored, dropping maximised")
        << minimizedMaximized << normal << (QStringList{u"restore"_s, u"unmaximize"_s});
    QTest::newRow("full screen has no event") << normal << Qt::WindowStates(Qt::WindowFullScreen) << QStringList();
}

// Each change of the window's minimised or maximised flag reaches the
// listeners once, however the window got there (the user, the desktop, the layer).
void TestQtWindowManager::stateChangesReachListeners()
{
    QFETCH(Qt::WindowStates, from);
    QFETCH(Qt::WindowStates, to);
    QFETCH(QStringList, events);
    QVERIFY(showWindow());
    m_window->setWindowStates(from);
    WindowEventLog heard(*m_manager);

    m_window->setWindowStates(to);
    QCOMPARE(heard.take(), events);
    m_window->setWindowStates(to);
    QCOMPARE(heard.take(), QStringList()); // a state set again is no change
}

// The queries read the window as it is now; a minimised window still counts as shown.
void TestQtWindowManager::queriesAnswerTheWindowsState()
{
    QVERIFY(showWindow());
    QtWindowManager &manager = *m_manager;
    const auto answers = [&manager] {
        const bool minimized = runTask(manager.isMinimized());
        const bool visible = runTask(manager.isVisible());
        return std::pair{minimized, visible};
    };

    QCOMPARE(answers(), std::pair(false, true));
    manager.minimize();
    QCOMPARE(answers(), std::pair(true, true));
    manager.restore();
    QCOMPARE(answers(), std::pair(false, true));
    manager.hide();
    QCOMPARE(answers(), std::pair(false, false));
}

// A popup of the window's own (a menu, a dialog) takes the keyboard focus
// while the window stays active: the listeners hear nothing. Focus that
// leaves from the popup to another window is a blur all the same.
void TestQtWindowManager::focusWithinItsOwnPopupIsNoBlur()
{
    QVERIFY(showWindow());
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    WindowEventLog heard(*m_manager);
    QWindow popup;
    popup.setTransientParent(m_window.get());
    popup.setGeometry(10, 10, 50, 50);
    QWindow other;
    other.setGeometry(200, 10, 50, 50);

    popup.show();
    popup.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&popup));
    QVERIFY(m_window->isActive());
    QCOMPARE(heard.take(), QStringList());

    other.show();
    other.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!m_window->isActive());
    QCOMPARE(heard.take(), QStringList{u"blur"_s});

    popup.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&popup));
    QCOMPARE(heard.take(), QStringList{u"focus"_s});
}

BREVANT_TEST_MAIN(TestQtWindowManager)
#include "tst_qt_window_manager.moc"
