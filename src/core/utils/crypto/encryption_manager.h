#pragma once

#include "core/utils/crypto/encrypted_envelope.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class SecureStore;

struct EncryptionManagerTimings
{
    std::chrono::milliseconds secureStoreDeleteTimeout = std::chrono::seconds(5);
};

// Holds the signed-in user's envelope keys, keeps them in the OS secure store
// across restarts, and seals and opens REST bodies and WebSocket frames with
// them. Until keys are ready, callers send and receive plain data.
class EncryptionManager : public QObject
{
    Q_OBJECT
public:
    using Timings = EncryptionManagerTimings;

    // Secure-store entries.
    static constexpr auto kMasterKeyEntry = "encryption_master_key";
    static constexpr auto kAesKeyEntry = "encryption_aes_key";
    static constexpr auto kHmacKeyEntry = "encryption_hmac_key";
    static constexpr auto kKeyVersionEntry = "encryption_key_version";
    static constexpr auto kTokenEntry = "encryption_device_id";

    explicit EncryptionManager(std::shared_ptr<SecureStore> store, Timings timings = {}, QObject *parent = nullptr);
    ~EncryptionManager() override;

    // The process instance, over the desktop keychain.
    static EncryptionManager &instance();

    // Restores the last signed-in user's keys; awaited once at start-up.
    QCoro::Task<> init();
    // Installs a sign-in's keys: both derived from `masterKey` when it is
    // given, else the Base64 `aesKey` and `hmacKey`. Throws
    // std::invalid_argument without either, CryptoError for a key that is not
    // Base64; a failing secure store only moves the keys to memory.
    QCoro::Task<> setKeys(QString aesKey, QString hmacKey, QString keyVersion, QString masterKey);
    QCoro::Task<> setToken(QString token);
    // Forgets the keys and deletes every entry; goes on past a failing delete.
    // Stops where it is when a sign-in (setKeys, setToken) or another clearing
    // starts while it waits on the store, so the newer session keeps its entries.
    QCoro::Task<> clearKeys();

    // The sealed body, or nothing when keys are not ready or sealing fails.
    std::optional<EncryptedEnvelope> encryptRequest(const QJsonValue &body) const;
    // The sealed frame text; `text` itself when keys are not ready; nothing when sealing fails.
    std::optional<QString> encryptWebSocketMessage(const QString &text) const;
    // The opened value; `envelope` itself when keys are not ready; nothing when
    // it does not open.
    std::optional<QJsonValue> decryptResponse(const QJsonObject &envelope) const;
    // The opened plaintext, unparsed, for a caller that reads it itself (see
    // CryptoUtils::responseValue); nothing when keys are not ready or it does not open.
    std::optional<QByteArray> decryptResponseText(const QJsonObject &envelope) const;

    bool keysReady() const { return m_isInitialized && !m_aesKey.isEmpty() && !m_hmacKey.isEmpty(); }
    const QString &keyVersion() const { return m_keyVersion; }
    // True once the secure store has failed: keys then live in memory for the rest of the process.
    bool usesFallbackStorage() const { return m_useFallbackStorage; }

private:
    QCoro::Task<> loadKeys();
    QCoro::Task<> persistKeys(bool useMaster, QString aesKey, QString hmacKey, QString keyVersion, QString masterKey);

    std::shared_ptr<SecureStore> m_storage;
    Timings m_timings;
    QByteArray m_aesKey;
    QByteArray m_hmacKey;
    QString m_keyVersion = QStringLiteral("1");
    bool m_isInitialized = false;
    bool m_useFallbackStorage = false;
    // Bumped by every setKeys, setToken and clearKeys: a sign-in whose keys are
    // still being written stops once a sign-out has cleared them, and a
    // clearing stops once a newer sign-in has begun.
    quint64 m_generation = 0;
};
