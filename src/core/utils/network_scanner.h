#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class ApiService;
class NetworkInterfaceSource;

struct NetworkScannerTimings
{
    // The port an organisation's server listens on.
    quint16 port = 9009;
    std::chrono::milliseconds connectTimeout = std::chrono::milliseconds(400);
    // Attempts in flight at once: the /24 goes in about three waves.
    int maxProbesInFlight = 100;
    // Only a stalled platform gets near it: a /24 where nothing answers takes about 1.2 s.
    std::chrono::milliseconds portScanLimit = std::chrono::seconds(10);
};

// Finds the organisation's servers on this machine's /24 network: every
// host whose server port accepts a TCP connection, kept when it also answers
// the server's ping. Stateless between scans but for lastScannedSubnet().
class NetworkScanner : public QObject
{
    Q_OBJECT

public:
    NetworkScanner(ApiService &api, std::shared_ptr<NetworkInterfaceSource> interfaces,
                   NetworkScannerTimings timings = {}, QObject *parent = nullptr);
    ~NetworkScanner() override;

    // The process instance, over ApiService::instance() and the machine's interfaces.
    static NetworkScanner &instance();

    // "a.b.c.d:port" of each server found, possibly none; verified with this scanner's REST client.
    QCoro::Task<QStringList> findAllServers();
    // The hosts whose port is open, each kept when `api` pings it, in the
    // order their connections succeeded. Network trouble only shrinks the list.
    QCoro::Task<QStringList> scanForServers(ApiService &api);

    // This machine's LAN IPv4 address: the first usable address of a wired
    // or Wi-Fi interface, else of any other real interface, else the Wi-Fi
    // address the platform reports.
    std::optional<QString> getLocalIpAddressNative() const;
    static bool isLanInterface(const QString &name);

    // The first three octets of the network the last scan probed; none when
    // it found no usable IPv4 address. Process-wide; each scan sets it as it starts.
    static std::optional<QString> lastScannedSubnet();

    const NetworkScannerTimings &timings() const { return m_timings; }

private:
    std::optional<QString> getSubnetNative() const;
    QCoro::Task<QStringList> scanPortsNative();

    QPointer<ApiService> m_api;
    std::shared_ptr<NetworkInterfaceSource> m_interfaces;
    NetworkScannerTimings m_timings;
};
