#include "app/home_page_controller.h"
#include "app/home_page_manager.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_key.h"
#include "core/navigation/navigator_state.h"
#include "core/navigation/root_stack.h"
#include "core/providers/theme_provider.h"
#include "core/utils/clock.h"
#include "fake_server_frames.h"
#include "features/chat/chat_provider.h"
#include "features/chat/conversation_list_controller.h"
#include "features/chat/conversation_list_model.h"
#include "home_session_fixture.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "test_registry.h"
#include "test_settings.h"
#include "test_wait.h"

#include <QAccessible>
#include <QDir>
#include <QDropEvent>
#include <QJsonArray>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const auto kListUser = SessionFixture::liLei().objectId;
// The clock the rows' times are read against: 10:00 local time (UTC here).
const QDateTime kListNow(QDate(2026, 6, 10), QTime(10, 0), Qt::UTC);
// How long the home page may take to come up with its rows. The first one of
// a run loads and compiles the QML: a sanitizer build on a busy machine has
// taken well over the usual 5 s for it.
constexpr int kListPageLoadMs = 30'000;

// A group conversation of the signed-in user whose last message, "你好" by
// the user, was sent `age` before kListNow.
QJsonObject listGroupRecord(const QString &infoId, const QString &name, std::chrono::seconds age)
{
    const QDateTime sent = kListNow.addSecs(-age.count());
    QJsonObject record = FakeChatRoutes::conversationRecord(infoId + u"_me"_s, infoId, sent);
    QJsonObject info = record.value("info"_L1).toObject();
    info.insert(u"name"_s, name);
    info.insert(u"members"_s, QJsonArray{kListUser, u"u-han"_s});
    info.insert(u"lastMessage"_s,
                QJsonObject{{u"objectId"_s, infoId + u"_last"_s},
                            {u"createdAt"_s, IsoDateTime::fromDateTime(sent).toString()},
                            {u"userId"_s, kListUser},
                            {u"conversationId"_s, infoId},
                            {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"你好"_s}}}});
    record.insert(u"info"_s, info);
    return record;
}

QPoint centreOf(const QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}
} // namespace

// The messages tab over the fake server: its rows, opening and closing
// conversations, paging, the menu, the side pages and files dragged onto a row.
class TestConversationListPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void tiles_data();
    void tiles();
    void narrowRowsHideTheTime();
    void aPushedMessageMovesOneRow();
    void openingTellsTheStoreTwoFramesLater();
    void pagingNearTheEndAsksOnce();
    void theMenuPinsAndDeletes();
    void theMenuMutesAndDeletesAClosedOne();
    void noConversations();
    void theSearchBarOpensAndClosesTheSearch();
    void theAnnouncementHintOpensTheAnnouncements();
    void aFileDragRestingOnARowOpensIt();
    void aDropOpensTheConversationWithTheFiles();
    void theKeyboardWalksTheListAndOpensARow();
    void screensForLookingAt_data();
    void screensForLookingAt();

private:
    // The home page signed in over the fake server holding `conversations`.
    bool openHome(const QList<QJsonObject> &conversations, QSize windowSize = QSize(1000, 700));
    ConversationListController *controller() const;
    QQuickItem *tile(const QString &infoId) const;
    QQuickItem *child(const QString &infoId, const QString &name) const;
    QString currentRoute() const;
    void dragOnto(QQuickItem *target, const QMimeData &data, bool drop);
    qsizetype requests(const char *path) const { return m_f->server.requestsTo(QString::fromLatin1(path)).size(); }

    QTemporaryDir m_settingsDir;
    std::unique_ptr<HomeSessionFixture> m_f;
    QPointer<HomePageController> m_home;
};

void TestConversationListPage::initTestCase()
{
    // The theme singleton reads the process preferences: keep them out of the user's file.
    useTestSettings(m_settingsDir.path(), u"tst_conversation_list_page"_s);
    Clock::setNowForTesting([] { return kListNow; });
    Clock::setLocalTimeZoneForTesting(QTimeZone::utc());
}

void TestConversationListPage::cleanup()
{
    m_f.reset();
    HomePageController::setManagerFactoryForTesting({});
}

bool TestConversationListPage::openHome(const QList<QJsonObject> &conversations, QSize windowSize)
{
    m_f = std::make_unique<HomeSessionFixture>();
    if (!m_f->start()) return false;
    m_f->scene.window()->resize(windowSize);
    for (const QJsonObject &record : conversations)
        m_f->chatRoutes.addConversation(record);
    m_f->signIn();
    // Pushed messages reach the store through the session's facade.
    m_f->chat->setCommunicationService(*m_f->facade);
    m_f->useManagerForHomePages();
    if (!replaceRootStack(u"/home"_s, {}, m_f->scene.window())) return false;
    if (!waitUntil([&] { return m_f->homePage() && m_f->homePage()->findChild<HomePageController *>(); },
                   kListPageLoadMs))
        return false;
    m_home = m_f->homePage()->findChild<HomePageController *>();
    if (!waitUntil([&] { return m_f->transport->isConnected(); }, kListPageLoadMs)) return false;
    // A wide window switches to the two panels once laid out; pages open in the right one from then on.
    if (windowSize.width() > windowSize.height()) {
        if (!waitUntil([&] { return m_home->wideLayoutActive(); }, kListPageLoadMs)) return false;
        // The tab's page moves into the left panel: let the old one go.
        QTest::qWait(300);
    }
    const qsizetype expected = std::min<qsizetype>(conversations.size(), 20);
    if (!waitUntil(
            [&] { return controller() && controller()->model() && controller()->model()->rowCount() == expected; },
            kListPageLoadMs))
        return false;
    // The rows can come while "/home" is still sliding in, which takes no input yet.
    return m_f->waitForNavigatorsAtRest(kListPageLoadMs);
}

ConversationListController *TestConversationListPage::controller() const
{
    return m_f && m_f->homePage()
               ? m_f->homePage()->findChild<ConversationListController *>(u"conversationListController"_s)
               : nullptr;
}

QQuickItem *TestConversationListPage::tile(const QString &infoId) const
{
    return itemNamed(m_f->homePage(), u"conversationTile_"_s + infoId);
}

QQuickItem *TestConversationListPage::child(const QString &infoId, const QString &name) const
{
    QQuickItem *row = tile(infoId);
    return row ? itemNamed(row, name) : nullptr;
}

QString TestConversationListPage::currentRoute() const
{
    NavigatorState *navigator = CustomNavigator::of().navigatorState();
    return navigator ? navigator->topRouteName() : QString();
}

void TestConversationListPage::dragOnto(QQuickItem *target, const QMimeData &data, bool drop)
{
    QQuickWindow *window = m_f->scene.window();
    const QPoint over = centreOf(target);
    QDragEnterEvent enter(over, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(over, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    if (!drop) return;
    QDropEvent dropped(over, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &dropped);
}

void TestConversationListPage::tiles_data()
{
    QTest::addColumn<int>("unread");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<int>("ageSeconds");
    // The history cleared this many ms after the last message; none below -1000000.
    QTest::addColumn<int>("deleteAfterMs");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QString>("badge"); // empty: no badge
    QTest::addColumn<bool>("dot");
    QTest::addColumn<QString>("time");

    const int none = -1000001;
    QTest::newRow("one unread: no prefix") << 1 << false << 60 << none << u"我: 你好"_s << u"1"_s << false << u"刚刚"_s;
    QTest::newRow("two unread") << 2 << false << 600 << none << u"[2条] 我: 你好"_s << u"2"_s << false << u"10分钟前"_s;
    QTest::newRow("150 unread, uncapped")
        << 150 << false << 7200 << none << u"[150条] 我: 你好"_s << u"150"_s << false << u"08:00"_s;
    QTest::newRow("muted: a dot, no number")
        << 5 << true << 86400 + 3600 << none << u"[5条] 我: 你好"_s << QString() << true << u"昨天 09:00"_s;
    QTest::newRow("history cleared at the last message")
        << 0 << false << 60 << 0 << u"我: 你好"_s << QString() << false << u"刚刚"_s;
    QTest::newRow("history cleared 1 ms later")
        << 0 << false << 60 << 1 << QString() << QString() << false << u"刚刚"_s;
    QTest::newRow("earlier this year") << 0 << false << 40 * 86400 << none << u"我: 你好"_s << QString() << false
                                       << u"5月1日 10:00"_s;
}

void TestConversationListPage::tiles()
{
    QFETCH(int, unread);
    QFETCH(bool, muted);
    QFETCH(int, ageSeconds);
    QFETCH(int, deleteAfterMs);
    QFETCH(QString, preview);
    QFETCH(QString, badge);
    QFETCH(bool, dot);
    QFETCH(QString, time);
    QJsonObject record = listGroupRecord(u"g-row"_s, u"读书会"_s, std::chrono::seconds(ageSeconds));
    record.insert(u"unreadCount"_s, unread);
    record.insert(u"isMute"_s, muted);
    if (deleteAfterMs > -1000000) {
        const QDateTime sent = kListNow.addSecs(-ageSeconds);
        record.insert(u"deleteAt"_s, IsoDateTime::fromDateTime(sent.addMSecs(deleteAfterMs)).toString());
    }
    QVERIFY(openHome({record}, QSize(600, 700)));

    QTRY_VERIFY(tile(u"g-row"_s));
    QCOMPARE(child(u"g-row"_s, u"tileTitle"_s)->property("text").toString(), u"读书会"_s);
    QCOMPARE(child(u"g-row"_s, u"tilePreview"_s)->property("text").toString(), preview);
    QQuickItem *countBadge = child(u"g-row"_s, u"unreadCountBadge"_s);
    QCOMPARE(countBadge->isVisible(), !badge.isEmpty());
    if (!badge.isEmpty()) QCOMPARE(itemNamed(countBadge, u"unreadCountText"_s)->property("text").toString(), badge);
    QCOMPARE(child(u"g-row"_s, u"mutedUnreadDot"_s)->isVisible(), dot);
    QCOMPARE(child(u"g-row"_s, u"mutedIcon"_s)->isVisible(), muted);
    QQuickItem *timeLabel = child(u"g-row"_s, u"tileTime"_s);
    QCOMPARE(timeLabel->property("text").toString(), time);
    QVERIFY(timeLabel->isVisible());
}

// The time text needs five large letters' room beside it for the name.
void TestConversationListPage::narrowRowsHideTheTime()
{
    const qreal large = 20;
    QVERIFY(ConversationListController::showsTimeText(100 + 40 + 8, 40, large));
    QVERIFY(!ConversationListController::showsTimeText(100 + 40 + 7.5, 40, large));
    QVERIFY(ConversationListController::showsTimeText(qInf(), 40, large));

    QVERIFY(openHome({listGroupRecord(u"g-narrow"_s, u"读书会"_s, 60s)}, QSize(600, 700)));
    QQuickItem *timeLabel = child(u"g-narrow"_s, u"tileTime"_s);
    QTRY_VERIFY(timeLabel->isVisible());
    // Narrower than 48 + 12 + 32 + 5 × large + the time: only the name.
    m_f->scene.window()->resize(170, 700);
    QTRY_VERIFY(!timeLabel->isVisible());
}

// A message pushed to the tenth conversation brings it to the top in one move.
void TestConversationListPage::aPushedMessageMovesOneRow()
{
    QList<QJsonObject> records;
    for (int i = 0; i < 12; ++i)
        records.append(
            listGroupRecord(u"g-%1"_s.arg(i, 2, 10, QChar(u'0')), u"群%1"_s.arg(i), std::chrono::hours(i + 1)));
    QVERIFY(openHome(records));
    ConversationListModel *model = controller()->model();
    QCOMPARE(model->rowOf(u"g-09"_s), 9);
    QSignalSpy moves(model, &QAbstractItemModel::rowsMoved);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);

    QJsonObject message = FakeServerFrames::newMessage(u"m-new"_s, u"g-09"_s, u"新消息"_s).value("data"_L1).toObject();
    message.insert(u"createdAt"_s, IsoDateTime::fromDateTime(kListNow).toString());
    m_f->endpoint.sendFrame(FakeServerFrames::newMessage(message));

    QTRY_COMPARE(model->rowOf(u"g-09"_s), 0);
    QCOMPARE(moves.size(), 1);
    QCOMPARE(resets.size(), 0);
    QQuickItem *preview = nullptr;
    QTRY_VERIFY((preview = child(u"g-09"_s, u"tilePreview"_s)));
    QTRY_VERIFY(preview->property("text").toString().endsWith(u"新消息"_s));
}

// A tap opens "/chat" at once and tells the store two frames later; a tap on
// the open row closes it.
void TestConversationListPage::openingTellsTheStoreTwoFramesLater()
{
    QVERIFY(openHome({listGroupRecord(u"g-a"_s, u"甲"_s, 60s), listGroupRecord(u"g-b"_s, u"乙"_s, 120s)}));
    QQuickWindow *window = m_f->scene.window();
    // Counted on this thread: the render thread swaps the frames.
    int frames = 0;
    QObject frameWatch;
    connect(
        window, &QQuickWindow::frameSwapped, &frameWatch, [&frames] { ++frames; }, Qt::QueuedConnection);

    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(tile(u"g-a"_s)));
    QVERIFY(!m_f->chat->currentConversationId());
    QTRY_COMPARE(m_f->chat->currentConversationId().value_or(QString()), u"g-a_me"_s);
    QTRY_VERIFY(frames >= 2);
    QTRY_COMPARE(currentRoute(), u"/chat"_s);
    QTRY_VERIFY(child(u"g-a"_s, u"tileTitle"_s) && tile(u"g-a"_s)->property("selected").toBool());

    // Another row: the first chat closes, the second opens and stays the open one.
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(tile(u"g-b"_s)));
    QTRY_COMPARE(m_f->chat->currentConversationId().value_or(QString()), u"g-b_me"_s);
    QTest::qWait(100);
    QCOMPARE(m_f->chat->currentConversationId().value_or(QString()), u"g-b_me"_s);
    QVERIFY(!tile(u"g-a"_s)->property("selected").toBool());

    // The open row again: the chat closes.
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(tile(u"g-b"_s)));
    QTRY_COMPARE(CustomNavigator::of().navigatorState()->depth(), 1);
    QTRY_VERIFY(!m_f->chat->currentConversationId());
}

// 200 px before the end the next page is asked for, once while it loads.
void TestConversationListPage::pagingNearTheEndAsksOnce()
{
    QList<QJsonObject> records;
    for (int i = 0; i < 30; ++i)
        records.append(
            listGroupRecord(u"p-%1"_s.arg(i, 2, 10, QChar(u'0')), u"群%1"_s.arg(i), std::chrono::hours(i + 1)));
    QVERIFY(openHome(records));
    QQuickItem *list = itemNamed(m_f->homePage(), u"conversationList"_s);
    QVERIFY(list);
    const qsizetype before = requests("conversation/list");
    const auto scrollTo = [list](qreal fromEnd) {
        const qreal end = list->property("contentHeight").toReal() - list->height();
        list->setProperty("contentY", end - fromEnd);
    };
    // Still 250 px from the end: nothing.
    scrollTo(250);
    QTest::qWait(50);
    QCOMPARE(requests("conversation/list"), before);

    scrollTo(150);
    scrollTo(100);
    QTRY_COMPARE(controller()->model()->rowCount(), 30);
    QCOMPARE(requests("conversation/list"), before + 1);
}

// The menu of a row: pin it, then delete the open conversation, which closes its chat.
void TestConversationListPage::theMenuPinsAndDeletes()
{
    QVERIFY(openHome({listGroupRecord(u"g-a"_s, u"甲"_s, 60s), listGroupRecord(u"g-b"_s, u"乙"_s, 120s)}));
    QQuickWindow *window = m_f->scene.window();
    QTest::mouseClick(window, Qt::RightButton, {}, centreOf(tile(u"g-b"_s)));
    QQuickItem *sheet = nullptr;
    QTRY_VERIFY((sheet = itemNamed(window->contentItem(), u"conversationMenuSheet"_s)));
    QQuickItem *pin = itemNamed(sheet, u"menu_top"_s);
    QTest::qWait(250); // the sheet's entrance
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(pin));
    QTRY_VERIFY(controller()->model()->conversationAt(0)->isTop);
    QCOMPARE(controller()->model()->rowOf(u"g-b"_s), 0);
    QTRY_VERIFY(child(u"g-b"_s, u"pinnedIcon"_s)->isVisible());

    // Open it, then delete it from its menu: the chat closes.
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(tile(u"g-b"_s)));
    QTRY_COMPARE(currentRoute(), u"/chat"_s);
    QTRY_VERIFY(m_f->chat->currentConversationId());
    ConversationModel open = *controller()->model()->conversationAt(0);
    runTask(controller()->applyMenuChoice(open, u"delete"_s));
    QTRY_COMPARE(CustomNavigator::of().navigatorState()->depth(), 1);
    QCOMPARE(controller()->model()->rowCount(), 1);
}

// Muting from the menu swaps the badge for the dot; deleting a conversation
// that is not open closes nothing.
void TestConversationListPage::theMenuMutesAndDeletesAClosedOne()
{
    QJsonObject unread = listGroupRecord(u"g-a"_s, u"甲"_s, 60s);
    unread.insert(u"unreadCount"_s, 3);
    QVERIFY(openHome({unread, listGroupRecord(u"g-b"_s, u"乙"_s, 120s)}));
    QQuickWindow *window = m_f->scene.window();
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(tile(u"g-b"_s)));
    QTRY_COMPARE(currentRoute(), u"/chat"_s);

    runTask(controller()->applyMenuChoice(*controller()->model()->conversationAt(0), u"mute"_s));
    QTRY_VERIFY(child(u"g-a"_s, u"mutedIcon"_s)->isVisible());
    QVERIFY(controller()->model()->conversationAt(0)->isMute);

    runTask(controller()->applyMenuChoice(*controller()->model()->conversationAt(0), u"delete"_s));
    QTRY_COMPARE(controller()->model()->rowCount(), 1);
    QTest::qWait(100);
    QCOMPARE(currentRoute(), u"/chat"_s);
    QCOMPARE(m_f->chat->currentConversationId().value_or(QString()), u"g-b_me"_s);
}

// Without conversations the tab says so.
void TestConversationListPage::noConversations()
{
    QVERIFY(openHome({}));
    QQuickItem *empty = itemNamed(m_f->homePage(), u"conversationsEmpty"_s);
    QTRY_VERIFY(empty && empty->isVisible());
    QVERIFY(!itemNamed(m_f->homePage(), u"conversationList"_s)->isVisible());
}

// The search entry opens the global search; tapped again it closes it.
void TestConversationListPage::theSearchBarOpensAndClosesTheSearch()
{
    QVERIFY(openHome({listGroupRecord(u"g-a"_s, u"甲"_s, 60s)}));
    QQuickItem *search = itemNamed(m_f->homePage(), u"conversationSearchBar"_s);
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, centreOf(search));
    QTRY_COMPARE(currentRoute(), u"/global-search"_s);
    QCOMPARE(controller()->openSidePage(), u"/global-search"_s);
    // The side page done sliding in, as a user would see it before tapping again.
    QVERIFY(m_f->waitForNavigatorsAtRest(kListPageLoadMs));
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, centreOf(search));
    QTRY_COMPARE(CustomNavigator::of().navigatorState()->depth(), 1);
    QTRY_COMPARE(controller()->openSidePage(), QString());
}

// Unread announcements show their count under the search; a tap opens the
// list, a second tap closes it.
void TestConversationListPage::theAnnouncementHintOpensTheAnnouncements()
{
    QVERIFY(openHome({listGroupRecord(u"g-a"_s, u"甲"_s, 60s)}));
    QQuickItem *hint = itemNamed(m_f->homePage(), u"announcementHint"_s);
    QVERIFY(!hint->isVisible());
    m_f->officeRoutes.addAnnouncements(3, kListNow);
    m_f->officeRoutes.setAnnouncementUnreadCount(3);
    controller()->refreshAnnouncementUnread();
    QTRY_VERIFY(hint->isVisible());
    QCOMPARE(itemNamed(hint, u"announcementHintText"_s)->property("text").toString(), u"3 条未读公告"_s);

    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, centreOf(hint));
    NavigatorState *navigator = CustomNavigator::of().navigatorState();
    QTRY_VERIFY(itemNamed(navigator->pageAt(navigator->depth() - 1), u"announcementListController"_s));
    QCOMPARE(controller()->openSidePage(), u"/announcement-list"_s);
    // The side page done sliding in, as a user would see it before tapping again.
    QVERIFY(m_f->waitForNavigatorsAtRest(kListPageLoadMs));
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, centreOf(hint));
    QTRY_COMPARE(navigator->depth(), 1);
    QTRY_COMPARE(controller()->openSidePage(), QString());
}

// A file drag resting 400 ms on a row opens it; on the open row it does nothing.
void TestConversationListPage::aFileDragRestingOnARowOpensIt()
{
    QVERIFY(openHome({listGroupRecord(u"g-a"_s, u"甲"_s, 60s), listGroupRecord(u"g-b"_s, u"乙"_s, 120s)}));
    QTemporaryDir folder;
    QFile file(folder.filePath(u"a.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file.fileName())});

    dragOnto(tile(u"g-b"_s), data, false);
    QCOMPARE(controller()->hoveredConversationId(), u"g-b_me"_s);
    QTest::qWait(300);
    QVERIFY(currentRoute() != u"/chat"_s);
    QTRY_COMPARE(currentRoute(), u"/chat"_s);
    QTRY_COMPARE(m_f->chat->currentConversationId().value_or(QString()), u"g-b_me"_s);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(m_f->scene.window(), &leave);
    QTRY_COMPARE(controller()->hoveredConversationId(), QString());

    // Resting on the open one leaves its chat page as it is.
    NavigatorState *navigator = CustomNavigator::of().navigatorState();
    const QPointer<QQuickItem> chatPage = navigator->pageAt(navigator->depth() - 1);
    QVERIFY(chatPage);
    dragOnto(tile(u"g-b"_s), data, false);
    QTest::qWait(600);
    QVERIFY(chatPage);
    QCOMPARE(navigator->pageAt(navigator->depth() - 1), chatPage.data());
    QCoreApplication::sendEvent(m_f->scene.window(), &leave);
}

// Files dropped on a row open that conversation and offer them once.
void TestConversationListPage::aDropOpensTheConversationWithTheFiles()
{
    QVERIFY(openHome({listGroupRecord(u"g-a"_s, u"甲"_s, 60s)}));
    QTemporaryDir folder;
    QFile file(folder.filePath(u"合同.docx"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file.fileName()), QUrl(u"https://example.invalid/x"_s)});

    dragOnto(tile(u"g-a"_s), data, true);
    QTRY_COMPARE(currentRoute(), u"/chat"_s);
    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = sceneDialog(m_f->scene.window())));
    QCOMPARE(dialog->property("content").toString(), u"将 1 个文件发送到 \"甲\"？"_s);
    QCOMPARE(controller()->hoveredConversationId(), QString());
}

void TestConversationListPage::screensForLookingAt_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("narrow") << QSize(420, 760);
    QTest::newRow("wide") << QSize(1100, 700);
}

// The list with a pinned, a muted and an unread row, saved for looking at.
void TestConversationListPage::screensForLookingAt()
{
    QFETCH(QSize, size);
    QJsonObject pinned = listGroupRecord(u"s-pinned"_s, u"项目组"_s, 3600s);
    pinned.insert(u"isTop"_s, true);
    QJsonObject muted = listGroupRecord(u"s-muted"_s, u"读书会"_s, 600s);
    muted.insert(u"isMute"_s, true);
    muted.insert(u"unreadCount"_s, 4);
    QJsonObject unread = listGroupRecord(u"s-unread"_s, u"周末徒步"_s, 60s);
    unread.insert(u"unreadCount"_s, 12);
    QVERIFY(openHome({pinned, muted, unread, listGroupRecord(u"s-old"_s, u"老同学"_s, 3 * 86400s)}, size));
    QTRY_VERIFY(child(u"s-pinned"_s, u"pinnedIcon"_s) && child(u"s-pinned"_s, u"pinnedIcon"_s)->isVisible());
    QTest::qWait(300);
    const QString shots = QDir::temp().filePath(u"brevant-chat-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(m_f->scene.window()->grabWindow().save(
        QDir(shots).filePath(u"conversation-list41-%1.png"_s.arg(QTest::currentDataTag()))));
}

// Tab walks the title bar, the search entry and the rows in reading order,
// each read by its name; Enter opens the row it stands on.
void TestConversationListPage::theKeyboardWalksTheListAndOpensARow()
{
    QVERIFY(openHome({listGroupRecord(u"g-new"_s, u"新群"_s, 60s), listGroupRecord(u"g-old"_s, u"旧群"_s, 600s)}));
    QAccessible::setActive(true);
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    QQuickWindow *window = m_f->scene.window();
    itemNamed(m_f->homePage(), u"notificationCenterEntry"_s)->forceActiveFocus(Qt::TabFocusReason);
    QStringList reached;
    for (int step = 0; step < 5; ++step) {
        QQuickItem *focused = window->activeFocusItem();
        QAccessibleInterface *node = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
        reached.append(node ? node->text(QAccessible::Name).section(u'，', 0, 0) : QString());
        if (step < 4) QTest::keyClick(window, Qt::Key_Tab);
    }
    QCOMPARE(reached, (QStringList{u"通知中心"_s, u"更多"_s, u"搜索"_s, u"新群"_s, u"旧群"_s}));

    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE(currentRoute(), u"/chat"_s);
    QTRY_COMPARE(controller()->currentConversationId(), tile(u"g-old"_s)->property("objectId").toString());
}

BREVANT_TEST_MAIN(TestConversationListPage)
#include "tst_conversation_list_page.moc"
