#include "test_wait.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

TestWait::TestWait(int timeoutMs) : m_timeoutMs(timeoutMs)
{
    m_started.start();
}

bool TestWait::checkDue() const
{
    // Four times what the last check cost, so that checking takes at most a
    // fifth of the wait, but no longer than the QTRY_* macros' step (a
    // condition that itself waits would count its wait as its cost).
    const qint64 gap = std::min<qint64>(4 * m_checkCost, qint64(kMaxCheckGapMs) * 1'000'000);
    return m_checkEnded == 0 || m_started.nsecsElapsed() - m_checkEnded >= gap;
}

void TestWait::checkEnds()
{
    m_checkEnded = m_started.nsecsElapsed();
    m_checkCost = m_checkEnded - m_checkStarted;
}

void TestWait::next()
{
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(std::clamp(m_timeoutMs - elapsedMs(), 0, kPollMs));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
