/*
 * Drives the chat REST APIs against a fake HTTP server and compares three things with expected
 * values: the decrypted request bodies, the models read from replies, and the error texts. A row
 * often carries its call as a function over ChatApis, so one test body can run many API methods. A
 * typical test scripts a reply through m_routes, runs the call to its end with runTask, then looks
 * up what the server received for that path. Fixtures are rebuilt around each row by init() and
 * cleanup(). The unauthorized handler is static state of ApiReply that outlives the fixtures, so
 * cleanup() has to clear it.
 */
#include "api_error_text.h"
#include "core/api/active_call_info.h"
#include "core/api/api_reply.h"
#include "core/api/conversation_api.h"
#include "core/api/http_error.h"
#include "core/api/message_api.h"
#include "core/api/message_read_receipts.h"
#include "core/api/report_api.h"
#include "core/models/conversation_model.h"
#include "core/models/model_parse_error.h"
#include "core/models/user_model.h"
#include "core/services/auth_manager.h"
#include "fake_chat_routes.h"
#include "gated_secure_store.h"
#include "run_task.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

// In a named namespace: a coroutine of the test class takes one, and the
// fields of its frame need types with linkage.
namespace ChatApiTest {
// Names the call whose list reply a row scripts. chatCallPath() and TestChatApi::call() both treat
// whatever is not conversationList as pendingCalls, so a third value needs a branch in each.
enum class ChatCall { conversationList, pendingCalls };
} // namespace ChatApiTest
using ChatApiTest::ChatCall;

namespace {

// One fixed UTC instant, 2026-03-04T05:06:07.089, keeps records and expected bodies independent of
// the clock. Rows that need an order shift it with addSecs().
const QDateTime kChatApiTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);

QString chatCallPath(ChatCall call)
{
    // The route constants are plain char strings, while replies and requests are looked up by
    // QString.
    return QString::fromLatin1(call == ChatCall::conversationList ? FakeChatRoutes::kConversationListPath
                                                                  : FakeChatRoutes::kPendingCallsPath);
}

// Lets a data row write a bound as text: an empty column becomes nullopt, an absent bound, rather
// than a time that fails to parse.
std::optional<IsoDateTime> optionalTime(const QString &text)
{
    if (text.isEmpty()) return std::nullopt;
    return IsoDateTime::parse(text);
}

// Bundles the three APIs so that calls on different classes share one signature. It holds
// references only: the coroutine copies the struct into its frame, but the APIs themselves must
// live until the task has ended.
struct ChatApis
{
    ConversationApi &conversations;
    MessageApi &messages;
    ReportApi &reports;
};
using CheckedCall = std::function<QCoro::Task<>(ChatApis)>;

// A REST call of the chat whose reply is checked, with the text it fails
// with when the server gives none, and data a success may carry.
struct CheckedChatCall
{
    const char *name;
    QString path;
    QString fallback;
    // The row functions capture nothing and get the APIs as a parameter. A coroutine lambda keeps
    // captures in its closure object, not in its frame, whereas parameters are copied into the
    // frame and survive each suspension.
    CheckedCall call;
    // An empty object unless the row says otherwise. The create row supplies a conversation record
    // and the members row an empty list.
    QJsonValue okData = QJsonObject();
};

// One row for each call under the shared reply check. The fallback texts differ by call, though
// some share one, such as 更新失败 for both kinds of settings, so a wrong text points to the call that
// chose it. replyCheck_data() expands each row into a success and a set of refusals.
QList<CheckedChatCall> checkedChatCalls()
{
    const QJsonObject created = FakeChatRoutes::conversationRecord(u"c_new"_s, u"g_new"_s, kChatApiTime);
    return {
        {"conversation list", u"conversation/list"_s, u"获取失败"_s,
         [](ChatApis a) -> QCoro::Task<> { co_await a.conversations.getConversationList(); }},
        {"conversation detail", u"conversation/get"_s, u"获取会话详情失败"_s,
         [](ChatApis a) -> QCoro::Task<> { co_await a.conversations.getConversationDetail(u"g_team"_s); }},
        {"create group", u"conversation/create"_s, u"创建群聊失败"_s,
         [](ChatApis a) -> QCoro::Task<> {
             // As a named local the list sits in the coroutine frame, and so stays valid until the
             // awaited call is done.
             const QStringList members{u"u-1"_s};
             co_await a.conversations.createGroupConversation(members);
         },
         created},
        {"invite", u"conversation/join"_s, u"邀请失败"_s,
         [](ChatApis a) -> QCoro::Task<> {
             const QStringList members{u"u-1"_s};
             co_await a.conversations.join(u"g_team"_s, members);
         }},
        {"remove", u"conversation/leave"_s, u"移除失败"_s,
         [](ChatApis a) -> QCoro::Task<> {
             const QStringList members{u"u-1"_s};
             co_await a.conversations.leave(u"g_team"_s, members);
         }},
        {"members", u"conversation/getMembers"_s, u"获取成员信息失败"_s,
         [](ChatApis a) -> QCoro::Task<> { co_await a.conversations.getMembers(u"g_team"_s); }, QJsonArray()},
        {"own settings", u"conversation/update"_s, u"更新失败"_s,
         [](ChatApis a) -> QCoro::Task<> {
             const QJsonObject settings{{u"isTop"_s, true}};
             co_await a.conversations.updateConversationSetting(u"c_team"_s, settings);
         }},
        {"group settings", u"conversation/updateInfo"_s, u"更新失败"_s,
         [](ChatApis a) -> QCoro::Task<> {
             const QJsonObject settings{{u"name"_s, u"新名"_s}};
             co_await a.conversations.updateConversationInfoSetting(u"g_team"_s, settings);
         }},
        {"add admin", u"conversation/addAdmin"_s, u"添加管理员失败"_s,
         [](ChatApis a) -> QCoro::Task<> { co_await a.conversations.addGroupAdmin(u"u-1"_s, u"g_team"_s); }},
        {"remove admin", u"conversation/removeAdmin"_s, u"移除管理员失败"_s,
         [](ChatApis a) -> QCoro::Task<> { co_await a.conversations.removeGroupAdmin(u"u-1"_s, u"g_team"_s); }},
        {"transfer owner", u"conversation/transferOwner"_s, u"转让群主失败"_s,
         [](ChatApis a) -> QCoro::Task<> { co_await a.conversations.transferGroupOwner(u"g_team"_s, u"u-1"_s); }},
        {"dismiss", u"conversation/dismiss"_s, u"解散群聊失败"_s,
         [](ChatApis a) -> QCoro::Task<> { co_await a.conversations.dismissGroup(u"g_team"_s); }},
        {"delete conversation", u"conversation/delete"_s, u"删除会话失败"_s,
         [](ChatApis a) -> QCoro::Task<> { co_await a.conversations.deleteConversation(u"c_team"_s); }},
        {"clear history", u"conversation/clear"_s, u"清空失败"_s,
         [](ChatApis a) -> QCoro::Task<> { co_await a.conversations.clearConversation(u"c_team"_s); }},
        {"join by QR code", u"conversation/joinByQrCode"_s, u"扫码进群失败"_s,
         [](ChatApis a) -> QCoro::Task<> { co_await a.conversations.joinByQrCode(u"g_team"_s, u"u-1"_s); }},
        {"history", u"message/loadList"_s, u"获取失败"_s,
         [](ChatApis a) -> QCoro::Task<> { co_await a.messages.getMessageHistory(u"g_team"_s, false, QString()); }},
        {"batch read", u"message/batchRead"_s, u"标记已读失败"_s,
         [](ChatApis a) -> QCoro::Task<> {
             // The positions carry default-constructed times and differ only by message id. That
             // is enough here, because this table is used to check replies and not the body that
             // goes out.
             const MessagePosition from{IsoDateTime(), u"m_1"_s};
             const MessagePosition to{IsoDateTime(), u"m_2"_s};
             co_await a.messages.batchRead(u"g_team"_s, from, to);
         }},
        {"delete messages", u"message/delete"_s, u"删除失败"_s,
         [](ChatApis a) -> QCoro::Task<> {
             const QStringList ids{u"m_1"_s};
             co_await a.messages.deleteMessages(ids, u"g_team"_s);
         }},
        {"revoke", u"message/revoke"_s, u"撤回失败"_s,
         [](ChatApis a) -> QCoro::Task<> { co_await a.messages.revokeMessage(u"m_1"_s, u"g_team"_s); }},
        {"read receipts", u"message/readReceipts"_s, u"获取已读成员失败"_s,
         [](ChatApis a) -> QCoro::Task<> { co_await a.messages.getReadReceipts(u"g_team"_s, u"m_1"_s, 0); }},
        {"active call", u"message/activeCall"_s, u"获取通话状态失败"_s,
         [](ChatApis a) -> QCoro::Task<> { co_await a.messages.getActiveCall(u"g_team"_s); }},
        {"pending calls", u"message/pendingCalls"_s, u"获取未处理通话邀请失败"_s,
         [](ChatApis a) -> QCoro::Task<> { co_await a.messages.getPendingCalls(0); }},
        {"search", u"message/search"_s, u"搜索失败"_s,
         [](ChatApis a) -> QCoro::Task<> { co_await a.messages.searchMessages(u"g_team"_s, u"周报"_s); }},
        {"report", u"report/submit"_s, u"举报提交失败，请稍后重试"_s,
         [](ChatApis a) -> QCoro::Task<> { co_await a.reports.submit(u"user"_s, u"u-1"_s, u"骚扰"_s, QString()); }},
    };
}

// The error text a call ended with; started at once, so several run side by side.
template <typename T>
QCoro::Task<QString> chatFailureOf(QCoro::Task<T> task)
{
    // Only ApiError becomes a text. Another exception, such as a ModelParseError, leaves through
    // the returned task and reaches whoever awaits it, so a reply that cannot be read is not
    // mistaken for a refusal.
    try {
        co_await std::move(task);
    } catch (const ApiError &error) {
        co_return error.message();
    }
    // A call that wrongly succeeds yields this marker instead of an empty text, so the comparison
    // fails and shows what happened.
    co_return u"(succeeded)"_s;
}
} // namespace

// QTest carries column values in QVariant, which needs a metatype for these two types. The macro
// specialises a Qt template and therefore stands at global scope, outside the namespaces above.
Q_DECLARE_METATYPE(ChatCall)
Q_DECLARE_METATYPE(CheckedCall)

// The chat's REST calls against the fake server over a sealed session: the
// conversation bodies, how the list calls read the reply's list, and the one
// reply check every call of the conversation, message and report APIs
// applies, with the expired-session handling it starts.
class TestChatApi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void conversationListBody_data();
    void conversationListBody();
    void conversationBodies_data();
    void conversationBodies();
    void conversationListReply_data();
    void conversationListReply();
    void conversationDetailByEitherId();
    void members_data();
    void members();
    void pendingCalls_data();
    void pendingCalls();
    void replyCheck_data();
    void replyCheck();
    void concurrentUnauthorizedRepliesClearOnce();
    void unauthorizedReplyToAnEarlierSessionStartsNothing_data();
    void unauthorizedReplyToAnEarlierSessionStartsNothing();
    void unreadableData_data();
    void unreadableData();

private:
    QCoro::Task<> call(ChatCall call);
    // The references point into the objects that init() made and cleanup() destroys, so the result
    // must not be kept from one row to the next.
    ChatApis apis() { return {*m_conversations, *m_messages, *m_reports}; }

    // Shared with the session fixture, which receives the same store in init(). The test keeps its
    // own pointer to hold removals back, release them and read the log of operations.
    std::shared_ptr<GatedSecureStore> m_gate;
    // The routes and the three APIs are built on the server and client inside this fixture, so it
    // is created before them and released after them.
    std::unique_ptr<SessionFixture> m_session;
    std::unique_ptr<FakeChatRoutes> m_routes;
    std::unique_ptr<ConversationApi> m_conversations;
    std::unique_ptr<MessageApi> m_messages;
    std::unique_ptr<ReportApi> m_reports;
};

// QTest runs this before each data row, so no scripted reply, recorded request or session carries
// over. The order matters: the store goes into the session, the routes need its started server,
// and the APIs need its client.
void TestChatApi::init()
{
    m_gate = std::make_shared<GatedSecureStore>();
    m_session = std::make_unique<SessionFixture>(m_gate);
    // On failure QVERIFY returns from init() at once, and QTest then skips the test function
    // instead of running it with null API pointers.
    QVERIFY(m_session->start());
    m_routes = std::make_unique<FakeChatRoutes>(m_session->server, &m_session->routes);
    m_session->signInDirectly();
    m_conversations = std::make_unique<ConversationApi>(m_session->api);
    m_messages = std::make_unique<MessageApi>(m_session->api);
    m_reports = std::make_unique<ReportApi>(m_session->api);
}

// Takes the fixture down in the reverse order of init(), users before what they use.
void TestChatApi::cleanup()
{
    // Comes first because the installed handler can refer to locals of the test that has just
    // returned, such as a counter or an AuthManager. Left in place, it could be called by a later
    // row.
    ApiReply::setUnauthorizedHandler({});
    // A test that stops at a failed check may leave a removal waiting at the gate. Opening it lets
    // that removal finish before the store and session go away.
    m_gate->openGate();
    m_reports.reset();
    m_messages.reset();
    m_conversations.reset();
    m_routes.reset();
    m_session.reset();
    m_gate.reset();
}

// Runs the call an enum value names and drops its result, for tests that care only whether reading
// the reply throws.
QCoro::Task<> TestChatApi::call(ChatCall call)
{
    if (call == ChatCall::conversationList)
        co_await m_conversations->getConversationList();
    else
        co_await m_messages->getPendingCalls(0);
}

// The bounds are kept as text so that a row shows exactly which notation goes in and which comes
// out.
void TestChatApi::conversationListBody_data()
{
    QTest::addColumn<QString>("startTime");
    QTest::addColumn<QString>("endTime");
    QTest::addColumn<QJsonObject>("body");

    QTest::newRow("no bounds: the page size alone") << QString() << QString() << QJsonObject{{u"pageSize"_s, 20}};
    // Six fractional digits have to survive: 07.089123 goes out as 07.089123. Cutting it to
    // milliseconds would send 07.089, a slightly earlier bound.
    QTest::newRow("changed since: endTime, to the microsecond")
        << QString() << u"2026-03-04T05:06:07.089123Z"_s
        << QJsonObject{{u"pageSize"_s, 20}, {u"endTime"_s, u"2026-03-04T05:06:07.089123Z"_s}};
    // The offset is converted and not just relabelled: 13:06:07 at +08:00 is 05:06:07 in UTC. A
    // time without a fraction goes out with three digits, as .000.
    QTest::newRow("older than: startTime")
        << u"2026-03-04T13:06:07+08:00"_s << QString()
        << QJsonObject{{u"pageSize"_s, 20}, {u"startTime"_s, u"2026-03-04T05:06:07.000Z"_s}};
    // Each bound must land under its own key, so the two times differ by days. The half second .5
    // is padded to .500.
    QTest::newRow("both bounds") << u"2026-03-04T05:06:07.5Z"_s << u"2026-03-01T00:00:00Z"_s
                                 << QJsonObject{{u"pageSize"_s, 20},
                                                {u"startTime"_s, u"2026-03-04T05:06:07.500Z"_s},
                                                {u"endTime"_s, u"2026-03-01T00:00:00.000Z"_s}};
}

void TestChatApi::conversationListBody()
{
    QFETCH(QString, startTime);
    QFETCH(QString, endTime);
    QFETCH(QJsonObject, body);

    // No reply is scripted, so the fake routes answer with their own default. Only the request
    // matters to this test.
    runTask(m_conversations->getConversationList(optionalTime(startTime), optionalTime(endTime)));

    const QList<FakeRequest> requests = m_session->server.requestsTo(chatCallPath(ChatCall::conversationList));
    QCOMPARE(requests.size(), 1);
    // Checked before json() is read, so a body that could not be decrypted reports the decryption
    // error and not a puzzling difference in content.
    QVERIFY2(requests.constFirst().decryptedBody, qPrintable(requests.constFirst().decryptError));
    // The whole object is compared. An unset bound must therefore be left out altogether, since a
    // null startTime or endTime would fail the first row.
    QCOMPARE(requests.constFirst().json(), QJsonValue(body));
}

// Pairs each call with the exact body it must send. The expected objects are written out by hand,
// so a renamed key or a swapped argument shows up as a difference.
void TestChatApi::conversationBodies_data()
{
    QTest::addColumn<CheckedCall>("call");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("body");

    const QJsonArray one{u"u-1"_s};
    // The lambda is wrapped explicitly because the type streamed into a row must be the type of
    // its column, and a bare lambda has a type of its own.
    QTest::newRow("detail") << CheckedCall([](ChatApis a) -> QCoro::Task<> {
        co_await a.conversations.getConversationDetail(u"c_team"_s);
    }) << u"conversation/get"_s
                            << QJsonObject{{u"conversationId"_s, u"c_team"_s}};
    // Only the two member ids are passed in. The type "group" and the name 群聊 are supplied by the
    // API itself.
    QTest::newRow("create: a group named 群聊") << CheckedCall([](ChatApis a) -> QCoro::Task<> {
        const QStringList members{u"u-1"_s, u"u-2"_s};
        co_await a.conversations.createGroupConversation(members);
    }) << u"conversation/create"_s
                                                << QJsonObject{{u"conversationType"_s, u"group"_s},
                                                               {u"members"_s, QJsonArray{u"u-1"_s, u"u-2"_s}},
                                                               {u"name"_s, u"群聊"_s}};
    QTest::newRow("invite") << CheckedCall([](ChatApis a) -> QCoro::Task<> {
        const QStringList members{u"u-1"_s};
        co_await a.conversations.join(u"g_team"_s, members);
    }) << u"conversation/join"_s
                            << QJsonObject{{u"members"_s, one}, {u"conversationId"_s, u"g_team"_s}};
    QTest::newRow("remove") << CheckedCall([](ChatApis a) -> QCoro::Task<> {
        const QStringList members{u"u-1"_s};
        co_await a.conversations.leave(u"g_team"_s, members);
    }) << u"conversation/leave"_s
                            << QJsonObject{{u"members"_s, one}, {u"conversationId"_s, u"g_team"_s}};
    QTest::newRow("members") << CheckedCall([](ChatApis a) -> QCoro::Task<> {
        co_await a.conversations.getMembers(u"g_team"_s);
    }) << u"conversation/getMembers"_s
                             << QJsonObject{{u"conversationId"_s, u"g_team"_s}};
    // The settings are merged beside conversationId at the top level and not nested under a key of
    // their own. The false-like value 0 for unreadCount must be sent too.
    QTest::newRow("mute: the id and every setting")
        << CheckedCall([](ChatApis a) -> QCoro::Task<> {
               const QJsonObject settings{{u"isMute"_s, true}, {u"unreadCount"_s, 0}};
               co_await a.conversations.updateConversationSetting(u"c_team"_s, settings);
           })
        << u"conversation/update"_s
        << QJsonObject{{u"conversationId"_s, u"c_team"_s}, {u"isMute"_s, true}, {u"unreadCount"_s, 0}};
    // Merging stops at the top level: the value of notice stays an object with its own objectId,
    // which does not collide with the id of the conversation.
    QTest::newRow("notice: a nested map") << CheckedCall([](ChatApis a) -> QCoro::Task<> {
        const QJsonObject settings{{u"notice"_s, QJsonObject{{u"objectId"_s, u"n-1"_s}, {u"text"_s, u"明天放假"_s}}}};
        co_await a.conversations.updateConversationInfoSetting(u"g_team"_s, settings);
    }) << u"conversation/updateInfo"_s
                                          << QJsonObject{{u"conversationId"_s, u"g_team"_s},
                                                         {u"notice"_s, QJsonObject{{u"objectId"_s, u"n-1"_s},
                                                                                   {u"text"_s, u"明天放假"_s}}}};
    // The admin calls take the user first and the group second. Both are strings, so a swap
    // compiles, and only the expected body reveals it.
    QTest::newRow("add admin") << CheckedCall([](ChatApis a) -> QCoro::Task<> {
        co_await a.conversations.addGroupAdmin(u"u-1"_s, u"g_team"_s);
    }) << u"conversation/addAdmin"_s
                               << QJsonObject{{u"conversationId"_s, u"g_team"_s}, {u"adminId"_s, u"u-1"_s}};
    QTest::newRow("remove admin") << CheckedCall([](ChatApis a) -> QCoro::Task<> {
        co_await a.conversations.removeGroupAdmin(u"u-1"_s, u"g_team"_s);
    }) << u"conversation/removeAdmin"_s
                                  << QJsonObject{{u"conversationId"_s, u"g_team"_s}, {u"adminId"_s, u"u-1"_s}};
    // Here the group comes first and the user second, the opposite of the admin calls. The new
    // owner travels under "leader".
    QTest::newRow("transfer owner") << CheckedCall([](ChatApis a) -> QCoro::Task<> {
        co_await a.conversations.transferGroupOwner(u"g_team"_s, u"u-2"_s);
    }) << u"conversation/transferOwner"_s
                                    << QJsonObject{{u"conversationId"_s, u"g_team"_s}, {u"leader"_s, u"u-2"_s}};
    QTest::newRow("dismiss") << CheckedCall([](ChatApis a) -> QCoro::Task<> {
        co_await a.conversations.dismissGroup(u"g_team"_s);
    }) << u"conversation/dismiss"_s
                             << QJsonObject{{u"conversationId"_s, u"g_team"_s}};
    QTest::newRow("join by QR code") << CheckedCall([](ChatApis a) -> QCoro::Task<> {
        co_await a.conversations.joinByQrCode(u"g_team"_s, u"u-2"_s);
    }) << u"conversation/joinByQrCode"_s
                                     << QJsonObject{{u"conversationId"_s, u"g_team"_s}, {u"sharedUserId"_s, u"u-2"_s}};
}

void TestChatApi::conversationBodies()
{
    QFETCH(CheckedCall, call);
    QFETCH(QString, path);
    QFETCH(QJsonObject, body);
    const QJsonObject created = FakeChatRoutes::conversationRecord(u"c_new"_s, u"g_new"_s, kChatApiTime);
    // Of the paths in this table only conversation/create ends in "create". It is answered with a
    // conversation record, and the other calls must get by with null data.
    m_routes->setReply(path, FakeResponse::envelope(200, u"success"_s,
                                                    path.endsWith(u"create"_s) ? QJsonValue(created) : QJsonValue()));

    runTask(call(apis()));

    const QList<FakeRequest> requests = m_session->server.requestsTo(path);
    // Exactly one request: a call that silently repeated itself would fail here even if both
    // bodies were right.
    QCOMPARE(requests.size(), 1);
    QVERIFY2(requests.constFirst().decryptedBody, qPrintable(requests.constFirst().decryptError));
    QCOMPARE(requests.constFirst().json(), QJsonValue(body));
}

// Separates what counts as an empty list from the order of a filled one. Shapes that are refused
// outright are in unreadableData_data().
void TestChatApi::conversationListReply_data()
{
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<QStringList>("ids");

    // The ids are paired by their ending, c_a with i_a and c_b with i_b. The test relies on this
    // when it derives the expected info id from the conversation id: mid(2) of "c_a" is "a", which
    // gives "i_a".
    const QJsonObject a = FakeChatRoutes::conversationRecord(u"c_a"_s, u"i_a"_s, kChatApiTime);
    QJsonObject b = FakeChatRoutes::conversationRecord(u"c_b"_s, u"i_b"_s, kChatApiTime.addSecs(-60));
    // The pinned record is listed second on purpose. Code that moved pinned conversations to the
    // front would return c_b, c_a and fail the row.
    b.insert(u"isTop"_s, true);
    QTest::newRow("results in the server's order")
        << QJsonValue(QJsonObject{{u"results"_s, QJsonArray{a, b}}}) << QStringList{u"c_a"_s, u"c_b"_s};
    QTest::newRow("no results: none") << QJsonValue(QJsonObject{{u"total"_s, 0}}) << QStringList();
    QTest::newRow("null results: none") << QJsonValue(QJsonObject{{u"results"_s, QJsonValue::Null}}) << QStringList();
    QTest::newRow("no data: none") << QJsonValue(QJsonValue::Undefined) << QStringList();
}

void TestChatApi::conversationListReply()
{
    QFETCH(QJsonValue, data);
    QFETCH(QStringList, ids);
    m_routes->setReply(chatCallPath(ChatCall::conversationList), FakeResponse::envelope(200, u"success"_s, data));

    const QList<ConversationModel> conversations = runTask(m_conversations->getConversationList());

    QStringList got;
    for (const ConversationModel &conversation : conversations)
        got.append(conversation.objectId);
    // Comparing the full id list covers count and order in one step, and prints both lists when
    // they differ.
    QCOMPARE(got, ids);
    // Every record is read whole, the shared info included.
    for (const ConversationModel &conversation : conversations)
        QCOMPARE(conversation.info.objectId, u"i_"_s + conversation.objectId.mid(2));
    // Only the second record was marked as pinned, so the last entry must show it. The guard is
    // needed because constLast() may not be called on an empty list.
    if (!conversations.isEmpty()) QVERIFY(conversations.constLast().isTop);
}

// Works on the fake's stored records instead of a scripted reply, so the lookup by id and by owner
// takes place in the fake server.
void TestChatApi::conversationDetailByEitherId()
{
    FakeChatModel &model = m_routes->model();
    model.addConversation(FakeChatRoutes::conversationRecord(u"c_team"_s, u"g_team"_s, kChatApiTime),
                          SessionFixture::liLei().objectId);
    // Another user's record of the same group is not this user's to read.
    model.addConversation(FakeChatRoutes::conversationRecord(u"c_other"_s, u"g_team"_s, kChatApiTime), u"u-2"_s);

    // The conversation's own id and the id of its shared group must both lead to the same record,
    // c_team with the info g_team.
    for (const QString &id : {u"c_team"_s, u"g_team"_s}) {
        const std::optional<ConversationModel> detail = runTask(m_conversations->getConversationDetail(id));
        QVERIFY(detail);
        QCOMPARE(detail->objectId, u"c_team"_s);
        QCOMPARE(detail->info.objectId, u"g_team"_s);
    }
    // Asking for a record held by another user gives the text for a conversation that does not
    // exist, although the fake does store it.
    QCOMPARE(apiErrorText(m_conversations->getConversationDetail(u"c_other"_s)), u"会话不存在"_s);
    // A success without a record: none.
    m_routes->setReply(u"conversation/get"_s, FakeResponse::envelope(200, u"success"_s));
    // The scripted reply now takes the place of the stored record. Success without data yields an
    // empty optional and no exception, so a caller must test the result before using it.
    QVERIFY(!runTask(m_conversations->getConversationDetail(u"c_team"_s)));
}

void TestChatApi::members_data()
{
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<QStringList>("ids"); // one entry "!": refused

    // An empty avatar is allowed: this user must still be read as a valid entry.
    const QJsonObject han{{u"objectId"_s, u"u-han"_s}, {u"nickname"_s, u"韩梅梅"_s}, {u"avatar"_s, u""_s}};
    const QJsonObject li{{u"objectId"_s, u"u-li"_s}, {u"nickname"_s, u"李雷"_s}, {u"avatar"_s, u"/li.png"_s}};
    QTest::newRow("a list of users, in order") << QJsonValue(QJsonArray{han, li}) << QStringList{u"u-han"_s, u"u-li"_s};
    QTest::newRow("an empty list") << QJsonValue(QJsonArray()) << QStringList();
    // Data of the wrong kind counts as an empty list for this call. The conversation list is
    // stricter and refuses data that is a list where it expects an object.
    QTest::newRow("a map is not a list: none")
        << QJsonValue(QJsonObject{{u"users"_s, QJsonArray{han}}}) << QStringList();
    QTest::newRow("no data: none") << QJsonValue(QJsonValue::Undefined) << QStringList();
    // The first entry is valid, yet the whole list is refused. Returning just u-han would hide
    // that a member was lost.
    QTest::newRow("an entry that is no user is refused")
        << QJsonValue(QJsonArray{han, u"u-li"_s}) << QStringList{u"!"_s};
}

void TestChatApi::members()
{
    QFETCH(QJsonValue, data);
    QFETCH(QStringList, ids);
    m_routes->setReply(u"conversation/getMembers"_s, FakeResponse::envelope(200, u"success"_s, data));

    // The marker is no id used in these rows, so it cannot be confused with a real result. The
    // branch returns early because a refused reply has no ids to compare.
    if (ids == QStringList{u"!"_s}) {
        QVERIFY_THROWS_EXCEPTION(ModelParseError, runTask(m_conversations->getMembers(u"g_team"_s)));
        return;
    }
    QStringList got;
    for (const UserModel &user : runTask(m_conversations->getMembers(u"g_team"_s)))
        got.append(user.objectId);
    QCOMPARE(got, ids);
}

void TestChatApi::pendingCalls_data()
{
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<QStringList>("ids");

    // The invite is five seconds older than the hangup in the same group. Both must come back,
    // since the call returns what the server lists and does not cancel one against the other.
    const QJsonObject invite =
        FakeChatRoutes::callMessage(u"m_1"_s, u"i_a"_s, u"callInvite"_s, kChatApiTime.addSecs(-5));
    const QJsonObject hangup = FakeChatRoutes::callMessage(u"m_2"_s, u"i_a"_s, u"callHangup"_s, kChatApiTime);
    QTest::newRow("items in the server's order")
        << QJsonValue(QJsonObject{{u"items"_s, QJsonArray{invite, hangup}}}) << QStringList{u"m_1"_s, u"m_2"_s};
    QTest::newRow("no items: none") << QJsonValue(QJsonObject()) << QStringList();
    QTest::newRow("no data: none") << QJsonValue(QJsonValue::Null) << QStringList();
}

void TestChatApi::pendingCalls()
{
    QFETCH(QJsonValue, data);
    QFETCH(QStringList, ids);
    const QString path = chatCallPath(ChatCall::pendingCalls);
    m_routes->setReply(path, FakeResponse::envelope(200, u"success"_s, data));
    // Past 2^32 milliseconds: the time must go out as a whole number, not cut to 32 bits.
    const qint64 sinceMs = kChatApiTime.toMSecsSinceEpoch() - 60000;

    const QList<MessageModel> calls = runTask(m_messages->getPendingCalls(sinceMs));

    QStringList got;
    for (const MessageModel &message : calls)
        got.append(message.objectId);
    QCOMPARE(got, ids);
    const FakeRequest request = m_session->server.requestsTo(path).constLast();
    QVERIFY2(request.decryptedBody, qPrintable(request.decryptError));
    // Worked through, the fixed time is 1772600767089 ms since the epoch, and one minute less is
    // 1772600707089. That is far above 4294967296, so a value cut to 32 bits could not match.
    QCOMPARE(request.json(), QJsonValue(QJsonObject{{u"sinceMs"_s, sinceMs}}));
}

// Multiplies the calls by the replies: each call gets one success row and one row per entry of
// apiRefusals(). Adding a call to checkedChatCalls() is enough to put it under the whole check.
void TestChatApi::replyCheck_data()
{
    QTest::addColumn<CheckedCall>("call");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("reply");
    QTest::addColumn<QString>("error"); // empty: the call succeeds
    QTest::addColumn<bool>("unauthorized");

    for (const CheckedChatCall &c : checkedChatCalls()) {
        // addRow() builds the row name from a format, here the call and its outcome, so a failure
        // names both.
        QTest::addRow("%s: 200 succeeds", c.name)
            << c.call << c.path
            << QJsonValue(QJsonObject{{u"code"_s, 200}, {u"message"_s, u"success"_s}, {u"data"_s, c.okData}})
            << QString() << false;
        // The fallback goes in because the expected text depends on the call when a refusal brings
        // no usable message of its own.
        for (const ApiRefusal &refusal : apiRefusals(c.fallback))
            QTest::addRow("%s: %s", c.name, refusal.name)
                << c.call << c.path << refusal.reply << refusal.error << refusal.unauthorized;
    }
}

void TestChatApi::replyCheck()
{
    QFETCH(CheckedCall, call);
    QFETCH(QString, path);
    QFETCH(QJsonValue, reply);
    QFETCH(QString, error);
    QFETCH(bool, unauthorized);

    // The reply setter and the call are passed as functions, not as a task already running. A
    // QCoro task starts as soon as it is created, so its request could otherwise leave before the
    // reply is in place.
    const auto [text, handled] = refusedCall([&](const FakeResponse &response) { m_routes->setReply(path, response); },
                                             reply, [&] { return call(apis()); });
    QCOMPARE(text, error);
    // An expired session must be reported once for the call, and any other refusal must not be
    // reported at all.
    QCOMPARE(handled, unauthorized ? 1 : 0);
    QCOMPARE(m_session->server.requestsTo(path).size(), 1);
}

// Shows that three expired-session replies arriving close together lead to one clearing of the
// session, and that the calls do not wait for it.
void TestChatApi::concurrentUnauthorizedRepliesClearOnce()
{
    AuthManager manager(m_session->api);
    manager.installUnauthorizedHandler();
    for (const char *path : {"conversation/list", "message/loadList", "report/submit"})
        m_routes->failWith(QString::fromLatin1(path), 401, u"登录已过期"_s);
    // The clearing waits at the secure store, so the three replies overlap it;
    // the report's reply comes last, once the handling is surely under way.
    m_gate->holdRemovals(u"auth_token"_s);
    // With 100 ms of delay the third reply meets a clearing already started by the other two and
    // still held at the gate, which is the overlap under test.
    m_routes->setDelay(u"report/submit"_s, std::chrono::milliseconds(100));

    // Started side by side: each request is out before any reply arrives.
    auto list = chatFailureOf(m_conversations->getConversationList());
    auto history = chatFailureOf(m_messages->getMessageHistory(u"g_team"_s, false, QString()));
    auto report = chatFailureOf(m_reports->submit(u"user"_s, u"u-1"_s, u"骚扰"_s, QString()));
    // The three tasks are already running, so the first runTask() moves the others along as well.
    // Braced initialisers are evaluated from left to right, which fixes the order of the texts.
    const QStringList errors{runTask(std::move(list)), runTask(std::move(history)), runTask(std::move(report))};

    // Every call failed with the server's text without waiting for the clearing.
    QCOMPARE(errors, QStringList(3, u"登录已过期"_s));
    QVERIFY(manager.isHandling());
    // One waiting removal for three replies: the later ones joined the handling in progress and
    // did not queue a second removal.
    QCOMPARE(m_gate->waiting(), 1);
    m_gate->openGate();
    // The clearing finishes in the event loop after the gate opens, so the check is repeated until
    // it holds or the wait times out.
    QTRY_VERIFY(!manager.isHandling());
    // Counted once more at the end, since a second removal could also have been started after the
    // gate opened.
    QCOMPARE(m_gate->memory().operations.count(u"remove:auth_token"_s), 1);
    QVERIFY(m_session->api.token().isEmpty());
}

// One row per HTTP method, so the check on the sending session is shown to hold for both.
void TestChatApi::unauthorizedReplyToAnEarlierSessionStartsNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<CheckedCall>("call");

    QTest::newRow("POST") << u"message/loadList"_s << CheckedCall([](ChatApis a) -> QCoro::Task<> {
        co_await a.messages.getMessageHistory(u"g_team"_s, false, QString());
    });
    QTest::newRow("GET") << u"message/search"_s << CheckedCall([](ChatApis a) -> QCoro::Task<> {
        co_await a.messages.searchMessages(u"g_team"_s, u"周报"_s);
    });
}

void TestChatApi::unauthorizedReplyToAnEarlierSessionStartsNothing()
{
    QFETCH(QString, path);
    QFETCH(CheckedCall, call);
    int handled = 0;
    ApiReply::setUnauthorizedHandler([&handled] { ++handled; });
    m_routes->failWith(path, 401, u"登录已过期"_s);
    // The user signs in again while the request is at the server.
    bool signedInAgain = false;
    // The signal comes while the request is at the server and unanswered. Signing in at that
    // moment makes the reply belong to a session that is no longer the current one.
    const auto connection =
        connect(&m_session->server, &FakeBrevantServer::requestReceived, this, [&](const FakeRequest &request) {
            // Signing in again happens once, on the first request to this path. A repeat during
            // the second call would make that reply stale too and spoil the counter-check.
            if (request.apiPath() != path || signedInAgain) return;
            signedInAgain = true;
            m_session->signInDirectly();
        });

    // The reply still fails its call, but the new session is left alone.
    QCOMPARE(apiErrorText(call(apis())), u"登录已过期"_s);
    // The lambda refers to locals of this function, while its context object, the test itself,
    // lives on. The connection is therefore cut as soon as it has done its work.
    disconnect(connection);
    QVERIFY(signedInAgain);
    QCOMPARE(handled, 0);

    // The same reply to the session that sent the request does start the handling.
    QCOMPARE(apiErrorText(call(apis())), u"登录已过期"_s);
    // This counter-check gives the zero above its meaning: the handler was installed and working,
    // and it was the changed session that kept it from running.
    QCOMPARE(handled, 1);
}

// An absent list reads as empty, but a list of the wrong kind or with a bad entry must throw.
// These rows cover the second case at three depths: the data, the list inside it and a single
// entry.
void TestChatApi::unreadableData_data()
{
    QTest::addColumn<ChatCall>("call");
    QTest::addColumn<QJsonValue>("data");

    QTest::newRow("conversation list: data a list") << ChatCall::conversationList << QJsonValue(QJsonArray{});
    QTest::newRow("conversation list: results an object")
        << ChatCall::conversationList << QJsonValue(QJsonObject{{u"results"_s, QJsonObject()}});
    QTest::newRow("conversation list: an entry a text")
        << ChatCall::conversationList << QJsonValue(QJsonObject{{u"results"_s, QJsonArray{u"c_a"_s}}});
    QTest::newRow("conversation list: an entry without objectId")
        << ChatCall::conversationList << QJsonValue(QJsonObject{{u"results"_s, QJsonArray{QJsonObject()}}});
    // The text "[]" looks like an empty list but is still a string, and it must not be parsed as
    // one.
    QTest::newRow("pending calls: items a text")
        << ChatCall::pendingCalls << QJsonValue(QJsonObject{{u"items"_s, u"[]"_s}});
    // Id, time and sender are present, so content is the field whose absence is put to the test.
    QTest::newRow("pending calls: a message without content")
        << ChatCall::pendingCalls
        << QJsonValue(QJsonObject{{u"items"_s, QJsonArray{QJsonObject{{u"objectId"_s, u"m_1"_s},
                                                                      {u"createdAt"_s, u"2026-03-04T05:06:07Z"_s},
                                                                      {u"userId"_s, u"caller"_s}}}}});
}

void TestChatApi::unreadableData()
{
    QFETCH(ChatCall, call);
    QFETCH(QJsonValue, data);
    m_routes->setReply(chatCallPath(call), FakeResponse::envelope(200, u"success"_s, data));

    // The fetched local named call hides the member function of the same name, hence the explicit
    // this.
    QVERIFY_THROWS_EXCEPTION(ModelParseError, runTask(this->call(call)));
}

BREVANT_TEST_GUILESS_MAIN(TestChatApi)
#include "tst_chat_api.moc"
