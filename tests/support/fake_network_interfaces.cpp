/*
 * Lists scripted interfaces and delays real TCP connects on request. connectTcp counts and records
 * the host, waits for its predecessor, then for release(), and only then connects. A success is
 * recorded and signalled, which wakes the connects waiting for it.
 */
#include "fake_network_interfaces.h"

#include <QCoroSignal>

#include <stdexcept>

NetworkInterfaceEntry FakeNetworkInterfaces::entry(const QString &name, const QStringList &ips)
{
    NetworkInterfaceEntry result{.name = name, .addresses = {}};
    for (const QString &ip : ips)
        result.addresses.append({.ip = ip, .isLoopback = false});
    return result;
}

QList<NetworkInterfaceEntry> FakeNetworkInterfaces::interfaces() const
{
    if (failListing) throw std::runtime_error("listing the interfaces failed");
    return list;
}

std::optional<QString> FakeNetworkInterfaces::wifiIpv4Address() const
{
    if (failWifi) throw std::runtime_error("no Wi-Fi information");
    return wifi;
}

void FakeNetworkInterfaces::connectAfter(const QString &host, const QString &first)
{
    m_after.insert(host, first);
}

void FakeNetworkInterfaces::hold(const QString &host)
{
    m_held.insert(host);
}

void FakeNetworkInterfaces::release()
{
    // Cleared before the signal, because resumed connects test m_held again.
    m_held.clear();
    emit released();
}

QCoro::Task<TcpConnectResult> FakeNetworkInterfaces::connectTcp(QString host, quint16 port,
                                                                std::chrono::milliseconds timeout)
{
    // Counted before the waits, so held connects are in flight too.
    ++m_inFlight;
    m_peakInFlight = std::max(m_peakInFlight, m_inFlight);
    m_attempted.append(host);
    const QString first = m_after.value(host);
    // The signal names no host, hence the loop. A predecessor that never connects keeps this
    // waiting, as `timeout` covers just the real connect.
    while (!first.isEmpty() && !m_connected.contains(first))
        co_await qCoro(this, &FakeNetworkInterfaces::hostConnected);
    while (m_held.contains(host))
        co_await qCoro(this, &FakeNetworkInterfaces::released);
    const TcpConnectResult result = co_await QtNetworkInterfaceSource::connectTcp(host, port, timeout);
    --m_inFlight;
    if (result.connected) {
        m_connected.append(host);
        emit hostConnected();
    }
    co_return result;
}
