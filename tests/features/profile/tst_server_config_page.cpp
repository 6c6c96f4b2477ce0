/*
 * Runs the server address page inside the root view, over the sign-in page, against a fake server
 * on loopback. init() builds the session, the network scanner and the services that the page's
 * state object takes from a process-wide source; openPage() then loads the view and pushes the
 * route. Lookups go through page(), which answers null unless this route is on top, so the same
 * call finds the editor while it is open and shows that it has closed. The tests type an address
 * and compare the REST client, the stored preference and the route list.
 */
#include "auth_session_fixture.h"
#include "call_fixture.h"
#include "core/api/api_service_qml.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "core/utils/network_scanner.h"
#include "fake_network_interfaces.h"
#include "loopback_port.h"
#include "qml_scene.h"
#include "root_view_fixture.h"
#include "shared/utils/snack_bar_queue.h"
#include "shared/widgets/server_config_widget_state.h"
#include "test_registry.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Differs from the session server's address, so a second listener can use the same port number.
const auto kOtherServerIp = u"127.0.0.20"_s;
}

// The "/server-config" page in the root view: opened through the route
// table, it applies a working address through the REST client as soon as it
// answers, and "保存" closes it whether or not the address works.
class TestServerConfigPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensFromTheRouteTable();
    void addressesReachTheRestClient_data();
    void addressesReachTheRestClient();

private:
    bool openPage();
    // The page on top of the root navigator: the sign-in page below has a server view of its own.
    QQuickItem *page() const;
    QQuickItem *named(const char *name) const;
    ServerConfigWidgetState *editorState() const;
    void click(QQuickItem *item) const;

    std::unique_ptr<AuthSessionFixture> m_fixture;
    std::unique_ptr<RootViewFixture> m_root;
    std::shared_ptr<FakeNetworkInterfaces> m_network;
    std::unique_ptr<NetworkScanner> m_scanner;
};

void TestServerConfigPage::init()
{
    m_fixture = std::make_unique<AuthSessionFixture>();
    QVERIFY(m_fixture->start());
    SessionFixture &session = m_fixture->session;
    // Registered before the page is opened, because the page pings the stored address as soon as
    // it appears.
    session.server.on(u"GET"_s, u"debug/ping"_s, FakeResponse{});
    m_network = std::make_shared<FakeNetworkInterfaces>();
    m_scanner =
        std::make_unique<NetworkScanner>(session.api, m_network, NetworkScannerTimings{.port = session.server.port()});
    // The source is a function that reads m_fixture and m_scanner when it is called, so it must be
    // removed before either is destroyed. The short intervals keep the waits in the tests brief.
    ServerConfigWidgetState::setServicesSource([this] {
        return ServerConfigServices{
            .api = &m_fixture->session.api,
            .scanner = m_scanner.get(),
            .timings = {.pingInterval = 300ms, .typingQuietPeriod = 100ms, .countdownStep = 1s}};
    });
    ApiServiceQml::instance().setApiService(&session.api);
}

void TestServerConfigPage::cleanup()
{
    // Teardown runs from user to used: first the view, then the process-wide hooks and queued
    // messages that would outlast this test, then the scanner built on the session's API object,
    // and the session last.
    m_root.reset();
    ServerConfigWidgetState::setServicesSource({});
    ApiServiceQml::instance().setApiService(nullptr);
    SnackBarQueue::instance().clear();
    m_scanner.reset();
    m_network.reset();
    m_fixture.reset();
}

bool TestServerConfigPage::openPage()
{
    m_root = std::make_unique<RootViewFixture>(*m_fixture);
    // Signed out: the page opens over the sign-in page.
    if (!m_root->loadToSignInPage()) return false;
    NavigatorState *root = m_root->rootNavigator();
    // Takes the route's result in an empty handler instead of waiting for it, since the push
    // doesn't finish until the page closes.
    QCoro::connect(root->pushNamed(AppRoutes::serverConfig()), this, [](const QVariant &) {});
    return QTest::qWaitFor([&] { return editorState() && root->topRouteName() == AppRoutes::serverConfig(); }) &&
           m_root->waitUntilIdle();
}

QQuickItem *TestServerConfigPage::page() const
{
    NavigatorState *root = m_root->rootNavigator();
    // The top page has index depth - 1: with the editor over the sign-in page the depth is 2 and
    // the index 1. Any other route on top gives null.
    return root && root->topRouteName() == AppRoutes::serverConfig() ? root->pageAt(root->depth() - 1) : nullptr;
}

QQuickItem *TestServerConfigPage::named(const char *name) const
{
    QQuickItem *top = page();
    // Null when the page is not on top or has no item of that name, so callers that dereference
    // the result rely on the page being open.
    return top ? top->findChild<QQuickItem *>(QString::fromLatin1(name)) : nullptr;
}

ServerConfigWidgetState *TestServerConfigPage::editorState() const
{
    QQuickItem *top = page();
    return top ? top->findChild<ServerConfigWidgetState *>() : nullptr;
}

void TestServerConfigPage::click(QQuickItem *item) const
{
    // The item must not be null: its window and its centre, mapped to scene coordinates, decide
    // where the click lands.
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, item->mapToScene(item->boundingRect().center()).toPoint());
}

void TestServerConfigPage::opensFromTheRouteTable()
{
    QVERIFY(openPage());

    QCOMPARE(named("appBarTitle")->property("text").toString(), u"服务器配置"_s);
    QVERIFY(named("saveButton")->isVisible());
    QVERIFY(named("appBarBackButton"));
    // Filled from the stored address, and checked at once.
    QCOMPARE(editorState()->hostText(), m_fixture->session.server.host());
    QTRY_COMPARE(editorState()->pingState(), ServerConfigWidgetState::Reachable);
}

void TestServerConfigPage::addressesReachTheRestClient_data()
{
    QTest::addColumn<bool>("reachable");

    QTest::newRow("a working address is applied as it answers, before 保存") << true;
    QTest::newRow("an unreachable one is not applied; 保存 says so and still closes") << false;
}

void TestServerConfigPage::addressesReachTheRestClient()
{
    QFETCH(bool, reachable);

    SessionFixture &session = m_fixture->session;
    // Declared outside the branch so that, in the reachable row, it goes on answering the repeated
    // pings until the test ends.
    LoopbackPort other(LoopbackPort::answersHttp);
    const quint16 port = reachable ? session.server.port() : FakeBrevantServer::refusedPort();
    if (reachable) QVERIFY(other.listen(kOtherServerIp, port));
    const QString typed = u"http://%1:%2"_s.arg(kOtherServerIp).arg(port);
    const QString applied = u"%1:%2"_s.arg(kOtherServerIp).arg(port);
    QVERIFY(openPage());
    // This state belongs to the stored address. The later steps wait for the applied host or the
    // failure text instead, because Reachable already holds here.
    QTRY_COMPARE(editorState()->pingState(), ServerConfigWidgetState::Reachable);

    click(named("serverHostField"));
    QmlScene::replaceText(m_root->window(), typed);

    if (reachable) {
        // Applied without 保存: in the REST client and in the preferences, scheme removed.
        QTRY_COMPARE(session.api.host(), applied);
        // Read without a wait: the preference must already be written when the client reports the
        // new host.
        QCOMPARE(session.storage.getString(u"serverHost"_s), std::optional(applied));
        QCOMPARE(session.api.baseUrl(), u"http://%1/im/v1/"_s.arg(applied));
    } else {
        QTRY_COMPARE(editorState()->pingText(), u"连接失败"_s);
    }

    click(named("saveButton"));

    if (!reachable) {
        // Also read without a wait, so the message has to be queued by the time the click returns.
        QCOMPARE(SnackBarQueue::instance().current()->property("message").toString(), u"连接失败，请检查服务器配置"_s);
        QCOMPARE(session.api.host(), session.server.host());
        // Neither the client nor the preference may have taken the failed address.
        QCOMPARE(session.storage.getString(u"serverHost"_s), std::optional(session.server.host()));
    }
    // The page closes in both rows, leaving the sign-in route alone in the list.
    QTRY_COMPARE(m_root->routeNames(), QStringList{AppRoutes::login()});
    QTRY_VERIFY(!editorState());
    // Checked again after closing: leaving the page must neither undo an applied address nor apply
    // one that failed.
    QCOMPARE(session.api.host(), reachable ? applied : session.server.host());
}

BREVANT_TEST_MAIN(TestServerConfigPage)

#include "tst_server_config_page.moc"
