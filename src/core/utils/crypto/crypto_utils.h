#pragma once

#include "core/utils/crypto/encrypted_envelope.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

struct KeyDerivationSettings;

// Stateless primitives of the encrypted envelope: key derivation, AES-GCM,
// HMAC-SHA256, and sealing and opening envelopes. Failures throw CryptoError.
class CryptoUtils
{
public:
    struct Subkeys
    {
        QByteArray aesKey;
        QByteArray hmacKey;
    };

    static constexpr int kNonceBytes = 12;
    static constexpr int kTagBytes = 16;
    static constexpr int kDerivedKeyBytes = 32;
    // Envelopes older or newer than this are refused as replays.
    static constexpr qint64 kMaxClockSkewMs = 300'000;

    // Both keys of a Base64 master key, with the process's derivation labels.
    static Subkeys deriveSubkeys(const QString &masterKey);
    static Subkeys deriveSubkeys(const QString &masterKey, const KeyDerivationSettings &labels);
    // HKDF-SHA256, extract and expand.
    static QByteArray hkdfSha256(const QByteArray &ikm, const QByteArray &salt, const QByteArray &info,
                                 int length = kDerivedKeyBytes);

    // Base64 of a fresh nonce, the ciphertext of the UTF-8 text and the tag.
    static QString encryptAesGcm(const QString &text, const QByteArray &key);
    // The same with a given nonce and plaintext bytes.
    static QByteArray encryptAesGcm(const QByteArray &plaintext, const QByteArray &key, const QByteArray &nonce);
    static QString decryptAesGcm(const QString &data, const QByteArray &key);

    static QByteArray hmacSha256(const QByteArray &data, const QByteArray &key);
    // Base64 of HMAC-SHA256 over the UTF-8 text.
    static QString generateHmac(const QString &text, const QByteArray &key);
    // Constant-time check of a Base64 signature; false (never an exception)
    // for a wrong length or a text that is not Base64.
    static bool verifyHmac(const QString &text, const QString &signature, const QByteArray &key) noexcept;

    static EncryptedEnvelope encryptRequest(const QJsonValue &body, const QByteArray &aesKey, const QByteArray &hmacKey,
                                            const QString &keyVersion);
    // The JSON text of the envelope sealing `text`.
    static QString encryptWebSocketMessage(const QString &text, const QByteArray &aesKey, const QByteArray &hmacKey,
                                           const QString &keyVersion);
    // The value the envelope carries: parsed JSON, or the plaintext as a string
    // when it is not JSON. Throws when the envelope is malformed, forged,
    // expired or does not decrypt.
    static QJsonValue decryptResponse(const QJsonObject &envelope, const QByteArray &aesKey, const QByteArray &hmacKey);
    // The same envelope's plaintext, left unparsed for a caller that reads it
    // itself; throws where decryptResponse does, and when the plaintext is not
    // UTF-8 (which decryptResponse refuses too).
    static QByteArray decryptResponseText(const QJsonObject &envelope, const QByteArray &aesKey,
                                          const QByteArray &hmacKey);
    // What decryptResponse makes of a UTF-8 plaintext: parsed JSON, or the text as a string.
    static QJsonValue responseValue(const QByteArray &plaintext);

    // Checks and decrypts an envelope's three texts; the plaintext bytes.
    static QByteArray openEnvelope(QByteArrayView data, QByteArrayView timestamp, QByteArrayView signature,
                                   const QByteArray &aesKey, const QByteArray &hmacKey);
    static EncryptedEnvelope seal(const QByteArray &plaintext, const QByteArray &aesKey, const QByteArray &hmacKey,
                                  const QString &keyVersion);

    static QByteArray generateRandomBytes(int count = kNonceBytes);
    // Frames are opened with contexts kept keyed for the last keys a thread
    // used; this drops the calling thread's, and the copies of their keys.
    static void forgetKeyedContexts();

private:
    // Checks the envelope's three texts and opens it: the plaintext bytes.
    static QByteArray openResponseEnvelope(const QJsonObject &envelope, const QByteArray &aesKey,
                                           const QByteArray &hmacKey);
};
