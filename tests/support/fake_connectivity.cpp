#include "fake_connectivity.h"

FakeConnectivity::FakeConnectivity(QList<ConnectivityKind> initial)
    : m_kinds(std::move(initial))
{
}

QCoro::Task<QList<ConnectivityKind>> FakeConnectivity::checkConnectivity()
{
    // A copy: co_return of a member would move it out.
    QList<ConnectivityKind> kinds = m_kinds;
    co_return kinds;
}

void FakeConnectivity::change(const QList<ConnectivityKind> &kinds)
{
    m_kinds = kinds;
    emit connectivityChanged(kinds);
}
