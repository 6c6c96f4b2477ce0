/*
 * Finds servers on the local /24 network in three steps: pick this machine's address, try the
 * server port on hosts 1 to 254, then ping the hosts that accepted. The probes are coroutines that
 * share one PortScan; as one ends it makes room for another, until the last host is done or the
 * time limit closes the scan. The scan then takes a copy of the hosts found so far, so a timeout
 * still yields candidates. Failures along the way are logged or dropped, and leave a shorter or
 * empty list.
 */
#include "core/utils/network_scanner.h"

#include "core/api/api_service.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/shared_result.h"
#include "core/utils/task_timeout.h"
#include "platform/qt_network_interface_source.h"

#include <QSet>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {
const auto kNetworkScannerTag = u"NetworkScanner"_s;

// Hosts 1 to 254 of the /24.
constexpr int kScannedHostCount = 254;

// Matched as parts of the lower-cased interface name.
constexpr std::array kCellularInterfaceWords{"pdp_ip"_L1, "rmnet"_L1, "ccmni"_L1, "wwan"_L1};
// Tested before isLanInterface: a name such as "vEthernet (WSL)" contains "ethernet" and would
// otherwise pass for a wired adapter.
constexpr std::array kVirtualInterfaceWords{
    "virtual"_L1, "vmware"_L1, "vbox"_L1, "virtualbox"_L1, "hyper-v"_L1,  "hyperv"_L1, "vethernet"_L1, "wsl"_L1,
    "vpn"_L1,     "tun"_L1,    "tap"_L1,  "utun"_L1,       "zerotier"_L1, "docker"_L1, "tailscale"_L1, "loopback"_L1};

template <std::size_t N>
bool containsAnyOf(const QString &lowerName, const std::array<QLatin1StringView, N> &words)
{
    return std::any_of(words.begin(), words.end(), [&](QLatin1StringView word) { return lowerName.contains(word); });
}

// Link-local and unspecified addresses reach no server.
bool isUnusableAddress(const QString &ip)
{
    return ip.startsWith("169.254."_L1) || ip.startsWith("0.0.0.0"_L1);
}

std::optional<QString> &scannedSubnetValue()
{
    static std::optional<QString> subnet;
    return subnet;
}

} // namespace

// In a named namespace: coroutine frames hold it, and their fields need types with linkage.
namespace NetworkScannerDetail {
// One probe of a /24, shared by the scan and its attempts: an attempt that
// ends after the scan gave up, or after the scanner is gone, still finds it.
struct PortScan
{
    std::shared_ptr<NetworkInterfaceSource> interfaces;
    NetworkScannerTimings timings;
    QString subnet;
    QStringList found;
    // Addresses already in found, which keeps the order in which connections succeeded.
    QSet<QString> seen;
    // Attempts ended, whether connected or not; reaching 254 completes the scan.
    int done = 0;
    int active = 0;
    // The last octet to try next; 255 once every host has been handed out.
    int next = 1;
    // Kept only as a sample for the log line written when no host was found.
    std::optional<QString> firstError;
    SharedResult<> completion;
    // Set once the scan has taken its result: no further attempts start.
    bool closed = false;
};
} // namespace NetworkScannerDetail
using NetworkScannerDetail::PortScan;

namespace {

// Declared ahead because probeHost and launchProbes call each other.
void launchProbes(const std::shared_ptr<PortScan> &scan);

// Both parameters are taken by value: the coroutine can outlive the loop iteration that started
// it, so a reference to host would dangle after a suspension.
QCoro::Task<> probeHost(std::shared_ptr<PortScan> scan, QString host)
{
    const TcpConnectResult result =
        co_await scan->interfaces->connectTcp(host, scan->timings.port, scan->timings.connectTimeout);
    if (result.connected) {
        const QString address = host + u':' + QString::number(scan->timings.port);
        if (!scan->seen.contains(address)) {
            scan->seen.insert(address);
            scan->found.append(address);
        }
    } else if (!scan->firstError) {
        scan->firstError = result.error;
    }
    // The slot is given back before launchProbes runs; otherwise the count could still be at its
    // limit and no further host would start.
    --scan->active;
    ++scan->done;
    if (scan->done >= kScannedHostCount)
        scan->completion.finish();
    else
        launchProbes(scan);
}

void launchProbes(const std::shared_ptr<PortScan> &scan)
{
    // A limit of zero or less would start no probe, and the scan would sit idle until
    // portScanLimit.
    const int maxInFlight = std::max(1, scan->timings.maxProbesInFlight);
    while (!scan->closed && scan->active < maxInFlight && scan->next <= kScannedHostCount) {
        const QString host = scan->subnet + u'.' + QString::number(scan->next);
        // Both counters move before the probe starts. A QCoro task runs at once up to its first
        // suspension, so a probe that ends immediately re-enters this function and must find the
        // next host number and a true count.
        ++scan->next;
        ++scan->active;
        // Runs on by itself; it holds the scan until its attempt ends.
        probeHost(scan, host);
    }
}

// Gives withTimeout a task to wait on; the probes finish the scan's completion, not this task.
QCoro::Task<> awaitCompletion(SharedResult<> completion)
{
    co_await completion;
}
} // namespace

NetworkScanner::NetworkScanner(ApiService &api, std::shared_ptr<NetworkInterfaceSource> interfaces,
                               NetworkScannerTimings timings, QObject *parent)
    : QObject(parent)
    , m_api(&api)
    , m_interfaces(std::move(interfaces))
    , m_timings(timings)
{
}

NetworkScanner::~NetworkScanner() = default;

NetworkScanner &NetworkScanner::instance()
{
    static NetworkScanner scanner(ApiService::instance(), QtNetworkInterfaceSource::shared());
    return scanner;
}

QCoro::Task<QStringList> NetworkScanner::findAllServers()
{
    if (!m_api) co_return {};
    co_return co_await scanForServers(*m_api);
}

QCoro::Task<QStringList> NetworkScanner::scanForServers(ApiService &api)
{
    // The REST client can be destroyed while this coroutine is suspended, so it is checked through
    // a guarded pointer before each ping.
    QPointer<ApiService> pinger(&api);
    Logger::info(
        u"开始原生局域网扫描，端口: %1，超时: %2s"_s.arg(m_timings.port).arg(m_timings.portScanLimit.count() / 1000.0),
        kNetworkScannerTag);
    const QStringList candidates = co_await scanPortsNative();
    if (candidates.isEmpty()) {
        Logger::info(u"原生扫描未发现任何候选服务器"_s, kNetworkScannerTag);
        co_return {};
    }
    Logger::info(u"原生扫描发现 %1 个候选，开始验证..."_s.arg(candidates.size()), kNetworkScannerTag);

    // One after the other: a LAN rarely holds more than a couple of candidates.
    QStringList servers;
    for (const QString &candidate : candidates) {
        // The REST client went away with its owner: nothing is left to verify with.
        if (!pinger) co_return {};
        // Stays empty when the ping throws or reports no time, and the candidate is then dropped
        // while the loop goes on with the others.
        std::optional<qint64> milliseconds;
        try {
            milliseconds = co_await pinger->ping(candidate, false);
        } catch (const std::exception &error) {
            Logger::warning(u"验证失败: "_s + candidate + u" "_s + errorText(error), kNetworkScannerTag);
        }
        if (!milliseconds) continue;
        servers.append(candidate);
        Logger::info(u"验证通过: %1 (延迟: %2ms)"_s.arg(candidate).arg(*milliseconds), kNetworkScannerTag);
    }
    Logger::info(u"原生扫描完成，共找到 %1 个可用服务器"_s.arg(servers.size()), kNetworkScannerTag);
    co_return servers;
}

std::optional<QString> NetworkScanner::getLocalIpAddressNative() const
{
    std::optional<QString> preferred;
    std::optional<QString> fallback;
    try {
        const QList<NetworkInterfaceEntry> entries = m_interfaces->interfaces();
        for (const NetworkInterfaceEntry &entry : entries) {
            const QString name = entry.name.toLower();
            if (containsAnyOf(name, kCellularInterfaceWords)) {
                Logger::warning(u"跳过蜂窝网卡: "_s + entry.name, kNetworkScannerTag);
                continue;
            }
            // A virtual adapter's network (WSL, VPN, containers) holds no office server.
            if (containsAnyOf(name, kVirtualInterfaceWords)) continue;
            const bool lan = isLanInterface(entry.name);
            for (const InterfaceAddress &address : entry.addresses) {
                if (address.isLoopback || isUnusableAddress(address.ip)) continue;
                // Each slot keeps its first address. With ppp0 listed before wlan0, the address of
                // ppp0 goes to fallback and that of wlan0 to preferred, which wins below despite
                // coming later.
                std::optional<QString> &slot = lan ? preferred : fallback;
                if (!slot) slot = address.ip;
            }
        }
    } catch (const std::exception &error) {
        // The Wi-Fi query below may still know the address.
        Logger::debug(u"listing the network interfaces failed: "_s + errorText(error), kNetworkScannerTag);
    }
    if (preferred) return preferred;
    if (fallback) return fallback;

    try {
        const std::optional<QString> wifi = m_interfaces->wifiIpv4Address();
        if (wifi && !wifi->isEmpty() && !isUnusableAddress(*wifi)) return wifi;
    } catch (const std::exception &error) {
        Logger::debug(u"the Wi-Fi address query failed: "_s + errorText(error), kNetworkScannerTag);
    }
    return std::nullopt;
}

// The prefixes cover names such as enp3s0, eth0 and wlan0; the parts cover descriptive ones such
// as "Wi-Fi 2".
bool NetworkScanner::isLanInterface(const QString &name)
{
    const QString lower = name.toLower();
    return lower.startsWith("en"_L1) || lower.startsWith("eth"_L1) || lower.startsWith("wl"_L1) ||
           lower.contains("wi-fi"_L1) || lower.contains("wifi"_L1) || lower.contains("ethernet"_L1);
}

std::optional<QString> NetworkScanner::lastScannedSubnet()
{
    return scannedSubnetValue();
}

std::optional<QString> NetworkScanner::getSubnetNative() const
{
    const std::optional<QString> ip = getLocalIpAddressNative();
    if (!ip) {
        // Cleared so that lastScannedSubnet does not go on reporting the network of an earlier
        // scan.
        scannedSubnetValue().reset();
        Logger::warning(u"无法获取本机局域网地址，扫描终止"_s, kNetworkScannerTag);
        return std::nullopt;
    }
    const QStringList parts = ip->split(u'.');
    // An IPv6 address written with colons alone has no dots and splits into one part.
    if (parts.size() != 4) {
        scannedSubnetValue().reset();
        Logger::warning(u"本机局域网地址 "_s + *ip + u" 不是 IPv4，扫描终止"_s, kNetworkScannerTag);
        return std::nullopt;
    }
    // a.b.c.23 gives a.b.c, whatever netmask the interface really has.
    const QString subnet = parts.mid(0, 3).join(u'.');
    scannedSubnetValue() = subnet;
    return subnet;
}

QCoro::Task<QStringList> NetworkScanner::scanPortsNative()
{
    const std::optional<QString> subnet = getSubnetNative();
    if (!subnet) co_return {};

    auto scan = std::make_shared<PortScan>();
    scan->interfaces = m_interfaces;
    scan->timings = m_timings;
    scan->subnet = *subnet;
    launchProbes(scan);

    const bool completed = co_await withTimeout(awaitCompletion(scan->completion), scan->timings.portScanLimit);
    // Attempts still under way end on their own and change nothing from here on.
    scan->closed = true;
    // A copy, because an attempt that ends later may still append to scan->found.
    const QStringList found = scan->found;
    if (!completed) Logger::warning(u"原生扫描超时，已发现 %1 个候选"_s.arg(found.size()), kNetworkScannerTag);
    if (found.isEmpty())
        Logger::warning(u"网段 %1.1-254 未发现开放 %2 端口的主机，示例错误: %3"_s.arg(
                            scan->subnet, QString::number(scan->timings.port), scan->firstError.value_or(u"无"_s)),
                        kNetworkScannerTag);
    co_return found;
}
