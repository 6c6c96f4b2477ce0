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
enum class ContactListCall { contacts, friendRequests };

namespace {

QString contactListPath(ContactListCall call)
{
    return QString::fromLatin1(call == ContactListCall::contacts ? FakeContactRoutes::kContactListPath
                                                                 : FakeContactRoutes::kFriendRequestListPath);
}

QJsonObject resultsData(const QJsonArray &results)
{
    return QJsonObject{{u"results"_s, results}};
}
} // namespace

Q_DECLARE_METATYPE(ContactListCall)

// The contact list and friend request list calls against the fake server over
// a sealed session: the bodies they send, how they read "results", and how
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
    void refusals_data();
    void refusals();
    void unreadableReplies_data();
    void unreadableReplies();

private:
    QCoro::Task<> call(ContactListCall call, std::optional<QDateTime> endTime = std::nullopt);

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

QCoro::Task<> TestContactApi::call(ContactListCall call, std::optional<QDateTime> endTime)
{
    if (call == ContactListCall::contacts)
        co_await m_api->getContactList(std::move(endTime));
    else
        co_await m_api->getFriendApplyList();
}

void TestContactApi::requestBodies_data()
{
    QTest::addColumn<ContactListCall>("call");
    QTest::addColumn<QDateTime>("endTime"); // invalid: none given
    QTest::addColumn<QJsonObject>("body");

    QTest::newRow("contacts without a time: the page size alone")
        << ContactListCall::contacts << QDateTime() << QJsonObject{{u"pageSize"_s, 100}};
    QTest::newRow("contacts from a time: ISO-8601 in UTC with milliseconds")
        << ContactListCall::contacts << QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC)
        << QJsonObject{{u"pageSize"_s, 100}, {u"endTime"_s, u"2026-03-04T05:06:07.089Z"_s}};
    QTest::newRow("contacts from a time in another zone: the same instant in UTC")
        << ContactListCall::contacts << QDateTime(QDate(2026, 3, 4), QTime(13, 6, 7, 89), QTimeZone(8 * 3600))
        << QJsonObject{{u"pageSize"_s, 100}, {u"endTime"_s, u"2026-03-04T05:06:07.089Z"_s}};
    QTest::newRow("friend requests: the first 20")
        << ContactListCall::friendRequests << QDateTime() << QJsonObject{{u"pageSize"_s, 20}};
}

void TestContactApi::requestBodies()
{
    QFETCH(ContactListCall, call);
    QFETCH(QDateTime, endTime);
    QFETCH(QJsonObject, body);

    runTask(this->call(call, endTime.isValid() ? std::optional(endTime) : std::nullopt));

    const QList<FakeRequest> requests = m_fixture->session.server.requestsTo(contactListPath(call));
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
    m_routes->setReply(contactListPath(ContactListCall::contacts),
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
    m_routes->setReply(contactListPath(ContactListCall::contacts),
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

void TestContactApi::refusals_data()
{
    QTest::addColumn<ContactListCall>("call");
    QTest::addColumn<QJsonValue>("reply");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("unauthorized");

    const struct
    {
        ContactListCall call;
        const char *name;
        QString defaultText;
    } calls[] = {
        {ContactListCall::contacts, "contacts", u"获取失败"_s},
        {ContactListCall::friendRequests, "friend requests", u"获取失败"_s},
    };
    for (const auto &c : calls) {
        for (const ApiRefusal &refusal : apiRefusals(c.defaultText))
            QTest::addRow("%s: %s", c.name, refusal.name)
                << c.call << refusal.reply << refusal.error << refusal.unauthorized;
    }
}

void TestContactApi::refusals()
{
    QFETCH(ContactListCall, call);
    QFETCH(QJsonValue, reply);
    QFETCH(QString, error);
    QFETCH(bool, unauthorized);

    const auto [text, handled] =
        refusedCall([&](const FakeResponse &response) { m_routes->setReply(contactListPath(call), response); }, reply,
                    [&] { return this->call(call); });
    QCOMPARE(text, error);
    QCOMPARE(handled, unauthorized ? 1 : 0);
}

void TestContactApi::unreadableReplies_data()
{
    QTest::addColumn<ContactListCall>("call");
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
        ContactListCall call;
        const char *name;
        QJsonObject good;
        QJsonObject bad;
    } calls[] = {
        {ContactListCall::contacts, "contacts", contact, contactWithoutTime},
        {ContactListCall::friendRequests, "friend requests", request, requestWithoutStatus},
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
}

void TestContactApi::unreadableReplies()
{
    QFETCH(ContactListCall, call);
    QFETCH(QJsonValue, data);
    m_routes->setReply(contactListPath(call), FakeResponse::envelope(200, u"success"_s, data));

    QVERIFY_THROWS_EXCEPTION(ModelParseError, runTask(this->call(call)));
}

BREVANT_TEST_GUILESS_MAIN(TestContactApi)
#include "tst_contact_api.moc"
