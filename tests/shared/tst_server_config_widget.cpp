/*
 * Drives a server address editor, built from inline QML in a real window, with mouse clicks and
 * typed keys, and checks which pings reach a fake server, what the page is told and what the snack
 * bar says. init() makes a fresh session, interface list and scanner, and load() hands them to the
 * widget through a static services source before it builds the scene. Stored settings, canned
 * answers and the interface list are therefore set before load(). Results are read back in two
 * ways: the QML callbacks append to window properties, and the widget's state object is queried
 * directly. cleanup() takes the scene down before the services it was given.
 */
#include "call_fixture.h"
#include "core/utils/network_scanner.h"
#include "fake_network_interfaces.h"
#include "loopback_port.h"
#include "qml_scene.h"
#include "session_fixture.h"
#include "shared/utils/snack_bar_queue.h"
#include "shared/widgets/server_config_widget_state.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The editor in a window with the root navigator (for its snack bars and
// sheet), behind a Loader so that a test can dispose of it. What it reports
// is kept in the window's `configs` ("host|useHttps") and `pings`.
const auto kServerConfigScene = R"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    width: 480
    height: 640
    visible: true

    property alias editorLoader: loader
    property var configs: []
    property var pings: []

    AppNavigator {
        id: rootNavigator
        anchors.fill: parent
        navigatorKey: CustomNavigator.navigatorKeyMobile
        initialRoute: "/empty"
    }

    Loader {
        id: loader
        parent: rootNavigator
        x: 16
        y: 16
        width: 448
        sourceComponent: ServerConfigWidget {
            configChangedCallback: (host, useHttps) => configs = configs.concat([host + "|" + useHttps])
            pingResultCallback: milliseconds => pings = pings.concat([milliseconds])
        }
    }
}
)"_L1;

// Scaled down from 3 s, 500 ms and 1 s.
constexpr auto kWidgetPingInterval = 300ms;
constexpr auto kWidgetQuietPeriod = 150ms;
// A countdown from 10 to 0 takes ten steps, so 10 * 40 = 400 ms here, which a QTRY macro easily
// waits out.
constexpr auto kWidgetCountdownStep = 40ms;

// Lies in the range that the interface set up in init() leads the scanner to, so a scan finds it
// without further setup.
const auto kFakeServerIp = u"127.0.0.1"_s;
// In the same range as the first address. Tests that need a second server listen here on the fake
// server's port, because the scanner is given a single port.
const auto kSecondServerIp = u"127.0.0.20"_s;
} // namespace

// The server address editor against the fake server with short timings:
// when it pings, what it shows and reports, the LAN scan and its sheet, and
// what its disposal stops.
class TestServerConfigWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void timingsDefaults();
    void theFirstPingComesAtOnce();
    void pingsEveryIntervalAndReportsAWorkingPairOnce();
    void typingHoldsThePingsUntilTheQuietPeriodEnds();
    void aSchemeInTheFieldIsStrippedAndTheSwitchKept_data();
    void aSchemeInTheFieldIsStrippedAndTheSwitchKept();
    void anEmptyFieldPingsNothingAndShowsConnectionFailed();
    void flippingTheSwitchPingsWithTheOtherScheme();
    void aLateAnswerReportsThePairItTested();
    void aScanFindingNothingSaysWhatItScanned_data();
    void aScanFindingNothingSaysWhatItScanned();
    void aScanFindingOneServerFillsItIn();
    void aScanFindingTwoServersOffersThemInASheet_data();
    void aScanFindingTwoServersOffersThemInASheet();
    void theScanButtonCountsDown();
    void disposalStopsThePingsAndClearsTheSnackBar_data();
    void disposalStopsThePingsAndClearsTheSnackBar();

private:
    // Returns false when the scene has errors or holds no editor state, so callers wrap it in
    // QVERIFY. A test that must rule out periodic pings passes an interval of one hour.
    bool load(ServerConfigTimings timings = {.pingInterval = kWidgetPingInterval,
                                             .typingQuietPeriod = kWidgetQuietPeriod,
                                             .countdownStep = kWidgetCountdownStep});
    ServerConfigWidgetState *state() const;
    // Null when no item has that accessible name; tests use this to wait for the sheet's rows to
    // appear and to go.
    QQuickItem *item(const QString &accessibleName) const;
    QQuickItem *named(const char *objectName) const;
    void click(QQuickItem *target) const;
    // True when a click on the middle of `target` reaches it, nothing on top.
    bool liesOnTop(QQuickItem *target) const;
    // Replaces the field's text the way a user does: select all, delete, type.
    void typeAddress(const QString &text) const;
    QStringList configs() const;
    QVariantList pings() const;
    // Counts what arrived at the fake server. Pings to another address, or HTTPS attempts on its
    // plain port, do not show up here.
    int serverPings() const { return int(m_session->server.requestsTo(u"debug/ping"_s).size()); }
    QString address(const QString &ip) const { return ip + u':' + QString::number(m_session->server.port()); }
    QString snackBarText() const;

    std::unique_ptr<SessionFixture> m_session;
    // Shared with the scanner, so a test can still swap the list or hold and release connections
    // after the scanner has been built.
    std::shared_ptr<FakeNetworkInterfaces> m_network;
    std::unique_ptr<NetworkScanner> m_scanner;
    QmlScene m_scene;
};

// The session comes first, because the scanner is built from its API object and from the port its
// server got in start().
void TestServerConfigWidget::init()
{
    m_session = std::make_unique<SessionFixture>();
    QVERIFY(m_session->start());
    m_session->server.on(u"GET"_s, u"debug/ping"_s, FakeResponse{});
    m_network = std::make_shared<FakeNetworkInterfaces>();
    m_network->list = {FakeNetworkInterfaces::entry(u"Ethernet"_s, {u"127.0.0.7"_s})};
    m_scanner = std::make_unique<NetworkScanner>(m_session->api, m_network,
                                                 NetworkScannerTimings{.port = m_session->server.port()});
}

// The order matters. The scene goes first because the widget works with raw pointers to the API
// and the scanner; then the source is dropped, as its lambda captures this fixture. Held
// connections are released and waited for before the scanner and the network go. The snack bar
// queue is one instance shared by all tests, so it is cleared to keep a message from reaching the
// next one.
void TestServerConfigWidget::cleanup()
{
    m_scene.reset();
    ServerConfigWidgetState::setServicesSource({});
    m_network->release();
    QTRY_COMPARE(m_network->inFlight(), 0);
    SnackBarQueue::instance().clear();
    m_scanner.reset();
    m_network.reset();
    m_session.reset();
}

bool TestServerConfigWidget::load(ServerConfigTimings timings)
{
    // Set before the scene is loaded, since the widget gets its services from here. The timings
    // are captured by value because the lambda stays installed after this function has returned.
    ServerConfigWidgetState::setServicesSource([this, timings] {
        return ServerConfigServices{.api = &m_session->api, .scanner = m_scanner.get(), .timings = timings};
    });
    if (!m_scene.load(kServerConfigScene)) {
        qWarning().noquote() << m_scene.errorString();
        return false;
    }
    // A scene can load without errors and still lack the editor, so the state object is checked
    // too.
    return state() != nullptr;
}

// Goes from the window's alias to the Loader, from there to the loaded widget and its state
// object. Null once the Loader has been deactivated, which the disposal test relies on; the scene
// itself must be loaded.
ServerConfigWidgetState *TestServerConfigWidget::state() const
{
    auto *loader = m_scene.window()->property("editorLoader").value<QQuickItem *>();
    QQuickItem *widget = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    return widget ? widget->property("serverState").value<ServerConfigWidgetState *>() : nullptr;
}

QQuickItem *TestServerConfigWidget::item(const QString &accessibleName) const
{
    return findAccessibleItem(m_scene.window()->contentItem(), accessibleName);
}

QQuickItem *TestServerConfigWidget::named(const char *objectName) const
{
    return m_scene.window()->findChild<QQuickItem *>(QString::fromLatin1(objectName));
}

// The event goes to the window at the target's centre, not to the item itself, so an item lying
// above the target would get the click instead.
void TestServerConfigWidget::click(QQuickItem *target) const
{
    QTest::mouseClick(target->window(), Qt::LeftButton, {},
                      target->mapToScene(target->boundingRect().center()).toPoint());
}

bool TestServerConfigWidget::liesOnTop(QQuickItem *target) const
{
    const QPointF point = target->mapToScene(target->boundingRect().center());
    QQuickItem *under = m_scene.window()->contentItem();
    // Walks down from the content item, taking the child at that point on each level. If something
    // else covers the target, the walk enters that branch and runs out at null, so the result is
    // false.
    while (under && under != target) {
        QQuickItem *child = under->childAt(under->mapFromScene(point).x(), under->mapFromScene(point).y());
        under = child;
    }
    return under == target;
}

// The click gives the field the focus, which the keys sent to the window need. An empty text just
// leaves the field cleared.
void TestServerConfigWidget::typeAddress(const QString &text) const
{
    click(named("serverHostField"));
    QmlScene::replaceText(m_scene.window(), text);
}

QStringList TestServerConfigWidget::configs() const
{
    return m_scene.window()->property("configs").toStringList();
}

// Holds failed pings as well, an empty address being reported as null, so its size counts results
// and not successes.
QVariantList TestServerConfigWidget::pings() const
{
    return m_scene.window()->property("pings").toList();
}

// An empty string stands for "no snack bar", so callers can compare the text without a null check.
QString TestServerConfigWidget::snackBarText() const
{
    QQuickItem *snackBar = SnackBarQueue::instance().current();
    return snackBar ? snackBar->property("message").toString() : QString();
}

// load() replaces the timings in all other tests, so only this one would notice a change to the
// real values.
void TestServerConfigWidget::timingsDefaults()
{
    const ServerConfigTimings defaults;
    QCOMPARE(defaults.pingInterval, 3s);
    QCOMPARE(defaults.typingQuietPeriod, 500ms);
    QCOMPARE(defaults.countdownStep, 1s);
}

void TestServerConfigWidget::theFirstPingComesAtOnce()
{
    // With a cycle far longer than the test, only the opening ping can come.
    QVERIFY(load({.pingInterval = 1h, .typingQuietPeriod = kWidgetQuietPeriod, .countdownStep = 1s}));
    QTRY_COMPARE(serverPings(), 1);
    QCOMPARE(state()->hostText(), m_session->server.host());
    QTRY_COMPARE(configs(), QStringList{m_session->server.host() + u"|false"_s});
    // Gives an unwanted second ping time to arrive before the count is checked again.
    QTest::qWait(100);
    QCOMPARE(serverPings(), 1);
    // The cycle is armed, though its first tick is an hour away.
    QVERIFY(state()->isPingTimerActive());
}

void TestServerConfigWidget::pingsEveryIntervalAndReportsAWorkingPairOnce()
{
    QVERIFY(load());
    // Four requests give three gaps to measure.
    QTRY_VERIFY(serverPings() >= 4);

    const QList<FakeRequest> requests = m_session->server.requestsTo(u"debug/ping"_s);
    for (qsizetype i = 1; i < requests.size(); ++i) {
        const qint64 gap = requests.at(i).receivedAtMs - requests.at(i - 1).receivedAtMs;
        // With 300 ms the limit is 300 * 8 / 10 = 240 ms. Only a lower bound is checked, since a
        // busy machine can stretch a gap but must not make pings come early.
        QVERIFY2(gap >= kWidgetPingInterval.count() * 8 / 10, qPrintable(u"gap %1 ms"_s.arg(gap)));
    }
    // Every result reaches the host page; the working pair only once.
    QTRY_VERIFY(pings().size() >= 4);
    for (const QVariant &milliseconds : pings())
        QVERIFY(milliseconds.canConvert<int>() && milliseconds.toInt() >= 0);
    // Four or more good results have come in by now, yet there is a single entry: the same pair is
    // not reported again.
    QCOMPARE(configs(), QStringList{m_session->server.host() + u"|false"_s});
    QCOMPARE(state()->pingState(), ServerConfigWidgetState::Reachable);
    // Only the start and the end are compared, because the milliseconds between them differ from
    // run to run.
    QVERIFY(state()->pingText().startsWith(u"连接正常 ("_s));
    QVERIFY(state()->pingText().endsWith(u"ms)"_s));
    QQuickItem *status = named("pingStatus");
    QVERIFY(status->isVisible());
    QCOMPARE(status->property("text").toString(), state()->pingText());
}

void TestServerConfigWidget::typingHoldsThePingsUntilTheQuietPeriodEnds()
{
    // Keys 80 ms apart stay well inside a 400 ms quiet period, also on a busy machine.
    constexpr auto quietPeriod = 400ms;
    // A host of 15 characters takes 15 * 80 = 1200 ms to type, four ping cycles of 300 ms, while
    // each pause stays at a fifth of the quiet period.
    constexpr auto keyGap = 80ms;
    QVERIFY(load({.pingInterval = kWidgetPingInterval,
                  .typingQuietPeriod = quietPeriod,
                  .countdownStep = kWidgetCountdownStep}));
    // The opening ping's answer starts the cycle.
    QTRY_COMPARE(pings().size(), 1);
    QVERIFY(state()->isPingTimerActive());
    typeAddress(QString());
    // Taken after the field was cleared, so the opening ping is part of the baseline and any later
    // one shows as a difference.
    const int before = serverPings();

    // Keys come faster than the quiet period for longer than two ping cycles.
    const QString typed = m_session->server.host();
    QElapsedTimer sinceLastKey;
    for (const QChar key : typed) {
        QmlScene::typeText(m_scene.window(), QString(key));
        // Restarted at each key, so after the loop it measures from the last one, where the quiet
        // period begins.
        sinceLastKey.start();
        QTest::qWait(int(keyGap.count()));
        // Checked after every key, so a ping that slips in halfway fails at that key and is not
        // mistaken for the one due after the typing.
        QCOMPARE(serverPings(), before);
    }
    QVERIFY(state()->isTyping());
    QVERIFY(!state()->isPingTimerActive());

    // Noted before the ping that follows the typing, so that its answer can be told from earlier
    // results.
    const qsizetype results = pings().size();
    QTRY_COMPARE(serverPings(), before + 1);
    // 400 * 9 / 10 = 360 ms; the tenth allows for timer inaccuracy and for the moment between the
    // key and the start of the clock.
    QVERIFY(sinceLastKey.elapsed() >= quietPeriod.count() * 9 / 10);
    QCOMPARE(state()->hostText(), typed);
    QVERIFY(!state()->isTyping());
    // Once its answer is in, the cycle runs again.
    QTRY_VERIFY(pings().size() > results);
    QVERIFY(state()->isPingTimerActive());
    // This second ping can only come from the timer, as no key has been pressed since the last
    // one.
    QTRY_COMPARE(serverPings(), before + 2);
}

void TestServerConfigWidget::aSchemeInTheFieldIsStrippedAndTheSwitchKept_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("useHttps");
    // Whether the second server should see a request and the address be reported.
    QTest::addColumn<bool>("answered");

    QTest::newRow("https:// with the switch off: plain HTTP to the host") << u"https://"_s << false << true;
    QTest::newRow("HTTP:// in capitals") << u"HTTP://"_s << false << true;
    QTest::newRow("http:// with the switch on: still HTTPS, which the plain port cannot answer")
        << u"http://"_s << true << false;
}

void TestServerConfigWidget::aSchemeInTheFieldIsStrippedAndTheSwitchKept()
{
    QFETCH(QString, scheme);
    QFETCH(bool, useHttps);
    QFETCH(bool, answered);

    LoopbackPort second(LoopbackPort::answersHttp);
    // Same port as the fake server but another address, so requests meant for the typed host are
    // counted apart from the opening ping.
    QVERIFY(second.listen(kSecondServerIp, m_session->server.port()));
    // The switch takes its first position from storage, so this has to be written before load().
    m_session->storage.setBool(u"serverUseHttps"_s, useHttps);
    QVERIFY(load());
    QTRY_VERIFY(!pings().isEmpty());
    // With HTTPS off this holds the fake server's pair; with HTTPS on the opening ping fails on
    // the plain port and the list is empty.
    const QStringList reportedBefore = configs();

    typeAddress(scheme + address(kSecondServerIp));

    // Waits for both: the quiet period must be over and a result must stand, or the checks below
    // would look at a state in between.
    QTRY_VERIFY(state()->pingState() != ServerConfigWidgetState::NotTested && !state()->isTyping());
    QTRY_COMPARE(second.requestCount(), answered ? 1 : 0);
    QCOMPARE(state()->useHttps(), useHttps);
    QCOMPARE(named("httpsSwitch")->property("checked").toBool(), useHttps);
    if (answered) {
        QTRY_COMPARE(configs(), reportedBefore + QStringList{address(kSecondServerIp) + u"|false"_s});
    } else {
        QTRY_COMPARE(state()->pingText(), u"连接失败"_s);
        QCOMPARE(configs(), reportedBefore);
    }
    // The field keeps what the user typed.
    QCOMPARE(state()->hostText(), scheme + address(kSecondServerIp));
}

void TestServerConfigWidget::anEmptyFieldPingsNothingAndShowsConnectionFailed()
{
    QVERIFY(load());
    QTRY_COMPARE(state()->pingState(), ServerConfigWidgetState::Reachable);
    const int before = serverPings();
    const qsizetype results = pings().size();

    // Blanks only, to show that the address is trimmed before it is judged empty.
    typeAddress(u"   "_s);

    QTRY_COMPARE(state()->pingText(), u"连接失败"_s);
    QTRY_VERIFY(pings().size() > results);
    // The page is told of the failure by a null in place of the milliseconds.
    QVERIFY(pings().constLast().isNull());
    QVERIFY(named("pingStatus")->isVisible());
    // A QVariant holding nullptr becomes null in QML, whereas an invalid QVariant would arrive
    // there as undefined.
    QCOMPARE(state()->pingResultValue(), QVariant::fromValue(nullptr));
    QCOMPARE(serverPings(), before);
    // Without an address the 3 s cycle rests: no wake-up to report the same failure.
    QVERIFY(!state()->isPingTimerActive());
}

void TestServerConfigWidget::flippingTheSwitchPingsWithTheOtherScheme()
{
    // With an hour between cycles, every ping after the opening one is caused by the switch.
    QVERIFY(load({.pingInterval = 1h, .typingQuietPeriod = kWidgetQuietPeriod, .countdownStep = 1s}));
    QTRY_COMPARE(state()->pingState(), ServerConfigWidgetState::Reachable);

    click(named("httpsSwitch"));

    // Checked without waiting: the setting changes within the click, only the ping takes time.
    QVERIFY(state()->useHttps());
    // HTTPS to a plain port: no answer.
    QTRY_COMPARE(state()->pingText(), u"连接失败"_s);
    QCOMPARE(configs(), QStringList{m_session->server.host() + u"|false"_s});
    click(named("httpsSwitch"));
    QVERIFY(!state()->useHttps());
    QTRY_COMPARE(state()->pingState(), ServerConfigWidgetState::Reachable);
    // The opening ping and the one after switching back. The HTTPS attempt between them never
    // became a request the server could record.
    QCOMPARE(serverPings(), 2);
}

void TestServerConfigWidget::aLateAnswerReportsThePairItTested()
{
    // Leaves 300 ms in which to flip the switch while the answer is out. It must be in place
    // before load(), because the first ping goes out at once.
    m_session->server.on(u"GET"_s, u"debug/ping"_s, FakeResponse{.delay = 300ms});
    QVERIFY(load({.pingInterval = 1h, .typingQuietPeriod = kWidgetQuietPeriod, .countdownStep = 1s}));
    // Makes sure the request has reached the server, so the click below really falls between
    // question and answer.
    QTRY_COMPARE(serverPings(), 1);

    // HTTPS goes on while the plain-HTTP ping is still out.
    click(named("httpsSwitch"));
    QVERIFY(state()->useHttps());

    // The answer proves plain HTTP, not the switch's new setting.
    QTRY_COMPARE(configs(), QStringList{m_session->server.host() + u"|false"_s});
    // The shown text follows the later HTTPS ping, which fails; the late answer to the old pair
    // does not leave the editor reading as connected.
    QTRY_COMPARE(state()->pingText(), u"连接失败"_s);
    QCOMPARE(configs(), QStringList{m_session->server.host() + u"|false"_s});
}

void TestServerConfigWidget::aScanFindingNothingSaysWhatItScanned_data()
{
    QTest::addColumn<QList<NetworkInterfaceEntry>>("interfaces");
    QTest::addColumn<QString>("message");

    // Without an interface there is no range to scan, so the message asks for manual input and
    // names no addresses.
    QTest::newRow("no LAN address") << QList<NetworkInterfaceEntry>{} << u"无法自动扫描，请手动输入服务器地址"_s;
    QTest::newRow("nothing on the network")
        << QList<NetworkInterfaceEntry>{FakeNetworkInterfaces::entry(u"Ethernet"_s, {u"127.0.9.7"_s})}
        << u"未发现可用的局域网服务器（已扫描 127.0.9.1-254）"_s;
}

void TestServerConfigWidget::aScanFindingNothingSaysWhatItScanned()
{
    QFETCH(QList<NetworkInterfaceEntry>, interfaces);
    QFETCH(QString, message);

    m_network->list = interfaces;
    QVERIFY(load());
    // Lets the opening ping finish, so that the scan starts from a settled editor.
    QTRY_VERIFY(!pings().isEmpty());
    const QString before = state()->hostText();

    click(named("scanButton"));

    QTRY_COMPARE(snackBarText(), message);
    QVERIFY(!state()->isScanning());
    QCOMPARE(state()->scanButtonText(), u"扫描局域网服务器"_s);
    // A scan without a result must leave the user's address alone.
    QCOMPARE(state()->hostText(), before);
}

void TestServerConfigWidget::aScanFindingOneServerFillsItIn()
{
    // An address that refuses, with HTTPS on: the scan replaces both.
    m_session->storage.setString(u"serverHost"_s, u"127.0.0.1:%1"_s.arg(FakeBrevantServer::refusedPort()));
    m_session->storage.setBool(u"serverUseHttps"_s, true);
    QVERIFY(load());
    QTRY_COMPARE(state()->pingText(), u"连接失败"_s);

    click(named("scanButton"));

    QTRY_COMPARE(snackBarText(), u"发现服务器: "_s + address(kFakeServerIp));
    QCOMPARE(state()->hostText(), address(kFakeServerIp));
    // The scan turns HTTPS off along with filling in the address, as the server it found answers
    // plain HTTP.
    QVERIFY(!state()->useHttps());
    QTRY_COMPARE(state()->pingState(), ServerConfigWidgetState::Reachable);
    // One entry only: the refused address from storage never worked and so was never reported.
    QCOMPARE(configs(), QStringList{address(kFakeServerIp) + u"|false"_s});
    QVERIFY(!state()->isScanning());
}

void TestServerConfigWidget::aScanFindingTwoServersOffersThemInASheet_data()
{
    QTest::addColumn<bool>("choose");

    QTest::newRow("choosing one fills it in") << true;
    QTest::newRow("dismissing the sheet changes nothing") << false;
}

void TestServerConfigWidget::aScanFindingTwoServersOffersThemInASheet()
{
    QFETCH(bool, choose);

    LoopbackPort second(LoopbackPort::answersHttp);
    QVERIFY(second.listen(kSecondServerIp, m_session->server.port()));
    // Makes the second address connect after the first, which fixes the order in which the two are
    // found and which the list comparison below depends on.
    m_network->connectAfter(kSecondServerIp, kFakeServerIp);
    QVERIFY(load());
    QTRY_VERIFY(!pings().isEmpty());

    click(named("scanButton"));

    // Waits for the row of the address that connects last; once it is there, both have been found.
    QTRY_VERIFY(item(address(kSecondServerIp)));
    QCOMPARE(state()->offeredServers(), (QStringList{address(kFakeServerIp), address(kSecondServerIp)}));
    QVERIFY(item(address(kFakeServerIp)));
    QCOMPARE(named("sheetTitle")->property("text").toString(), u"选择服务器"_s);
    // The scan is over; the sheet stays.
    QTRY_VERIFY(!state()->isScanning());
    QVERIFY(item(address(kSecondServerIp)));
    // The scan has already sent requests to this server, so the editor's own ping can only be
    // recognised as an increase over this count.
    const int secondPingsBefore = second.requestCount();

    if (choose) {
        // The sheet's rows are placed on the frame after they are made.
        QTRY_VERIFY(liesOnTop(item(address(kSecondServerIp))));
        click(item(address(kSecondServerIp)));
        QTRY_COMPARE(snackBarText(), u"已选择: "_s + address(kSecondServerIp));
        QCOMPARE(state()->hostText(), address(kSecondServerIp));
        QTRY_VERIFY(second.requestCount() > secondPingsBefore);
        QTRY_VERIFY(configs().contains(address(kSecondServerIp) + u"|false"_s));
    } else {
        QQuickItem *barrier = named("barrier");
        // Hits the barrier near its corner, not in the middle as click() would, where the sheet
        // could lie.
        QTest::mouseClick(m_scene.window(), Qt::LeftButton, {}, barrier->mapToScene(QPointF(20, 20)).toPoint());
        QTRY_VERIFY(!item(address(kSecondServerIp)));
        QCOMPARE(state()->hostText(), m_session->server.host());
        // A message from the scan may still be showing, so only the text for a chosen server is
        // ruled out.
        QVERIFY(!snackBarText().startsWith(u"已选择"_s));
    }
    QTRY_VERIFY(!item(address(kFakeServerIp)));
}

void TestServerConfigWidget::theScanButtonCountsDown()
{
    // Keeps one connection pending, so the scan cannot end before the countdown has reached 0.
    m_network->hold(kFakeServerIp);
    QVERIFY(load());
    QStringList texts;
    // Milliseconds at each text change, appended together with the text. The eleventh entry, index
    // 10, must come at least 10 * 40 * 9 / 10 = 360 ms after the first.
    QList<qint64> ticks;
    QElapsedTimer clock;
    clock.start();
    // Connected before the click, because the first text, with 10 s, is already set while the
    // click is handled.
    connect(state(), &ServerConfigWidgetState::scanButtonTextChanged, this, [&] {
        texts.append(state()->scanButtonText());
        ticks.append(clock.elapsed());
    });

    click(named("scanButton"));

    QCOMPARE(texts.constFirst(), u"扫描中 (10 s)..."_s);
    QCOMPARE(named("scanButton")->property("text").toString(), texts.constLast());
    QVERIFY(!named("scanButton")->isEnabled());
    QCOMPARE(snackBarText(), u"正在扫描局域网服务器..."_s);
    QTRY_COMPARE(texts.constLast(), u"扫描中 (0 s)..."_s);
    // It stays at 0 while the scan goes on.
    QTest::qWait(int(kWidgetCountdownStep.count() * 3));
    QCOMPARE(texts.constLast(), u"扫描中 (0 s)..."_s);
    QStringList expected;
    for (int seconds = 10; seconds >= 0; --seconds)
        expected.append(u"扫描中 (%1 s)..."_s.arg(seconds));
    // Eleven texts from 10 to 0 in one exact comparison, so a skipped, repeated or negative second
    // would fail, as would another change during the extra wait.
    QCOMPARE(texts, expected);
    // Once a step, never faster (measured from the start, so one late tick does not count twice).
    for (qsizetype i = 1; i < ticks.size(); ++i)
        QVERIFY2(ticks.at(i) - ticks.constFirst() >= i * kWidgetCountdownStep.count() * 9 / 10,
                 qPrintable(u"tick %1 after %2 ms"_s.arg(i).arg(ticks.at(i) - ticks.constFirst())));

    // Lets the held connection go on, and with it the scan comes to its end.
    m_network->release();
    QTRY_COMPARE(named("scanButton")->property("text").toString(), u"扫描局域网服务器"_s);
    QVERIFY(named("scanButton")->isEnabled());
    // Back at its start value, so that the next scan counts from the top again.
    QCOMPARE(state()->scanCountdown(), ServerConfigWidgetState::kScanCountdownStart);
}

void TestServerConfigWidget::disposalStopsThePingsAndClearsTheSnackBar_data()
{
    QTest::addColumn<bool>("duringScan");

    QTest::newRow("after a scan") << false;
    QTest::newRow("while a scan is under way: it ends silently") << true;
}

void TestServerConfigWidget::disposalStopsThePingsAndClearsTheSnackBar()
{
    QFETCH(bool, duringScan);

    // A held connection keeps the scan running past the disposal; an empty interface list ends it
    // at once with a message. Either way a snack bar is up when the editor goes.
    if (duringScan)
        m_network->hold(kFakeServerIp);
    else
        m_network->list.clear();
    QVERIFY(load());
    QTRY_VERIFY(!pings().isEmpty());
    // Counted before the scan, so that the ping that follows a finished scan can be waited for.
    const qsizetype results = pings().size();
    click(named("scanButton"));
    QTRY_VERIFY(!snackBarText().isEmpty());
    // A scan that ended pings the address it left.
    if (!duringScan) QTRY_VERIFY(pings().size() > results);

    // Deactivating the Loader disposes of the widget while the window, the navigator and the
    // services live on.
    m_scene.window()->property("editorLoader").value<QQuickItem *>()->setProperty("active", false);

    QVERIFY(!state());
    // Gone with the next frame, long before its 2 s are up.
    QTRY_VERIFY_WITH_TIMEOUT(!SnackBarQueue::instance().current(), 1000);
    // A ping sent just before reaches the server all the same.
    QTest::qWait(100);
    // The baseline for what follows, taken once any ping already under way has had time to land.
    const int pingsAfter = serverPings();
    m_network->release();
    QTRY_COMPARE(m_network->inFlight(), 0);
    // Two full cycles, 600 ms, in which a ping timer that had survived would show itself.
    QTest::qWait(int(kWidgetPingInterval.count() * 2));
    // A scan left running still verifies its one candidate; the editor itself pings no more.
    QCOMPARE(serverPings(), pingsAfter + (duringScan ? 1 : 0));
    // The scan that ended after the disposal must not raise a message of its own either.
    QVERIFY(!SnackBarQueue::instance().current());
}

BREVANT_TEST_MAIN(TestServerConfigWidget)

#include "tst_server_config_widget.moc"
