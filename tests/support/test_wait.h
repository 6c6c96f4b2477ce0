#pragma once

// Waiting in tests for a condition, in the event loop itself.
//
// Qt Test's own waits are slow to notice: QTest::qWait and QTest::qWaitFor
// sleep 10 ms between passes of the event loop, so a chain of events (a
// socket's handshake, a reply that starts a request) costs about 10 ms a
// step. waitUntil blocks in the event loop until the next event, so every
// event is handled as it comes, and looks at the condition after each pass,
// and at least every kPollMs for conditions another thread or process
// changes without an event here. A condition that is slow to evaluate (a
// window grab) is looked at less often, so that it takes at most a fifth of
// the wait, and at least every 50 ms.

#include <QtTest/qtest.h>

#include <QElapsedTimer>

class TestWait
{
public:
    static constexpr int kPollMs = 10;
    // The longest a costly condition goes unchecked: the QTRY_* macros' step.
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
