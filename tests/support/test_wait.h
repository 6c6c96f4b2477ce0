#pragma once

// Waiting in tests for a condition, in the event loop itself.
//
// Qt Test's own waits are slow to notice: QTest::qWait and QTest::qWaitFor
// sleep 10 ms between passes of the event loop, so a chain of events (a
// socket's handshake, a reply that starts a request) costs about 10 ms a
// step, and the QTRY_* macros look at their condition only every 50 ms.
// TestWait blocks in the event loop until the next event, so every event is
// handled as it comes, and looks at the condition after each pass, and at
// least every kPollMs for conditions another thread or process changes
// without an event here. A condition that is slow to evaluate (a window
// grab) is looked at less often, so that it takes at most a fifth of the
// wait, and at least every 50 ms as before.
//
// This header replaces the loop of the QTRY_* macros with it: every test
// includes it through test_registry.h. The macros keep their meaning (the
// condition, the timeout, the message on failure).

#include <QtTest/qtest.h>

#include <QElapsedTimer>

class TestWait
{
public:
    static constexpr int kPollMs = 10;
    // The longest a costly condition goes unchecked: Qt's own step.
    static constexpr int kMaxCheckGapMs = 50;

    explicit TestWait(int timeoutMs);

    bool expired() const { return m_started.elapsed() >= m_timeoutMs; }
    // Whether the condition may be evaluated again now, given what its last evaluation cost.
    bool checkDue() const;
    void checkStarts() { m_checkStarted = m_started.nsecsElapsed(); }
    void checkEnds();
    // One pass of the event loop: blocks until an event comes, at most kPollMs
    // or what is left of the timeout, then handles what is pending.
    void next();
    int elapsedMs() const { return int(m_started.elapsed()); }

private:
    QElapsedTimer m_started;
    int m_timeoutMs;
    qint64 m_checkStarted = 0;
    qint64 m_checkEnded = 0;
    qint64 m_checkCost = 0;
};

// QTest::qWaitFor, waiting in the event loop: true once predicate() holds,
// false if it still does not after timeoutMs.
template <typename Predicate>
[[nodiscard]] bool waitUntil(Predicate predicate, int timeoutMs = 5000)
{
    if (predicate()) return true;
    TestWait wait(timeoutMs);
    while (!wait.expired()) {
        wait.next();
        if (!wait.checkDue()) continue;
        wait.checkStarts();
        const bool met = predicate();
        wait.checkEnds();
        if (met) return true;
    }
    return predicate();
}

// As Qt's loop (see qtestcase.h), with the same names: QTRY_TIMEOUT_DEBUG_IMPL
// reads qt_test_i, the time waited, after it.
#undef QTRY_LOOP_IMPL
#define QTRY_LOOP_IMPL(expr, timeoutValue, step)                                                                       \
    TestWait qt_test_wait(timeoutValue);                                                                               \
    while (!(QTest::runningTest() && QTest::currentTestFailed())) {                                                    \
        if (qt_test_wait.checkDue()) {                                                                                 \
            qt_test_wait.checkStarts();                                                                                \
            const bool qt_test_unmet = !(expr);                                                                        \
            qt_test_wait.checkEnds();                                                                                  \
            if (!qt_test_unmet) break;                                                                                 \
        }                                                                                                              \
        if (qt_test_wait.expired()) break;                                                                             \
        qt_test_wait.next();                                                                                           \
    }                                                                                                                  \
    int qt_test_i = qt_test_wait.elapsedMs();                                                                          \
    Q_UNUSED(qt_test_i);                                                                                               \
    Q_UNUSED(step);
