#include "fake_connectivity.h"

FakeConnectivity::FakeConnectivity(QList<ConnectivityKind> initial)
    : m_kinds(std::move(initial))
{
}

QCoro::Task<QList<ConnectivityKind>> FakeConnectivity::checkConnectivity()
{
    co_return m_kinds;
}

void FakeConnectivity::change(const QList<ConnectivityKind> &kinds)
{
    m_kinds = kinds;
    emit connectivityChanged(kinds);
}
