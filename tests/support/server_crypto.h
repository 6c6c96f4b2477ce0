#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

struct KeyDerivationSettings;

// The server's side of the encrypted envelope, written directly on OpenSSL and
// independently of the client's crypto code, so that a fault cannot hide on
// both sides of a test.
namespace ServerCrypto {

struct Keys
{
    QByteArray aesKey; // 16, 24 or 32 bytes
    QByteArray hmacKey;
    QString keyVersion = QStringLiteral("1");
};

// HKDF-SHA256 (RFC 5869) built by hand from HMAC: extract, then expand.
QByteArray hkdfSha256(const QByteArray &ikm, const QByteArray &salt, const QByteArray &info, int length);

// The keys a version-2 master key (its raw bytes) stands for, with the given labels.
Keys deriveFromMasterKey(const QByteArray &masterKey, const KeyDerivationSettings &labels);

// Fresh random bytes (keys and master keys for test sessions).
QByteArray randomBytes(int count);
// A key as the server hands it out: standard Base64 text.
QString keyText(const QByteArray &key);

// Base64 of nonce | AES-GCM ciphertext | tag. An empty nonce draws a random one.
// Empty when the key is not 16, 24 or 32 bytes or the nonce not 12.
QString encryptData(const QByteArray &plaintext, const QByteArray &aesKey, const QByteArray &nonce = {});
// Base64 of HMAC-SHA256 over `data + "|" + timestamp`.
QString sign(const QString &data, const QString &timestamp, const QByteArray &hmacKey);
// Constant-time check of a signature; invalid Base64 or a wrong length is simply false.
bool verify(const QString &data, const QString &timestamp, const QString &signature, const QByteArray &hmacKey);

// The envelope {data, timestamp, signature, keyVersion}; all four values are texts.
QJsonObject seal(const QByteArray &plaintext, const Keys &keys, qint64 timestampMs);
// The same envelope as a frame text with its keys in the order data, timestamp, signature, keyVersion.
QByteArray sealFrame(const QByteArray &plaintext, const Keys &keys, qint64 timestampMs);

struct Opened
{
    std::optional<QByteArray> plaintext; // empty when the envelope did not open
    QString error;                       // why it did not open
};

// Decodes and decrypts a "data" text (no signature or timestamp involved). Fewer
// than 28 decoded bytes fail with "Invalid ciphertext".
Opened decryptData(const QString &data, const QByteArray &aesKey);

// Checks the signature, then the timestamp (at most `maxSkewMs` from `nowMs`),
// then decrypts and authenticates.
Opened open(const QJsonObject &envelope, const Keys &keys, qint64 nowMs, qint64 maxSkewMs = 300000);

} // namespace ServerCrypto
