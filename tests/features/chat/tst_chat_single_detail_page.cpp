/*
 * Drives the single chat's detail page in a real window over a fake server, checking both what the
 * page shows and what it sends. init() builds a fresh signed-in session for each test; a test then
 * seeds the server through addPeerChat() and addContacts(), pushes the page with openPage() and
 * works it by mouse clicks. openPage() sets m_page, which state() and item() read, so neither may
 * be used before it. Outcomes are read from four places: the page's items, the chat store, the
 * request bodies the server recorded, and the snack bars. Refusals have to be set up with
 * failWith() before the click that sends the request.
 */
#include "core/models/contact_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "core/utils/conversation_ids.h"
#include "fake_chat_routes.h"
#include "fake_contact_routes.h"
#include "features/chat/chat_provider.h"
#include "features/chat/chat_single_detail_state.h"
#include "features/chat/member_select_model.h"
#include "home_session_fixture.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "run_task.h"
#include "session_fixture.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QDir>
#include <QJsonArray>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Fixed base time for the seeded chat, its messages and the contacts, so that only a record the
// page makes itself can carry a time near now, which peerCell() relies on.
const QDateTime kSingleDetailTime(QDate(2026, 6, 2), QTime(10, 0), Qt::UTC);
// The id of the conversation record, distinct from singleInfoId(). Update, clear and delete calls
// go by this one; the store's messages and getConversation() go by the info id. Swapping them
// would make a lookup miss.
const auto kSingleRecordId = u"c-single"_s;

QString singleSelfId()
{
    return SessionFixture::liLei().objectId;
}

// Derived from the two user ids by the application's own helper. It stays the same for
// addPeerChat(false), where the member list names another peer, so both variants are found under
// one key.
QString singleInfoId()
{
    return getSingleConversationInfoId(singleSelfId(), u"u-han"_s);
}

QString singleTimeText()
{
    return IsoDateTime::fromDateTime(kSingleDetailTime).toString();
}
} // namespace

// The single chat's detail page pushed on "/chat-single-detail" over the fake
// server: which record it shows, the peer's cell, a new group with the peer,
// the mute and pin switches and clearing the history.
class TestChatSingleDetailPage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first init(), so the settings are redirected before any
    // session fixture exists.
    void initTestCase();
    void init();
    void cleanup();

    void lookup_data();
    void lookup();
    void peerCell_data();
    void peerCell();
    void creatingAGroup_data();
    void creatingAGroup();
    void switchesReachTheServer_data();
    void switchesReachTheServer();
    void clearingTheHistory_data();
    void clearingTheHistory();
    void screenForLookingAt();

private:
    // The one-to-one chat with Han Meimei (`withPeer`: its record names her
    // as toUser) holding `messages` messages, loaded into the store.
    ConversationModel addPeerChat(bool withPeer = true, int messages = 0);
    // Contacts of the signed-in user: Han Meimei (remark `hanRemark`), Wei Hua and the user himself.
    void addContacts(const QString &hanRemark = {});
    // Pushes "/chat-single-detail" with `arguments`; the page once it stands.
    QQuickItem *openPage(const QVariant &arguments);
    QQuickItem *topPage() const;
    // Searches below m_page by object name, and so needs a page that openPage() has returned; the
    // result is null if the page has no such child.
    ChatSingleDetailState *state() const
    {
        return m_page->findChild<ChatSingleDetailState *>(u"chatSingleDetailState"_s);
    }
    // Looks inside the detail page only, even when another page lies on top. Items of the member
    // picker are therefore looked up from the picker itself.
    QQuickItem *item(const QString &name) const { return itemNamed(m_page, name); }
    void waitUntilSettled();
    void click(QQuickItem *item);
    // Answers the open confirmation; its title, content and confirm colour.
    QStringList answerDialog(bool confirm);
    // The bodies recorded for one path so far, in the order they came. They add up over a test:
    // after switching on and off there are two, and constLast() is the second.
    QList<QJsonObject> bodies(const char *path) const
    {
        return m_f->chatRoutes.requestBodies(QString::fromLatin1(path));
    }

    // Belongs to the test object rather than to one test, so the settings path stays valid while
    // init() and cleanup() replace the session around it.
    QTemporaryDir m_settingsDir;
    std::unique_ptr<HomeSessionFixture> m_f;
    std::unique_ptr<SnackBarRecorder> m_snacks;
    // Guarded, because the navigator can destroy the page during a test, as when a new group's
    // chat replaces it; the pointer then turns null instead of dangling.
    QPointer<QQuickItem> m_page;
};

void TestChatSingleDetailPage::initTestCase()
{
    // The theme singleton reads the process preferences: keep them out of the user's file.
    useTestSettings(m_settingsDir.path(), u"tst_chat_single_detail_page"_s);
}

void TestChatSingleDetailPage::init()
{
    m_f = std::make_unique<HomeSessionFixture>();
    QVERIFY(m_f->start());
    m_f->signIn();
    // Han Meimei and Wei Hua are the accounts added here. "u-gone", the peer named by
    // addPeerChat(false), gets none.
    m_f->session.session.routes.addAccount(
        {.objectId = u"u-han"_s, .account = u"han"_s, .password = u"Pass-2024"_s, .nickname = u"韩梅梅"_s});
    m_f->session.session.routes.addAccount(
        {.objectId = u"u-wei"_s, .account = u"wei"_s, .password = u"Pass-2024"_s, .nickname = u"魏华"_s});
    m_snacks = std::make_unique<SnackBarRecorder>(m_f->scene.window());
}

// Qt Test calls this after a failed test too. The recorder was built on the fixture's window, so
// it goes first, while that window still exists.
void TestChatSingleDetailPage::cleanup()
{
    m_snacks.reset();
    m_f.reset();
}

// Seeds the server, has the store load it, and returns the store's own copy, so the tests pass the
// page the same model the application would hold.
ConversationModel TestChatSingleDetailPage::addPeerChat(bool withPeer, int messages)
{
    QJsonObject record = FakeChatRoutes::conversationRecord(kSingleRecordId, singleInfoId(), kSingleDetailTime);
    record.insert(u"type"_s, u"single"_s);
    QJsonObject info = record.value("info"_L1).toObject();
    info.insert(u"type"_s, u"single"_s);
    // A peer the server has no account of comes without a "toUser".
    info.insert(u"members"_s, QJsonArray{singleSelfId(), withPeer ? u"u-han"_s : u"u-gone"_s});
    // With no name of its own the chat has none to lend the peer cell, which must stay empty when
    // there is no peer.
    info.remove(u"name"_s);
    record.insert(u"info"_s, info);
    if (withPeer)
        record.insert(u"toUser"_s,
                      QJsonObject{{u"objectId"_s, u"u-han"_s}, {u"nickname"_s, u"韩梅梅"_s}, {u"avatar"_s, QString()}});
    m_f->chatRoutes.addConversation(record);
    // Messages come from the peer one minute apart, starting at the base time: with three, they
    // stand at 10:00, 10:01 and 10:02. They are filed under the info id, not the record id.
    for (int i = 0; i < messages; ++i)
        m_f->chatRoutes.model().addMessage(
            {{u"conversationId"_s, singleInfoId()},
             {u"userId"_s, u"u-han"_s},
             {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, u"消息%1"_s.arg(i)}}},
             {u"createdAt"_s, IsoDateTime::fromDateTime(kSingleDetailTime.addSecs(60 * i)).toString()}});
    runTask(m_f->chat->loadConversations());
    const std::optional<ConversationModel> conversation = m_f->chat->getConversation(singleInfoId());
    // QVERIFY ends in a bare return, which a function returning a value can't use, so a failed
    // load aborts the run here.
    if (!conversation) qFatal("the chat did not load");
    return *conversation;
}

// Fills the server only. The store learns of the contacts when a test calls loadAllContacts() or
// when the page loads them itself, as creatingAGroup() expects.
void TestChatSingleDetailPage::addContacts(const QString &hanRemark)
{
    QJsonObject han = FakeContactRoutes::contactRecord(u"k-han"_s, u"u-han"_s, u"韩梅梅"_s, singleTimeText());
    han.insert(u"remarkName"_s, hanRemark);
    m_f->contactRoutes.addContact(han);
    m_f->contactRoutes.addContact(
        FakeContactRoutes::contactRecord(u"k-wei"_s, u"u-wei"_s, u"魏华"_s, singleTimeText()));
    // The user's own contact record is never a candidate for the group.
    m_f->contactRoutes.addContact(
        FakeContactRoutes::contactRecord(u"k-self"_s, singleSelfId(), u"李雷"_s, singleTimeText()));
}

// Pages are indexed from the bottom of the stack, so the top one is at depth - 1.
QQuickItem *TestChatSingleDetailPage::topPage() const
{
    NavigatorState *navigator = m_f->rootNavigator();
    return navigator->pageAt(navigator->depth() - 1);
}

// Waits out the page transition, since a click aimed at a moving item can miss it. It polls for
// 500 rounds of 10 ms, about 5 s, and then returns without failing even if the stack is still
// busy.
void TestChatSingleDetailPage::waitUntilSettled()
{
    NavigatorState *navigator = m_f->rootNavigator();
    for (int tries = 0; tries < 500 && navigator->stackView()->property("busy").toBool(); ++tries)
        QTest::qWait(10);
}

// Returns null when the page does not appear in about 5 s or has no state object, so callers wrap
// it in QVERIFY.
QQuickItem *TestChatSingleDetailPage::openPage(const QVariant &arguments)
{
    NavigatorState *navigator = m_f->rootNavigator();
    const int depth = navigator->depth();
    // The push's own result is dropped; the page's arrival is seen from the stack growing by one.
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::chatSingleDetail(), arguments), this,
                   [](const QVariant &) {});
    for (int tries = 0; tries < 500 && navigator->depth() != depth + 1; ++tries)
        QTest::qWait(10);
    if (navigator->depth() != depth + 1) return nullptr;
    waitUntilSettled();
    m_page = topPage();
    if (!m_page || !state()) return nullptr;
    return m_page;
}

// Clicks the centre of the item, mapped to window coordinates. A null or hidden target records a
// failure but only leaves this helper, and the calling test carries on.
void TestChatSingleDetailPage::click(QQuickItem *target)
{
    QVERIFY(target);
    QVERIFY(target->isVisible());
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {},
                      target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
}

// Returns four strings in a fixed order: title, content, confirm label and confirm colour as
// "#rrggbb". They are read before the click because the dialog is gone afterwards. The list is
// empty if no dialog opened.
QStringList TestChatSingleDetailPage::answerDialog(bool confirm)
{
    QQuickItem *dialog = nullptr;
    // The macro returns from the function around it without a value, so it runs in a lambda of its
    // own; the null check below then handles the failure.
    [&] { QTRY_VERIFY((dialog = sceneDialog(m_f->scene.window()))); }();
    if (!dialog) return {};
    QQuickItem *confirmButton = dialog->findChild<QQuickItem *>(u"confirmButton"_s);
    const QStringList seen{dialog->property("title").toString(), dialog->property("content").toString(),
                           confirmButton->property("text").toString(),
                           confirmButton->property("labelColor").value<QColor>().name()};
    QTest::qWait(200); // the dialog's entrance
    click(confirm ? confirmButton : dialog->findChild<QQuickItem *>(u"cancelButton"_s));
    // Waits until the dialog has left the scene, so that it can't cover the page for what the test
    // does next.
    [&] { QTRY_VERIFY(!sceneDialog(m_f->scene.window())); }();
    return seen;
}

void TestChatSingleDetailPage::lookup_data()
{
    QTest::addColumn<QString>("argumentId");
    QTest::addColumn<bool>("found");

    QTest::newRow("by the record id") << kSingleRecordId << true;
    QTest::newRow("by the conversation-info id") << singleInfoId() << true;
    QTest::newRow("an id the store does not hold") << u"c-gone"_s << false;
    QTest::newRow("no id") << QString() << false;
}

void TestChatSingleDetailPage::lookup()
{
    QFETCH(QString, argumentId);
    QFETCH(bool, found);
    ConversationModel argument = addPeerChat();
    // Only the record's objectId is changed; the info inside the argument stays complete. The two
    // rows that find nothing thus also show that the page does not fall back on that info.
    argument.objectId = argumentId;
    QVERIFY(openPage(QVariant::fromValue(argument)));

    QCOMPARE(itemNamed(item(u"singleDetailAppBar"_s), u"appBarTitle"_s)->property("text").toString(), u"聊天详情"_s);
    QCOMPARE(item(u"invalidConversationText"_s)->isVisible(), !found);
    QCOMPARE(item(u"singleDetailList"_s)->isVisible(), found);
    if (!found) {
        QCOMPARE(item(u"invalidConversationText"_s)->property("text").toString(), u"无效的会话信息"_s);
        return;
    }
    // Opened by either id, the page ends up on the same stored record: passing the info id still
    // gives "c-single" here.
    QCOMPARE(state()->shownConversation()->objectId, kSingleRecordId);
    QCOMPARE(item(u"peerName"_s)->property("text").toString(), u"韩梅梅"_s);

    // The page follows the store: a conversation that leaves it leaves the page empty.
    runTask(m_f->chat->deleteConversation(kSingleRecordId));
    QTRY_VERIFY(item(u"invalidConversationText"_s)->isVisible());
    QVERIFY(!item(u"singleDetailList"_s)->isVisible());
}

// A remark of "-" is a marker for this test, not a name: it means that no contacts are added. An
// empty remark means a contact who has none.
void TestChatSingleDetailPage::peerCell_data()
{
    QTest::addColumn<bool>("withPeer");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<QString>("contactId");

    QTest::newRow("a contact without a remark name") << true << QString() << u"韩梅梅"_s << u"韩梅梅"_s << u"k-han"_s;
    QTest::newRow("the remark name is shown, the placeholder keeps the nickname")
        << true << u"老同桌"_s << u"老同桌"_s << u"韩梅梅"_s << u"k-han"_s;
    // The stand-alone record of a user who is not a contact has no id of its own.
    QTest::newRow("not a contact") << true << u"-"_s << u"韩梅梅"_s << u"韩梅梅"_s << QString();
    QTest::newRow("no peer: empty, and a tap does nothing")
        << false << QString() << QString() << QString() << QString();
}

void TestChatSingleDetailPage::peerCell()
{
    QFETCH(bool, withPeer);
    QFETCH(QString, remark);
    QFETCH(QString, name);
    QFETCH(QString, placeholder);
    QFETCH(QString, contactId);
    // The row without a peer gets contacts as well, but none of them is "u-gone", so the name
    // still has to be empty.
    if (remark != "-"_L1) {
        addContacts(remark);
        runTask(m_f->contacts->loadAllContacts());
    }
    const ConversationModel chat = addPeerChat(withPeer);
    QVERIFY(openPage(QVariant::fromValue(chat)));

    QTRY_COMPARE(item(u"peerName"_s)->property("text").toString(), name);
    QQuickItem *avatar = item(u"peerAvatar"_s);
    QCOMPARE(avatar->property("name").toString(), placeholder);

    click(avatar);
    if (!withPeer) {
        // Nothing is expected to happen, so there is no condition to poll for; a fixed wait gives
        // a wrong navigation time to show itself.
        QTest::qWait(200);
        QCOMPARE(topPage(), m_page.data());
        return;
    }
    QTRY_COMPARE(m_f->routeNames().constLast(), AppRoutes::contactDetail());
    waitUntilSettled();
    const QVariant model = topPage()->property("model");
    QVERIFY(model.canConvert<ContactModel>());
    const ContactModel contact = model.value<ContactModel>();
    QCOMPARE(contact.objectId, contactId);
    QCOMPARE(contact.user.objectId, u"u-han"_s);
    QCOMPARE(contact.user.nickname, u"韩梅梅"_s);
    // No stored contact matched, so the page had to build one: its lists are present but empty
    // rather than unset, and its time is within a minute of now instead of the seeded date.
    if (contactId.isEmpty()) {
        QCOMPARE(contact.phones, std::optional<QStringList>(QStringList()));
        QCOMPARE(contact.tags, std::optional<QStringList>(QStringList()));
        QVERIFY(contact.remarkName.isEmpty());
        QVERIFY(!contact.isBlocked && !contact.isStar);
        QVERIFY(qAbs(contact.createdAt.toDateTime().secsTo(QDateTime::currentDateTimeUtc())) < 60);
    }
}

// sentMembers is the exact list the request must carry, in order: the peer ticked at the start
// comes first, then those ticked by hand. The signed-in user is not in it.
void TestChatSingleDetailPage::creatingAGroup_data()
{
    QTest::addColumn<bool>("withPeer");
    QTest::addColumn<QStringList>("alsoTick");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("sentMembers");

    QTest::newRow("only the peer") << true << QStringList() << true << false << QStringList{u"u-han"_s};
    QTest::newRow("the peer and another contact")
        << true << QStringList{u"u-wei"_s} << true << false << (QStringList{u"u-han"_s, u"u-wei"_s});
    QTest::newRow("no peer: nothing ticked at first")
        << false << QStringList{u"u-wei"_s} << true << false << QStringList{u"u-wei"_s};
    QTest::newRow("the picker left by back") << true << QStringList() << false << false << QStringList();
    QTest::newRow("a refused creation leaves the page")
        << true << QStringList() << true << true << QStringList{u"u-han"_s};
}

void TestChatSingleDetailPage::creatingAGroup()
{
    QFETCH(bool, withPeer);
    QFETCH(QStringList, alsoTick);
    QFETCH(bool, confirm);
    QFETCH(bool, refused);
    QFETCH(QStringList, sentMembers);
    const QString createPath = QString::fromLatin1(FakeChatRoutes::kCreateConversationPath);
    if (refused) m_f->chatRoutes.failWith(createPath, 500, u"创建失败"_s);
    const ConversationModel chat = addPeerChat(withPeer);
    // The contacts reach the store only through the page's fresh load.
    addContacts(u"同桌"_s);
    QVERIFY(openPage(QVariant::fromValue(chat)));
    // Taken with the detail page already on top, so its last entry is this page. The later checks
    // compare against it to tell "back on the page" from "page replaced".
    const QStringList routesBefore = m_f->routeNames();

    click(item(u"addMemberCell"_s));
    QTRY_COMPARE(m_f->rootNavigator()->depth(), routesBefore.size() + 1);
    waitUntilSettled();
    QQuickItem *picker = topPage();
    auto *selection = picker->findChild<MemberSelectModel *>(u"memberSelection"_s);
    QVERIFY(selection);
    // The picker can stand before its contacts have arrived, so the ticks and candidates are read
    // only once the model reports itself filled.
    QTRY_VERIFY(selection->isFilled());
    QCOMPARE(selection->selectedIds(), withPeer ? QStringList{u"u-han"_s} : QStringList());
    QStringList candidates;
    for (const QVariant &member : selection->members())
        candidates.append(member.value<UserModel>().objectId);
    // Sorted because the order of the candidates is not what is tested here, only that exactly
    // these two are offered.
    candidates.sort();
    QCOMPARE(candidates, (QStringList{u"u-han"_s, u"u-wei"_s}));
    QCOMPARE(selection->remarkNames().value(u"u-han"_s).toString(), u"同桌"_s);
    QCOMPARE(itemNamed(picker, u"appBarTitle"_s)->property("text").toString(),
             u"选择成员 (%1)"_s.arg(withPeer ? 1 : 0));

    for (const QString &id : std::as_const(alsoTick))
        click(itemNamed(picker, u"memberRow_"_s + id));
    // Leaving by back must restore the earlier routes and send nothing, even after a short wait.
    if (!confirm) {
        click(itemNamed(picker, u"appBarBackButton"_s));
        QTRY_COMPARE(m_f->routeNames(), routesBefore);
        QTest::qWait(200);
        QVERIFY(bodies(FakeChatRoutes::kCreateConversationPath).isEmpty());
        QCOMPARE(topPage(), m_page.data());
        return;
    }
    click(itemNamed(itemNamed(picker, u"memberConfirmBar"_s), u"bottomActionButton"_s));

    QTRY_COMPARE(bodies(FakeChatRoutes::kCreateConversationPath).size(), 1);
    const QJsonObject sent = bodies(FakeChatRoutes::kCreateConversationPath).constFirst();
    QStringList members;
    for (const QJsonValue &member : sent.value("members"_L1).toArray())
        members.append(member.toString());
    // Compared unsorted, unlike the group's members below, so the order of ticking counts.
    QCOMPARE(members, sentMembers);
    QCOMPARE(sent.value("name"_L1).toString(), u"群聊"_s);

    if (refused) {
        // The picker closes although the creation failed. The routes are compared again after the
        // wait to catch a chat page pushed late, and no snack bar may appear.
        QTRY_COMPARE(m_f->routeNames(), routesBefore);
        QTest::qWait(200);
        QCOMPARE(m_f->routeNames(), routesBefore);
        QCOMPARE(topPage(), m_page.data());
        QVERIFY(m_snacks->messages().isEmpty());
        return;
    }
    // This page gives way to the new group's chat.
    QStringList expected = routesBefore;
    // The last route is swapped and none is added: [..., detail] becomes [..., chat], so going
    // back from the group does not return to this page.
    expected.last() = AppRoutes::chat();
    QTRY_COMPARE(m_f->routeNames(), expected);
    waitUntilSettled();
    const auto group = topPage()->property("conversation").value<ConversationModel>();
    QCOMPARE(group.info.type, u"group"_s);
    QVERIFY(m_f->chat->getConversation(group.info.objectId));
    // The chat screen lists the open conversation: the new group is it, not the chat below.
    QCOMPARE(m_f->chat->currentConversationInfoId().value_or(QString()), group.info.objectId);
    QStringList groupMembers = group.info.members;
    groupMembers.sort();
    // The request leaves out the signed-in user, but the finished group includes him. For the
    // first row, sending only "u-han" gives a group of two.
    QStringList expectedMembers = sentMembers + QStringList{singleSelfId()};
    expectedMembers.sort();
    QCOMPARE(groupMembers, expectedMembers);
}

// key is the JSON field the switch sends; it also decides which state property, isMute() or
// isTop(), the test reads.
void TestChatSingleDetailPage::switchesReachTheServer_data()
{
    QTest::addColumn<QString>("tile");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("refused");

    QTest::newRow("mute") << u"muteTile"_s << u"isMute"_s << false;
    QTest::newRow("pin") << u"topTile"_s << u"isTop"_s << false;
    QTest::newRow("a refused mute keeps the switch off") << u"muteTile"_s << u"isMute"_s << true;
    QTest::newRow("a refused pin keeps the switch off") << u"topTile"_s << u"isTop"_s << true;
}

void TestChatSingleDetailPage::switchesReachTheServer()
{
    QFETCH(QString, tile);
    QFETCH(QString, key);
    QFETCH(bool, refused);
    const QString updatePath = QString::fromLatin1(FakeChatRoutes::kUpdateConversationPath);
    if (refused) m_f->chatRoutes.failWith(updatePath, 403, u"无权限"_s);
    const ConversationModel chat = addPeerChat();
    QVERIFY(openPage(QVariant::fromValue(chat)));
    QQuickItem *toggle = itemNamed(item(tile), u"tileSwitch"_s);
    QVERIFY(!toggle->property("checked").toBool());

    click(toggle);
    QTRY_COMPARE(bodies(FakeChatRoutes::kUpdateConversationPath).size(), 1);
    const QJsonObject sent = bodies(FakeChatRoutes::kUpdateConversationPath).constFirst();
    QCOMPARE(sent.value("conversationId"_L1).toString(), kSingleRecordId);
    QCOMPARE(sent.value(key).toBool(), true);
    // Muting also clears the unread count in the same request. The default of -1 makes a missing
    // field fail, where a plain toInt() would read it as 0 and pass.
    if (key == "isMute"_L1) QCOMPARE(sent.value("unreadCount"_L1).toInt(-1), 0);

    if (refused) {
        // The wait lets the refusal arrive; after it the switch and the page's state must both be
        // off, with no snack bar shown.
        QTest::qWait(200);
        QVERIFY(!toggle->property("checked").toBool());
        QVERIFY(!(key == "isMute"_L1 ? state()->isMute() : state()->isTop()));
        QVERIFY(m_snacks->messages().isEmpty());
        return;
    }
    // The state is waited for first, as it changes only after the server's answer; the switch must
    // then agree with it at once.
    QTRY_VERIFY(key == "isMute"_L1 ? state()->isMute() : state()->isTop());
    QVERIFY(toggle->property("checked").toBool());
    // And back off.
    click(toggle);
    QTRY_COMPARE(bodies(FakeChatRoutes::kUpdateConversationPath).size(), 2);
    // The default is true so that a body lacking the field fails instead of passing as false.
    QCOMPARE(bodies(FakeChatRoutes::kUpdateConversationPath).constLast().value(key).toBool(true), false);
    QTRY_VERIFY(!toggle->property("checked").toBool());
}

// refusal is the error text the server answers with; empty means it accepts. The failure snack bar
// must repeat that text after its own prefix.
void TestChatSingleDetailPage::clearingTheHistory_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QStringList>("snacks");

    QTest::newRow("confirmed") << true << QString() << QStringList{u"清空聊天记录成功"_s};
    QTest::newRow("refused by the server") << true << u"服务器繁忙"_s << QStringList{u"清空聊天记录失败: 服务器繁忙"_s};
    QTest::newRow("cancelled") << false << QString() << QStringList();
}

void TestChatSingleDetailPage::clearingTheHistory()
{
    QFETCH(bool, confirm);
    QFETCH(QString, refusal);
    QFETCH(QStringList, snacks);
    const QString clearPath = QString::fromLatin1(FakeChatRoutes::kClearConversationPath);
    if (!refusal.isEmpty()) m_f->chatRoutes.failWith(clearPath, 500, refusal);
    const ConversationModel chat = addPeerChat(true, 3);
    // The messages are loaded into the store before the page opens; otherwise an empty list at the
    // end would prove nothing.
    runTask(m_f->chat->loadMessages(singleInfoId(), u"u-han"_s));
    QCOMPARE(m_f->chat->messages(singleInfoId()).size(), 3);
    QVERIFY(openPage(QVariant::fromValue(chat)));

    click(item(u"clearHistoryTile"_s));
    const QStringList dialog = answerDialog(confirm);
    QCOMPARE(dialog.mid(0, 3),
             (QStringList{u"清空聊天记录"_s, u"确定要清空聊天记录吗？此操作不可恢复。"_s, u"确定"_s}));
    // The colour marks the action as destructive. QColor::name() writes lower-case hex, so the
    // expected text must be lower case too.
    QCOMPARE(dialog.value(3), u"#f44336"_s);

    // Cancelling must leave no trace: no request, all three messages still in the store and no
    // snack bar.
    if (!confirm) {
        QTest::qWait(200);
        QVERIFY(bodies(FakeChatRoutes::kClearConversationPath).isEmpty());
        QCOMPARE(m_f->chat->messages(singleInfoId()).size(), 3);
        QVERIFY(m_snacks->messages().isEmpty());
        return;
    }
    QTRY_COMPARE(m_snacks->messages(), snacks);
    // Reached for success and refusal alike, so a refused clearing must have been sent once and
    // not repeated. Only the accepted one is checked for an emptied store.
    const QList<QJsonObject> sent = bodies(FakeChatRoutes::kClearConversationPath);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.constFirst().value("conversationId"_L1).toString(), kSingleRecordId);
    if (refusal.isEmpty()) QVERIFY(m_f->chat->messages(singleInfoId()).isEmpty());
}

// Saves a picture of the page with a remark name and the pin switch on, for a person to look at;
// how it looks is not compared with anything.
void TestChatSingleDetailPage::screenForLookingAt()
{
    addContacts(u"老同桌"_s);
    runTask(m_f->contacts->loadAllContacts());
    const ConversationModel chat = addPeerChat();
    // Pinned before the page opens, so the switch has to take its position from the stored
    // conversation and not from a click.
    runTask(m_f->chat->setConversationTop(kSingleRecordId, true));
    QVERIFY(openPage(QVariant::fromValue(chat)));
    QTRY_VERIFY(state()->isTop());
    QTest::qWait(300);
    const QString shots = QDir::temp().filePath(u"brevant-chat-screens"_s);
    QDir().mkpath(shots);
    // save() returns false for an empty image or a path it can't write, and so a failed grab fails
    // the test.
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"single-detail42.png"_s)));
}

BREVANT_TEST_MAIN(TestChatSingleDetailPage)
#include "tst_chat_single_detail_page.moc"
