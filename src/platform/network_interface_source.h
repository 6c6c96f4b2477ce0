#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// One IPv4 address of a network interface, as text ("192.168.3.7").
struct InterfaceAddress
{
    QString ip;
    bool isLoopback = false;
};

// A network interface by the name the desktop shows for it, with its IPv4 addresses.
struct NetworkInterfaceEntry
{
    QString name;
    QList<InterfaceAddress> addresses;
};

// How a TCP connection attempt ended.
struct TcpConnectResult
{
    bool connected = false;
    // Why it failed; empty when it connected.
    QString error;
};

// What the LAN scan needs of the machine's network: its interfaces, the
// Wi-Fi address where a platform reports one on its own, and TCP connects
// with a time limit.
class NetworkInterfaceSource
{
public:
    virtual ~NetworkInterfaceSource() = default;

    // In the order the platform reports them. May throw when listing fails.
    virtual QList<NetworkInterfaceEntry> interfaces() const = 0;
    // The Wi-Fi IPv4 address, where the platform has a service that names it.
    // May throw.
    virtual std::optional<QString> wifiIpv4Address() const = 0;
    // Opens a TCP connection to `host`:`port` and closes it again at once;
    // gives up after `timeout`. Never throws.
    virtual QCoro::Task<TcpConnectResult> connectTcp(QString host, quint16 port, std::chrono::milliseconds timeout) = 0;
};
