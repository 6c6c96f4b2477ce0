/*
 * Checks the Base64, HKDF, HMAC and AES-GCM functions against published vectors and Qt's own
 * results, then the signed and encrypted envelopes built on them. An envelope goes from
 * encryptRequest() or encryptWebSocketMessage() to decryptResponse(), which needs the same key
 * pair and a clock close to the envelope's timestamp. Tests that open envelopes therefore hold the
 * time with ScopedClock. Rejected envelopes are spoilt in one place and, where a later check is
 * the target, signed again so that the signature check lets them through. Some rows are sealed or
 * signed with literal keys in the _data function, and the test function has to use the same ones.
 */
#include "core/utils/crypto/base64.h"
#include "core/utils/crypto/crypto_error.h"
#include "core/utils/crypto/crypto_utils.h"
#include "core/utils/crypto/key_derivation_settings.h"
#include "log_capture.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The fixed instant for sealing and opening envelopes. It makes timestamps predictable and keeps
// them inside the accepted window however long a test takes.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000, Qt::UTC);

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QByteArray repeated(char byte, int count)
{
    return QByteArray(count, byte);
}

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// An envelope whose signature is right for whatever data and timestamp it holds.
QJsonObject signedEnvelope(const QString &data, const QString &timestamp, const QByteArray &hmacKey)
{
    // The signature covers the data, a '|' and the timestamp, in that order. With it valid, a bad
    // data or timestamp field gets past the signature check and meets the check meant for it.
    return {{u"data"_s, data},
            {u"timestamp"_s, timestamp},
            {u"signature"_s, CryptoUtils::generateHmac(data + u'|' + timestamp, hmacKey)},
            {u"keyVersion"_s, u"1"_s}};
}

// Turns the outcome of decryptResponse() into a text that can be compared: the CryptoError's
// message, or an empty string if the envelope opened. Exceptions of other types pass through and
// fail the test.
QString failureOf(const QJsonObject &envelope, const QByteArray &aesKey, const QByteArray &hmacKey)
{
    try {
        CryptoUtils::decryptResponse(envelope, aesKey, hmacKey);
    } catch (const CryptoError &error) {
        return error.message();
    }
    return {};
}
} // namespace

// Qt Test calls a slot ending in _data first and then runs the slot of the same name once per row,
// so the column names and types in both have to match.
class TestCryptoUtils : public QObject
{
    Q_OBJECT

private slots:
    void base64Decoding_data();
    void base64Decoding();
    void base64AgreesWithQtForEveryLength();
    void hkdfKnownAnswers_data();
    void hkdfKnownAnswers();
    void hmacKnownAnswers_data();
    void hmacKnownAnswers();
    void aesGcmKnownAnswers_data();
    void aesGcmKnownAnswers();
    void derivedKeysFollowTheLabels();
    void placeholderLabelsAreReported_data();
    void placeholderLabelsAreReported();
    void envelopeRoundTrip_data();
    void envelopeRoundTrip();
    void keysChangeBetweenEnvelopes_data();
    void keysChangeBetweenEnvelopes();
    void frameTextKeepsKeyOrderAndTexts();
    void envelopesNeverRepeat();
    void tamperedEnvelopes_data();
    void tamperedEnvelopes();
    void emptyPlaintextComesBackAsEmptyText();
    void clockSkewWindow_data();
    void clockSkewWindow();
    void verifyHmacNeverThrows_data();
    void verifyHmacNeverThrows();
};

// The decoded column counts only for valid rows. Padding may be left out altogether, but where it
// is present it must be complete and at the end.
void TestCryptoUtils::base64Decoding_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("decoded");

    QTest::newRow("empty") << ""_ba << true << ""_ba;
    QTest::newRow("padded, one byte") << "QQ=="_ba << true << "A"_ba;
    QTest::newRow("padded, two bytes") << "QUI="_ba << true << "AB"_ba;
    QTest::newRow("unpadded, one byte") << "QQ"_ba << true << "A"_ba;
    QTest::newRow("unpadded, two bytes") << "QUI"_ba << true << "AB"_ba;
    // '+' is 62 and '/' is 63, so the bits 111110 111111 111110 111111 regroup into the bytes fb
    // ff bf.
    QTest::newRow("plus and slash") << "+/+/"_ba << true << hex("fbffbf");
    QTest::newRow("URL-safe alphabet") << "-_-_"_ba << false << ""_ba;
    QTest::newRow("white space") << "QU I="_ba << false << ""_ba;
    QTest::newRow("trailing newline") << "QUI=\n"_ba << false << ""_ba;
    QTest::newRow("padding in the middle") << "QQ==QUI="_ba << false << ""_ba;
    QTest::newRow("only padding") << "===="_ba << false << ""_ba;
    QTest::newRow("three pads") << "Q==="_ba << false << ""_ba;
    // Four characters give three bytes, and the fifth adds only six bits, too few for another
    // byte.
    QTest::newRow("length 4n+1") << "QUJDR"_ba << false << ""_ba;
    // Four bytes long, so the length is in order and only the alphabet can refuse it.
    QTest::newRow("non-ASCII byte") << "QU\xc3\xa9"_ba << false << ""_ba;
}

void TestCryptoUtils::base64Decoding()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(QByteArray, decoded);
    const auto result = Base64::decode(text);
    QCOMPARE(result.has_value(), valid);
    if (valid) QCOMPARE(*result, decoded);
}

void TestCryptoUtils::base64AgreesWithQtForEveryLength()
{
    // Lengths 0 to 69 cover every remainder modulo 3, and so texts with no, one and two pad
    // characters, from the empty input up. The bytes are random and differ between runs.
    for (int length = 0; length < 70; ++length) {
        const QByteArray bytes = CryptoUtils::generateRandomBytes(length);
        QCOMPARE(Base64::encode(bytes), bytes.toBase64());
        QCOMPARE(Base64::decode(bytes.toBase64()), std::optional<QByteArray>(bytes));
        QCOMPARE(Base64::decode(bytes.toBase64(QByteArray::OmitTrailingEquals)), std::optional<QByteArray>(bytes));
    }
}

void TestCryptoUtils::hkdfKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("ikm");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("okm");

    // 42 bytes are more than one SHA-256 output of 32, so the expansion needs a second block and
    // has to cut it off after 10 bytes.
    QTest::newRow("RFC 5869 case 1") << repeated('\x0b', 22) << hex("000102030405060708090a0b0c")
                                     << hex("f0f1f2f3f4f5f6f7f8f9") << 42
                                     << hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf3400720"
                                            "8d5b887185865");
    QTest::newRow("RFC 5869 case 3, empty salt and info")
        << repeated('\x0b', 22) << QByteArray() << QByteArray() << 42
        << hex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
}

void TestCryptoUtils::hkdfKnownAnswers()
{
    QFETCH(QByteArray, ikm);
    QFETCH(QByteArray, salt);
    QFETCH(QByteArray, info);
    QFETCH(int, length);
    QFETCH(QByteArray, okm);
    // Compared as hex so that a mismatch prints readable text.
    QCOMPARE(CryptoUtils::hkdfSha256(ikm, salt, info, length).toHex(), okm.toHex());
}

void TestCryptoUtils::hmacKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("mac");

    QTest::newRow("RFC 4231 case 1") << repeated('\x0b', 20) << "Hi There"_ba
                                     << hex("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    QTest::newRow("RFC 4231 case 2, short key")
        << "Jefe"_ba
        << "what do ya want for nothing?"_ba << hex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    QTest::newRow("RFC 4231 case 3") << repeated('\xaa', 20) << repeated('\xdd', 50)
                                     << hex("773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe");
    QTest::newRow("RFC 4231 case 4") << hex("0102030405060708090a0b0c0d0e0f10111213141516171819")
                                     << repeated('\xcd', 50)
                                     << hex("82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b");
    // SHA-256 works on blocks of 64 bytes. HMAC first hashes a longer key, here 131 bytes, and
    // pads a shorter one, so the two kinds take different paths.
    QTest::newRow("RFC 4231 case 6, key longer than a block")
        << repeated('\xaa', 131) << "Test Using Larger Than Block-Size Key - Hash Key First"_ba
        << hex("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    QTest::newRow("RFC 4231 case 7, key and data longer than a block")
        << repeated('\xaa', 131)
        << "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
           "hashed before being used by the HMAC algorithm."_ba
        << hex("9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2");
}

void TestCryptoUtils::hmacKnownAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, mac);
    // The data comes first and the key second, the reverse of the column order. The rows of 0xdd
    // and 0xcd bytes are not valid UTF-8 and would change on the way through QString, so for them
    // this byte form is the only one compared.
    QCOMPARE(CryptoUtils::hmacSha256(data, key).toHex(), mac.toHex());
    // The text form signs the UTF-8 bytes and answers in Base64.
    if (QString::fromUtf8(data).toUtf8() == data)
        QCOMPARE(CryptoUtils::generateHmac(QString::fromUtf8(data), key), base64(mac));
}

void TestCryptoUtils::aesGcmKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("nonce");
    QTest::addColumn<QByteArray>("plaintext");
    QTest::addColumn<QByteArray>("ciphertext");
    QTest::addColumn<QByteArray>("tag");

    const QByteArray plaintext =
        hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fc"
            "f0e2449a6b525b16aedf5aa0de657ba637b391aafd255");
    QTest::newRow("GCM test case 3, AES-128")
        << hex("feffe9928665731c6d6a8f9467308308") << hex("cafebabefacedbaddecaf888") << plaintext
        << hex("42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa051ba30b3"
               "9"
               "6a0aac973d58e091473f5985")
        << hex("4d5c2af327cd64a62cf35abd2ba6fab4");
    QTest::newRow("GCM test case 15, AES-256")
        << hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308") << hex("cafebabefacedbaddecaf888")
        << plaintext
        << hex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6"
               "3"
               "93ba7a0abcc9f662898015ad")
        << hex("b094dac5d93471bdec1a502270e3cc6c");
}

void TestCryptoUtils::aesGcmKnownAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, nonce);
    QFETCH(QByteArray, plaintext);
    QFETCH(QByteArray, ciphertext);
    QFETCH(QByteArray, tag);

    // The nonce is passed in here because the vectors fix it. The sealed bytes are the nonce, the
    // ciphertext and the tag in one piece: 12 + 64 + 16 = 92 bytes for these rows.
    const QByteArray sealed = CryptoUtils::encryptAesGcm(plaintext, key, nonce);
    QCOMPARE(sealed.toHex(), (nonce + ciphertext + tag).toHex());

    // Opening checks the tag: one flipped tag bit must refuse the whole text.
    QByteArray forged = sealed;
    // The tag is at the end, so the last byte belongs to it. Nonce and ciphertext stay as they
    // were.
    forged[forged.size() - 1] = char(forged.at(forged.size() - 1) ^ 0x01);
    // decryptAesGcm() takes Base64 text, whereas encryptAesGcm() returns raw bytes, hence the
    // conversion.
    QVERIFY_THROWS_EXCEPTION(CryptoError, CryptoUtils::decryptAesGcm(base64(forged), key));
}

// Both subkeys come from the same decoded master key and salt. Only the info label separates the
// AES key from the HMAC key, so changing a label changes the keys derived with it.
void TestCryptoUtils::derivedKeysFollowTheLabels()
{
    const QByteArray master = hex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    const auto labels = KeyDerivationSettings::defaults();
    // Ties the built-in labels to their lengths. An edit to a label, even a stray space, gives
    // other keys than before.
    QCOMPARE(labels.salt.size(), 17);
    QCOMPARE(labels.aesInfo.size(), 16);
    QCOMPARE(labels.hmacInfo.size(), 17);
    QCOMPARE(labels.salt, labels.salt.toLower());

    const auto keys = CryptoUtils::deriveSubkeys(base64(master), labels);
    QCOMPARE(keys.aesKey, CryptoUtils::hkdfSha256(master, labels.salt, labels.aesInfo, 32));
    QCOMPARE(keys.hmacKey, CryptoUtils::hkdfSha256(master, labels.salt, labels.hmacInfo, 32));
    QVERIFY(keys.aesKey != keys.hmacKey);

    // One changed salt byte must give another AES key. This needs a default salt that does not
    // begin with 'x'.
    auto otherSalt = labels;
    otherSalt.salt[0] = 'x';
    QVERIFY(CryptoUtils::deriveSubkeys(base64(master), otherSalt).aesKey != keys.aesKey);

    // The space and the exclamation mark are outside the Base64 alphabet, so the master key cannot
    // be decoded and no keys are derived.
    QVERIFY_THROWS_EXCEPTION(CryptoError, CryptoUtils::deriveSubkeys(u"not base64!"_s, labels));
}

void TestCryptoUtils::placeholderLabelsAreReported_data()
{
    QTest::addColumn<QStringList>("configured"); // settings given a value of their own
    QTest::addColumn<QStringList>("reported");   // named in the warning; empty: no warning

    const QString salt = u"deployment/hkdfSalt"_s;
    const QString aes = u"deployment/hkdfAesInfo"_s;
    const QString hmac = u"deployment/hkdfHmacInfo"_s;
    // The lists are compared in order, so placeholderKeys() has to report salt, AES info and HMAC
    // info in this sequence.
    QTest::newRow("nothing configured: all three named") << QStringList{} << QStringList{salt, aes, hmac};
    QTest::newRow("one configured: the other two") << QStringList{salt} << QStringList{aes, hmac};
    QTest::newRow("all configured: no warning") << QStringList{salt, aes, hmac} << QStringList{};
}

void TestCryptoUtils::placeholderLabelsAreReported()
{
    QFETCH(QStringList, configured);
    QFETCH(QStringList, reported);
    const auto previous = KeyDerivationSettings::current();
    QTemporaryDir dir;
    // Declared after the directory, so the settings object is destroyed, and writes its file,
    // before the directory is removed.
    QSettings settings(dir.filePath(u"brevant.ini"_s), QSettings::IniFormat);
    QStringList values;
    for (const QString &key : configured) {
        // The number is the count before the append, which gives acme-0-label-v2, acme-1-label-v2
        // and so on: distinct values that can be searched for in the log.
        values.append(u"acme-%1-label-v2"_s.arg(values.size()));
        settings.setValue(key, values.last());
    }

    LogCapture log;
    const KeyDerivationSettings loaded = KeyDerivationSettings::load(settings);
    // Puts the earlier settings back before any check, because a failing QCOMPARE leaves the
    // function at once and would skip a later restore, and the current settings are shared with
    // the other tests.
    KeyDerivationSettings::setCurrent(previous);

    QCOMPARE(loaded.placeholderKeys(), reported);
    const QStringList warnings = log.lines().filter(u"Key derivation settings are missing"_s);
    // One warning names all missing keys together. The count also has to be checked before first()
    // is used below, which needs a list that is not empty.
    QCOMPARE(warnings.size(), reported.isEmpty() ? 0 : 1);
    for (const QString &key : reported)
        QVERIFY(warnings.first().contains(key));
    // Names only: neither the placeholders nor the configured labels appear.
    const auto defaults = KeyDerivationSettings::defaults();
    for (const QByteArray &label : {defaults.salt, defaults.aesInfo, defaults.hmacInfo})
        QVERIFY(!log.joined().contains(QString::fromLatin1(label)));
    // The values given by the deployment must stay out of the log as well, also when other keys
    // are missing and a warning is written.
    for (const QString &value : values)
        QVERIFY(!log.joined().contains(value));
}

void TestCryptoUtils::envelopeRoundTrip_data()
{
    QTest::addColumn<int>("aesKeyBytes");
    QTest::addColumn<QJsonValue>("body");

    // The text mixes Chinese, an emoji outside the 16-bit range, quotes and a backslash, so both
    // the UTF-8 conversion and the JSON escaping have to survive the round trip.
    const QJsonObject message{{u"type"_s, u"newMessage"_s},
                              {u"data"_s, QJsonObject{{u"text"_s, u"你好 👋 \"quoted\" \\ back"_s}, {u"n"_s, 12}}}};
    QTest::newRow("AES-128, object") << 16 << QJsonValue(message);
    QTest::newRow("AES-192, array") << 24 << QJsonValue(QJsonArray{1, u"two"_s, QJsonValue::Null});
    QTest::newRow("AES-256, object") << 32 << QJsonValue(message);
    // This row and the next are bare values, neither object nor array, and must come back with
    // their JSON type: 42 as a number, not as the text "42".
    QTest::newRow("AES-256, bare number") << 32 << QJsonValue(42);
    QTest::newRow("AES-256, JSON string") << 32 << QJsonValue(u"plain"_s);
}

void TestCryptoUtils::envelopeRoundTrip()
{
    QFETCH(int, aesKeyBytes);
    QFETCH(QJsonValue, body);
    ScopedClock clock(kNow);
    const QByteArray aesKey = CryptoUtils::generateRandomBytes(aesKeyBytes);
    const QByteArray hmacKey = CryptoUtils::generateRandomBytes(32);

    // The key version is only carried along in the envelope. The keys for opening are handed to
    // decryptResponse() directly.
    const EncryptedEnvelope envelope = CryptoUtils::encryptRequest(body, aesKey, hmacKey, u"2"_s);
    QCOMPARE(envelope.timestamp, QByteArray::number(kNow.toMSecsSinceEpoch()));
    QCOMPARE(envelope.keyVersion, "2"_ba);
    QCOMPARE(CryptoUtils::decryptResponse(envelope.toJson(), aesKey, hmacKey), body);

    // A frame text carries the same value.
    const QString text = QString::fromUtf8(QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact));
    const QString frame = CryptoUtils::encryptWebSocketMessage(text, aesKey, hmacKey, u"1"_s);
    const QJsonObject frameEnvelope = QJsonDocument::fromJson(frame.toUtf8()).object();
    // The body was wrapped in an array because QJsonDocument takes only an object or an array at
    // its top level. The number 42 therefore travels as [42] and comes back as an array.
    QCOMPARE(CryptoUtils::decryptResponse(frameEnvelope, aesKey, hmacKey), QJsonValue(QJsonArray{body}));

    // The other key of the pair cannot open it.
    QVERIFY_THROWS_EXCEPTION(CryptoError, CryptoUtils::decryptResponse(envelope.toJson(), aesKey, aesKey));
}

void TestCryptoUtils::frameTextKeepsKeyOrderAndTexts()
{
    const QString frame = CryptoUtils::encryptWebSocketMessage(u"{\"type\":\"ping\"}"_s, QByteArray(32, 'k'),
                                                               QByteArray(32, 'h'), u"v\"1"_s);
    // Matched against the raw text, since parsing into a QJsonObject would lose the order: it
    // sorts its keys and would put keyVersion before signature. The version v"1 contains a quote,
    // which must appear escaped in the frame.
    static const QRegularExpression shape(
        uR"(^\{"data":"[A-Za-z0-9+/=]+","timestamp":"\d+","signature":"[A-Za-z0-9+/=]+","keyVersion":"v\\"1"\}$)"_s);
    QVERIFY2(shape.match(frame).hasMatch(), qPrintable(frame));
}

void TestCryptoUtils::envelopesNeverRepeat()
{
    // With the clock held, both envelopes carry the same timestamp, so the difference in their
    // data can only come from the encryption.
    ScopedClock clock(kNow);
    const QByteArray aesKey(32, 'a');
    const QByteArray hmacKey(32, 'h');
    const QJsonObject body{{u"same"_s, true}};

    const auto first = CryptoUtils::encryptRequest(body, aesKey, hmacKey, u"1"_s);
    const auto second = CryptoUtils::encryptRequest(body, aesKey, hmacKey, u"1"_s);
    QVERIFY2(first.data != second.data, "every envelope draws a fresh nonce");
    // The first 12 decoded bytes are the nonce. GCM loses its protection when a nonce is used
    // twice with one key, so it must be new even for the same body at the same moment.
    QVERIFY(QByteArray::fromBase64(first.data).left(12) != QByteArray::fromBase64(second.data).left(12));

    // One millisecond on the clock is one unit in the timestamp.
    clock.advance(1);
    QCOMPARE(CryptoUtils::encryptRequest(body, aesKey, hmacKey, u"1"_s).timestamp.toLongLong(),
             first.timestamp.toLongLong() + 1);
}

// Each row changes one or both keys in a way that a careless comparison of old and new key would
// miss: in the last byte only, or in the length only.
void TestCryptoUtils::keysChangeBetweenEnvelopes_data()
{
    QTest::addColumn<QByteArray>("firstAesKey");
    QTest::addColumn<QByteArray>("secondAesKey");
    QTest::addColumn<QByteArray>("firstHmacKey");
    QTest::addColumn<QByteArray>("secondHmacKey");

    const QByteArray aes(32, 'a');
    QByteArray aesLastByte = aes;
    aesLastByte[31] = 'b';
    const QByteArray hmac(32, 'h');
    QByteArray hmacLastByte = hmac;
    hmacLastByte[31] = 'i';
    QTest::newRow("AES key differs in its last byte") << aes << aesLastByte << hmac << hmac;
    // 16 bytes of 'a' are also the start of the first key, so comparing only the common length
    // would take the two for equal.
    QTest::newRow("AES key of another length") << aes << QByteArray(16, 'a') << hmac << hmac;
    QTest::newRow("HMAC key differs in its last byte") << aes << aes << hmac << hmacLastByte;
    // The longer key begins with the whole shorter one. At 64 bytes it fills a SHA-256 block
    // exactly and is used without being hashed first.
    QTest::newRow("HMAC key of another length") << aes << aes << hmac << QByteArray(64, 'h');
    QTest::newRow("both keys change") << aes << aesLastByte << hmac << hmacLastByte;
}

// A sign-in brings new keys: every envelope is opened with the keys it is
// given, whichever keys opened the one before.
void TestCryptoUtils::keysChangeBetweenEnvelopes()
{
    QFETCH(QByteArray, firstAesKey);
    QFETCH(QByteArray, secondAesKey);
    QFETCH(QByteArray, firstHmacKey);
    QFETCH(QByteArray, secondHmacKey);
    ScopedClock clock(kNow);
    const QJsonValue firstBody(QJsonObject{{u"n"_s, 1}});
    const QJsonValue secondBody(QJsonObject{{u"n"_s, 2}});
    const QJsonObject first = CryptoUtils::encryptRequest(firstBody, firstAesKey, firstHmacKey, u"1"_s).toJson();
    const QJsonObject second = CryptoUtils::encryptRequest(secondBody, secondAesKey, secondHmacKey, u"1"_s).toJson();

    // The second round goes back to the first keys after the second ones were used, so the change
    // is tried in both directions.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(CryptoUtils::decryptResponse(first, firstAesKey, firstHmacKey), firstBody);
        QCOMPARE(CryptoUtils::decryptResponse(second, secondAesKey, secondHmacKey), secondBody);
        // Switches the HMAC key directly, without an envelope, and takes Qt's own HMAC as the
        // reference.
        for (const QByteArray &key : {firstHmacKey, secondHmacKey})
            QCOMPARE(CryptoUtils::hmacSha256("text"_ba, key),
                     QMessageAuthenticationCode::hash("text"_ba, key, QCryptographicHash::Sha256));
    }
    // Skipped where the AES keys are equal, as the envelope would then open. The HMAC key is the
    // right one, so the signature passes and the refusal comes from the decryption.
    if (firstAesKey != secondAesKey) {
        LogCapture log;
        QVERIFY_THROWS_EXCEPTION(CryptoError, CryptoUtils::decryptResponse(second, firstAesKey, secondHmacKey));
    }
    // The reverse case: the AES key is right and only the signature check can refuse.
    if (firstHmacKey != secondHmacKey) {
        LogCapture log;
        QVERIFY_THROWS_EXCEPTION(CryptoError, CryptoUtils::decryptResponse(second, secondAesKey, firstHmacKey));
    }
}

void TestCryptoUtils::tamperedEnvelopes_data()
{
    QTest::addColumn<QJsonObject>("envelope");
    QTest::addColumn<QString>("error");

    const QByteArray aesKey(32, 'a');
    const QByteArray hmacKey(32, 'h');
    // The good envelope is sealed at kNow. This clock ends with the function, before the rows are
    // run, so tamperedEnvelopes() has to set the same time again, and use the same two keys.
    ScopedClock clock(kNow);
    const QString timestamp = QString::number(kNow.toMSecsSinceEpoch());
    const QJsonObject good = CryptoUtils::encryptRequest(QJsonObject{{u"k"_s, 1}}, aesKey, hmacKey, u"1"_s).toJson();

    // One byte less than the smallest possible content, 12 bytes of nonce and 16 of tag. The row
    // of 28 bytes is in emptyPlaintextComesBackAsEmptyText().
    QTest::newRow("27 decoded bytes") << signedEnvelope(base64(QByteArray(27, '\x01')), timestamp, hmacKey)
                                      << u"Invalid ciphertext"_s;
    QJsonObject badSignature = good;
    // A well-formed signature of the right length made with the right key, but over another text,
    // so only the comparison itself can refuse it.
    badSignature[u"signature"_s] = CryptoUtils::generateHmac(u"something else"_s, hmacKey);
    QTest::newRow("signature over other text") << badSignature << u"Signature verification failed"_s;
    QJsonObject shortSignature = good;
    // An HMAC-SHA256 value has 32 bytes, so this one is a byte short.
    shortSignature[u"signature"_s] = base64(QByteArray(31, 'x'));
    QTest::newRow("signature of the wrong length") << shortSignature << u"Signature verification failed"_s;
    QJsonObject notBase64 = good;
    notBase64[u"signature"_s] = u"%%%not*base64%%%"_s;
    QTest::newRow("signature not Base64") << notBase64 << u"Signature verification failed"_s;
    QJsonObject movedData = good;
    // Despite the variable's name the data stays and the timestamp moves. One millisecond is far
    // inside the accepted window, so the refusal must come from the signature.
    movedData[u"timestamp"_s] = QString::number(kNow.toMSecsSinceEpoch() + 1);
    QTest::newRow("timestamp changed after signing") << movedData << u"Signature verification failed"_s;
    // Signed over the bad timestamp itself, so the signature holds and the text gets as far as
    // being parsed as a number.
    QTest::newRow("timestamp not an integer")
        << signedEnvelope(good[u"data"_s].toString(), u"12.5"_s, hmacKey) << u"Invalid timestamp: 12.5"_s;
    // The message quotes the offending timestamp, so with an empty one it ends right after the
    // colon and the space.
    QTest::newRow("timestamp empty") << signedEnvelope(good[u"data"_s].toString(), QString(), hmacKey)
                                     << u"Invalid timestamp: "_s;
    QJsonObject numericTimestamp = good;
    // The same value as in the good envelope, and only its JSON type differs. Numbers are not
    // converted to text.
    numericTimestamp[u"timestamp"_s] = double(kNow.toMSecsSinceEpoch());
    QTest::newRow("timestamp as a number")
        << numericTimestamp << u"Envelope fields data, timestamp and signature must be texts"_s;
    QJsonObject missingData = good;
    missingData.remove(u"data"_s);
    QTest::newRow("data missing") << missingData << u"Envelope fields data, timestamp and signature must be texts"_s;
    QTest::newRow("data not Base64") << signedEnvelope(u"@@@@"_s, timestamp, hmacKey)
                                     << u"Ciphertext is not valid Base64"_s;
    QByteArray flipped = QByteArray::fromBase64(good[u"data"_s].toString().toLatin1());
    // Bytes 0 to 11 are the nonce and the ciphertext starts at 12. The plaintext {"k":1} has at
    // least seven bytes, so byte 14 lies inside the ciphertext and not in the tag.
    flipped[14] = char(flipped.at(14) ^ 0x80);
    // The new signature matches the altered data, which leaves the GCM tag as the only check that
    // can notice the change.
    QTest::newRow("ciphertext bit flipped, re-signed")
        << signedEnvelope(base64(flipped), timestamp, hmacKey) << u"Ciphertext does not authenticate"_s;
}

void TestCryptoUtils::tamperedEnvelopes()
{
    QFETCH(QJsonObject, envelope);
    QFETCH(QString, error);
    ScopedClock clock(kNow);
    LogCapture log;
    QCOMPARE(failureOf(envelope, QByteArray(32, 'a'), QByteArray(32, 'h')), error);
    // The log line carries the same message as the exception, so the texts in the rows fix both.
    QVERIFY2(log.contains(u"[ERROR] [CryptoUtils] decryptResponse failed: "_s + error), qPrintable(log.joined()));
}

void TestCryptoUtils::emptyPlaintextComesBackAsEmptyText()
{
    ScopedClock clock(kNow);
    LogCapture log;
    const QByteArray aesKey(16, 'a');
    const QByteArray hmacKey(32, 'h');
    // 28 decoded bytes: nonce and tag around an empty ciphertext.
    const QString data = base64(CryptoUtils::encryptAesGcm(QByteArray(), aesKey, QByteArray(12, '\x07')));
    // 12 + 0 + 16 bytes: the shortest data that is accepted, one byte more than the row refused in
    // tamperedEnvelopes_data().
    QCOMPARE(QByteArray::fromBase64(data.toLatin1()).size(), 28);

    const QJsonValue value = CryptoUtils::decryptResponse(
        signedEnvelope(data, QString::number(kNow.toMSecsSinceEpoch()), hmacKey), aesKey, hmacKey);
    // An empty text is not valid JSON, so decryptResponse() falls back to returning the plaintext
    // as a string and logs a warning. The result is an empty string, not null or undefined, and no
    // exception.
    QCOMPARE(value, QJsonValue(QString()));
    QVERIFY(log.contains(
        u"[WARNING] [CryptoUtils] decryptResponse: failed to parse plaintext as JSON, returning string"_s));
}

// The window reaches 300 000 ms, five minutes, to both sides and includes its ends. One
// millisecond more is refused in either direction.
void TestCryptoUtils::clockSkewWindow_data()
{
    QTest::addColumn<qint64>("offsetMs");
    QTest::addColumn<bool>("opens");

    QTest::newRow("300 000 ms old") << qint64(-300'000) << true;
    QTest::newRow("300 000 ms ahead") << qint64(300'000) << true;
    QTest::newRow("300 001 ms old") << qint64(-300'001) << false;
    QTest::newRow("300 001 ms ahead") << qint64(300'001) << false;
    // Half of the minimum puts the timestamp 2^62 ms before kNow, a distance that still fits into
    // a qint64. The distance for the whole minimum would not, as its negation is out of range.
    QTest::newRow("far past, no overflow") << std::numeric_limits<qint64>::min() / 2 << false;
}

void TestCryptoUtils::clockSkewWindow()
{
    QFETCH(qint64, offsetMs);
    QFETCH(bool, opens);
    const QByteArray aesKey(32, 'a');
    const QByteArray hmacKey(32, 'h');

    // Declared outside the block below, whose end also ends the sealing clock. The envelope is
    // thus sealed at the shifted time and opened at kNow, and the two clocks do not overlap.
    EncryptedEnvelope envelope;
    {
        ScopedClock sealedAt(kNow.addMSecs(offsetMs));
        envelope = CryptoUtils::encryptRequest(QJsonObject{{u"ok"_s, true}}, aesKey, hmacKey, u"1"_s);
    }
    ScopedClock clock(kNow);
    LogCapture log;
    if (opens) {
        QCOMPARE(failureOf(envelope.toJson(), aesKey, hmacKey), QString());
        QCOMPARE(CryptoUtils::decryptResponse(envelope.toJson(), aesKey, hmacKey),
                 QJsonValue(QJsonObject{{u"ok"_s, true}}));
    } else {
        // The envelope is intact and its keys are right, so its age is the only ground for
        // refusal. The exception gives no details, while the log line also names the timestamp.
        QCOMPARE(failureOf(envelope.toJson(), aesKey, hmacKey), u"Message expired"_s);
        QVERIFY(log.contains(u"Message expired. Timestamp: "_s + QString::fromLatin1(envelope.timestamp)));
    }
}

void TestCryptoUtils::verifyHmacNeverThrows_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<bool>("valid");

    const QByteArray key(32, 'h');
    // The text and the key have to be the same as those in verifyHmacNeverThrows(), or even the
    // right signature would be refused.
    const QString right = CryptoUtils::generateHmac(u"text|1"_s, key);
    QTest::newRow("right") << right << true;
    QTest::newRow("one byte short") << base64(QByteArray::fromBase64(right.toLatin1()).chopped(1)) << false;
    // The first 32 bytes are correct and one more follows, so a comparison that stopped at the
    // expected length would accept it.
    QTest::newRow("one byte long") << base64(QByteArray::fromBase64(right.toLatin1()) + 'x') << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("not Base64") << u"***"_s << false;
    QTest::newRow("non-ASCII") << u"签名签名"_s << false;
    QByteArray lastBitFlipped = QByteArray::fromBase64(right.toLatin1());
    // Byte 31 is the last of the 32. Length and Base64 form stay valid, so the comparison has to
    // reach the very last bit.
    lastBitFlipped[31] = char(lastBitFlipped.at(31) ^ 1);
    QTest::newRow("last bit flipped") << base64(lastBitFlipped) << false;
}

// Unlike decryptResponse(), verifyHmac() answers a malformed signature with false, just like a
// wrong one. An exception would not be caught here and would fail the row.
void TestCryptoUtils::verifyHmacNeverThrows()
{
    QFETCH(QString, signature);
    QFETCH(bool, valid);
    QCOMPARE(CryptoUtils::verifyHmac(u"text|1"_s, signature, QByteArray(32, 'h')), valid);
}

BREVANT_TEST_GUILESS_MAIN(TestCryptoUtils)
#include "tst_crypto_utils.moc"
