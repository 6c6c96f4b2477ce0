#include "fake_window_manager.h"
#include "platform/platform_error.h"
#include "platform_call_log.h"
#include "run_task.h"
#include "test_registry.h"
#include "window_event_log.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The fake window that chat store tests drive: its events reach listeners as
// the real layer's do, and its queries answer, fail or wait as scripted.
class TestFakeWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void eventsReachListeners();
    void queriesAnswerAsScripted();
    void delayedQueryAnswersWhatHoldsThen();
    void queryOutlivingTheWindowFails();
};

void TestFakeWindowManager::eventsReachListeners()
{
    PlatformCallLog log;
    FakeWindowManager window(log);
    WindowEventLog heard(window);

    window.fireFocus();
    window.fireBlur();
    window.fireMinimize();
    window.fireRestore();
    window.fireMaximize();
    window.fireUnmaximize();
    window.requestClose(); // prevent-close is on, as start-up leaves it
    QCOMPARE(heard.take(), (QStringList{u"focus"_s, u"blur"_s, u"minimize"_s, u"restore"_s, u"maximize"_s,
                                        u"unmaximize"_s, u"close"_s}));

    window.setPreventClose(false);
    window.requestClose();
    QCOMPARE(heard.take(), QStringList()); // closed for good: no listener is asked
    QCOMPARE(log.calls, (QStringList{u"window.setPreventClose(false)"_s, u"window.closedByUser"_s}));
}

void TestFakeWindowManager::queriesAnswerAsScripted()
{
    PlatformCallLog log;
    FakeWindowManager window(log);
    const auto answers = [&window] {
        const bool minimized = runTask(window.isMinimized());
        const bool visible = runTask(window.isVisible());
        return std::pair{minimized, visible};
    };

    QCOMPARE(answers(), std::pair(false, true)); // shown, as after start-up
    window.setMinimized(true);
    QCOMPARE(answers(), std::pair(true, true));
    window.setMinimized(false);
    window.setVisible(false);
    QCOMPARE(answers(), std::pair(false, false));

    window.setQueryFailure(u"no window manager"_s);
    for (auto query : {&FakeWindowManager::isMinimized, &FakeWindowManager::isVisible}) {
        try {
            runTask((window.*query)());
            QFAIL("a failing query answered");
        } catch (const PlatformError &error) {
            QCOMPARE(error.message(), u"no window manager"_s);
        }
    }
    window.setQueryFailure(std::nullopt);
    QCOMPARE(answers(), std::pair(false, false));
    QCOMPARE(window.queryCount(), 10);
    QVERIFY(log.calls.isEmpty()); // a poller would flood the call log
}

// A query that waits answers what holds when it answers, not when it was asked:
// an event may come in between, as with the real window manager.
void TestFakeWindowManager::delayedQueryAnswersWhatHoldsThen()
{
    PlatformCallLog log;
    FakeWindowManager window(log);
    window.setQueryDelay(20ms);
    WindowEventLog heard(window);

    QCoro::Task<bool> asked = window.isMinimized();
    window.fireMinimize();
    window.setMinimized(true);
    QVERIFY(runTask(std::move(asked)));
    QCOMPARE(heard.events, QStringList{u"minimize"_s});
}

void TestFakeWindowManager::queryOutlivingTheWindowFails()
{
    PlatformCallLog log;
    auto window = std::make_unique<FakeWindowManager>(log);
    window->setQueryDelay(20ms);

    QCoro::Task<bool> asked = window->isVisible();
    window.reset();
    QVERIFY_THROWS_EXCEPTION(PlatformError, runTask(std::move(asked)));
}

BREVANT_TEST_MAIN(TestFakeWindowManager)
#include "tst_fake_window_manager.moc"
