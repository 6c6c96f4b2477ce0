/*
 * Keeps an AES key, an HMAC key and a version string in members that the sealing and opening
 * methods read, and mirrors them to a secure store. Keys arrive through init, which loads stored
 * entries, or through setKeys, which installs them first and persists them second. clearKeys
 * empties the members and then deletes the entries. persistKeys and clearKeys compare m_generation
 * between their steps to notice that newer work has begun. Let setKeys finish before calling
 * setToken, because the bump in setToken also stops key writes still under way.
 */
#include "core/utils/crypto/encryption_manager.h"

#include "core/utils/crypto/base64.h"
#include "core/utils/crypto/crypto_error.h"
#include "core/utils/crypto/crypto_utils.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/task_timeout.h"
#include "platform/keychain_secure_store.h"

#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
const auto kEncryptionManagerTag = u"EncryptionManager"_s;

QString entry(const char *name)
{
    return QString::fromLatin1(name);
}

// `what` names the key in the error text, so the message tells which input was bad without
// including the key's own characters.
QByteArray decodeKey(const QString &key, const char *what)
{
    auto decoded = Base64::decode(key.toLatin1());
    if (!decoded) throw CryptoError(u"%1 is not valid Base64"_s.arg(QLatin1StringView(what)));
    return std::move(*decoded);
}
} // namespace

EncryptionManager::EncryptionManager(std::shared_ptr<SecureStore> store, Timings timings, QObject *parent)
    : QObject(parent)
    , m_storage(std::move(store))
    , m_timings(timings)
{
}

EncryptionManager::~EncryptionManager() = default;

EncryptionManager &EncryptionManager::instance()
{
    // Built on the first call with the default timings and no parent, then shared by later calls.
    static EncryptionManager manager(KeychainSecureStore::shared());
    return manager;
}

QCoro::Task<> EncryptionManager::init()
{
    try {
        co_await loadKeys();
        // loadKeys handles store errors itself, so this line is also reached when no keys were
        // found or reading failed. The flag alone does not mean there are keys, which is why
        // keysReady() also checks that both are non-empty.
        m_isInitialized = true;
    } catch (const std::exception &error) {
        Logger::error(u"EncryptionManager init failed: "_s + errorText(error), kEncryptionManagerTag);
    }
}

QCoro::Task<> EncryptionManager::loadKeys()
{
    // No method resets this flag, so a repeated init keeps the keys already in the members instead
    // of reading the store.
    if (m_useFallbackStorage) {
        Logger::info(u"Keys are held in memory for this process"_s, kEncryptionManagerTag);
        co_return;
    }
    try {
        // All four reads finish before a member changes, so a failing read leaves the previous
        // keys and version in place.
        const QString masterKey = co_await m_storage->read(entry(kMasterKeyEntry));
        const QString aesKey = co_await m_storage->read(entry(kAesKeyEntry));
        const QString hmacKey = co_await m_storage->read(entry(kHmacKeyEntry));
        const QString storedVersion = co_await m_storage->read(entry(kKeyVersionEntry));

        // A stored master key takes precedence over a stored pair. Without a version entry, a
        // master key gives version "2" and a pair gives "1". If only one key of the pair is
        // present, neither branch runs and the members stay as they are.
        if (!masterKey.isEmpty()) {
            const auto keys = CryptoUtils::deriveSubkeys(masterKey);
            m_aesKey = keys.aesKey;
            m_hmacKey = keys.hmacKey;
            m_keyVersion = storedVersion.isEmpty() ? u"2"_s : storedVersion;
        } else if (!aesKey.isEmpty() && !hmacKey.isEmpty()) {
            // Both keys are decoded into locals first, so a bad HMAC entry cannot leave a new AES
            // key beside an old HMAC key.
            const QByteArray aes = decodeKey(aesKey, "Stored AES key");
            const QByteArray hmac = decodeKey(hmacKey, "Stored HMAC key");
            m_aesKey = aes;
            m_hmacKey = hmac;
            m_keyVersion = storedVersion.isEmpty() ? u"1"_s : storedVersion;
        }
    } catch (const std::exception &error) {
        // A one-way switch: from here on setKeys returns before persistKeys and setToken writes
        // nothing, while clearKeys still tries to delete the entries.
        m_useFallbackStorage = true;
        Logger::warning(u"Failed to load keys from secure storage, using fallback: "_s + errorText(error),
                        kEncryptionManagerTag);
    }
}

// The strings are taken by value because the coroutine still needs them after it has been
// suspended, when a caller's temporaries may be gone.
QCoro::Task<> EncryptionManager::setKeys(QString aesKey, QString hmacKey, QString keyVersion, QString masterKey)
{
    const bool useMaster = !masterKey.isEmpty();
    CryptoUtils::Subkeys keys;
    // Derivation and decoding fill a local first, so a throw in this part leaves the installed
    // keys, the version and m_generation untouched. With a master key, aesKey and hmacKey are
    // ignored even when they are filled.
    if (useMaster) {
        keys = CryptoUtils::deriveSubkeys(masterKey);
    } else {
        if (aesKey.isEmpty() || hmacKey.isEmpty())
            throw std::invalid_argument("setKeys 需要 masterKey，或 aesKey 与 hmacKey");
        keys = {.aesKey = decodeKey(aesKey, "AES key"), .hmacKey = decodeKey(hmacKey, "HMAC key")};
    }

    // The new keys apply before persisting starts, so frames sealed meanwhile use them.
    m_aesKey = keys.aesKey;
    m_hmacKey = keys.hmacKey;
    m_keyVersion = keyVersion;
    m_isInitialized = true;
    // Remembered so the catch below can tell whether this call is still the latest one to have
    // changed the session.
    const quint64 generation = ++m_generation;
    Logger::info(u"Keys set: version %1, master key %2, AES key %3 bytes, HMAC key %4 bytes"_s.arg(keyVersion)
                     .arg(useMaster ? u"yes"_s : u"no"_s)
                     .arg(m_aesKey.size())
                     .arg(m_hmacKey.size()),
                 kEncryptionManagerTag);

    if (m_useFallbackStorage) {
        Logger::info(u"Secure storage unavailable, keys stay in memory"_s, kEncryptionManagerTag);
        co_return;
    }
    QPointer<EncryptionManager> self(this);
    try {
        co_await persistKeys(useMaster, aesKey, hmacKey, keyVersion, masterKey);
    } catch (const std::exception &error) {
        // `self` is tested first, since m_generation cannot be read once the object is gone. A
        // failure from an outdated call must not switch a newer session to memory.
        if (!self || generation != m_generation) co_return;
        Logger::warning(u"Failed to save keys to secure storage, using fallback: "_s + errorText(error),
                        kEncryptionManagerTag);
        m_useFallbackStorage = true;
    }
}

// Stores one kind of key and removes the other, because loadKeys prefers the master key: an old
// master entry left beside a new pair would win at the next start. The removal comes first, so a
// run that stops early cannot leave that mix.
QCoro::Task<> EncryptionManager::persistKeys(bool useMaster, QString aesKey, QString hmacKey, QString keyVersion,
                                             QString masterKey)
{
    QPointer<EncryptionManager> self(this);
    // setKeys has just bumped the counter and nothing suspends in between, so both coroutines hold
    // the same number.
    const quint64 generation = m_generation;
    // A sign-out that cleared the keys meanwhile wins: nothing more is written.
    const std::function<bool()> superseded = [&] { return !self || generation != m_generation; };

    if (useMaster) {
        co_await m_storage->remove(entry(kAesKeyEntry));
        if (superseded()) co_return;
        co_await m_storage->remove(entry(kHmacKeyEntry));
    } else {
        co_await m_storage->remove(entry(kMasterKeyEntry));
    }
    if (superseded()) co_return;
    co_await m_storage->write(entry(kKeyVersionEntry), keyVersion);
    if (superseded()) co_return;
    if (useMaster) {
        co_await m_storage->write(entry(kMasterKeyEntry), masterKey);
    } else {
        co_await m_storage->write(entry(kAesKeyEntry), aesKey);
        if (superseded()) co_return;
        co_await m_storage->write(entry(kHmacKeyEntry), hmacKey);
    }
}

QCoro::Task<> EncryptionManager::setToken(QString token)
{
    // A new session: a clearing still deleting entries stops before it reaches this one's.
    ++m_generation;
    if (m_useFallbackStorage) co_return;
    try {
        co_await m_storage->write(entry(kTokenEntry), token);
        Logger::info(u"Session token saved under %1"_s.arg(entry(kTokenEntry)), kEncryptionManagerTag);
    } catch (const std::exception &error) {
        // The failure ends here: it is not rethrown and, unlike a failed key write, does not set
        // m_useFallbackStorage.
        Logger::warning(u"Failed to save deviceId to secure storage: "_s + errorText(error), kEncryptionManagerTag);
    }
}

QCoro::Task<> EncryptionManager::clearKeys()
{
    // The members are emptied before the first wait, so keysReady() is already false while the
    // deletes run.
    m_aesKey.clear();
    m_hmacKey.clear();
    CryptoUtils::forgetKeyedContexts();
    m_keyVersion = u"1"_s;
    m_isInitialized = false;
    const quint64 generation = ++m_generation;

    QPointer<EncryptionManager> self(this);
    // This shared reference keeps the store alive for a delete in progress if the manager is
    // destroyed meanwhile.
    const auto storage = m_storage;
    const auto limit = m_timings.secureStoreDeleteTimeout;
    for (const char *name : {kMasterKeyEntry, kAesKeyEntry, kHmacKeyEntry, kKeyVersionEntry, kTokenEntry}) {
        const QString key = entry(name);
        try {
            // Each entry has its own limit, so with the default of 5 seconds a store that does not
            // answer costs about 5 x 5 = 25 seconds in all. A timeout is logged and the loop goes
            // on to the next name.
            if (!co_await withTimeout(storage->remove(key), limit))
                Logger::warning(u"Failed to delete secure storage key %1: timed out"_s.arg(key), kEncryptionManagerTag);
        } catch (const std::exception &error) {
            Logger::warning(u"Failed to delete secure storage key %1: %2"_s.arg(key, errorText(error)),
                            kEncryptionManagerTag);
        }
        // A sign-in that installed its keys or token meanwhile keeps them; a newer clearing does the rest.
        if (!self || m_generation != generation) co_return;
    }
    // Reached once all five entries were tried without newer work starting, even if some deletes
    // failed.
    Logger::info(u"Encryption keys and device ID cleared"_s, kEncryptionManagerTag);
}

std::optional<EncryptedEnvelope> EncryptionManager::encryptRequest(const QJsonValue &body) const
{
    if (!keysReady()) {
        Logger::warning(u"Encryption not initialized, skipping encryption"_s, kEncryptionManagerTag);
        return std::nullopt;
    }
    try {
        return CryptoUtils::encryptRequest(body, m_aesKey, m_hmacKey, m_keyVersion);
    } catch (const std::exception &error) {
        Logger::error(u"Failed to encrypt request: "_s + errorText(error), kEncryptionManagerTag);
        return std::nullopt;
    }
}

std::optional<QString> EncryptionManager::encryptWebSocketMessage(const QString &text) const
{
    if (!keysReady()) {
        Logger::warning(u"Encryption not initialized, skipping encryption"_s, kEncryptionManagerTag);
        // The caller gets a frame it can send as it is, whereas the catch below returns nothing,
        // so a frame whose sealing failed is not mistaken for a plain one.
        return text;
    }
    try {
        return CryptoUtils::encryptWebSocketMessage(text, m_aesKey, m_hmacKey, m_keyVersion);
    } catch (const std::exception &error) {
        Logger::error(u"Failed to encrypt WebSocket message: "_s + errorText(error), kEncryptionManagerTag);
        return std::nullopt;
    }
}

std::optional<QJsonValue> EncryptionManager::decryptResponse(const QJsonObject &envelope) const
{
    if (!keysReady()) {
        Logger::warning(u"Encryption not initialized, skipping decryption"_s, kEncryptionManagerTag);
        return QJsonValue(envelope);
    }
    try {
        // Opening takes just the two keys; m_keyVersion is passed only when sealing.
        return CryptoUtils::decryptResponse(envelope, m_aesKey, m_hmacKey);
    } catch (const std::exception &error) {
        Logger::error(u"Failed to decrypt response: "_s + errorText(error), kEncryptionManagerTag);
        return std::nullopt;
    }
}

std::optional<QByteArray> EncryptionManager::decryptResponseText(const QJsonObject &envelope) const
{
    // Returns without a log line, unlike the other three methods.
    if (!keysReady()) return std::nullopt;
    try {
        return CryptoUtils::decryptResponseText(envelope, m_aesKey, m_hmacKey);
    } catch (const std::exception &error) {
        Logger::error(u"Failed to decrypt response: "_s + errorText(error), kEncryptionManagerTag);
        return std::nullopt;
    }
}
