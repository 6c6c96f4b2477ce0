/*
 * Drives an AuthProvider against a fake server and checks the login flag, error text, stored
 * record, token, keys and request counts it leaves behind. Tests first put the client's store and
 * the server into a chosen state, then create the provider, because creating it starts the login
 * check. They wait for that check to end before reading results. Log lines and received requests
 * serve as hooks for stepping in at an exact moment of the flow. Time windows are tested with a
 * replaced clock, so no test waits out the real seconds.
 */
#include "auth_session_fixture.h"
#include "core/api/api_error.h"
#include "core/api/http_error.h"
#include "core/utils/logger.h"
#include "features/auth/saved_accounts.h"
#include "gated_secure_store.h"
#include "log_capture.h"
#include "run_task.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const auto kProviderRefusedText = u"无法连接服务器，请检查服务器地址后重新登录"_s;
const auto kExpiredText = u"登录失效，请重新登录"_s;
// The storage key of the signed-in user's record. Tests use its presence as the sign that session
// data was kept, and its absence as the sign that a sign-out cleared it.
const auto kUserEntry = QString::fromLatin1(AuthProvider::kUserEntry);

// The second account beside Li Lei. The phone is empty on purpose: the saved-list test expects the
// email as this account's contact, while Li Lei is listed with a phone.
FakeUserRoutes::Account hanMeimei()
{
    return {.objectId = u"u-han"_s,
            .account = u"han.meimei"_s,
            .password = u"Han-2024"_s,
            .nickname = u"韩梅梅"_s,
            .phone = u""_s,
            .email = u"han@example.com"_s};
}

// A fixed UTC start, so offsets such as 9999 ms or 15001 ms do not depend on the machine's time or
// zone.
QDateTime fixedInstant()
{
    return QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
}

// The cast gives QCOMPARE an int on both sides; it does not accept a container size type against
// an int literal or column.
int requestCount(const FakeBrevantServer &server, const QString &path)
{
    return int(server.requestsTo(path).size());
}
} // namespace

// The session state against the fake server: the start-up login check and
// its outcomes, the refusal retry and the grace window after a sign-in, the
// single-flight silent re-login, and what sign-ins leave behind.
class TestAuthProvider : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void timingsDefaults();
    void isConnectionRefused_data();
    void isConnectionRefused();
    void aRefusedSocketIsClassifiedAsRefused();

    void loginCheck_data();
    void loginCheck();
    void storedRecord_data();
    void storedRecord();
    void refusedOnceThenAnsweredRetriesOnceAfterTheDelay();
    void refusedTwice_data();
    void refusedTwice();
    void aRefusingProxyIsNotARefusingServer_data();
    void aRefusingProxyIsNotARefusingServer();
    void refusedWhileASignInRunsKeepsTheSession();
    void tokenChangedDuringTheCheckStopsIt();
    void aSignInDuringTheRefusalSignOutKeepsItsSession();
    void waitForAuthCheck();

    void silentReloginIsSharedAndThrottled();
    void silentReloginWithoutUserIdIsNotThrottled();

    void signInsKeepTheSavedList();
    void signingInOverASessionPutsItAwayLocally();
    void registeringReaddsThePreviousAccount();
    void updateProfileRefreshesTheSavedAccount_data();
    void updateProfileRefreshesTheSavedAccount();
    void updateUserSettingsMergesChatBackgrounds_data();
    void updateUserSettingsMergesChatBackgrounds();

private:
    // Rebuilt for each test function and each data row, since Qt Test runs init() and cleanup()
    // around every row. No stored session or server route carries over.
    std::unique_ptr<AuthSessionFixture> m_fixture;
};

void TestAuthProvider::init()
{
    m_fixture = std::make_unique<AuthSessionFixture>();
    m_fixture->session.routes.addAccount(hanMeimei());
    QVERIFY(m_fixture->start());
}

// The log writer goes first: writers set by tests capture that test's locals by reference, and
// those are already destroyed here. A line logged while the fixture shuts down would otherwise
// reach dead variables.
void TestAuthProvider::cleanup()
{
    Logger::setWriterForTesting({});
    m_fixture.reset();
}

// Pins the default values. The rows at 15000 and 15001 ms in refusedTwice() and the steps at 9999
// and 10000 ms in silentReloginIsSharedAndThrottled() rest on the same windows, so changing a
// window means changing those too.
void TestAuthProvider::timingsDefaults()
{
    const AuthProviderTimings timings;
    QCOMPARE(timings.refusedRetryDelay, 800ms);
    QCOMPARE(timings.recentLoginWindow, 15s);
    QCOMPARE(timings.silentReloginInterval, 10s);
    QCOMPARE(timings.authCheckPollInterval, 50ms);
}

// The type column selects which exception class carries the text, because the verdict depends on
// both.
void TestAuthProvider::isConnectionRefused_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");

    QTest::newRow("REST client: refused connection") << u"connection"_s << u"Connection refused"_s << true;
    // The text contains "refused" just like a real refusal, so only the proxy flag on the error
    // can make this false.
    QTest::newRow("REST client: the proxy refused, not the server")
        << u"proxy"_s << u"Connection to proxy refused"_s << false;
    QTest::newRow("REST client: host not found") << u"connection"_s << u"Host nowhere not found"_s << false;
    QTest::newRow("REST client: remote closed") << u"connection"_s << u"Connection closed"_s << false;
    QTest::newRow("REST client: time-out") << u"timeout"_s << u"Operation timed out"_s << false;
    QTest::newRow("other error naming ECONNREFUSED") << u"other"_s << u"SocketException: ECONNREFUSED"_s << true;
    // Mixed case in the text shows that the wording is matched without regard to case.
    QTest::newRow("other error, Windows wording") << u"other"_s << u"the target machine Actively Refused it"_s << true;
    QTest::newRow("server refusal text") << u"api"_s << u"登录已过期"_s << false;
}

void TestAuthProvider::isConnectionRefused()
{
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(bool, refused);
    if (type == u"connection") {
        QCOMPARE(AuthProvider::isConnectionRefused(HttpError(HttpError::Kind::connectionError, text)), refused);
    } else if (type == u"proxy") {
        HttpError error(HttpError::Kind::connectionError, text);
        error.setProxyFailure(true);
        QCOMPARE(AuthProvider::isConnectionRefused(error), refused);
    } else if (type == u"timeout") {
        QCOMPARE(AuthProvider::isConnectionRefused(HttpError(HttpError::Kind::receiveTimeout, text)), refused);
    } else if (type == u"api") {
        QCOMPARE(AuthProvider::isConnectionRefused(ApiError(text)), refused);
    } else {
        // Stands for any exception that is neither an HttpError nor an ApiError; here what() is
        // all the classifier has to go on.
        QCOMPARE(AuthProvider::isConnectionRefused(std::runtime_error(text.toStdString())), refused);
    }
}

// The table above uses hand-written texts. This one takes the error a real refused socket
// produces, so a change in the network layer's wording or error kind shows up here.
void TestAuthProvider::aRefusedSocketIsClassifiedAsRefused()
{
    auto &f = *m_fixture;
    f.refuseConnections();
    try {
        runTask(f.authApi.checkToken(u"t"_s, u"u"_s, SessionFixture::deviceInfo()));
        QFAIL("a refused connection must fail the check");
    } catch (const HttpError &error) {
        QVERIFY2(AuthProvider::isConnectionRefused(error), error.what());
    }
}

// dataKept covers both the user record and the client's token. checks and tokenSignIns are the
// exact numbers of user/checkToken and user/loginWithToken requests expected: a renewed token
// costs one of each, a plain valid one costs 1 and 0.
void TestAuthProvider::loginCheck_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("dataKept");
    QTest::addColumn<int>("checks");
    QTest::addColumn<int>("tokenSignIns");

    QTest::newRow("nothing stored: cleared, signed out, no error") << u"none"_s << false << u""_s << false << 0 << 0;
    QTest::newRow("valid token") << u"valid"_s << true << u""_s << true << 1 << 0;
    QTest::newRow("401, the token sign-in renews it") << u"expired"_s << true << u""_s << true << 1 << 1;
    QTest::newRow("403, the token sign-in is refused") << u"revoked"_s << false << kExpiredText << false << 1 << 1;
    QTest::newRow("401 for an unknown token, token sign-in fails")
        << u"unknown"_s << false << kExpiredText << false << 1 << 1;
    // The 500 here is the code inside a well-formed answer, unlike the next row, where 502 is the
    // HTTP status itself. The first leaves the user logged in; the second counts as a network
    // failure that keeps the data but does not log in.
    QTest::newRow("other codes count as valid") << u"code500"_s << true << u""_s << true << 1 << 0;
    QTest::newRow("HTTP failure: silent, kept, no retry") << u"http502"_s << false << u""_s << true << 1 << 0;
}

// Each setup changes the server or the client's token before makeProvider(), since the check
// begins as soon as the provider exists. With "none" the sign-in is skipped, so there is no token
// to check and no request is expected.
void TestAuthProvider::loginCheck()
{
    QFETCH(QString, setup);
    QFETCH(bool, loggedIn);
    QFETCH(QString, error);
    QFETCH(bool, dataKept);
    QFETCH(int, checks);
    QFETCH(int, tokenSignIns);
    auto &f = *m_fixture;
    auto &server = f.session.server;

    if (setup != u"none") {
        const auto issued = f.signInDirectly();
        if (setup == u"expired")
            f.session.routes.setTokenState(issued.session.token, FakeUserRoutes::TokenState::expired);
        if (setup == u"revoked")
            f.session.routes.setTokenState(issued.session.token, FakeUserRoutes::TokenState::revoked);
        // Only the client's token is replaced; the user id and device key stay those of the real
        // session. The server therefore meets a token it never issued.
        if (setup == u"unknown")
            runTask(f.session.api.setToken(u"tok-unknown"_s, issued.session.userId, issued.session.deviceKey));
        if (setup == u"code500") server.on(u"POST"_s, u"user/checkToken"_s, FakeResponse::envelope(500, u"busy"_s));
        if (setup == u"http502") {
            FakeResponse badGateway;
            badGateway.status = 502;
            badGateway.body = "Bad Gateway";
            server.on(u"POST"_s, u"user/checkToken"_s, badGateway);
        }
    }

    const auto provider = f.makeProvider();
    QTRY_VERIFY(!provider->isChecking());

    QCOMPARE(provider->isLoggedIn(), loggedIn);
    // A missing error is turned into an empty string so that it can be compared with the empty
    // cells of the table.
    QCOMPARE(provider->errorMessage().value_or(QString()), error);
    QCOMPARE(f.session.storage.getString(kUserEntry).has_value(), dataKept);
    QCOMPARE(!f.session.api.token().isEmpty(), dataKept);
    QCOMPARE(requestCount(server, u"user/checkToken"_s), checks);
    QCOMPARE(requestCount(server, u"user/loginWithToken"_s), tokenSignIns);
    if (loggedIn) {
        QVERIFY(provider->currentUser());
        // Matters most in the "expired" row: after the renewal the user object must carry the new
        // token, the same one the client now sends.
        QCOMPARE(provider->currentUser()->token.value_or(QString()), f.session.api.token());
    }
    // The check runs once: nothing else arrives later.
    runTask(provider->waitForAuthCheck());
    QCOMPARE(requestCount(server, u"user/checkToken"_s), checks);
}

void TestAuthProvider::storedRecord_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("restored");
    QTest::addColumn<bool>("notifications");
    QTest::addColumn<bool>("sound");

    // No vibration switch is given here, which is how the "absent ones on" part is tested:
    // notifications and sound must come back off, vibration on.
    const QJsonObject settings{{u"notifications_enabled"_s, false}, {u"sound_enabled"_s, false}};
    const QJsonObject user{
        {u"objectId"_s, u"u-lilei"_s}, {u"nickname"_s, u"李雷"_s}, {u"avatar"_s, u""_s}, {u"settings"_s, settings}};
    QTest::newRow("switches from the stored settings, absent ones on")
        << QString::fromUtf8(QJsonDocument(user).toJson()) << true << false << false;
    QTest::newRow("an unreadable record is skipped, the check goes on") << u"{not json"_s << false << true << true;
}

// Separates being logged in from having a user object. With the unreadable record the token still
// passes the check, so isLoggedIn() is true while currentUser() is empty and the three switches
// are on.
void TestAuthProvider::storedRecord()
{
    QFETCH(QString, record);
    QFETCH(bool, restored);
    QFETCH(bool, notifications);
    QFETCH(bool, sound);
    auto &f = *m_fixture;
    const auto issued = f.signInDirectly();
    // Overwrites the record the sign-in left, and must happen before makeProvider(), which
    // restores from it.
    f.session.storage.setString(kUserEntry, record);

    const auto provider = f.makeProvider();
    QTRY_VERIFY(!provider->isChecking());
    QVERIFY(provider->isLoggedIn());
    QCOMPARE(provider->currentUser().has_value(), restored);
    // The stored JSON has no token field, so the token seen here must have been filled in from the
    // session on restore.
    if (restored) QCOMPARE(provider->currentUser()->token, std::optional(issued.session.token));
    QCOMPARE(f.notifications.notificationsEnabled(), notifications);
    QCOMPARE(f.notifications.soundEnabled(), sound);
    QVERIFY(f.notifications.vibrationEnabled());
}

// The client starts out pointing at a refusing port. The log writer waits for the provider's retry
// message, starts the timer and points the client at the live server, so the first attempt always
// fails and the retry always gets through.
void TestAuthProvider::refusedOnceThenAnsweredRetriesOnceAfterTheDelay()
{
    auto &f = *m_fixture;
    f.signInDirectly();
    f.refuseConnections();
    // The server comes up the moment the first refusal has been seen.
    QElapsedTimer sinceRefusal;
    int refusals = 0;
    Logger::setWriterForTesting([&](const QString &line) {
        // Tied to the provider's log wording. If that message changes, the host is never switched
        // and the test fails at isLoggedIn().
        if (!line.contains(u"retrying once"_s)) return;
        ++refusals;
        sinceRefusal.start();
        f.session.api.updateHost(f.session.server.host(), false);
    });
    // Stays -1 if no check reaches the server, which then fails the lower-bound comparison at the
    // end.
    qint64 retryAfterMs = -1;
    connect(&f.session.server, &FakeBrevantServer::requestReceived, this, [&](const FakeRequest &request) {
        if (request.apiPath() == u"user/checkToken") retryAfterMs = sinceRefusal.elapsed();
    });

    const auto provider = f.makeProvider();
    QTRY_VERIFY(!provider->isChecking());
    QVERIFY(provider->isLoggedIn());
    QCOMPARE(refusals, 1);
    // The refused attempt never arrives at the fake server, so one request here means two attempts
    // in all.
    QCOMPARE(requestCount(f.session.server, u"user/checkToken"_s), 1);
    // Only a lower bound is checked: a busy machine may make the retry later, but never earlier
    // than the delay.
    QVERIFY2(retryAfterMs >= AuthSessionFixture::timings().refusedRetryDelay.count(),
             qPrintable(QString::number(retryAfterMs)));
}

void TestAuthProvider::refusedTwice_data()
{
    QTest::addColumn<int>("signedInMsAgo"); // -1: no sign-in in this process
    QTest::addColumn<bool>("signsOut");

    QTest::newRow("no sign-in: local sign-out with the error text") << -1 << true;
    QTest::newRow("right after a sign-in: transient") << 0 << false;
    // The window includes its end: 15000 ms after the sign-in still counts as recent, and 15001 ms
    // is the first value that signs out.
    QTest::newRow("exactly 15 s after a sign-in: still transient") << 15000 << false;
    QTest::newRow("15.001 s after a sign-in: sign-out") << 15001 << true;
}

// Needs two providers when a sign-in is wanted: the first signs in and stays alive, the second
// runs the start-up check against a refusing port. The second must honour a sign-in made through
// the first, so the grace window cannot live in one provider object alone.
void TestAuthProvider::refusedTwice()
{
    QFETCH(int, signedInMsAgo);
    QFETCH(bool, signsOut);
    auto &f = *m_fixture;
    ScopedClock clock(fixedInstant());

    std::unique_ptr<AuthProvider> first;
    if (signedInMsAgo >= 0) {
        first = f.makeProvider();
        QTRY_VERIFY(!first->isChecking());
        const auto account = SessionFixture::liLei();
        QVERIFY(runTask(first->login(account.account, SessionFixture::deviceInfo(), account.password)));
        clock.advance(signedInMsAgo);
    } else {
        // Signs in without going through a provider, so the client has a session but no provider
        // sign-in that would open the grace window.
        f.signInDirectly();
    }
    // Read before the check runs, so the transient rows can prove that the token is unchanged and
    // not merely present.
    const QString token = f.session.api.token();
    f.refuseConnections();

    const auto provider = f.makeProvider();
    QTRY_VERIFY(!provider->isChecking());
    // Holds for both outcomes. They differ in what is left: a sign-out clears the record, token
    // and keys and sets a text, while a transient refusal keeps the record and token and stays
    // silent.
    QVERIFY(!provider->isLoggedIn());
    if (signsOut) {
        QCOMPARE(provider->errorMessage(), std::optional(kProviderRefusedText));
        QVERIFY(!provider->currentUser());
        QVERIFY(!f.session.storage.getString(kUserEntry));
        QVERIFY(f.session.api.token().isEmpty());
        QVERIFY(!f.session.encryption.keysReady());
    } else {
        QVERIFY(!provider->errorMessage());
        QVERIFY(f.session.storage.getString(kUserEntry));
        QCOMPARE(f.session.api.token(), token);
    }
}

void TestAuthProvider::tokenChangedDuringTheCheckStopsIt()
{
    auto &f = *m_fixture;
    const auto issued = f.signInDirectly();
    // Rejected: without the guard the check would sign in with it, fail and clear everything.
    f.session.routes.setTokenState(issued.session.token, FakeUserRoutes::TokenState::revoked);
    // Holds the running task, and being set also keeps the handler from starting it twice. The
    // test awaits it later, so its writes end while the fixture still exists.
    std::optional<QCoro::Task<>> signingIn;
    connect(&f.session.server, &FakeBrevantServer::requestReceived, this, [&](const FakeRequest &request) {
        // A sign-in of the user's own replaces the token while the check waits.
        if (request.apiPath() == u"user/checkToken" && !signingIn)
            signingIn = f.session.api.setToken(u"tok-from-sign-in"_s, issued.session.userId, issued.session.deviceKey);
    });

    // The check goes out with the issued token, and the handler swaps the client's token before
    // the answer is processed. The provider must notice that its answer belongs to an old token
    // and stop without touching anything.
    const auto provider = f.makeProvider();
    QTRY_VERIFY(!provider->isChecking());
    QVERIFY(signingIn);
    runTask(std::move(*signingIn));
    QVERIFY(!provider->isLoggedIn());
    QVERIFY(!provider->errorMessage());
    QCOMPARE(f.session.api.token(), u"tok-from-sign-in"_s);
    QVERIFY(f.session.storage.getString(kUserEntry));
    // No token sign-in at all: one would mean the rejection of the old token was still acted upon.
    QCOMPARE(requestCount(f.session.server, u"user/loginWithToken"_s), 0);
}

// Here the change comes later than in the test above: both refusals have happened and the local
// sign-out is starting. The log writer stores a new token at that very moment, and the sign-out
// must then leave the new token, the keys and the user record alone.
void TestAuthProvider::aSignInDuringTheRefusalSignOutKeepsItsSession()
{
    auto &f = *m_fixture;
    const auto issued = f.signInDirectly();
    f.refuseConnections();
    std::optional<QCoro::Task<>> signingIn;
    Logger::setWriterForTesting([&](const QString &line) {
        // The user signs in again as the local sign-out begins.
        if (line.contains(u"logging out locally"_s) && !signingIn)
            signingIn = f.session.api.setToken(u"tok-new-session"_s, issued.session.userId, issued.session.deviceKey);
    });

    const auto provider = f.makeProvider();
    QTRY_VERIFY(!provider->isChecking());
    // The sign-in's store writes finish before the fixture goes.
    QVERIFY(signingIn);
    runTask(std::move(*signingIn));
    QCOMPARE(f.session.api.token(), u"tok-new-session"_s);
    QVERIFY(f.session.encryption.keysReady());
    QVERIFY(f.session.storage.getString(kUserEntry));
}

// The slow answer keeps the check open long enough to see isChecking() true straight after
// creation. The second wait covers a check that is already over, where waiting must return and not
// hang.
void TestAuthProvider::waitForAuthCheck()
{
    auto &f = *m_fixture;
    f.signInDirectly();
    FakeResponse slow = FakeResponse::envelope(200, u"success"_s, QJsonObject());
    slow.delay = 100ms;
    f.session.server.on(u"POST"_s, u"user/checkToken"_s, slow);

    const auto provider = f.makeProvider();
    QVERIFY(provider->isChecking());
    runTask(provider->waitForAuthCheck());
    QVERIFY(!provider->isChecking());
    QVERIFY(provider->isLoggedIn());
    runTask(provider->waitForAuthCheck());
}

// The three calls are made before any is awaited, so they overlap. All three report success from a
// single request, which shows that later callers join the running attempt and are not turned away
// by the throttle.
void TestAuthProvider::silentReloginIsSharedAndThrottled()
{
    auto &f = *m_fixture;
    ScopedClock clock(fixedInstant());
    f.signInDirectly();
    const auto provider = f.makeProvider();
    QTRY_VERIFY(provider->isLoggedIn());
    // Drops the requests made so far, so the counts below belong to silentRelogin() alone.
    f.session.server.clearRequests();

    auto first = provider->silentRelogin();
    auto second = provider->silentRelogin();
    auto third = provider->silentRelogin();
    QVERIFY(runTask(std::move(first)));
    QVERIFY(runTask(std::move(second)));
    QVERIFY(runTask(std::move(third)));
    QCOMPARE(requestCount(f.session.server, u"user/loginWithToken"_s), 1);

    // Counted from the start of the last attempt.
    clock.advance(9999);
    // One millisecond short of the 10 s interval: the call returns false and sends nothing. The
    // next step brings the total to 10000 ms, where an attempt is allowed again, and the count
    // goes from 1 to 2.
    QVERIFY(!runTask(provider->silentRelogin()));
    QCOMPARE(requestCount(f.session.server, u"user/loginWithToken"_s), 1);
    clock.advance(1);
    QVERIFY(runTask(provider->silentRelogin()));
    QCOMPARE(requestCount(f.session.server, u"user/loginWithToken"_s), 2);
}

// The first call has no user id, so it returns false without a request. The second comes at the
// same clock reading and succeeds; had the first been recorded as an attempt, 0 ms would have
// passed and the throttle would have refused it.
void TestAuthProvider::silentReloginWithoutUserIdIsNotThrottled()
{
    auto &f = *m_fixture;
    ScopedClock clock(fixedInstant());
    const auto provider = f.makeProvider();
    QTRY_VERIFY(!provider->isChecking());
    QVERIFY(!runTask(provider->silentRelogin()));
    QCOMPARE(requestCount(f.session.server, u"user/loginWithToken"_s), 0);

    // Gives the client a session behind the provider's back, after its start-up check has already
    // ended with nothing stored.
    f.session.signInDirectly();
    QVERIFY(runTask(provider->silentRelogin()));
    QCOMPARE(requestCount(f.session.server, u"user/loginWithToken"_s), 1);
}

// The list runs from the newest sign-in to the oldest, without duplicates. Li Lei gives [Li Lei],
// Han Meimei gives [Han, Li Lei], the wrong password changes nothing, and Li Lei's return moves
// the entry to the front: [Li Lei, Han].
void TestAuthProvider::signInsKeepTheSavedList()
{
    auto &f = *m_fixture;
    const auto provider = f.makeProvider();
    QTRY_VERIFY(!provider->isChecking());
    const auto lilei = SessionFixture::liLei();
    const auto han = hanMeimei();
    const QJsonObject device = SessionFixture::deviceInfo();

    QVERIFY(runTask(provider->login(lilei.account, device, lilei.password)));
    QVERIFY(runTask(provider->login(han.account, device, han.password)));
    QCOMPARE(provider->currentUser()->objectId, han.objectId);
    QVERIFY(!runTask(provider->login(lilei.account, device, u"wrong"_s)));
    QCOMPARE(provider->errorMessage(), std::optional(u"账号或密码错误"_s));
    QVERIFY(runTask(provider->login(lilei.account, device, lilei.password)));

    const QList<SavedAccounts::Account> expected{
        {lilei.objectId, lilei.nickname, lilei.avatar, lilei.phone},
        {han.objectId, han.nickname, han.avatar, han.email},
    };
    QCOMPARE(SavedAccounts(f.session.storage).accounts(), expected);
    // Reads the raw strings and not the parsed accounts, so a token kept in a field that Account
    // does not expose would be found too.
    const QString stored =
        f.session.storage.getStringList(QString::fromLatin1(SavedAccounts::kEntry)).value().join(u'\n');
    for (const auto &issued : f.session.routes.sessions())
        QVERIFY2(!stored.contains(issued.session.token), "a saved account holds a token");
}

// The order for the background is the value sent, then the one held, then the one in the reply.
// This applies only if the reply carries settings; without them the user ends up with no settings,
// whatever was sent or held.
void TestAuthProvider::updateUserSettingsMergesChatBackgrounds_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("held");
    QTest::addColumn<QJsonValue>("replied"); // undefined: the reply has no settings
    QTest::addColumn<QString>("expected");

    QTest::newRow("the value sent wins") << u"#111111"_s << u"#222222"_s << QJsonValue(u"#333333"_s) << u"#111111"_s;
    // The reply does have settings here, but its background is null. That differs from the
    // undefined row, where the settings object is missing altogether.
    QTest::newRow("else the value held") << u""_s << u"#222222"_s << QJsonValue(QJsonValue::Null) << u"#222222"_s;
    QTest::newRow("else the reply's") << u""_s << u""_s << QJsonValue(u"#333333"_s) << u"#333333"_s;
    QTest::newRow("a reply without settings keeps none")
        << u"#111111"_s << u"#222222"_s << QJsonValue(QJsonValue::Undefined) << u""_s;
}

void TestAuthProvider::updateUserSettingsMergesChatBackgrounds()
{
    QFETCH(QString, sent);
    QFETCH(QString, held);
    QFETCH(QJsonValue, replied);
    QFETCH(QString, expected);
    auto &f = *m_fixture;
    f.signInDirectly();
    QJsonObject stored{{u"objectId"_s, u"u-lilei"_s}, {u"nickname"_s, u"李雷"_s}, {u"avatar"_s, u""_s}};
    if (!held.isEmpty()) stored.insert(u"settings"_s, QJsonObject{{u"chat_background"_s, held}});
    f.session.storage.setString(kUserEntry, QString::fromUtf8(QJsonDocument(stored).toJson()));
    // The reply echoes the stored user. Its settings are removed first so that the held background
    // cannot leak in and pass for the server's value.
    QJsonObject reply = stored;
    reply.remove(u"settings"_s);
    if (!replied.isUndefined())
        reply.insert(u"settings"_s, QJsonObject{{u"chat_background"_s, replied}, {u"sound_enabled"_s, false}});
    f.session.server.on(u"POST"_s, u"user/updateProfile"_s, FakeResponse::envelope(200, u"success"_s, reply));

    // Created after the record is written, since the held background reaches the provider only
    // through that record.
    const auto provider = f.makeProvider();
    QTRY_VERIFY(provider->isLoggedIn());
    UserSettings settings;
    if (!sent.isEmpty()) settings.chatBackground = sent;
    QVERIFY(runTask(provider->updateUserSettings(settings)));

    const auto &user = provider->currentUser();
    QCOMPARE(user->settings.has_value(), !replied.isUndefined());
    if (user->settings) QCOMPARE(user->settings->chatBackground.value_or(QString()), expected);
    // Parses the stored record back and compares it with the user in memory, so that a restart
    // would show the same settings as now.
    const auto record =
        UserModel::fromJson(QJsonDocument::fromJson(f.session.storage.getString(kUserEntry).value().toUtf8()).object());
    QCOMPARE(record.settings, user->settings);
    // The reply's settings turn sound off, so it is off whenever they are present. A reply without
    // settings puts the switch back to its default, on.
    QCOMPARE(f.notifications.soundEnabled(), replied.isUndefined());
}

void TestAuthProvider::aRefusingProxyIsNotARefusingServer_data()
{
    QTest::addColumn<QNetworkProxy::ProxyType>("type");
    QTest::newRow("HTTP proxy") << QNetworkProxy::HttpProxy;
    QTest::newRow("SOCKS5 proxy") << QNetworkProxy::Socks5Proxy;
}

// The proxy's refusal looks much like the server's at socket level, but it says nothing about the
// server address. It must therefore take the network-failure path: no retry, no sign-out and no
// text asking for another address.
void TestAuthProvider::aRefusingProxyIsNotARefusingServer()
{
    QFETCH(QNetworkProxy::ProxyType, type);
    auto &f = *m_fixture;
    f.signInDirectly();
    // Loopback addresses never go through a proxy; 0.0.0.0 does, and reaches
    // this machine only. The proxy on 127.0.0.1 refuses every connection.
    f.session.api.updateHost(u"0.0.0.0:%1"_s.arg(f.session.server.port()), false);
    // The application proxy is global to the process. The guard below resets it even when a failed
    // check returns early, or later tests would run through a dead proxy.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(type, u"127.0.0.1"_s, FakeBrevantServer::refusedPort()));
    const auto restoreProxy = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy()); });

    LogCapture log;
    const auto provider = f.makeProvider();
    QTRY_VERIFY(!provider->isChecking());
    QVERIFY2(log.contains(u"Token check failed with network error"_s), qPrintable(log.joined()));
    // A network failure: signed out silently, nothing cleared, no server-address text.
    QVERIFY(!provider->isLoggedIn());
    QVERIFY(!provider->errorMessage());
    QVERIFY(f.session.storage.getString(kUserEntry));
    QVERIFY(!f.session.api.token().isEmpty());
    QVERIFY(!log.contains(u"retrying once"_s));
}

// Uses its own fixture because the secure store has to be the gated one. Holding the key removal
// suspends loginWithToken() midway, so the provider is still loading when the check meets its
// second refusal, and a running sign-in must stop the local sign-out.
void TestAuthProvider::refusedWhileASignInRunsKeepsTheSession()
{
    auto gate = std::make_shared<GatedSecureStore>();
    AuthSessionFixture f(gate);
    QVERIFY(f.start());
    const auto issued = f.signInDirectly();
    f.refuseConnections();
    // The token sign-in stays busy, past both refusals of the check, clearing the old keys.
    gate->holdRemovals(u"encryption_master_key"_s);

    const auto provider = f.makeProvider();
    auto signingIn =
        provider->loginWithToken(SessionFixture::deviceInfo(), issued.session.token, issued.session.userId);
    // Confirms that the sign-in is already in progress before the event loop lets the check go on;
    // without this the later checks would prove little.
    QVERIFY(provider->isLoading());
    QTRY_VERIFY(!provider->isChecking());

    QVERIFY(!provider->isLoggedIn());
    QVERIFY(!provider->errorMessage());
    QVERIFY(f.session.storage.getString(kUserEntry));
    QCOMPARE(f.session.api.token(), issued.session.token);

    // Releases the held removal so the sign-in can finish before the fixture goes. It then fails,
    // because the client still points at a refusing port.
    gate->openGate();
    QVERIFY(!runTask(std::move(signingIn)));
}

void TestAuthProvider::signingInOverASessionPutsItAwayLocally()
{
    auto &f = *m_fixture;
    const auto issued = f.signInDirectly();
    const auto provider = f.makeProvider();
    QTRY_VERIFY(provider->isLoggedIn() && !provider->isChecking());
    // A per-user entry planted under the old user's id. Its removal is the evidence that the
    // previous session's stores were cleared.
    f.session.storage.setString(u"crm.caps."_s + issued.session.userId, u"{}"_s);

    const auto han = hanMeimei();
    QVERIFY(runTask(provider->login(han.account, SessionFixture::deviceInfo(), han.password)));

    QVERIFY(provider->isLoggedIn());
    QCOMPARE(provider->currentUser()->objectId, han.objectId);
    // The previous session was put away here only: its user's stores are gone,
    // and the server was not asked to sign it out.
    QVERIFY(!f.session.storage.getString(u"crm.caps."_s + issued.session.userId));
    QCOMPARE(requestCount(f.session.server, u"user/logout"_s), 0);
    // The old token is still a live session on the server, which confirms from the server's side
    // that the sign-out was local only.
    QVERIFY(f.session.routes.session(issued.session.token));
    // The client holds the new session alone: its record, its id, and keys the server shares.
    QCOMPARE(f.session.api.userId(), han.objectId);
    const auto record = QJsonDocument::fromJson(f.session.storage.getString(kUserEntry).value().toUtf8()).object();
    QCOMPARE(record.value(u"objectId"_s).toString(), han.objectId);
    QCOMPARE(runTask(f.userApi.getUserProfile(han.objectId)).nickname, han.nickname);
    QCOMPARE(SavedAccounts(f.session.storage).accounts().last().userId, han.objectId);
}

// The direct sign-in leaves the previous user out of the saved list. Registering must add that
// user from the session being replaced, behind the new account, giving [王五, 李雷] and not just the
// new entry.
void TestAuthProvider::registeringReaddsThePreviousAccount()
{
    auto &f = *m_fixture;
    // Signed in with a stored record, but not in the saved list yet.
    f.signInDirectly();
    const auto provider = f.makeProvider();
    QTRY_VERIFY(provider->isLoggedIn() && !provider->isChecking());

    QVERIFY(runTask(provider->registerUser(SessionFixture::deviceInfo(), u"wang@example.com"_s, u"王五"_s,
                                           u"Wang-2024"_s, u"13700137000"_s)));

    const auto lilei = SessionFixture::liLei();
    const auto accounts = SavedAccounts(f.session.storage).accounts();
    QCOMPARE(accounts.size(), 2);
    QCOMPARE(accounts[0].nickname, u"王五"_s);
    QCOMPARE(accounts[0].contact, u"13700137000"_s);
    QCOMPARE(accounts[0].userId, provider->currentUser()->objectId);
    // The extra parentheses are required: without them the preprocessor would split the braced
    // list at its commas into further macro arguments.
    QCOMPARE(accounts[1], (SavedAccounts::Account{lilei.objectId, lilei.nickname, lilei.avatar, lilei.phone}));
}

// Each saved entry is one string of five fields joined by "|", starting with user id, nickname,
// avatar and contact. In the first row Li Lei's old nickname, old.png and empty contact are all
// replaced, while the entry stays second between its two neighbours.
void TestAuthProvider::updateProfileRefreshesTheSavedAccount_data()
{
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QStringList>("expected");

    const auto lilei = SessionFixture::liLei();
    const QString updated = lilei.objectId + u"|新名字|"_s + lilei.avatar + u'|' + lilei.phone + u'|';
    QTest::newRow("listed: replaced in place")
        << QStringList{u"u-a|A|||"_s, lilei.objectId + u"|李雷|old.png||"_s, u"u-b|B|||"_s}
        << QStringList{u"u-a|A|||"_s, updated, u"u-b|B|||"_s};
    QTest::newRow("not listed: nothing added") << QStringList{u"u-a|A|||"_s} << QStringList{u"u-a|A|||"_s};
}

// The update sets only the nickname, yet the avatar and contact of the saved entry are refreshed
// as well. An account missing from the list must stay missing, so the update cannot bring back an
// entry that is no longer there.
void TestAuthProvider::updateProfileRefreshesTheSavedAccount()
{
    QFETCH(QStringList, saved);
    QFETCH(QStringList, expected);
    auto &f = *m_fixture;
    f.signInDirectly();
    const auto provider = f.makeProvider();
    QTRY_VERIFY(provider->isLoggedIn() && !provider->isChecking());
    const auto entry = QString::fromLatin1(SavedAccounts::kEntry);
    // Written after the start-up check has ended, so the list holds exactly this row's entries
    // when the update runs.
    f.session.storage.setStringList(entry, saved);

    ProfileUpdate update;
    update.nickname = u"新名字"_s;
    QVERIFY(runTask(provider->updateProfile(update)));

    QCOMPARE(provider->currentUser()->nickname, u"新名字"_s);
    // Compares the whole list, which also covers its order and the entries of other accounts.
    QCOMPARE(f.session.storage.getStringList(entry), std::optional(expected));
}

BREVANT_TEST_GUILESS_MAIN(TestAuthProvider)
#include "tst_auth_provider.moc"
