/*
 * Runs a fake HTTP and WebSocket server inside the test process and checks it from outside with
 * Qt's network client, raw TCP sockets and pushed WebSocket frames. The crypto helpers are tested
 * first on their own, because later tests use them to seal requests and to open replies. init()
 * starts a new server and client for each data row, so recorded requests and connection counts
 * begin at zero. A test registers its handlers before it sends, waits for the reply or the socket,
 * and only then reads what the server recorded.
 */
#include "core/models/conversation_model.h"
#include "core/models/message_model.h"
#include "core/utils/clock.h"
#include "core/utils/json_text.h"
#include "fake_brevant_server.h"
#include "fake_chat_routes.h"
#include "fake_server_frames.h"
#include "fake_websocket_endpoint.h"
#include "pushed_socket.h"
#include "server_crypto.h"
#include "test_registry.h"
#include "test_wait.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
constexpr int kReplyTimeoutMs = 5000;
// Must stay well above a local round trip, since one test needs a second request to finish while
// the first reply is still held, and well below kReplyTimeoutMs.
constexpr auto kReplyDelay = 300ms;
constexpr int kStallTimeoutMs = 300;   // the client's transfer limit while the server stalls
constexpr qint64 kMaxSkewMs = 300'000; // the envelope's accepted clock difference
// A fixed sealing time lets rows give the opening time as an offset from it, so the skew cases
// don't depend on the wall clock.
constexpr qint64 kSealedAtMs = 1'700'000'000'000;

// Builds repeatable keys from one letter: keysOf('d') has an AES key of 'd' bytes and an HMAC key
// of 'e' bytes, so equal letters rebuild equal keys anywhere in the tests. The key version is "1"
// throughout and can't tell two sets apart.
ServerCrypto::Keys keysOf(char fill, int aesBytes = 32)
{
    return {.aesKey = QByteArray(aesBytes, fill), .hmacKey = QByteArray(32, char(fill + 1)), .keyVersion = u"1"_s};
}

// An envelope whose signature is right for whatever `data` holds.
QJsonObject signedEnvelope(const QString &data, const QString &timestamp, const ServerCrypto::Keys &keys)
{
    // Only data and timestamp are passed to sign(), so an envelope with odd contents still gets
    // past the signature check and a row can reach the checks behind it.
    return {{u"data"_s, data},
            {u"timestamp"_s, timestamp},
            {u"signature"_s, ServerCrypto::sign(data, timestamp, keys.hmacKey)},
            {u"keyVersion"_s, keys.keyVersion}};
}

// True also for a reply that ended in an error, so callers look at the status or error afterwards.
bool finished(QNetworkReply *reply)
{
    return waitUntil([reply] { return reply->isFinished(); }, kReplyTimeoutMs);
}

// A reply without a status line has no such attribute, which converts to 0 and so matches none of
// the expected statuses.
int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Whether `actual` has every entry of `expected`, nested objects compared the same way.
bool holdsEntries(const QJsonObject &actual, const QJsonObject &expected)
{
    // Walks the expected entries only, so further keys in the actual object are ignored, in nested
    // objects too.
    for (auto entry = expected.begin(); entry != expected.end(); ++entry) {
        // A missing key gives Undefined, which differs from Null: an entry expected as Null must
        // really be there as Null.
        const QJsonValue value = actual.value(entry.key());
        // Arrays fall under plain equality and must match as a whole, so a list with one more id,
        // or the same ids in another order, doesn't count as held.
        const bool held =
            entry->isObject() && value.isObject() ? holdsEntries(value.toObject(), entry->toObject()) : value == *entry;
        if (!held) return false;
    }
    return true;
}
} // namespace

// Qt Test runs the private slots in order of declaration, feeds a slot the rows of its _data
// partner, and calls init() and cleanup() around each row.
class TestFakeBrevantServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hkdfMatchesRfc5869_data();
    void hkdfMatchesRfc5869();
    void aesGcmMatchesKnownVector();
    void sealedEnvelopeOpens_data();
    void sealedEnvelopeOpens();
    void sealFrameWritesKeysInOrder();
    void openRejects_data();
    void openRejects();

    void handlerSeesTheWholeRequest();
    void routing_data();
    void routing();
    void replyCarriesChosenStatusAndHeaders_data();
    void replyCarriesChosenStatusAndHeaders();
    void delayedReplyDoesNotHoldUpOthers();
    void replyWithheld_data();
    void replyWithheld();
    void refusedPortRefuses();
    void connectionReuse_data();
    void connectionReuse();
    void fragmentedAndPipelinedRequests_data();
    void fragmentedAndPipelinedRequests();
    void encryptedBodyIsRecordedOpened_data();
    void encryptedBodyIsRecordedOpened();
    void replySealing_data();
    void replySealing();
    void webSocketHandshakeIsHandedOver();

    void dropConnectionsEndsEverySocket_data();
    void dropConnectionsEndsEverySocket();
    void pushReachesOnlyItsAddressees_data();
    void pushReachesOnlyItsAddressees();
    void chatFramesReadOnTheClient_data();
    void chatFramesReadOnTheClient();

private:
    // Extra headers are set after the JSON content type, so one of the same name would replace it.
    // The reply belongs to m_network and goes away with it in cleanup(); tests don't delete it.
    QNetworkReply *post(const QString &path, const QByteArray &body,
                        const QList<std::pair<QByteArray, QByteArray>> &headers = {});
    std::unique_ptr<FakeBrevantServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

void TestFakeBrevantServer::init()
{
    m_server = std::make_unique<FakeBrevantServer>();
    // A failure here fails init(), which keeps Qt Test from running the test body against a server
    // that isn't listening.
    QVERIFY(m_server->start());
    m_network = std::make_unique<QNetworkAccessManager>();
}

void TestFakeBrevantServer::cleanup()
{
    // The client goes first, so that its replies and connections end while the server they talk to
    // still exists.
    m_network.reset();
    m_server.reset();
}

QNetworkReply *TestFakeBrevantServer::post(const QString &path, const QByteArray &body,
                                           const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    QNetworkRequest request(m_server->url(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return m_network->post(request, body);
}

// ---- ServerCrypto -----------------------------------------------------------------

void TestFakeBrevantServer::hkdfMatchesRfc5869_data()
{
    // Both vectors share the input key (22 bytes of 0x0b) and the output length, which therefore
    // stand in the test body. The 42 bytes exceed one 32-byte SHA-256 block, so a second expansion
    // round, which takes in the first block, is covered as well.
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<QByteArray>("okm");
    QTest::newRow("A.1 basic") << QByteArray::fromHex("000102030405060708090a0b0c")
                               << QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9")
                               << QByteArray::fromHex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4"
                                                      "c5bf34007208d5b887185865");
    QTest::newRow("A.3 empty salt and info")
        << QByteArray() << QByteArray()
        << QByteArray::fromHex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
}

void TestFakeBrevantServer::hkdfMatchesRfc5869()
{
    QFETCH(QByteArray, salt);
    QFETCH(QByteArray, info);
    QFETCH(QByteArray, okm);
    QCOMPARE(ServerCrypto::hkdfSha256(QByteArray(22, 0x0b), salt, info, 42).toHex(), okm.toHex());
}

void TestFakeBrevantServer::aesGcmMatchesKnownVector()
{
    const auto key = QByteArray::fromHex("feffe9928665731c6d6a8f9467308308");
    const auto iv = QByteArray::fromHex("cafebabefacedbaddecaf888");
    const auto plaintext = QByteArray::fromHex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                                               "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255");
    const auto ciphertext = QByteArray::fromHex("42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
                                                "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091473f5985");
    const auto tag = QByteArray::fromHex("4d5c2af327cd64a62cf35abd2ba6fab4");

    // Passing the nonce in makes the output repeatable and so comparable with a known vector;
    // seal() takes no nonce and draws its own.
    const QString data = ServerCrypto::encryptData(plaintext, key, iv);
    // The text is the Base64 form of nonce, ciphertext and tag in this order, here 12 + 64 + 16 =
    // 92 bytes.
    QCOMPARE(QByteArray::fromBase64(data.toLatin1()).toHex(), (iv + ciphertext + tag).toHex());
    const auto opened = ServerCrypto::decryptData(data, key);
    QCOMPARE(opened.error, QString());
    QCOMPARE(opened.plaintext, plaintext);
}

void TestFakeBrevantServer::sealedEnvelopeOpens_data()
{
    QTest::addColumn<int>("aesBytes");
    QTest::addColumn<QByteArray>("plaintext");
    QTest::addColumn<qint64>("nowMs");
    // 16, 24 and 32 bytes are the key lengths AES knows; the HMAC key keeps its 32 bytes in all
    // rows.
    QTest::newRow("AES-128") << 16 << R"({"a":1})"_ba << kSealedAtMs;
    QTest::newRow("AES-192") << 24 << R"({"a":1})"_ba << kSealedAtMs;
    // The text has 9 characters but 13 bytes in UTF-8, so a size counted in characters would miss
    // the expected 13 + 28 = 41.
    QTest::newRow("AES-256, UTF-8 text") << 32 << "你好, world"_ba << kSealedAtMs;
    // 12 nonce bytes and 16 tag bytes, nothing else: still a valid envelope.
    QTest::newRow("empty plaintext") << 32 << QByteArray() << kSealedAtMs;
    // The limit is inclusive on both sides: a difference of exactly 300,000 ms opens, and
    // openRejects_data() holds the neighbouring millisecond that doesn't.
    QTest::newRow("skew exactly the limit, past") << 32 << "x"_ba << kSealedAtMs + kMaxSkewMs;
    QTest::newRow("skew exactly the limit, future") << 32 << "x"_ba << kSealedAtMs - kMaxSkewMs;
}

void TestFakeBrevantServer::sealedEnvelopeOpens()
{
    QFETCH(int, aesBytes);
    QFETCH(QByteArray, plaintext);
    QFETCH(qint64, nowMs);
    const auto keys = keysOf('k', aesBytes);

    // Sealing uses the fixed time and opening uses nowMs, so their difference is the age that
    // open() judges.
    const QJsonObject envelope = ServerCrypto::seal(plaintext, keys, kSealedAtMs);
    QCOMPARE(envelope[u"timestamp"_s].toString(), QString::number(kSealedAtMs));
    // 28 is the 12-byte nonce plus the 16-byte tag. GCM doesn't pad, so the 7 bytes of {"a":1}
    // become 35.
    QCOMPARE(QByteArray::fromBase64(envelope[u"data"_s].toString().toLatin1()).size(), plaintext.size() + 28);
    const auto opened = ServerCrypto::open(envelope, keys, nowMs);
    QCOMPARE(opened.error, QString());
    QCOMPARE(opened.plaintext, plaintext);
    // A fresh nonce per envelope.
    QVERIFY(ServerCrypto::seal(plaintext, keys, kSealedAtMs)[u"data"_s] != envelope[u"data"_s]);
}

void TestFakeBrevantServer::sealFrameWritesKeysInOrder()
{
    auto keys = keysOf('k');
    keys.keyVersion = u"2\"\\\n版"_s; // a version that needs escaping
    // The order has to be read from the raw bytes, because a parsed QJsonObject sorts its keys and
    // no longer shows how they were written.
    const QByteArray frame = ServerCrypto::sealFrame("hello", keys, kSealedAtMs);

    const qsizetype data = frame.indexOf("\"data\":");
    const qsizetype timestamp = frame.indexOf("\"timestamp\":");
    const qsizetype signature = frame.indexOf("\"signature\":");
    const qsizetype keyVersion = frame.indexOf("\"keyVersion\":");
    // indexOf() gives -1 for a missing key. Data is checked against 0 and the others must lie
    // strictly behind it, so a missing one breaks the chain too.
    QVERIFY(data >= 0 && data < timestamp && timestamp < signature && signature < keyVersion);

    // Text that doesn't parse becomes Undefined and fails the isObject() check, so it can't pass
    // for an empty object.
    const QJsonValue parsed = JsonText::parse(frame).value_or(QJsonValue::Undefined);
    QVERIFY(parsed.isObject());
    // Getting the same version back shows that the quote, backslash and line break were escaped;
    // written raw, they would have made the frame invalid JSON.
    QCOMPARE(parsed[u"keyVersion"_s].toString(), keys.keyVersion);
    QCOMPARE(ServerCrypto::open(parsed.toObject(), keys, kSealedAtMs).plaintext, "hello"_ba);
}

void TestFakeBrevantServer::openRejects_data()
{
    // Each row spoils an otherwise good envelope in one respect and names the error expected for
    // it. Where the row aims at a check behind the signature, the changed envelope is signed
    // again, or it would end at "Signature verification failed".
    QTest::addColumn<QJsonObject>("envelope");
    QTest::addColumn<qint64>("nowMs");
    QTest::addColumn<QString>("error");

    const auto keys = keysOf('k');
    const QString timestamp = QString::number(kSealedAtMs);
    const QJsonObject good = ServerCrypto::seal(R"({"a":1})", keys, kSealedAtMs);
    const QString data = good[u"data"_s].toString();

    // Changes a copy, so one row's change doesn't carry over into the next. An Undefined value
    // takes the key out of the object, which makes the "signature missing" row.
    auto with = [&good](const QString &key, const QJsonValue &value) {
        QJsonObject changed = good;
        changed[key] = value;
        return changed;
    };
    // Swaps one Base64 letter for another, so the text still decodes to the same length. Index 20
    // lies in the ciphertext: the 12 nonce bytes fill the first 16 of the 48 characters.
    QString flippedData = data;
    flippedData[20] = flippedData[20] == u'A' ? u'B' : u'A';
    // The tag closes the decoded bytes, so changing the last one leaves nonce and ciphertext
    // alone. XOR with 1 changes a byte whatever its value, which a fixed replacement wouldn't
    // guarantee.
    QByteArray flippedTag = QByteArray::fromBase64(data.toLatin1());
    flippedTag[flippedTag.size() - 1] = char(flippedTag.back() ^ 1);

    QTest::newRow("data changed") << with(u"data"_s, flippedData) << kSealedAtMs << u"Signature verification failed"_s;
    // One millisecond is far inside the accepted skew, so it is the signature, which covers the
    // timestamp, that refuses this envelope.
    QTest::newRow("timestamp changed") << with(u"timestamp"_s, QString::number(kSealedAtMs + 1)) << kSealedAtMs
                                       << u"Signature verification failed"_s;
    // This row and the next share the error of a plainly wrong signature: neither an odd length
    // nor text that isn't Base64 gets a message of its own.
    QTest::newRow("signature of wrong length")
        << with(u"signature"_s, QString::fromLatin1(QByteArray(31, 's').toBase64())) << kSealedAtMs
        << u"Signature verification failed"_s;
    QTest::newRow("signature not Base64")
        << with(u"signature"_s, u"!!not base64!!"_s) << kSealedAtMs << u"Signature verification failed"_s;
    QTest::newRow("signature of other HMAC key")
        << signedEnvelope(data, timestamp, keysOf('x')) << kSealedAtMs << u"Signature verification failed"_s;
    QTest::newRow("signature missing") << with(u"signature"_s, QJsonValue::Undefined) << kSealedAtMs
                                       << u"Envelope needs data, timestamp and signature texts"_s;
    // A double holds this value exactly, so nothing but the JSON type differs from the good
    // envelope.
    QTest::newRow("timestamp a number, not text") << with(u"timestamp"_s, double(kSealedAtMs)) << kSealedAtMs
                                                  << u"Envelope needs data, timestamp and signature texts"_s;
    QTest::newRow("older than the limit") << good << kSealedAtMs + kMaxSkewMs + 1 << u"Message expired"_s;
    QTest::newRow("newer than the limit") << good << kSealedAtMs - kMaxSkewMs - 1 << u"Message expired"_s;
    // The value is within the accepted skew and the signature is right, which leaves the fraction
    // as the reason for the refusal.
    QTest::newRow("timestamp not an integer")
        << signedEnvelope(data, u"1700000000000.5"_s, keys) << kSealedAtMs << u"Invalid timestamp"_s;
    // Nonce and tag alone need 28 bytes, so 27 is the longest data that can't hold them; the empty
    // plaintext row of sealedEnvelopeOpens_data() covers 28.
    QTest::newRow("27 bytes of data") << signedEnvelope(QString::fromLatin1(QByteArray(27, 'd').toBase64()), timestamp,
                                                        keys)
                                      << kSealedAtMs << u"Invalid ciphertext"_s;
    // The new signature covers the changed data, so the HMAC check passes and the AES-GCM tag has
    // to catch the change.
    QTest::newRow("tag changed, signed again")
        << signedEnvelope(QString::fromLatin1(flippedTag.toBase64()), timestamp, keys) << kSealedAtMs
        << u"Authentication tag mismatch"_s;
    // Takes over the receiver's HMAC key so that only the AES key is wrong. With keysOf('z') as it
    // comes, the signature check would refuse the envelope first.
    auto otherAes = keysOf('z');
    otherAes.hmacKey = keys.hmacKey;
    QTest::newRow("sealed with another AES key")
        << ServerCrypto::seal(R"({"a":1})", otherAes, kSealedAtMs) << kSealedAtMs << u"Authentication tag mismatch"_s;
}

void TestFakeBrevantServer::openRejects()
{
    QFETCH(QJsonObject, envelope);
    QFETCH(qint64, nowMs);
    QFETCH(QString, error);
    const auto opened = ServerCrypto::open(envelope, keysOf('k'), nowMs);
    QCOMPARE(opened.error, error);
    // The optional must be unset, not merely hold an empty array, since an empty plaintext is a
    // valid result of opening.
    QVERIFY(!opened.plaintext);
}

// ---- HTTP -------------------------------------------------------------------------

void TestFakeBrevantServer::handlerSeesTheWholeRequest()
{
    // Stays unset until the handler runs, so the check after the wait also proves that the route
    // was called.
    std::optional<FakeRequest> seen;
    m_server->on(u"POST"_s, u"user/login"_s, [&seen](const FakeRequest &request) {
        seen = request;
        return FakeResponse::envelope(200, u"ok"_s, QJsonObject{{u"objectId"_s, u"u1"_s}});
    });

    QUrl url = m_server->url(u"user/login"_s);
    // An & would end the value and start a new item unless it travels percent-encoded, so the name
    // is read back fully decoded below.
    url.setQuery(QUrlQuery{{u"page"_s, u"2"_s}, {u"name"_s, u"张 三&"_s}});
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    request.setRawHeader("token", "abc");
    request.setRawHeader("userId", "u1");
    QNetworkReply *reply = m_network->post(request, R"({"account":"alice"})"_ba);
    QVERIFY(finished(reply));

    QVERIFY(seen);
    QCOMPARE(seen->method, u"POST"_s);
    // The recorded path is the full one, while apiPath() leaves out the /im/v1/ prefix and so
    // gives the form that on() and requestsTo() take.
    QCOMPARE(seen->path, u"/im/v1/user/login"_s);
    QCOMPARE(seen->apiPath(), u"user/login"_s);
    QCOMPARE(seen->query.queryItemValue(u"name"_s, QUrl::FullyDecoded), u"张 三&"_s);
    QCOMPARE(seen->query.queryItemValue(u"page"_s), u"2"_s);
    QCOMPARE(seen->header("TOKEN"), u"abc"_s); // names are case-insensitive
    QCOMPARE(seen->header("userid"), u"u1"_s);
    QVERIFY(!seen->hasHeader("Authorization"));
    QCOMPARE(seen->body, R"({"account":"alice"})"_ba);
    QVERIFY(!seen->encrypted);

    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requestsTo(u"user/login"_s).size(), 1);
    QCOMPARE(m_server->requests().first().body, seen->body);

    QCOMPARE(statusOf(reply), 200);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), u"application/json"_s);
    // Looking up a key in an Undefined value gives Undefined again, so a broken body fails the
    // comparisons below without a guard before each lookup.
    const QJsonValue body = JsonText::parse(reply->readAll()).value_or(QJsonValue::Undefined);
    QCOMPARE(body[u"code"_s].toInt(), 200);
    QCOMPARE(body[u"message"_s].toString(), u"ok"_s);
    QCOMPARE(body[u"data"_s][u"objectId"_s].toString(), u"u1"_s);
}

void TestFakeBrevantServer::routing_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("handled (the later of two handlers)") << "GET"_ba << u"a"_s << 200;
    QTest::newRow("unhandled path") << "GET"_ba << u"b"_s << 404;
    QTest::newRow("same path, other method") << "POST"_ba << u"a"_s << 404;
    QTest::newRow("absolute path") << "GET"_ba << u"/files/x.png"_s << 200;
    // A relative "a" stands for /im/v1/a, so the absolute /a is another resource and finds no
    // handler.
    QTest::newRow("absolute path outside the API is not relative") << "GET"_ba << u"/a"_s << 404;
}

void TestFakeBrevantServer::routing()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    // The two handlers differ in status and text, so the reply shows which one answered: a 500 or
    // "first" would mean the earlier one was kept.
    m_server->on(u"GET"_s, u"a"_s, FakeResponse::json(u"first"_s, 500));
    m_server->on(u"GET"_s, u"a"_s, FakeResponse::json(u"second"_s));
    m_server->on(u"GET"_s, u"/files/x.png"_s, FakeResponse::json(u"file"_s));

    QNetworkReply *reply = m_network->sendCustomRequest(QNetworkRequest(m_server->url(path)), method);
    QVERIFY(finished(reply));
    QCOMPARE(statusOf(reply), status);
    const QJsonValue body = JsonText::parse(reply->readAll()).value_or(QJsonValue::Undefined);
    // An unhandled request gets a JSON object whose code repeats the status, while the handlers
    // here answer with a bare JSON string.
    if (status == 404)
        QCOMPARE(body[u"code"_s].toInt(), 404);
    else
        QVERIFY(body.isString() && body != u"first"_s);
    // Requests that found no handler are recorded as well, under the same relative or absolute
    // path that url() was given.
    QCOMPARE(m_server->requestsTo(path).size(), 1);
}

void TestFakeBrevantServer::replyCarriesChosenStatusAndHeaders_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("201") << 201;
    QTest::newRow("401") << 401;
    QTest::newRow("500") << 500;
    QTest::newRow("503") << 503;
}

void TestFakeBrevantServer::replyCarriesChosenStatusAndHeaders()
{
    QFETCH(int, status);
    FakeResponse response = FakeResponse::envelope(status, u"status %1"_s.arg(status));
    // The number given to envelope() becomes the code in the body, which the client's HTTP layer
    // doesn't look at; the status line is set here.
    response.status = status;
    response.headers.emplaceBack("X-Trace", "t-1");
    m_server->on(u"POST"_s, u"x"_s, response);

    QNetworkReply *reply = post(u"x"_s, "{}");
    QVERIFY(finished(reply));
    // For 401, 500 and 503 the client reports an error on the reply, yet status, headers and body
    // can still be read, so the error isn't checked.
    QCOMPARE(statusOf(reply), status);
    QCOMPARE(reply->rawHeader("X-Trace"), "t-1"_ba);
    QCOMPARE(JsonText::parse(reply->readAll()).value_or(QJsonValue::Undefined)[u"message"_s].toString(),
             u"status %1"_s.arg(status));
}

void TestFakeBrevantServer::delayedReplyDoesNotHoldUpOthers()
{
    FakeResponse slow = FakeResponse::json(u"slow"_s);
    slow.delay = kReplyDelay;
    m_server->on(u"GET"_s, u"slow"_s, slow);
    m_server->on(u"GET"_s, u"fast"_s, FakeResponse::json(u"fast"_s));

    QElapsedTimer clock;
    clock.start();
    QNetworkReply *slowReply = m_network->get(QNetworkRequest(m_server->url(u"slow"_s)));
    // Makes sure the slow request has reached the server first. Otherwise the fast one might
    // arrive before it, and its quick reply would prove nothing.
    QTRY_COMPARE(m_server->requests().size(), 1);
    QNetworkReply *fastReply = m_network->get(QNetworkRequest(m_server->url(u"fast"_s)));
    QVERIFY(finished(fastReply));
    QVERIFY(!slowReply->isFinished());

    QVERIFY(finished(slowReply));
    // Only a lower bound is checked. The clock started before the request was sent, so travel time
    // can only add to the delay.
    QVERIFY(clock.elapsed() >= kReplyDelay.count());
    QCOMPARE(slowReply->readAll(), "\"slow\""_ba);
}

void TestFakeBrevantServer::replyWithheld_data()
{
    QTest::addColumn<bool>("drop");
    QTest::newRow("connection dropped") << true;
    QTest::newRow("server stalls") << false;
}

void TestFakeBrevantServer::replyWithheld()
{
    QFETCH(bool, drop);
    FakeResponse response = FakeResponse::json(u"never seen"_s);
    // Exactly one of the two is set per row: the server either closes the connection without an
    // answer or keeps it open and silent.
    response.dropConnection = drop;
    response.stall = !drop;
    m_server->on(u"GET"_s, u"x"_s, response);

    QNetworkRequest request(m_server->url(u"x"_s));
    // Nothing on the server's side ends a stalled request, so the client has to give up by itself,
    // and at 300 ms it does so long before the 5000 ms of finished() run out.
    request.setTransferTimeout(kStallTimeoutMs);
    QNetworkReply *reply = m_network->get(request);
    QVERIFY(finished(reply));
    QVERIFY(reply->error() != QNetworkReply::NoError);
    if (drop) QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
    // No status attribute means that not even a status line came through, which tells a withheld
    // reply from one cut off halfway.
    QVERIFY(!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
    QCOMPARE(reply->bytesAvailable(), 0);
    // Asks for at least one request, not exactly one, because the client may send a GET again when
    // its connection closes before an answer.
    QVERIFY(!m_server->requestsTo(u"x"_s).isEmpty());
}

void TestFakeBrevantServer::refusedPortRefuses()
{
    const quint16 port = FakeBrevantServer::refusedPort();
    QVERIFY(port != 0);
    // The address is built by hand because m_server->url() leads to the server that is listening.
    QNetworkReply *reply = m_network->get(QNetworkRequest(QUrl(u"http://127.0.0.1:%1/im/v1/x"_s.arg(port))));
    QVERIFY(finished(reply));
    QCOMPARE(reply->error(), QNetworkReply::ConnectionRefusedError);
}

void TestFakeBrevantServer::connectionReuse_data()
{
    QTest::addColumn<bool>("clientCloses");
    QTest::addColumn<bool>("serverCloses");
    QTest::addColumn<bool>("sameConnection");
    QTest::newRow("keep-alive") << false << false << true;
    QTest::newRow("request says Connection: close") << true << false << false;
    QTest::newRow("reply says Connection: close") << false << true << false;
}

void TestFakeBrevantServer::connectionReuse()
{
    QFETCH(bool, clientCloses);
    QFETCH(bool, serverCloses);
    QFETCH(bool, sameConnection);
    FakeResponse response = FakeResponse::json(u"ok"_s);
    if (serverCloses) response.headers.emplaceBack("Connection", "close");
    m_server->on(u"POST"_s, u"x"_s, response);

    // The second request waits for the first to finish. Sent together, they could go out on
    // separate connections even with keep-alive.
    for (int i = 0; i < 2; ++i) {
        QList<std::pair<QByteArray, QByteArray>> headers;
        if (clientCloses) headers.emplaceBack("Connection", "close");
        QNetworkReply *reply = post(u"x"_s, "{}", headers);
        QVERIFY(finished(reply));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
    }
    const auto requests = m_server->requests();
    QCOMPARE(requests.size(), 2);
    // Compares the result of a comparison, so the test works both ways: keep-alive needs equal
    // ids, a close from either side needs different ones.
    QCOMPARE(requests[0].connectionId == requests[1].connectionId, sameConnection);
    // The count includes connections that have ended: after a close the first one is gone, and 2
    // is still expected.
    QCOMPARE(m_server->connectionCount(), sameConnection ? 1 : 2);
}

void TestFakeBrevantServer::fragmentedAndPipelinedRequests_data()
{
    QTest::addColumn<int>("fragmentBytes");
    QTest::newRow("all at once") << 0;
    QTest::newRow("byte by byte") << 1;
    QTest::newRow("7-byte pieces") << 7;
}

// Three requests written back to back on one raw socket: a Content-Length body, a chunked
// body with a trailer, and a close. The first reply is delayed, yet replies keep request order.
void TestFakeBrevantServer::fragmentedAndPipelinedRequests()
{
    QFETCH(int, fragmentBytes);
    // Makes a handler with its own tag and delay. The reply repeats the body as the server decoded
    // it, so it shows both which route ran and what it received.
    auto echo = [](const QByteArray &tag, std::chrono::milliseconds delay) {
        return [tag, delay](const FakeRequest &request) {
            FakeResponse response;
            response.body = tag + ':' + request.body;
            response.delay = delay;
            return response;
        };
    };
    // Only the first route is slow, so replies sent as soon as they were ready would put B and C
    // ahead of A.
    m_server->on(u"POST"_s, u"a"_s, echo("A", kReplyDelay));
    m_server->on(u"POST"_s, u"b"_s, echo("B", 0ms));
    m_server->on(u"GET"_s, u"c"_s, echo("C", 0ms));

    // Each request must be consumed to its last byte, or the next request line is read from the
    // wrong place. The first ends after the 5 bytes of "hello"; the second has chunks of 4 and 5
    // bytes, a chunk extension to skip and a trailer after the zero chunk, and its body is
    // "Wikipedia".
    const QByteArray wire = "POST /im/v1/a HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"
                            "POST /im/v1/b?q=1 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                            "4\r\nWiki\r\n5;ext=1\r\npedia\r\n0\r\nX-Trailer: t\r\n\r\n"
                            "GET /im/v1/c HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

    QTcpSocket socket;
    QByteArray received;
    connect(&socket, &QTcpSocket::readyRead, this, [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    QTRY_COMPARE(m_server->connectionCount(), 1);
    // Zero stands for one write of the whole text; used as the step itself, it would keep the loop
    // from advancing.
    const qsizetype step = fragmentBytes > 0 ? fragmentBytes : wire.size();
    for (qsizetype at = 0; at < wire.size(); at += step) {
        socket.write(wire.mid(at, step));
        // Hands the piece to the system at once. Left in the socket's buffer, it could merge with
        // the next one and the split would be lost.
        socket.flush();
        // Lets the server read this piece before the next one is written.
        QCoreApplication::processEvents();
    }
    // The last request asks for the connection to be closed, so the disconnect marks the point
    // where all replies have been sent.
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, kReplyTimeoutMs);

    const auto requests = m_server->requests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests[0].body, "hello"_ba);
    QCOMPARE(requests[1].body, "Wikipedia"_ba);
    QCOMPARE(requests[1].query.queryItemValue(u"q"_s), u"1"_s);
    QCOMPARE(requests[2].method, u"GET"_s);
    for (const auto &request : requests)
        QCOMPARE(request.connectionId, 1);

    // The blank line before the tag ties each match to the start of a reply's body. The third
    // request has no body, so nothing follows "C:".
    const qsizetype a = received.indexOf("\r\n\r\nA:hello");
    const qsizetype b = received.indexOf("\r\n\r\nB:Wikipedia");
    const qsizetype c = received.indexOf("\r\n\r\nC:");
    QVERIFY2(a >= 0 && a < b && b < c, received.constData());
    QCOMPARE(received.count("HTTP/1.1 200 OK\r\n"), 3);
}

void TestFakeBrevantServer::encryptedBodyIsRecordedOpened_data()
{
    QTest::addColumn<QByteArray>("headerName");
    QTest::addColumn<QByteArray>("headerValue");
    // The letter for keysOf(), kept apart from the headers so that a row can seal with other keys
    // than the server will pick.
    QTest::addColumn<char>("sealedWith");
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<QString>("error");
    // The server's default keys are 'd', the session "t1" holds 's'.
    QTest::newRow("no session: default keys") << QByteArray() << QByteArray() << 'd' << 0LL << QString();
    QTest::newRow("session by token header") << "token"_ba
                                             << "t1"_ba << 's' << 0LL << QString();
    QTest::newRow("session by bearer") << "Authorization"_ba
                                       << "Bearer t1"_ba << 's' << 0LL << QString();
    QTest::newRow("unknown token: default keys") << "token"_ba
                                                 << "t9"_ba << 'd' << 0LL << QString();
    // Default keys open a request without a session, but with a known token the session's keys
    // alone count; there is no second try with the default ones.
    QTest::newRow("session's keys, not the default") << "token"_ba
                                                     << "t1"_ba << 'd' << 0LL << u"Signature verification failed"_s;
    // Time that passes between sealing and opening only adds to the age, so one millisecond over
    // the limit is enough for a stable row.
    QTest::newRow("too old") << "token"_ba
                             << "t1"_ba << 's' << kMaxSkewMs + 1 << u"Message expired"_s;
}

void TestFakeBrevantServer::encryptedBodyIsRecordedOpened()
{
    QFETCH(QByteArray, headerName);
    QFETCH(QByteArray, headerValue);
    QFETCH(char, sealedWith);
    QFETCH(qint64, ageMs);
    QFETCH(QString, error);
    m_server->setKeys(keysOf('d'));
    m_server->addSession({.token = u"t1"_s, .userId = u"u1"_s, .deviceKey = u"dk"_s, .keys = keysOf('s')});
    m_server->on(u"POST"_s, u"user/logout"_s, FakeResponse::envelope(200, u"ok"_s));

    const QByteArray plaintext = R"({"reason":"bye","名":"值"})";
    const QByteArray body = ServerCrypto::sealFrame(plaintext, keysOf(sealedWith), now().toMSecsSinceEpoch() - ageMs);
    QList<std::pair<QByteArray, QByteArray>> headers{{"X-Encrypted", "true"}};
    if (!headerName.isEmpty()) headers.emplaceBack(headerName, headerValue);
    QNetworkReply *reply = post(u"user/logout"_s, body, headers);
    // The status isn't checked, since the test is about what the server recorded.
    QVERIFY(finished(reply));

    QCOMPARE(m_server->requests().size(), 1);
    const FakeRequest &request = m_server->requests().first();
    QVERIFY(request.encrypted);
    // The body keeps the bytes as they were sent, even when they could be opened; the plaintext is
    // stored beside it and stays unset after an error.
    QCOMPARE(request.body, body);
    QCOMPARE(request.decryptError, error);
    QCOMPARE(request.decryptedBody.has_value(), error.isEmpty());
    if (error.isEmpty()) {
        QCOMPARE(*request.decryptedBody, plaintext);
        // The sealed frame has no "reason" at its top level, so finding it shows that json() reads
        // the opened text.
        QCOMPARE(request.json()[u"reason"_s].toString(), u"bye"_s);
    }
}

void TestFakeBrevantServer::replySealing_data()
{
    QTest::addColumn<bool>("encryptedRequest");
    QTest::addColumn<int>("encrypt"); // -1: unset, follow the request
    QTest::addColumn<bool>("envelope");
    QTest::addColumn<bool>("sealed");
    // The body's text replaced after FakeResponse made it: the text is what goes out.
    QTest::addColumn<bool>("rewritten");
    QTest::newRow("envelope, encrypt set") << false << 1 << true << true << false;
    // With encrypt unset, the reply follows the request, sealed for sealed and plain for plain. A
    // set value overrides that, as the row with 0 for an encrypted request shows.
    QTest::newRow("envelope, follows an encrypted request") << true << -1 << true << true << false;
    QTest::newRow("envelope, follows a plain request") << false << -1 << true << false << false;
    QTest::newRow("envelope, encrypt off for an encrypted request") << true << 0 << true << false << false;
    QTest::newRow("other body, sealed whole") << false << 1 << false << true << false;
    QTest::newRow("envelope rewritten, its new text sealed") << false << 1 << true << true << true;
    QTest::newRow("other body rewritten, its new text sealed whole") << false << 1 << false << true << true;
}

void TestFakeBrevantServer::replySealing()
{
    QFETCH(bool, encryptedRequest);
    QFETCH(int, encrypt);
    QFETCH(bool, envelope);
    QFETCH(bool, sealed);
    QFETCH(bool, rewritten);
    const auto keys = keysOf('d');
    m_server->setKeys(keys);
    const QJsonValue made = QJsonObject{{u"list"_s, QJsonArray{1, u"二"_s}}};
    FakeResponse response = envelope ? FakeResponse::envelope(200, u"好"_s, made) : FakeResponse::json(made);
    const QJsonValue payload = rewritten ? QJsonValue(QJsonObject{{u"list"_s, QJsonArray{3}}}) : made;
    // The payload changes from [1, "二"] to [3] in the text alone, after the response was made, so
    // the opened reply tells which of the two was sealed.
    if (rewritten)
        response.body = JsonText::compact(
            envelope ? QJsonValue(QJsonObject{{u"code"_s, 200}, {u"message"_s, u"好"_s}, {u"data"_s, payload}})
                     : payload);
    // Leaves the field untouched for -1, because unset and false mean different things here.
    if (encrypt >= 0) response.encrypt = encrypt == 1;
    m_server->on(u"POST"_s, u"x"_s, response);

    const QByteArray plainBody = "{}";
    // The request names no session, so it is sealed with the server's default keys, and the same
    // keys open the reply below.
    QNetworkReply *reply = encryptedRequest
                               ? post(u"x"_s, ServerCrypto::sealFrame(plainBody, keys, now().toMSecsSinceEpoch()),
                                      {{"X-Encrypted", "true"}})
                               : post(u"x"_s, plainBody);
    QVERIFY(finished(reply));
    QCOMPARE(statusOf(reply), 200);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), u"application/json"_s);
    const QJsonObject body = JsonText::parse(reply->readAll()).value_or(QJsonValue::Undefined).toObject();

    if (!sealed) {
        QCOMPARE(body, JsonText::parse(response.body).value_or(QJsonValue::Undefined).toObject());
        return;
    }
    if (envelope) {
        // Code and message stay readable; "data" holds the sealed payload.
        QCOMPARE(body[u"code"_s].toInt(), 200);
        QCOMPARE(body[u"message"_s].toString(), u"好"_s);
    }
    QCOMPARE(body[u"keyVersion"_s].toString(), keys.keyVersion);
    // In an envelope, the code and message stand beside the sealed fields in the same object, and
    // open() has to cope with them.
    const auto opened = ServerCrypto::open(body, keys, now().toMSecsSinceEpoch());
    QCOMPARE(opened.error, QString());
    // For an envelope the sealed text is the payload alone, without code and message. Comparing
    // parsed values leaves key order and spacing out of it.
    QCOMPARE(JsonText::parse(*opened.plaintext).value_or(QJsonValue::Undefined), payload);
}

void TestFakeBrevantServer::webSocketHandshakeIsHandedOver()
{
    // The handler receives a bare pointer, and keeping it here makes the test its owner.
    std::unique_ptr<QTcpSocket> handedOver;
    m_server->setUpgradeHandler([&handedOver](QTcpSocket *socket, const FakeRequest &) { handedOver.reset(socket); });

    // Written out as raw text because the test must know the exact bytes to compare them with what
    // is still unread on the handed-over socket.
    const QByteArray handshake = "GET /im/v1/ws?token=abc HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n"
                                 "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(client.waitForConnected(kReplyTimeoutMs));
    client.write(handshake);
    QTRY_VERIFY(handedOver);

    // Whoever takes the socket reads the handshake from it as if it had accepted it.
    QCOMPARE(handedOver->peek(handshake.size() + 1), handshake);
    // With a parent, the socket could be deleted from that side and leave handedOver dangling.
    QCOMPARE(handedOver->parent(), nullptr);
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY(m_server->requests().first().isWebSocketUpgrade());
    QCOMPARE(m_server->requests().first().query.queryItemValue(u"token"_s), u"abc"_s);
    QCOMPARE(m_server->requests().first().apiPath(), u"ws"_s);
}

// ---- WebSocket pushes ------------------------------------------------------------

void TestFakeBrevantServer::dropConnectionsEndsEverySocket_data()
{
    QTest::addColumn<bool>("withCloseFrame");
    QTest::newRow("close frames") << true;
    QTest::newRow("connections cut") << false;
}

// Each socket the endpoint drops leaves its list of open sockets while the
// drop still walks it; none may be passed over.
void TestFakeBrevantServer::dropConnectionsEndsEverySocket()
{
    QFETCH(bool, withCloseFrame);
    // Local to the test, so it is gone before cleanup() destroys the server it was given.
    FakeWebSocketEndpoint endpoint(*m_server);
    const auto sockets = openPushSockets(*m_server, endpoint);
    // One socket wouldn't show the fault this test looks for: removing an entry during a walk can
    // make the walk skip the one after it.
    QCOMPARE(sockets.size(), 3);

    endpoint.dropConnections(withCloseFrame, QWebSocketProtocol::CloseCodePolicyViolated, u"bye"_s);
    for (const auto &[name, pushed] : sockets) {
        QTRY_VERIFY2(pushed->socket.state() == QAbstractSocket::UnconnectedState, qPrintable(name));
        // A connection that is simply cut brings no close frame, so there is no code to compare.
        if (withCloseFrame) QCOMPARE(pushed->socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    }
    QCOMPARE(endpoint.openConnectionCount(), 0);
    for (const FakeWebSocketClient &client : endpoint.clients())
        QVERIFY(!client.open);
}

void TestFakeBrevantServer::pushReachesOnlyItsAddressees_data()
{
    QTest::addColumn<QString>("audience"); // "every socket", "user" or "connection"
    QTest::addColumn<QString>("address");  // the user id, or the socket whose connection is addressed
    QTest::addColumn<QString>("closed");   // a socket the client closes before the push
    QTest::addColumn<QStringList>("reached");

    // These names have to match the keys under which openPushSockets() returns its sockets, since
    // address, closed and reached are looked up by them.
    const QString phone = u"alice phone"_s;
    const QString desktop = u"alice desktop"_s;
    const QString bob = u"bob"_s;
    QTest::newRow("every socket") << u"every socket"_s << QString() << QString() << QStringList{phone, desktop, bob};
    QTest::newRow("user on two connections") << u"user"_s << u"u-alice"_s << QString() << QStringList{phone, desktop};
    QTest::newRow("user on one plain connection") << u"user"_s << u"u-bob"_s << QString() << QStringList{bob};
    QTest::newRow("user whose other connection closed") << u"user"_s << u"u-alice"_s << desktop << QStringList{phone};
    QTest::newRow("user without a socket") << u"user"_s << u"u-carol"_s << QString() << QStringList{};
    QTest::newRow("one of a user's two connections") << u"connection"_s << desktop << QString() << QStringList{desktop};
    QTest::newRow("closed connection") << u"connection"_s << desktop << desktop << QStringList{};
    QTest::newRow("unknown connection") << u"connection"_s << QString() << QString() << QStringList{};
}

// Two sessions of one user with keys of their own and one session without
// keys: a push reaches exactly the sockets it addresses, each sealed with its
// own session's keys (plain without keys), and says how many it reached.
void TestFakeBrevantServer::pushReachesOnlyItsAddressees()
{
    QFETCH(QString, audience);
    QFETCH(QString, address);
    QFETCH(QString, closed);
    QFETCH(QStringList, reached);

    FakeWebSocketEndpoint endpoint(*m_server);
    auto sockets = openPushSockets(*m_server, endpoint);
    QCOMPARE(sockets.size(), 3);
    if (!closed.isEmpty()) {
        sockets[closed]->socket.close();
        // The push must wait until the endpoint has noticed the close, or it might still count
        // that socket as reached.
        QTRY_COMPARE(endpoint.openConnectionCount(), 2);
    }

    const QJsonObject frame = FakeServerFrames::newMessage(u"m1"_s, u"c1"_s, u"hello"_s);
    if (audience == u"every socket"_s) {
        endpoint.sendFrame(frame);
    } else if (audience == u"user"_s) {
        QCOMPARE(endpoint.sendFrameToUser(address, frame), reached.size());
    } else {
        // An empty address becomes -1, standing for a connection that doesn't exist.
        const int connectionId = address.isEmpty() ? -1 : sockets[address]->connectionId;
        QCOMPARE(endpoint.sendFrameToConnection(connectionId, frame), reached.size());
    }
    // Sockets keep order: once a socket has this frame, whatever was addressed to it has arrived.
    const QJsonObject last = FakeServerFrames::pong();
    endpoint.sendFrame(last);

    for (const auto &[name, pushed] : sockets) {
        // With the desktop closed and u-alice addressed, the phone expects the message and the
        // pong, bob the pong alone and the desktop nothing.
        QList<QJsonObject> expected;
        if (reached.contains(name)) expected.append(frame);
        if (name != closed) {
            expected.append(last);
            // The emptiness check comes first because last() needs an element. The text is opened
            // with the session of its own socket, as the sockets don't share keys.
            QTRY_VERIFY2(!pushed->texts.isEmpty() && pushedFrame(pushed->texts.last(), pushed->session) == last,
                         qPrintable(name));
        }
        // Compares the whole list, so a stray or doubled frame fails as surely as a missing one.
        QVERIFY2(pushed->frames() == expected, qPrintable(name + u": "_s + pushed->texts.join(u" | ")));
    }
}

void TestFakeBrevantServer::chatFramesReadOnTheClient_data()
{
    QTest::addColumn<QJsonObject>("frame");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("reader");     // "message", "conversation", or none for data read key by key
    QTest::addColumn<QJsonObject>("read");   // entries of the data, or of the model read from it written back
    QTest::addColumn<QStringList>("absent"); // keys the data leaves out

    using namespace FakeServerFrames;
    // A recalled message shows a system notice as its content, and the old text moves to
    // originalContent. Only the notice's type is listed, since holdsEntries() ignores the rest.
    const QJsonObject recallNotice{{u"type"_s, u"system"_s}};
    QTest::newRow("recall keeping the original text")
        << messageRecalled(u"m1"_s, u"c1"_s, u"你好"_s) << u"messageRecalled"_s << u"message"_s
        << QJsonObject{{u"objectId"_s, u"m1"_s},
                       {u"conversationId"_s, u"c1"_s},
                       {u"content"_s, recallNotice},
                       {u"isRevoked"_s, true},
                       {u"originalContent"_s, u"你好"_s}}
        << QStringList{};
    // The two columns look at different things: the frame's data lacks originalContent, while the
    // model read from it writes the key back as Null.
    QTest::newRow("recall without original text")
        << messageRecalled(u"m1"_s, u"c1"_s) << u"messageRecalled"_s << u"message"_s
        << QJsonObject{{u"objectId"_s, u"m1"_s}, {u"isRevoked"_s, true}, {u"originalContent"_s, QJsonValue::Null}}
        << QStringList{u"originalContent"_s};
    // The single id stays in objectId and isn't merged into the list, so a reader has to look at
    // both.
    QTest::newRow("deletion of a list and one more id")
        << messageDeleted(u"c1"_s, {u"m1"_s, u"m2"_s}, u"m3"_s) << u"messageDeleted"_s << QString()
        << QJsonObject{{u"conversationId"_s, u"c1"_s},
                       {u"messageIds"_s, QJsonArray{u"m1"_s, u"m2"_s}},
                       {u"objectId"_s, u"m3"_s}}
        << QStringList{};
    QTest::newRow("deletion of a list only")
        << messageDeleted(u"c1"_s, {u"m1"_s}) << u"messageDeleted"_s << QString()
        << QJsonObject{{u"conversationId"_s, u"c1"_s}, {u"messageIds"_s, QJsonArray{u"m1"_s}}}
        << QStringList{u"objectId"_s};
    QTest::newRow("sensitive warning with its text")
        << sensitiveWarning(u"temp_1"_s, u"内容含敏感词"_s) << u"sensitiveWarning"_s << QString()
        << QJsonObject{{u"tempMessageId"_s, u"temp_1"_s}, {u"message"_s, u"内容含敏感词"_s}} << QStringList{};
    QTest::newRow("sensitive warning without text")
        << sensitiveWarning(u"temp_1"_s) << u"sensitiveWarning"_s << QString()
        << QJsonObject{{u"tempMessageId"_s, u"temp_1"_s}} << QStringList{u"message"_s};
    QTest::newRow("announcement") << announcementPublished(u"a1"_s, u"放假通知"_s) << u"announcementPublished"_s
                                  << QString() << QJsonObject{{u"objectId"_s, u"a1"_s}, {u"title"_s, u"放假通知"_s}}
                                  << QStringList{};
    // The peer is a whole user, so a reader that kept it would show it.
    QTest::newRow("one-to-one update carrying its peer")
        << conversationUpdated(u"r1"_s, u"sc_u1001_u2002"_s, u"u2002"_s) << u"conversationUpdated"_s
        << u"conversation"_s
        << QJsonObject{{u"objectId"_s, u"r1"_s},
                       {u"type"_s, u"single"_s},
                       {u"userId"_s, u"u1001"_s},
                       {u"info"_s, QJsonObject{{u"objectId"_s, u"sc_u1001_u2002"_s},
                                               {u"members"_s, QJsonArray{u"u1001"_s, u"u2002"_s}}}},
                       {u"toUser"_s, QJsonObject{{u"objectId"_s, u"u2002"_s}}}}
        << QStringList{};
    // A group has no peer: toUser is left out of the data and comes back as Null from the model.
    QTest::newRow("update of a record the caller built")
        << conversationUpdated(FakeChatRoutes::conversationRecord(u"r2"_s, u"g2"_s, QDateTime::fromSecsSinceEpoch(0)))
        << u"conversationUpdated"_s << u"conversation"_s
        << QJsonObject{{u"objectId"_s, u"r2"_s},
                       {u"type"_s, u"group"_s},
                       {u"info"_s, QJsonObject{{u"objectId"_s, u"g2"_s}}},
                       {u"toUser"_s, QJsonValue::Null}}
        << QStringList{u"toUser"_s};
}

// Each pushed chat frame carries what the client reads from it: through its
// model readers where it has them, key by key where it reads the plain data.
void TestFakeBrevantServer::chatFramesReadOnTheClient()
{
    QFETCH(QJsonObject, frame);
    QFETCH(QString, type);
    QFETCH(QString, reader);
    QFETCH(QJsonObject, read);
    QFETCH(QStringList, absent);

    QCOMPARE(frame.value(u"type"_s).toString(), type);
    QVERIFY(frame.value(u"data"_s).isObject());
    const QJsonObject data = frame.value(u"data"_s).toObject();
    for (const QString &key : absent)
        QVERIFY2(!data.contains(key), qPrintable(key));

    // Rows without a reader keep the data as it is, so one comparison at the end serves both
    // kinds.
    QJsonObject readBack = data;
    // Turns an exception from a model reader into a failure of this row with its message; leaving
    // the slot, it could end the whole run.
    try {
        if (reader == u"message"_s) readBack = MessageModel::fromJson(data).toJson();
        if (reader == u"conversation"_s) readBack = ConversationModel::fromJson(data).toJson();
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    // The models write back more than a row lists, so only the listed entries have to match, and a
    // failure prints the whole object.
    QVERIFY2(holdsEntries(readBack, read), QJsonDocument(readBack).toJson().constData());
}

// The class is defined in a .cpp file, so its generated .moc has to be included after it; Qt Test
// finds the slots through that code.
BREVANT_TEST_GUILESS_MAIN(TestFakeBrevantServer)
#include "tst_fake_brevant_server.moc"
