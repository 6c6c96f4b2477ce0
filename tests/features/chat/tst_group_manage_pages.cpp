/*
 * Drives two group settings pages through a real window and navigator, with a fake chat server
 * behind them. A test describes a group, addGroup() puts it on the server and loads it through the
 * chat provider, and openPage() pushes a route with the loaded conversation and remembers the page
 * in m_page. The page lookups search from m_page, so they need a successful openPage() first, and
 * it has to be moved by hand when a click opens another page to be inspected. Results are then
 * compared in up to three places: the request bodies the server received, the provider's stored
 * conversation, and what the page and its snack bars show. The fixture is rebuilt for each test
 * row, so groups, requests and injected failures do not carry over.
 */
#include "core/models/user_model.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/routes/app_routes.h"
#include "fake_chat_routes.h"
#include "features/chat/chat_group_admin_manage_state.h"
#include "features/chat/chat_group_manage_state.h"
#include "features/chat/chat_provider.h"
#include "features/contacts/contact_provider.h"
#include "home_session_fixture.h"
#include "member_picker_rows.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"
#include "recording_call_state_provider.h"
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

namespace {
// A fixed UTC moment, so the record does not depend on the clock or the machine's time zone.
const QDateTime kManageTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);
// The group id and the record id differ on purpose: the switches send the record id as
// "conversationId", while transfer and administrator requests send the group id under the same
// key. With equal values the tests could not tell a mix-up.
const auto kManagedGroupId = u"g-manage"_s;
const auto kManagedRecordId = u"c-manage"_s;

// The id the tests treat as the signed-in user; whether it is put in as owner, administrator or
// plain member decides the role under test.
QString manageSelfId()
{
    return SessionFixture::liLei().objectId;
}

// The people of the managed groups besides the user: id and nickname.
const QList<std::pair<QString, QString>> &managePeople()
{
    // The order matters: groupOwnedBy() appends members in this order, and the expected
    // administrator and candidate lists are written to match it.
    static const QList<std::pair<QString, QString>> people{
        {u"u-han"_s, u"韩梅梅"_s}, {u"u-wei"_s, u"魏华"_s}, {u"u-zhao"_s, u"赵敏"_s}, {u"u-qian"_s, u"钱多"_s}};
    return people;
}

// The group as the server keeps it: its creator record `userId`, its
// `leader`, administrators and members; the switches only when given.
struct ManagedGroup
{
    // Kept apart from `leader` because the page decides ownership by this field; manageRoles() has
    // rows where the two disagree.
    QString userId;
    QString leader;
    QStringList admins;
    QStringList members;
    // An empty optional means addGroup() inserts no key, which is different from sending false:
    // the client then falls back to its own default.
    std::optional<bool> allowQrCodeJoin;
    std::optional<bool> onlyAdminCanRename;
};

// Builds a five-member group with the owner first, then the user, then the remaining people. For
// owner u-han the members are u-han, the user, u-wei, u-zhao, u-qian; the contains() check keeps
// u-han from being added twice. When the user is the owner, the user comes first and the four
// people follow.
ManagedGroup groupOwnedBy(const QString &owner, const QStringList &admins = {})
{
    QStringList members{owner};
    if (owner != manageSelfId()) members.append(manageSelfId());
    for (const auto &[id, name] : managePeople())
        if (!members.contains(id)) members.append(id);
    // `admins` is taken as given and not checked against the members; a test that wants another
    // leader or a shorter member list overwrites the field afterwards.
    return {.userId = owner, .leader = owner, .admins = admins, .members = members};
}

// Reduces the models a page state exposes to QML to their ids, in order, so that lists can be
// compared as plain strings. A variant of another type would yield a default UserModel, which
// shows up as a mismatch and not as a shorter list.
QStringList managedUserIds(const QVariantList &users)
{
    QStringList ids;
    for (const QVariant &user : users)
        ids.append(user.value<UserModel>().objectId);
    return ids;
}

// Treats a missing item and a hidden one alike, so a check does not depend on whether the page
// leaves an item out or merely hides it. isVisible() also covers hidden ancestors.
bool manageItemShown(QQuickItem *item)
{
    return item && item->isVisible();
}
} // namespace

// The group management and administrator pages pushed on their routes over
// the fake server: what each role sees, the switches, the transfer of
// ownership, the dismissal, and adding and removing administrators.
class TestGroupManagePages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void manageRoles_data();
    void manageRoles();
    void adminRoles_data();
    void adminRoles();
    void switchesShowTheStoredSettings_data();
    void switchesShowTheStoredSettings();
    void aRefusedSwitchKeepsItsValue();
    void transferOffersEveryMemberButTheUser();
    void aRefusedTransferKeepsTheList();
    void dismissal_data();
    void dismissal();
    void administratorsUpToTheLimit();
    void refusedAdministratorChanges_data();
    void refusedAdministratorChanges();
    void noCandidateLeft();
    void screensForLookingAt();

private:
    ConversationModel addGroup(const ManagedGroup &group);
    QQuickItem *openPage(const QString &route, const ConversationModel &conversation);
    QQuickItem *topPage() const;
    // Looks the state object up beneath m_page on each call instead of caching it, so it follows
    // m_page when a test moves to another page. m_page must not be null here.
    ChatGroupManageState *manageState() const
    {
        return m_page->findChild<ChatGroupManageState *>(u"groupManageState"_s);
    }
    ChatGroupAdminManageState *adminState() const
    {
        return m_page->findChild<ChatGroupAdminManageState *>(u"groupAdminState"_s);
    }
    QQuickItem *pageItem(const QString &name) const { return itemNamed(m_page, name); }
    // The checks inside end only this helper when they fail, not the calling test, which is still
    // marked as failed.
    void click(QQuickItem *item);
    // Answers the open confirmation; its content.
    QString answerDialog(bool confirm);
    // The ids the user list on top offers.
    QStringList listedIds() const;
    void tapListed(const QString &userId);
    // Counts requests since the fixture was built, including refused ones, so a test can show that
    // a cancelled dialog sent nothing.
    qsizetype requests(const char *path) const { return m_f->server.requestsTo(QString::fromLatin1(path)).size(); }

    QTemporaryDir m_settingsDir;
    std::unique_ptr<HomeSessionFixture> m_f;
    std::unique_ptr<SnackBarRecorder> m_snacks;
    // A guarded pointer: it turns null when the page is destroyed, which dismissal() uses to see
    // that the page is really gone.
    QPointer<QQuickItem> m_page;
};

// Runs once, before any fixture exists, and points the settings at the temporary directory;
// m_settingsDir belongs to the test object and so outlives each fixture.
void TestGroupManagePages::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_group_manage_pages"_s);
}

// Builds a new fixture before each test row. If the QVERIFY on start() fails, Qt Test does not run
// the test function for that row.
void TestGroupManagePages::init()
{
    m_f = std::make_unique<HomeSessionFixture>();
    // Put in place before start(); it gets neither communication nor transport, as no test here
    // makes a call.
    m_f->callState = std::make_unique<RecordingCallStateProvider>(
        CallStateProviderServices{.communication = nullptr, .transport = nullptr, .showMainWindow = [] {}});
    QVERIFY(m_f->start());
    // The provider gets a plain pointer to the transport; ownership stays with the fixture.
    m_f->chat = std::make_unique<ChatProvider>(m_f->conversationApi, m_f->messageApi, ChatProviderTimings{},
                                               m_f->transport.get());
    m_f->contacts = std::make_unique<ContactProvider>(m_f->contactApi);
    // Only REST calls here: the socket and its pushes stay out.
    m_f->signIn();
    int account = 0;
    // Registers the people as accounts manage1 to manage4 so that the server has nicknames for the
    // member ids. The confirmation texts depend on this, for example 魏华 for u-wei.
    for (const auto &[id, name] : managePeople())
        m_f->session.session.routes.addAccount(
            {.objectId = id, .account = u"manage%1"_s.arg(++account), .password = u"Pass-2024"_s, .nickname = name});
    m_snacks = std::make_unique<SnackBarRecorder>(m_f->scene.window());
}

// The recorder was built on the scene's window, which belongs to the fixture, so it goes first;
// the other order would leave it with a destroyed window.
void TestGroupManagePages::cleanup()
{
    m_snacks.reset();
    m_f.reset();
}

// Seeds the server, loads the list through the provider and returns the client's own parsed copy,
// so the pages get a conversation that has taken the same path as real data. The copy does not
// change when the store does later.
ConversationModel TestGroupManagePages::addGroup(const ManagedGroup &group)
{
    QJsonObject record = FakeChatRoutes::conversationRecord(kManagedRecordId, kManagedGroupId, kManageTime);
    // toObject() gives a copy, so the edits below reach the record only through the insert of
    // `info` further down.
    QJsonObject info = record.value("info"_L1).toObject();
    info.insert(u"name"_s, u"读书会"_s);
    info.insert(u"userId"_s, group.userId);
    info.insert(u"leader"_s, group.leader);
    info.insert(u"admins"_s, QJsonArray::fromStringList(group.admins));
    info.insert(u"members"_s, QJsonArray::fromStringList(group.members));
    if (group.allowQrCodeJoin) info.insert(u"allowQrCodeJoin"_s, *group.allowQrCodeJoin);
    if (group.onlyAdminCanRename) info.insert(u"onlyAdminCanRename"_s, *group.onlyAdminCanRename);
    record.insert(u"info"_s, info);
    m_f->chatRoutes.addConversation(record);
    runTask(m_f->chat->loadConversations());
    const std::optional<ConversationModel> conversation = m_f->chat->getConversation(kManagedGroupId);
    // QVERIFY expands to a bare return and cannot be used in a function with a return value;
    // without the group nothing after this makes sense, so the run is aborted.
    if (!conversation) qFatal("the group did not load");
    return *conversation;
}

// Pushes the route and waits until the page is on the stack and at rest. Returns null when either
// wait times out, so callers wrap it in QVERIFY; m_page then still holds its earlier value.
QQuickItem *TestGroupManagePages::openPage(const QString &route, const ConversationModel &conversation)
{
    NavigatorState *navigator = m_f->rootNavigator();
    const int depth = navigator->depth();
    // The route's result is discarded and the push is followed through the stack depth instead, so
    // the test can go on while the page is still open.
    QCoro::connect(CustomNavigator::of().pushNamed(route, QVariant::fromValue(conversation)), this,
                   [](const QVariant &) {});
    if (!QTest::qWaitFor([&] { return navigator->depth() == depth + 1; })) return nullptr;
    // The depth already grows while the transition is running. A click position computed during
    // the slide would be out of date by the time the click arrives.
    if (!QTest::qWaitFor([&] { return !navigator->stackView()->property("busy").toBool(); })) return nullptr;
    m_page = topPage();
    return m_page;
}

QQuickItem *TestGroupManagePages::topPage() const
{
    NavigatorState *navigator = m_f->rootNavigator();
    // Pages are indexed from 0, so at depth 2 the top page is number 1.
    return navigator->pageAt(navigator->depth() - 1);
}

void TestGroupManagePages::click(QQuickItem *item)
{
    QVERIFY(item);
    QVERIFY(item->isVisible());
    // Mouse events take window coordinates, so the item's centre is mapped to the scene first. The
    // click goes to whatever lies on top at that point, which is why overlays have to be gone
    // beforehand.
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// Waits for the confirmation, presses one of its buttons and returns the text it showed. An empty
// string means that no dialog came, the button was missing or the dialog did not close, so
// comparing the result with the expected text checks all three.
QString TestGroupManagePages::answerDialog(bool confirm)
{
    QQuickItem *dialog = nullptr;
    if (!QTest::qWaitFor([&] { return (dialog = sceneDialog(m_f->scene.window())) != nullptr; })) return {};
    // Read before the click, since the dialog may no longer exist once it has been answered.
    const QString content = dialog->property("content").toString();
    QQuickItem *button = dialog->findChild<QQuickItem *>(confirm ? u"confirmButton"_s : u"cancelButton"_s);
    if (!button) return {};
    // Clicked once the dialog's entrance has ended: mid-way its buttons are elsewhere.
    const auto centre = [button] { return button->mapToScene(QPointF(button->width() / 2, button->height() / 2)); };
    QPointF last = centre();
    // Samples the button every 50 ms until it has been at the same place and fully opaque three
    // times in a row; any movement sets the count back to 0. If the positions are 410, 402, 400,
    // 400, 400, 400, the count runs 0, 0, 1, 2, 3. After 100 tries, about 5 seconds, the click is
    // made regardless.
    for (int steady = 0, tries = 0; steady < 3 && tries < 100; ++tries) {
        QTest::qWait(50);
        const QPointF now = centre();
        steady = now == last && button->opacity() == 1.0 ? steady + 1 : 0;
        last = now;
    }
    QTest::mouseClick(m_f->scene.window(), Qt::LeftButton, {}, last.toPoint());
    // A dialog that stays open answers nothing.
    if (!QTest::qWaitFor([&] { return !sceneDialog(m_f->scene.window()); })) return {};
    return content;
}

// Searches the top page and not m_page, since the user list is pushed over the page under test.
// Yields an empty list while there is no such model, so it can be polled until the list has
// arrived.
QStringList TestGroupManagePages::listedIds() const
{
    const auto *rows = topPage()->findChild<UserListModel *>(u"userListRows"_s);
    return rows ? userListIds(*rows) : QStringList();
}

// Picks a user in the list on top, leaving m_page on the page beneath. Waits for the push to end
// before clicking, as the row would still be moving.
void TestGroupManagePages::tapListed(const QString &userId)
{
    QQuickItem *row = nullptr;
    QTRY_VERIFY(!m_f->rootNavigator()->stackView()->property("busy").toBool());
    // The assignment inside the condition is intended: the lookup is repeated until the row
    // exists, and `row` keeps the last result.
    QTRY_VERIFY((row = itemNamed(topPage(), u"userListRow_"_s + userId)));
    click(row);
}

// Each row gives the user a different standing in the group; `ownerActions` says whether transfer
// and dismissal are expected to be offered.
void TestGroupManagePages::manageRoles_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("leader");
    QTest::addColumn<QStringList>("admins");
    QTest::addColumn<bool>("ownerActions");

    const QString me = manageSelfId();
    QTest::newRow("owner") << me << me << QStringList() << true;
    QTest::newRow("administrator") << u"u-han"_s << u"u-han"_s << QStringList{me} << false;
    QTest::newRow("member") << u"u-han"_s << u"u-han"_s << QStringList{u"u-wei"_s} << false;
    // The creator record names the owner here, not the leader field.
    QTest::newRow("creator record, another leader") << me << u"u-han"_s << QStringList() << true;
    QTest::newRow("leader field only") << u"u-han"_s << me << QStringList() << false;
}

// Both switches and the administrator row are expected in each role, while transferring and
// dismissing follow ownership alone; an administrator gets no more here than a plain member.
void TestGroupManagePages::manageRoles()
{
    QFETCH(QString, userId);
    QFETCH(QString, leader);
    QFETCH(QStringList, admins);
    QFETCH(bool, ownerActions);
    ManagedGroup group = groupOwnedBy(userId, admins);
    // groupOwnedBy() sets leader and creator to the same person, so the rows where they differ
    // need this override.
    group.leader = leader;
    const ConversationModel conversation = addGroup(group);
    QVERIFY(openPage(AppRoutes::groupManage(), conversation));

    QCOMPARE(manageState()->isCurrentUserOwner(), ownerActions);
    QVERIFY(manageItemShown(pageItem(u"allowQrCodeJoinSwitch"_s)));
    QVERIFY(manageItemShown(pageItem(u"onlyAdminCanRenameSwitch"_s)));
    QVERIFY(manageItemShown(pageItem(u"adminManageRow"_s)));
    QCOMPARE(manageItemShown(pageItem(u"transferOwnerRow"_s)), ownerActions);
    QCOMPARE(manageItemShown(pageItem(u"dissolveGroupButton"_s)), ownerActions);

    // "管理员设置" is everyone's: it opens the administrators of the same group.
    click(pageItem(u"adminManageRow"_s));
    QTRY_COMPARE(m_f->rootNavigator()->topRouteName(), AppRoutes::groupAdminManage());
    QTRY_VERIFY(!m_f->rootNavigator()->stackView()->property("busy").toBool());
    // The click opened the page without openPage(), so m_page is moved by hand; otherwise
    // adminState() would search the management page.
    m_page = topPage();
    QCOMPARE(adminState()->property("conversation").value<ConversationModel>().objectId, kManagedRecordId);
}

// The title carries the current count and the limit of 3, and `candidates` lists in order who
// could still be made administrator.
void TestGroupManagePages::adminRoles_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QStringList>("admins");
    QTest::addColumn<bool>("ownerActions");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("candidates");

    const QString me = manageSelfId();
    // Members in order: owner, the user (unless owner), u-han, u-wei, u-zhao, u-qian.
    QTest::newRow("owner, one administrator") << me << QStringList{u"u-wei"_s} << true << u"当前管理员 (1/3)"_s
                                              << QStringList{u"u-han"_s, u"u-zhao"_s, u"u-qian"_s};
    // The administrators are given out of member order on purpose: u-qian, u-han, u-zhao must be
    // shown as u-han, u-zhao, u-qian.
    QTest::newRow("owner, three administrators") << me << QStringList{u"u-qian"_s, u"u-han"_s, u"u-zhao"_s} << true
                                                 << u"当前管理员 (3/3)"_s << QStringList{u"u-wei"_s};
    QTest::newRow("owner, none") << me << QStringList() << true << u"当前管理员 (0/3)"_s
                                 << QStringList{u"u-han"_s, u"u-wei"_s, u"u-zhao"_s, u"u-qian"_s};
    // Never the user, the owner or an administrator.
    QTest::newRow("administrator") << u"u-han"_s << QStringList{u"u-wei"_s, me} << false << u"当前管理员 (2/3)"_s
                                   << QStringList{u"u-zhao"_s, u"u-qian"_s};
    QTest::newRow("member") << u"u-han"_s << QStringList{u"u-wei"_s} << false << u"当前管理员 (1/3)"_s
                            << QStringList{u"u-zhao"_s, u"u-qian"_s};
}

void TestGroupManagePages::adminRoles()
{
    QFETCH(QString, owner);
    QFETCH(QStringList, admins);
    QFETCH(bool, ownerActions);
    QFETCH(QString, title);
    QFETCH(QStringList, candidates);
    const ConversationModel conversation = addGroup(groupOwnedBy(owner, admins));
    QVERIFY(openPage(AppRoutes::groupAdminManage(), conversation));

    // Waits because the administrators may appear after the page does. The cast is there because
    // size() is a qsizetype and the comparison wants both sides to have the same type.
    QTRY_COMPARE(adminState()->adminCount(), int(admins.size()));
    // Administrators in member-list order.
    QStringList inMemberOrder;
    // Walks the members and keeps the administrators, so the expected order comes from the member
    // list and not from the order in `admins`.
    for (const QString &member : groupOwnedBy(owner).members)
        if (admins.contains(member)) inMemberOrder.append(member);
    QCOMPARE(managedUserIds(adminState()->qmlAdmins()), inMemberOrder);
    // The candidates are worked out for each role, even where the user may not add anyone; just
    // the buttons depend on ownership.
    QCOMPARE(managedUserIds(adminState()->qmlCandidates()), candidates);
    QCOMPARE(pageItem(u"adminSectionTitle"_s)->property("text").toString(), title);
    QCOMPARE(manageItemShown(pageItem(u"noAdmins"_s)), admins.isEmpty());
    // One remove button exists per administrator whatever the role, and for others than the owner
    // it is hidden. Hence the count and the visibility are checked separately.
    const QList<QQuickItem *> removeButtons = itemsNamed(m_page, u"removeAdminButton"_s);
    QCOMPARE(removeButtons.size(), admins.size());
    for (QQuickItem *button : removeButtons)
        QCOMPARE(button->isVisible(), ownerActions);
    // Two conditions meet here: an owner with 1 administrator sees the button, an owner with 3
    // does not, and neither does an administrator in a group with 2.
    QCOMPARE(manageItemShown(pageItem(u"addAdminButton"_s)), ownerActions && admins.size() < 3);
}

// Integers stand in for a three-way value: -1 for absent, 0 for off, 1 for on.
void TestGroupManagePages::switchesShowTheStoredSettings_data()
{
    // -1: the key is left out of the server's record.
    QTest::addColumn<int>("allowQrCodeJoin");
    QTest::addColumn<int>("onlyAdminCanRename");
    QTest::addColumn<bool>("shownAllow");
    QTest::addColumn<bool>("shownOnlyAdmin");

    QTest::newRow("omitted: joining by QR on, renaming open") << -1 << -1 << true << false;
    QTest::newRow("given") << 0 << 1 << false << true;
}

// Checks the initial state of both switches, then toggles one and follows the change from the
// request to the store and back to the page.
void TestGroupManagePages::switchesShowTheStoredSettings()
{
    QFETCH(int, allowQrCodeJoin);
    QFETCH(int, onlyAdminCanRename);
    QFETCH(bool, shownAllow);
    QFETCH(bool, shownOnlyAdmin);
    ManagedGroup group = groupOwnedBy(manageSelfId());
    if (allowQrCodeJoin >= 0) group.allowQrCodeJoin = allowQrCodeJoin == 1;
    if (onlyAdminCanRename >= 0) group.onlyAdminCanRename = onlyAdminCanRename == 1;
    QVERIFY(openPage(AppRoutes::groupManage(), addGroup(group)));
    // Both tiles name their inner control "tileSwitch", so the search starts from the tile; from
    // the page it could find the wrong one.
    QQuickItem *allow = itemNamed(pageItem(u"allowQrCodeJoinSwitch"_s), u"tileSwitch"_s);
    QQuickItem *onlyAdmin = itemNamed(pageItem(u"onlyAdminCanRenameSwitch"_s), u"tileSwitch"_s);
    QCOMPARE(allow->property("checked").toBool(), shownAllow);
    QCOMPARE(onlyAdmin->property("checked").toBool(), shownOnlyAdmin);

    // A toggle asks the server with the record id; the switch follows the store.
    click(pageItem(u"onlyAdminCanRenameSwitch"_s));
    QTRY_COMPARE(m_f->chatRoutes.requestBodies(QString::fromLatin1(FakeChatRoutes::kUpdateInfoPath)).size(), 1);
    const QJsonObject body =
        m_f->chatRoutes.requestBodies(QString::fromLatin1(FakeChatRoutes::kUpdateInfoPath)).constFirst();
    QCOMPARE(body.value("conversationId"_L1).toString(), kManagedRecordId);
    QCOMPARE(body.value("onlyAdminCanRename"_L1).toBool(), !shownOnlyAdmin);
    // Two keys, the id and the changed setting: the untouched switch is not sent along, so
    // toggling one cannot overwrite the other on the server.
    QCOMPARE(body.size(), 2);
    // The request is recorded before the client has handled the reply, so the switch needs a wait
    // of its own.
    QTRY_COMPARE(onlyAdmin->property("checked").toBool(), !shownOnlyAdmin);
    QCOMPARE(m_f->chat->getConversation(kManagedGroupId)->info.onlyAdminCanRename, !shownOnlyAdmin);
    QCOMPARE(allow->property("checked").toBool(), shownAllow);
    QVERIFY(m_snacks->messages().isEmpty());
}

void TestGroupManagePages::aRefusedSwitchKeepsItsValue()
{
    // A plain member may not change the switches: the server says "无权限".
    QVERIFY(openPage(AppRoutes::groupManage(), addGroup(groupOwnedBy(u"u-han"_s))));
    // The group was made without this setting, so the switch starts at its default, on; the
    // refusal has to leave it there.
    QQuickItem *allow = itemNamed(pageItem(u"allowQrCodeJoinSwitch"_s), u"tileSwitch"_s);
    QVERIFY(allow->property("checked").toBool());
    click(allow);
    QTRY_COMPARE(m_snacks->messages(), QStringList{u"更新设置失败"_s});
    QCOMPARE(requests(FakeChatRoutes::kUpdateInfoPath), 1);
    // Checked after the snack bar has appeared, when the failure has been handled, so a switch
    // that had flipped and stayed flipped would be caught.
    QVERIFY(allow->property("checked").toBool());
    QVERIFY(m_f->chat->getConversation(kManagedGroupId)->info.allowQrCodeJoin);
}

// Goes through the transfer twice in one test, first cancelled and then confirmed, so it also
// shows that the list stays usable after a cancelled dialog.
void TestGroupManagePages::transferOffersEveryMemberButTheUser()
{
    const QString me = manageSelfId();
    const ConversationModel conversation = addGroup(groupOwnedBy(me, {u"u-han"_s}));
    // Loads the members before the page opens, so the list has its names at once;
    // aRefusedTransferKeepsTheList() covers the case where the page loads them.
    runTask(m_f->chat->getMembers(kManagedGroupId));
    QVERIFY(openPage(AppRoutes::groupManage(), conversation));
    QQuickItem *managePage = m_page;
    click(pageItem(u"transferOwnerRow"_s));
    QTRY_COMPARE(topPage()->property("title").toString(), u"选择新群主"_s);
    // Administrators included.
    QTRY_COMPARE(listedIds(), (QStringList{u"u-han"_s, u"u-wei"_s, u"u-zhao"_s, u"u-qian"_s}));

    // Cancelled: nothing is sent and the list stays.
    tapListed(u"u-wei"_s);
    QCOMPARE(answerDialog(false), u"确定要将群主转让给 魏华 吗？"_s);
    // Gives an unwanted request time to reach the server; a check for 0 straight after the dialog
    // would prove little.
    QTest::qWait(100);
    QCOMPARE(requests(FakeChatRoutes::kTransferOwnerPath), 0);
    QCOMPARE(topPage()->property("title").toString(), u"选择新群主"_s);

    tapListed(u"u-wei"_s);
    QCOMPARE(answerDialog(true), u"确定要将群主转让给 魏华 吗？"_s);
    QTRY_COMPARE(m_snacks->messages(), QStringList{u"群主转让成功"_s});
    const QList<QJsonObject> bodies =
        m_f->chatRoutes.requestBodies(QString::fromLatin1(FakeChatRoutes::kTransferOwnerPath));
    QCOMPARE(bodies.size(), 1);
    // The transfer names the group by its group id, unlike the switches, which send the record id.
    QCOMPARE(bodies.first().value("conversationId"_L1).toString(), kManagedGroupId);
    QCOMPARE(bodies.first().value("leader"_L1).toString(), u"u-wei"_s);
    // Only the list closes.
    QTRY_COMPARE(topPage(), managePage);
    QVERIFY(!manageState()->isBusy());
    // The store already names u-wei as creator while the page still holds its earlier copy, which
    // is why the owner's rows below are expected to remain.
    QTRY_COMPARE(m_f->chat->getConversation(kManagedGroupId)->info.userId, u"u-wei"_s);
    // The page judges by the conversation it was opened with.
    QVERIFY(manageItemShown(pageItem(u"transferOwnerRow"_s)));
    QVERIFY(manageItemShown(pageItem(u"dissolveGroupButton"_s)));
}

void TestGroupManagePages::aRefusedTransferKeepsTheList()
{
    const ConversationModel conversation = addGroup(groupOwnedBy(manageSelfId()));
    QVERIFY(openPage(AppRoutes::groupManage(), conversation));
    QQuickItem *managePage = m_page;
    // The page loads the members itself.
    QTRY_COMPARE(m_f->chat->membersOf(kManagedGroupId).size(), 5);
    // Makes the fake server answer this path with 403; its message is expected after the colon in
    // the snack bar.
    m_f->chatRoutes.failWith(QString::fromLatin1(FakeChatRoutes::kTransferOwnerPath), 403, u"无权限"_s);
    click(pageItem(u"transferOwnerRow"_s));
    QTRY_COMPARE(listedIds().size(), 4);
    QQuickItem *list = topPage();
    tapListed(u"u-han"_s);
    answerDialog(true);
    QTRY_COMPARE(m_snacks->messages(), QStringList{u"群主转让失败: 无权限"_s});
    QTest::qWait(100);
    // The same page object must still be on top, so that the user can pick someone else without
    // opening the list again.
    QCOMPARE(topPage(), list);
    QVERIFY(managePage);
    QVERIFY(!manageState()->isBusy());
}

void TestGroupManagePages::dismissal_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("taken") << false;
    QTest::newRow("refused") << true;
}

// Cancels once and then confirms, with the server either accepting or refusing. A refusal leaves
// the page open with its button; success closes it.
void TestGroupManagePages::dismissal()
{
    QFETCH(bool, refused);
    const ConversationModel conversation = addGroup(groupOwnedBy(manageSelfId()));
    // Taken before the page is pushed: a successful dismissal must return to this depth, a refused
    // one stays at one more.
    const int depth = m_f->rootNavigator()->depth();
    QVERIFY(openPage(AppRoutes::groupManage(), conversation));
    if (refused) m_f->chatRoutes.failWith(QString::fromLatin1(FakeChatRoutes::kDismissPath), 403, u"无权限"_s);

    click(pageItem(u"dissolveGroupButton"_s));
    QCOMPARE(answerDialog(false), u"确定要解散该群聊吗？此操作不可恢复。"_s);
    QTest::qWait(100);
    QCOMPARE(requests(FakeChatRoutes::kDismissPath), 0);

    click(pageItem(u"dissolveGroupButton"_s));
    answerDialog(true);
    if (refused) {
        QTRY_COMPARE(m_snacks->messages(), QStringList{u"解散群聊失败: 无权限"_s});
        QVERIFY(m_page);
        QCOMPARE(m_f->rootNavigator()->depth(), depth + 1);
        QTRY_VERIFY(manageItemShown(pageItem(u"dissolveGroupButton"_s)));
        return;
    }
    QTRY_COMPARE(m_snacks->messages(), QStringList{u"群聊已解散"_s});
    QTRY_COMPARE(m_f->rootNavigator()->depth(), depth);
    // Popping lowers the depth before the page has to be destroyed, so this is waited for
    // separately. From here on pageItem() must not be used.
    QTRY_VERIFY(!m_page);
    // The conversation is not removed from the store; it stays there with the status "dismissed".
    QCOMPARE(m_f->chat->getConversation(kManagedGroupId)->info.status, u"dismissed"_s);
}

// Runs the administrator count from 2 to the limit of 3, tries a fourth, then removes one to get
// back below the limit. The steps build on each other, so the request counts and the snack bar
// messages add up through the test.
void TestGroupManagePages::administratorsUpToTheLimit()
{
    const ConversationModel conversation = addGroup(groupOwnedBy(manageSelfId(), {u"u-han"_s, u"u-wei"_s}));
    QVERIFY(openPage(AppRoutes::groupAdminManage(), conversation));
    QQuickItem *adminPage = m_page;
    QTRY_COMPARE(adminState()->adminCount(), 2);

    click(pageItem(u"addAdminButton"_s));
    QTRY_COMPARE(topPage()->property("title").toString(), u"选择管理员"_s);
    // The list offers the candidates: five members less the owner and the two administrators
    // leaves u-zhao and u-qian.
    QTRY_COMPARE(listedIds(), (QStringList{u"u-zhao"_s, u"u-qian"_s}));
    tapListed(u"u-zhao"_s);
    QTRY_COMPARE(m_snacks->messages(), QStringList{u"添加管理员成功"_s});
    QTRY_COMPARE(topPage(), adminPage);
    const QList<QJsonObject> added = m_f->chatRoutes.requestBodies(QString::fromLatin1(FakeChatRoutes::kAddAdminPath));
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first().value("adminId"_L1).toString(), u"u-zhao"_s);
    QCOMPARE(added.first().value("conversationId"_L1).toString(), kManagedGroupId);
    QCOMPARE(managedUserIds(adminState()->qmlAdmins()), (QStringList{u"u-han"_s, u"u-wei"_s, u"u-zhao"_s}));
    QCOMPARE(managedUserIds(adminState()->qmlCandidates()), QStringList{u"u-qian"_s});
    QCOMPARE(pageItem(u"adminSectionTitle"_s)->property("text").toString(), u"当前管理员 (3/3)"_s);
    QTRY_VERIFY(!manageItemShown(pageItem(u"addAdminButton"_s)));

    // A fourth is refused before any request, as the list's tap hands it in.
    QMetaObject::invokeMethod(adminState(), "addAdmin", Q_ARG(QVariant, adminState()->qmlCandidates().constFirst()));
    QTRY_COMPARE(m_snacks->messages().size(), 2);
    QCOMPARE(m_snacks->messages().last(), u"最多只能设置3名管理员"_s);
    QTest::qWait(100);
    // Still the one request from the successful addition, so the limit was enforced on the client.
    QCOMPARE(requests(FakeChatRoutes::kAddAdminPath), 1);
    QCOMPARE(adminState()->adminCount(), 3);

    // Removing one: cancelled first, then confirmed; the button returns and
    // the removed user is a candidate again.
    QTest::qWait(2300); // the refusal's snack bar (2 s) goes away first: it lies over the rows
    QQuickItem *hanRow = pageItem(u"adminRow_u-han"_s);
    click(itemNamed(hanRow, u"removeAdminButton"_s));
    QCOMPARE(answerDialog(false), u"确定要移除 韩梅梅 的管理员身份吗？"_s);
    QTest::qWait(100);
    QCOMPARE(requests(FakeChatRoutes::kRemoveAdminPath), 0);
    click(itemNamed(pageItem(u"adminRow_u-han"_s), u"removeAdminButton"_s));
    answerDialog(true);
    QTRY_COMPARE(m_snacks->messages().last(), u"移除管理员成功"_s);
    QCOMPARE(m_f->chatRoutes.requestBodies(QString::fromLatin1(FakeChatRoutes::kRemoveAdminPath))
                 .constFirst()
                 .value("adminId"_L1)
                 .toString(),
             u"u-han"_s);
    QCOMPARE(managedUserIds(adminState()->qmlAdmins()), (QStringList{u"u-wei"_s, u"u-zhao"_s}));
    // The removed user goes to the end of the candidates instead of back to the place in member
    // order, which would put u-han before u-qian.
    QCOMPARE(managedUserIds(adminState()->qmlCandidates()), (QStringList{u"u-qian"_s, u"u-han"_s}));
    QTRY_VERIFY(manageItemShown(pageItem(u"addAdminButton"_s)));
    QCOMPARE(pageItem(u"adminSectionTitle"_s)->property("text").toString(), u"当前管理员 (2/3)"_s);
    QTRY_COMPARE(m_f->chat->getConversation(kManagedGroupId)->info.admins, (QStringList{u"u-wei"_s, u"u-zhao"_s}));
}

void TestGroupManagePages::refusedAdministratorChanges_data()
{
    QTest::addColumn<bool>("adding");
    QTest::newRow("adding") << true;
    QTest::newRow("removing") << false;
}

// Whichever change the server refuses, the administrators and candidates must be the same as
// before and the state must not remain busy.
void TestGroupManagePages::refusedAdministratorChanges()
{
    QFETCH(bool, adding);
    const ConversationModel conversation = addGroup(groupOwnedBy(manageSelfId(), {u"u-han"_s}));
    QVERIFY(openPage(AppRoutes::groupAdminManage(), conversation));
    QTRY_COMPARE(adminState()->adminCount(), 1);
    // Recorded before the attempt, here u-wei, u-zhao and u-qian, for comparison once the refusal
    // has been handled.
    const QStringList candidates = managedUserIds(adminState()->qmlCandidates());
    // Set after the page has loaded, and for the one path this row exercises.
    m_f->chatRoutes.failWith(
        QString::fromLatin1(adding ? FakeChatRoutes::kAddAdminPath : FakeChatRoutes::kRemoveAdminPath), 403,
        u"无权限"_s);
    if (adding) {
        click(pageItem(u"addAdminButton"_s));
        QTRY_COMPARE(listedIds().size(), 3);
        QQuickItem *list = topPage();
        tapListed(u"u-wei"_s);
        QTRY_COMPARE(m_snacks->messages(), QStringList{u"添加管理员失败: 无权限"_s});
        QTest::qWait(100);
        // A refused addition leaves the list open, as a refused transfer does.
        QCOMPARE(topPage(), list);
    } else {
        click(itemNamed(pageItem(u"adminRow_u-han"_s), u"removeAdminButton"_s));
        answerDialog(true);
        QTRY_COMPARE(m_snacks->messages(), QStringList{u"移除管理员失败: 无权限"_s});
    }
    QVERIFY(!adminState()->isBusy());
    QCOMPARE(managedUserIds(adminState()->qmlAdmins()), QStringList{u"u-han"_s});
    QCOMPARE(managedUserIds(adminState()->qmlCandidates()), candidates);
}

void TestGroupManagePages::noCandidateLeft()
{
    // Replaces the five members with just the owner and one administrator, so that nobody is left
    // to choose.
    ManagedGroup group = groupOwnedBy(manageSelfId(), {u"u-han"_s});
    group.members = {manageSelfId(), u"u-han"_s};
    QVERIFY(openPage(AppRoutes::groupAdminManage(), addGroup(group)));
    QTRY_COMPARE(adminState()->adminCount(), 1);
    const int depth = m_f->rootNavigator()->depth();
    click(pageItem(u"addAdminButton"_s));
    QTRY_COMPARE(m_snacks->messages(), QStringList{u"暂无成员可添加为管理员"_s});
    QTest::qWait(100);
    // The message takes the place of the list: no page may have been pushed on top.
    QCOMPARE(m_f->rootNavigator()->depth(), depth);
}

// The two pages as the owner sees them, saved for looking at.
void TestGroupManagePages::screensForLookingAt()
{
    const ConversationModel conversation = addGroup(groupOwnedBy(manageSelfId(), {u"u-han"_s, u"u-wei"_s}));
    // A fixed folder under the system's temporary path: unlike a QTemporaryDir it is still there
    // after the run, and later runs overwrite the pictures.
    const QString shots = QDir::temp().filePath(u"brevant-chat-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(openPage(AppRoutes::groupManage(), conversation));
    // Leaves time for the page to finish drawing, as grabWindow() captures the window as it is at
    // that moment.
    QTest::qWait(300);
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"group-manage42.png"_s)));
    // Pushed on top of the management page, which stays open beneath; m_page now refers to the
    // administrator page, as adminState() needs.
    QVERIFY(openPage(AppRoutes::groupAdminManage(), conversation));
    QTRY_COMPARE(adminState()->adminCount(), 2);
    QTest::qWait(300);
    QVERIFY(m_f->scene.window()->grabWindow().save(QDir(shots).filePath(u"group-admin42.png"_s)));
}

// The moc output is included below because the Q_OBJECT class is defined in a source file; without
// it the meta-object code would be missing at link time.
BREVANT_TEST_MAIN(TestGroupManagePages)
#include "tst_group_manage_pages.moc"
