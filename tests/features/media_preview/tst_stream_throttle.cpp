/*
 * Checks StreamThrottle on a clock that the test steps by hand, so the ends of its 100 ms windows
 * can be compared exactly without waiting. The throttle is given a timer that only writes its
 * deadline and callback into a shared clock; moving the clock past the deadline runs the callback.
 * Outputs are recorded with the clock's time when they come out, and that list is compared with
 * the expected one. The last test leaves the timer argument out and lets the real event loop end
 * the window.
 */
#include "features/media_preview/stream_throttle.h"
#include "test_registry.h"

#include <QList>
#include <QTest>

using namespace std::chrono_literals;

using ThrottleOutputs = QList<QPair<qint64, qint64>>;

namespace {
// A clock the test steps: the throttle's window ends when the test moves past it.
struct ThrottleTestClock
{
    qint64 now = 0;
    std::optional<qint64> due;
    std::function<void()> onEnd;

    void advanceTo(qint64 at)
    {
        // A loop, since the callback may start the timer again before the target time. The clock
        // stands at the deadline while the callback runs, so a step from 30 to 120 still stamps
        // the output of that window with 100.
        while (due && *due <= at) {
            now = *due;
            due.reset();
            // Both fields are emptied before the call: a start() from inside the callback then
            // stores a new deadline and callback that nothing wipes afterwards.
            std::exchange(onEnd, nullptr)();
        }
        now = at;
    }
};

class ThrottleTestTimer final : public StreamThrottleTimer
{
public:
    explicit ThrottleTestTimer(ThrottleTestClock &clock)
        : m_clock(clock)
    {
    }
    void start(std::chrono::milliseconds interval, std::function<void()> onEnd) override
    {
        m_clock.due = m_clock.now + interval.count();
        m_clock.onEnd = std::move(onEnd);
    }
    void stop() override
    {
        m_clock.due.reset();
        m_clock.onEnd = nullptr;
    }
    bool isActive() const override { return m_clock.due.has_value(); }

private:
    ThrottleTestClock &m_clock;
};
} // namespace

// The position throttle: each 100 ms window lets its first value through at
// once and its last at the end; a value after a window goes at once.
class TestStreamThrottle : public QObject
{
    Q_OBJECT

private slots:
    void windows_data();
    void windows();
    void theRealTimerEndsTheWindow();
};

void TestStreamThrottle::windows_data()
{
    // Values in at these times; (time out, value) pairs expected; `closeAt`: the stream ends then (-1: never).
    QTest::addColumn<QList<qint64>>("in");
    QTest::addColumn<ThrottleOutputs>("out");
    QTest::addColumn<qint64>("closeAt");

    QTest::newRow("0, 30, 60, 90: the first at 0, the one of 90 at 100")
        << QList<qint64>{0, 30, 60, 90} << ThrottleOutputs{{0, 0}, {100, 90}} << qint64(-1);
    QTest::newRow("120 after a window: at once")
        << QList<qint64>{0, 30, 120} << ThrottleOutputs{{0, 0}, {100, 30}, {120, 120}} << qint64(-1);
    QTest::newRow("a window with one value sends nothing at its end")
        << QList<qint64>{0, 150} << ThrottleOutputs{{0, 0}, {150, 150}} << qint64(-1);
    QTest::newRow("a value held when the stream ends is dropped")
        << QList<qint64>{0, 40} << ThrottleOutputs{{0, 0}} << qint64(50);
}

void TestStreamThrottle::windows()
{
    QFETCH(QList<qint64>, in);
    QFETCH(ThrottleOutputs, out);
    QFETCH(qint64, closeAt);
    ThrottleTestClock clock;
    ThrottleOutputs seen;
    StreamThrottle<qint64> throttle(
        [&](const qint64 &value) {
            seen.append({clock.now, value});
        },
        std::make_unique<ThrottleTestTimer>(clock));
    for (const qint64 at : in) {
        if (closeAt >= 0 && at >= closeAt) break;
        // The clock moves before the value goes in, so a window that ended in between sends its
        // held value first: 30 at 100, then 120 at 120.
        clock.advanceTo(at);
        throttle.add(at);
    }
    if (closeAt >= 0) {
        clock.advanceTo(closeAt);
        throttle.close();
        // A value added after close() must not come out either; the expected list has no entry for
        // it.
        throttle.add(closeAt + 1);
    }
    // Far beyond the last window, so a value still held would show up here.
    clock.advanceTo(1000);
    QCOMPARE(seen, out);
}

void TestStreamThrottle::theRealTimerEndsTheWindow()
{
    QList<qint64> seen;
    StreamThrottle<qint64> throttle([&](const qint64 &value) { seen.append(value); });
    throttle.add(1);
    throttle.add(2);
    throttle.add(3);
    // The first value comes out inside add(), before the event loop runs. 2 is replaced by 3 while
    // the window is open, so it never appears.
    QCOMPARE(seen, QList<qint64>{1});
    QTRY_COMPARE(seen, (QList<qint64>{1, 3}));
}

BREVANT_TEST_GUILESS_MAIN(TestStreamThrottle)
#include "tst_stream_throttle.moc"
