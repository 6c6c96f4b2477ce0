/*
 * Runs whole scans over loopback while a fake adapter list decides which addresses exist and when
 * a connect may finish. init() gives each test a fresh session, network and scanner; a test
 * scripts the fake, runs findAllServers() and checks the returned hosts against what the fake
 * recorded as attempted, connected and in flight. A scan picks a local address, probes its /24 for
 * the port and then pings the hosts that connected. The last scanned subnet is read through a
 * static function and so outlives a scanner. The final test reads the machine's real adapters
 * instead.
 */
#include "blackhole_listener.h"
#include "core/utils/network_scanner.h"
#include "fake_network_interfaces.h"
#include "log_capture.h"
#include "loopback_port.h"
#include "run_task.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
using InterfaceList = QList<NetworkInterfaceEntry>;
using OptionalText = std::optional<QString>;

// Addresses on other 127.0.x networks than the fake server's: nothing listens there.
const auto kScannerQuietIp = u"127.0.9.2"_s;

NetworkInterfaceEntry adapter(const QString &name, const QStringList &ips)
{
    return FakeNetworkInterfaces::entry(name, ips);
}
} // namespace

// Optional rather than a plain string because the tables must tell no address from an empty one;
// the Wi-Fi column uses both.
Q_DECLARE_METATYPE(OptionalText)

// The LAN scan on loopback: which local address it picks, which /24 it
// probes, and which hosts it keeps, with the fake server answering the ping
// on 127.0.0.1 and plain ports on other 127.0.0.x addresses.
class TestNetworkScanner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void timingsDefaults();
    void localAddressAndSubnet_data();
    void localAddressAndSubnet();
    void keepsOnlyHostsThatAnswerThePing();
    void resultsComeInTheOrderTheConnectsSucceeded();
    void aStalledScanEndsAtItsLimitWithWhatItFound();
    void attemptsStopWhenTheScanHasEnded();
    void aScannerDeletedMidScanLeavesItsProbesToEndQuietly();
    void aSwallowedHandshakeFailsAtTheConnectLimit();
    void theMachinesLoopbackIsNeverItsLanAddress();

private:
    void makeScanner(NetworkScannerTimings timings);
    NetworkScannerTimings timings() const;
    // The form in which a scan returns a host: address, colon, port.
    QString server(const QString &ip) const { return ip + u':' + QString::number(m_session->server.port()); }

    // Declared in order of dependence: the scanner is built on the session's API and on the
    // network source, so it comes last and is destroyed first.
    std::unique_ptr<SessionFixture> m_session;
    std::shared_ptr<FakeNetworkInterfaces> m_network;
    std::unique_ptr<NetworkScanner> m_scanner;
};

void TestNetworkScanner::init()
{
    m_session = std::make_unique<SessionFixture>();
    // Must come before timings(), which reads the port of the running server. A failed QVERIFY
    // returns from init(), so no scanner is built on a server that did not start.
    QVERIFY(m_session->start());
    m_session->server.on(u"GET"_s, u"debug/ping"_s, FakeResponse{});
    m_network = std::make_shared<FakeNetworkInterfaces>();
    // This machine's wired address, on the fake server's /24.
    m_network->list = {adapter(u"Ethernet"_s, {u"127.0.0.7"_s})};
    makeScanner(timings());
}

// Qt Test also calls this after a failed test, which may have returned with a host still held;
// release() lets such connects finish. The scanner goes before the network and session it was
// built on.
void TestNetworkScanner::cleanup()
{
    // Held connects end before their source goes.
    m_network->release();
    QTRY_COMPARE(m_network->inFlight(), 0);
    m_scanner.reset();
    m_network.reset();
    m_session.reset();
}

NetworkScannerTimings TestNetworkScanner::timings() const
{
    // The fake server's port on every host; the product's limits otherwise.
    return {.port = m_session->server.port()};
}

void TestNetworkScanner::makeScanner(NetworkScannerTimings scannerTimings)
{
    // Replaces the scanner from init() but keeps the same fake network, so hosts held before or
    // after this call affect the new scanner alike.
    m_scanner = std::make_unique<NetworkScanner>(m_session->api, m_network, scannerTimings);
}

// The values depend on each other. With 254 hosts, 100 at a time and 400 ms each, a subnet where
// no host answers takes three waves, about 1.2 s, well inside the 10 s limit. Raising the connect
// timeout or lowering the number in flight eats into that margin.
void TestNetworkScanner::timingsDefaults()
{
    const NetworkScannerTimings defaults;
    QCOMPARE(defaults.port, quint16(9009));
    QCOMPARE(defaults.connectTimeout, 400ms);
    QCOMPARE(defaults.maxProbesInFlight, 100);
    QCOMPARE(defaults.portScanLimit, 10s);
}

void TestNetworkScanner::localAddressAndSubnet_data()
{
    QTest::addColumn<InterfaceList>("interfaces");
    QTest::addColumn<OptionalText>("wifi");
    QTest::addColumn<bool>("listingFails");
    QTest::addColumn<OptionalText>("localIp");
    QTest::addColumn<OptionalText>("subnet");
    // A fragment the log must contain; an empty one means the log is not checked, not that it must
    // be empty.
    QTest::addColumn<QString>("warning");

    const OptionalText none;
    const auto ethernet = adapter(u"Ethernet"_s, {u"127.0.0.7"_s});
    const auto bluetooth = adapter(u"Bluetooth Network Connection"_s, {kScannerQuietIp});

    QTest::newRow("WSL and VPN adapters only: no address, nothing scanned")
        << InterfaceList{adapter(u"vEthernet (WSL)"_s, {u"127.0.3.4"_s}),
                         adapter(u"OpenVPN Data Channel Offload"_s, {u"127.0.4.5"_s})}
        << none << false << none << none << u"无法获取本机局域网地址，扫描终止"_s;
    QTest::newRow("a wired adapter wins over Bluetooth")
        << InterfaceList{ethernet, bluetooth} << none << false << OptionalText(u"127.0.0.7"_s)
        << OptionalText(u"127.0.0"_s) << QString();
    // The reverse order of the row above, so taking the first adapter listed cannot pass both.
    QTest::newRow("also when Bluetooth is listed first")
        << InterfaceList{bluetooth, adapter(u"enp3s0"_s, {u"127.0.0.7"_s})} << none << false
        << OptionalText(u"127.0.0.7"_s) << OptionalText(u"127.0.0"_s) << QString();
    QTest::newRow("Bluetooth alone is the fallback")
        << InterfaceList{bluetooth} << none << false << OptionalText(kScannerQuietIp) << OptionalText(u"127.0.9"_s)
        << u"网段 127.0.9.1-254 未发现开放 "_s;
    NetworkInterfaceEntry loopbackWired = adapter(u"eth0"_s, {u"127.0.0.1"_s});
    loopbackWired.addresses.first().isLoopback = true;
    QTest::newRow("cellular, link-local, unspecified and loopback addresses are passed over")
        << InterfaceList{adapter(u"rmnet_data0"_s, {u"127.0.5.5"_s}), loopbackWired,
                         adapter(u"wlan0"_s, {u"169.254.3.3"_s, u"0.0.0.0"_s}), bluetooth}
        << none << false << OptionalText(kScannerQuietIp) << OptionalText(u"127.0.9"_s)
        << u"跳过蜂窝网卡: rmnet_data0"_s;
    QTest::newRow("nothing listed: the Wi-Fi address")
        << InterfaceList{} << OptionalText(u"127.0.9.8"_s) << false << OptionalText(u"127.0.9.8"_s)
        << OptionalText(u"127.0.9"_s) << QString();
    QTest::newRow("listing fails: the Wi-Fi address")
        << InterfaceList{ethernet} << OptionalText(u"127.0.9.8"_s) << true << OptionalText(u"127.0.9.8"_s)
        << OptionalText(u"127.0.9"_s) << QString();
    QTest::newRow("a link-local Wi-Fi address is no address")
        << InterfaceList{} << OptionalText(u"169.254.1.1"_s) << false << none << none
        << u"无法获取本机局域网地址，扫描终止"_s;
    QTest::newRow("an empty Wi-Fi address is no address")
        << InterfaceList{} << OptionalText(u""_s) << false << none << none << u"无法获取本机局域网地址，扫描终止"_s;
    // The one row where the two results differ: the address is returned as found, but it has no
    // first three parts to build a /24 from, so the subnet stays empty.
    QTest::newRow("an address that is not IPv4 scans nothing")
        << InterfaceList{} << OptionalText(u"fe80::1"_s) << false << OptionalText(u"fe80::1"_s) << none
        << u"本机局域网地址 fe80::1 不是 IPv4，扫描终止"_s;
}

void TestNetworkScanner::localAddressAndSubnet()
{
    QFETCH(InterfaceList, interfaces);
    QFETCH(OptionalText, wifi);
    QFETCH(bool, listingFails);
    QFETCH(OptionalText, localIp);
    QFETCH(OptionalText, subnet);
    QFETCH(QString, warning);

    // A scan before leaves a subnet that this one must overwrite.
    m_network->list = {adapter(u"Ethernet"_s, {u"127.0.8.8"_s})};
    runTask(m_scanner->findAllServers());
    // Proves that the earlier value is really there. Otherwise the rows that expect no subnet
    // would also pass if a scan that stops early left the old state alone and that state happened
    // to be empty.
    QCOMPARE(NetworkScanner::lastScannedSubnet(), OptionalText(u"127.0.8"_s));

    m_network->list = interfaces;
    m_network->wifi = wifi;
    m_network->failListing = listingFails;
    QCOMPARE(m_scanner->getLocalIpAddressNative(), localIp);

    LogCapture log;
    // The fake keeps its record across scans and already holds the 254 attempts of the scan above,
    // so just the part after this mark belongs to the row.
    const qsizetype attemptsBefore = m_network->attempted().size();
    // Only the fake server (127.0.0.1) holds the port, and it is not on these networks or answers 404.
    m_session->server.on(u"GET"_s, u"debug/ping"_s, FakeResponse{.status = 404});
    QCOMPARE(runTask(m_scanner->findAllServers()), QStringList());
    QCOMPARE(NetworkScanner::lastScannedSubnet(), subnet);
    if (!warning.isEmpty()) QVERIFY2(log.contains(warning), qPrintable(log.joined()));
    // A subnet is probed whole, hosts 1 to 254; without one nothing is.
    const QStringList probed = m_network->attempted().mid(attemptsBefore);
    if (subnet) {
        // The count with both ends shows that .0 and .255, the network and broadcast addresses,
        // are left out, and that attempts start at .1 and finish with .254.
        QCOMPARE(probed.size(), 254);
        QCOMPARE(probed.constFirst(), *subnet + u".1"_s);
        QCOMPARE(probed.constLast(), *subnet + u".254"_s);
    } else {
        QVERIFY(probed.isEmpty());
    }
}

void TestNetworkScanner::keepsOnlyHostsThatAnswerThePing()
{
    // Port open, but no HTTP answer: a candidate the ping drops.
    LoopbackPort silent(LoopbackPort::silent);
    QVERIFY(silent.listen(u"127.0.0.20"_s, m_session->server.port()));

    const QStringList servers = runTask(m_scanner->findAllServers());

    QCOMPARE(servers, QStringList{server(u"127.0.0.1"_s)});
    // Shows that .20 did connect, so it is missing from the result because of the ping and not
    // because the probe failed.
    QVERIFY(m_network->connected().contains(u"127.0.0.20"_s));
    const QList<FakeRequest> pings = m_session->server.requestsTo(u"debug/ping"_s);
    // Counts requests to the fake server alone; the ping sent to .20 goes to the silent listener
    // and is not recorded here.
    QCOMPARE(pings.size(), 1);
    QCOMPARE(pings.constFirst().path, u"/im/v1/debug/ping"_s);
    QCOMPARE(NetworkScanner::lastScannedSubnet(), OptionalText(u"127.0.0"_s));
    // Each host once, and never more than 100 attempts at a time (the first wave fills them).
    QCOMPARE(m_network->attempted().size(), 254);
    // The set removes duplicates: 254 attempts and 254 distinct addresses together mean that no
    // host was tried twice.
    QCOMPARE(QSet<QString>(m_network->attempted().begin(), m_network->attempted().end()).size(), 254);
    QCOMPARE(m_network->peakInFlight(), 100);
}

void TestNetworkScanner::resultsComeInTheOrderTheConnectsSucceeded()
{
    LoopbackPort second(LoopbackPort::answersHttp);
    QVERIFY(second.listen(u"127.0.0.20"_s, m_session->server.port()));
    // .1 is probed first but answers only after .20 has.
    m_network->connectAfter(u"127.0.0.1"_s, u"127.0.0.20"_s);

    const QStringList servers = runTask(m_scanner->findAllServers());

    // Sorting by address or by probe order would put .1 first; the expected list has .20 first
    // because its connect succeeded first.
    QCOMPARE(servers, (QStringList{server(u"127.0.0.20"_s), server(u"127.0.0.1"_s)}));
    QCOMPARE(second.requestCount(), 1);
    QCOMPARE(m_session->server.requestsTo(u"debug/ping"_s).size(), 1);
}

void TestNetworkScanner::aStalledScanEndsAtItsLimitWithWhatItFound()
{
    LoopbackPort other(LoopbackPort::answersHttp);
    QVERIFY(other.listen(u"127.0.0.20"_s, m_session->server.port()));
    NetworkScannerTimings limited = timings();
    limited.portScanLimit = 300ms;
    makeScanner(limited);
    // A connect that never finishes by itself keeps the port scan open, so just the 300 ms limit
    // can end it.
    m_network->hold(u"127.0.0.1"_s);
    LogCapture log;

    const QStringList servers = runTask(m_scanner->findAllServers());

    // Reaching the limit does not discard the candidates: .20 connected in time, is still pinged
    // and is returned.
    QCOMPARE(servers, QStringList{server(u"127.0.0.20"_s)});
    QVERIFY2(log.contains(u"原生扫描超时，已发现 1 个候选"_s), qPrintable(log.joined()));
    // The stalled host connects after the scan gave up: nobody asks it for a ping.
    m_network->release();
    QTRY_COMPARE(m_network->inFlight(), 0);
    QVERIFY(m_network->connected().contains(u"127.0.0.1"_s));
    // The ping to .20 is answered by the other listener, so a request recorded here could come
    // only from a late ping to 127.0.0.1.
    QVERIFY(m_session->server.requestsTo(u"debug/ping"_s).isEmpty());
}

void TestNetworkScanner::attemptsStopWhenTheScanHasEnded()
{
    NetworkScannerTimings oneAtATime = timings();
    // With a single slot, the held .1 blocks .2 and everything after it. When .1 is released the
    // slot comes free, which is the moment a queue that still ran would start .2.
    oneAtATime.maxProbesInFlight = 1;
    oneAtATime.portScanLimit = 200ms;
    makeScanner(oneAtATime);
    m_network->hold(u"127.0.0.1"_s);

    QCOMPARE(runTask(m_scanner->findAllServers()), QStringList());
    m_scanner.reset();
    m_network->release();
    QTRY_COMPARE(m_network->inFlight(), 0);
    // The attempt under way ended; none started after the scan had ended.
    QTest::qWait(50);
    // The wait above gives a wrongly started attempt time to show up; without it this check could
    // pass too early.
    QCOMPARE(m_network->attempted(), QStringList{u"127.0.0.1"_s});
}

void TestNetworkScanner::aScannerDeletedMidScanLeavesItsProbesToEndQuietly()
{
    m_network->hold(u"127.0.0.1"_s);
    // Kept as a task rather than run to its end, so that the test can act while the scan is
    // suspended.
    QCoro::Task<QStringList> scan = m_scanner->findAllServers();
    // Waits until the other 253 hosts have been tried, so that the held .1 is what the scan still
    // waits for when its scanner is deleted.
    QTRY_COMPARE(m_network->attempted().size(), 254);
    m_scanner.reset();
    m_network->release();

    // The scan finishes on what it shares with its probes; the REST client still verifies.
    QCOMPARE(runTask(std::move(scan)), QStringList{server(u"127.0.0.1"_s)});
    QTRY_COMPARE(m_network->inFlight(), 0);
}

void TestNetworkScanner::aSwallowedHandshakeFailsAtTheConnectLimit()
{
    // 127.0.0.1 drops the handshake on this port; every other host refuses it.
    BlackholeListener blackhole;
    QVERIFY(blackhole.isReady());
    NetworkScannerTimings swallowed = timings();
    swallowed.port = blackhole.port();
    swallowed.connectTimeout = 200ms;
    // The limits are spaced so that the outcome tells which one acted: the connect gives up at 200
    // ms, the test allows 2 s, and the whole scan would stop at 5 s. A connect without its own
    // limit would break the elapsed check and log the scan timeout.
    swallowed.portScanLimit = 5s;
    makeScanner(swallowed);
    LogCapture log;
    QElapsedTimer clock;
    clock.start();

    QCOMPARE(runTask(m_scanner->findAllServers()), QStringList());

    QVERIFY2(clock.elapsed() < 2000, qPrintable(u"%1 ms"_s.arg(clock.elapsed())));
    QVERIFY(!log.contains(u"原生扫描超时"_s));
    QVERIFY(!m_network->connected().contains(u"127.0.0.1"_s));
}

void TestNetworkScanner::theMachinesLoopbackIsNeverItsLanAddress()
{
    QtNetworkInterfaceSource machine;
    bool sawLoopback = false;
    for (const NetworkInterfaceEntry &entry : machine.interfaces()) {
        for (const InterfaceAddress &address : entry.addresses) {
            // A colon would mean IPv6; the source has to list IPv4 addresses only.
            QVERIFY2(!address.ip.contains(u':'), qPrintable(address.ip));
            if (address.ip == u"127.0.0.1"_s) {
                QVERIFY(address.isLoopback);
                sawLoopback = true;
            }
        }
    }
    // Keeps the loop from passing without having checked anything: if no loopback address were
    // listed, the flag would go untested.
    QVERIFY(sawLoopback);
    QCOMPARE(machine.wifiIpv4Address(), OptionalText());
    NetworkScanner onTheMachine(m_session->api, std::make_shared<QtNetworkInterfaceSource>());
    // Also holds on a machine without a LAN address, because an empty optional differs from any
    // value.
    QVERIFY(onTheMachine.getLocalIpAddressNative() != OptionalText(u"127.0.0.1"_s));
}

BREVANT_TEST_GUILESS_MAIN(TestNetworkScanner)

#include "tst_network_scanner.moc"
