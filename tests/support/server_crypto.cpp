/*
 * Seals plaintext into signed, encrypted JSON envelopes and opens them again, using AES-GCM and
 * HMAC-SHA256 from OpenSSL. seal encrypts first and then signs the Base64 text together with the
 * timestamp; open goes the other way, checking signature and age before it decrypts. Keys come
 * from the caller, who can make them with randomBytes or deriveFromMasterKey. Bad input is
 * reported through an empty result, false or an Opened with an error text, and no state is kept
 * between calls.
 */
#include "server_crypto.h"

#include "core/utils/crypto/key_derivation_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtGlobal>

#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

using namespace Qt::StringLiterals;

namespace ServerCrypto {
namespace {

// The encrypted bytes are laid out as nonce, ciphertext, tag, so even an empty plaintext takes 12
// + 16 = 28 bytes.
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
constexpr int kSha256Bytes = 32;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The key length alone picks the AES variant. Other lengths give null, which callers must test
// before using the cipher.
const EVP_CIPHER *gcmCipherFor(const QByteArray &key)
{
    switch (key.size()) {
    case 16:
        return EVP_aes_128_gcm();
    case 24:
        return EVP_aes_192_gcm();
    case 32:
        return EVP_aes_256_gcm();
    default:
        return nullptr;
    }
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// data() detaches a shared QByteArray first, so writing through this pointer does not change other
// copies.
unsigned char *bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &message)
{
    QByteArray mac(kSha256Bytes, Qt::Uninitialized);
    unsigned int length = 0;
    // An empty result stands for failure, and verify relies on that.
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()), bytes(message), size_t(message.size()), bytes(mac),
              &length) ||
        length != kSha256Bytes)
        return {};
    return mac;
}

std::optional<QByteArray> strictBase64(const QString &text)
{
    // Qt's default decoding skips invalid characters, so differing texts could pass as the same
    // bytes; here one bad character rejects the whole text.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 turns characters outside Latin-1 into '?', which the decoder rejects as well.
    if (!decoded) return std::nullopt;
    return *decoded;
}

// Whole decimal epoch milliseconds, optionally negative; anything else is not a timestamp.
std::optional<qint64> parseTimestamp(const QString &text)
{
    const qsizetype digitsFrom = text.startsWith(u'-') ? 1 : 0;
    if (text.size() == digitsFrom) return std::nullopt;
    // toLongLong on its own would also take "+5" or " 5"; this check refuses them, while "-5"
    // passes.
    for (qsizetype i = digitsFrom; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    bool ok = false;
    // Catches what the digit check cannot: "9223372036854775808" is all digits but one too large
    // for qint64.
    const qint64 value = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// A JSON string literal, quotes included, escaped the way any JSON reader expects.
QByteArray jsonStringLiteral(const QString &text)
{
    // The text is wrapped in an array to borrow Qt's escaping: a"b becomes ["a\"b"], and cutting
    // the first and last byte leaves the literal.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

Opened failure(const QString &error)
{
    return {.plaintext = std::nullopt, .error = error};
}

} // namespace

QByteArray hkdfSha256(const QByteArray &ikm, const QByteArray &salt, const QByteArray &info, int length)
{
    // The block counter is a single byte starting at 1, which limits the output to 255 blocks of
    // 32 bytes, or 8160 bytes.
    if (length < 0 || length > 255 * kSha256Bytes) return {};
    // Extract. HMAC pads a short key with zeros, so an empty salt is the zero block RFC 5869 asks for.
    const QByteArray prk = hmacSha256(salt, ikm);
    // Expand: T(i) = HMAC(PRK, T(i-1) | info | i).
    QByteArray okm;
    // Starts empty, since the first round has no block before it. A length of 42 takes two rounds,
    // and the 64 bytes are then cut to 42.
    QByteArray block;
    for (int counter = 1; okm.size() < length; ++counter) {
        block = hmacSha256(prk, block + info + char(counter));
        okm += block;
    }
    return okm.left(length);
}

Keys deriveFromMasterKey(const QByteArray &masterKey, const KeyDerivationSettings &labels)
{
    // Only the info label separates the two keys, so equal labels would give equal keys.
    return {.aesKey = hkdfSha256(masterKey, labels.salt, labels.aesInfo, kSha256Bytes),
            .hmacKey = hkdfSha256(masterKey, labels.salt, labels.hmacInfo, kSha256Bytes),
            .keyVersion = u"2"_s};
}

QString keyText(const QByteArray &key)
{
    return QString::fromLatin1(key.toBase64());
}

QByteArray randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    // Stops the program on failure, because the buffer would otherwise go out as a key or nonce
    // with uninitialized content.
    if (count > 0 && RAND_bytes(bytes(out), count) != 1) qFatal("RAND_bytes failed");
    return out;
}

QString encryptData(const QByteArray &plaintext, const QByteArray &aesKey, const QByteArray &nonce)
{
    const EVP_CIPHER *cipher = gcmCipherFor(aesKey);
    // A given nonce makes the output repeatable. It must not be used twice with one key for
    // different plaintexts, as GCM then loses its protection.
    const QByteArray iv = nonce.isEmpty() ? randomBytes(kNonceBytes) : nonce;
    if (!cipher || iv.size() != kNonceBytes) return {};

    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // GCM adds no padding, so the ciphertext is exactly as long as the plaintext.
    QByteArray ciphertext(plaintext.size(), Qt::Uninitialized);
    QByteArray tag(kTagBytes, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    // The default GCM IV length is 12 bytes, which is the nonce length used here.
    if (!context || EVP_EncryptInit_ex(context.get(), cipher, nullptr, bytes(aesKey), bytes(iv)) != 1 ||
        EVP_EncryptUpdate(context.get(), bytes(ciphertext), &written, bytes(plaintext), int(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), bytes(ciphertext) + written, &finalWritten) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) != 1)
        return {};
    ciphertext.truncate(written + finalWritten);
    // Five bytes of plaintext become 12 + 5 + 16 = 33 bytes, which is 44 Base64 characters.
    return QString::fromLatin1((iv + ciphertext + tag).toBase64());
}

Opened decryptData(const QString &data, const QByteArray &aesKey)
{
    const auto decoded = strictBase64(data);
    // The length check keeps the slices below from overlapping; exactly 28 bytes leave an empty
    // ciphertext.
    if (!decoded || decoded->size() < kNonceBytes + kTagBytes) return failure(u"Invalid ciphertext"_s);
    const EVP_CIPHER *cipher = gcmCipherFor(aesKey);
    if (!cipher) return failure(u"Invalid AES key length %1"_s.arg(aesKey.size()));

    const QByteArray iv = decoded->left(kNonceBytes);
    const QByteArray ciphertext = decoded->mid(kNonceBytes, decoded->size() - kNonceBytes - kTagBytes);
    QByteArray tag = decoded->right(kTagBytes);

    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // Holds unauthenticated bytes until the final step has checked the tag, so the failure paths
    // return only an error text.
    QByteArray plaintext(ciphertext.size(), Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    if (!context || EVP_DecryptInit_ex(context.get(), cipher, nullptr, bytes(aesKey), bytes(iv)) != 1 ||
        EVP_DecryptUpdate(context.get(), bytes(plaintext), &written, bytes(ciphertext), int(ciphertext.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1)
        return failure(u"Decryption failed"_s);
    // The tag is checked here; a mismatch means the data or the key is wrong.
    if (EVP_DecryptFinal_ex(context.get(), bytes(plaintext) + written, &finalWritten) != 1)
        return failure(u"Authentication tag mismatch"_s);
    plaintext.truncate(written + finalWritten);
    return {.plaintext = plaintext, .error = {}};
}

QString sign(const QString &data, const QString &timestamp, const QByteArray &hmacKey)
{
    // Signing both parts together ties the timestamp to the data. In an envelope the data is
    // Base64, which has no '|', so the split between the two is unambiguous.
    return QString::fromLatin1(hmacSha256(hmacKey, (data + u'|' + timestamp).toUtf8()).toBase64());
}

bool verify(const QString &data, const QString &timestamp, const QString &signature, const QByteArray &hmacKey)
{
    const QByteArray expected = hmacSha256(hmacKey, (data + u'|' + timestamp).toUtf8());
    const auto given = strictBase64(signature);
    // If the HMAC failed, expected is empty and an empty signature would equal it, hence the last
    // test. Equal sizes are also needed because the comparison reads expected.size() bytes from
    // both.
    if (!given || given->size() != expected.size() || expected.isEmpty()) return false;
    // Takes the same time wherever the first difference lies, unlike an ordinary comparison.
    return CRYPTO_memcmp(given->constData(), expected.constData(), size_t(expected.size())) == 0;
}

QJsonObject seal(const QByteArray &plaintext, const Keys &keys, qint64 timestampMs)
{
    const QString data = encryptData(plaintext, keys.aesKey);
    // The timestamp travels as text so that the reader can sign exactly the same characters.
    const QString timestamp = QString::number(timestampMs);
    return {{u"data"_s, data},
            {u"timestamp"_s, timestamp},
            {u"signature"_s, sign(data, timestamp, keys.hmacKey)},
            {u"keyVersion"_s, keys.keyVersion}};
}

// Writes the envelope by hand to keep the order data, timestamp, signature, keyVersion;
// QJsonObject would sort the names.
QByteArray sealFrame(const QByteArray &plaintext, const Keys &keys, qint64 timestampMs)
{
    const QJsonObject envelope = seal(plaintext, keys, timestampMs);
    // Base64 and decimal digits never need escaping; the version is free text and may.
    return "{\"data\":\"" + envelope[u"data"_s].toString().toLatin1() + "\",\"timestamp\":\"" +
           envelope[u"timestamp"_s].toString().toLatin1() + "\",\"signature\":\"" +
           envelope[u"signature"_s].toString().toLatin1() + "\",\"keyVersion\":" + jsonStringLiteral(keys.keyVersion) +
           '}';
}

Opened open(const QJsonObject &envelope, const Keys &keys, qint64 nowMs, qint64 maxSkewMs)
{
    const QJsonValue data = envelope[u"data"_s];
    const QJsonValue timestamp = envelope[u"timestamp"_s];
    const QJsonValue signature = envelope[u"signature"_s];
    // A missing field reads as undefined and fails here too, as does a timestamp sent as a JSON
    // number.
    if (!data.isString() || !timestamp.isString() || !signature.isString())
        return failure(u"Envelope needs data, timestamp and signature texts"_s);

    // Comes before the timestamp is parsed and the data decrypted, so both work only on signed
    // content.
    if (!verify(data.toString(), timestamp.toString(), signature.toString(), keys.hmacKey))
        return failure(u"Signature verification failed"_s);

    const auto sentAt = parseTimestamp(timestamp.toString());
    if (!sentAt) return failure(u"Invalid timestamp"_s);
    // Unsigned arithmetic: the distance between any two qint64 values fits, their signed difference may not.
    const quint64 skew = *sentAt > nowMs ? quint64(*sentAt) - quint64(nowMs) : quint64(nowMs) - quint64(*sentAt);
    // The limit counts in both directions and is inclusive: with now at 1000 and a limit of 500,
    // 500 and 1500 pass and 1501 is expired. A negative limit counts as 0.
    if (skew > quint64(qMax<qint64>(maxSkewMs, 0))) return failure(u"Message expired"_s);

    return decryptData(data.toString(), keys.aesKey);
}

} // namespace ServerCrypto
