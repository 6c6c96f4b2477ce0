/*
 * Runs the announcement page in a real window against a fake server, from the click down to the
 * request and back to the drawn card. Each test fills the server's feed first, then pushes the
 * page with openPage() and works through its controller or its named items. Results are checked in
 * several places that must agree: the controller, the items on screen, the requests the server
 * counted and the unread count shared through the announcement provider. Delays and failures are
 * switched on at the server, mostly after the first page is in, so that they hit just the request
 * under test.
 */
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/services/unified_message_router.h"
#include "fake_server_frames.h"
#include "features/office/announcement_list_controller.h"
#include "features/office/announcement_list_model.h"
#include "features/office/announcement_provider.h"
#include "home_session_fixture.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QDir>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString kFeedPath = QString::fromLatin1(FakeOfficeRoutes::kAnnouncementFeedPath);
const QString kReadPath = QString::fromLatin1(FakeOfficeRoutes::kAnnouncementReadPath);

// A minute in the past, so the newest record is not dated ahead of the clock that the page
// compares it with.
QDateTime listNewest()
{
    return QDateTime::currentDateTimeUtc().addSecs(-60);
}
} // namespace

// The announcement list pushed over the fake server: its pages, its two
// tabs, the read mark kept in step with the shared count, the reload on a
// pushed "announcementPublished" frame while it stands, and its failures.
class TestAnnouncementListPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pagesOfTwenty_data();
    void pagesOfTwenty();
    void unreadTab();
    void emptyTabs_data();
    void emptyTabs();
    void markRead_data();
    void markRead();
    void failedMarkLeavesTheCardUnread();
    void openingAnUnreadOneHidesItOnReturn();
    void tabChosenWhileTheNextPageLoadsDropsThatPage();
    void pushedFrameReloadsWhileShown();
    void failedLoadShowsTheErrorView();
    void failedNextPageKeepsTheRows();
    void screenForLookingAt();

private:
    // Pushes the page; its controller once it stands.
    AnnouncementListController *openPage();
    void closePage();
    // Searches from the window's content item, so it also finds items of a page pushed on top,
    // such as the detail text. The result can be null while a view has not yet created its card.
    QQuickItem *named(const QString &name) const { return itemNamed(m_f->scene.window()->contentItem(), name); }
    void click(QQuickItem *item);
    int feedRequests() const { return int(m_f->server.requestsTo(kFeedPath).size()); }
    QStringList shownIds() const;

    QTemporaryDir m_settingsDir;
    std::unique_ptr<HomeSessionFixture> m_f;
    std::unique_ptr<SnackBarRecorder> m_snacks;
    // Guarded pointers: they turn null when the page is destroyed, which is how closePage() knows
    // that it has gone.
    QPointer<QQuickItem> m_page;
    QPointer<AnnouncementListController> m_controller;
};

void TestAnnouncementListPage::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_announcement_list_page"_s);
}

// Runs before each test and each data row, so request counts start at zero and no announcement is
// left over from another row.
void TestAnnouncementListPage::init()
{
    m_f = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_f->start());
    const auto issued = m_f->signIn();
    // The facade gets the session before the transport connects with the same token. The
    // connection is needed for the pushed frames.
    runTask(m_f->facade->initialize(issued.session.token, QString(), issued.session.userId, issued.session.userId));
    runTask(m_f->transport->connect(issued.session.token, issued.session.userId));
    QVERIFY(m_f->transport->isConnected());
    m_snacks = std::make_unique<SnackBarRecorder>(m_f->scene.window());
}

void TestAnnouncementListPage::cleanup()
{
    // The recorder watches the fixture's window, so it has to go before the fixture does.
    m_snacks.reset();
    m_f.reset();
}

// Returns null if the page does not stand within five seconds, so callers check the result before
// using it. The first load may still be running on return.
AnnouncementListController *TestAnnouncementListPage::openPage()
{
    NavigatorState *navigator = m_f->rootNavigator();
    const int depth = navigator->depth();
    // The push is not waited for and its result is ignored; the depth of the stack tells when the
    // page is there.
    QCoro::connect(CustomNavigator::of().push(QVariant(AnnouncementListController::pageUrl())), this,
                   [](const QVariant &) {});
    if (!QTest::qWaitFor([&] { return navigator->depth() == depth + 1; }, 5000)) return nullptr;
    // Waits for the push transition to end, as a click during it could miss an item that is still
    // moving.
    if (!QTest::qWaitFor([&] { return !navigator->stackView()->property("busy").toBool(); }, 5000)) return nullptr;
    m_page = navigator->pageAt(navigator->depth() - 1);
    m_controller = m_page ? m_page->findChild<AnnouncementListController *>(u"announcementListController"_s) : nullptr;
    return m_controller;
}

void TestAnnouncementListPage::closePage()
{
    CustomNavigator::of().pop();
    QTRY_VERIFY(!m_page);
}

void TestAnnouncementListPage::click(QQuickItem *item)
{
    QVERIFY(item);
    QVERIFY(item->isVisible());
    // The click goes to the window at the item's centre in scene coordinates, so an item lying on
    // top would receive it, as with a real mouse.
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// The ids in model order, which shows both what the list holds and how it is sorted. Needs a page
// that is still open, since the controller is not checked.
QStringList TestAnnouncementListPage::shownIds() const
{
    QStringList ids;
    for (const AnnouncementItem &item : m_controller->items()->items())
        ids.append(item.objectId);
    return ids;
}

void TestAnnouncementListPage::pagesOfTwenty_data()
{
    QTest::addColumn<bool>("byScrolling");

    QTest::newRow("the footer button") << false;
    QTest::newRow("scrolled near the end") << true;
}

void TestAnnouncementListPage::pagesOfTwenty()
{
    QFETCH(bool, byScrolling);
    // 25 records make one full page of 20 and a rest of 5, so the second page is also the last.
    m_f->officeRoutes.addAnnouncements(25, listNewest());
    AnnouncementListController *controller = openPage();
    QVERIFY(controller);

    QTRY_VERIFY(!controller->loading());
    QCOMPARE(controller->items()->rowCount(), 20);
    // Comparing the whole list of requests also proves that opening the page asked for the feed
    // just once.
    QCOMPARE(m_f->officeRoutes.feedRequests(),
             (QList<QJsonObject>{{{u"page"_s, 1}, {u"pageSize"_s, 20}, {u"filter"_s, u"all"_s}}}));
    // The shared count follows the feed's unread total.
    QCOMPARE(m_f->announcements->unreadCount(), 25);
    QTRY_VERIFY(named(u"loadMoreButton"_s) && named(u"loadMoreButton"_s)->isVisible());
    QCOMPARE(named(u"unreadPillText"_s)->property("text").toString(), u"25"_s);

    if (byScrolling) {
        auto *list = qobject_cast<QQuickItem *>(named(u"announcementList"_s));
        // Moving the view to its end must trigger the next page by itself; no button is pressed in
        // this row.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
    } else {
        // The footer lies below the window: its button is pressed as assistive technology would.
        QVERIFY(QMetaObject::invokeMethod(named(u"loadMoreButton"_s), "clicked"));
    }
    QTRY_COMPARE(controller->items()->rowCount(), 25);
    QCOMPARE(m_f->officeRoutes.feedRequests().value(1),
             (QJsonObject{{u"page"_s, 2}, {u"pageSize"_s, 20}, {u"filter"_s, u"all"_s}}));
    QCOMPARE(controller->page(), 2);
    // The second page is appended behind the first, so the oldest record stands last.
    QCOMPARE(shownIds().last(), u"a25"_s);
    // Five came: the end.
    QVERIFY(!controller->hasMore());
    QTRY_VERIFY(named(u"noMoreText"_s)->isVisible());
    QVERIFY(!named(u"loadMoreButton"_s)->isVisible());
    // Past the end nothing more is asked for.
    controller->loadMore();
    QCOMPARE(feedRequests(), 2);
}

void TestAnnouncementListPage::unreadTab()
{
    m_f->officeRoutes.addAnnouncements(5, listNewest());
    // Marked directly through the API before the page opens, so the page learns of it from the
    // feed: 5 records less 2 read leaves 3 unread.
    runTask(m_f->orgApi.markAnnouncementRead(u"a2"_s));
    runTask(m_f->orgApi.markAnnouncementRead(u"a4"_s));
    AnnouncementListController *controller = openPage();
    QVERIFY(controller);
    QTRY_VERIFY(!controller->loading());
    QCOMPARE(controller->unreadCount(), 3);

    click(named(u"unreadTab"_s));
    QCOMPARE(controller->tabIndex(), 1);
    QTRY_VERIFY(!controller->loading());
    // The filter is applied by the server: changing the tab sends a new request instead of sifting
    // the rows already loaded.
    QCOMPARE(m_f->officeRoutes.feedRequests().constLast().value("filter"_L1), QJsonValue(u"unread"_s));
    QCOMPARE(shownIds(), (QStringList{u"a1"_s, u"a3"_s, u"a5"_s}));
    QCOMPARE(named(u"unreadPillText"_s)->property("text").toString(), u"3"_s);
    // The tab shown again: nothing.
    click(named(u"unreadTab"_s));
    // One request for opening and one for the first change of tab; the second click on the same
    // tab added none.
    QCOMPARE(feedRequests(), 2);

    click(named(u"allTab"_s));
    // Going back loads the tab again, as its rows were replaced by those of the unread tab.
    QTRY_COMPARE(feedRequests(), 3);
    QTRY_COMPARE(controller->items()->rowCount(), 5);
}

void TestAnnouncementListPage::emptyTabs_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("message");

    QTest::newRow("all") << 0 << u"暂无公告"_s;
    QTest::newRow("unread") << 1 << u"暂无未读公告"_s;
}

void TestAnnouncementListPage::emptyTabs()
{
    QFETCH(int, tab);
    QFETCH(QString, message);
    AnnouncementListController *controller = openPage();
    QVERIFY(controller);
    // Called without waiting for the first load, so in the unread row the tab may change while
    // that load is still out.
    controller->selectTab(tab);
    QTRY_VERIFY(!controller->loading());

    QTRY_VERIFY(named(u"emptyState"_s) && named(u"emptyState"_s)->isVisible());
    QCOMPARE(named(u"emptyState"_s)->property("message").toString(), message);
    // With nothing unread the pill is hidden rather than showing a zero.
    QVERIFY(!named(u"unreadPill"_s)->isVisible());
}

void TestAnnouncementListPage::markRead_data()
{
    QTest::addColumn<int>("tab");

    QTest::newRow("all: the card turns read") << 0;
    QTest::newRow("unread: the card goes") << 1;
}

void TestAnnouncementListPage::markRead()
{
    QFETCH(int, tab);
    m_f->officeRoutes.addAnnouncements(3, listNewest());
    // Holds the answer back for 200 ms, leaving time to see the disabled button and the indicator
    // and to try a second mark.
    m_f->officeRoutes.setReadDelay(200ms);
    AnnouncementListController *controller = openPage();
    QVERIFY(controller);
    controller->selectTab(tab);
    QTRY_VERIFY(!controller->loading());
    QCOMPARE(m_f->announcements->unreadCount(), 3);
    // Created after the load, so changes of the count made by loading are not counted below.
    QSignalSpy shared(m_f->announcements.get(), &AnnouncementProvider::changed);

    QTRY_VERIFY(named(u"announcementCard_a2"_s));
    QQuickItem *button = itemNamed(named(u"announcementCard_a2"_s), u"markReadButton"_s);
    click(button);
    // A second press while the first is out sends nothing.
    QTRY_VERIFY(!button->isEnabled());
    QVERIFY(itemNamed(named(u"announcementCard_a2"_s), u"markingIndicator"_s)->isVisible());
    // Calls the controller directly, past the disabled button: it has to refuse an id whose mark
    // is still out by itself.
    controller->markRead(u"a2"_s);

    QTRY_COMPARE(controller->unreadCount(), 2);
    // A single request for two attempts, and the shared count announces its change once, from 3 to
    // 2.
    QCOMPARE(m_f->server.requestsTo(kReadPath).size(), 1);
    QCOMPARE(m_f->server.requestsTo(kReadPath).constLast().json(), QJsonValue(QJsonObject{{u"objectId"_s, u"a2"_s}}));
    QCOMPARE(m_f->announcements->unreadCount(), 2);
    QCOMPARE(shared.size(), 1);
    if (tab == 1) {
        QCOMPARE(shownIds(), (QStringList{u"a1"_s, u"a3"_s}));
        // The row leaves the model first and the view removes its card later, hence the wait.
        QTRY_VERIFY(!named(u"announcementCard_a2"_s));
    } else {
        QCOMPARE(shownIds(), (QStringList{u"a1"_s, u"a2"_s, u"a3"_s}));
        QQuickItem *card = named(u"announcementCard_a2"_s);
        QTRY_VERIFY(!itemNamed(card, u"markReadButton"_s)->isVisible());
        QVERIFY(!itemNamed(card, u"unreadDot"_s)->isVisible());
        QVERIFY(itemNamed(card, u"readText"_s)->property("text").toString().endsWith(u" 已读"_s));
    }
    QCOMPARE(named(u"unreadPillText"_s)->property("text").toString(), u"2"_s);
    // No reload behind it.
    QCOMPARE(feedRequests(), tab == 1 ? 2 : 1);
}

void TestAnnouncementListPage::failedMarkLeavesTheCardUnread()
{
    m_f->officeRoutes.addAnnouncements(2, listNewest());
    AnnouncementListController *controller = openPage();
    QVERIFY(controller);
    QTRY_VERIFY(!controller->loading());
    // Switched on after the list is loaded, so the mark fails and the page itself does not.
    m_f->officeRoutes.setAnnouncementsFailing(true);

    QTRY_VERIFY(named(u"announcementCard_a1"_s));
    click(itemNamed(named(u"announcementCard_a1"_s), u"markReadButton"_s));
    QTRY_COMPARE(m_snacks->messages(), QStringList{u"标记已读失败，请重试"_s});
    QQuickItem *button = itemNamed(named(u"announcementCard_a1"_s), u"markReadButton"_s);
    QVERIFY(button->isVisible());
    // The button must be usable again after the failure, or the user could not follow the
    // message's advice to retry.
    QVERIFY(button->isEnabled());
    QCOMPARE(controller->unreadCount(), 2);
    QCOMPARE(m_f->announcements->unreadCount(), 2);
}

void TestAnnouncementListPage::openingAnUnreadOneHidesItOnReturn()
{
    m_f->officeRoutes.addAnnouncements(3, listNewest());
    AnnouncementListController *controller = openPage();
    QVERIFY(controller);
    controller->selectTab(1);
    QTRY_VERIFY(!controller->loading());
    NavigatorState *navigator = m_f->rootNavigator();
    const int depth = navigator->depth();

    QTRY_VERIFY(named(u"announcementCard_a2"_s));
    // Clicks the title, away from the mark button, so that the card opens the detail page.
    click(itemNamed(named(u"announcementCard_a2"_s), u"cardTitle"_s));
    QTRY_COMPARE(navigator->depth(), depth + 1);
    QTRY_VERIFY(!navigator->stackView()->property("busy").toBool());
    QCOMPARE(named(u"detailText"_s)->property("text").toString(), u"公告 2的正文"_s);
    CustomNavigator::of().pop();

    QTRY_COMPARE(shownIds(), (QStringList{u"a1"_s, u"a3"_s}));
    // The tab's count waits for the next reload.
    QCOMPARE(controller->unreadCount(), 3);
}

void TestAnnouncementListPage::tabChosenWhileTheNextPageLoadsDropsThatPage()
{
    m_f->officeRoutes.addAnnouncements(30, listNewest());
    AnnouncementListController *controller = openPage();
    QVERIFY(controller);
    QTRY_VERIFY(!controller->loading());
    // Set after the first page has loaded, so it slows the next page and the unread tab's load.
    m_f->officeRoutes.setFeedDelay(300ms);

    controller->loadMore();
    QVERIFY(controller->loadingMore());
    // Waits until the request has reached the server. The tab then changes while the answer is
    // held back, which is the case under test.
    QTRY_COMPARE(feedRequests(), 2);
    controller->selectTab(1);
    QTRY_VERIFY(!controller->loading());
    QTRY_VERIFY(!controller->loadingMore());

    // Only the unread tab's first page, and its footer's indicator gone.
    QCOMPARE(controller->items()->rowCount(), 20);
    QCOMPARE(controller->page(), 1);
    QCOMPARE(shownIds().first(), u"a1"_s);
    QTRY_VERIFY(!named(u"loadingMoreIndicator"_s)->isVisible());
}

void TestAnnouncementListPage::pushedFrameReloadsWhileShown()
{
    m_f->officeRoutes.addAnnouncements(2, listNewest());
    AnnouncementListController *controller = openPage();
    QVERIFY(controller);
    QTRY_VERIFY(!controller->loading());
    QCOMPARE(feedRequests(), 1);
    // The router hears each frame whether or not the page reacts, so its count tells when a frame
    // has arrived, even one that must cause nothing.
    QSignalSpy heard(&UnifiedMessageRouter::instance(), &UnifiedMessageRouter::onMessageReceived);

    // Another type: nothing.
    m_f->endpoint.sendFrame(QJsonObject{{u"type"_s, u"clientStatus"_s}, {u"data"_s, QJsonObject()}});
    QTRY_COMPARE(heard.size(), 1);
    // Added to the feed before the frame is sent, because the reload that the frame causes must
    // already find it.
    m_f->officeRoutes.addAnnouncement(
        FakeOfficeRoutes::announcementRecord(u"a-new"_s, u"新公告"_s, QDateTime::currentDateTimeUtc()));
    m_f->endpoint.sendFrame(FakeServerFrames::announcementPublished(u"a-new"_s, u"新公告"_s));
    QTRY_COMPARE(heard.size(), 2);
    QTRY_COMPARE(controller->items()->rowCount(), 3);
    // One request for opening and one for the announcement. The clientStatus frame added none, and
    // the reload starts again from page 1.
    QCOMPARE(feedRequests(), 2);
    QCOMPARE(m_f->officeRoutes.feedRequests().constLast().value("page"_L1), QJsonValue(1));

    // Closed: the frame reloads nothing.
    closePage();
    m_f->endpoint.sendFrame(FakeServerFrames::announcementPublished(u"a-next"_s, u"再一条"_s));
    QTRY_COMPARE(heard.size(), 3);
    // A request of the test's own after the frame: any reload of the page would have come first.
    runTask(m_f->orgApi.getUnreadAnnouncementCount());
    QCOMPARE(feedRequests(), 2);
}

void TestAnnouncementListPage::failedLoadShowsTheErrorView()
{
    m_f->officeRoutes.addAnnouncements(3, listNewest());
    m_f->officeRoutes.setAnnouncementsFailing(true);
    AnnouncementListController *controller = openPage();
    QVERIFY(controller);
    QTRY_VERIFY(!controller->loading());

    // The server's own message reaches the page unchanged, and the error view shows the same text.
    QCOMPARE(controller->error(), QString::fromUtf8(FakeOfficeRoutes::kFailureMessage));
    QTRY_VERIFY(named(u"errorView"_s)->isVisible());
    QCOMPARE(named(u"errorText"_s)->property("text").toString(), controller->error());
    QVERIFY(!named(u"announcementList"_s)->isVisible());

    m_f->officeRoutes.setAnnouncementsFailing(false);
    // Retrying clears the error and brings the list back without reopening the page.
    click(named(u"retryButton"_s));
    QTRY_COMPARE(controller->items()->rowCount(), 3);
    QVERIFY(!controller->hasError());
    QTRY_VERIFY(named(u"announcementList"_s)->isVisible());
    QVERIFY(!named(u"errorView"_s)->isVisible());

    // A failed reload keeps the rows behind the error view.
    m_f->officeRoutes.setAnnouncementsFailing(true);
    controller->load();
    QTRY_VERIFY(controller->hasError());
    // The error view covers the list but the model is not emptied, so the three rows are still
    // there.
    QCOMPARE(controller->items()->rowCount(), 3);
    QTRY_VERIFY(named(u"errorView"_s)->isVisible());
}

void TestAnnouncementListPage::failedNextPageKeepsTheRows()
{
    // 22 records leave two for a second page, so there is something more to ask for when the
    // failure comes.
    m_f->officeRoutes.addAnnouncements(22, listNewest());
    AnnouncementListController *controller = openPage();
    QVERIFY(controller);
    QTRY_VERIFY(!controller->loading());
    m_f->officeRoutes.setAnnouncementsFailing(true);

    controller->loadMore();
    QTRY_COMPARE(m_snacks->messages(),
                 QStringList{u"加载更多失败: "_s + QString::fromUtf8(FakeOfficeRoutes::kFailureMessage)});
    QVERIFY(!controller->loadingMore());
    // The page number stays at 1 and more is still expected, so the next page can be asked for
    // again. The failure is told in a snack bar and does not bring up the error view.
    QVERIFY(controller->hasMore());
    QCOMPARE(controller->page(), 1);
    QCOMPARE(controller->items()->rowCount(), 20);
    QVERIFY(!controller->hasError());
}

// The page as it looks, saved for looking at.
void TestAnnouncementListPage::screenForLookingAt()
{
    // The records differ on purpose, so one picture shows several kinds of card: recent with
    // attachments, aimed at departments and read, and two that are weeks old.
    QJsonObject first =
        FakeOfficeRoutes::announcementRecord(u"s1"_s, u"元旦放假安排"_s, QDateTime::currentDateTimeUtc().addSecs(-600));
    first.insert(u"attachments"_s,
                 QJsonArray{QJsonObject{{u"type"_s, u"image"_s}}, QJsonObject{{u"type"_s, u"image"_s}},
                            QJsonObject{{u"type"_s, u"file"_s}}});
    m_f->officeRoutes.addAnnouncement(first);
    QJsonObject second = FakeOfficeRoutes::announcementRecord(u"s2"_s, u"关于加强信息安全的通知"_s,
                                                              QDateTime::currentDateTimeUtc().addDays(-1));
    second.insert(u"targetType"_s, u"dept"_s);
    second.insert(u"deptNames"_s, QJsonArray{u"研发部"_s, u"产品部"_s});
    m_f->officeRoutes.addAnnouncement(second);
    m_f->officeRoutes.addAnnouncements(2, QDateTime::currentDateTimeUtc().addDays(-40));
    AnnouncementListController *controller = openPage();
    QVERIFY(controller);
    QTRY_VERIFY(!controller->loading());
    // Marked through the shared provider, then loaded again so that the picture shows the card as
    // the server now reports it.
    runTask(m_f->announcements->markRead(u"s2"_s));
    controller->load();
    QTRY_VERIFY(!controller->loading());
    QTRY_VERIFY(named(u"announcementCard_s1"_s));

    const QString shots = QDir::temp().filePath(u"brevant-chat-screens"_s);
    QDir().mkpath(shots);
    // The window must have drawn a frame with the loaded cards before it is grabbed. The picture
    // is only saved, not compared with another.
    QVERIFY(QmlScene::waitForFrame(m_f->scene.window(), 2000));
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"announcements41.png"_s)));
}

BREVANT_TEST_MAIN(TestAnnouncementListPage)
#include "tst_announcement_list_page.moc"
