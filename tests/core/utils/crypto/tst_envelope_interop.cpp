/*
 * Gives client and fake server the same session keys, then checks that each opens the other's
 * envelopes. Every data row starts with a new manager and store; signIn installs the keys in the
 * manager and returns them for the server side, so it has to run before anything is sealed. The
 * REST test sends a sealed body over HTTP and opens the sealed answer, while the frame test passes
 * texts directly between the two implementations. Both run over the same set of key sizes and
 * versions.
 */
#include "core/utils/clock.h"
#include "core/utils/crypto/crypto_utils.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/crypto/key_derivation_settings.h"
#include "core/utils/json_text.h"
#include "fake_brevant_server.h"
#include "memory_secure_store.h"
#include "run_task.h"
#include "server_crypto.h"
#include "test_registry.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace Qt::StringLiterals;

// The client's envelope code against the fake server's own, written separately
// on OpenSSL: what one side seals the other must open, over real sockets for
// REST bodies and as texts for frames.
class TestEnvelopeInterop : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void restBodiesBothWays_data();
    void restBodiesBothWays();
    void frameTextsBothWays_data();
    void frameTextsBothWays();

private:
    static void sessions();
    // Installs the session's keys in `manager` the way a sign-in reply hands them over.
    static ServerCrypto::Keys signIn(EncryptionManager &manager, int aesKeyBytes, bool withMasterKey);

    std::shared_ptr<MemorySecureStore> m_store;
    std::unique_ptr<EncryptionManager> m_manager;
};

// Qt Test calls this before every data row, so keys from one row cannot make the next one pass.
void TestEnvelopeInterop::init()
{
    m_store = std::make_shared<MemorySecureStore>();
    m_manager = std::make_unique<EncryptionManager>(m_store);
}

// Must be called from a _data slot, where adding columns and rows is allowed.
void TestEnvelopeInterop::sessions()
{
    QTest::addColumn<int>("aesKeyBytes");
    QTest::addColumn<bool>("withMasterKey");
    QTest::newRow("version 1, AES-128") << 16 << false;
    QTest::newRow("version 1, AES-192") << 24 << false;
    QTest::newRow("version 1, AES-256") << 32 << false;
    // The size is ignored in this row, since signIn takes the master-key branch and never reads
    // aesKeyBytes.
    QTest::newRow("version 2, master key") << 32 << true;
}

ServerCrypto::Keys TestEnvelopeInterop::signIn(EncryptionManager &manager, int aesKeyBytes, bool withMasterKey)
{
    if (withMasterKey) {
        const QByteArray master = ServerCrypto::randomBytes(32);
        // The server derives its subkeys itself, while the client receives only the master key.
        // The two sides agree only if both derivations give the same bytes under the same
        // settings.
        auto keys = ServerCrypto::deriveFromMasterKey(master, KeyDerivationSettings::current());
        keys.keyVersion = u"2"_s;
        runTask(manager.setKeys(QString(), QString(), keys.keyVersion, QString::fromLatin1(master.toBase64())));
        return keys;
    }
    // The server keeps raw bytes and the client gets Base64 text, so a 16-byte AES key reaches
    // setKeys as 24 characters.
    const ServerCrypto::Keys keys{.aesKey = ServerCrypto::randomBytes(aesKeyBytes),
                                  .hmacKey = ServerCrypto::randomBytes(32),
                                  .keyVersion = u"1"_s};
    runTask(manager.setKeys(QString::fromLatin1(keys.aesKey.toBase64()), QString::fromLatin1(keys.hmacKey.toBase64()),
                            keys.keyVersion, QString()));
    return keys;
}

void TestEnvelopeInterop::restBodiesBothWays_data()
{
    sessions();
}

void TestEnvelopeInterop::restBodiesBothWays()
{
    QFETCH(int, aesKeyBytes);
    QFETCH(bool, withMasterKey);
    const auto keys = signIn(*m_manager, aesKeyBytes, withMasterKey);
    QVERIFY(m_manager->keysReady());

    FakeBrevantServer server;
    QVERIFY(server.start());
    server.setKeys(keys);
    const QJsonArray conversations{QJsonObject{{u"objectId"_s, u"c1"_s}, {u"remark"_s, u"项目组 🚀"_s}}};
    server.on(u"POST"_s, u"conversation/list"_s, FakeResponse::envelope(200, u"ok"_s, conversations));

    // Chinese text and embedded quotes make the round trip depend on correct UTF-8 and JSON
    // escaping.
    const QJsonObject body{{u"page"_s, 1}, {u"keyword"_s, u"会议 \"Q4\""_s}};
    const auto envelope = m_manager->encryptRequest(body);
    QVERIFY(envelope.has_value());
    QCOMPARE(QString::fromUtf8(envelope->keyVersion), keys.keyVersion);

    QNetworkAccessManager network;
    QNetworkRequest request(server.url(u"conversation/list"_s));
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    request.setRawHeader("X-Encrypted", "true");
    // Declared after the network manager and therefore destroyed before it, which avoids a second
    // delete by the manager as the reply's parent.
    std::unique_ptr<QNetworkReply> reply(network.post(request, envelope->toJsonText()));
    // Keeps the event loop running while it waits, for at most 10 seconds; the reply cannot finish
    // without it.
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    QCOMPARE(reply->error(), QNetworkReply::NoError);

    // The server opened the client's envelope.
    QCOMPARE(server.requests().size(), 1);
    const FakeRequest &received = server.requests().first();
    QVERIFY2(received.decryptedBody.has_value(), qPrintable(received.decryptError));
    QCOMPARE(received.json(), QJsonValue(body));

    // The client opens the server's: code and message in the clear, data sealed.
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    // In the clear, data would be an array; a string shows that the server really sealed it.
    QVERIFY(answer.value(u"data"_s).isString());
    QCOMPARE(answer.value(u"code"_s).toInt(), 200);
    // Opening yields the content of data alone, so the result is the conversation array without
    // code and message.
    QCOMPARE(m_manager->decryptResponse(answer), std::optional<QJsonValue>(conversations));
}

void TestEnvelopeInterop::frameTextsBothWays_data()
{
    sessions();
}

void TestEnvelopeInterop::frameTextsBothWays()
{
    QFETCH(int, aesKeyBytes);
    QFETCH(bool, withMasterKey);
    const auto keys = signIn(*m_manager, aesKeyBytes, withMasterKey);
    const qint64 nowMs = now().toMSecsSinceEpoch();

    // Client to server: the frame's text comes out byte for byte.
    const QString outgoing = uR"({"type":"newMessage","data":{"content":{"type":"text","text":"晚上好 \\n"}}})"_s;
    const auto sealed = m_manager->encryptWebSocketMessage(outgoing);
    QVERIFY(sealed.has_value());
    // The clock is read again after sealing, because nowMs was taken before the manager built its
    // envelope.
    const auto opened =
        ServerCrypto::open(QJsonDocument::fromJson(sealed->toUtf8()).object(), keys, now().toMSecsSinceEpoch());
    QVERIFY2(opened.plaintext.has_value(), qPrintable(opened.error));
    // Compares text, not parsed JSON. Parsing and writing the frame again with QJsonObject would
    // sort "data" before "type" and hide a changed text.
    QCOMPARE(QString::fromUtf8(*opened.plaintext), outgoing);

    // Server to client, in the frame text the server writes.
    const QByteArray incoming = R"({"type":"messageSent","data":{"tempMessageId":"temp_1","objectId":"m9"}})";
    const QByteArray frame = ServerCrypto::sealFrame(incoming, keys, nowMs);
    const QJsonObject envelope = QJsonDocument::fromJson(frame).object();
    // QJsonObject returns its keys sorted, hence the alphabetical list. A frame carries exactly
    // these four, without the code and message of a REST answer.
    QCOMPARE(envelope.keys(), (QStringList{u"data"_s, u"keyVersion"_s, u"signature"_s, u"timestamp"_s}));
    QCOMPARE(m_manager->decryptResponse(envelope), JsonText::parse(incoming));

    // A frame that is not JSON comes back as its text.
    const QByteArray plainText = ServerCrypto::sealFrame("pong", keys, nowMs);
    // Expects a JSON string holding "pong"; an empty optional would mean that the envelope was
    // refused.
    QCOMPARE(m_manager->decryptResponse(QJsonDocument::fromJson(plainText).object()),
             std::optional<QJsonValue>(u"pong"_s));
}

BREVANT_TEST_GUILESS_MAIN(TestEnvelopeInterop)
#include "tst_envelope_interop.moc"
