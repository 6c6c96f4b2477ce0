/*
 * Answers connectivity checks from stored kinds, after an optional wait or with a set error, and
 * signals each change().
 */
#include "fake_connectivity.h"

#include "core/utils/text_error.h"

#include <QCoroTimer>

FakeConnectivity::FakeConnectivity(QList<ConnectivityKind> initial)
    : m_kinds(std::move(initial))
{
}

QCoro::Task<QList<ConnectivityKind>> FakeConnectivity::checkConnectivity()
{
    ++m_checkCount;
    // Read before the wait, so failChecks() during the delay affects only later checks; the kinds
    // are read after it.
    const QString error = m_checkError;
    if (m_checkDelay.count() > 0) co_await QCoro::sleepFor(m_checkDelay);
    if (!error.isEmpty()) throw TextError(error);
    // A copy: co_return of a member would move it out.
    QList<ConnectivityKind> kinds = m_kinds;
    co_return kinds;
}

void FakeConnectivity::change(const QList<ConnectivityKind> &kinds)
{
    m_kinds = kinds;
    emit connectivityChanged(kinds);
}
