/*
 * Stands in for the desktop window by writing its commands to the call log, which is held by
 * reference and must outlive this object. Commands leave the query answers alone: after hide(),
 * isVisible() still answers true until setVisible(false). Both queries go through answer().
 */
#include "fake_window_manager.h"

#include "platform/platform_error.h"
#include "platform_call_log.h"

#include <QCoroTimer>
#include <QPointer>

using namespace Qt::StringLiterals;

FakeWindowManager::FakeWindowManager(PlatformCallLog &log)
    : m_log(log)
{
}

void FakeWindowManager::hide()
{
    m_log.record(QStringLiteral("window.hide"));
}

void FakeWindowManager::show()
{
    m_log.record(QStringLiteral("window.show"));
}

void FakeWindowManager::restore()
{
    m_log.record(QStringLiteral("window.restore"));
}

void FakeWindowManager::minimize()
{
    m_log.record(QStringLiteral("window.minimize"));
}

void FakeWindowManager::focus()
{
    m_log.record(QStringLiteral("window.focus"));
}

void FakeWindowManager::close()
{
    m_log.record(QStringLiteral("window.close"));
}

void FakeWindowManager::setPreventClose(bool preventClose)
{
    m_log.record(preventClose ? QStringLiteral("window.setPreventClose(true)")
                              : QStringLiteral("window.setPreventClose(false)"));
    m_preventClose = preventClose;
}

void FakeWindowManager::requestClose()
{
    if (m_preventClose)
        emit closeRequested();
    else
        m_log.calls.append(QStringLiteral("window.closedByUser"));
}

QCoro::Task<bool> FakeWindowManager::isMinimized()
{
    return answer(&m_minimized);
}

QCoro::Task<bool> FakeWindowManager::isVisible()
{
    return answer(&m_visible);
}

QCoro::Task<bool> FakeWindowManager::answer(const bool *answer)
{
    // Counted before the wait, so a test can tell that a query has begun while it still sleeps.
    ++m_queryCount;
    if (m_queryDelay > std::chrono::milliseconds(0)) {
        // The window may be destroyed during the sleep, so the guard is checked before any member
        // is touched again, including the flag behind `answer`.
        const QPointer<FakeWindowManager> self(this);
        co_await QCoro::sleepFor(m_queryDelay);
        if (!self) throw PlatformError(u"the window is gone"_s);
    }
    // Read after the delay: a failure set while a query sleeps still makes it throw.
    if (m_queryFailure) throw PlatformError(*m_queryFailure);
    const bool result = *answer;
    co_return result;
}
