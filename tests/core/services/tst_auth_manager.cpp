#include "core/api/api_error.h"
#include "core/api/api_reply.h"
#include "core/api/user_api.h"
#include "core/services/auth_manager.h"
#include "gated_secure_store.h"
#include "run_task.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Runs a call that must fail and records the error text it failed with.
template <typename T>
QCoro::Task<> recordFailure(QCoro::Task<T> task, QStringList &errors)
{
    try {
        co_await std::move(task);
        errors.append(u"(succeeded)"_s);
    } catch (const ApiError &error) {
        errors.append(error.message());
    }
}
} // namespace

// The expired-session handling: one credential clearing for any number of
// 401 replies, waiters released when it ends, nothing cleared on the sign-in
// page. The secure store holds the clearing half-way so overlaps are certain.
class TestAuthManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void concurrentUnauthorizedRepliesClearOnce();
    void laterCallsWaitForTheHandlingUnderWay();
    void skippedWhileTheSignInPageIsOnTop();

private:
    int clearings() const { return m_gate->memory().operations.count(u"remove:auth_token"_s); }

    std::shared_ptr<GatedSecureStore> m_gate;
    std::unique_ptr<SessionFixture> m_fixture;
    std::unique_ptr<AuthManager> m_manager;
    FakeUserRoutes::IssuedSession m_session;
};

void TestAuthManager::init()
{
    m_gate = std::make_shared<GatedSecureStore>();
    m_fixture = std::make_unique<SessionFixture>(m_gate);
    QVERIFY(m_fixture->start());
    m_session = m_fixture->signInDirectly();
    m_manager = std::make_unique<AuthManager>(m_fixture->api);
    m_manager->installUnauthorizedHandler();
}

void TestAuthManager::cleanup()
{
    ApiReply::setUnauthorizedHandler({});
    m_gate->openGate();
    m_manager.reset();
    m_fixture.reset();
    m_gate.reset();
}

void TestAuthManager::concurrentUnauthorizedRepliesClearOnce()
{
    auto &f = *m_fixture;
    f.routes.setTokenState(m_session.session.token, FakeUserRoutes::TokenState::revoked);
    m_gate->holdRemovals(u"auth_token"_s);
    UserApi users(f.api);

    QStringList errors;
    auto profile = recordFailure(users.getUserProfile(u"u-lilei"_s), errors);
    auto devices = recordFailure(users.getDeviceList(), errors);
    auto password = recordFailure(users.updatePassword(u"a"_s, u"b"_s), errors);
    QTRY_COMPARE(errors.size(), 3);
    // Every call failed with the server's text without waiting for the clearing.
    QCOMPARE(errors, QStringList(3, u"登录已过期"_s));
    QVERIFY(m_manager->isHandling());
    QCOMPARE(m_gate->waiting(), 1);

    m_gate->openGate();
    QTRY_VERIFY(!m_manager->isHandling());
    QCOMPARE(clearings(), 1);
    QVERIFY(f.api.token().isEmpty());
    QVERIFY(!f.storage.getString(u"user_id"_s));
    QVERIFY(!f.storage.getString(u"device_id"_s));
}

void TestAuthManager::laterCallsWaitForTheHandlingUnderWay()
{
    m_gate->holdRemovals(u"auth_token"_s);
    auto first = m_manager->handleUnauthorizedError();
    auto second = m_manager->handleUnauthorizedError();
    auto third = m_manager->handleUnauthorizedError();
    QVERIFY(!first.isReady());
    QVERIFY(!second.isReady());
    QVERIFY(!third.isReady());

    m_gate->openGate();
    QTRY_VERIFY(first.isReady());
    // The waiting callers resume on the next turn of the event loop.
    QTRY_VERIFY(second.isReady() && third.isReady());
    QCOMPARE(clearings(), 1);

    // Back to idle: the next expiry clears again.
    runTask(m_manager->handleUnauthorizedError());
    QCOMPARE(clearings(), 2);
}

void TestAuthManager::skippedWhileTheSignInPageIsOnTop()
{
    bool onLoginPage = true;
    m_manager->setLoginPageCheck([&] { return onLoginPage; });

    runTask(m_manager->handleUnauthorizedError());
    QCOMPARE(clearings(), 0);
    QCOMPARE(m_fixture->api.token(), m_session.session.token);

    onLoginPage = false;
    runTask(m_manager->handleUnauthorizedError());
    QCOMPARE(clearings(), 1);
    QVERIFY(m_fixture->api.token().isEmpty());
}

BREVANT_TEST_GUILESS_MAIN(TestAuthManager)
#include "tst_auth_manager.moc"
