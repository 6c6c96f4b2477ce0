/*
 * Runs UserService against the fixture's fake server and tells cached answers from fetched ones by
 * counting the requests that reach user/get. For each test, init() starts a server with two
 * accounts, signs in and builds a new service on the fixture's api, so no cache entry or request
 * count carries over. Lookups hand back tasks, which runTask() runs to their result. Where a test
 * needs an unusual answer, it sets one with server.on() before the first lookup.
 */
#include "core/api/api_reply.h"
#include "core/services/user_service.h"
#include "log_capture.h"
#include "run_task.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
FakeUserRoutes::Account account(const QString &id, const QString &nickname)
{
    return {.objectId = id, .account = id, .password = u"pw"_s, .nickname = nickname};
}

UserModel user(const QString &id, const QString &nickname)
{
    UserModel model;
    model.objectId = id;
    model.nickname = nickname;
    return model;
}

QJsonValue userIdsSent(const FakeRequest &request)
{
    return request.json().toObject().value(u"userIds"_s);
}
} // namespace

// The user-info cache against the fake server: one request per id in flight,
// answers cached under the user's own id, failures never cached and never
// taken for an expired session.
class TestUserService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void simultaneousLookupsShareOneRequest();
    void failuresAreNotCached_data();
    void failuresAreNotCached();
    void cachedUnderTheIdTheServerGives();
    void handedInUsersNeedNoRequest();

private:
    // Counts the lookups of all ids since init() built the server, so the tests compare running
    // totals.
    int lookups() const { return int(m_fixture->server.requestsTo(u"user/get"_s).size()); }

    // Declared before m_service, so the service built from the fixture's api is destroyed first
    // even if cleanup() did not do it.
    std::unique_ptr<SessionFixture> m_fixture;
    std::unique_ptr<UserService> m_service;
    // Raised by the handler set in init(). It has to be reset there, because Qt Test runs all test
    // functions and rows on one object.
    int m_unauthorized = 0;
};

void TestUserService::init()
{
    m_fixture = std::make_unique<SessionFixture>();
    QVERIFY(m_fixture->start());
    m_fixture->routes.addAccount(account(u"u-alice"_s, u"Alice"_s));
    m_fixture->routes.addAccount(account(u"u-bob"_s, u"Bob"_s));
    m_fixture->signInDirectly();
    m_service = std::make_unique<UserService>(m_fixture->api);
    m_unauthorized = 0;
    ApiReply::setUnauthorizedHandler([this] { ++m_unauthorized; });
}

void TestUserService::cleanup()
{
    // The handler is set on ApiReply itself and captures this, so it would outlive the fixture. It
    // goes first, before the service and the fixture it was set up with.
    ApiReply::setUnauthorizedHandler({});
    m_service.reset();
    m_fixture.reset();
}

void TestUserService::simultaneousLookupsShareOneRequest()
{
    // All three tasks exist before the first is run to its result, so the second lookup of u-alice
    // cannot be served from an answer already cached.
    auto first = m_service->getUserInfo(u"u-alice"_s);
    auto second = m_service->getUserInfo(u"u-alice"_s);
    auto other = m_service->getUserInfo(u"u-bob"_s);

    QCOMPARE(runTask(std::move(first))->nickname, u"Alice"_s);
    QCOMPARE(runTask(std::move(second))->nickname, u"Alice"_s);
    QCOMPARE(runTask(std::move(other))->nickname, u"Bob"_s);
    const auto requests = m_fixture->server.requestsTo(u"user/get"_s);
    QCOMPARE(requests.size(), 2); // one per id, no batching across calls
    QCOMPARE(userIdsSent(requests.at(0)), QJsonValue(QJsonArray{u"u-alice"_s}));
    QCOMPARE(userIdsSent(requests.at(1)), QJsonValue(QJsonArray{u"u-bob"_s}));

    // Answered from the cache from now on.
    QCOMPARE(runTask(m_service->getUserInfo(u"u-alice"_s))->nickname, u"Alice"_s);
    // Still the two requests from above: the third lookup of u-alice added none.
    QCOMPARE(lookups(), 2);
}

// Every row is an answer without a usable user, whether the failure lies in the HTTP status, the
// envelope's code or the shape of its data.
void TestUserService::failuresAreNotCached_data()
{
    QTest::addColumn<FakeResponse>("reply");

    QTest::newRow("empty list") << FakeResponse::envelope(200, u"ok"_s, QJsonArray());
    QTest::newRow("no data") << FakeResponse::envelope(200, u"ok"_s);
    QTest::newRow("code 500") << FakeResponse::envelope(500, u"服务器错误"_s);
    QTest::newRow("code 401 is not an expired session here") << FakeResponse::envelope(401, u"登录已过期"_s);
    QTest::newRow("HTTP 500") << FakeResponse::json(QJsonObject{}, 500);
    QTest::newRow("user without nickname")
        << FakeResponse::envelope(200, u"ok"_s, QJsonArray{QJsonObject{{u"objectId"_s, u"u-alice"_s}}});
    QTest::newRow("data that is not a list")
        << FakeResponse::envelope(200, u"ok"_s, QJsonObject{{u"objectId"_s, u"u-alice"_s}});
}

void TestUserService::failuresAreNotCached()
{
    QFETCH(FakeResponse, reply);
    m_fixture->server.on(u"POST"_s, u"user/get"_s, reply);

    LogCapture log;
    QCOMPARE(runTask(m_service->getUserInfo(u"u-alice"_s)), std::nullopt);
    QVERIFY(log.contains(u"获取用户信息失败"_s));
    // The same lookup again: had the first failure been cached, the count below would stay at 1.
    QCOMPARE(runTask(m_service->getUserInfo(u"u-alice"_s)), std::nullopt);
    QCOMPARE(lookups(), 2);
    // Matters most for the 401 row: the lookup fails like the others, the handler is not called
    // and the token stays.
    QCOMPARE(m_unauthorized, 0);
    QVERIFY(!m_fixture->api.token().isEmpty());
}

void TestUserService::cachedUnderTheIdTheServerGives()
{
    // The server answers a lookup of one id with a user of another.
    const QJsonObject carol{{u"objectId"_s, u"u-carol"_s}, {u"nickname"_s, u"Carol"_s}, {u"avatar"_s, u""_s}};
    m_fixture->server.on(u"POST"_s, u"user/get"_s, FakeResponse::envelope(200, u"ok"_s, QJsonArray{carol}));

    QCOMPARE(runTask(m_service->getUserInfo(u"u-alice"_s))->objectId, u"u-carol"_s);
    // Served from the entry that the lookup of u-alice left under u-carol, so the count is still
    // 1.
    QCOMPARE(runTask(m_service->getUserInfo(u"u-carol"_s))->nickname, u"Carol"_s);
    QCOMPARE(lookups(), 1);
    // Nothing was stored under u-alice, the id asked for, so this lookup goes to the server again.
    runTask(m_service->getUserInfo(u"u-alice"_s));
    QCOMPARE(lookups(), 2);
}

void TestUserService::handedInUsersNeedNoRequest()
{
    m_service->updateCacheBatch({user(u"u-alice"_s, u"Alice (contact)"_s), user(u"u-bob"_s, u"Bob (contact)"_s)});
    // A later update replaces the entry of the same id and leaves the rest of the batch alone. The
    // nicknames differ from those of the server's accounts, so a fetched user would show up in the
    // comparisons too.
    m_service->updateCache(user(u"u-alice"_s, u"Alice (renamed)"_s));

    QCOMPARE(runTask(m_service->getUserInfo(u"u-alice"_s))->nickname, u"Alice (renamed)"_s);
    QCOMPARE(runTask(m_service->getUserInfo(u"u-bob"_s))->nickname, u"Bob (contact)"_s);
    QCOMPARE(lookups(), 0);
}

BREVANT_TEST_GUILESS_MAIN(TestUserService)
#include "tst_user_service.moc"
