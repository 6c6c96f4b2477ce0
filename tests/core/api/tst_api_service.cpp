/*
 * Sends requests through ApiService to an in-process server, then inspects both ends: the requests
 * that server recorded, and the reply, error or stored credentials left on the client side. init()
 * builds a fresh server, stores and service around a test row, and cleanup() takes them down, so
 * rows do not see each other's requests. A typical test calls signIn(), registers its routes with
 * on(), and only then makes the call, because the route must exist when the request arrives. Calls
 * are coroutines: runTask() drives one to its end, and failureOf() does the same but turns an
 * HttpError into a value to compare. The memory-backed secure store is shared by the service, the
 * encryption manager and the test, which is how tests plant a refresh token or check what was
 * written.
 */
#include "blackhole_listener.h"
#include "core/api/api_service.h"
#include "core/api/http_error.h"
#include "core/utils/clock.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/json_text.h"
#include "failing_storage_service.h"
#include "fake_brevant_server.h"
#include "gated_secure_store.h"
#include "log_capture.h"
#include "memory_secure_store.h"
#include "run_task.h"
#include "scoped_clock.h"
#include "server_crypto.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Tests also search the logs and the preferences for this exact text, so it must not be a string
// that turns up there for some other reason.
const QString kApiToken = u"tok-7f3a&secret"_s;
const QString kApiUserId = u"u1001"_s;

using QueryItems = QList<std::pair<QString, QString>>;

// Short limits keep the failing cases quick. retryWaitStep is also the unit for the gap checks in
// retriesOnConnectionErrors(), which reads it from here, so a new value moves those bounds too.
// Much smaller steps would leave the bounds too tight for a loaded machine.
ApiTimings fastTimings()
{
    return {.connectTimeout = 400ms,
            .receiveTimeout = 2s,
            .pingConnectTimeout = 400ms,
            .pingReceiveTimeout = 300ms,
            .retryWaitStep = 250ms};
}

QString base64(const QByteArray &bytes)
{
    // Base64 output is pure ASCII, so the Latin-1 conversion loses nothing.
    return QString::fromLatin1(bytes.toBase64());
}

// The failure of a request, or an empty optional when it succeeded.
std::optional<HttpError> failureOf(QCoro::Task<HttpResponse> task)
{
    try {
        // The response is dropped: callers of this helper only ask whether the request failed and
        // how. Exceptions of other types are not caught here and go on to the test.
        runTask(std::move(task));
    } catch (const HttpError &error) {
        return error;
    }
    return std::nullopt;
}
} // namespace

// The REST client against the fake server over real sockets: what it sends
// (headers, sealed bodies), what callers get back, retries and token refresh.
class TestApiService : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() before and cleanup() after each test function, and once per data row
    // where there is a _data slot.
    void init();
    void cleanup();

    // A slot named like a test plus _data fills the table for that test. The columns are fetched
    // by name and type with QFETCH, so a renamed column must be changed in both places.
    void credentialsAndSealing_data();
    void credentialsAndSealing();
    void otherServersGetNothing();
    void withoutKeysBodiesStayPlain();
    void sealedRepliesAreOpened_data();
    void sealedRepliesAreOpened();

    void retriesOnConnectionErrors();
    void retryableKinds_data();
    void retryableKinds();
    void connectTimeoutIsNotRetried();

    void unauthorizedWithoutRefreshToken();
    void unauthorizedWithRefreshToken();
    void unauthorizedAgainAfterRefreshDoesNotLoop();
    void failedRefreshClearsCredentials();

    void ping_data();
    void ping();

    void credentialsAreStored();
    void downloadFile();
    void logsCarryNoCredentials();

    void redirectsElsewhereCarryNoCredentials_data();
    void redirectsElsewhereCarryNoCredentials();
    void redirectsWithinTheServerKeepWorking_data();
    void redirectsWithinTheServerKeepWorking();
    void aQueuedRequestIsNotAConnectTimeout();
    void oneAttemptPutsAPostOnTheWireOnce();
    void getSendsQueryParameters_data();
    void getSendsQueryParameters();
    void sendProgressIsReported();
    void aServiceGoneMidWayStopsQuietly_data();
    void aServiceGoneMidWayStopsQuietly();

private:
    // Puts a session in place on both sides without calling a sign-in endpoint, so the server's
    // request list is still empty afterwards and tests can count from zero.
    void signIn(bool withKeys = true);
    FakeResponse ok(const QJsonValue &data = QJsonObject{}) { return FakeResponse::envelope(200, u"ok"_s, data); }

    // The service and the encryption manager work on these same objects, so a test can read
    // m_storage or m_secure directly to see what a call wrote.
    std::unique_ptr<FakeBrevantServer> m_server;
    std::unique_ptr<FailingStorageService> m_storage;
    std::shared_ptr<MemorySecureStore> m_secure;
    std::unique_ptr<EncryptionManager> m_encryption;
    std::unique_ptr<ApiService> m_api;
    // Filled by signIn() with keys and not reset by init(), so it is meaningful only after such a
    // call in the same test. Reply handlers and extra sessions reuse it to match what the client
    // holds.
    ServerCrypto::Keys m_keys;
};

void TestApiService::init()
{
    m_server = std::make_unique<FakeBrevantServer>();
    // The server has to be up before host() is handed to the client below. If this check fails, Qt
    // Test skips the test function for that row.
    QVERIFY(m_server->start());
    m_storage = std::make_unique<FailingStorageService>();
    m_secure = std::make_shared<MemorySecureStore>();
    // The manager and the service get the same secure store, so keys and tokens live side by side
    // in one map.
    m_encryption = std::make_unique<EncryptionManager>(m_secure);
    m_api = std::make_unique<ApiService>(*m_storage, m_secure, *m_encryption, fastTimings());
    QVERIFY(m_api->updateHost(m_server->host(), false));
}

// Tears down in the reverse order of use. The service goes first because it was given *m_storage
// and *m_encryption without owning them; resetting those earlier would leave it with dangling
// references.
void TestApiService::cleanup()
{
    m_api.reset();
    m_encryption.reset();
    m_storage.reset();
    m_server.reset();
}

// Gives the client its keys first, then registers the matching session on the server, then hands
// the client its token. With withKeys false the token is still set but neither side has keys,
// which is the case where bodies go out plain.
void TestApiService::signIn(bool withKeys)
{
    if (withKeys) {
        // Two independent random keys of 32 bytes. The server session takes the raw bytes, the
        // client takes the same bytes as base64 text (44 characters each), so both sides can seal
        // and open for each other.
        m_keys = {
            .aesKey = ServerCrypto::randomBytes(32), .hmacKey = ServerCrypto::randomBytes(32), .keyVersion = u"1"_s};
        runTask(m_encryption->setKeys(base64(m_keys.aesKey), base64(m_keys.hmacKey), u"1"_s, QString()));
        m_server->addSession({.token = kApiToken, .userId = kApiUserId, .deviceKey = u"dev-1"_s, .keys = m_keys});
    } else {
        m_server->addSession({.token = kApiToken, .userId = kApiUserId, .deviceKey = u"dev-1"_s, .keys = std::nullopt});
    }
    runTask(m_api->setToken(kApiToken, kApiUserId, u"dev-1"_s));
}

// Each row states two separate expectations: whether the credential headers go along, and whether
// the body is sealed. In these rows a body is sealed only if it is a JSON object and the path also
// carries credentials; a list, a form or an empty body gets the headers alone.
void TestApiService::credentialsAndSealing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<HttpBody>("body");
    QTest::addColumn<bool>("credentials");
    QTest::addColumn<bool>("sealed");

    const QJsonObject object{{u"account"_s, u"li.lei"_s}, {u"n"_s, 3}};
    QTest::newRow("token sign-in: no credentials, plain")
        << u"user/loginWithToken"_s << HttpBody(QJsonValue(object)) << false << false;
    QTest::newRow("password sign-in: no credentials, plain")
        << u"user/login"_s << HttpBody(QJsonValue(object)) << false << false;
    QTest::newRow("captcha: no credentials, plain")
        << u"user/sendCaptcha"_s << HttpBody(QJsonValue(object)) << false << false;
    QTest::newRow("sign-out: credentials, sealed") << u"user/logout"_s << HttpBody(QJsonValue(object)) << true << true;
    // An array has credentials but is not sealed: only the object forms are.
    QTest::newRow("list body: credentials, plain")
        << u"message/batch"_s << HttpBody(QJsonValue(QJsonArray{1, 2})) << true << false;
    MultipartForm form;
    form.fields.append({u"ticket"_s, u"t-1"_s});
    form.files.append({.name = u"file"_s, .fileName = u"a.txt"_s, .mimeType = u"text/plain"_s, .bytes = "hello"_ba});
    QTest::newRow("multipart: credentials, never sealed") << u"file/upload"_s << HttpBody(form) << true << false;
    QTest::newRow("no body: credentials") << u"user/deviceList"_s << HttpBody() << true << false;
    // Keys in the caller's order, null kept: what a sorted object would lose.
    const OrderedJsonObject ordered{{u"zeta"_s, 1}, {u"alpha"_s, QJsonValue::Null}, {u"mid"_s, u"引号\""_s}};
    // The same ordered body appears twice, once sealed and once plain, so the key order is checked
    // on both ways out.
    QTest::newRow("ordered body: credentials, sealed in order")
        << u"message/loadList"_s << HttpBody(ordered) << true << true;
    QTest::newRow("ordered body on a sign-in path: plain, in order")
        << u"user/login"_s << HttpBody(ordered) << false << false;
}

// Signs in for all rows, also the sign-in paths. A token is therefore available, and its absence
// from those requests shows that the client held it back, not that it had none.
void TestApiService::credentialsAndSealing()
{
    QFETCH(QString, path);
    QFETCH(HttpBody, body);
    QFETCH(bool, credentials);
    QFETCH(bool, sealed);
    signIn();
    m_server->on(u"POST"_s, path, ok());

    runTask(m_api->post(path, body));

    // Exactly one request: a retry or a token refresh hidden behind the call would show up here.
    QCOMPARE(m_server->requests().size(), 1);
    const FakeRequest &request = m_server->requests().first();
    QCOMPARE(request.hasHeader("Authorization"), credentials);
    QCOMPARE(request.hasHeader("token"), credentials);
    QCOMPARE(request.hasHeader("userId"), credentials);
    if (credentials) {
        QCOMPARE(request.header("Authorization"), u"Bearer "_s + kApiToken);
        QCOMPARE(request.header("token"), kApiToken);
        QCOMPARE(request.header("userId"), kApiUserId);
    }
    QCOMPARE(request.hasHeader("X-Encrypted"), sealed);
    if (sealed) QVERIFY2(request.decryptedBody.has_value(), qPrintable(request.decryptError));
    // Compared as text, because QJsonObject sorts its keys and would hide a changed order: zeta,
    // alpha, mid would come back as alpha, mid, zeta on both sides and still match. value_or()
    // picks the opened text for the sealed row and the raw body for the plain one.
    if (const auto *ordered = std::get_if<OrderedJsonObject>(&body)) {
        QCOMPARE(request.decryptedBody.value_or(request.body), ordered->toJsonText());
        QCOMPARE(request.header("Content-Type"), u"application/json; charset=utf-8"_s);
    } else if (sealed) {
        QVERIFY2(request.decryptedBody.has_value(), qPrintable(request.decryptError));
        QCOMPARE(request.json(), std::get<QJsonValue>(body));
    } else if (const auto *json = std::get_if<QJsonValue>(&body)) {
        QCOMPARE(request.json(), *json);
    } else if (std::holds_alternative<MultipartForm>(body)) {
        // Only the start is compared, since the boundary that follows is not known here.
        QVERIFY(request.header("Content-Type").startsWith(u"multipart/form-data"_s));
        QVERIFY(request.body.contains("hello"));
    }
}

// An absolute URL to a server other than the configured one must be treated as foreign, even while
// signed in with keys. Both ways out are tried, a POST and a download, since each could attach the
// headers on its own.
void TestApiService::otherServersGetNothing()
{
    signIn();
    FakeBrevantServer other;
    QVERIFY(other.start());
    other.on(u"POST"_s, u"/upload"_s, FakeResponse::json(QJsonObject{{u"done"_s, true}}));
    other.on(u"GET"_s, u"/files/a.png"_s, FakeResponse{.body = "png"});

    const QJsonObject body{{u"k"_s, u"v"_s}};
    runTask(m_api->post(other.url(u"/upload"_s).toString(), QJsonValue(body)));
    QTemporaryDir dir;
    runTask(m_api->downloadFile(other.url(u"/files/a.png"_s).toString(), dir.filePath(u"a.png"_s)));

    // The count guards the loop below, which would pass without checking anything if no request
    // had arrived.
    QCOMPARE(other.requests().size(), 2);
    for (const FakeRequest &request : other.requests()) {
        QVERIFY2(!request.hasHeader("Authorization") && !request.hasHeader("token") && !request.hasHeader("userId"),
                 qPrintable(request.path));
        QVERIFY(!request.hasHeader("X-Encrypted"));
    }
    // The POST was made first, so it is the first entry. Its body arrives as plain JSON because
    // the other server has no keys to open it with.
    QCOMPARE(other.requests().first().json(), QJsonValue(body));
}

// Uses user/logout, a path whose object body is sealed in credentialsAndSealing(). The only
// difference here is that no keys were set, so the token must still be sent and the body must fall
// back to plain JSON.
void TestApiService::withoutKeysBodiesStayPlain()
{
    signIn(false);
    m_server->on(u"POST"_s, u"user/logout"_s, ok());
    const QJsonObject body{{u"deviceInfo"_s, QJsonObject{{u"key"_s, u"dev-1"_s}}}};
    runTask(m_api->post(u"user/logout"_s, QJsonValue(body)));
    const FakeRequest &request = m_server->requests().first();
    QCOMPARE(request.header("token"), kApiToken);
    QVERIFY(!request.hasHeader("X-Encrypted"));
    QCOMPARE(request.json(), QJsonValue(body));
}

// The limit is inclusive and the same in both directions. With the clock pinned at 09:00:00.000, a
// reply stamped 08:55:00.000 or 09:05:00.000 is opened, while 08:54:59.999 and 09:05:00.001 are
// not.
void TestApiService::sealedRepliesAreOpened_data()
{
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<bool>("opened");

    QTest::newRow("sealed by the server") << u"none"_s << true;
    QTest::newRow("signed with another key") << u"signature"_s << false;
    QTest::newRow("300 000 ms old passes") << u"old-limit"_s << true;
    QTest::newRow("300 000 ms ahead passes") << u"ahead-limit"_s << true;
    QTest::newRow("300 001 ms old") << u"old"_s << false;
    QTest::newRow("300 001 ms ahead") << u"ahead"_s << false;
}

void TestApiService::sealedRepliesAreOpened()
{
    QFETCH(QString, tamper);
    QFETCH(bool, opened);
    // The client reads the same pinned clock when it opens the reply: the ages are exact.
    ScopedClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc()));
    signIn();
    const QJsonObject payload{{u"objectId"_s, u"c1"_s}, {u"name"_s, u"项目组"_s}};
    // The handler seals the reply by hand, which lets a row spoil one thing at a time. It captures
    // locals by reference, which holds because the only request is answered before this function
    // returns.
    m_server->on(u"POST"_s, u"conversation/get"_s, [&](const FakeRequest &) {
        // A copy, so that swapping the HMAC key below does not touch the keys shared with the
        // session, which the server still needs to open the request.
        auto keys = m_keys;
        qint64 sentAt = now().toMSecsSinceEpoch();
        // Only the signing key changes. The AES key stays right and the timestamp is current, so
        // nothing but the signature check can turn this reply down.
        if (tamper == "signature"_L1) keys.hmacKey = ServerCrypto::randomBytes(32);
        if (tamper == "old-limit"_L1) sentAt -= 300'000;
        if (tamper == "ahead-limit"_L1) sentAt += 300'000;
        if (tamper == "old"_L1) sentAt -= 300'001;
        if (tamper == "ahead"_L1) sentAt += 300'001;
        // code and message stay readable outside the sealed part, and the sealed fields are merged
        // in next to them. That is why both can be checked for all rows, opened or not.
        QJsonObject reply{{u"code"_s, 200}, {u"message"_s, u"成功"_s}};
        const QJsonObject sealed = ServerCrypto::seal(JsonText::compact(payload), keys, sentAt);
        for (auto it = sealed.begin(); it != sealed.end(); ++it)
            reply.insert(it.key(), it.value());
        FakeResponse response = FakeResponse::json(reply);
        // The reply is already sealed at this point, so the server must pass it on as it is.
        response.encrypt = false;
        return response;
    });

    LogCapture log;
    const HttpResponse response = runTask(m_api->post(u"conversation/get"_s, QJsonValue(QJsonObject{{u"id"_s, 1}})));
    const QJsonObject body = response.data.toObject();
    QCOMPARE(body.value(u"code"_s).toInt(), 200);
    QCOMPARE(body.value(u"message"_s).toString(), u"成功"_s);
    if (opened) {
        // Compares the whole object, so it also shows that the signature and timestamp fields are
        // gone once the reply is opened and only data remains in their place.
        QCOMPARE(body, (QJsonObject{{u"code"_s, 200}, {u"message"_s, u"成功"_s}, {u"data"_s, payload}}));
    } else {
        // Reaches the caller as the server sent it.
        QVERIFY(body.value(u"data"_s).isString());
        // A reply that cannot be opened is not an error for the caller: runTask() above returned
        // normally. The sealed fields stay in the body and the log line is the only notice.
        QVERIFY(body.contains(u"signature"_s) && body.contains(u"timestamp"_s));
        QVERIFY(log.contains(u"ApiService: decryption returned null, keeping original data"_s));
    }
}

// Passes no options, so the default number of retries applies: three attempts in all, with waits
// of one and then two retryWaitStep between them.
void TestApiService::retriesOnConnectionErrors()
{
    signIn();
    m_server->on(u"POST"_s, u"message/send"_s, FakeResponse{.dropConnection = true});
    const QJsonObject body{{u"text"_s, u"hi"_s}};

    const auto failure = failureOf(m_api->post(u"message/send"_s, QJsonValue(body)));
    QVERIFY(failure);
    QCOMPARE(failure->kind(), HttpError::Kind::connectionError);

    // Counted on the wire: one attempt is one request, never a quiet second one.
    const auto attempts = m_server->requestsTo(u"message/send"_s);
    QCOMPARE(attempts.size(), 3);
    // With a step of 250 ms the first gap must be at least 225 and below 500 ms, the second at
    // least 450 and below 750 ms. The ranges do not overlap, so a constant wait instead of a
    // growing one would fail.
    const qint64 step = fastTimings().retryWaitStep.count();
    const qint64 firstGap = attempts[1].receivedAtMs - attempts[0].receivedAtMs;
    const qint64 secondGap = attempts[2].receivedAtMs - attempts[1].receivedAtMs;
    // Timers may fire a little early (coarse timers allow 5 %) and late under load.
    QVERIFY2(firstGap >= step * 9 / 10 && firstGap < 2 * step, qPrintable(QString::number(firstGap)));
    QVERIFY2(secondGap >= 2 * step * 9 / 10 && secondGap < 3 * step, qPrintable(QString::number(secondGap)));

    // Each attempt is sealed anew (another nonce, a later timestamp) around the same body.
    for (const FakeRequest &attempt : attempts)
        QCOMPARE(attempt.json(), QJsonValue(body));
    // Reads the raw body, not the opened one, because the timestamp travels outside the sealed
    // content, as a string. A missing field reads as 0 on both attempts, and a difference of 0
    // fails the check below.
    const auto timestampOf = [](const FakeRequest &request) {
        return QJsonDocument::fromJson(request.body).object().value(u"timestamp"_s).toString().toLongLong();
    };
    // The two waits add up to three steps, 750 ms, less the same ten percent: at least 675 ms must
    // lie between the stamps. Resending the first sealed body would give 0.
    QVERIFY(timestampOf(attempts[2]) - timestampOf(attempts[0]) >= 3 * step * 9 / 10);
}

// attempts counts the first try as well, so one allowed retry means two requests. The two HTTP
// status rows allow two retries and still expect one request: a reply from the server, even an
// error, ends the call.
void TestApiService::retryableKinds_data()
{
    QTest::addColumn<FakeResponse>("response");
    QTest::addColumn<int>("maxRetries");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<HttpError::Kind>("kind");

    QTest::newRow("dropped, no retries") << FakeResponse{.dropConnection = true} << 0 << 1
                                         << HttpError::Kind::connectionError;
    QTest::newRow("stalled reply is a receive timeout, retried")
        << FakeResponse{.stall = true} << 1 << 2 << HttpError::Kind::receiveTimeout;
    QTest::newRow("HTTP 500 is never retried")
        << FakeResponse::json(QJsonObject{{u"code"_s, 500}}, 500) << 2 << 1 << HttpError::Kind::badResponse;
    QTest::newRow("HTTP 404 is never retried")
        << FakeResponse::json(QJsonObject{}, 404) << 2 << 1 << HttpError::Kind::badResponse;
}

void TestApiService::retryableKinds()
{
    QFETCH(FakeResponse, response);
    QFETCH(int, maxRetries);
    QFETCH(int, attempts);
    QFETCH(HttpError::Kind, kind);

    signIn();
    m_server->on(u"POST"_s, u"contact/list"_s, response);
    PostOptions options;
    options.maxRetries = maxRetries;
    // Overrides the 2 s from fastTimings(). The stalled row waits out this limit twice, which
    // costs about 0.6 s instead of 4 s.
    options.receiveTimeout = 300ms;
    const auto failure = failureOf(m_api->post(u"contact/list"_s, QJsonValue(QJsonObject{}), options));
    QVERIFY(failure);
    QCOMPARE(failure->kind(), kind);
    QCOMPARE(m_server->requestsTo(u"contact/list"_s).size(), attempts);
    // Only a bad response has a status to compare; a dropped or stalled connection never delivered
    // one.
    if (kind == HttpError::Kind::badResponse) QCOMPARE(failure->statusCode(), response.status);
}

void TestApiService::connectTimeoutIsNotRetried()
{
    BlackholeListener blackhole;
    QVERIFY(blackhole.isReady());
    // A service of its own, because the wait before a retry has to be far longer than the connect
    // limit for the time check to tell the two outcomes apart.
    ApiService api(*m_storage, m_secure, *m_encryption,
                   {.connectTimeout = 300ms, .receiveTimeout = 2s, .retryWaitStep = 5s});
    QVERIFY(api.updateHost(u"127.0.0.1:%1"_s.arg(blackhole.port()), false));

    QElapsedTimer elapsed;
    elapsed.start();
    // Uses the default retries, the same setting that gives three attempts in
    // retriesOnConnectionErrors(). Here the kind of failure alone has to stop them. One attempt
    // ends after about 300 ms, while a second could not start before 5.3 s, so the 3 s bound lies
    // well between.
    const auto failure = failureOf(api.post(u"user/profile"_s, QJsonValue(QJsonObject{})));
    QVERIFY(failure);
    QCOMPARE(failure->kind(), HttpError::Kind::connectionTimeout);
    // A retry would have waited 5 s first.
    QVERIFY2(elapsed.elapsed() < 3000, qPrintable(QString::number(elapsed.elapsed())));
}

// Without a refresh token there is nothing to try after a 401, so the caller gets the error as it
// came. The credentials stay: a 401 alone does not sign the user out, unlike the refused refresh
// in failedRefreshClearsCredentials().
void TestApiService::unauthorizedWithoutRefreshToken()
{
    signIn();
    m_server->on(u"POST"_s, u"user/profile"_s, FakeResponse::json(QJsonObject{{u"code"_s, 401}}, 401));
    // signIn() has already used the store. Clearing the record leaves only what the request itself
    // does.
    m_secure->operations.clear();

    const auto failure = failureOf(m_api->post(u"user/profile"_s, QJsonValue(QJsonObject{})));
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 401);
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY(m_server->requestsTo(u"user/refresh"_s).isEmpty());
    // The exact list matters: one look for a refresh token, and no write or removal after it.
    QCOMPARE(m_secure->operations, QStringList{u"read:refresh_token"_s});
    QCOMPARE(m_api->token(), kApiToken);
    QCOMPARE(m_secure->entries.value(u"auth_token"_s), kApiToken);
}

// Follows the full recovery: the first request gets a 401, the stored refresh token is traded for
// new credentials, these are saved, and the original request is sent again. The caller sees only
// the second reply.
void TestApiService::unauthorizedWithRefreshToken()
{
    signIn();
    // Planted straight in the store, since signIn() sets no refresh token.
    m_secure->entries.insert(u"refresh_token"_s, u"refresh-1"_s);
    const QString newToken = u"tok-new"_s;
    // The session for the new token must exist before the call, or the server could not open the
    // repeated request. It has the same keys as the old one, because the refresh reply brings a
    // new token but no new keys.
    m_server->addSession({.token = newToken, .userId = kApiUserId, .deviceKey = u"dev-2"_s, .keys = m_keys});
    m_server->on(u"POST"_s, u"user/refresh"_s,
                 ok(QJsonObject{{u"token"_s, newToken},
                                {u"objectId"_s, kApiUserId},
                                {u"key"_s, u"dev-2"_s},
                                {u"refresh_token"_s, u"refresh-2"_s}}));
    int profileCalls = 0;
    m_server->on(u"POST"_s, u"user/profile"_s, [&](const FakeRequest &request) {
        ++profileCalls;
        // Answers by token and not by call count, so the second call succeeds only if it really
        // carries the new token.
        if (request.header("token") != newToken) return FakeResponse::json(QJsonObject{{u"code"_s, 401}}, 401);
        return ok(QJsonObject{{u"nickname"_s, u"李雷"_s}});
    });

    const QJsonObject body{{u"userId"_s, kApiUserId}};
    const HttpResponse response = runTask(m_api->post(u"user/profile"_s, QJsonValue(body)));

    QCOMPARE(response.data.toObject().value(u"data"_s).toObject().value(u"nickname"_s).toString(), u"李雷"_s);
    QCOMPARE(profileCalls, 2);
    const auto refreshes = m_server->requestsTo(u"user/refresh"_s);
    QCOMPARE(refreshes.size(), 1);
    // The refresh request holds just the old refresh token.
    QCOMPARE(refreshes.first().json(), QJsonValue(QJsonObject{{u"refresh_token"_s, u"refresh-1"_s}}));
    // The repeated request is sealed once: the server opens it straight to the plain body.
    const FakeRequest repeated = m_server->requestsTo(u"user/profile"_s).last();
    QVERIFY2(repeated.decryptedBody.has_value(), qPrintable(repeated.decryptError));
    QCOMPARE(repeated.json(), QJsonValue(body));
    QCOMPARE(repeated.header("Authorization"), u"Bearer "_s + newToken);
    QCOMPARE(m_api->token(), newToken);
    // The reply's refresh token replaces the used one, and its key field becomes the stored device
    // id. Keeping refresh-1 would make the next refresh send a token that has already been traded
    // in.
    QCOMPARE(m_secure->entries.value(u"refresh_token"_s), u"refresh-2"_s);
    QCOMPARE(m_storage->getString(u"device_id"_s), std::optional<QString>(u"dev-2"_s));
}

// The refresh succeeds but the endpoint answers 401 regardless of the token. The expected traffic
// is profile, refresh, profile, then stop: the repeated request must not start a second refresh,
// or the two would alternate without end.
void TestApiService::unauthorizedAgainAfterRefreshDoesNotLoop()
{
    signIn();
    m_secure->entries.insert(u"refresh_token"_s, u"refresh-1"_s);
    m_server->on(u"POST"_s, u"user/refresh"_s,
                 ok(QJsonObject{{u"token"_s, u"tok-2"_s},
                                {u"objectId"_s, kApiUserId},
                                {u"key"_s, u"dev-1"_s},
                                {u"refresh_token"_s, u"refresh-2"_s}}));
    m_server->on(u"POST"_s, u"user/profile"_s, FakeResponse::json(QJsonObject{{u"code"_s, 401}}, 401));

    LogCapture log;
    const auto failure = failureOf(m_api->post(u"user/profile"_s, QJsonValue(QJsonObject{})));
    QVERIFY(failure);
    // The caller gets the 401 of the repeated request, not some error about the refresh.
    QCOMPARE(failure->statusCode(), 401);
    QCOMPARE(m_server->requestsTo(u"user/refresh"_s).size(), 1);
    QCOMPARE(m_server->requestsTo(u"user/profile"_s).size(), 2);
    QVERIFY(log.contains(u"Request retry after token refresh failed"_s));
}

void TestApiService::failedRefreshClearsCredentials()
{
    signIn();
    m_secure->entries.insert(u"refresh_token"_s, u"refresh-1"_s);
    // The refresh itself is refused: it must not try to refresh itself.
    m_server->on(u"POST"_s, u"user/refresh"_s, FakeResponse::json(QJsonObject{{u"code"_s, 401}}, 401));
    m_server->on(u"POST"_s, u"user/profile"_s, FakeResponse::json(QJsonObject{{u"code"_s, 401}}, 401));

    LogCapture log;
    const auto failure = failureOf(m_api->post(u"user/profile"_s, QJsonValue(QJsonObject{})));
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 401);
    // The endpoint answers 401 like any other, so one request shows that the refresh path is left
    // out of the recovery.
    QCOMPARE(m_server->requestsTo(u"user/refresh"_s).size(), 1);
    QVERIFY(log.contains(u"Token refresh failed with error: "_s));
    // A refused refresh clears the credentials in all three places: the service's memory, the
    // secure store and the preferences. Leaving one behind could bring the old session back at the
    // next loadToken().
    QCOMPARE(m_api->token(), QString());
    QVERIFY(!m_secure->entries.contains(u"auth_token"_s));
    QVERIFY(!m_secure->entries.contains(u"refresh_token"_s));
    QVERIFY(!m_storage->getString(u"user_id"_s));
}

void TestApiService::ping_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("reachable");

    // Any body will do: the 204 row has none and still counts as reachable, while the 404 row
    // shows that an answer alone is not enough.
    QTest::newRow("200") << u"ok"_s << true;
    QTest::newRow("204") << u"no content"_s << true;
    QTest::newRow("404") << u"missing"_s << false;
    QTest::newRow("stalled") << u"stall"_s << false;
    QTest::newRow("refused") << u"refused"_s << false;
    QTest::newRow("empty host") << u"empty"_s << false;
}

// Signed in on purpose, so the check for missing headers at the end means something. ping() takes
// the host as an argument and reports failure as an empty optional, which is why it runs under
// runTask() and not failureOf().
void TestApiService::ping()
{
    QFETCH(QString, scenario);
    QFETCH(bool, reachable);
    signIn();
    FakeResponse response = FakeResponse::json(QJsonObject{{u"code"_s, 200}});
    if (scenario == "no content"_L1) response = FakeResponse{.status = 204};
    if (scenario == "stall"_L1) response = FakeResponse{.stall = true};
    // For the missing row the route is left unregistered, so the server has no answer set for it.
    if (scenario != "missing"_L1) m_server->on(u"GET"_s, u"debug/ping"_s, response);

    QString host = m_server->host();
    if (scenario == "refused"_L1) host = u"127.0.0.1:%1"_s.arg(FakeBrevantServer::refusedPort());
    if (scenario == "empty"_L1) host.clear();

    const auto milliseconds = runTask(m_api->ping(host, false));
    QCOMPARE(milliseconds.has_value(), reachable);
    // The bound is generous, as it only has to catch a value that is not a plausible time in
    // milliseconds. The stalled row never gets here: pingReceiveTimeout ends it after 300 ms.
    if (reachable) QVERIFY(*milliseconds >= 0 && *milliseconds < 2000);
    // The rows where nothing reaches this server pass the loop without a check. The route
    // debug/ping is seen here with its full path.
    for (const FakeRequest &request : m_server->requests()) {
        QCOMPARE(request.path, u"/im/v1/debug/ping"_s);
        QVERIFY2(!request.hasHeader("token") && !request.hasHeader("Authorization"), "a probe carries no credentials");
    }
}

void TestApiService::credentialsAreStored()
{
    // Called directly instead of through signIn(), so no keys are set and the secure store holds
    // only what the token calls put there. The isEmpty() check further down relies on that.
    runTask(m_api->setToken(kApiToken, kApiUserId, u"dev-9"_s));
    QCOMPARE(m_secure->entries.value(u"auth_token"_s), kApiToken);
    QCOMPARE(m_storage->getString(u"user_id"_s), std::optional<QString>(kApiUserId));
    QCOMPARE(m_storage->getString(u"device_id"_s), std::optional<QString>(u"dev-9"_s));
    // Goes through all keys, not just the expected ones, so a token saved under another name or
    // inside a longer value is found too.
    for (const QString &key : m_storage->getKeys())
        QVERIFY2(!m_storage->getString(key).value_or(QString()).contains(kApiToken), "no token in the preferences");

    // A second service over the same stores plays the part of a restart: it knows nothing until
    // loadToken() reads the values back.
    ApiService restarted(*m_storage, m_secure, *m_encryption);
    runTask(restarted.loadToken());
    QCOMPARE(restarted.token(), kApiToken);
    QCOMPARE(restarted.userId(), kApiUserId);

    // Added by hand so that clearToken() has a refresh token to remove as well; forgetting it
    // would leave the store not empty.
    m_secure->entries.insert(u"refresh_token"_s, u"r"_s);
    runTask(restarted.clearToken());
    QCOMPARE(restarted.token(), QString());
    QVERIFY(m_secure->entries.isEmpty());
    QVERIFY(!m_storage->getString(u"user_id"_s) && !m_storage->getString(u"device_id"_s));
    // The server address was saved by updateHost() in init() and must outlive a sign-out, since it
    // does not belong to the user.
    QCOMPARE(m_storage->getString(u"serverHost"_s), std::optional<QString>(m_server->host()));
}

void TestApiService::downloadFile()
{
    signIn();
    const QByteArray content(200'000, 'z');
    m_server->on(u"GET"_s, u"file/upload/big.bin"_s, FakeResponse{.body = content});
    // The 404 comes with a JSON body, so a client that wrote the reply to disk before looking at
    // the status would leave a file behind.
    m_server->on(u"GET"_s, u"file/upload/gone.bin"_s, FakeResponse::json(QJsonObject{}, 404));
    QTemporaryDir dir;

    const QString saved = dir.filePath(u"big.bin"_s);
    // parseFileURL() takes the path with or without a leading slash: /upload/big.bin here and
    // upload/gone.bin below both end up under file/.
    runTask(m_api->downloadFile(m_api->parseFileURL(u"/upload/big.bin"_s), saved));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
    // Files on the configured server do get the token, the counterpart to the download in
    // otherServersGetNothing().
    QCOMPARE(m_server->requests().first().header("token"), kApiToken);

    const QString missing = dir.filePath(u"gone.bin"_s);
    const auto failure = failureOf(m_api->downloadFile(m_api->parseFileURL(u"upload/gone.bin"_s), missing));
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 404);
    QVERIFY2(!QFile::exists(missing), "a failed download leaves no partial file");
}

void TestApiService::logsCarryNoCredentials()
{
    // Started before signIn(), so that lines written while keys and token are being set are
    // covered too.
    LogCapture log;
    signIn();
    m_secure->entries.insert(u"refresh_token"_s, u"refresh-secret-1"_s);
    m_server->on(u"POST"_s, u"user/refresh"_s, FakeResponse::json(QJsonObject{{u"code"_s, 500}}, 500));
    m_server->on(u"POST"_s, u"user/profile"_s, FakeResponse::json(QJsonObject{{u"code"_s, 401}}, 401));
    m_server->on(u"POST"_s, u"user/bad"_s, FakeResponse{.dropConnection = true});
    // Three ways to fail, each with its own logging: a 401 followed by a failing refresh, a
    // dropped connection with its retries, and a refused ping. The errors themselves do not matter
    // here and are ignored.
    failureOf(m_api->post(u"user/profile"_s, QJsonValue(QJsonObject{})));
    failureOf(m_api->post(u"user/bad"_s, QJsonValue(QJsonObject{})));
    runTask(m_api->ping(u"127.0.0.1:%1"_s.arg(FakeBrevantServer::refusedPort()), false));

    // Without this an empty log would pass the search below and prove nothing.
    QVERIFY(!log.lines().isEmpty());
    // The keys are searched for in base64, the form in which signIn() passed them to the client.
    for (const QString &secret : {kApiToken, u"refresh-secret-1"_s, base64(m_keys.aesKey), base64(m_keys.hmacKey)})
        QVERIFY2(!log.joined().contains(secret), qPrintable(log.joined()));
}

void TestApiService::redirectsElsewhereCarryNoCredentials_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("methodThere"); // empty: not followed

    for (const int status : {302, 307, 308}) {
        const QByteArray code = QByteArray::number(status);
        QTest::newRow(code + " GET") << u"get"_s << status << u"GET"_s;
        QTest::newRow(code + " download") << u"download"_s << status << u"GET"_s;
    }
    // A 302 turns a POST into a bodiless GET; 307 and 308 would carry the body along, so they stop.
    QTest::newRow("302 POST becomes GET") << u"post"_s << 302 << u"GET"_s;
    QTest::newRow("307 POST is refused") << u"post"_s << 307 << QString();
    QTest::newRow("308 POST is refused") << u"post"_s << 308 << QString();
}

void TestApiService::redirectsElsewhereCarryNoCredentials()
{
    QFETCH(QString, call);
    QFETCH(int, status);
    QFETCH(QString, methodThere);
    signIn();
    FakeBrevantServer other;
    QVERIFY(other.start());
    // An absolute target, so following it means leaving the configured server.
    const QByteArray landing = other.url(u"/landing"_s).toEncoded();
    // Both methods are registered on both servers. If the client kept a POST where a GET is due,
    // the request would still be answered and the method check below would name the mistake.
    for (const QString &method : {u"GET"_s, u"POST"_s}) {
        m_server->on(method, u"file/moved.bin"_s, FakeResponse{.status = status, .headers = {{"Location", landing}}});
        other.on(method, u"/landing"_s, FakeResponse{.body = "landed"});
    }
    QTemporaryDir dir;
    const QString saved = dir.filePath(u"moved.bin"_s);

    std::optional<HttpError> failure;
    if (call == u"get")
        failure = failureOf(m_api->get(u"file/moved.bin"_s));
    else if (call == u"post")
        failure = failureOf(m_api->post(u"file/moved.bin"_s, QJsonValue(QJsonObject{{u"secret"_s, u"body"_s}})));
    else
        failure = failureOf(m_api->downloadFile(m_api->parseFileURL(u"moved.bin"_s), saved));

    // The configured server got the credentials, and nothing else did.
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().first().header("token"), kApiToken);
    // A redirect that is not followed ends as an HttpError, and a followed one ends normally. An
    // empty methodThere therefore means two things at once: a failure, and no request at the other
    // server.
    QCOMPARE(failure.has_value(), methodThere.isEmpty());
    QCOMPARE(other.requests().size(), methodThere.isEmpty() ? 0 : 1);
    for (const FakeRequest &request : other.requests()) {
        QCOMPARE(request.method, methodThere);
        for (const QByteArrayView header : {"Authorization", "token", "userId", "X-Encrypted"})
            QVERIFY2(!request.hasHeader(header), header.data());
        // The body holds a recognisable value, and none of it may reach the other server, not even
        // in sealed form.
        QVERIFY2(request.body.isEmpty(), request.body.constData());
    }
    if (call == u"download" && !failure) {
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), "landed"_ba);
    }
}

// Inside the configured server the rules differ from redirectsElsewhereCarryNoCredentials(): a 307
// or 308 POST is followed with its method and body, since they stay with the server they were
// meant for.
void TestApiService::redirectsWithinTheServerKeepWorking_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("methodThere");

    QTest::newRow("302 GET") << u"get"_s << 302 << u"GET"_s;
    QTest::newRow("301 download") << u"download"_s << 301 << u"GET"_s;
    QTest::newRow("307 POST keeps its sealed body") << u"post"_s << 307 << u"POST"_s;
    QTest::newRow("308 POST keeps its sealed body") << u"post"_s << 308 << u"POST"_s;
}

void TestApiService::redirectsWithinTheServerKeepWorking()
{
    QFETCH(QString, call);
    QFETCH(int, status);
    QFETCH(QString, methodThere);
    signIn();
    const QJsonObject body{{u"text"_s, u"你好"_s}};
    const QJsonObject payload{{u"id"_s, 7}};
    for (const QString &method : {u"GET"_s, u"POST"_s}) {
        // A relative target, as servers usually send.
        m_server->on(method, u"old/path"_s,
                     FakeResponse{.status = status, .headers = {{"Location", "/im/v1/new/path"}}});
        // Registered for both methods, so a POST that turned into a GET would land here and be
        // caught by the method check.
        m_server->on(method, u"new/path"_s, ok(payload));
    }
    QTemporaryDir dir;
    const QString saved = dir.filePath(u"new.json"_s);

    HttpResponse response;
    if (call == u"get")
        response = runTask(m_api->get(u"old/path"_s));
    else if (call == u"post")
        response = runTask(m_api->post(u"old/path"_s, QJsonValue(body)));
    else
        runTask(m_api->downloadFile(m_api->baseUrl() + u"old/path"_s, saved));

    // Looks only at the second hop. The credentials must be there again, as the request has not
    // left the server.
    const auto arrived = m_server->requestsTo(u"new/path"_s);
    QCOMPARE(arrived.size(), 1);
    const FakeRequest &request = arrived.first();
    QCOMPARE(request.method, methodThere);
    QCOMPARE(request.header("token"), kApiToken);
    QCOMPARE(request.header("Authorization"), u"Bearer "_s + kApiToken);
    if (call == u"post") {
        // Sealed once, for this hop: the server opens it straight to the plain body.
        QVERIFY2(request.decryptedBody.has_value(), qPrintable(request.decryptError));
        QCOMPARE(request.json(), QJsonValue(body));
    }
    if (call == u"download") {
        QVERIFY(QFile::exists(saved));
    } else {
        QCOMPARE(response.data.toObject().value(u"data"_s), QJsonValue(payload));
    }
}

// The connect limit must count only the time spent connecting. Six replies held back for 1500 ms
// block the connections, so the seventh request sits in the queue about three times the 500 ms
// limit and must still succeed.
void TestApiService::aQueuedRequestIsNotAConnectTimeout()
{
    // Qt opens six connections per host; the seventh request waits for one of them.
    // The seventh waits three times the connect limit: margin for a loaded machine.
    ApiService api(*m_storage, m_secure, *m_encryption, {.connectTimeout = 500ms, .receiveTimeout = 10s});
    QVERIFY(api.updateHost(m_server->host(), false));
    FakeResponse slow = ok();
    slow.delay = 1500ms;
    m_server->on(u"GET"_s, u"slow"_s, slow);
    m_server->on(u"GET"_s, u"quick"_s, ok());

    // A QCoro task starts running when it is created, so the six requests go out without being
    // awaited. The vector keeps their handles until they are finished below.
    std::vector<QCoro::Task<HttpResponse>> slowOnes;
    for (int i = 0; i < 6; ++i)
        slowOnes.push_back(api.get(u"slow"_s, {}, 0));
    // Waits until all six have arrived; otherwise the next request could get a connection of its
    // own and never queue.
    QTRY_COMPARE(m_server->requestsTo(u"slow"_s).size(), 6);

    const auto failure = failureOf(api.get(u"quick"_s, {}, 0));
    QVERIFY2(!failure, failure ? failure->what() : "");
    QCOMPARE(m_server->requestsTo(u"quick"_s).size(), 1);
    // Lets the slow requests finish while api still exists, since it is a local and goes away at
    // the end of the function.
    for (auto &task : slowOnes)
        runTask(std::move(task));
}

void TestApiService::oneAttemptPutsAPostOnTheWireOnce()
{
    signIn();
    m_server->on(u"GET"_s, u"warm"_s, ok());
    m_server->on(u"POST"_s, u"message/send"_s, FakeResponse{.dropConnection = true});
    // A kept-alive connection: the case where Qt resends by itself.
    runTask(m_api->get(u"warm"_s));

    PostOptions once;
    // No retries from the client, so any second request on the wire would have to come from the
    // network layer underneath.
    once.maxRetries = 0;
    const auto failure = failureOf(m_api->post(u"message/send"_s, QJsonValue(QJsonObject{{u"n"_s, 1}}), once));
    QVERIFY(failure);
    QCOMPARE(failure->kind(), HttpError::Kind::connectionError);
    // Give a quiet resend the time to arrive.
    QTest::qWait(200);
    QCOMPARE(m_server->requestsTo(u"message/send"_s).size(), 1);
}

void TestApiService::getSendsQueryParameters_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QueryItems>("parameters");
    QTest::addColumn<QueryItems>("expected");

    using Items = QueryItems;
    QTest::newRow("plain") << u"contact/search"_s << Items{{u"page"_s, u"2"_s}, {u"size"_s, u"20"_s}}
                           << Items{{u"page"_s, u"2"_s}, {u"size"_s, u"20"_s}};
    QTest::newRow("reserved characters and Chinese arrive as given")
        << u"contact/search"_s << Items{{u"q"_s, u"张 三&x=1+1/?#%"_s}} << Items{{u"q"_s, u"张 三&x=1+1/?#%"_s}};
    // The query already in the path comes first and the added items follow; a client that replaced
    // it would lose kind=friend.
    QTest::newRow("added to a query the path already has")
        << u"contact/search?kind=friend"_s << Items{{u"q"_s, u"li"_s}}
        << Items{{u"kind"_s, u"friend"_s}, {u"q"_s, u"li"_s}};
}

void TestApiService::getSendsQueryParameters()
{
    QFETCH(QString, path);
    QFETCH(QueryItems, parameters);
    QFETCH(QueryItems, expected);
    signIn();
    m_server->on(u"GET"_s, u"contact/search"_s, ok());

    QUrlQuery query;
    // QUrlQuery leaves a plus sign as it is, though servers read it as a space. The client has to
    // send it as %2B: the value x=1+1 would otherwise arrive as x=1 1.
    for (const auto &[key, value] : parameters)
        query.addQueryItem(key, value);
    runTask(m_api->get(path, query));

    QCOMPARE(m_server->requests().size(), 1);
    const FakeRequest &request = m_server->requests().first();
    QCOMPARE(request.header("token"), kApiToken);
    // Read the way servers read a query: "+" is a space, then percent-decoding.
    QueryItems received;
    // An ampersand inside a value must arrive encoded, or this split would make an extra item of
    // it. section(u'=', 1) takes everything after the first equals sign, so later ones stay in the
    // value.
    for (const QString &item : request.query.query(QUrl::FullyEncoded).split(u'&')) {
        // The order counts: plus signs become spaces before percent-decoding. The other way round,
        // a correctly sent %2B would first turn into a plus and then wrongly into a space.
        const auto decode = [](QString text) { return QUrl::fromPercentEncoding(text.replace(u'+', u' ').toUtf8()); };
        received.append({decode(item.section(u'=', 0, 0)), decode(item.section(u'=', 1))});
    }
    QCOMPARE(received, expected);
}

void TestApiService::sendProgressIsReported()
{
    signIn();
    m_server->on(u"POST"_s, u"file/upload"_s, ok());
    MultipartForm form;
    form.files.append({.name = u"file"_s,
                       .fileName = u"big.bin"_s,
                       .mimeType = u"application/octet-stream"_s,
                       .bytes = QByteArray(300'000, 'x')});
    QList<std::pair<qint64, qint64>> reports;
    PostOptions options;
    // Writes into a local by reference, which holds because runTask() below finishes the upload
    // before the function returns.
    options.onSendProgress = [&](qint64 sent, qint64 total) { reports.append({sent, total}); };

    runTask(m_api->post(u"file/upload"_s, form, options));

    QVERIFY(!reports.isEmpty());
    const qint64 total = reports.last().second;
    // The total covers the whole multipart body, boundaries and part headers included, so it must
    // exceed the 300 000 bytes of the file.
    QVERIFY2(total > 300'000, qPrintable(QString::number(total)));
    // The last report must reach the total, or a progress bar would stop short of the end.
    QCOMPARE(reports.last().first, total);
    // Equal neighbours are allowed; only a step backwards is an error.
    for (qsizetype i = 1; i < reports.size(); ++i)
        QVERIFY(reports[i].first >= reports[i - 1].first);
}

void TestApiService::aServiceGoneMidWayStopsQuietly_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("setToken, while the token is written") << u"setToken"_s;
    QTest::newRow("clearToken, while the token is deleted") << u"clearToken"_s;
    QTest::newRow("init, while the token is read") << u"init"_s;
    QTest::newRow("refreshToken, while the new token is written") << u"refreshToken"_s;
}

// Each row parks one operation inside a call to the secure store, destroys the service, then lets
// the store call finish. The coroutine resumes with its service gone and must end without touching
// it or writing anything more.
void TestApiService::aServiceGoneMidWayStopsQuietly()
{
    QFETCH(QString, operation);
    auto gate = std::make_shared<GatedSecureStore>();
    // Needs a service of its own because the store has to be the gated one. Preferences still go
    // to m_storage, where the checks at the end look.
    auto api = std::make_unique<ApiService>(*m_storage, gate, *m_encryption, fastTimings());
    QVERIFY(api->updateHost(m_server->host(), false));
    // Runs before any hold is set, so it goes straight through and leaves a known state to compare
    // with.
    runTask(api->setToken(kApiToken, kApiUserId, u"dev-1"_s));
    m_server->addSession({.token = kApiToken, .userId = kApiUserId, .deviceKey = u"dev-1"_s, .keys = std::nullopt});
    gate->memory().entries.insert(u"refresh_token"_s, u"refresh-1"_s);
    m_server->on(u"POST"_s, u"user/refresh"_s,
                 ok(QJsonObject{{u"token"_s, u"tok-2"_s},
                                {u"objectId"_s, kApiUserId},
                                {u"key"_s, u"dev-2"_s},
                                {u"refresh_token"_s, u"refresh-2"_s}}));

    QCoro::Task<> running;
    if (operation == u"setToken") {
        // The hold is set just before the operation starts. The task runs at once up to the held
        // call, so setting it afterwards would be too late.
        gate->holdWrites(u"auth_token"_s);
        running = api->setToken(u"tok-2"_s, u"u-2"_s, u"dev-2"_s);
    } else if (operation == u"clearToken") {
        gate->holdRemovals(u"auth_token"_s);
        // clearToken() returns a Task<bool>, so a small coroutine awaits it and drops the result
        // to fit the common type. The task is passed as a parameter because parameters are kept in
        // the coroutine's frame; a capture would be lost with the temporary lambda. refreshToken()
        // is wrapped the same way.
        running = [](QCoro::Task<bool> task) -> QCoro::Task<> { co_await std::move(task); }(api->clearToken());
    } else if (operation == u"init") {
        gate->holdReads(u"auth_token"_s);
        running = api->init();
    } else {
        gate->holdWrites(u"auth_token"_s);
        running = [](QCoro::Task<bool> task) -> QCoro::Task<> { co_await std::move(task); }(api->refreshToken());
    }
    // Makes sure the operation has reached the gate before the service is destroyed. The refresh
    // row needs the wait most, as it has a round trip to the server first.
    QTRY_COMPARE(gate->waiting(), 1);
    // Taken while the operation is held, so writes made before that point are not counted against
    // it.
    const int writesBefore = m_storage->setStringCalls();
    const QStringList keysBefore = m_storage->getKeys();

    // The order is the point of the test: destroy first, then open the gate. Opening first would
    // let the operation finish with a living service.
    api.reset();
    gate->openGate();
    // The task still has to complete; an operation left hanging would keep whoever awaits it
    // waiting too.
    QTRY_VERIFY(running.isReady());
    // Leaves the event loop a moment for writes that might come late.
    QTest::qWait(20);

    // Nothing more reached the stores once the service was gone.
    QCOMPARE(m_storage->setStringCalls(), writesBefore);
    QCOMPARE(m_storage->getKeys(), keysBefore);
    // Still the first user: neither setToken() went on to store u-2 nor clearToken() to remove the
    // entry.
    QCOMPARE(m_storage->getString(u"user_id"_s), std::optional(kApiUserId));
    // The refresh token is unchanged as well, so clearToken() did not go on to delete it and
    // refreshToken() did not replace it with refresh-2.
    QCOMPARE(gate->memory().entries.value(u"refresh_token"_s), u"refresh-1"_s);
}

// The moc output is included below because a class with Q_OBJECT that is declared in a .cpp file
// needs its generated code in the same translation unit.
BREVANT_TEST_GUILESS_MAIN(TestApiService)
#include "tst_api_service.moc"
