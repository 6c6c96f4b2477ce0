#include "api_error_text.h"
#include "contact_fixture.h"
#include "core/api/api_reply.h"
#include "core/api/contact_api.h"
#include "core/models/contact_model.h"
#include "core/models/contact_request_model.h"
#include "core/models/model_parse_error.h"
#include "run_task.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

// Outside the anonymous namespace: a coroutine of the test class takes it.
enum class ContactCall { contacts, friendRequests, blockStatus, friendApply };

namespace {

QString contactCallPath(ContactCall call)
{
    switch (call) {
    case ContactCall::contacts:
        return QString::fromLatin1(FakeContactRoutes::kContactListPath);
    case ContactCall::friendRequests:
        return QString::fromLatin1(FakeContactRoutes::kFriendRequestListPath);
    case ContactCall::blockStatus:
        return QString::fromLatin1(FakeContactRoutes::kBlockStatusPath);
    case ContactCall::friendApply:
        return QString::fromLatin1(FakeContactRoutes::kFriendApplyPath);
    }
    return {};
}

// A friend request as the contact store sends it.
QJsonObject friendApplyBody()
{
    return {{u"toUserId"_s, u"u9"_s},
            {u"message"_s, u"我是李雷"_s},
            {u"remarkName"_s, QJsonValue::Null},
            {u"memo"_s, QJsonValue::Null},
            {u"tags"_s, QJsonValue::Null}};
}

QJsonObject resultsData(const QJsonArray &results)
{
    return QJsonObject{{u"results"_s, results}};
}
} // namespace

Q_DECLARE_METATYPE(ContactCall)

// The contact calls against the fake server over a sealed session: the
// bodies they send, how the lists read "results", the block status, and how
// they fail.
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
    void blockStatusIsTheRepliesData_data();
    void blockStatusIsTheRepliesData();
    void refusals_data();
    void refusals();
    void unreadableReplies_data();
    void unreadableReplies();

private:
    QCoro::Task<> call(ContactCall call, std::optional<QDateTime> endTime = std::nullopt);

    std::unique_ptr<ContactFixture> m_fixture;
    FakeContactRoutes *m_routes = nullptr;
    std::unique_ptr<ContactApi> m_api;
};

void TestContactApi::init()
{
    m_fixture = std::make_unique<ContactFixture>();
    QVERIFY(m_fixture->start());
    m_routes = &m_fixture->routes;
    m_api = std::make_unique<ContactApi>(m_fixture->session.api);
}

void TestContactApi::cleanup()
{
    ApiReply::setUnauthorizedHandler({});
    m_api.reset();
    m_fixture.reset();
}

QCoro::Task<> TestContactApi::call(ContactCall call, std::optional<QDateTime> endTime)
{
    switch (call) {
    case ContactCall::contacts:
        co_await m_api->getContactList(std::move(endTime));
        break;
    case ContactCall::friendRequests:
        co_await m_api->getFriendApplyList();
        break;
    case ContactCall::blockStatus:
        co_await m_api->checkBlockStatus(u"u-peer"_s);
        break;
    case ContactCall::friendApply:
        co_await m_api->sendFriendApply(friendApplyBody());
        break;
    }
}

void TestContactApi::requestBodies_data()
{
    QTest::addColumn<ContactCall>("call");
    QTest::addColumn<QDateTime>("endTime"); // invalid: none given
    QTest::addColumn<QJsonObject>("body");

    QTest::newRow("contacts without a time: the page size alone")
        << ContactCall::contacts << QDateTime() << QJsonObject{{u"pageSize"_s, 100}};
    QTest::newRow("contacts from a time: ISO-8601 in UTC with milliseconds")
        << ContactCall::contacts << QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC)
        << QJsonObject{{u"pageSize"_s, 100}, {u"endTime"_s, u"2026-03-04T05:06:07.089Z"_s}};
    QTest::newRow("contacts from a time in another zone: the same instant in UTC")
        << ContactCall::contacts << QDateTime(QDate(2026, 3, 4), QTime(13, 6, 7, 89), QTimeZone(8 * 3600))
        << QJsonObject{{u"pageSize"_s, 100}, {u"endTime"_s, u"2026-03-04T05:06:07.089Z"_s}};
    QTest::newRow("friend requests: the first 20")
        << ContactCall::friendRequests << QDateTime() << QJsonObject{{u"pageSize"_s, 20}};
    QTest::newRow("block status: the receiver")
        << ContactCall::blockStatus << QDateTime() << QJsonObject{{u"toUserId"_s, u"u-peer"_s}};
    QTest::newRow("friend request: the body as given, nulls included")
        << ContactCall::friendApply << QDateTime() << friendApplyBody();
}

void TestContactApi::requestBodies()
{
    QFETCH(ContactCall, call);
    QFETCH(QDateTime, endTime);
    QFETCH(QJsonObject, body);

    runTask(this->call(call, endTime.isValid() ? std::optional(endTime) : std::nullopt));

    const QList<FakeRequest> requests = m_fixture->session.server.requestsTo(contactCallPath(call));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, u"POST"_s);
    QCOMPARE(requests.first().header("token"), m_fixture->issued.session.token);
    QVERIFY2(requests.first().decryptedBody, qPrintable(requests.first().decryptError));
    QCOMPARE(requests.first().json(), QJsonValue(body));
}

void TestContactApi::contactsInTheServersOrder()
{
    // Not re-sorted: the newer record first, as the server put it.
    const QJsonObject newer =
        FakeContactRoutes::contactRecord(u"c2"_s, u"u2"_s, u"韩梅梅"_s, u"2026-03-04T05:06:08.000Z"_s, u"delete"_s);
    QJsonObject older = FakeContactRoutes::contactRecord(u"c1"_s, u"u1"_s, u"Lucy"_s, u"2026-03-04T05:06:07.089Z"_s);
    older.insert(u"remarkName"_s, u"露西"_s);
    older.insert(u"tags"_s, QJsonArray{u"同学"_s});
    m_routes->setReply(contactCallPath(ContactCall::contacts),
                       FakeResponse::envelope(200, u"success"_s, resultsData({newer, older})));

    const QList<ContactModel> contacts = runTask(m_api->getContactList(std::nullopt));

    QCOMPARE(contacts.size(), 2);
    QCOMPARE(contacts[0].objectId, u"c2"_s);
    QCOMPARE(contacts[0].status, u"delete"_s);
    QCOMPARE(contacts[0].user.objectId, u"u2"_s);
    QCOMPARE(contacts[0].user.nickname, u"韩梅梅"_s);
    QCOMPARE(contacts[1].objectId, u"c1"_s);
    QCOMPARE(contacts[1].remarkName, u"露西"_s);
    QCOMPARE(contacts[1].tags, std::optional(QStringList{u"同学"_s}));
    QCOMPARE(contacts[1].updatedAt.toString(), u"2026-03-04T05:06:07.089Z"_s);

    // An empty list is a valid page.
    m_routes->setReply(contactCallPath(ContactCall::contacts),
                       FakeResponse::envelope(200, u"success"_s, resultsData({})));
    QVERIFY(runTask(m_api->getContactList(std::nullopt)).isEmpty());
}

void TestContactApi::friendRequestsInTheServersOrder()
{
    m_routes->addFriendRequest(FakeContactRoutes::friendRequestRecord(u"r1"_s, u"u9"_s, u"u-lilei"_s, u"pending"_s,
                                                                      u"2026-03-01T00:00:00.000Z"_s));
    m_routes->addFriendRequest(FakeContactRoutes::friendRequestRecord(u"r2"_s, u"u-lilei"_s, u"u8"_s, u"accepted"_s,
                                                                      u"2026-03-02T00:00:00.000Z"_s));

    const QList<ContactRequestModel> requests = runTask(m_api->getFriendApplyList());

    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].objectId, u"r1"_s);
    QCOMPARE(requests[0].userId, u"u9"_s);
    QCOMPARE(requests[0].toUserId, u"u-lilei"_s);
    QCOMPARE(requests[0].status, u"pending"_s);
    QCOMPARE(requests[0].messages.size(), 1);
    QCOMPARE(requests[1].objectId, u"r2"_s);
    QCOMPARE(requests[1].status, u"accepted"_s);
}

void TestContactApi::blockStatusIsTheRepliesData_data()
{
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<QJsonObject>("status");

    const QJsonObject removed{{u"blocked"_s, true}, {u"reason"_s, u"deletedBy"_s}, {u"message"_s, u"对方已删除你"_s}};
    QTest::newRow("removed by the peer") << QJsonValue(removed) << removed;
    QTest::newRow("not blocked") << QJsonValue(QJsonObject{{u"blocked"_s, false}})
                                 << QJsonObject{{u"blocked"_s, false}};
    QTest::newRow("no data: an empty map") << QJsonValue(QJsonValue::Null) << QJsonObject{};
}

void TestContactApi::blockStatusIsTheRepliesData()
{
    QFETCH(QJsonValue, data);
    QFETCH(QJsonObject, status);
    m_routes->setReply(contactCallPath(ContactCall::blockStatus), FakeResponse::envelope(200, u"success"_s, data));

    QCOMPARE(runTask(m_api->checkBlockStatus(u"u-peer"_s)), status);
}

void TestContactApi::refusals_data()
{
    QTest::addColumn<ContactCall>("call");
    QTest::addColumn<QJsonValue>("reply");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("unauthorized");

    const struct
    {
        ContactCall call;
        const char *name;
        QString defaultText;
    } calls[] = {
        {ContactCall::contacts, "contacts", u"获取失败"_s},
        {ContactCall::friendRequests, "friend requests", u"获取失败"_s},
        {ContactCall::blockStatus, "block status", u"检查失败"_s},
        {ContactCall::friendApply, "friend request", u"发送失败"_s},
    };
    for (const auto &c : calls) {
        for (const ApiRefusal &refusal : apiRefusals(c.defaultText))
            QTest::addRow("%s: %s", c.name, refusal.name)
                << c.call << refusal.reply << refusal.error << refusal.unauthorized;
    }
}

void TestContactApi::refusals()
{
    QFETCH(ContactCall, call);
    QFETCH(QJsonValue, reply);
    QFETCH(QString, error);
    QFETCH(bool, unauthorized);

    const auto [text, handled] =
        refusedCall([&](const FakeResponse &response) { m_routes->setReply(contactCallPath(call), response); }, reply,
                    [&] { return this->call(call); });
    QCOMPARE(text, error);
    QCOMPARE(handled, unauthorized ? 1 : 0);
}

void TestContactApi::unreadableReplies_data()
{
    QTest::addColumn<ContactCall>("call");
    QTest::addColumn<QJsonValue>("data");

    const QJsonObject contact =
        FakeContactRoutes::contactRecord(u"c1"_s, u"u1"_s, u"Lucy"_s, u"2026-03-04T05:06:07.089Z"_s);
    const QJsonObject request =
        FakeContactRoutes::friendRequestRecord(u"r1"_s, u"u1"_s, u"u2"_s, u"pending"_s, u"2026-03-04T05:06:07.089Z"_s);
    QJsonObject contactWithoutTime = contact;
    contactWithoutTime.remove(u"updatedAt"_s);
    QJsonObject requestWithoutStatus = request;
    requestWithoutStatus.remove(u"status"_s);

    const struct
    {
        ContactCall call;
        const char *name;
        QJsonObject good;
        QJsonObject bad;
    } calls[] = {
        {ContactCall::contacts, "contacts", contact, contactWithoutTime},
        {ContactCall::friendRequests, "friend requests", request, requestWithoutStatus},
    };
    for (const auto &c : calls) {
        QTest::addRow("%s: no data", c.name) << c.call << QJsonValue(QJsonValue::Undefined);
        QTest::addRow("%s: null data", c.name) << c.call << QJsonValue(QJsonValue::Null);
        QTest::addRow("%s: data the list itself", c.name) << c.call << QJsonValue(QJsonArray{c.good});
        QTest::addRow("%s: no results", c.name) << c.call << QJsonValue(QJsonObject{});
        QTest::addRow("%s: null results", c.name)
            << c.call << QJsonValue(QJsonObject{{u"results"_s, QJsonValue::Null}});
        QTest::addRow("%s: results a record", c.name) << c.call << QJsonValue(QJsonObject{{u"results"_s, c.good}});
        QTest::addRow("%s: a listed text", c.name) << c.call << QJsonValue(resultsData({c.good, u"c2"_s}));
        QTest::addRow("%s: one record that does not parse fails the list", c.name)
            << c.call << QJsonValue(resultsData({c.good, c.bad}));
    }
    QTest::newRow("block status: data a list") << ContactCall::blockStatus << QJsonValue(QJsonArray{});
}

void TestContactApi::unreadableReplies()
{
    QFETCH(ContactCall, call);
    QFETCH(QJsonValue, data);
    m_routes->setReply(contactCallPath(call), FakeResponse::envelope(200, u"success"_s, data));

    QVERIFY_THROWS_EXCEPTION(ModelParseError, runTask(this->call(call)));
}

BREVANT_TEST_GUILESS_MAIN(TestContactApi)
#include "tst_contact_api.moc"
