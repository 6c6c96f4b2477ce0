/*
 * Drives AuthApi against a fake HTTP server and checks both sides: what the server received, and
 * what the client then holds in memory, in preferences and in the secure store. Most tests take
 * the fixture from init(), replace a route with a canned reply where needed, run one call to its
 * end and compare. The last two tests let a sign-out overlap a second sign-in, where the older
 * operation must not wipe the newer session. Replies must be set up before the call that should
 * meet them.
 */
#include "api_error_text.h"
#include "core/api/api_error.h"
#include "core/api/api_reply.h"
#include "core/api/auth_api.h"
#include "core/api/http_error.h"
#include "core/api/user_api.h"
#include "core/services/auth_manager.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/storage_service.h"
#include "gated_secure_store.h"
#include "log_capture.h"
#include "run_task.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
using KeyForm = FakeUserRoutes::KeyForm;

// init() stores this before each test, so a row that expects it back shows that the reply wrote no
// version.
const auto kPreviousVersion = u"1.0.0"_s;

// Folds a missing entry and an empty one into the same empty string. Tests that must tell the two
// apart call getString() directly.
QString storedText(const StorageService &storage, const char *key)
{
    return storage.getString(QString::fromLatin1(key)).value_or(QString());
}
} // namespace

// Sign-in and account calls against the fake server: the session a sign-in
// installs, the token check's answers, what each call sends and how it fails,
// and sign-out.
class TestAuthApi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Qt Test runs a _data slot first and then the slot of the same name once per row, with init()
    // and cleanup() around each row, so rows share no session.
    void signInInstallsSession_data();
    void signInInstallsSession();
    void incompleteSignInReplies_data();
    void incompleteSignInReplies();
    void failedSignInInstallsNothing_data();
    void failedSignInInstallsNothing();
    void preferenceWriteFailureFailsSignIn();

    void checkToken_data();
    void checkToken();
    void checkTokenIsSentOnce();

    void requestsAndFailureTexts_data();
    void requestsAndFailureTexts();

    void logoutAlwaysForgetsTheSession_data();
    void logoutAlwaysForgetsTheSession();
    void aSignInDuringTheServerSignOutKeepsItsSession();
    void aSignInDuringAClearingKeepsItsSession_data();
    void aSignInDuringAClearingKeepsItsSession();

private:
    QCoro::Task<> callOperation(const QString &operation);

    std::unique_ptr<SessionFixture> m_fixture;
    std::unique_ptr<AuthApi> m_auth;
    // Points into the store owned by m_fixture, so it is valid from init() until cleanup() resets
    // the fixture.
    MemorySecureStore *m_secure = nullptr;
    // Counts calls of the handler set in init(). Tests that expect 0 show that a failed call was
    // not taken for an expired session.
    int m_unauthorized = 0;
};

void TestAuthApi::init()
{
    m_fixture = std::make_unique<SessionFixture>();
    // On failure QVERIFY returns from init() and Qt Test skips the test function, so m_auth is not
    // used while still null.
    QVERIFY(m_fixture->start());
    // static_cast does no check at run time: this relies on a fixture built without arguments
    // using a MemorySecureStore.
    m_secure = static_cast<MemorySecureStore *>(m_fixture->secure.get());
    m_auth = std::make_unique<AuthApi>(m_fixture->api, m_fixture->encryption, m_fixture->storage);
    m_fixture->storage.setString(QString::fromLatin1(AuthApi::kServerVersionEntry), kPreviousVersion);
    m_unauthorized = 0;
    ApiReply::setUnauthorizedHandler([this] { ++m_unauthorized; });
}

void TestAuthApi::cleanup()
{
    // The handler captures this and belongs to no single object, so it has to be taken out before
    // the test's state goes away.
    ApiReply::setUnauthorizedHandler({});
    // AuthApi was built on the fixture's members, so it goes before the fixture.
    m_auth.reset();
    m_fixture.reset();
}

void TestAuthApi::signInInstallsSession_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<KeyForm>("keyForm");

    // Password sign-in meets the plain, master and none forms; registration and the stored token
    // get one form each.
    QTest::newRow("password, plain keys") << u"login"_s << KeyForm::plain;
    QTest::newRow("password, master key") << u"login"_s << KeyForm::master;
    QTest::newRow("password, no keys: traffic stays plain") << u"login"_s << KeyForm::none;
    QTest::newRow("registration, plain keys") << u"register"_s << KeyForm::plain;
    QTest::newRow("stored token, master key") << u"token"_s << KeyForm::master;
}

void TestAuthApi::signInInstallsSession()
{
    QFETCH(QString, way);
    QFETCH(KeyForm, keyForm);
    auto &f = *m_fixture;
    // Has to come before the sign-in, since the key form decides which keys the reply carries.
    f.routes.setKeyForm(keyForm);
    const QJsonObject device = SessionFixture::deviceInfo();

    UserModel user;
    if (way == u"login") {
        user = runTask(m_auth->login(SessionFixture::liLei().account, SessionFixture::liLei().password, device));
    } else if (way == u"register") {
        Registration registration{.phone = u"13900139000"_s,
                                  .email = u"han@example.com"_s,
                                  .password = u"Han-2024"_s,
                                  .nickname = u"韩梅梅"_s,
                                  .deviceInfo = device};
        user = runTask(m_auth->registerUser(std::move(registration)));
    } else {
        // This way needs a token the server already knows, so a session is issued on the server
        // side first, without the client taking part.
        const auto earlier = f.routes.issueSession(SessionFixture::liLei().objectId, device);
        user = runTask(m_auth->loginWithToken(earlier.session.token, earlier.session.userId, device));
    }
    // The token in the returned user looks up the server's own record, which then serves as the
    // expected side below. A missing token becomes an empty string, finds no session and stops the
    // test before the record is dereferenced.
    const auto issued = f.routes.session(user.token.value_or(QString()));
    QVERIFY(issued);
    const QString token = issued->session.token;

    // The REST client holds and persists the session.
    QCOMPARE(f.api.token(), token);
    QCOMPARE(f.api.userId(), issued->session.userId);
    QCOMPARE(f.api.userId(), user.objectId);
    QCOMPARE(m_secure->entries.value(u"auth_token"_s), token);
    QCOMPARE(storedText(f.storage, "user_id"), user.objectId);
    QCOMPARE(storedText(f.storage, "device_id"), issued->session.deviceKey);
    QCOMPARE(m_secure->entries.value(QString::fromLatin1(EncryptionManager::kTokenEntry)), token);
    // init() stored 1.0.0, so reading 3.2.0 shows that the version in the reply replaced it.
    QCOMPARE(storedText(f.storage, AuthApi::kServerVersionEntry), u"3.2.0"_s);

    // The stored user record reads back as the user, without any secret.
    const QString stored = storedText(f.storage, AuthApi::kUserEntry);
    const QJsonObject record = QJsonDocument::fromJson(stored.toUtf8()).object();
    QCOMPARE(UserModel::fromJson(record).objectId, user.objectId);
    QCOMPARE(record.value(u"nickname"_s), QJsonValue(user.nickname));
    QCOMPARE(record.value(u"device"_s).toObject().value(u"key"_s).toString(), issued->session.deviceKey);
    QVERIFY(!record.contains(u"token"_s));
    QVERIFY(!record.value(u"device"_s).toObject().contains(u"token"_s));
    // Searching the raw text finds a secret under whatever key or depth it was stored. Empty
    // secrets are skipped because every string contains the empty string, which would fail the
    // check for no reason.
    for (const QString &secret : {token, issued->aesKey, issued->hmacKey, issued->masterKey})
        if (!secret.isEmpty()) QVERIFY2(!stored.contains(secret), "a secret reached the stored user record");
    for (const auto key : {"aesKey"_L1, "hmacKey"_L1, "masterKey"_L1})
        QVERIFY(!record.contains(key));

    // Keys: installed exactly when the reply carried some, and equal to the server's.
    QCOMPARE(f.encryption.keysReady(), keyForm != KeyForm::none);
    if (keyForm == KeyForm::master) QCOMPARE(m_secure->entries.value(u"encryption_master_key"_s), issued->masterKey);
    if (keyForm == KeyForm::plain) QCOMPARE(m_secure->entries.value(u"encryption_aes_key"_s), issued->aesKey);
    // Drops the requests recorded during the sign-in. The profile call that follows is a probe: it
    // shows whether the installed token and keys work on an ordinary request.
    f.server.clearRequests();
    UserApi users(f.api);
    const UserModel profile = runTask(users.getUserProfile(user.objectId));
    QCOMPARE(profile.objectId, user.objectId);
    const FakeRequest request = f.server.requestsTo(u"user/profile"_s).first();
    QCOMPARE(request.header("token"), token);
    QCOMPARE(request.encrypted, keyForm != KeyForm::none);
    // The encrypted flag alone would also be set with wrong keys; a decrypted body shows that
    // client and server hold matching ones.
    if (request.encrypted) QVERIFY2(request.decryptedBody, qPrintable(request.decryptError));
}

void TestAuthApi::incompleteSignInReplies_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("keysInstalled");
    QTest::addColumn<bool>("keyFailureLogged");
    QTest::addColumn<QString>("serverVersion");

    const QJsonObject user{{u"objectId"_s, u"u-lilei"_s}, {u"nickname"_s, u"李雷"_s}, {u"avatar"_s, u""_s}};
    // 32 bytes become 44 Base64 characters, the last one a padding sign, so this is a well-formed
    // key text.
    const QString aes = QString::fromLatin1(QByteArray(32, 'a').toBase64());
    const QString hmac = QString::fromLatin1(QByteArray(32, 'h').toBase64());
    // Copies the base user and lays the row's fields over it, so rows cannot affect each other.
    // The base has no token, so a row without one tests a reply that lacks it.
    const auto with = [&](std::initializer_list<std::pair<QString, QJsonValue>> fields) {
        QJsonObject data = user;
        for (const auto &[key, value] : fields)
            data.insert(key, value);
        return data;
    };

    // Key installation does not depend on the token: the pair is complete, so the keys go in even
    // though the token is empty.
    QTest::newRow("no token: an empty one is installed")
        << with({{u"aesKey"_s, aes}, {u"hmacKey"_s, hmac}}) << u""_s << true << false << kPreviousVersion;
    QTest::newRow("AES key without HMAC key installs no keys")
        << with({{u"token"_s, u"t-1"_s}, {u"aesKey"_s, aes}}) << u"t-1"_s << false << false << kPreviousVersion;
    // An empty master key counts as absent, and the HMAC key alone is no pair. As with the row
    // above, missing keys are a normal case and log nothing.
    QTest::newRow("empty master key and one plain key: no keys")
        << with({{u"token"_s, u"t-1"_s}, {u"masterKey"_s, u""_s}, {u"hmacKey"_s, hmac}}) << u"t-1"_s << false << false
        << kPreviousVersion;
    // Here both keys are present but unusable. That is logged, unlike missing keys, and the
    // sign-in still succeeds.
    QTest::newRow("keys that are not Base64: signed in, failure logged")
        << with({{u"token"_s, u"t-1"_s}, {u"aesKey"_s, u"not*base64!"_s}, {u"hmacKey"_s, u"%%%%"_s}}) << u"t-1"_s
        << false << true << kPreviousVersion;
    QTest::newRow("master key that is not Base64: signed in, failure logged")
        << with({{u"token"_s, u"t-1"_s}, {u"masterKey"_s, u"@@not-base64@@"_s}}) << u"t-1"_s << false << true
        << kPreviousVersion;
    QTest::newRow("empty server version keeps the stored one")
        << with({{u"token"_s, u"t-1"_s}, {u"serverVersion"_s, u""_s}}) << u"t-1"_s << false << false
        << kPreviousVersion;
    QTest::newRow("server version is stored")
        << with({{u"token"_s, u"t-1"_s}, {u"serverVersion"_s, u"3.3.0"_s}}) << u"t-1"_s << false << false << u"3.3.0"_s;
}

void TestAuthApi::incompleteSignInReplies()
{
    QFETCH(QJsonObject, data);
    QFETCH(QString, token);
    QFETCH(bool, keysInstalled);
    QFETCH(bool, keyFailureLogged);
    QFETCH(QString, serverVersion);
    auto &f = *m_fixture;
    // Replaces the fake's own login route, so the client sees exactly the row's data and the
    // server has no matching session.
    f.server.on(u"POST"_s, u"user/login"_s, FakeResponse::envelope(200, u"ok"_s, data));

    LogCapture log;
    const UserModel user = runTask(m_auth->login(u"li.lei"_s, u"Pass-2024"_s, SessionFixture::deviceInfo()));

    QCOMPARE(user.objectId, u"u-lilei"_s);
    QCOMPARE(f.api.token(), token);
    // value() gives an empty string for a missing key too, so without this check the row with the
    // empty token would pass even if nothing had been stored.
    QVERIFY(m_secure->entries.contains(u"auth_token"_s));
    QCOMPARE(m_secure->entries.value(u"auth_token"_s), token);
    // The replies carry no device object, so there is no device key to store.
    QCOMPARE(storedText(f.storage, "device_id"), QString());
    QVERIFY(!storedText(f.storage, AuthApi::kUserEntry).isEmpty());
    QCOMPARE(f.encryption.keysReady(), keysInstalled);
    // Compares both ways: rows that expect no failure also require that the message is absent.
    QCOMPARE(log.contains(u"Failed to save encryption keys: "_s), keyFailureLogged);
    if (keyFailureLogged) QVERIFY(log.contains(u"[AuthApi]"_s));
    QCOMPARE(storedText(f.storage, AuthApi::kServerVersionEntry), serverVersion);
    // Neither the key texts nor the token appear in any log line.
    for (const auto key : {"aesKey"_L1, "hmacKey"_L1, "masterKey"_L1}) {
        const QString secret = data.value(key).toString();
        // Skipped for an empty key, which every log text would contain.
        if (!secret.isEmpty()) QVERIFY2(!log.joined().contains(secret), qPrintable(log.joined()));
    }
    if (!token.isEmpty()) QVERIFY(!log.joined().contains(token));
}

void TestAuthApi::failedSignInInstallsNothing_data()
{
    QTest::addColumn<std::optional<FakeResponse>>("reply");
    QTest::addColumn<QString>("error");

    // An empty optional leaves the fake's own route in place, so the wrong password is refused by
    // the server's normal check.
    QTest::newRow("wrong password: the server's text") << std::optional<FakeResponse>() << u"账号或密码错误"_s;
    QTest::newRow("failure without text: the default") << std::optional(codeOnlyReply(500)) << u"登录失败"_s;
    // A 200 code is not enough: the data must also read as a user. The reply's text is "ok", yet
    // the error shown is the default one.
    QTest::newRow("code 200 without a user record")
        << std::optional(FakeResponse::envelope(200, u"ok"_s, u"done"_s)) << u"登录失败"_s;
    QTest::newRow("user record without nickname")
        << std::optional(FakeResponse::envelope(200, u"ok"_s, QJsonObject{{u"objectId"_s, u"u-1"_s}})) << u"登录失败"_s;
}

void TestAuthApi::failedSignInInstallsNothing()
{
    QFETCH(std::optional<FakeResponse>, reply);
    QFETCH(QString, error);
    auto &f = *m_fixture;
    if (reply) f.server.on(u"POST"_s, u"user/login"_s, *reply);

    QCOMPARE(apiErrorText(m_auth->login(u"li.lei"_s, u"wrong"_s, SessionFixture::deviceInfo())), error);
    QVERIFY(f.api.token().isEmpty());
    QVERIFY(!m_secure->entries.contains(u"auth_token"_s));
    // Asks for the entry itself, since an empty stored record would also be a trace of the failed
    // sign-in.
    QVERIFY(!f.storage.getString(QString::fromLatin1(AuthApi::kUserEntry)));
    QCOMPARE(m_unauthorized, 0);
}

void TestAuthApi::preferenceWriteFailureFailsSignIn()
{
    // A sign-in whose user record cannot be kept would not survive a restart.
    m_fixture->storage.failWritesTo(QString::fromLatin1(AuthApi::kUserEntry));
    bool failed = false;
    // Catches StorageError alone, so a sign-in that fails for another reason does not count as the
    // expected failure.
    try {
        runTask(m_auth->login(u"li.lei"_s, u"Pass-2024"_s, SessionFixture::deviceInfo()));
    } catch (const StorageError &) {
        failed = true;
    }
    QVERIFY(failed);
    QVERIFY(!m_fixture->storage.getString(QString::fromLatin1(AuthApi::kUserEntry)));
}

void TestAuthApi::checkToken_data()
{
    QTest::addColumn<std::optional<FakeResponse>>("reply");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("serverVersion");

    // Without a canned reply the fake checks the session issued by the test, and its version 3.2.0
    // replaces the 1.0.0 from init().
    QTest::newRow("valid session: true, version kept") << std::optional<FakeResponse>() << true << u"3.2.0"_s;
    QTest::newRow("401: false") << std::optional(FakeResponse::envelope(401, u"登录已过期"_s)) << false
                                << kPreviousVersion;
    QTest::newRow("403: false") << std::optional(codeOnlyReply(403)) << false << kPreviousVersion;
    // A server error says nothing about the token, so the answer stays true; in these rows just
    // 401 and 403 make it false.
    QTest::newRow("500 is not a refusal: true") << std::optional(codeOnlyReply(500)) << true << kPreviousVersion;
    // The version is taken from the data even though the reply's code is a failure: 1.0.0 becomes
    // 4.0.0.
    QTest::newRow("other failure with a version object: true, version kept")
        << std::optional(FakeResponse::envelope(400, u"x"_s, QJsonObject{{u"serverVersion"_s, u"4.0.0"_s}})) << true
        << u"4.0.0"_s;
    // The same version text as a bare string is ignored, because the version is looked up as a
    // field of an object.
    QTest::newRow("data that is not an object")
        << std::optional(FakeResponse::envelope(200, u"ok"_s, u"4.0.0"_s)) << true << kPreviousVersion;
}

void TestAuthApi::checkToken()
{
    QFETCH(std::optional<FakeResponse>, reply);
    QFETCH(bool, valid);
    QFETCH(QString, serverVersion);
    auto &f = *m_fixture;
    // Issued on the server alone; the client has not signed in, so the check has to work from the
    // token and user id passed to it.
    const auto issued = f.routes.issueSession(SessionFixture::liLei().objectId, SessionFixture::deviceInfo());
    if (reply) f.server.on(u"POST"_s, u"user/checkToken"_s, *reply);

    QCOMPARE(runTask(m_auth->checkToken(issued.session.token, issued.session.userId, SessionFixture::deviceInfo())),
             valid);
    QCOMPARE(storedText(f.storage, AuthApi::kServerVersionEntry), serverVersion);
    // The check answers for itself: a refusal is no expired-session event.
    QCOMPARE(m_unauthorized, 0);
}

void TestAuthApi::checkTokenIsSentOnce()
{
    auto &f = *m_fixture;
    // A stalled reply is a receive time-out, which other calls retry.
    f.server.on(u"POST"_s, u"user/checkToken"_s, FakeResponse{.stall = true});
    // Stays empty if the call returns normally, so the comparison below also fails when no
    // HttpError is thrown.
    std::optional<HttpError::Kind> kind;
    try {
        runTask(m_auth->checkToken(u"t-1"_s, u"u-lilei"_s, SessionFixture::deviceInfo()));
    } catch (const HttpError &error) {
        kind = error.kind();
    }
    QCOMPARE(kind, std::optional(HttpError::Kind::receiveTimeout));
    // PostOptions allows two retries by default, so a check sent with the defaults could show more
    // than one request here.
    QCOMPARE(f.server.requestsTo(u"user/checkToken"_s).size(), 1);
}

// Turns a row's text into the real call, so that the table can hold plain strings. The coroutine
// takes its argument by reference, so the caller's string must live until the task has ended. The
// values passed here must match the bodies in requestsAndFailureTexts_data().
QCoro::Task<> TestAuthApi::callOperation(const QString &operation)
{
    const QJsonObject device{{u"key"_s, u"k-1"_s}};
    if (operation == u"login") {
        co_await m_auth->login(u"li.lei"_s, u"pw"_s, device);
    } else if (operation == u"register") {
        Registration registration{.phone = u"139"_s,
                                  .email = u"a@b.cn"_s,
                                  .password = u"pw"_s,
                                  .nickname = u"韩梅梅"_s,
                                  .deviceInfo = device};
        co_await m_auth->registerUser(std::move(registration));
    } else if (operation == u"loginWithToken") {
        co_await m_auth->loginWithToken(u"t-9"_s, u"u-9"_s, device);
    } else if (operation == u"sendResetEmail") {
        co_await m_auth->sendResetEmail(u"a@b.cn"_s);
    } else if (operation == u"resetPassword") {
        co_await m_auth->resetPassword(u"123456"_s, u"a@b.cn"_s, u"new-pw"_s);
    } else if (operation == u"sendVerifyCode") {
        co_await m_auth->sendVerifyCode(u"13900139000"_s, u"phone"_s);
    } else if (operation == u"bindPhone") {
        co_await m_auth->bindPhone(u"13900139000"_s, u"4321"_s);
    } else if (operation == u"bindEmail") {
        co_await m_auth->bindEmail(u"a@b.cn"_s, u"4321"_s);
    } else if (operation == u"deleteAccount") {
        co_await m_auth->deleteAccount();
    } else {
        // A misspelt name in the table aborts the run instead of passing as a call that did
        // nothing.
        qFatal("unknown operation");
    }
}

void TestAuthApi::requestsAndFailureTexts_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("body");
    QTest::addColumn<QString>("defaultText");

    const QJsonObject device{{u"key"_s, u"k-1"_s}};
    QTest::newRow("login") << u"login"_s << u"user/login"_s
                           << QJsonValue(QJsonObject{
                                  {u"account"_s, u"li.lei"_s}, {u"password"_s, u"pw"_s}, {u"deviceInfo"_s, device}})
                           << u"登录失败"_s;
    QTest::newRow("register: verifyCode always null, sign-in's default text")
        << u"register"_s << u"user/register"_s
        << QJsonValue(QJsonObject{{u"phone"_s, u"139"_s},
                                  {u"email"_s, u"a@b.cn"_s},
                                  {u"password"_s, u"pw"_s},
                                  {u"nickname"_s, u"韩梅梅"_s},
                                  {u"deviceInfo"_s, device},
                                  {u"verifyCode"_s, QJsonValue::Null}})
        << u"登录失败"_s;
    QTest::newRow("loginWithToken: the user id goes as objectId")
        << u"loginWithToken"_s << u"user/loginWithToken"_s
        << QJsonValue(QJsonObject{{u"objectId"_s, u"u-9"_s}, {u"token"_s, u"t-9"_s}, {u"deviceInfo"_s, device}})
        << u"登录失败"_s;
    QTest::newRow("sendResetEmail") << u"sendResetEmail"_s << u"user/sendCaptcha"_s
                                    << QJsonValue(
                                           QJsonObject{{u"email"_s, u"a@b.cn"_s}, {u"type"_s, u"resetPassword"_s}})
                                    << u"发送失败"_s;
    // The call takes three plain strings in a row, so swapping two would still compile; distinct
    // values for captcha, address and password make such a swap visible in the body.
    QTest::newRow("resetPassword") << u"resetPassword"_s << u"user/updatePasswordWithCaptcha"_s
                                   << QJsonValue(QJsonObject{{u"captcha"_s, u"123456"_s},
                                                             {u"email"_s, u"a@b.cn"_s},
                                                             {u"newPassword"_s, u"new-pw"_s}})
                                   << u"重置失败"_s;
    QTest::newRow("sendVerifyCode") << u"sendVerifyCode"_s << u"user/sendVerifyCode"_s
                                    << QJsonValue(QJsonObject{{u"target"_s, u"13900139000"_s}, {u"type"_s, u"phone"_s}})
                                    << u"发送验证码失败"_s;
    QTest::newRow("bindPhone") << u"bindPhone"_s << u"user/bindPhone"_s
                               << QJsonValue(QJsonObject{{u"phone"_s, u"13900139000"_s}, {u"verifyCode"_s, u"4321"_s}})
                               << u"绑定手机号失败"_s;
    QTest::newRow("bindEmail") << u"bindEmail"_s << u"user/bindEmail"_s
                               << QJsonValue(QJsonObject{{u"email"_s, u"a@b.cn"_s}, {u"verifyCode"_s, u"4321"_s}})
                               << u"绑定邮箱失败"_s;
    // A default QJsonValue is null, which the test reads as "the request body must be empty".
    QTest::newRow("deleteAccount: no body")
        << u"deleteAccount"_s << u"user/deleteAccount"_s << QJsonValue() << u"注销账号失败"_s;
}

void TestAuthApi::requestsAndFailureTexts()
{
    QFETCH(QString, operation);
    QFETCH(QString, path);
    QFETCH(QJsonValue, body);
    QFETCH(QString, defaultText);
    auto &f = *m_fixture;

    // The first reply carries no text and must give the operation's default; the second carries
    // one, which must win over the default. Setting the route again replaces the first reply.
    f.server.on(u"POST"_s, path, codeOnlyReply(500));
    QCOMPARE(apiErrorText(callOperation(operation)), defaultText);
    f.server.on(u"POST"_s, path, FakeResponse::envelope(400, u"服务器说不"_s));
    QCOMPARE(apiErrorText(callOperation(operation)), u"服务器说不"_s);

    const auto requests = f.server.requestsTo(path);
    // Two calls and two requests: neither failure reply led to a retry.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.first().method, u"POST"_s);
    if (body.isNull())
        QVERIFY(requests.first().body.isEmpty());
    else
        QCOMPARE(requests.first().json(), body);
    QCOMPARE(m_unauthorized, 0);
}

void TestAuthApi::logoutAlwaysForgetsTheSession_data()
{
    QTest::addColumn<std::optional<FakeResponse>>("reply");
    QTest::addColumn<bool>("failureLogged");

    QTest::newRow("server signs out") << std::optional<FakeResponse>() << false;
    // A failure code inside a reply that arrived is not logged, while the HTTP status 500 below
    // is, as is a lost connection. The local session is forgotten in each of these cases.
    QTest::newRow("server fails: the reply is not checked") << std::optional(codeOnlyReply(500)) << false;
    QTest::newRow("connection dropped") << std::optional(FakeResponse{.dropConnection = true}) << true;
    QTest::newRow("HTTP 500") << std::optional(FakeResponse::json(QJsonObject{}, 500)) << true;
}

void TestAuthApi::logoutAlwaysForgetsTheSession()
{
    QFETCH(std::optional<FakeResponse>, reply);
    QFETCH(bool, failureLogged);
    auto &f = *m_fixture;
    f.routes.setKeyForm(KeyForm::master);
    const UserModel user = runTask(m_auth->login(u"li.lei"_s, u"Pass-2024"_s, SessionFixture::deviceInfo()));
    const QString token = user.token.value_or(QString());
    QVERIFY(f.encryption.keysReady());
    // Set after the sign-in, which needs nothing from this route, and before the sign-out that
    // should meet it.
    if (reply) f.server.on(u"POST"_s, u"user/logout"_s, *reply);
    // Drops the operations recorded during the sign-in, so the order check at the end sees those
    // of the sign-out.
    m_secure->operations.clear();

    LogCapture log;
    runTask(m_auth->logout(SessionFixture::deviceInfo()));

    const FakeRequest request = f.server.requestsTo(u"user/logout"_s).first();
    // The request still carries the old token and, as the next check shows, is encrypted with the
    // old keys, so it must be built before the local session is cleared.
    QCOMPARE(request.header("token"), token);
    QVERIFY2(request.decryptedBody, qPrintable(request.decryptError));
    QCOMPARE(request.json(), QJsonValue(QJsonObject{{u"deviceInfo"_s, SessionFixture::deviceInfo()}}));
    QCOMPARE(log.contains(u"退出失败: "_s), failureLogged);

    QVERIFY(f.api.token().isEmpty());
    QVERIFY(f.api.userId().isEmpty());
    QVERIFY(!f.encryption.keysReady());
    for (const auto entry : {"auth_token", "encryption_master_key", "encryption_key_version", "encryption_device_id"})
        QVERIFY2(!m_secure->entries.contains(QString::fromLatin1(entry)), entry);
    QVERIFY(!f.storage.getString(u"user_id"_s));
    // The REST client's credentials go first, then the keys.
    const auto &operations = m_secure->operations;
    // indexOf() gives -1 for a missing entry, which would count as earlier than any real position;
    // this check rules that out for the token. If the key removal were missing, the comparison
    // below would fail by itself.
    QVERIFY(operations.indexOf(u"remove:auth_token"_s) >= 0);
    QVERIFY(operations.indexOf(u"remove:auth_token"_s) < operations.indexOf(u"remove:encryption_master_key"_s));
    QCOMPARE(m_unauthorized, 0);
}

// The server sign-out runs unawaited while the user may already sign in
// again: its late end must not wipe the newer session, and it is sent once.
void TestAuthApi::aSignInDuringTheServerSignOutKeepsItsSession()
{
    auto &f = *m_fixture;
    f.routes.setKeyForm(KeyForm::master);
    runTask(m_auth->login(u"li.lei"_s, u"Pass-2024"_s, SessionFixture::deviceInfo()));
    // The one-second delay leaves time for a full second sign-in, and the failure status then
    // reaches a client that already holds the new session.
    f.server.on(u"POST"_s, u"user/logout"_s, FakeResponse{.status = 500, .delay = std::chrono::seconds(1)});

    bool signedOut = false;
    // The closure outlives its coroutine.
    const auto signOut = [&]() -> QCoro::Task<> {
        co_await m_auth->logout(SessionFixture::deviceInfo());
        signedOut = true;
    };
    // A QCoro task starts running when it is created, so the request goes out without an await.
    // The task is kept in a variable while the test goes on.
    auto signingOut = signOut();
    // Runs the event loop until the server has the request, so the second sign-in really starts
    // while the sign-out is under way.
    QTRY_COMPARE(f.server.requestsTo(u"user/logout"_s).size(), 1);
    const UserModel again = runTask(m_auth->login(u"li.lei"_s, u"Pass-2024"_s, SessionFixture::deviceInfo()));
    // Guards the test itself: had the sign-out already ended, there would be no overlap and the
    // checks below would show nothing.
    QVERIFY(!signedOut);
    // QTRY_VERIFY waits up to five seconds by default, well over the one-second delay of the
    // reply.
    QTRY_VERIFY(signedOut);

    QCOMPARE(f.api.token(), again.token.value_or(QString()));
    QVERIFY(!f.api.token().isEmpty());
    QVERIFY(f.encryption.keysReady());
    QCOMPARE(f.server.requestsTo(u"user/logout"_s).size(), 1);
}

void TestAuthApi::aSignInDuringAClearingKeepsItsSession_data()
{
    QTest::addColumn<QString>("clearing");
    QTest::addColumn<QString>("heldRemoval");

    // A sign-out removes the credentials before the keys, as logoutAlwaysForgetsTheSession()
    // checks, so these two holds stop it at different stages.
    QTest::newRow("server sign-out, held while deleting the token") << u"logout"_s << u"refresh_token"_s;
    QTest::newRow("server sign-out, held while deleting the keys") << u"logout"_s << u"encryption_master_key"_s;
    QTest::newRow("expired session, held while deleting the token") << u"expired"_s << u"refresh_token"_s;
}

// A clearing started under the old session is held on the secure store while
// the user signs in again; when it resumes it must leave the new session
// whole, in memory and for the next start.
void TestAuthApi::aSignInDuringAClearingKeepsItsSession()
{
    QFETCH(QString, clearing);
    QFETCH(QString, heldRemoval);
    auto gate = std::make_shared<GatedSecureStore>();
    // Uses a fixture of its own because the gated store has to be in place from the start; the one
    // from init() is not used here.
    SessionFixture f(gate);
    QVERIFY(f.start());
    AuthApi auth(f.api, f.encryption, f.storage);
    AuthManager manager(f.api);
    const QJsonObject device = SessionFixture::deviceInfo();
    runTask(auth.login(u"li.lei"_s, u"Pass-2024"_s, device));

    // Armed after the first sign-in, so that a removal made by that sign-in cannot be the one
    // held.
    gate->holdNextRemoval(heldRemoval);
    QCoro::Task<> signingOut = clearing == u"logout" ? auth.logout(device) : manager.handleUnauthorizedError();
    // Waits until the clearing is parked at the gate. Signing in earlier could let the clearing
    // run after or before the new session instead of across it.
    QTRY_COMPARE(gate->waiting(), 1);
    // Must finish while the gate is still closed, so the new session is fully in place before the
    // old clearing resumes.
    const UserModel again = runTask(auth.login(u"li.lei"_s, u"Pass-2024"_s, device));
    const QString token = again.token.value_or(QString());
    const QString deviceKey = again.device->key.value_or(QString());
    gate->openGate();
    // The clearing has to run to its end before the checks, or a late removal could still follow
    // them.
    QTRY_VERIFY(signingOut.isReady());

    QCOMPARE(f.api.token(), token);
    QCOMPARE(f.api.userId(), again.objectId);
    QVERIFY(f.encryption.keysReady());
    QCOMPARE(f.storage.getString(u"device_id"_s), std::optional(deviceKey));
    // Despite its name, this entry holds the token; the device key is the one kept under device_id
    // in the preferences.
    QCOMPARE(gate->memory().entries.value(u"encryption_device_id"_s), token);

    // The next start reads the new session back.
    EncryptionManager keys(gate);
    // The new manager and the service below share the gate and the preferences with the fixture
    // but none of its memory, so what they load must have been written by the second sign-in and
    // left in place by the clearing.
    runTask(keys.init());
    ApiService api(f.storage, gate, keys, SessionFixture::timings());
    runTask(api.loadToken());
    QCOMPARE(api.token(), token);
    QCOMPARE(api.userId(), again.objectId);
    QVERIFY(keys.keysReady());
    QCOMPARE(keys.keyVersion(), f.encryption.keyVersion());
    const QJsonObject probe{{u"n"_s, 1}};
    // keysReady() says that some keys are loaded; this round trip shows they are the right ones,
    // as the live manager decrypts what the reloaded one encrypted. The dereference relies on the
    // keysReady() check above.
    QCOMPARE(f.encryption.decryptResponse(keys.encryptRequest(probe)->toJson()), std::optional(QJsonValue(probe)));
}

BREVANT_TEST_GUILESS_MAIN(TestAuthApi)
#include "tst_auth_api.moc"
