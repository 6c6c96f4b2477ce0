/*
 * Seals plaintext into signed, timestamped envelopes and opens them again, using OpenSSL. Sealing
 * encrypts first, then signs the Base64 ciphertext together with the timestamp; opening checks the
 * signature, then the age, and decrypts last. Each thread keeps one HMAC context and one
 * decryption context keyed for the key it last used, and a pool of random bytes for nonces, so
 * frames need no locking here. The fetched algorithms are shared by all threads and are not
 * modified after they are created.
 */
#include "core/utils/crypto/crypto_utils.h"

#include "core/utils/clock.h"
#include "core/utils/crypto/base64.h"
#include "core/utils/crypto/crypto_error.h"
#include "core/utils/crypto/key_derivation_settings.h"
#include "core/utils/json_text.h"
#include "core/utils/logger.h"

#include <QStringDecoder>

#include <array>
#include <cstring>
#include <memory>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

using namespace Qt::StringLiterals;

namespace {
const auto kCryptoUtilsTag = u"CryptoUtils"_s;

// Algorithms are fetched once: an implicit fetch on every call costs more than
// sealing a small frame.
const EVP_CIPHER *gcmCipher(qsizetype keyLength)
{
    static EVP_CIPHER *const aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-GCM", nullptr);
    static EVP_CIPHER *const aes192 = EVP_CIPHER_fetch(nullptr, "AES-192-GCM", nullptr);
    static EVP_CIPHER *const aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    switch (keyLength) {
    case 16:
        return aes128;
    case 24:
        return aes192;
    case 32:
        return aes256;
    default:
        // The cipher set-up receives a bare pointer to the key, so the length has to be settled
        // here; a cipher wanting more bytes than the key has would read past its end.
        throw CryptoError(u"Invalid AES key length: %1"_s.arg(keyLength));
    }
}

// An unkeyed HMAC-SHA256 context to copy: setting the digest by name costs a
// fetch and a parameter parse that a small frame cannot afford on every call.
const EVP_MAC_CTX *hmacSha256Template()
{
    static EVP_MAC_CTX *const context = [] {
        EVP_MAC *mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        EVP_MAC_CTX *created = mac ? EVP_MAC_CTX_new(mac) : nullptr;
        // The new context holds its own reference to the algorithm, so this releases just the
        // local one.
        EVP_MAC_free(mac);
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        if (created && EVP_MAC_CTX_set_params(created, params) != 1) {
            EVP_MAC_CTX_free(created);
            created = nullptr;
        }
        // Null when any step failed; hmacOf turns that into a CryptoError.
        return created;
    }();
    return context;
}

// Nonces come from a small per-thread pool of secure random bytes: each call
// into the generator costs more (locking, a fork check) than sealing a frame.
class RandomPool
{
public:
    // `count` must not exceed kPoolBytes, as a refill provides no more than that;
    // generateRandomBytes sends larger requests elsewhere.
    void take(unsigned char *out, int count)
    {
        // A remainder too small for the request is discarded. With 12-byte nonces, 85 fit in 1020
        // bytes; the 86th would reach 1032, so the pool is refilled and the last 4 bytes go
        // unused.
        if (m_used + count > kPoolBytes) refill();
        std::memcpy(out, m_bytes.data() + m_used, static_cast<size_t>(count));
        // Bytes handed out are wiped at once, so the pool keeps no copy of them.
        OPENSSL_cleanse(m_bytes.data() + m_used, static_cast<size_t>(count));
        m_used += count;
    }

    static constexpr int kPoolBytes = 1024;

private:
    void refill()
    {
        if (RAND_bytes(m_bytes.data(), kPoolBytes) != 1) throw CryptoError(u"Secure random generator failed"_s);
        m_used = 0;
    }

    std::array<unsigned char, kPoolBytes> m_bytes{};
    // Starts as fully used, which forces a refill on the first take; starting at 0 would hand out
    // the zeros the array is initialised with.
    int m_used = kPoolBytes;
};

// Null if the fetch failed; making a context from it then gives null too, which hkdfSha256 checks.
EVP_KDF *hkdfAlgorithm()
{
    static EVP_KDF *const kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    return kdf;
}

struct CipherContextDeleter
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// The non-const data() detaches a shared array first, so writes through this pointer do not reach
// other copies; the const overload below never detaches.
unsigned char *bytes(QByteArray &array)
{
    return reinterpret_cast<unsigned char *>(array.data());
}

const unsigned char *bytes(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}

QByteArray decodeBase64(QByteArrayView text, const char *what)
{
    auto decoded = Base64::decode(text);
    if (!decoded) throw CryptoError(u"%1 is not valid Base64"_s.arg(QLatin1StringView(what)));
    return std::move(*decoded);
}

QString decodeUtf8(const QByteArray &plaintext)
{
    // Stateless makes a sequence cut off at the end of the input an error, instead of being held
    // back for a next chunk.
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs when the result is assigned to the QString, so hasError() has an answer
    // only after this line.
    QString text = decoder(plaintext);
    if (decoder.hasError()) throw CryptoError(u"Plaintext is not valid UTF-8"_s);
    return text;
}

// The last key a thread used, with a context keyed for it: a frame after
// the first with the same key skips the key set-up and the context's copy.
// The key's copy is wiped when another key takes its place and when the
// thread ends.
template <typename Context, void (*Free)(Context *)>
class KeyedCryptoContext
{
public:
    KeyedCryptoContext() = default;
    KeyedCryptoContext(const KeyedCryptoContext &) = delete;
    KeyedCryptoContext &operator=(const KeyedCryptoContext &) = delete;
    ~KeyedCryptoContext() { forget(); }

    // The context keyed for `key`, or null when `key` is not the one held.
    Context *contextFor(const QByteArray &key) const
    {
        // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from
        // both sides; its running time does not depend on where the keys differ.
        const bool same = m_context && m_key.size() == key.size() &&
                          CRYPTO_memcmp(m_key.constData(), key.constData(), size_t(key.size())) == 0;
        return same ? m_context : nullptr;
    }
    // Takes ownership of `context`. It must not be the one already held, since forget() frees that
    // before the new pointer is stored.
    void hold(const QByteArray &key, Context *context)
    {
        forget();
        m_key = QByteArray(key.constData(), key.size()); // its own copy, so that wiping it reaches no one else's
        m_context = context;
    }
    // Can be called repeatedly: the pointer is nulled after the free, so neither a second call nor
    // the destructor frees it again.
    void forget()
    {
        if (m_context) Free(m_context);
        m_context = nullptr;
        // Has to come before clear(), which would release the memory with the key still in it.
        if (!m_key.isEmpty()) OPENSSL_cleanse(m_key.data(), size_t(m_key.size()));
        m_key.clear();
    }

private:
    QByteArray m_key;
    Context *m_context = nullptr;
};

// Kept per thread because a context carries the state of one running operation; two threads
// feeding the same one would mix their data.
thread_local KeyedCryptoContext<EVP_MAC_CTX, EVP_MAC_CTX_free> lastKeysHmacContext;
thread_local KeyedCryptoContext<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free> lastKeysDecryptContext;

// HMAC-SHA256 over the concatenation of `parts`, without building it.
QByteArray hmacOf(std::initializer_list<QByteArrayView> parts, const QByteArray &key)
{
    // An empty key is legal for HMAC but OpenSSL wants a non-null pointer.
    static const unsigned char kEmpty = 0;
    EVP_MAC_CTX *context = lastKeysHmacContext.contextFor(key);
    // Initialising a keyed context without a key starts a new MAC under its key.
    bool ok = context && EVP_MAC_init(context, nullptr, 0, nullptr);
    // Reached when the thread last used another key, has none yet, or could not restart the held
    // context.
    if (!ok) {
        const EVP_MAC_CTX *base = hmacSha256Template();
        // The template is shared between threads and has to stay unkeyed, so the key goes into a
        // duplicate.
        context = base ? EVP_MAC_CTX_dup(base) : nullptr;
        const unsigned char *keyBytes = key.isEmpty() ? &kEmpty : bytes(key);
        ok = context && EVP_MAC_init(context, keyBytes, static_cast<size_t>(key.size()), nullptr);
        if (ok) {
            // From here the holder owns the context, so the later failure path calls forget() and
            // must not free it itself.
            lastKeysHmacContext.hold(key, context);
        } else {
            // Not yet handed to the holder, so it is freed here; the free accepts null when the
            // duplicate could not be made.
            EVP_MAC_CTX_free(context);
            lastKeysHmacContext.forget();
            throw CryptoError(u"HMAC-SHA256 failed"_s);
        }
    }
    for (const QByteArrayView part : parts)
        ok = ok && EVP_MAC_update(context, reinterpret_cast<const unsigned char *>(part.data()),
                                  static_cast<size_t>(part.size()));
    QByteArray mac(32, Qt::Uninitialized);
    size_t macLength = 0;
    ok = ok && EVP_MAC_final(context, bytes(mac), &macLength, static_cast<size_t>(mac.size()));
    if (!ok) {
        // A context that failed part-way is dropped rather than kept, so the next call begins with
        // a newly keyed one.
        lastKeysHmacContext.forget();
        throw CryptoError(u"HMAC-SHA256 failed"_s);
    }
    return mac;
}

// The signature covers the Base64 text of the data, a bar and the timestamp text.
QByteArray envelopeSignature(QByteArrayView data, QByteArrayView timestamp, const QByteArray &hmacKey)
{
    return hmacOf({data, "|", timestamp}, hmacKey);
}

bool sameSignature(const QByteArray &expected, QByteArrayView signature)
{
    // Comparing decoded bytes rather than texts lets a signature match with or without its "="
    // padding.
    const auto given = Base64::decode(signature);
    // The sizes must agree before the comparison below, which reads expected.size() bytes from
    // both buffers.
    if (!given || given->size() != expected.size()) return false;
    return CRYPTO_memcmp(expected.constData(), given->constData(), static_cast<size_t>(expected.size())) == 0;
}

QByteArray sealData(const QByteArray &plaintext, const QByteArray &aesKey)
{
    // Every call draws a new nonce: GCM loses its protection when a nonce repeats under the same
    // key.
    return Base64::encode(CryptoUtils::encryptAesGcm(plaintext, aesKey, CryptoUtils::generateRandomBytes()));
}

QByteArray openData(QByteArrayView data, const QByteArray &aesKey)
{
    const QByteArray sealed = decodeBase64(data, "Ciphertext");
    // The shortest acceptable input is 12 + 16 = 28 bytes, which is an empty plaintext; without
    // this check the length below would be negative.
    if (sealed.size() < CryptoUtils::kNonceBytes + CryptoUtils::kTagBytes) throw CryptoError(u"Invalid ciphertext"_s);

    // The layout is nonce, ciphertext, tag, so 40 sealed bytes hold 40 - 12 - 16 = 12 bytes of
    // ciphertext.
    const auto cipherLength = static_cast<int>(sealed.size() - CryptoUtils::kNonceBytes - CryptoUtils::kTagBytes);
    const auto *nonce = bytes(sealed);
    const auto *ciphertext = nonce + CryptoUtils::kNonceBytes;
    // The control call takes a non-const pointer, but setting the tag just copies from it.
    auto *tag = const_cast<unsigned char *>(ciphertext + cipherLength);

    // The key schedule is kept for the next frame under the same key: only
    // the nonce is set afresh.
    EVP_CIPHER_CTX *context = lastKeysDecryptContext.contextFor(aesKey);
    // Null for cipher and key keeps those already in the context and restarts it with this nonce.
    bool ok = context && EVP_DecryptInit_ex2(context, nullptr, nullptr, nonce, nullptr);
    if (!ok) {
        const EVP_CIPHER *cipher = gcmCipher(aesKey.size());
        CipherContext created(EVP_CIPHER_CTX_new());
        ok = created && EVP_DecryptInit_ex2(created.get(), cipher, bytes(aesKey), nonce, nullptr);
        if (!ok) {
            lastKeysDecryptContext.forget();
            throw CryptoError(u"Ciphertext does not authenticate"_s);
        }
        // The unique_ptr has to give the context up, or it would be freed here as well as by the
        // holder.
        context = created.release();
        lastKeysDecryptContext.hold(aesKey, context);
    }
    QByteArray plaintext(cipherLength, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    // The tag must be set before the final step, which is where it is checked. Until then the
    // buffer holds unauthenticated plaintext, so it is returned only if the whole chain succeeds.
    ok = EVP_DecryptUpdate(context, bytes(plaintext), &written, ciphertext, cipherLength) &&
         EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, CryptoUtils::kTagBytes, tag) &&
         EVP_DecryptFinal_ex(context, bytes(plaintext) + written, &finalWritten);
    // The keyed context stays held after a mismatch: the next frame sets a new nonce and starts
    // over, so one bad frame does not cost the key set-up.
    if (!ok) throw CryptoError(u"Ciphertext does not authenticate"_s);
    plaintext.truncate(written + finalWritten);
    return plaintext;
}
} // namespace

void CryptoUtils::forgetKeyedContexts()
{
    lastKeysHmacContext.forget();
    lastKeysDecryptContext.forget();
}

CryptoUtils::Subkeys CryptoUtils::deriveSubkeys(const QString &masterKey)
{
    return deriveSubkeys(masterKey, KeyDerivationSettings::current());
}

CryptoUtils::Subkeys CryptoUtils::deriveSubkeys(const QString &masterKey, const KeyDerivationSettings &labels)
{
    const QByteArray ikm = decodeBase64(masterKey.toLatin1(), "Master key");
    // Both keys come from the same input and salt, and the info label alone separates them; equal
    // labels would make the two keys identical.
    return {.aesKey = hkdfSha256(ikm, labels.salt, labels.aesInfo),
            .hmacKey = hkdfSha256(ikm, labels.salt, labels.hmacInfo)};
}

QByteArray CryptoUtils::hkdfSha256(const QByteArray &ikm, const QByteArray &salt, const QByteArray &info, int length)
{
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> context(EVP_KDF_CTX_new(hkdfAlgorithm()),
                                                                      &EVP_KDF_CTX_free);
    // The parameters below point into these copies and `digest`, so all of them must live until
    // the derivation has run.
    QByteArray ikmCopy = ikm, saltCopy = salt, infoCopy = info; // OSSL_PARAM wants mutable buffers
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ikmCopy.data(), static_cast<size_t>(ikmCopy.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, saltCopy.data(), static_cast<size_t>(saltCopy.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, infoCopy.data(), static_cast<size_t>(infoCopy.size())),
        OSSL_PARAM_construct_end(),
    };
    // HKDF with SHA-256 can produce at most 255 * 32 = 8160 bytes; a longer request fails in the
    // derivation and throws.
    QByteArray output(length, Qt::Uninitialized);
    if (!context || EVP_KDF_derive(context.get(), bytes(output), static_cast<size_t>(length), params) != 1)
        throw CryptoError(u"HKDF derivation failed"_s);
    return output;
}

QString CryptoUtils::encryptAesGcm(const QString &text, const QByteArray &key)
{
    return QString::fromLatin1(sealData(text.toUtf8(), key));
}

QByteArray CryptoUtils::encryptAesGcm(const QByteArray &plaintext, const QByteArray &key, const QByteArray &nonce)
{
    if (nonce.size() != kNonceBytes) throw CryptoError(u"Invalid nonce length"_s);
    const auto plainLength = static_cast<int>(plaintext.size());
    // One buffer takes nonce, ciphertext and tag, the layout openData splits again: 5 bytes of
    // plaintext become 12 + 5 + 16 = 33.
    QByteArray sealed(kNonceBytes + plainLength + kTagBytes, Qt::Uninitialized);
    std::copy(nonce.cbegin(), nonce.cend(), sealed.begin());
    auto *ciphertext = bytes(sealed) + kNonceBytes;

    CipherContext context(EVP_CIPHER_CTX_new());
    int written = 0;
    int finalWritten = 0;
    // The tag exists only after the final step, so it is fetched last and written right behind the
    // ciphertext. A bad key length throws from gcmCipher with its own message.
    const bool ok =
        context && EVP_EncryptInit_ex2(context.get(), gcmCipher(key.size()), bytes(key), bytes(nonce), nullptr) &&
        EVP_EncryptUpdate(context.get(), ciphertext, &written, bytes(plaintext), plainLength) &&
        EVP_EncryptFinal_ex(context.get(), ciphertext + written, &finalWritten) &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, ciphertext + written + finalWritten);
    if (!ok) throw CryptoError(u"AES-GCM encryption failed"_s);
    return sealed;
}

QString CryptoUtils::decryptAesGcm(const QString &data, const QByteArray &key)
{
    // Relies on the GCM tag alone; the signature and the age are checked by openEnvelope.
    return decodeUtf8(openData(data.toUtf8(), key));
}

QByteArray CryptoUtils::hmacSha256(const QByteArray &data, const QByteArray &key)
{
    return hmacOf({data}, key);
}

QString CryptoUtils::generateHmac(const QString &text, const QByteArray &key)
{
    return QString::fromLatin1(Base64::encode(hmacSha256(text.toUtf8(), key)));
}

bool CryptoUtils::verifyHmac(const QString &text, const QString &signature, const QByteArray &key) noexcept
{
    // The function is noexcept, so an exception leaving it would end the process; a failed HMAC
    // counts as a signature that does not match.
    try {
        return sameSignature(hmacSha256(text.toUtf8(), key), signature.toUtf8());
    } catch (...) {
        return false;
    }
}

EncryptedEnvelope CryptoUtils::seal(const QByteArray &plaintext, const QByteArray &aesKey, const QByteArray &hmacKey,
                                    const QString &keyVersion)
{
    // The timestamp is taken before encrypting, as the receiver measures age from it.
    QByteArray timestamp = QByteArray::number(now().toMSecsSinceEpoch());
    QByteArray data = sealData(plaintext, aesKey);
    // Signs the finished Base64 text, so the receiver can check it before decrypting. It has to
    // run before the moves below empty `data` and `timestamp`.
    QByteArray signature = Base64::encode(envelopeSignature(data, timestamp, hmacKey));
    return {.data = std::move(data),
            .timestamp = std::move(timestamp),
            .signature = std::move(signature),
            .keyVersion = keyVersion.toUtf8()};
}

EncryptedEnvelope CryptoUtils::encryptRequest(const QJsonValue &body, const QByteArray &aesKey,
                                              const QByteArray &hmacKey, const QString &keyVersion)
{
    return seal(JsonText::compact(body), aesKey, hmacKey, keyVersion);
}

QString CryptoUtils::encryptWebSocketMessage(const QString &text, const QByteArray &aesKey, const QByteArray &hmacKey,
                                             const QString &keyVersion)
{
    return QString::fromUtf8(seal(text.toUtf8(), aesKey, hmacKey, keyVersion).toJsonText());
}

QByteArray CryptoUtils::openEnvelope(QByteArrayView data, QByteArrayView timestamp, QByteArrayView signature,
                                     const QByteArray &aesKey, const QByteArray &hmacKey)
{
    // Comes first because the timestamp can be believed only once the signature covering it has
    // matched.
    if (!sameSignature(envelopeSignature(data, timestamp, hmacKey), signature)) {
        Logger::error(u"Signature verification failed"_s, kCryptoUtilsTag);
        throw CryptoError(u"Signature verification failed"_s);
    }

    const QString timestampText = QString::fromUtf8(timestamp);
    bool isInteger = false;
    const qint64 sentAt = timestampText.toLongLong(&isInteger);
    if (!isInteger) throw CryptoError(u"Invalid timestamp: %1"_s.arg(timestampText));
    const qint64 nowMs = now().toMSecsSinceEpoch();
    // Unsigned difference: cannot overflow whatever the sender wrote.
    const quint64 skew = sentAt > nowMs ? quint64(sentAt) - quint64(nowMs) : quint64(nowMs) - quint64(sentAt);
    // The limit applies in both directions and is inclusive: a difference of 300000 ms passes,
    // 300001 ms is refused, whether the sender's clock is behind or ahead.
    if (skew > quint64(kMaxClockSkewMs)) {
        Logger::error(u"Message expired. Timestamp: %1, Now: %2, Diff: %3"_s.arg(timestampText).arg(nowMs).arg(skew),
                      kCryptoUtilsTag);
        throw CryptoError(u"Message expired"_s);
    }

    return openData(data, aesKey);
}

QJsonValue CryptoUtils::decryptResponse(const QJsonObject &envelope, const QByteArray &aesKey,
                                        const QByteArray &hmacKey)
{
    try {
        const QByteArray plaintext = openResponseEnvelope(envelope, aesKey, hmacKey);
        // The JSON reader refuses malformed UTF-8 itself; only a plain text needs the check.
        if (auto value = JsonText::parse(plaintext)) return *value;
        QString text = decodeUtf8(plaintext);
        Logger::warning(u"decryptResponse: failed to parse plaintext as JSON, returning string"_s, kCryptoUtilsTag);
        return text;
    } catch (const CryptoError &error) {
        // Logs and rethrows the same exception, so callers still receive the original CryptoError.
        Logger::error(u"decryptResponse failed: "_s + error.message(), kCryptoUtilsTag);
        throw;
    }
}

QByteArray CryptoUtils::decryptResponseText(const QJsonObject &envelope, const QByteArray &aesKey,
                                            const QByteArray &hmacKey)
{
    try {
        // The plaintext is kept as bytes; the decoding that follows is run for its exception and
        // its text is dropped.
        QByteArray plaintext = openResponseEnvelope(envelope, aesKey, hmacKey);
        // What decryptResponse refuses: neither JSON (which is UTF-8) nor a text.
        decodeUtf8(plaintext);
        return plaintext;
    } catch (const CryptoError &error) {
        Logger::error(u"decryptResponse failed: "_s + error.message(), kCryptoUtilsTag);
        throw;
    }
}

QJsonValue CryptoUtils::responseValue(const QByteArray &plaintext)
{
    if (auto value = JsonText::parse(plaintext)) return *value;
    Logger::warning(u"decryptResponse: failed to parse plaintext as JSON, returning string"_s, kCryptoUtilsTag);
    // Unlike decodeUtf8 this replaces malformed sequences instead of throwing, so the caller
    // should pass bytes already checked, as decryptResponseText returns them.
    return QString::fromUtf8(plaintext);
}

QByteArray CryptoUtils::openResponseEnvelope(const QJsonObject &envelope, const QByteArray &aesKey,
                                             const QByteArray &hmacKey)
{
    const QJsonValue data = envelope.value("data"_L1);
    const QJsonValue timestamp = envelope.value("timestamp"_L1);
    const QJsonValue signature = envelope.value("signature"_L1);
    // A missing key reads as undefined, so absent fields are refused here along with null and
    // numbers; a timestamp sent as a JSON number does not pass.
    if (!data.isString() || !timestamp.isString() || !signature.isString())
        throw CryptoError(u"Envelope fields data, timestamp and signature must be texts"_s);
    // The temporary byte arrays live until the call returns, which keeps the views passed to
    // openEnvelope valid.
    return openEnvelope(data.toString().toUtf8(), timestamp.toString().toUtf8(), signature.toString().toUtf8(), aesKey,
                        hmacKey);
}

QByteArray CryptoUtils::generateRandomBytes(int count)
{
    QByteArray random(count, Qt::Uninitialized);
    // The limit is 1024 / 8 = 128 bytes: 128 still comes from the pool, 129 goes straight to the
    // generator, so one large request cannot drain the pool.
    if (count <= RandomPool::kPoolBytes / 8) {
        thread_local RandomPool pool;
        pool.take(bytes(random), count);
    } else if (RAND_bytes(bytes(random), count) != 1) {
        throw CryptoError(u"Secure random generator failed"_s);
    }
    return random;
}
