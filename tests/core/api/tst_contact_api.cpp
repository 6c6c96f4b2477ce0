/*
 * Runs the contact API against a fake server and checks its requests, the models it builds and the
 * way it fails. Rows carry their call as a ContactCall and are run on m_api. The fake keeps a
 * small store seeded by init(), and a reply scripted with setReply() is used instead of it for the
 * given path. The table of refusable calls feeds two tests, the refusal check and the check for
 * replies to an earlier sign-in. Because the unauthorized handler is static in ApiReply, each test
 * must end with cleanup() removing it.
 */
#include "api_error_text.h"
#include "contact_fixture.h"
#include "core/api/api_reply.h"
#include "core/api/contact_api.h"
#include "core/models/contact_model.h"
#include "core/models/contact_request_model.h"
#include "core/models/model_parse_error.h"
#include "core/models/user_model.h"
#include "run_task.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

// One call of the contact API, as a test row makes it.
using ContactCall = std::function<QCoro::Task<>(ContactApi &)>;
// Needed so that QTest can store the function type in a data column and QFETCH can take it out
// again.
Q_DECLARE_METATYPE(ContactCall)

namespace {
// The user the session fixture signs in. Requests addressed to or sent by this id are the ones the
// friend request list is expected to return.
const QString kContactApiUser = SessionFixture::liLei().objectId;
// The contact record and the user behind it have separate ids. Block, unblock, delete and remark
// take the contact id, while the contact detail takes the user id, so mixing them up changes the
// body.
const QString kHeldContactId = u"c-1"_s;
const QString kHeldContactUser = u"u-1"_s;
const QString kPendingRequestId = u"r-1"_s;
const QString kRequestSender = u"u-9"_s;

QString contactPath(const char *path)
{
    return QString::fromLatin1(path);
}

// A friend request as the contact store sends it.
QJsonObject friendApplyBody()
{
    // The same function supplies both the argument and the expected body, so the row proves that
    // the API forwards the map unchanged and does not drop its null entries.
    return {{u"toUserId"_s, kRequestSender},
            {u"message"_s, u"我是李雷"_s},
            {u"remarkName"_s, QJsonValue::Null},
            {u"memo"_s, QJsonValue::Null},
            {u"tags"_s, QJsonValue::Null}};
}

// Contacts and friend requests come wrapped this way under "data". The block list does not, and
// wrapping it is one of the replies that must be refused.
QJsonObject resultsData(const QJsonArray &results)
{
    return QJsonObject{{u"results"_s, results}};
}

// The body of a remark always holds the same five keys. A value left unset is sent as null and not
// omitted, so the expected objects spell out each null.
QJsonObject remarkBody(const QJsonValue &remarkName, const QJsonValue &tags, const QJsonValue &phones,
                       const QJsonValue &memo)
{
    return {{u"objectId"_s, kHeldContactId},
            {u"remarkName"_s, remarkName},
            {u"tags"_s, tags},
            {u"phones"_s, phones},
            {u"memo"_s, memo}};
}

// A call that fails like every feature API: with the server's message or its own default text.
struct RefusableContactCall
{
    const char *name;
    const char *path;
    QString defaultText;
    // The search is built in the same way but is not listed in this table, so the tests fed from
    // it do not run it.
    ContactCall call;
};

// Every call but the search, which never fails.
QList<RefusableContactCall> refusableContactCalls()
{
    // Four of the calls, block, unblock, delete and remark, post to one path. They are still
    // separate rows, because delete and remark have default texts of their own, 删除失败 and 设置失败,
    // where the two block calls share 操作失败.
    return {
        {"contacts", FakeContactRoutes::kContactListPath, u"获取失败"_s,
         [](ContactApi &api) -> QCoro::Task<> { co_await api.getContactList(std::nullopt); }},
        {"friend requests", FakeContactRoutes::kFriendRequestListPath, u"获取失败"_s,
         [](ContactApi &api) -> QCoro::Task<> { co_await api.getFriendApplyList(); }},
        {"block list", FakeContactRoutes::kBlockListPath, u"获取失败"_s,
         [](ContactApi &api) -> QCoro::Task<> { co_await api.getBlockList(); }},
        {"block status", FakeContactRoutes::kBlockStatusPath, u"检查失败"_s,
         [](ContactApi &api) -> QCoro::Task<> { co_await api.checkBlockStatus(u"u-peer"_s); }},
        {"contact detail", FakeContactRoutes::kContactDetailPath, u"获取失败"_s,
         [](ContactApi &api) -> QCoro::Task<> { co_await api.getContactDetail(kHeldContactUser); }},
        {"friend request", FakeContactRoutes::kFriendApplyPath, u"发送失败"_s,
         [](ContactApi &api) -> QCoro::Task<> { co_await api.sendFriendApply(friendApplyBody()); }},
        {"answer", FakeContactRoutes::kFriendApplyAnswerPath, u"处理失败"_s,
         [](ContactApi &api) -> QCoro::Task<> {
             co_await api.handleFriendApply(kPendingRequestId, true, std::nullopt);
         }},
        {"block", FakeContactRoutes::kContactUpdatePath, u"操作失败"_s,
         [](ContactApi &api) -> QCoro::Task<> { co_await api.blockUser(kHeldContactId); }},
        {"unblock", FakeContactRoutes::kContactUpdatePath, u"操作失败"_s,
         [](ContactApi &api) -> QCoro::Task<> { co_await api.unblockUser(kHeldContactId); }},
        {"delete", FakeContactRoutes::kContactUpdatePath, u"删除失败"_s,
         [](ContactApi &api) -> QCoro::Task<> { co_await api.deleteContact(kHeldContactId); }},
        {"remark", FakeContactRoutes::kContactUpdatePath, u"设置失败"_s,
         [](ContactApi &api) -> QCoro::Task<> {
             // One field is enough: the row looks at how the call fails, and requestBodies_data()
             // covers the remark's contents.
             ContactRemark remark;
             remark.memo = u"周末打球"_s;
             co_await api.setContactRemark(kHeldContactId, remark);
         }},
    };
}
} // namespace

// The contact calls against the fake server over a sealed session: the
// bodies they send, how the lists read their data, the block status, and
// how they fail.
class TestContactApi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestBodies_data();
    void requestBodies();
    void contactsInTheServersOrder();
    void friendRequestsInTheServersOrder();
    void blockListIsTheDataItself();
    void blockStatusIsTheRepliesData_data();
    void blockStatusIsTheRepliesData();
    void refusals_data();
    void refusals();
    void unauthorizedReplyToAnEarlierSignInStartsNothing_data();
    void unauthorizedReplyToAnEarlierSignInStartsNothing();
    void unreadableReplies_data();
    void unreadableReplies();

private:
    // Owns the fake server, the routes and the session. The other two members depend on it, so it
    // is made first and released last.
    std::unique_ptr<ContactFixture> m_fixture;
    // Not owned: it points to a member of m_fixture. After cleanup() it dangles until the next
    // init() sets it, so it is for use inside a test only.
    FakeContactRoutes *m_routes = nullptr;
    std::unique_ptr<ContactApi> m_api;
};

// Runs before each data row and seeds the store anew, so a row that blocks or deletes the contact
// does not affect the next one.
void TestContactApi::init()
{
    m_fixture = std::make_unique<ContactFixture>();
    // Stops the setup if the fake server cannot start, and QTest then skips the test function.
    QVERIFY(m_fixture->start());
    m_routes = &m_fixture->routes;
    // What the changing calls name: a contact, a request to the user, and its sender.
    m_routes->addContact(
        FakeContactRoutes::contactRecord(kHeldContactId, kHeldContactUser, u"Lucy"_s, u"2026-03-04T05:06:07.089Z"_s));
    m_routes->addFriendRequest(FakeContactRoutes::friendRequestRecord(
        kPendingRequestId, kRequestSender, kContactApiUser, u"pending"_s, u"2026-03-04T05:06:07.089Z"_s));
    // The sender needs a user record besides the request. This id is also the query of the search
    // row.
    m_routes->addUser(QJsonObject{{u"objectId"_s, kRequestSender}, {u"nickname"_s, u"韩梅梅"_s}, {u"avatar"_s, u""_s}});
    m_api = std::make_unique<ContactApi>(m_fixture->session.api);
}

void TestContactApi::cleanup()
{
    // Cleared before anything is destroyed, because a test's handler counts into a local variable
    // that no longer exists at this point.
    ApiReply::setUnauthorizedHandler({});
    // The API was built on the session's client, so it goes before the fixture that holds that
    // client.
    m_api.reset();
    m_fixture.reset();
}

void TestContactApi::requestBodies_data()
{
    QTest::addColumn<ContactCall>("call");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("body"); // undefined: none

    // Taking the call as a ContactCall converts each lambda to the column's type, so the rows need
    // no explicit wrapping. The block list is the one GET and is therefore added by hand.
    const auto post = [](const char *name, const char *path, ContactCall call, const QJsonObject &body) {
        QTest::newRow(name) << call << u"POST"_s << contactPath(path) << QJsonValue(body);
    };
    post("contacts without a time: the page size alone", FakeContactRoutes::kContactListPath,
         [](ContactApi &api) -> QCoro::Task<> { co_await api.getContactList(std::nullopt); }, {{u"pageSize"_s, 100}});
    // The cursor is a time the server wrote: its microseconds go back as they came.
    post("contacts from a time: ISO-8601 in UTC to the microsecond", FakeContactRoutes::kContactListPath,
         [](ContactApi &api) -> QCoro::Task<> {
             // The offset is turned into UTC, 13:06 at +08:00 becoming 05:06, while the fraction
             // .089123 keeps its six digits. Rounding it would move the point from which the
             // server continues.
             co_await api.getContactList(IsoDateTime::parse(u"2026-03-04T13:06:07.089123+08:00"_s));
         },
         {{u"pageSize"_s, 100}, {u"endTime"_s, u"2026-03-04T05:06:07.089123Z"_s}});
    post("friend requests: the first 20", FakeContactRoutes::kFriendRequestListPath,
         [](ContactApi &api) -> QCoro::Task<> { co_await api.getFriendApplyList(); }, {{u"pageSize"_s, 20}});
    // Undefined marks a request without any body, which differs from a body holding null.
    // requestBodies() branches on it.
    QTest::newRow("block list: a GET without a body")
        << ContactCall([](ContactApi &api) -> QCoro::Task<> { co_await api.getBlockList(); }) << u"GET"_s
        << contactPath(FakeContactRoutes::kBlockListPath) << QJsonValue(QJsonValue::Undefined);
    post("search: the query", FakeContactRoutes::kUserSearchPath,
         [](ContactApi &api) -> QCoro::Task<> { co_await api.searchUser(kRequestSender); },
         {{u"query"_s, kRequestSender}});
    post("block status: the receiver", FakeContactRoutes::kBlockStatusPath,
         [](ContactApi &api) -> QCoro::Task<> { co_await api.checkBlockStatus(u"u-peer"_s); },
         {{u"toUserId"_s, u"u-peer"_s}});
    post("contact detail: the user id", FakeContactRoutes::kContactDetailPath,
         [](ContactApi &api) -> QCoro::Task<> { co_await api.getContactDetail(kHeldContactUser); },
         {{u"toUserId"_s, kHeldContactUser}});
    post(
        "friend request: the body as given, nulls included", FakeContactRoutes::kFriendApplyPath,
        [](ContactApi &api) -> QCoro::Task<> { co_await api.sendFriendApply(friendApplyBody()); }, friendApplyBody());
    // The key "message" is sent even when there is no message. An absent optional becomes null and
    // not an empty text.
    post(
        "accept without a message: null", FakeContactRoutes::kFriendApplyAnswerPath,
        [](ContactApi &api) -> QCoro::Task<> { co_await api.handleFriendApply(kPendingRequestId, true, std::nullopt); },
        {{u"objectId"_s, kPendingRequestId}, {u"accept"_s, true}, {u"message"_s, QJsonValue::Null}});
    post(
        "reject with a reason", FakeContactRoutes::kFriendApplyAnswerPath,
        [](ContactApi &api) -> QCoro::Task<> { co_await api.handleFriendApply(kPendingRequestId, false, u"不认识"_s); },
        {{u"objectId"_s, kPendingRequestId}, {u"accept"_s, false}, {u"message"_s, u"不认识"_s}});
    // The three rows from here on share a path and send only the contact id and the one field that
    // changes: isBlocked true, isBlocked false, or status "delete". Sending more would alter other
    // parts of the contact.
    post("block: the contact id", FakeContactRoutes::kContactUpdatePath,
         [](ContactApi &api) -> QCoro::Task<> { co_await api.blockUser(kHeldContactId); },
         {{u"objectId"_s, kHeldContactId}, {u"isBlocked"_s, true}});
    post("unblock: the contact id", FakeContactRoutes::kContactUpdatePath,
         [](ContactApi &api) -> QCoro::Task<> { co_await api.unblockUser(kHeldContactId); },
         {{u"objectId"_s, kHeldContactId}, {u"isBlocked"_s, false}});
    post("delete: the contact id", FakeContactRoutes::kContactUpdatePath,
         [](ContactApi &api) -> QCoro::Task<> { co_await api.deleteContact(kHeldContactId); },
         {{u"objectId"_s, kHeldContactId}, {u"status"_s, u"delete"_s}});
    // With each of the four fields set, the two lists must arrive as JSON arrays in the order
    // given.
    post(
        "remark, every value", FakeContactRoutes::kContactUpdatePath,
        [](ContactApi &api) -> QCoro::Task<> {
            const ContactRemark remark{.remarkName = u"露西"_s,
                                       .tags = QStringList{u"同学"_s, u"朋友"_s},
                                       .phones = QStringList{u"13900139000"_s},
                                       .memo = u"周末打球"_s};
            co_await api.setContactRemark(kHeldContactId, remark);
        },
        remarkBody(u"露西"_s, QJsonArray{u"同学"_s, u"朋友"_s}, QJsonArray{u"13900139000"_s}, u"周末打球"_s));
    post(
        "remark, a memo alone: three nulls", FakeContactRoutes::kContactUpdatePath,
        [](ContactApi &api) -> QCoro::Task<> {
            // Only the memo holds a value, so the other three optionals are empty and go out as
            // null.
            ContactRemark remark;
            remark.memo = u"周末打球"_s;
            co_await api.setContactRemark(kHeldContactId, remark);
        },
        remarkBody(QJsonValue::Null, QJsonValue::Null, QJsonValue::Null, u"周末打球"_s));
    // Cleared lists and an emptied name are values, not "unchanged".
    post(
        "remark, emptied: [] and \"\", not null", FakeContactRoutes::kContactUpdatePath,
        [](ContactApi &api) -> QCoro::Task<> {
            // QString() is a null string, but assigning it gives the optional a value, so it is
            // sent as "" and not as null. The memo is not named here, stays empty and becomes
            // null. Merging the two cases would make it impossible to clear a remark.
            const ContactRemark remark{.remarkName = QString(), .tags = QStringList(), .phones = QStringList()};
            co_await api.setContactRemark(kHeldContactId, remark);
        },
        remarkBody(u""_s, QJsonArray(), QJsonArray(), QJsonValue::Null));
}

// Runs against the seeded store without a scripted reply, so the fake also has to accept the
// request: an error answer would end the task with an exception.
void TestContactApi::requestBodies()
{
    QFETCH(ContactCall, call);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QJsonValue, body);

    // The fake server takes every one of them: none fails.
    runTask(call(*m_api));

    const QList<FakeRequest> requests = m_fixture->session.server.requestsTo(path);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, method);
    // The token header must carry the token issued at sign-in. It is checked for the GET as well,
    // before the branch below returns.
    QCOMPARE(requests.first().header("token"), m_fixture->issued.session.token);
    // A GET has nothing to decrypt, so the test ends here after making sure that the raw body is
    // empty.
    if (body.isUndefined()) {
        QVERIFY(requests.first().body.isEmpty());
        return;
    }
    // Placed ahead of the comparison so that a body which could not be decrypted shows its own
    // error text.
    QVERIFY2(requests.first().decryptedBody, qPrintable(requests.first().decryptError));
    QCOMPARE(requests.first().json(), body);
}

// Checks the field values of a scripted page as well as its order, down to the optional remark
// data and the time.
void TestContactApi::contactsInTheServersOrder()
{
    // Not re-sorted: the newer record first, as the server put it.
    const QJsonObject newer =
        FakeContactRoutes::contactRecord(u"c2"_s, u"u2"_s, u"韩梅梅"_s, u"2026-03-04T05:06:08.000Z"_s, u"delete"_s);
    // This record carries a remark name and tags while the first has neither, so the optional
    // fields are read from one entry without leaking into the other.
    QJsonObject older = FakeContactRoutes::contactRecord(u"c1"_s, u"u1"_s, u"Lucy"_s, u"2026-03-04T05:06:07.089Z"_s);
    older.insert(u"remarkName"_s, u"露西"_s);
    older.insert(u"tags"_s, QJsonArray{u"同学"_s});
    m_routes->setReply(contactPath(FakeContactRoutes::kContactListPath),
                       FakeResponse::envelope(200, u"success"_s, resultsData({newer, older})));

    const QList<ContactModel> contacts = runTask(m_api->getContactList(std::nullopt));

    // The count is settled first, because the indexed checks below would go out of range on a
    // shorter list.
    QCOMPARE(contacts.size(), 2);
    QCOMPARE(contacts[0].objectId, u"c2"_s);
    // A contact marked "delete" is still returned with its status. Leaving it out is not done by
    // this call, so a caller has to look at the status.
    QCOMPARE(contacts[0].status, u"delete"_s);
    QCOMPARE(contacts[0].user.objectId, u"u2"_s);
    QCOMPARE(contacts[0].user.nickname, u"韩梅梅"_s);
    QCOMPARE(contacts[1].objectId, u"c1"_s);
    QCOMPARE(contacts[1].remarkName, u"露西"_s);
    // The tags are optional in the model: the expected value is a filled optional, which an absent
    // list would not equal.
    QCOMPARE(contacts[1].tags, std::optional(QStringList{u"同学"_s}));
    // The time is written back as text to show that its 89 milliseconds were kept and that it
    // stays in UTC.
    QCOMPARE(contacts[1].updatedAt.toString(), u"2026-03-04T05:06:07.089Z"_s);

    // An empty list is a valid page.
    m_routes->setReply(contactPath(FakeContactRoutes::kContactListPath),
                       FakeResponse::envelope(200, u"success"_s, resultsData({})));
    // An empty "results" is a normal answer, while an absent or null one is refused, as
    // unreadableReplies_data() shows.
    QVERIFY(runTask(m_api->getContactList(std::nullopt)).isEmpty());
}

void TestContactApi::friendRequestsInTheServersOrder()
{
    // The second request runs the other way, sent by the signed-in user to u8, and is two days
    // older. With the one seeded in init(), the list holds a received and a sent request.
    m_routes->addFriendRequest(FakeContactRoutes::friendRequestRecord(u"r2"_s, kContactApiUser, u"u8"_s, u"accepted"_s,
                                                                      u"2026-03-02T00:00:00.000Z"_s));

    const QList<ContactRequestModel> requests = runTask(m_api->getFriendApplyList());

    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].objectId, kPendingRequestId);
    // Sender and receiver are compared separately, since swapping them would turn a received
    // request into a sent one.
    QCOMPARE(requests[0].userId, kRequestSender);
    QCOMPARE(requests[0].toUserId, kContactApiUser);
    QCOMPARE(requests[0].status, u"pending"_s);
    QCOMPARE(requests[0].messages.size(), 1);
    QCOMPARE(requests[1].objectId, u"r2"_s);
    QCOMPARE(requests[1].status, u"accepted"_s);
}

// Goes through the fake's own store, so the flag set by one call is seen by the next.
void TestContactApi::blockListIsTheDataItself()
{
    // The seeded contact exists but is not blocked, so an empty list here shows that the later
    // entry comes from blockUser().
    QVERIFY(runTask(m_api->getBlockList()).isEmpty());

    // Blocked on the server: the list under "data" names it, with the flag.
    runTask(m_api->blockUser(kHeldContactId));
    const QList<ContactModel> blocked = runTask(m_api->getBlockList());

    QCOMPARE(blocked.size(), 1);
    QCOMPARE(blocked.first().objectId, kHeldContactId);
    QCOMPARE(blocked.first().user.objectId, kHeldContactUser);
    QVERIFY(blocked.first().isBlocked);
}

// The call hands the status on as a JSON object instead of a model, so the expected value is the
// very map the server sent, extra keys included.
void TestContactApi::blockStatusIsTheRepliesData_data()
{
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<QJsonObject>("status");

    const QJsonObject removed{{u"blocked"_s, true}, {u"reason"_s, u"deletedBy"_s}, {u"message"_s, u"对方已删除你"_s}};
    QTest::newRow("removed by the peer") << QJsonValue(removed) << removed;
    QTest::newRow("not blocked") << QJsonValue(QJsonObject{{u"blocked"_s, false}})
                                 << QJsonObject{{u"blocked"_s, false}};
    // Null data becomes an empty map and not an error, so a caller finds no "blocked" key at all
    // in that case.
    QTest::newRow("no data: an empty map") << QJsonValue(QJsonValue::Null) << QJsonObject{};
}

void TestContactApi::blockStatusIsTheRepliesData()
{
    QFETCH(QJsonValue, data);
    QFETCH(QJsonObject, status);
    m_routes->setReply(contactPath(FakeContactRoutes::kBlockStatusPath),
                       FakeResponse::envelope(200, u"success"_s, data));

    QCOMPARE(runTask(m_api->checkBlockStatus(u"u-peer"_s)), status);
}

// Combines each refusable call with each kind of refusal. The default text is passed along because
// a reply without a usable message must fail with the text of that particular call.
void TestContactApi::refusals_data()
{
    QTest::addColumn<ContactCall>("call");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("reply");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("unauthorized");

    for (const RefusableContactCall &c : refusableContactCalls()) {
        for (const ApiRefusal &refusal : apiRefusals(c.defaultText))
            QTest::addRow("%s: %s", c.name, refusal.name)
                << c.call << contactPath(c.path) << refusal.reply << refusal.error << refusal.unauthorized;
    }
}

void TestContactApi::refusals()
{
    QFETCH(ContactCall, call);
    QFETCH(QString, path);
    QFETCH(QJsonValue, reply);
    QFETCH(QString, error);
    QFETCH(bool, unauthorized);

    // The call is handed over as a function, so the request is only made when refusedCall()
    // invokes it. It returns the error text and how often the unauthorized handler ran.
    const auto [text, handled] = refusedCall([&](const FakeResponse &response) { m_routes->setReply(path, response); },
                                             reply, [&] { return call(*m_api); });
    QCOMPARE(text, error);
    // Once per call: the one request, answered once.
    QCOMPARE(handled, unauthorized ? 1 : 0);
    QCOMPARE(m_routes->requestCount(path), 1);
}

void TestContactApi::unauthorizedReplyToAnEarlierSignInStartsNothing_data()
{
    QTest::addColumn<ContactCall>("call");
    QTest::addColumn<QString>("path");

    // Uses the full table, so the GET for the block list and the POST calls are both checked
    // against a change of session.
    for (const RefusableContactCall &c : refusableContactCalls())
        QTest::newRow(c.name) << c.call << contactPath(c.path);
}

void TestContactApi::unauthorizedReplyToAnEarlierSignInStartsNothing()
{
    QFETCH(ContactCall, call);
    QFETCH(QString, path);
    int handled = 0;
    // The counter stands in for the real handling, so the test sees whether it would start without
    // clearing the session.
    ApiReply::setUnauthorizedHandler([&handled] { ++handled; });
    m_routes->setReply(path, FakeResponse::envelope(401, u"登录已过期"_s));
    // The user signs in again while the request is at the server.
    bool signedInAgain = false;
    const auto connection =
        connect(&m_fixture->session.server, &FakeBrevantServer::requestReceived, this, [&](const FakeRequest &request) {
            // Only the first request to this path triggers the new sign-in. The second call below
            // must get its reply within the session that sent it.
            if (request.apiPath() != path || signedInAgain) return;
            signedInAgain = true;
            m_fixture->session.signInDirectly();
        });

    // The reply still fails its call, but the new session is left alone.
    QCOMPARE(apiErrorText(call(*m_api)), u"登录已过期"_s);
    // Cut before the second call, because the lambda holds references to this function's locals
    // and would otherwise stay connected to the server.
    disconnect(connection);
    QVERIFY(signedInAgain);
    QCOMPARE(handled, 0);

    // The same reply to the session that sent the request does start the handling.
    QCOMPARE(apiErrorText(call(*m_api)), u"登录已过期"_s);
    // The step from 0 to 1 proves that the handler does work, so the zero before it was due to the
    // changed session.
    QCOMPARE(handled, 1);
}

// Lists replies that claim success but cannot be read. The contact API refuses even an absent
// list, so a broken answer is not taken for a user without contacts.
void TestContactApi::unreadableReplies_data()
{
    QTest::addColumn<ContactCall>("call");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("data");

    const QJsonObject contact =
        FakeContactRoutes::contactRecord(u"c1"_s, u"u1"_s, u"Lucy"_s, u"2026-03-04T05:06:07.089Z"_s);
    const QJsonObject request =
        FakeContactRoutes::friendRequestRecord(u"r1"_s, u"u1"_s, u"u2"_s, u"pending"_s, u"2026-03-04T05:06:07.089Z"_s);
    // Each bad record is a good one with a single field removed, so the refusal can only come from
    // that field.
    QJsonObject contactWithoutTime = contact;
    contactWithoutTime.remove(u"updatedAt"_s);
    QJsonObject requestWithoutStatus = request;
    requestWithoutStatus.remove(u"status"_s);

    // The two wrapped lists must reject the same shapes, so the table holds only what differs: the
    // path, the call, and a good and a bad record.
    const struct
    {
        const char *name;
        const char *path;
        ContactCall call;
        QJsonObject good;
        QJsonObject bad;
    } lists[] = {
        {"contacts", FakeContactRoutes::kContactListPath,
         [](ContactApi &api) -> QCoro::Task<> { co_await api.getContactList(std::nullopt); }, contact,
         contactWithoutTime},
        {"friend requests", FakeContactRoutes::kFriendRequestListPath,
         [](ContactApi &api) -> QCoro::Task<> { co_await api.getFriendApplyList(); }, request, requestWithoutStatus},
    };
    for (const auto &c : lists) {
        const auto row = [&](const char *name, const QJsonValue &data) {
            QTest::addRow("%s: %s", c.name, name) << c.call << contactPath(c.path) << data;
        };
        row("no data", QJsonValue::Undefined);
        row("null data", QJsonValue::Null);
        // The record is valid here and only the "results" wrapper is absent, which is exactly the
        // shape that would be right for the block list.
        row("data the list itself", QJsonArray{c.good});
        row("no results", QJsonObject{});
        row("null results", QJsonObject{{u"results"_s, QJsonValue::Null}});
        row("results a record", QJsonObject{{u"results"_s, c.good}});
        // A good record comes first in this row and the next one, so they show that the valid part
        // is not returned on its own.
        row("a listed text", resultsData({c.good, u"c2"_s}));
        row("one record that does not parse fails the list", resultsData({c.good, c.bad}));
    }

    const ContactCall blockList = [](ContactApi &api) -> QCoro::Task<> { co_await api.getBlockList(); };
    const QString blockListPath = contactPath(FakeContactRoutes::kBlockListPath);
    // The reverse of the row for the other lists: here the wrapper itself is the mistake, because
    // the array has to stand directly under "data".
    QTest::newRow("block list: nested under results")
        << blockList << blockListPath << QJsonValue(resultsData({contact}));
    QTest::newRow("block list: no data") << blockList << blockListPath << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("block list: a listed text")
        << blockList << blockListPath << QJsonValue(QJsonArray{contact, u"c2"_s});
    QTest::newRow("block list: one record that does not parse")
        << blockList << blockListPath << QJsonValue(QJsonArray{contact, contactWithoutTime});
    // Null data is accepted as an empty status, but a list is not, even an empty one.
    QTest::newRow("block status: data a list")
        << ContactCall([](ContactApi &api) -> QCoro::Task<> { co_await api.checkBlockStatus(u"u-peer"_s); })
        << contactPath(FakeContactRoutes::kBlockStatusPath) << QJsonValue(QJsonArray{});
}

void TestContactApi::unreadableReplies()
{
    QFETCH(ContactCall, call);
    QFETCH(QString, path);
    QFETCH(QJsonValue, data);
    m_routes->setReply(path, FakeResponse::envelope(200, u"success"_s, data));

    // The code is 200, so the refusal handling does not apply and the failure must be a
    // ModelParseError. Another exception type, or a list returned after all, fails the row.
    QVERIFY_THROWS_EXCEPTION(ModelParseError, runTask(call(*m_api)));
}

BREVANT_TEST_GUILESS_MAIN(TestContactApi)
#include "tst_contact_api.moc"
