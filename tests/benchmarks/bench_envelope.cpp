/*
 * Times sealing, opening, the two together and a request-and-response round, each on a 1 KiB and a
 * 64 KiB plaintext. Qt Test calls initTestCase once before the cases, so they all share one pair
 * of random keys. The plaintext is a JSON object because the last case parses it and expects an
 * object back.
 */
#include "core/utils/crypto/crypto_utils.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

// Sealing and opening envelopes of a chat frame's size and of a large REST body.
// Run: bench_envelope [-iterations N | -callgrind]; CTest runs each case briefly.
class BenchEnvelope : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test pairs a slot with its data by the _data suffix, so renaming one means renaming both.
    void seal_data() { sizes(); }
    void seal();
    void open_data() { sizes(); }
    void open();
    void sealAndOpen_data() { sizes(); }
    void sealAndOpen();
    void sealAndDecryptResponse_data() { sizes(); }
    void sealAndDecryptResponse();

private:
    static void sizes();
    static QByteArray frameOfSize(int bytes);

    QByteArray m_aesKey;
    QByteArray m_hmacKey;
};

void BenchEnvelope::initTestCase()
{
    m_aesKey = CryptoUtils::generateRandomBytes(32);
    m_hmacKey = CryptoUtils::generateRandomBytes(32);
}

void BenchEnvelope::sizes()
{
    // QFETCH looks the column up by this name and type; both must match in each case.
    QTest::addColumn<QByteArray>("plaintext");
    QTest::newRow("1 KiB") << frameOfSize(1024);
    QTest::newRow("64 KiB") << frameOfSize(64 * 1024);
}

// A message frame padded to exactly `bytes` of JSON text.
QByteArray BenchEnvelope::frameOfSize(int bytes)
{
    QJsonObject frame{{u"type"_s, u"newMessage"_s}, {u"data"_s, QJsonObject{{u"text"_s, QString()}}}};
    // Measured with an empty text, 40 bytes here, so 1024 takes 984 fill characters. Each x is one
    // byte and needs no escaping; bytes below 40 cannot be met.
    const int overhead = int(QJsonDocument(frame).toJson(QJsonDocument::Compact).size());
    frame[u"data"_s] = QJsonObject{{u"text"_s, QString(bytes - overhead, u'x')}};
    const QByteArray text = QJsonDocument(frame).toJson(QJsonDocument::Compact);
    Q_ASSERT(text.size() == bytes);
    return text;
}

void BenchEnvelope::seal()
{
    QFETCH(QByteArray, plaintext);
    // Turning the envelope into JSON text is timed too.
    QBENCHMARK
    {
        const auto envelope = CryptoUtils::seal(plaintext, m_aesKey, m_hmacKey, u"1"_s);
        Q_UNUSED(envelope.toJsonText());
    }
}

void BenchEnvelope::open()
{
    QFETCH(QByteArray, plaintext);
    // Sealed outside the timed block, so only opening counts; each iteration opens the same
    // envelope.
    const auto envelope = CryptoUtils::seal(plaintext, m_aesKey, m_hmacKey, u"1"_s);
    QBENCHMARK
    {
        const QByteArray opened =
            CryptoUtils::openEnvelope(envelope.data, envelope.timestamp, envelope.signature, m_aesKey, m_hmacKey);
        Q_ASSERT(opened.size() == plaintext.size());
    }
}

void BenchEnvelope::sealAndOpen()
{
    QFETCH(QByteArray, plaintext);
    QBENCHMARK
    {
        const auto envelope = CryptoUtils::seal(plaintext, m_aesKey, m_hmacKey, u"1"_s);
        const QByteArray opened =
            CryptoUtils::openEnvelope(envelope.data, envelope.timestamp, envelope.signature, m_aesKey, m_hmacKey);
        Q_ASSERT(opened.size() == plaintext.size());
    }
}

// The whole REST round: the body's JSON text in, the parsed value out.
void BenchEnvelope::sealAndDecryptResponse()
{
    QFETCH(QByteArray, plaintext);
    // Parsed once, outside the timing.
    const QJsonObject body = QJsonDocument::fromJson(plaintext).object();
    QBENCHMARK
    {
        const auto envelope = CryptoUtils::encryptRequest(body, m_aesKey, m_hmacKey, u"1"_s);
        const QJsonValue value = CryptoUtils::decryptResponse(envelope.toJson(), m_aesKey, m_hmacKey);
        Q_ASSERT(value.isObject());
    }
}

BREVANT_TEST_GUILESS_MAIN(BenchEnvelope)
#include "bench_envelope.moc"
