#include "platform/platform_error.h"
#include "platform/qt_window_manager.h"
#include "test_registry.h"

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

    manager.minimize();
    QVERIFY(window.isVisible());
    QVERIFY(window.windowStates().testFlag(Qt::WindowMinimized));
    manager.restore();
    QVERIFY(!window.windowStates().testFlag(Qt::WindowMinimized));

    window.setWindowStates(Qt::WindowMinimized | Qt::WindowMaximized);
    manager.restore();
    QCOMPARE(window.windowStates(), Qt::WindowStates(Qt::WindowMaximized)); // back to maximised, not normal

    manager.hide();
    QVERIFY(!window.isVisible());
    manager.show();
    QVERIFY(window.isVisible());
    manager.focus();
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

BREVANT_TEST_MAIN(TestQtWindowManager)
#include "tst_qt_window_manager.moc"
