/*
 * Counts each window-colour call and suspends those past the allowed number until open() emits the
 * signal they await.
 */
#include "theme_gate.h"

#include <QCoroSignal>

ThemeGate::ThemeGate(int passing)
    : m_passing(passing)
{
}

QCoro::Task<bool> ThemeGate::setWindowBackgroundColor(QColor)
{
    ++m_calls;
    if (!m_open && m_calls > m_passing) {
        ++m_waiting;
        co_await qCoro(this, &ThemeGate::opened);
        --m_waiting;
    }
    co_return false;
}

void ThemeGate::open()
{
    m_open = true;
    emit opened();
}
