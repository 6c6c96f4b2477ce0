#include "platform/qt_window_manager.h"
#include "test_registry.h"
#include "window_state_fixture.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// The chat store over a real X window: minimising and restoring it reach the
// fake server as the two "clientStatus" frames.
class TestWindowStateGui : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void minimizeThenRestoreReachTheServer();
};

void TestWindowStateGui::initTestCase()
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs an X server (scripts/test runs gui tests under Xvfb)");
}

void TestWindowStateGui::minimizeThenRestoreReachTheServer()
{
    QQuickWindow window;
    window.setGeometry(100, 100, 320, 240);
    QtWindowManager manager;
    manager.attach(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    manager.focus();
    WindowStateFixture f;
    QVERIFY(f.start(&manager));
    f.store->initMessageListeners();
    QTRY_VERIFY(window.isActive());
    QTest::qWait(100); // the first window checks find it shown
    // On a busy machine the window may lose its focus for a moment while it
    // starts: what that reported is over once the store is in the foreground.
    QTRY_VERIFY(!f.store->isAppInBackground());
    const qsizetype settled = f.frames().size();
    const auto framesSince = [&] { return f.frames().mid(settled); };

    manager.minimize();
    QTRY_COMPARE(framesSince(), QStringList{u"clientStatus background"_s});
    QVERIFY(f.store->isAppInBackground());

    manager.restore();
    manager.focus();
    QTRY_VERIFY(!f.store->isAppInBackground());
    // A busy window manager may take the focus away once more while the
    // window comes back: each loss and return is reported, in turn, and the
    // last report is the foreground.
    QTRY_COMPARE(framesSince().constLast(), u"clientStatus foreground"_s);
    const QStringList reported = framesSince();
    QVERIFY2(reported.size() % 2 == 0, qPrintable(reported.join(u", ")));
    for (qsizetype i = 0; i < reported.size(); ++i)
        QCOMPARE(reported.at(i), i % 2 == 0 ? u"clientStatus background"_s : u"clientStatus foreground"_s);
}

BREVANT_TEST_MAIN(TestWindowStateGui)
#include "tst_window_state_gui.moc"
