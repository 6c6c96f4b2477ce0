/*
 * Drives the tray service with fakes and checks the exact sequence of calls it makes on the tray
 * and the window. Both fakes write to one shared call log, so the order between tray and window
 * calls is visible. A test initialises the service, clears the log, fires an event such as a mouse
 * press, a menu choice, a close request or a lifecycle message, and compares the whole log with
 * the expected list. Failure tests name one call that must fail and expect the sequence to end
 * with that call and one error line to be logged.
 */
#include "core/services/tray_service.h"
#include "fake_lifecycle_channel.h"
#include "fake_system_tray.h"
#include "fake_window_manager.h"
#include "log_capture.h"
#include "platform_call_log.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The order is part of the expectation: the failure tests cut this list after the failing call, so
// reordering it changes what they demand.
const QStringList kTrayInstallCalls = {u"tray.setIcon"_s, u"tray.setToolTip"_s, u"tray.setContextMenu"_s};
const QStringList kShowWindowCalls = {u"window.restore"_s, u"window.show"_s, u"window.focus"_s};
// Close prevention goes off before the window is closed, because with it on a close only produces
// another close request.
const QStringList kExitCalls = {u"tray.removeIcon"_s, u"window.setPreventClose(false)"_s, u"window.close"_s};

// The service over fakes of the tray, the window and the lifecycle channel.
struct TrayFixture
{
    // Declared first because the tray and window fakes are built with a reference to it. The
    // service comes last for the same reason, and is therefore destroyed before the fakes it
    // refers to.
    PlatformCallLog log;
    FakeSystemTray tray{log};
    FakeWindowManager window{log};
    FakeLifecycleChannel lifecycle;
    TrayService service{tray, window, lifecycle};

    // init() has run; the calls it made are forgotten.
    void initialise()
    {
        service.init();
        // Without this, each later comparison would have to begin with the three install calls.
        log.calls.clear();
    }
};
} // namespace

class TestTrayService : public QObject
{
    Q_OBJECT

private slots:
    void initInstallsOneIconAndOneListenerSet();
    void failedTrayInitIsLoggedAndNotRepeated_data();
    void failedTrayInitIsLoggedAndNotRepeated();
    void closeRequest_data();
    void closeRequest();
    void leftPressRestoresShowsFocuses();
    void rightPressOpensTheMenu();
    void menuShowShowsTheWindowOnce();
    void windowStepFailureIsLogged_data();
    void windowStepFailureIsLogged();
    void exitSequence_data();
    void exitSequence();
    void otherLifecycleMethodsDoNothing_data();
    void otherLifecycleMethodsDoNothing();
    void failingExitStep_data();
    void failingExitStep();
};

void TestTrayService::initInstallsOneIconAndOneListenerSet()
{
    TrayFixture f;
    f.service.init();
    // The second call must add nothing: a doubled listener would make one click or close request
    // act twice.
    f.service.init();

    QCOMPARE(f.log.calls, kTrayInstallCalls);
    QCOMPARE(f.tray.listenerCounts(), QList<int>({1, 1, 1}));
    QCOMPARE(f.window.closeListenerCount(), 1);
    QCOMPARE(f.lifecycle.handlerInstalls, 1);
    QVERIFY(f.service.isInitialized());

    // The icon is an asset beside the executable.
    QCOMPARE(f.tray.iconPath, QDir(QCoreApplication::applicationDirPath()).filePath(u"assets/images/tray_icon.ico"_s));
    QCOMPARE(f.tray.toolTip, u"Brevant"_s);
    // The comparison covers order, keys and labels. The keys "show" and "quit" are what other
    // tests pass to choose() to pick an entry.
    const QList<TrayMenuItem> menu = {
        {u"show"_s, u"显示主界面"_s},
        {{}, {}, TrayMenuItem::Kind::separator, true},
        {u"quit"_s, u"退出程序"_s},
    };
    QCOMPARE(f.tray.menu, menu);
}

void TestTrayService::failedTrayInitIsLoggedAndNotRepeated_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("closeCall");

    // Without an icon the window must stay reachable: it minimises.
    QTest::newRow("icon fails: close minimises") << u"tray.setIcon"_s << u"window.minimize"_s;
    QTest::newRow("tooltip fails: icon in place, close hides") << u"tray.setToolTip"_s << u"window.hide"_s;
    QTest::newRow("menu fails: icon in place, close hides") << u"tray.setContextMenu"_s << u"window.hide"_s;
}

void TestTrayService::failedTrayInitIsLoggedAndNotRepeated()
{
    QFETCH(QString, failing);
    QFETCH(QString, closeCall);
    TrayFixture f;
    f.log.failOn(failing);
    LogCapture capture;

    f.service.init();
    // The failing call is itself logged, hence the + 1. For "tray.setToolTip" indexOf() gives 1,
    // and mid(0, 2) leaves the icon and tooltip calls without the menu.
    QCOMPARE(f.log.calls, kTrayInstallCalls.mid(0, kTrayInstallCalls.indexOf(failing) + 1));
    QCOMPARE(capture.linesWithoutStamps(),
             QStringList{u"[ERROR] [TrayService] 托盘初始化失败: "_s + failing + u" failed"_s});

    f.log.calls.clear();
    f.service.init();
    // A failed first attempt still counts as done: the second init() makes no tray call and so
    // does not try the icon again.
    QVERIFY(f.log.calls.isEmpty());

    // The window listener was registered before the tray calls.
    f.window.requestClose();
    // The single entry also shows that the repeated init() did not add a second close listener.
    QCOMPARE(f.log.calls, QStringList{closeCall});
}

void TestTrayService::closeRequest_data()
{
    QTest::addColumn<bool>("trayAvailable");
    QTest::addColumn<QString>("closeCall");

    QTest::newRow("tray host: hides to the tray") << true << u"window.hide"_s;
    QTest::newRow("no tray host: minimises") << false << u"window.minimize"_s;
}

void TestTrayService::closeRequest()
{
    QFETCH(bool, trayAvailable);
    QFETCH(QString, closeCall);
    TrayFixture f;
    f.initialise();
    // Changed after init() on purpose: the service has to ask for the tray at the moment of the
    // close request and not rely on an answer from start-up.
    f.tray.available = trayAvailable;

    f.window.requestClose();
    QCOMPARE(f.log.calls, QStringList{closeCall});
    // Hiding or minimising is not leaving, so a later close request must still be handled the same
    // way.
    QVERIFY(!f.service.isExiting());
}

void TestTrayService::leftPressRestoresShowsFocuses()
{
    TrayFixture f;
    f.initialise();
    f.window.requestClose();
    f.tray.pressLeft();
    // The log is not cleared between the two events, so the list shows the hide followed by the
    // three steps that bring the window back.
    QCOMPARE(f.log.calls, QStringList{u"window.hide"_s} + kShowWindowCalls);
}

void TestTrayService::rightPressOpensTheMenu()
{
    TrayFixture f;
    f.initialise();
    f.tray.pressRight();
    QCOMPARE(f.log.calls, QStringList{u"tray.popUpContextMenu"_s});
}

void TestTrayService::menuShowShowsTheWindowOnce()
{
    TrayFixture f;
    f.initialise();
    f.tray.choose(u"show"_s);
    // Comparing the whole list is what proves "once": a second run of the handler would append the
    // three calls again.
    QCOMPARE(f.log.calls, kShowWindowCalls);
}

void TestTrayService::windowStepFailureIsLogged_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<bool>("trayAvailable");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("logLine");

    const auto showFailed = u"[ERROR] [TrayService] 显示主窗口失败: "_s;
    // Each step runs only if the one before succeeded, so a failing restore leaves one call, a
    // failing show two and a failing focus all three.
    QTest::newRow("restore fails: nothing more")
        << u"window.restore"_s << true << kShowWindowCalls.mid(0, 1) << showFailed + u"window.restore failed"_s;
    QTest::newRow("show fails: no focus")
        << u"window.show"_s << true << kShowWindowCalls.mid(0, 2) << showFailed + u"window.show failed"_s;
    QTest::newRow("focus fails") << u"window.focus"_s << true << kShowWindowCalls
                                 << showFailed + u"window.focus failed"_s;
    QTest::newRow("hide fails") << u"window.hide"_s << true << QStringList{u"window.hide"_s}
                                << u"[ERROR] [TrayService] 窗口收进托盘失败: window.hide failed"_s;
    // Only a missing tray host leads to minimising, hence false in the second column.
    QTest::newRow("minimise fails") << u"window.minimize"_s << false << QStringList{u"window.minimize"_s}
                                    << u"[ERROR] [TrayService] 窗口最小化失败: window.minimize failed"_s;
}

// A failing window step is logged and stays inside the service.
void TestTrayService::windowStepFailureIsLogged()
{
    QFETCH(QString, failing);
    QFETCH(bool, trayAvailable);
    QFETCH(QStringList, calls);
    QFETCH(QString, logLine);
    TrayFixture f;
    f.initialise();
    f.tray.available = trayAvailable;
    // Armed after initialise(), so the failure can only hit the step under test.
    f.log.failOn(failing);
    LogCapture capture;

    // The name of the failing call picks the event that reaches it: a left press for the three
    // show steps, a close request for hide and minimise.
    if (kShowWindowCalls.contains(failing))
        f.tray.pressLeft();
    else
        f.window.requestClose();
    QCOMPARE(f.log.calls, calls);
    QCOMPARE(capture.linesWithoutStamps(), QStringList{logLine});
}

void TestTrayService::exitSequence_data()
{
    QTest::addColumn<bool>("fromMenu");

    QTest::newRow("menu 退出程序") << true;
    QTest::newRow("lifecycle quit") << false;
}

void TestTrayService::exitSequence()
{
    QFETCH(bool, fromMenu);
    TrayFixture f;
    f.initialise();
    LogCapture capture;

    if (fromMenu)
        f.tray.choose(u"quit"_s);
    else
        f.lifecycle.deliver(u"quit"_s);
    QCOMPARE(f.log.calls, kExitCalls);
    QVERIFY(f.service.isExiting());
    // Looks only for errors, so the service may log other lines while exiting.
    QVERIFY(!capture.contains(u"[ERROR]"_s));

    // While exiting, a close request is the exit's own: nothing hides.
    f.log.calls.clear();
    // The signal is emitted directly because the exit has switched close prevention off.
    // requestClose() would then close the window, as the last row of failingExitStep() shows,
    // without asking the service.
    emit f.window.closeRequested();
    QVERIFY(f.log.calls.isEmpty());
}

void TestTrayService::otherLifecycleMethodsDoNothing_data()
{
    QTest::addColumn<QString>("method");

    QTest::newRow("another method") << u"restart"_s;
    // The method name is matched exactly, including case.
    QTest::newRow("case differs") << u"Quit"_s;
    QTest::newRow("empty") << QString();
}

void TestTrayService::otherLifecycleMethodsDoNothing()
{
    QFETCH(QString, method);
    TrayFixture f;
    f.initialise();
    f.lifecycle.deliver(method);
    QVERIFY(f.log.calls.isEmpty());
    QVERIFY(!f.service.isExiting());
}

void TestTrayService::failingExitStep_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("nextClose");

    // The next close request reveals how far the exit got: with the icon still in place the window
    // can hide behind it.
    QTest::newRow("icon stays: next close hides") << u"tray.removeIcon"_s << u"window.hide"_s;
    // The icon is gone: hiding now would leave the window out of reach.
    QTest::newRow("icon removed, prevent-close stays: next close minimises")
        << u"window.setPreventClose(false)"_s << u"window.minimize"_s;
    // With prevention already off the fake closes the window itself, so the log shows that entry
    // and no call by the service.
    QTest::newRow("prevent-close off: next close closes") << u"window.close"_s << u"window.closedByUser"_s;
}

void TestTrayService::failingExitStep()
{
    QFETCH(QString, failing);
    QFETCH(QString, nextClose);
    TrayFixture f;
    f.initialise();
    f.log.failOn(failing);
    LogCapture capture;

    f.service.exitApp();
    QCOMPARE(f.log.calls, kExitCalls.mid(0, kExitCalls.indexOf(failing) + 1));
    // The exiting state must be taken back after a failure. Were it left on, the service would
    // ignore the next close request, as it does in exitSequence(), and the window could no longer
    // be hidden or minimised.
    QVERIFY(!f.service.isExiting());
    QCOMPARE(capture.linesWithoutStamps(),
             QStringList{u"[ERROR] [TrayService] 退出程序失败: "_s + failing + u" failed"_s});

    f.log.calls.clear();
    f.window.requestClose();
    QCOMPARE(f.log.calls, QStringList{nextClose});
}

BREVANT_TEST_GUILESS_MAIN(TestTrayService)
#include "tst_tray_service.moc"
