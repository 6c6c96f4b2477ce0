#include "app/home_page_controller.h"
#include "app/home_page_manager.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_key.h"
#include "core/navigation/navigator_state.h"
#include "core/navigation/root_stack.h"
#include "home_session_fixture.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "test_registry.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const auto kHomeUser = SessionFixture::liLei().objectId;

QJsonObject unreadConversation(const QString &id, int unread, bool muted)
{
    QJsonObject record = FakeChatRoutes::conversationRecord(id + u"_me"_s, id, QDateTime::currentDateTimeUtc());
    record.insert(u"unreadCount"_s, unread);
    record.insert(u"isMute"_s, muted);
    return record;
}
} // namespace

// The home page over a signed-in session on the fake server: the two
// layouts and the switch between them, the divider, the tab taps, the
// badges, the returns to the foreground and the tab bar's offset.
class TestHomePage : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void bottomOffset_data();
    void bottomOffset();
    void aSquareWindowIsNarrow();
    void resizingSwitchesLayoutsAndEmptiesTheNavigators();
    void dividerKeepsTheListWithinItsBounds();
    void tabTapPopsTheDetailPanel();
    void badges();
    void resumesReloadAtMostEvery180Seconds();
    void messagesTitleShowsTheConnectionAndRetries();
    void multiDeviceHint();
    void narrowTabPagesKeepClearOfTheTabBar();

private:
    // Signs in, pushes "/home" and waits until its controller is on screen.
    HomePageController *openHome(QSize windowSize = QSize(800, 600));
    NavigatorState *detailNavigator() const;

    static constexpr int kOpenTimeoutMs = 15000;

    std::unique_ptr<HomeSessionFixture> m_f;
    QPointer<HomePageController> m_home;
};

void TestHomePage::cleanup()
{
    m_f.reset();
    HomePageController::setManagerFactoryForTesting({});
}

HomePageController *TestHomePage::openHome(QSize windowSize)
{
    m_f = std::make_unique<HomeSessionFixture>();
    if (!m_f->start()) return nullptr;
    m_f->scene.window()->resize(windowSize);
    m_f->signIn();
    m_f->useManagerForHomePages();
    // As after the splash page: the home page alone on the root navigator.
    if (!replaceRootStack(u"/home"_s, {}, m_f->scene.window())) return nullptr;
    // The first opening in a process compiles the page; with other tests
    // beside it on a busy machine that can take longer than the usual 5 s.
    if (!QTest::qWaitFor(
            [&] {
                return m_f->routeNames() == QStringList{u"/home"_s} &&
                       m_f->homePage()->findChild<HomePageController *>();
            },
            kOpenTimeoutMs))
        return nullptr;
    m_home = m_f->homePage()->findChild<HomePageController *>();
    // The session start has connected the socket.
    if (!QTest::qWaitFor([&] { return m_f->transport->isConnected(); }, kOpenTimeoutMs)) return nullptr;
    return m_home;
}

NavigatorState *TestHomePage::detailNavigator() const
{
    return m_home ? m_home->detailNavigatorKey()->currentState() : nullptr;
}

void TestHomePage::bottomOffset_data()
{
    QTest::addColumn<qreal>("inset");
    QTest::addColumn<qreal>("offset");
    QTest::newRow("no inset") << 0.0 << 0.0;
    QTest::newRow("an inset of 10 clamps to 0") << 10.0 << 0.0;
    QTest::newRow("an inset of 30") << 30.0 << 18.0;
}

void TestHomePage::bottomOffset()
{
    QFETCH(qreal, inset);
    QFETCH(qreal, offset);
    QCOMPARE(HomePageController::bottomOffset(inset), offset);
}

void TestHomePage::aSquareWindowIsNarrow()
{
    HomePageController *home = openHome(QSize(600, 600));
    QVERIFY(home);
    QVERIFY(!home->landscape());
    QTest::qWait(50);
    QVERIFY(!home->wideLayoutActive());
    QCOMPARE(CustomNavigator::navigatorKeyDesktop(), nullptr);
    QVERIFY(itemNamed(m_f->homePage(), u"tabBar"_s));
    QVERIFY(!itemNamed(m_f->homePage(), u"rail"_s));
}

// Narrow to wide closes what was opened over the home page and sends later
// pages to the detail panel; wide to narrow discards the panel and its pages.
void TestHomePage::resizingSwitchesLayoutsAndEmptiesTheNavigators()
{
    HomePageController *home = openHome(QSize(600, 700));
    QVERIFY(home);
    QCoro::connect(CustomNavigator::of().pushNamed(u"/chat"_s), home, [](const QVariant &) {});
    QTRY_COMPARE(m_f->rootNavigator()->topRouteName(), u"/chat"_s);

    m_f->scene.window()->resize(900, 600);
    QTRY_VERIFY(home->wideLayoutActive());
    QCOMPARE(CustomNavigator::navigatorKeyDesktop(), home->detailNavigatorKey());
    QTRY_COMPARE(m_f->rootNavigator()->topRouteName(), u"/home"_s);
    QVERIFY(itemNamed(m_f->homePage(), u"rail"_s));

    QCoro::connect(CustomNavigator::of().pushNamed(u"/chat"_s), home, [](const QVariant &) {});
    QTRY_COMPARE(detailNavigator()->topRouteName(), u"/chat"_s);
    QCOMPARE(m_f->rootNavigator()->topRouteName(), u"/home"_s);

    m_f->scene.window()->resize(600, 900);
    QTRY_VERIFY(!home->wideLayoutActive());
    QCOMPARE(CustomNavigator::navigatorKeyDesktop(), nullptr);
    QTRY_VERIFY(!detailNavigator());
    QCOMPARE(m_f->rootNavigator()->topRouteName(), u"/home"_s);
}

void TestHomePage::dividerKeepsTheListWithinItsBounds()
{
    HomePageController *home = openHome();
    QVERIFY(home);
    QCOMPARE(home->listPanelWidth(), 250.0);
    home->dragDivider(100);
    QCOMPARE(home->listPanelWidth(), 350.0);
    home->dragDivider(1000);
    QCOMPARE(home->listPanelWidth(), 600.0);
    home->dragDivider(-1000);
    QCOMPARE(home->listPanelWidth(), 200.0);
    QQuickItem *panel = itemNamed(m_f->homePage(), u"listPanel"_s);
    QVERIFY(panel);
    QCOMPARE(panel->width(), 200.0);
}

// A tap, also on the tab already selected, takes the detail panel back to its blank page.
void TestHomePage::tabTapPopsTheDetailPanel()
{
    HomePageController *home = openHome();
    QVERIFY(home);
    QTRY_VERIFY(home->wideLayoutActive());
    QCoro::connect(CustomNavigator::of().pushNamed(u"/chat"_s), home, [](const QVariant &) {});
    QTRY_COMPARE(detailNavigator()->topRouteName(), u"/chat"_s);

    home->onNavTap(0);
    QCOMPARE(home->selectedTab(), 0);
    QCOMPARE(routeNames(detailNavigator()), QStringList{u"/"_s});

    home->onNavTap(3);
    QCOMPARE(home->selectedTab(), 3);
}

// The messages badge counts what is unread outside muted conversations;
// the contacts badge the pending requests addressed to this user.
void TestHomePage::badges()
{
    HomePageController *home = openHome();
    QVERIFY(home);
    m_f->chatRoutes.addConversation(unreadConversation(u"g-open"_s, 100, false));
    m_f->chatRoutes.addConversation(unreadConversation(u"g-muted"_s, 7, true));
    m_f->contactRoutes.addFriendRequest(FakeContactRoutes::friendRequestRecord(
        u"r-in"_s, u"u-other"_s, kHomeUser, u"pending"_s, u"2026-03-04T05:06:07.089Z"_s));
    m_f->contactRoutes.addFriendRequest(FakeContactRoutes::friendRequestRecord(
        u"r-out"_s, kHomeUser, u"u-other"_s, u"pending"_s, u"2026-03-04T05:06:07.089Z"_s));
    runTask(m_f->chat->loadConversations());
    runTask(m_f->contacts->loadFriendApplies());

    QTRY_COMPARE(home->unreadMessageCount(), 100);
    QTRY_COMPARE(home->unreadFriendRequestCount(), 1);
    QQuickItem *badge = itemNamed(m_f->homePage(), u"badge0"_s);
    QVERIFY(badge);
    QQuickItem *text = itemNamed(badge, u"countBadgeText"_s);
    QVERIFY(text);
    QTRY_COMPARE(text->property("text").toString(), u"99+"_s);
}

// Every return to the foreground looks for missed calls and devices; the
// data reload runs on the first and then at most once in 180 s.
void TestHomePage::resumesReloadAtMostEvery180Seconds()
{
    HomePageController *home = openHome();
    QVERIFY(home);
    QTRY_VERIFY(m_f->server.requestsTo(u"message/pendingCalls"_s).size() >= 1);
    QTest::qWait(100);
    m_f->server.clearRequests();

    // The first return reloads, with the profile.
    home->handleApplicationStateChanged(Qt::ApplicationInactive);
    home->handleApplicationStateChanged(Qt::ApplicationActive);
    QTRY_COMPARE(m_f->server.requestsTo(u"user/profile"_s).size(), 1);
    QTRY_VERIFY(m_f->server.requestsTo(u"message/pendingCalls"_s).size() >= 1);
    QTRY_VERIFY(m_f->server.requestsTo(u"user/deviceList"_s).size() >= 1);
    QTest::qWait(200);
    m_f->server.clearRequests();

    // The second, within 180 s, only looks for calls and devices.
    home->handleApplicationStateChanged(Qt::ApplicationInactive);
    home->handleApplicationStateChanged(Qt::ApplicationActive);
    QTRY_COMPARE(m_f->server.requestsTo(u"message/pendingCalls"_s).size(), 1);
    QTRY_COMPARE(m_f->server.requestsTo(u"user/deviceList"_s).size(), 1);
    QTest::qWait(200);
    QCOMPARE(m_f->server.requestsTo(u"user/profile"_s).size(), 0);
    QCOMPARE(m_f->server.requestsTo(u"conversation/list"_s).size(), 0);
}

// The messages tab's title follows the transport; while not connected a
// tap on it connects again.
void TestHomePage::messagesTitleShowsTheConnectionAndRetries()
{
    HomePageController *home = openHome();
    QVERIFY(home);
    QVERIFY(m_f->transport->isConnected());
    QQuickItem *title = nullptr;
    QTRY_VERIFY(title = itemNamed(m_f->homePage(), u"connectionStatusIndicator"_s));
    QTRY_COMPARE(title->property("text").toString(), u"消息"_s);

    runTask(m_f->transport->disconnect());
    QTRY_COMPARE(title->property("text").toString(), u"连接中..."_s);
    const int sockets = int(m_f->endpoint.handshakes().size());

    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {},
                      title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(m_f->transport->isConnected(), kOpenTimeoutMs);
    QCOMPARE(int(m_f->endpoint.handshakes().size()), sockets + 1);
    QTRY_COMPARE(title->property("text").toString(), u"消息"_s);

    // Connected, the title is only a title.
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {},
                      title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint());
    QTest::qWait(100);
    QCOMPARE(int(m_f->endpoint.handshakes().size()), sockets + 1);
}

// A second signed-in device shows the hint with the count; one does not.
void TestHomePage::multiDeviceHint()
{
    HomePageController *home = openHome();
    QVERIFY(home);
    QQuickItem *hint = nullptr;
    QTRY_VERIFY(hint = itemNamed(m_f->homePage(), u"multiDeviceHint"_s));
    QTRY_COMPARE(m_f->devices->deviceCount(), 1);
    QVERIFY(!hint->isVisible());

    m_f->session.session.routes.addDevice(
        kHomeUser,
        {{u"objectId"_s, u"phone-1"_s}, {u"userId"_s, kHomeUser}, {u"deviceName"_s, u"手机"_s}, {u"online"_s, true}});
    runTask(m_f->devices->loadDevices());
    QTRY_VERIFY(hint->isVisible());
    QQuickItem *text = itemNamed(hint, u"multiDeviceHintText"_s);
    QVERIFY(text);
    QCOMPARE(text->property("text").toString(), u"2 台设备已登录"_s);
}

// In the narrow layout the tab's page ends 64 + 8 above the bar's offset;
// the wide layout's list panel needs no such room.
void TestHomePage::narrowTabPagesKeepClearOfTheTabBar()
{
    HomePageController *home = openHome(QSize(600, 700));
    QVERIFY(home);
    QQuickItem *tabPage = nullptr;
    QTRY_VERIFY((tabPage = itemNamed(m_f->homePage(), u"tabPage"_s)) && tabPage->property("item").value<QObject *>());
    QCOMPARE(tabPage->property("item").value<QObject *>()->property("bottomPadding").toReal(), 72.0);

    m_f->scene.window()->resize(900, 600);
    QQuickItem *listPanel = nullptr;
    QTRY_VERIFY((listPanel = itemNamed(m_f->homePage(), u"listPanel"_s)) &&
                listPanel->property("item").value<QObject *>());
    QCOMPARE(listPanel->property("item").value<QObject *>()->property("bottomPadding").toReal(), 0.0);
}

BREVANT_TEST_MAIN(TestHomePage)
#include "tst_home_page.moc"
