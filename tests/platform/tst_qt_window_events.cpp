#include "platform/qt_window_manager.h"
#include "run_task.h"
#include "test_registry.h"
#include "window_event_log.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The window layer's events and queries over real X windows. Minimising is a
// request to the window manager, focus a request to the X server: both answer
// asynchronously, so every step waits for what it expects.
class TestQtWindowEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void minimizeThenRestore();
    void focusMovesBetweenTwoWindows();

private:
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QtWindowManager> m_manager;
};

void TestQtWindowEvents::initTestCase()
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs an X server (scripts/test runs gui tests under Xvfb)");
}

void TestQtWindowEvents::init()
{
    m_window = std::make_unique<QQuickWindow>();
    m_window->setGeometry(100, 100, 320, 240);
    m_manager = std::make_unique<QtWindowManager>();
    m_manager->attach(m_window.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestQtWindowEvents::cleanup()
{
    m_manager.reset();
    m_window.reset();
}

void TestQtWindowEvents::minimizeThenRestore()
{
    QtWindowManager &manager = *m_manager;
    WindowEventLog heard(manager);
    const auto isMinimized = [&manager] { return runTask(manager.isMinimized()); };
    const auto isVisible = [&manager] { return runTask(manager.isVisible()); };
    QVERIFY(!isMinimized());
    QVERIFY(isVisible());

    manager.minimize();
    QTRY_COMPARE(heard.events, QStringList{u"minimize"_s});
    QVERIFY(isMinimized());
    QVERIFY(isVisible()); // minimised is still shown: only hiding makes it invisible

    manager.restore();
    QTRY_COMPARE(heard.events, (QStringList{u"minimize"_s, u"restore"_s}));
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(!isMinimized());
    QVERIFY(isVisible());

    manager.hide();
    QTRY_VERIFY(!isVisible());
    QVERIFY(!isMinimized());
    QCOMPARE(heard.events, (QStringList{u"minimize"_s, u"restore"_s})); // hiding raises nothing
}

// Without a window manager the X server still moves the input focus when a
// client asks, but nothing obliges it to; where it does not, there is nothing
// to observe and the test says so.
void TestQtWindowEvents::focusMovesBetweenTwoWindows()
{
    QQuickWindow other;
    other.setGeometry(500, 100, 320, 240);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    m_window->requestActivate();
    if (!QTest::qWaitForWindowActive(m_window.get()))
        QSKIP("the X server gave the window no focus (no window manager under Xvfb)");
    WindowEventLog heard(*m_manager);

    other.requestActivate();
    if (!QTest::qWaitForWindowActive(&other)) QSKIP("the X server moved no focus to the other window");
    QTRY_COMPARE(heard.events, QStringList{u"blur"_s});

    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTRY_COMPARE(heard.events, (QStringList{u"blur"_s, u"focus"_s}));
}

BREVANT_TEST_MAIN(TestQtWindowEvents)
#include "tst_qt_window_events.moc"
