/*
 * Runs the chat store's conversation and group calls against a fake server and checks the JSON
 * each call sends, the state the store holds afterwards, and the text a refused call hands back.
 * Before each test init() builds a connected fixture with two groups on the server. A test then
 * scripts delays or refusals on the routes, runs a store coroutine to its end with runTask() and
 * compares the result. Several data-driven tests take the store call itself as a GroupOperation
 * column, so one test body serves many operations. Request counts start from zero in each test,
 * because the fixture and its server are rebuilt.
 */
#include "api_error_text.h"
#include "core/api/http_error.h"
#include "core/services/app_badge_service.h"
#include "core/services/user_service.h"
#include "fake_launcher_badge.h"
#include "features/chat/conversation_delete_error.h"
#include "features/chat/conversation_service.h"
#include "features/chat/message_list_model.h"
#include "log_capture.h"
#include "message_service_fixture.h"
#include "run_task.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The group the signed-in user leads: their record and the shared id.
const auto kLedRecord = u"c_group_1"_s;
// Personal calls such as pin, mute, delete and clear use the record id c_group_1, while calls on
// the group itself use the shared id g_1. The numbers follow the order of creation in init(), so a
// group created ahead of these two would shift them.
const auto kLedGroup = u"g_1"_s;
// A group of others the user is no member of.
const auto kOtherGroup = u"g_2"_s;

// Requests on this path are counted as reloads of the group: a successful administrative change
// adds one, a refused change must add none.
const auto kGetPath = u"conversation/get"_s;
// A reload of the group asks for its members too, so where both happen this count is compared with
// the one for kGetPath.
const auto kMembersPath = u"conversation/getMembers"_s;

using GroupOperation = std::function<QCoro::Task<>(ChatProvider &)>;

// An update the server must accept: a refusal fails the row.
void requireAccepted(bool accepted)
{
    // The setting calls report a refusal as false instead of throwing, and the server records the
    // body either way. Without this throw a refused update would still match its expected body and
    // the row would pass.
    if (!accepted) throw std::runtime_error("the update was not accepted");
}

QStringList memberIdsOf(const QList<UserModel> &users)
{
    // The order and any duplicates are kept, so comparing the result with a list also checks the
    // order of the members.
    QStringList ids;
    for (const UserModel &user : users)
        ids.append(user.objectId);
    return ids;
}

MessageModel groupMessage(const QString &id, const QString &conversationId)
{
    // The id doubles as the message text, and the author is another member, u-a. The conversation
    // id is left to the caller because the store keeps separate lists under the record id and the
    // shared id.
    MessageModel message;
    message.objectId = id;
    message.conversationId = conversationId;
    message.userId = u"u-a"_s;
    message.createdAt = IsoDateTime::fromDateTime(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
    message.content = QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, id}};
    return message;
}
} // namespace

// Lets the alias serve as a test data column. The macro specialises a global Qt template, so it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(GroupOperation)

// The chat store's conversation and group operations against the fake
// server: what each sends, how the store follows the server's answer, the
// shared member loads, and how refusals reach the caller.
class TestGroupOperations : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestBodies_data();
    void requestBodies();
    void everyNoticeSaveHasANewId();
    void muteClearsTheUnreadCount_data();
    void muteClearsTheUnreadCount();
    void settingsOfAnUnknownConversationChangeNothing();
    void memberLoadsAreShared();
    void aFailedMemberLoadKeepsTheKnownMembers_data();
    void aFailedMemberLoadKeepsTheKnownMembers();
    void removingMembersOrLeaving_data();
    void removingMembersOrLeaving();
    void deletingTheOpenConversation_data();
    void deletingTheOpenConversation();
    void deletingAnotherConversationKeepsTheOpenOne();
    void clearingTheHistory_data();
    void clearingTheHistory();
    void refusalsReachTheCaller_data();
    void refusalsReachTheCaller();
    void administrationFailures_data();
    void administrationFailures();
    void administrationReloadsTheGroup();
    void aDetailFetchedAfterSignOutIsDropped();
    void thePeerOfAConversation();

private:
    void loadConversations();
    // Reaches through m_f, so it may be used only between init() and cleanup().
    ChatProvider &store() { return *m_f->store; }
    FakeChatRoutes &routes() { return m_f->routes; }
    qsizetype requestsTo(const QString &path) const { return m_f->session.server.requestsTo(path).size(); }

    // The store inside holds on to the badge service, which is declared later and would be
    // destroyed first by default. The explicit resets in cleanup() put that order right.
    std::unique_ptr<ChatSendingFixture> m_f;
    FakeLauncherBadge m_launcher;
    std::unique_ptr<AppBadgeService> m_badge;
};

void TestGroupOperations::init()
{
    // A new fixture for each test brings a new server, so scripted replies, request counts and
    // group numbers do not carry over.
    m_f = std::make_unique<ChatSendingFixture>();
    QVERIFY(m_f->start());
    // The socket knows who the user is: their own id in a removal means leaving.
    m_f->connect();
    // The launcher is a plain member that outlives each test, so its recorded calls are wiped by
    // assignment. The badge service built next refers to this same object.
    m_launcher = FakeLauncherBadge();
    m_badge = std::make_unique<AppBadgeService>(m_launcher);
    store().setAppBadgeService(*m_badge);
    const QString self = MessageTransportFixture::userId();
    // The first group created becomes g_1 with the user as its leader; the second becomes g_2,
    // which the user is not in. A test that creates another one gets g_3.
    routes().model().createGroup(self, {u"u-a"_s, u"u-b"_s}, u"研发群"_s);
    routes().model().createGroup(u"u-a"_s, {u"u-b"_s}, u"别的群"_s);
}

void TestGroupOperations::cleanup()
{
    // The handler is static and would outlive the fixture, so it is cleared before the objects it
    // may refer to are gone.
    ApiReply::setUnauthorizedHandler({});
    // The store goes before the badge service it was given.
    m_f.reset();
    m_badge.reset();
}

void TestGroupOperations::loadConversations()
{
    // Loads the list from the server, so any conversation a test adds must be on the server before
    // this call. A failed QVERIFY here leaves only this helper; the calling test goes on.
    runTask(store().loadConversations());
    QVERIFY(store().getConversation(kLedGroup));
}

void TestGroupOperations::requestBodies_data()
{
    QTest::addColumn<GroupOperation>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("body");

    // Rows made through this helper share one path, conversation/update, and differ in the fields
    // they send besides the record id.
    const auto setting = [](const char *name, GroupOperation operation, const QJsonObject &body) {
        QTest::newRow(name) << operation << u"conversation/update"_s << body;
    };
    setting(
        "pin",
        [](ChatProvider &s) -> QCoro::Task<> { auto update = s.setConversationTop(kLedRecord, true);
            requireAccepted(co_await update); },
        {{u"conversationId"_s, kLedRecord}, {u"isTop"_s, true}});
    // Muting sends unreadCount 0 along with isMute in a single request. The unmute row expects the
    // same zero, so the field does not depend on the direction of the change.
    setting(
        "mute: always with unread count 0",
        [](ChatProvider &s) -> QCoro::Task<> { auto update = s.setConversationMute(kLedRecord, true);
            requireAccepted(co_await update); },
        {{u"conversationId"_s, kLedRecord}, {u"isMute"_s, true}, {u"unreadCount"_s, 0}});
    setting(
        "unmute: the same",
        [](ChatProvider &s) -> QCoro::Task<> { auto update = s.setConversationMute(kLedRecord, false);
            requireAccepted(co_await update); },
        {{u"conversationId"_s, kLedRecord}, {u"isMute"_s, false}, {u"unreadCount"_s, 0}});
    setting(
        "remark and nickname",
        [](ChatProvider &s) -> QCoro::Task<> {
            const QJsonObject settings{{u"remark"_s, u"周会"_s}, {u"nickname"_s, u"小李"_s}};
            auto update = s.updateConversationSetting(kLedRecord, settings);
            requireAccepted(co_await update);
        },
        {{u"conversationId"_s, kLedRecord}, {u"remark"_s, u"周会"_s}, {u"nickname"_s, u"小李"_s}});
    // The name belongs to the group and not to the user's record, so this goes to updateInfo with
    // the shared id g_1.
    QTest::newRow("group name") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        const QJsonObject settings{{u"name"_s, u"新名字"_s}};
        auto update = s.updateConversationInfoSetting(kLedGroup, settings);
            requireAccepted(co_await update);
    }) << u"conversation/updateInfo"_s
                                << QJsonObject{{u"conversationId"_s, kLedGroup}, {u"name"_s, u"新名字"_s}};
    // The caller passes members alone; the type and the name in the expected body are added by the
    // store.
    QTest::newRow("create: always named 群聊") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        const QStringList members{u"u-a"_s, u"u-c"_s};
        if (!co_await s.createGroupConversation(members)) throw std::runtime_error("no group");
    }) << u"conversation/create"_s
                                               << QJsonObject{{u"conversationType"_s, u"group"_s},
                                                              {u"members"_s, QJsonArray{u"u-a"_s, u"u-c"_s}},
                                                              {u"name"_s, u"群聊"_s}};
    QTest::newRow("invite") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        const QStringList ids{u"u-c"_s};
        co_await s.inviteToGroup(kLedGroup, ids);
    }) << u"conversation/join"_s
                            << QJsonObject{{u"members"_s, QJsonArray{u"u-c"_s}}, {u"conversationId"_s, kLedGroup}};
    // Removal uses the path named leave, the same one a user's own departure goes through; the ids
    // in members tell the two apart.
    QTest::newRow("remove") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        const QStringList ids{u"u-b"_s};
        co_await s.removeFromGroup(kLedGroup, ids);
    }) << u"conversation/leave"_s
                            << QJsonObject{{u"members"_s, QJsonArray{u"u-b"_s}}, {u"conversationId"_s, kLedGroup}};
    QTest::newRow("members") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        co_await s.getMembers(kLedGroup);
    }) << kMembersPath << QJsonObject{{u"conversationId"_s, kLedGroup}};
    QTest::newRow("add admin") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        co_await s.addGroupAdmin(u"u-a"_s, kLedGroup);
    }) << u"conversation/addAdmin"_s << QJsonObject{{u"conversationId"_s, kLedGroup}, {u"adminId"_s, u"u-a"_s}};
    QTest::newRow("remove admin") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        co_await s.removeGroupAdmin(u"u-a"_s, kLedGroup);
    }) << u"conversation/removeAdmin"_s << QJsonObject{{u"conversationId"_s, kLedGroup}, {u"adminId"_s, u"u-a"_s}};
    QTest::newRow("transfer ownership") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        co_await s.transferGroupOwner(kLedGroup, u"u-b"_s);
    }) << u"conversation/transferOwner"_s << QJsonObject{{u"conversationId"_s, kLedGroup}, {u"leader"_s, u"u-b"_s}};
    QTest::newRow("dismiss") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        co_await s.dismissGroup(kLedGroup);
    }) << u"conversation/dismiss"_s << QJsonObject{{u"conversationId"_s, kLedGroup}};
    // The one row on g_2, because joining needs a group the user is not yet in. The sharedUserId
    // u-a is a member of it.
    QTest::newRow("join by QR code") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        if (!co_await s.joinGroupByQrCode(kOtherGroup, u"u-a"_s)) throw std::runtime_error("not joined");
    }) << u"conversation/joinByQrCode"_s
                                     << QJsonObject{{u"conversationId"_s, kOtherGroup}, {u"sharedUserId"_s, u"u-a"_s}};
    QTest::newRow("delete: the record id") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        co_await s.deleteConversation(kLedRecord);
    }) << u"conversation/delete"_s << QJsonObject{{u"conversationId"_s, kLedRecord}};
    QTest::newRow("clear: the record id") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        co_await s.clearConversation(kLedRecord);
    }) << u"conversation/clear"_s << QJsonObject{{u"conversationId"_s, kLedRecord}};
}

// Each operation sends its one request, which the server accepts.
void TestGroupOperations::requestBodies()
{
    QFETCH(GroupOperation, operation);
    QFETCH(QString, path);
    QFETCH(QJsonObject, body);
    loadConversations();

    // The operation is a local of this test, so the function object lives until its coroutine has
    // finished.
    runTask(operation(store()));

    // Comparing the whole list checks the number of requests as well as the body: a second
    // request, a missing key or an extra key each fail the row.
    QCOMPARE(routes().requestBodies(path), QList<QJsonObject>{body});
}

// Members who marked a notice read see a new one, even with the same text;
// the rest of the group's info stays as it was.
void TestGroupOperations::everyNoticeSaveHasANewId()
{
    loadConversations();
    // A copy, taken before the saves, against which every field other than the notice is compared
    // at the end.
    const ConversationInfo before = store().getConversation(kLedGroup)->info;

    QVERIFY(runTask(store().updateConversationInfoSetting(kLedGroup, ConversationService::noticeSetting(u"明天放假"_s))));
    QVERIFY(runTask(store().updateConversationInfoSetting(kLedGroup, ConversationService::noticeSetting(u"明天放假"_s))));

    const QList<QJsonObject> bodies = routes().requestBodies(u"conversation/updateInfo"_s);
    QCOMPARE(bodies.size(), 2);
    // The 4 that opens the third group marks version 4 of a UUID, and the 8, 9, a or b that opens
    // the fourth marks its variant. Upper-case digits do not match.
    const QRegularExpression uuidV4(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);
    QStringList ids;
    for (const QJsonObject &body : bodies) {
        const QJsonObject notice = body.value("notice"_L1).toObject();
        QCOMPARE(notice.value("text"_L1).toString(), u"明天放假"_s);
        ids.append(notice.value("objectId"_L1).toString());
        QVERIFY2(uuidV4.match(ids.constLast()).hasMatch(), qPrintable(ids.constLast()));
    }
    QVERIFY(ids.at(0) != ids.at(1));

    const ConversationInfo after = store().getConversation(kLedGroup)->info;
    QVERIFY(after.notice);
    // The notice held must be the one from the second save. A store that kept the first would show
    // the same text, so the id is what tells them apart.
    QCOMPARE(after.notice->objectId, ids.at(1));
    QCOMPARE(after.notice->text, u"明天放假"_s);
    // The server's announcement of the change may have moved its time and last message.
    ConversationInfo withoutNotice = after;
    // The notice and the two fields the server may move are set back to their old values. The
    // single comparison that follows then fails on a change to any other field of the info.
    withoutNotice.notice = before.notice;
    withoutNotice.updatedAt = before.updatedAt;
    withoutNotice.lastMessage = before.lastMessage;
    QCOMPARE(withoutNotice, before);
}

void TestGroupOperations::muteClearsTheUnreadCount_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted: muted, nothing unread, out of the badge") << true;
    QTest::newRow("refused: nothing changes") << false;
}

void TestGroupOperations::muteClearsTheUnreadCount()
{
    QFETCH(bool, accepted);
    QJsonObject record = FakeChatRoutes::conversationRecord(u"c_noisy"_s, u"g_noisy"_s,
                                                           QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC));
    record.insert(u"unreadCount"_s, 4);
    routes().addConversation(record);
    loadConversations();
    // The two groups from init() add nothing to the total, so the 4 comes from c_noisy alone and
    // muting it must bring the total to 0.
    QCOMPARE(store().getTotalUnreadCount(), 4);
    // Scripted after the load, so the update is the call that fails. In that row the mute flag,
    // the 4 unread and the total of 4 all have to survive.
    if (!accepted) routes().failWith(u"conversation/update"_s, 500, u"更新失败"_s);

    QCOMPARE(runTask(store().setConversationMute(u"c_noisy"_s, true)), accepted);

    const ConversationModel held = *store().getConversation(u"g_noisy"_s);
    QCOMPARE(held.isMute, accepted);
    QCOMPARE(held.unreadCount, accepted ? 0 : 4);
    QCOMPARE(store().getTotalUnreadCount(), accepted ? 0 : 4);
    // The total falls from 4 to 0, which reaches the launcher as one clear.
    if (accepted) QCOMPARE(m_launcher.clears, 1);
}

// The server took the setting: true and a notification, though the store
// holds no such conversation to change.
void TestGroupOperations::settingsOfAnUnknownConversationChangeNothing()
{
    loadConversations();
    // The reply is fixed as a success because the fake server holds no record c_elsewhere to
    // update.
    routes().setReply(u"conversation/update"_s, FakeResponse::envelope(200, u"success"_s));
    const QList<ConversationModel> before = store().conversations();
    QSignalSpy changed(&store(), &ChatProvider::changed);

    QVERIFY(runTask(store().updateConversationSetting(u"c_elsewhere"_s, {{u"remark"_s, u"备注"_s}})));

    QCOMPARE(changed.size(), 1);
    QCOMPARE(store().conversations(), before);
}

// Asked twice while the first load is out: one request. Cached: none.
// Forced: a new one. The users land in the app-wide cache as well.
void TestGroupOperations::memberLoadsAreShared()
{
    UserService users(m_f->session.api);
    store().setUserService(users);
    // Keeps the first load out long enough for the second call to find it still running.
    routes().setDelay(kMembersPath, 100ms);
    const QStringList everyone{MessageTransportFixture::userId(), u"u-a"_s, u"u-b"_s};

    // A QCoro task starts running when it is called, so both loads are under way before either is
    // waited for. Both must give the full list though one request was sent.
    auto first = store().getMembers(kLedGroup);
    auto second = store().getMembers(kLedGroup);
    QCOMPARE(memberIdsOf(runTask(std::move(first))), everyone);
    QCOMPARE(memberIdsOf(runTask(std::move(second))), everyone);
    QCOMPARE(requestsTo(kMembersPath), 1);

    QCOMPARE(memberIdsOf(runTask(store().getMembers(kLedGroup))), everyone);
    QCOMPARE(requestsTo(kMembersPath), 1);
    QCOMPARE(memberIdsOf(store().membersOf(kLedGroup)), everyone);

    // The second argument forces a load despite the cache, which takes the count from 1 to 2.
    runTask(store().getMembers(kLedGroup, true));
    QCOMPARE(requestsTo(kMembersPath), 2);

    // u-b came in with the member load, so the user service answers from its cache and no user/get
    // request goes out.
    QVERIFY(runTask(users.getUserInfo(u"u-b"_s)));
    QCOMPARE(requestsTo(u"user/get"_s), 0);
}

void TestGroupOperations::aFailedMemberLoadKeepsTheKnownMembers_data()
{
    QTest::addColumn<bool>("unreadable"); // else: a refusal
    QTest::newRow("a refusal") << false;
    QTest::newRow("a member that cannot be read") << true;
}

void TestGroupOperations::aFailedMemberLoadKeepsTheKnownMembers()
{
    QFETCH(bool, unreadable);
    // The two ways to fail differ in the envelope: a refusal carries status 500, while the
    // unreadable reply is a success whose member has the number 7 where an id text belongs.
    const auto fail = [&] {
        if (unreadable) {
            const QJsonArray members{QJsonObject{{u"objectId"_s, 7}}};
            routes().setReply(kMembersPath, FakeResponse::envelope(200, u"success"_s, members));
        } else {
            routes().failWith(kMembersPath, 500, u"获取成员信息失败"_s);
        }
    };

    // Nothing known yet: nothing answered, nothing cached, so the next ask tries again.
    fail();
    QVERIFY(runTask(store().getMembers(kLedGroup)).isEmpty());
    QVERIFY(store().membersOf(kLedGroup).isEmpty());
    routes().clearScript(kMembersPath);
    // The count is taken from the server rather than written as 1, so the test does not fix how
    // often a failed load is tried. One further request must then bring all three members.
    const qsizetype failed = requestsTo(kMembersPath);
    QCOMPARE(runTask(store().getMembers(kLedGroup)).size(), 3);
    QCOMPARE(requestsTo(kMembersPath), failed + 1);

    fail();
    const qsizetype asked = requestsTo(kMembersPath);
    // Forced, because the cache would otherwise answer without asking. The load fails, and the
    // three members known from before are both returned and still held.
    QCOMPARE(runTask(store().getMembers(kLedGroup, true)).size(), 3);
    QVERIFY(requestsTo(kMembersPath) > asked);
    QCOMPARE(store().membersOf(kLedGroup).size(), 3);
}

void TestGroupOperations::removingMembersOrLeaving_data()
{
    QTest::addColumn<bool>("leaving");
    QTest::newRow("another member: the group and its members reloaded") << false;
    QTest::newRow("the user's own id: only the group reloaded") << true;
}

void TestGroupOperations::removingMembersOrLeaving()
{
    QFETCH(bool, leaving);
    // The user leaves a group someone else leads.
    const QString group = leaving ? u"g_3"_s : kLedGroup;
    // Created before the list is loaded, so the store knows it. As the third group on the server
    // it gets the id g_3.
    if (leaving) routes().model().createGroup(u"u-a"_s, {MessageTransportFixture::userId()}, u"第三个群"_s);
    loadConversations();
    const QString removed = leaving ? MessageTransportFixture::userId() : u"u-b"_s;

    // The server announces the change on the socket too, which reloads the
    // group again: only what the removal itself asks for is counted here.
    const qsizetype membersBefore = requestsTo(kMembersPath);
    // Nothing has asked for the group's detail yet, so the counts of kGetPath below start at 0,
    // while those of the members are taken relative to membersBefore.
    runTask(store().removeFromGroup(group, {removed}));

    QVERIFY(requestsTo(kGetPath) >= 1);
    if (leaving) {
        // Leaving does not drop the conversation from the store: the reloaded record stays, with
        // its status changed.
        QCOMPARE(store().getConversation(group)->status, u"leave"_s);
        // Each reload of the group asks for its members once, and the one
        // announced member change asks once more; leaving adds no ask of its own.
        QTest::qWait(200);
        // The number of reloads may vary, so the expected count is derived from it: with two
        // reloads, three member requests are due. The wait before gives a surplus request time to
        // show.
        QCOMPARE(requestsTo(kMembersPath) - membersBefore, requestsTo(kGetPath) + 1);
    } else {
        // As above, and the removal reloads the members once more itself.
        QTRY_COMPARE(requestsTo(kMembersPath) - membersBefore, requestsTo(kGetPath) + 2);
        // Waits for the result of the last member load, in which u-b is gone and the other two
        // keep their order.
        QTRY_COMPARE(memberIdsOf(store().membersOf(group)), (QStringList{MessageTransportFixture::userId(), u"u-a"_s}));
    }
}

void TestGroupOperations::deletingTheOpenConversation_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("the server deletes it") << true;
    QTest::newRow("the server fails: it goes all the same, and the caller hears of it") << false;
}

void TestGroupOperations::deletingTheOpenConversation()
{
    QFETCH(bool, accepted);
    loadConversations();
    // The open conversation, the cached members and a message under each of the two ids are set up
    // so that each can be seen to go.
    store().setCurrentConversation(*store().getConversation(kLedGroup));
    runTask(store().getMembers(kLedGroup));
    store().addLocalMessage(kLedGroup, groupMessage(u"m-1"_s, kLedGroup));
    store().addLocalMessage(kLedRecord, groupMessage(u"m-2"_s, kLedRecord));
    // Two messages were added but one row shows: the list model follows the shared id g_1, not the
    // record id.
    QCOMPARE(store().messageListModel()->rowCount(), 1);
    if (!accepted) routes().failWith(u"conversation/delete"_s, 500, u"服务器错误"_s);

    bool wasOpen = false;
    QString error;
    try {
        wasOpen = runTask(store().deleteConversation(kLedRecord));
    } catch (const ConversationDeleteError &failure) {
        // When the server fails, the call throws instead of returning, so the answer to whether
        // the conversation was open travels in the error, next to the server's text.
        wasOpen = failure.wasOpen();
        error = failure.message();
    }

    QVERIFY(wasOpen);
    QCOMPARE(error, accepted ? QString() : u"服务器错误"_s);
    // From here on both rows expect the same: local removal does not wait on the server's consent.
    QVERIFY(!store().currentConversationId());
    QVERIFY(!store().currentConversationInfoId());
    QVERIFY(!store().getConversation(kLedGroup));
    QVERIFY(!store().getConversation(kLedRecord));
    QVERIFY(store().membersOf(kLedGroup).isEmpty());
    QVERIFY(store().messages(kLedGroup).isEmpty());
    QVERIFY(store().messages(kLedRecord).isEmpty());
    QCOMPARE(store().messageListModel()->rowCount(), 0);
}

void TestGroupOperations::deletingAnotherConversationKeepsTheOpenOne()
{
    routes().model().createGroup(MessageTransportFixture::userId(), {u"u-c"_s}, u"小群"_s);
    loadConversations();
    store().setCurrentConversation(*store().getConversation(kLedGroup));

    // Named by its shared id here, where the test above used a record id. The call gives false
    // because g_3 was not the open conversation.
    QVERIFY(!runTask(store().deleteConversation(u"g_3"_s)));

    QCOMPARE(store().currentConversationInfoId(), std::optional(kLedGroup));
    QVERIFY(!store().getConversation(u"g_3"_s));
    QVERIFY(store().getConversation(kLedGroup));
}

void TestGroupOperations::clearingTheHistory_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted") << true;
    QTest::newRow("refused: cleared here, and the caller hears of it") << false;
}

// The record's deleteAt hides older previews; its list under the record id
// goes; the detail pages then clear the list under the info id.
void TestGroupOperations::clearingTheHistory()
{
    QFETCH(bool, accepted);
    loadConversations();
    store().addLocalMessage(kLedRecord, groupMessage(u"m-1"_s, kLedRecord));
    store().addLocalMessage(kLedGroup, groupMessage(u"m-2"_s, kLedGroup));
    if (!accepted) routes().failWith(u"conversation/clear"_s, 403, u"无权限"_s);
    // A second of slack covers a deleteAt stored with less precision: at 12:00:05.900 the bound is
    // 12:00:04.900, which a value cut to 12:00:05 still meets.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

    QCOMPARE(apiErrorText(store().clearConversation(kLedRecord)), accepted ? QString() : u"无权限"_s);

    const std::optional<IsoDateTime> deleteAt = store().getConversation(kLedGroup)->deleteAt;
    QVERIFY(deleteAt);
    QVERIFY(deleteAt->toDateTime() >= before);
    QVERIFY(store().messages(kLedRecord).isEmpty());
    // Clearing by record id leaves the list under g_1 alone; the separate clearMessages() call is
    // what empties it.
    QCOMPARE(store().messages(kLedGroup).size(), 1);
    store().clearMessages(kLedGroup);
    QVERIFY(store().messages(kLedGroup).isEmpty());
    // With the list gone, the store must again believe there are older messages to load.
    QVERIFY(store().hasMoreMessages(kLedGroup));
}

void TestGroupOperations::refusalsReachTheCaller_data()
{
    QTest::addColumn<GroupOperation>("operation");
    QTest::addColumn<QString>("path");

    QTest::newRow("invite") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        const QStringList ids{u"u-c"_s};
        co_await s.inviteToGroup(kLedGroup, ids);
    }) << u"conversation/join"_s;
    QTest::newRow("remove") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        const QStringList ids{u"u-b"_s};
        co_await s.removeFromGroup(kLedGroup, ids);
    }) << u"conversation/leave"_s;
    // The user's own id makes this a departure. It shares its path with the row above, yet the
    // refusal must come through in the same way.
    QTest::newRow("leave") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        const QStringList ids{MessageTransportFixture::userId()};
        co_await s.removeFromGroup(kLedGroup, ids);
    }) << u"conversation/leave"_s;
    QTest::newRow("delete") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        co_await s.deleteConversation(kLedRecord);
    }) << u"conversation/delete"_s;
    QTest::newRow("clear") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        co_await s.clearConversation(kLedRecord);
    }) << u"conversation/clear"_s;
}

// A refusal is the caller's to show, with the server's text; nothing is
// reloaded after a refused change of the group.
void TestGroupOperations::refusalsReachTheCaller()
{
    QFETCH(GroupOperation, operation);
    QFETCH(QString, path);
    loadConversations();
    // Scripted after the load, so the operation itself is what meets the refusal.
    routes().failWith(path, 403, u"无权限"_s);

    QString error;
    try {
        runTask(operation(store()));
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    }

    // If the operation did not throw, error would still be empty and this would fail.
    QCOMPARE(error, u"无权限"_s);
    QCOMPARE(requestsTo(kGetPath), 0);
}

void TestGroupOperations::administrationFailures_data()
{
    QTest::addColumn<GroupOperation>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fallback");

    QTest::newRow("add admin") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        co_await s.addGroupAdmin(u"u-a"_s, kLedGroup);
    }) << u"conversation/addAdmin"_s << u"添加管理员失败"_s;
    QTest::newRow("remove admin") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        co_await s.removeGroupAdmin(u"u-a"_s, kLedGroup);
    }) << u"conversation/removeAdmin"_s << u"移除管理员失败"_s;
    QTest::newRow("transfer ownership") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        co_await s.transferGroupOwner(kLedGroup, u"u-a"_s);
    }) << u"conversation/transferOwner"_s << u"转让群主失败"_s;
    QTest::newRow("dismiss") << GroupOperation([](ChatProvider &s) -> QCoro::Task<> {
        co_await s.dismissGroup(kLedGroup);
    }) << u"conversation/dismiss"_s << u"解散群聊失败"_s;
}

// The screens show the server's text, or the call's own when it gave none;
// a refused change fetches no detail.
void TestGroupOperations::administrationFailures()
{
    QFETCH(GroupOperation, operation);
    QFETCH(QString, path);
    QFETCH(QString, fallback);
    loadConversations();
    LogCapture log;

    // A failure without a text, which makes the call fall back on its own wording.
    routes().failWith(path, 500);
    QCOMPARE(apiErrorText(operation(store())), fallback);
    // The fallback appears twice in the log line, first as the label of the failed call and then
    // as the text of the error.
    QVERIFY2(log.contains(fallback + u": "_s + fallback), qPrintable(log.joined()));

    routes().failWith(path, 403, u"只有群主可以操作"_s);
    // Created after the first failure, so it counts the second one alone. A refused change still
    // notifies once, although no detail is fetched.
    QSignalSpy changed(&store(), &ChatProvider::changed);
    QCOMPARE(apiErrorText(operation(store())), u"只有群主可以操作"_s);
    QCOMPARE(changed.size(), 1);

    QCOMPARE(requestsTo(kGetPath), 0);
}

// The group's new state comes from the detail fetched after the change.
void TestGroupOperations::administrationReloadsTheGroup()
{
    loadConversations();

    runTask(store().addGroupAdmin(u"u-a"_s, kLedGroup));
    // The call returns after the reload, so the new admin is already visible without waiting.
    QCOMPARE(store().getConversation(kLedGroup)->info.admins, QStringList{u"u-a"_s});

    runTask(store().transferGroupOwner(kLedGroup, u"u-b"_s));
    QCOMPARE(store().getConversation(kLedGroup)->info.leader, std::optional(u"u-b"_s));

    // No longer the leader: the server refuses the dismissal.
    QCOMPARE(apiErrorText(store().dismissGroup(kLedGroup)), u"无权限"_s);
    // One detail for the new admin and one for the transfer; the refused dismissal adds none.
    QCOMPARE(requestsTo(kGetPath), 2);
}

void TestGroupOperations::aDetailFetchedAfterSignOutIsDropped()
{
    FakeResponse slow = FakeResponse::envelope(200, u"success"_s, *routes().model().conversationOf(
                                                                     MessageTransportFixture::userId(), kLedGroup));
    // Holds the reply back for 150 ms, which leaves room to sign out while the fetch is out.
    slow.delay = 150ms;
    routes().setReply(kGetPath, slow);
    auto fetch = store().getConversationDetail(kLedGroup);
    QTRY_COMPARE(requestsTo(kGetPath), 1);

    // Runs once the server has the request but before its answer, so the answer meets a store that
    // has been emptied.
    store().clear();

    QVERIFY(!runTask(std::move(fetch)));
    QVERIFY(store().conversations().isEmpty());
    // A detail that is taken in would lead to a member load; a dropped one must not.
    QCOMPARE(requestsTo(kMembersPath), 0);
}

void TestGroupOperations::thePeerOfAConversation()
{
    loadConversations();
    QSignalSpy changed(&store(), &ChatProvider::changed);

    // A user without an id is passed over without a notification.
    store().updateConversationToUser(kLedGroup, UserModel());
    QCOMPARE(changed.size(), 0);

    UserModel peer;
    peer.objectId = u"u-a"_s;
    peer.nickname = u"阿明"_s;
    store().updateConversationToUser(kLedGroup, peer);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(store().getConversation(kLedGroup)->toUser->nickname, u"阿明"_s);
}

// The Q_OBJECT class lives in a .cpp file, so its moc output has to be included here, after the
// class.
BREVANT_TEST_GUILESS_MAIN(TestGroupOperations)
#include "tst_group_operations.moc"
