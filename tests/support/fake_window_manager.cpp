#include "fake_window_manager.h"

#include "platform_call_log.h"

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
