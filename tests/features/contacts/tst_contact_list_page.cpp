#include "app/home_page_controller.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/navigation/root_stack.h"
#include "core/utils/clock.h"
#include "features/chat/chat_provider.h"
#include "features/contacts/contact_list_controller.h"
#include "features/contacts/contact_list_model.h"
#include "home_session_fixture.h"
#include "model_signal_recorder.h"
#include "quick_item_lookup.h"
#include "test_registry.h"
#include "test_wait.h"
#include "test_settings.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const auto kTabUser = SessionFixture::liLei().objectId;
const QDateTime kTabNow(QDate(2026, 6, 10), QTime(10, 0), Qt::UTC);
// The first home page of a run loads and compiles the QML: slow under a sanitizer on a busy machine.
constexpr int kTabLoadMs = 30'000;

// A contact of whoever asks, updated `minutesAgo` before kTabNow.
QJsonObject tabContact(const QString &userId, const QString &nickname, int minutesAgo = 60,
                       const FakeContactRoutes::ContactNotes &notes = {})
{
    const QString at = IsoDateTime::fromDateTime(kTabNow.addSecs(-60 * minutesAgo)).toString();
    return FakeContactRoutes::withNotes(FakeContactRoutes::contactRecord(u"c-"_s + userId, userId, nickname, at),
                                        notes);
}

QPoint tabCentreOf(const QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}
} // namespace

// The contacts tab of the home page over the fake server: the fixed cells,
// the letter sections and the friend count, the request badge, opening and
// closing pages under the open key, the file-transfer conversation, and the
// rows following "contactUpdate" pushes.
class TestContactListPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void sectionsCellsAndCount();
    void noContacts();
    void requestBadge_data();
    void requestBadge();
    void aSecondTapClosesTheContact();
    void cellsOpenAndCloseTheirPages_data();
    void cellsOpenAndCloseTheirPages();
    void theSearchBarOpensAndCloses();
    void fileTransferIsMadeLocallyOnce();
    void rowsFollowContactUpdatePushes();
    void theKeyboardWalksCellsAndRows();
    void screensForLookingAt_data();
    void screensForLookingAt();

private:
    // The home page on its contacts tab, signed in over the fake server holding `contacts`.
    bool openTab(const QList<QJsonObject> &contacts, QSize windowSize = QSize(1000, 700));
    ContactListController *controller() const;
    QQuickItem *named(const QString &name) const { return itemNamed(m_f->homePage(), name); }
    QQuickItem *tile(const QString &userId) const { return named(u"contactTile_"_s + userId); }
    QString currentRoute() const;
    int depth() const;
    // Waits until no navigator is in a page's transition: a tap then would
    // push or pop while the navigator still moves the page before.
    void click(QQuickItem *item);

    QTemporaryDir m_settingsDir;
    std::unique_ptr<HomeSessionFixture> m_f;
    QPointer<HomePageController> m_home;
};

void TestContactListPage::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_contact_list_page"_s);
    Clock::setNowForTesting([] { return kTabNow; });
}

void TestContactListPage::cleanupTestCase()
{
    Clock::setNowForTesting({});
}

void TestContactListPage::cleanup()
{
    m_f.reset();
    HomePageController::setManagerFactoryForTesting({});
}

bool TestContactListPage::openTab(const QList<QJsonObject> &contacts, QSize windowSize)
{
    m_f = std::make_unique<HomeSessionFixture>();
    if (!m_f->start()) return false;
    m_f->scene.window()->resize(windowSize);
    for (const QJsonObject &record : contacts)
        m_f->contactRoutes.addContact(record);
    m_f->signIn();
    m_f->useManagerForHomePages();
    if (!replaceRootStack(u"/home"_s, {}, m_f->scene.window())) return false;
    if (!waitUntil([&] { return m_f->homePage() && m_f->homePage()->findChild<HomePageController *>(); },
                         kTabLoadMs))
        return false;
    m_home = m_f->homePage()->findChild<HomePageController *>();
    if (!waitUntil([&] { return m_f->transport->isConnected(); }, kTabLoadMs)) return false;
    if (windowSize.width() > windowSize.height()) {
        if (!waitUntil([&] { return m_home->wideLayoutActive(); }, kTabLoadMs)) return false;
        // The detail panel's navigator is up and has shown its first page.
        if (!waitUntil([&] { return CustomNavigator::of().navigatorState() != m_f->rootNavigator(); }, kTabLoadMs) ||
            !m_f->waitForNavigatorsAtRest(kTabLoadMs))
            return false;
    }
    m_home->onNavTap(1);
    // Shown: the count below the rows, and the first row when there is one.
    return waitUntil(
        [&] {
            return controller() && controller()->model()->count() == contacts.size() && named(u"friendCount"_s) &&
                   (contacts.isEmpty() ||
                    itemNamed(m_f->homePage(), u"contactTile_"_s + controller()->model()->rowAt(0).userId));
        },
        kTabLoadMs);
}

ContactListController *TestContactListPage::controller() const
{
    return m_f && m_f->homePage() ? m_f->homePage()->findChild<ContactListController *>(u"contactListController"_s)
                                  : nullptr;
}

QString TestContactListPage::currentRoute() const
{
    NavigatorState *navigator = CustomNavigator::of().navigatorState();
    return navigator ? navigator->topRouteName() : QString();
}

int TestContactListPage::depth() const
{
    NavigatorState *navigator = CustomNavigator::of().navigatorState();
    return navigator ? navigator->depth() : 0;
}

void TestContactListPage::click(QQuickItem *item)
{
    QVERIFY(item);
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, tabCentreOf(item));
}

// The letters in order, each over its rows; dividers only between rows of
// one letter; the count takes blocked contacts too.
void TestContactListPage::sectionsCellsAndCount()
{
    FakeContactRoutes::ContactNotes remark;
    remark.remarkName = u"老板"_s;
    FakeContactRoutes::ContactNotes blocked;
    blocked.isBlocked = true;
    QJsonObject signed_ = tabContact(u"u-bill"_s, u"bill"_s);
    QJsonObject user = signed_.value("user"_L1).toObject();
    user.insert(u"signature"_s, u"今天也要加油"_s);
    signed_.insert(u"user"_s, user);
    QVERIFY(openTab({tabContact(u"u-bob"_s, u"Bob"_s), signed_, tabContact(u"u-zhang"_s, u"张三"_s, 60, remark),
                     tabContact(u"u-empty"_s, QString()), tabContact(u"u-3m"_s, u"3M"_s, 60, blocked),
                     tabContact(u"u-amy"_s, u"Amy"_s)}));

    QCOMPARE(named(u"friendCount"_s)->property("text").toString(), u"6 个朋友"_s);
    QVERIFY(named(u"newFriendsCell"_s) && named(u"tagsCell"_s) && named(u"fileTransferCell"_s));
    QVERIFY(!named(u"contactsEmpty"_s) || !named(u"contactsEmpty"_s)->isVisible());

    // Top to bottom, in sight under the search bar: the cells, then #, 3, A,
    // B (Bob before bill: the store's order), Z. Once laid out.
    const QStringList order{u"newFriendsCell"_s,      u"tagsCell"_s,           u"fileTransferCell"_s,
                            u"contactTile_u-empty"_s, u"contactTile_u-3m"_s,   u"contactTile_u-amy"_s,
                            u"contactTile_u-bob"_s,   u"contactTile_u-bill"_s, u"contactTile_u-zhang"_s};
    const auto outOfOrder = [&] {
        qreal previousY = named(u"contactList"_s)->mapToScene(QPointF()).y() - 1;
        for (const QString &name : order) {
            QQuickItem *item = named(name);
            if (!item || item->mapToScene(QPointF()).y() <= previousY) return name;
            previousY = item->mapToScene(QPointF()).y();
        }
        return QString();
    };
    QTRY_COMPARE(outOfOrder(), QString());
    // The remark name is shown; the row stands under its nickname's letter.
    QCOMPARE(itemNamed(tile(u"u-zhang"_s), u"contactTitle"_s)->property("text").toString(), u"老板"_s);
    QQuickItem *signature = itemNamed(tile(u"u-bill"_s), u"contactSignature"_s);
    QVERIFY(signature->isVisible());
    QCOMPARE(signature->property("text").toString(), u"今天也要加油"_s);
    QVERIFY(!itemNamed(tile(u"u-bob"_s), u"contactSignature"_s)->isVisible());

    // Bob and bill share B: a divider between them, none under bill (the last of B) nor under a lone row.
    QTRY_VERIFY(itemNamed(tile(u"u-bob"_s), u"contactDivider"_s)->isVisible());
    QVERIFY(!itemNamed(tile(u"u-bill"_s), u"contactDivider"_s)->isVisible());
    QVERIFY(!itemNamed(tile(u"u-amy"_s), u"contactDivider"_s)->isVisible());
    QVERIFY(!itemNamed(tile(u"u-zhang"_s), u"contactDivider"_s)->isVisible());

    // Section headers as assistive technology reads them, in order.
    QStringList headings;
    for (const QString &entry : accessibleEntries(m_f->scene.window()))
        if (entry.startsWith(QString::number(int(QAccessible::Heading)) + u':'))
            headings.append(entry.section(u':', 1));
    QCOMPARE(headings, (QStringList{u"#"_s, u"3"_s, u"A"_s, u"B"_s, u"Z"_s}));
}

// No contact: the cells, the placeholder and "0 个朋友".
void TestContactListPage::noContacts()
{
    QVERIFY(openTab({}));
    QVERIFY(named(u"newFriendsCell"_s)->isVisible());
    QVERIFY(named(u"tagsCell"_s)->isVisible());
    QVERIFY(named(u"fileTransferCell"_s)->isVisible());
    QQuickItem *empty = named(u"contactsEmpty"_s);
    QTRY_VERIFY(empty && empty->isVisible());
    QCOMPARE(itemNamed(empty, u"emptyWidgetMessage"_s)->property("text").toString(), u"暂无联系人"_s);
    QCOMPARE(named(u"friendCount"_s)->property("text").toString(), u"0 个朋友"_s);
    // 64 above and below the placeholder.
    QCOMPARE(empty->parentItem()->height(), empty->implicitHeight() + 128);
}

void TestContactListPage::requestBadge_data()
{
    QTest::addColumn<int>("toMe");
    QTest::addColumn<int>("fromMe");
    QTest::addColumn<int>("answered");
    QTest::addColumn<QString>("badge"); // empty: the chevron

    QTest::newRow("none: the chevron") << 0 << 0 << 0 << QString();
    QTest::newRow("one") << 1 << 0 << 0 << u"1"_s;
    QTest::newRow("99 as the number") << 99 << 0 << 0 << u"99"_s;
    QTest::newRow("100 as 99+") << 100 << 0 << 0 << u"99+"_s;
    QTest::newRow("the user's own requests never count") << 0 << 5 << 0 << QString();
    QTest::newRow("answered ones do not count") << 2 << 3 << 4 << u"2"_s;
}

void TestContactListPage::requestBadge()
{
    QFETCH(int, toMe);
    QFETCH(int, fromMe);
    QFETCH(int, answered);
    QFETCH(QString, badge);
    QVERIFY(openTab({tabContact(u"u-amy"_s, u"Amy"_s)}));
    const QString at = IsoDateTime::fromDateTime(kTabNow).toString();
    int next = 0;
    const auto add = [&](const QString &from, const QString &to, const QString &status) {
        const QString id = u"r-%1"_s.arg(next++);
        m_f->contacts->addFriendApply(
            ContactRequestModel::fromJson(FakeContactRoutes::friendRequestRecord(id, from, to, status, at)));
    };
    for (int i = 0; i < toMe; ++i)
        add(u"u-other%1"_s.arg(i), kTabUser, u"pending"_s);
    for (int i = 0; i < fromMe; ++i)
        add(kTabUser, u"u-other%1"_s.arg(i), u"pending"_s);
    for (int i = 0; i < answered; ++i)
        add(u"u-old%1"_s.arg(i), kTabUser, i % 2 ? u"accepted"_s : u"rejected"_s);

    QQuickItem *cell = named(u"newFriendsCell"_s);
    QQuickItem *box = itemNamed(cell, u"requestBadge"_s);
    QTRY_COMPARE(controller()->requestBadgeText(), badge);
    QTRY_COMPARE(box->isVisible(), !badge.isEmpty());
    QCOMPARE(itemNamed(cell, u"cellChevron"_s)->isVisible(), badge.isEmpty());
    if (!badge.isEmpty()) QCOMPARE(itemNamed(box, u"requestBadgeText"_s)->property("text").toString(), badge);
}

// In the wide layout a row opens the contact's page in the detail panel; a
// second tap closes it and clears the selection, and so does going back.
void TestContactListPage::aSecondTapClosesTheContact()
{
    QVERIFY(openTab({tabContact(u"u-amy"_s, u"Amy"_s), tabContact(u"u-bob"_s, u"Bob"_s)}));
    NavigatorState *detail = CustomNavigator::of().navigatorState();
    QVERIFY(detail && detail != m_f->rootNavigator());

    click(tile(u"u-amy"_s));
    QTRY_COMPARE(currentRoute(), u"/contact-detail"_s);
    QCOMPARE(controller()->openKey(), u"u-amy"_s);
    QTRY_VERIFY(tile(u"u-amy"_s)->property("selected").toBool());
    QVERIFY(!tile(u"u-bob"_s)->property("selected").toBool());
    QCOMPARE(detail->depth(), 2);

    // Another row: the first page closes, the other opens.
    QVERIFY(m_f->waitForNavigatorsAtRest(kTabLoadMs));
    click(tile(u"u-bob"_s));
    QTRY_COMPARE(controller()->openKey(), u"u-bob"_s);
    QTRY_COMPARE(detail->depth(), 2);
    QTRY_VERIFY(!tile(u"u-amy"_s)->property("selected").toBool());

    // The open one again: closed, nothing selected.
    QVERIFY(m_f->waitForNavigatorsAtRest(kTabLoadMs));
    click(tile(u"u-bob"_s));
    QTRY_COMPARE(detail->depth(), 1);
    QCOMPARE(controller()->openKey(), QString());
    QTRY_VERIFY(!tile(u"u-bob"_s)->property("selected").toBool());

    // Opened, then popped from the page itself: the key is cleared on return.
    QVERIFY(m_f->waitForNavigatorsAtRest(kTabLoadMs));
    click(tile(u"u-amy"_s));
    QTRY_COMPARE(detail->depth(), 2);
    QVERIFY(m_f->waitForNavigatorsAtRest(kTabLoadMs));
    CustomNavigator::of().pop();
    QTRY_COMPARE(controller()->openKey(), QString());
    QTRY_VERIFY(!tile(u"u-amy"_s)->property("selected").toBool());
}

void TestContactListPage::cellsOpenAndCloseTheirPages_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("route");
    QTest::newRow("新的朋友") << u"newFriendsCell"_s << u"/new-friends"_s;
    QTest::newRow("标签") << u"tagsCell"_s << u"/tag-list"_s;
}

// A fixed cell opens its page under its route as the key; a second tap closes it.
void TestContactListPage::cellsOpenAndCloseTheirPages()
{
    QFETCH(QString, cell);
    QFETCH(QString, route);
    QVERIFY(openTab({tabContact(u"u-amy"_s, u"Amy"_s)}));
    click(named(cell));
    QTRY_COMPARE(currentRoute(), route);
    QCOMPARE(controller()->openKey(), route);
    QVERIFY(m_f->waitForNavigatorsAtRest(kTabLoadMs));
    click(named(cell));
    QTRY_COMPARE(depth(), 1);
    QCOMPARE(controller()->openKey(), QString());
}

// The search bar opens the global search under its marker; tapped again it closes it.
void TestContactListPage::theSearchBarOpensAndCloses()
{
    QVERIFY(openTab({tabContact(u"u-amy"_s, u"Amy"_s)}));
    QQuickItem *search = named(u"contactSearchBar"_s);
    click(search);
    QTRY_COMPARE(currentRoute(), u"/global-search"_s);
    QCOMPARE(controller()->searchMarker(), u"/global-search"_s);
    QCOMPARE(controller()->openKey(), u"/global-search"_s);
    QVERIFY(m_f->waitForNavigatorsAtRest(kTabLoadMs));
    click(search);
    QTRY_COMPARE(depth(), 1);
    QTRY_COMPARE(controller()->searchMarker(), QString());
    QTRY_COMPARE(controller()->openKey(), QString());

    // Opened again by assistive technology's press.
    QAccessible::setActive(true);
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(search);
    QVERIFY(node && node->actionInterface());
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(currentRoute(), u"/global-search"_s);
}

// Before the server has the conversation: one local record, opened in "/chat"
// as the current one; a second tap closes it, a third finds it in the store.
// Nothing of it reaches the server.
void TestContactListPage::fileTransferIsMadeLocallyOnce()
{
    QVERIFY(openTab({tabContact(u"u-amy"_s, u"Amy"_s)}));
    QTest::qWait(100);
    // Another chat is open: it closes, and its page lets go of its
    // conversation only after its last frame.
    const ConversationModel other =
        ConversationModel::fromJson(FakeChatRoutes::conversationRecord(u"g-other_me"_s, u"g-other"_s, kTabNow));
    m_f->chat->addConversation(other, true);
    QCoro::connect(CustomNavigator::of().pushNamed(u"/chat"_s, QVariant::fromValue(other)), this,
                   [](const QVariant &) {});
    QTRY_COMPARE(currentRoute(), u"/chat"_s);
    // The other chat's page asks the server for its group as it opens.
    QTest::qWait(300);
    const qsizetype requestsBefore = m_f->server.requests().size();
    const QString id = u"file_"_s + kTabUser;
    QVERIFY(!m_f->chat->getConversation(id));

    click(named(u"fileTransferCell"_s));
    QTRY_COMPARE(controller()->openKey(), u"/chat"_s);
    QTRY_COMPARE(currentRoute(), u"/chat"_s);
    const std::optional<ConversationModel> made = m_f->chat->getConversation(id);
    QVERIFY(made);
    QCOMPARE(made->type, u"file"_s);
    QCOMPARE(made->info.type, u"file"_s);
    QCOMPARE(made->name.value_or(QString()), u"文件传输助手"_s);
    QCOMPARE(made->info.name.value_or(QString()), u"文件传输助手"_s);
    QCOMPARE(made->info.members, QStringList{kTabUser});
    QCOMPARE(made->isShowNickname, false);
    QCOMPARE(made->createdAt, IsoDateTime::fromDateTime(kTabNow));
    QTRY_VERIFY(m_f->chat->isCurrentConversation(id));
    // Once the other chat page has gone, it is still the open one.
    QTest::qWait(500);
    QVERIFY(m_f->chat->isCurrentConversation(id));

    QVERIFY(m_f->waitForNavigatorsAtRest(kTabLoadMs));
    click(named(u"fileTransferCell"_s));
    QTRY_COMPARE(depth(), 1);
    QCOMPARE(controller()->openKey(), QString());
    // The closed page lets go of its conversation after its last frame.
    QTRY_VERIFY(!m_f->chat->isCurrentConversation(id));

    QVERIFY(m_f->waitForNavigatorsAtRest(kTabLoadMs));
    click(named(u"fileTransferCell"_s));
    QTRY_COMPARE(currentRoute(), u"/chat"_s);
    QTRY_VERIFY(m_f->chat->isCurrentConversation(id));
    int held = 0;
    for (const ConversationModel &conversation : m_f->chat->conversations())
        held += conversation.objectId == id ? 1 : 0;
    QCOMPARE(held, 1);
    QCOMPARE(*m_f->chat->getConversation(id), *made);

    // The chat page may ask for its messages; nothing makes or changes a conversation on the server.
    QStringList paths;
    for (qsizetype i = requestsBefore; i < m_f->server.requests().size(); ++i)
        paths.append(m_f->server.requests().at(i).apiPath());
    for (const QString &path : std::as_const(paths))
        QVERIFY2(!path.startsWith(u"conversation/"_s) || path == u"conversation/list"_s, qPrintable(path));
}

// "contactUpdate" pushes over the user's WebSocket: a rename across letters
// is one sync and one row moved; a deletion one row removed; never a reset.
void TestContactListPage::rowsFollowContactUpdatePushes()
{
    QVERIFY(openTab({tabContact(u"u-amy"_s, u"Amy"_s, 50), tabContact(u"u-bob"_s, u"Bob"_s, 40),
                     tabContact(u"u-carl"_s, u"Carl"_s, 30), tabContact(u"u-dan"_s, u"Dan"_s, 20)}));
    ContactListModel *model = controller()->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ModelSignalRecorder recorder(*model);
    QTRY_VERIFY(!m_f->contacts->isLoading());
    const int syncsBefore = m_f->contactRoutes.requestCount(QLatin1StringView(FakeContactRoutes::kContactListPath));

    // Bob becomes 周博 on the server, which then tells the client.
    m_f->contactRoutes.addContact(tabContact(u"u-bob"_s, u"周博"_s, 1));
    m_f->endpoint.sendFrame(
        QJsonObject{{u"type"_s, u"contactUpdate"_s},
                    {u"data"_s, QJsonObject{{u"status"_s, u"update"_s}, {u"toUserId"_s, u"u-bob"_s}}}});
    QTRY_COMPARE(model->rowOf(u"u-bob"_s), 3);
    QTRY_VERIFY(!m_f->contacts->isLoading());
    QCOMPARE(m_f->contactRoutes.requestCount(QLatin1StringView(FakeContactRoutes::kContactListPath)), syncsBefore + 1);
    QCOMPARE(recorder.take(), (QStringList{u"move 1->4"_s, u"data 3 contact,section,title,nickname"_s}));
    QCOMPARE(model->index(3).data(ContactListModel::SectionRole).toString(), u"Z"_s);

    // Carl is deleted: the row goes at once.
    m_f->endpoint.sendFrame(
        QJsonObject{{u"type"_s, u"contactUpdate"_s},
                    {u"data"_s, QJsonObject{{u"status"_s, u"delete"_s}, {u"toUserId"_s, u"u-carl"_s}}}});
    QTRY_COMPARE(model->count(), 3);
    QCOMPARE(recorder.take(), QStringList{u"remove 1-1"_s});
    QTRY_COMPARE(named(u"friendCount"_s)->property("text").toString(), u"3 个朋友"_s);
}

// Tab walks the bar, the search entry, the three cells and the rows, each
// read by its name; Enter opens the row it stands on.
void TestContactListPage::theKeyboardWalksCellsAndRows()
{
    QVERIFY(openTab({tabContact(u"u-amy"_s, u"Amy"_s), tabContact(u"u-bob"_s, u"Bob"_s)}));
    QAccessible::setActive(true);
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    QQuickWindow *window = m_f->scene.window();
    named(u"notificationCenterEntry"_s)->forceActiveFocus(Qt::TabFocusReason);
    QStringList reached;
    for (int step = 0; step < 8; ++step) {
        QQuickItem *focused = window->activeFocusItem();
        QAccessibleInterface *node = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
        reached.append(node ? node->text(QAccessible::Name) : QString());
        if (step < 7) QTest::keyClick(window, Qt::Key_Tab);
    }
    QCOMPARE(reached, (QStringList{u"通知中心"_s, u"更多"_s, u"搜索"_s, u"新的朋友"_s, u"标签"_s, u"文件传输助手"_s,
                                   u"Amy"_s, u"Bob"_s}));
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE(currentRoute(), u"/contact-detail"_s);
    QCOMPARE(controller()->openKey(), u"u-bob"_s);
}

void TestContactListPage::screensForLookingAt_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("withContacts");
    QTest::newRow("narrow") << QSize(420, 760) << true;
    QTest::newRow("wide") << QSize(1100, 700) << true;
    QTest::newRow("narrow-empty") << QSize(420, 760) << false;
    QTest::newRow("wide-empty") << QSize(1100, 700) << false;
}

// The tab with sections, a remark name, a signature and a request badge, and without contacts, saved for looking at.
void TestContactListPage::screensForLookingAt()
{
    QFETCH(QSize, size);
    QFETCH(bool, withContacts);
    QList<QJsonObject> contacts;
    if (withContacts) {
        FakeContactRoutes::ContactNotes remark;
        remark.remarkName = u"王总"_s;
        QJsonObject signed_ = tabContact(u"u-an"_s, u"安娜"_s);
        QJsonObject user = signed_.value("user"_L1).toObject();
        user.insert(u"signature"_s, u"周末一起爬山"_s);
        signed_.insert(u"user"_s, user);
        contacts = {tabContact(u"u-bob"_s, u"Bob"_s),
                    tabContact(u"u-bill"_s, u"bill"_s),
                    signed_,
                    tabContact(u"u-wang"_s, u"王五"_s, 60, remark),
                    tabContact(u"u-zhang"_s, u"张三"_s),
                    tabContact(u"u-none"_s, QString()),
                    tabContact(u"u-7"_s, u"7号"_s)};
    }
    QVERIFY(openTab(contacts, size));
    const QString at = IsoDateTime::fromDateTime(kTabNow).toString();
    if (withContacts)
        m_f->contacts->addFriendApply(ContactRequestModel::fromJson(
            FakeContactRoutes::friendRequestRecord(u"r-1"_s, u"u-x"_s, kTabUser, u"pending"_s, at)));
    QTest::qWait(400);
    const QString shots = QDir::temp().filePath(u"brevant-contacts-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(m_f->scene.window()->grabWindow().save(
        QDir(shots).filePath(u"contacts-tab-%1.png"_s.arg(QTest::currentDataTag()))));
}

BREVANT_TEST_MAIN(TestContactListPage)
#include "tst_contact_list_page.moc"
