/*
 * Runs a WebSocketNetworkMonitor against a FakeConnectivity whose list of network kinds a test can
 * replace at will. Monitored joins the two, adds a listener and keeps each report as one line of
 * text, so that whole sequences can be compared as string lists. Reports arrive through the event
 * loop after the debounce, so the tests wait for them with the QTRY macros. To show that something
 * was not reported, a test provokes a later report and checks what stands before it.
 */
#include "core/utils/websocket/connectivity_source.h"
#include "core/utils/websocket/websocket_network_monitor.h"
#include "fake_connectivity.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using Kinds = QList<ConnectivityKind>;
using enum ConnectivityKind;

namespace {
// The switch has no default label, so a compiler that checks enum coverage can point out a new
// status. Until it has a case here, such a status reads as an empty string.
QString statusName(NetworkStatus status)
{
    switch (status) {
    case NetworkStatus::restored:
        return u"restored"_s;
    case NetworkStatus::disconnected:
        return u"disconnected"_s;
    case NetworkStatus::typeChanged:
        return u"typeChanged"_s;
    }
    return {};
}

// A monitor over a fake platform, with what its one listener heard.
struct Monitored
{
    // The listener is added before initialize() runs, so a report made during initialization would
    // land in the list as well. The lambda keeps this, which ties the object to its address while
    // the monitor can still report.
    explicit Monitored(const Kinds &initial, WebSocketTimings timings = quick())
        : source(std::make_shared<FakeConnectivity>(initial))
        , monitor(source, timings)
    {
        clock.start();
        monitor.addListener([this](NetworkStatus status, const NetworkInfo &info) {
            reports.append(statusName(status) + u' ' + info.toString());
            reportedAtMs.append(clock.elapsed());
        });
        runTask(monitor.initialize());
    }

    static WebSocketTimings quick()
    {
        WebSocketTimings timings;
        timings.networkDebounce = 20ms;
        return timings;
    }

    // Declared ahead of monitor because members are initialised in declaration order, and
    // monitor's initializer already reads source.
    std::shared_ptr<FakeConnectivity> source;
    WebSocketNetworkMonitor monitor;
    QElapsedTimer clock;
    QStringList reports;
    // Runs parallel to reports: entry i is the time of report i, in milliseconds since the clock
    // started just before initialization.
    QList<qint64> reportedAtMs;
};
} // namespace

Q_DECLARE_METATYPE(Kinds)

// The network monitor: how a platform list reads, which changes its listeners
// hear, and the debounce.
class TestWebSocketNetworkMonitor : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void changes_data();
    void changes();
    void changesWithinTheDebounceReportOnce();
    void initialStateIsNotReported();
    void failingListenerDoesNotStopTheNext();
};

void TestWebSocketNetworkMonitor::parse_data()
{
    QTest::addColumn<Kinds>("kinds");
    QTest::addColumn<QString>("expected");

    // In these rows wifi wins wherever it stands. Without it the later of mobile and ethernet is
    // taken, so swapping the two changes the answer. A vpn alone counts as connected yet has no
    // type.
    QTest::newRow("[wifi, mobile]") << Kinds{wifi, mobile} << u"NetworkInfo(type: wifi, isConnected: true)"_s;
    QTest::newRow("[mobile, ethernet]") << Kinds{mobile, ethernet}
                                        << u"NetworkInfo(type: ethernet, isConnected: true)"_s;
    QTest::newRow("[ethernet, mobile]") << Kinds{ethernet, mobile} << u"NetworkInfo(type: mobile, isConnected: true)"_s;
    QTest::newRow("[ethernet, wifi, mobile]")
        << Kinds{ethernet, wifi, mobile} << u"NetworkInfo(type: wifi, isConnected: true)"_s;
    QTest::newRow("[vpn]") << Kinds{vpn} << u"NetworkInfo(type: none, isConnected: true)"_s;
    QTest::newRow("[none]") << Kinds{none} << u"NetworkInfo(type: none, isConnected: false)"_s;
    QTest::newRow("[]") << Kinds{} << u"NetworkInfo(type: none, isConnected: false)"_s;
}

void TestWebSocketNetworkMonitor::parse()
{
    QFETCH(Kinds, kinds);
    QFETCH(QString, expected);
    QCOMPARE(WebSocketNetworkMonitor::parseConnectivityResult(kinds).toString(), expected);
}

void TestWebSocketNetworkMonitor::changes_data()
{
    QTest::addColumn<Kinds>("before");
    QTest::addColumn<Kinds>("after");
    QTest::addColumn<QString>("expected"); // empty: nothing reported

    QTest::newRow("wifi to ethernet") << Kinds{wifi} << Kinds{ethernet}
                                      << u"typeChanged NetworkInfo(type: ethernet, isConnected: true)"_s;
    // The device is still connected, so losing wifi to a vpn is a change of type and not a
    // disconnection.
    QTest::newRow("wifi to vpn only") << Kinds{wifi} << Kinds{vpn}
                                      << u"typeChanged NetworkInfo(type: none, isConnected: true)"_s;
    QTest::newRow("wifi to none") << Kinds{wifi} << Kinds{none}
                                  << u"disconnected NetworkInfo(type: none, isConnected: false)"_s;
    QTest::newRow("none to mobile") << Kinds{none} << Kinds{mobile}
                                    << u"restored NetworkInfo(type: mobile, isConnected: true)"_s;
    // Both lists parse to wifi, so the added ethernet changes nothing a listener could see.
    QTest::newRow("same type") << Kinds{wifi} << Kinds{wifi, ethernet} << QString();
    QTest::newRow("still nothing") << Kinds{none} << Kinds{} << QString();
}

void TestWebSocketNetworkMonitor::changes()
{
    QFETCH(Kinds, before);
    QFETCH(Kinds, after);
    QFETCH(QString, expected);
    Monitored monitored(before);

    monitored.source->change(after);
    const NetworkInfo afterInfo = WebSocketNetworkMonitor::parseConnectivityResult(after);
    // Keeps the two changes in separate debounce windows; otherwise the second could replace the
    // first before it was reported. Where before and after parse alike, this passes at once, and
    // the one report still expected comes from the sentinel.
    QTRY_COMPARE(monitored.monitor.currentInfo(), afterInfo);

    // A change that is always reported shows whether anything came before it.
    const Kinds sentinel = afterInfo.isConnected ? Kinds{none} : Kinds{ethernet};
    const QString sentinelReport = afterInfo.isConnected ? u"disconnected NetworkInfo(type: none, isConnected: false)"_s
                                                         : u"restored NetworkInfo(type: ethernet, isConnected: true)"_s;
    monitored.source->change(sentinel);
    QTRY_VERIFY(monitored.reports.contains(sentinelReport));
    QStringList expectedReports{sentinelReport};
    if (!expected.isEmpty()) expectedReports.prepend(expected);
    // For "wifi to none" the sentinel is ethernet, so the list must be the disconnected report
    // followed by the restored one. For "same type" it must hold the sentinel's report alone.
    QCOMPARE(monitored.reports, expectedReports);
}

// Uses the default timings. Changes come at about 0, 400 and 800 ms, and the report may come no
// sooner than 1000 ms after the last. The third list parses to mobile just as the second does, so
// a change restarts the wait even when the parsed result stays the same.
void TestWebSocketNetworkMonitor::changesWithinTheDebounceReportOnce()
{
    Monitored monitored(Kinds{wifi}, WebSocketTimings{});
    qint64 lastChangeAtMs = -1;
    monitored.source->change(Kinds{ethernet});
    // With the source as context object, Qt drops the callback once the source is destroyed. That
    // matters because it refers to locals of this function.
    QTimer::singleShot(400, monitored.source.get(), [&] { monitored.source->change(Kinds{mobile}); });
    QTimer::singleShot(800, monitored.source.get(), [&] {
        monitored.source->change(Kinds{ethernet, mobile});
        lastChangeAtMs = monitored.clock.elapsed();
    });

    QTRY_VERIFY_WITH_TIMEOUT(!monitored.reports.isEmpty(), 5000);
    QCOMPARE(monitored.reports, QStringList{u"typeChanged NetworkInfo(type: mobile, isConnected: true)"_s});
    // Proves that the third change ran. Left at -1, the start value would let the check below pass
    // for a report that came too early.
    QVERIFY(lastChangeAtMs >= 0);
    QVERIFY(monitored.reportedAtMs[0] - lastChangeAtMs >= 1000);
}

void TestWebSocketNetworkMonitor::initialStateIsNotReported()
{
    Monitored monitored(Kinds{none});
    QCOMPARE(monitored.monitor.currentInfo().toString(), u"NetworkInfo(type: none, isConnected: false)"_s);

    monitored.source->change(Kinds{wifi});
    // Waiting here keeps wifi and the return to none apart. Within one debounce window they would
    // cancel out and nothing would be reported.
    QTRY_COMPARE(monitored.reports.size(), 1);
    monitored.source->change(Kinds{none});
    QTRY_COMPARE(monitored.reports.size(), 2);
    QCOMPARE(monitored.reports, (QStringList{u"restored NetworkInfo(type: wifi, isConnected: true)"_s,
                                             u"disconnected NetworkInfo(type: none, isConnected: false)"_s}));
}

void TestWebSocketNetworkMonitor::failingListenerDoesNotStopTheNext()
{
    auto source = std::make_shared<FakeConnectivity>(Kinds{wifi});
    WebSocketNetworkMonitor monitor(source, Monitored::quick());
    QStringList heard;
    // The throwing listener is registered ahead of the recording one, so an exception that escaped
    // the monitor's loop would keep the second from being called.
    monitor.addListener([](NetworkStatus, const NetworkInfo &) { throw std::runtime_error("listener failed"); });
    monitor.addListener([&heard](NetworkStatus status, const NetworkInfo &) { heard.append(statusName(status)); });
    runTask(monitor.initialize());

    LogCapture log;
    source->change(Kinds{none});
    QTRY_COMPARE(heard, QStringList{u"disconnected"_s});
    // An operator sees the failure.
    QVERIFY2(log.contains(u"[WARNING] [NetworkMonitor] Listener error: listener failed"_s), qPrintable(log.joined()));
}

BREVANT_TEST_GUILESS_MAIN(TestWebSocketNetworkMonitor)
#include "tst_websocket_network_monitor.moc"
