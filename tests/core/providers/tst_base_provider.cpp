/*
 * Drives BaseProvider's async helpers with small coroutine actions and checks what remains
 * afterwards: the returned value, the loading flag, the stored error and the number of changed
 * signals. runTask turns each helper's task into a plain result, so a test can compare values or
 * catch what the task throws. The helpers without error handling let a failure through, while
 * those with it turn the failure into an empty result plus error text. The last two tests count
 * signals, first through the notify delay and then through nested batches.
 */
#include "core/providers/base_provider.h"
#include "core/utils/text_error.h"
#include "run_task.h"
#include "test_registry.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Short enough to keep the tests quick, yet still a real timer: changes made in one go without
// returning to the event loop all fall inside a single delay.
constexpr BaseProviderTimings kFastTimings{.notifyDelay = 5ms};

// An action that records the loading flag it starts under, yields to the
// event loop once, then gives `value` or throws `error`.
struct Action
{
    BaseProvider *provider;
    // Borrowed like the provider pointer, so both targets must outlive the running task.
    bool *loadingInside;
    std::function<int()> body;

    // As a member coroutine it reaches the fields through this, so the Action has to stay alive
    // until the coroutine ends.
    QCoro::Task<int> operator()() const
    {
        *loadingInside = provider->isLoading();
        // The suspension makes body run after the helper has already been left once, so a throw
        // from body arrives through the awaited task and not from the first call.
        co_await QCoro::sleepFor(0ms);
        co_return body();
    }
};
} // namespace

class TestBaseProvider : public QObject
{
    Q_OBJECT

private slots:
    void defaultNotifyDelay();
    void runWithLoading();
    void runWithLoadingPassesFailureOn();
    void errorCapture_data();
    void errorCapture();
    void errorHandlingClearsOldErrorOnSuccess();
    void voidActions();
    void providerGoneDuringAction();
    void notificationsCoalesced();
    void batchHoldsNotificationsBack();
};

void TestBaseProvider::defaultNotifyDelay()
{
    QCOMPARE(BaseProviderTimings{}.notifyDelay, 100ms);
}

void TestBaseProvider::runWithLoading()
{
    BaseProvider provider(kFastTimings);
    bool loadingInside = false;
    const int result = runTask(provider.runWithLoading(Action{&provider, &loadingInside, [] { return 7; }}));
    QCOMPARE(result, 7);
    QVERIFY2(loadingInside, "loading is set before the action starts");
    QVERIFY(!provider.isLoading());
}

void TestBaseProvider::runWithLoadingPassesFailureOn()
{
    BaseProvider provider(kFastTimings);
    bool loadingInside = false;
    // The lambda needs its written return type, because a body that only throws would otherwise be
    // deduced as void.
    auto failing = Action{&provider, &loadingInside, []() -> int { throw TextError(u"网络错误"_s); }};
    try {
        runTask(provider.runWithLoading(failing));
        // QFAIL records the failure and returns, so a run that throws nothing cannot pass by
        // skipping the catch block.
        QFAIL("the failure must reach the caller");
    } catch (const TextError &error) {
        QCOMPARE(error.message(), u"网络错误"_s);
    }
    QVERIFY(loadingInside);
    QVERIFY2(!provider.isLoading(), "loading is switched off also after a failure");
    QVERIFY2(!provider.error(), "runWithLoading does not capture errors");
}

void TestBaseProvider::errorCapture_data()
{
    QTest::addColumn<bool>("withLoading");
    QTest::addColumn<std::function<int()>>("body");
    QTest::addColumn<QString>("expectedError");

    const std::function<int()> textError = []() -> int { throw TextError(u"删除失败"_s); };
    const std::function<int()> stdError = []() -> int { throw std::runtime_error("socket closed"); };
    // An int derives from no exception class and carries no message, which is why its row expects
    // the fixed fallback text.
    const std::function<int()> oddError = []() -> int { throw 42; };
    // The text the user sees is the error's message, not a decorated form of it.
    QTest::newRow("error handling: text error") << false << textError << u"删除失败"_s;
    QTest::newRow("error handling: std exception") << false << stdError << u"socket closed"_s;
    QTest::newRow("error handling: anything else") << false << oddError << u"Unknown error"_s;
    QTest::newRow("loading and error handling: text error") << true << textError << u"删除失败"_s;
}

void TestBaseProvider::errorCapture()
{
    QFETCH(bool, withLoading);
    QFETCH(std::function<int()>, body);
    QFETCH(QString, expectedError);

    BaseProvider provider(kFastTimings);
    bool loadingInside = false;
    const Action action{&provider, &loadingInside, body};
    // Both helpers wrap the action's int in an optional, so one set of checks serves either path.
    const std::optional<int> result = withLoading ? runTask(provider.runWithLoadingAndErrorHandling(action))
                                                  : runTask(provider.runWithErrorHandling(action));
    QVERIFY2(!result, "a failed action gives none, and is not thrown");
    QCOMPARE(provider.error(), std::optional(expectedError));
    QCOMPARE(provider.errorText(), expectedError);
    // Error handling alone must leave the loading flag off: the flag seen inside is false for the
    // first three rows and true for the last.
    QCOMPARE(loadingInside, withLoading);
    QVERIFY(!provider.isLoading());
}

void TestBaseProvider::errorHandlingClearsOldErrorOnSuccess()
{
    BaseProvider provider(kFastTimings);
    // Without an error set beforehand, the final check would hold even if success cleared nothing.
    provider.setError(u"old"_s);
    bool loadingInside = false;
    const auto result = runTask(provider.runWithErrorHandling(Action{&provider, &loadingInside, [] { return 3; }}));
    QCOMPARE(result, std::optional(3));
    QVERIFY(!provider.error());
}

void TestBaseProvider::voidActions()
{
    BaseProvider provider(kFastTimings);
    // An action without a value has nothing to put in an optional, so the result is a bool: true
    // on success, false after a captured failure.
    const bool ok = runTask(provider.runWithErrorHandling([]() -> QCoro::Task<> { co_return; }));
    QVERIFY(ok);
    const bool failed = runTask(provider.runWithLoadingAndErrorHandling([]() -> QCoro::Task<> {
        co_await QCoro::sleepFor(0ms);
        throw TextError(u"失败"_s);
    }));
    QVERIFY(!failed);
    QCOMPARE(provider.errorText(), u"失败"_s);
    runTask(provider.runWithLoading([]() -> QCoro::Task<> { co_return; }));
    QVERIFY(!provider.isLoading());
}

// A page-bound provider may close while its request runs; finishing the
// helper must not touch it.
void TestBaseProvider::providerGoneDuringAction()
{
    auto provider = std::make_unique<BaseProvider>(kFastTimings);
    // The call goes through a raw pointer because the action empties the unique_ptr midway; raw
    // dangles from then on and must not be used after the run.
    auto *raw = provider.get();
    const auto result = runTask(raw->runWithLoadingAndErrorHandling([&provider]() -> QCoro::Task<int> {
        co_await QCoro::sleepFor(0ms);
        // Destroys the provider between the helper's start and its end, and the throw that follows
        // sends the helper down its error path, where it would normally store the text.
        provider.reset();
        throw TextError(u"late"_s);
    }));
    QVERIFY(!result);
    QVERIFY(!provider);
}

void TestBaseProvider::notificationsCoalesced()
{
    BaseProvider provider(kFastTimings);
    QSignalSpy spy(&provider, &BaseProvider::changed);

    // The flag and the error both end where they began, yet the burst still owes one notification:
    // it is the calls that count, not the net difference.
    provider.setLoading(true);
    provider.setError(u"a"_s);
    provider.setError(std::nullopt);
    provider.notifyListeners();
    provider.setLoading(false);
    QCOMPARE(spy.count(), 0); // nothing until the timer fires
    QTRY_COMPARE(spy.count(), 1);

    // The burst left nothing behind: the next change makes exactly one more.
    provider.notifyListeners();
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.count(), 2);
}

void TestBaseProvider::batchHoldsNotificationsBack()
{
    // A zero delay fires at the next pass of the event loop, so a held-back
    // notification shows without waiting.
    BaseProvider provider(BaseProviderTimings{.notifyDelay = 0ms});
    QSignalSpy spy(&provider, &BaseProvider::changed);
    {
        // The batch lasts as long as the returned object, so it needs a name; an unnamed temporary
        // would end within the same statement.
        auto outer = provider.batchNotifications();
        provider.setLoading(true);
        {
            auto inner = provider.batchNotifications();
            provider.setError(u"x"_s);
        }
        // The inner batch ending does not release the outer one's hold.
        QCoreApplication::processEvents();
        // A second pass also catches a notification that the first pass only scheduled.
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);
    }
    // Two changes were held back, loading and error, and the end of the outer batch sends them as
    // one signal.
    QTRY_COMPARE(spy.count(), 1);

    {
        auto empty = provider.batchNotifications(); // a batch without changes sends nothing
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 1);
}

BREVANT_TEST_GUILESS_MAIN(TestBaseProvider)
#include "tst_base_provider.moc"
