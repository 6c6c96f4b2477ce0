/*
 * Exercises the key lifecycle of EncryptionManager against an in-memory secure store: installing
 * keys, reloading them, falling back to memory and clearing them. The store records its operations
 * and can be told to refuse or hang, so the tests compare the exact calls made, the entries left
 * behind and the state the manager reports. Key bytes have no getter in use here; tests infer them
 * by letting one manager open what another sealed. A log capture must exist before the call whose
 * messages are checked.
 */
#include "core/utils/crypto/crypto_error.h"
#include "core/utils/crypto/crypto_utils.h"
#include "core/utils/crypto/encryption_manager.h"
#include "log_capture.h"
#include "memory_secure_store.h"
#include "run_task.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Tests seed, break and compare entries under these names, so they have to equal the strings the
// manager uses. A mismatch would make a seeded entry invisible to it.
const QString kMasterEntry = u"encryption_master_key"_s;
const QString kAesEntry = u"encryption_aes_key"_s;
const QString kHmacEntry = u"encryption_hmac_key"_s;
const QString kVersionEntry = u"encryption_key_version"_s;
const QString kTokenEntry = u"encryption_device_id"_s;

// Returns Base64 text, the form in which setKeys takes keys: 32 bytes become 44 characters, 16
// bytes become 24. Every call draws new bytes, so keep the result in a variable when it is needed
// twice.
QString randomKey(int bytes = 32)
{
    return QString::fromLatin1(CryptoUtils::generateRandomBytes(bytes).toBase64());
}

struct Fixture
{
    // Must stay declared before the manager, whose initialiser reads it; members are initialised
    // in declaration order.
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    // The short limit lets a hanging delete end after 50 ms instead of the default 5000 ms.
    EncryptionManager manager{store, EncryptionManager::Timings{.secureStoreDeleteTimeout = 50ms}};
};

// Whether `manager` can open what `other` sealed (both hold the same keys).
bool sameKeys(const EncryptionManager &manager, const EncryptionManager &other)
{
    const auto envelope = other.encryptRequest(QJsonObject{{u"probe"_s, 1}});
    // Without keys encryptRequest gives an empty optional, so an uninitialised `other` counts as
    // not matching.
    if (!envelope) return false;
    // An empty result compares unequal to the probe, and so does an envelope passed through
    // unopened; only real decryption gives true.
    return manager.decryptResponse(envelope->toJson()) == QJsonValue(QJsonObject{{u"probe"_s, 1}});
}
} // namespace

// Slots share no state: those that need a manager build their own. Each _data slot supplies the
// rows for the test of the same name.
class TestEncryptionManager : public QObject
{
    Q_OBJECT

private slots:
    void defaultTimings();
    void setKeysWritesAndDeletes_data();
    void setKeysWritesAndDeletes();
    void setKeysRefusesMissingOrBrokenKeys_data();
    void setKeysRefusesMissingOrBrokenKeys();
    void restartRestoresKeys_data();
    void restartRestoresKeys();
    void brokenStoredKeySwitchesToMemory();
    void fallbackIsSticky();
    void clearKeysGoesOnPastFailures();
    void notReadyPassesThrough();
    void signOutDuringSignInLeavesNoKeys();
    void setTokenKeepsTheToken();
    void logsHoldNoSecrets();
};

// Fixture overrides this value, so the default is checked on its own.
void TestEncryptionManager::defaultTimings()
{
    QCOMPARE(EncryptionManager::Timings{}.secureStoreDeleteTimeout, 5000ms);
}

// Pins the order of store calls as well as the result: entries of the other key kind go first,
// then the version is written, then the keys. For plain keys that is remove master, write version,
// write AES, write HMAC.
void TestEncryptionManager::setKeysWritesAndDeletes_data()
{
    QTest::addColumn<bool>("withMaster");
    QTest::addColumn<bool>("withPlainKeys");
    QTest::addColumn<QStringList>("operations");
    QTest::addColumn<QStringList>("storedEntries");

    QTest::newRow("master key") << true << false
                                << QStringList{u"remove:"_s + kAesEntry, u"remove:"_s + kHmacEntry,
                                               u"write:"_s + kVersionEntry, u"write:"_s + kMasterEntry}
                                << QStringList{kMasterEntry, kVersionEntry};
    // With both kinds supplied the plain keys are ignored, so the expectations equal those of the
    // row above.
    QTest::newRow("master key wins over plain keys")
        << true << true
        << QStringList{u"remove:"_s + kAesEntry, u"remove:"_s + kHmacEntry, u"write:"_s + kVersionEntry,
                       u"write:"_s + kMasterEntry}
        << QStringList{kMasterEntry, kVersionEntry};
    QTest::newRow("plain keys") << false << true
                                << QStringList{u"remove:"_s + kMasterEntry, u"write:"_s + kVersionEntry,
                                               u"write:"_s + kAesEntry, u"write:"_s + kHmacEntry}
                                << QStringList{kAesEntry, kHmacEntry, kVersionEntry};
}

void TestEncryptionManager::setKeysWritesAndDeletes()
{
    QFETCH(bool, withMaster);
    QFETCH(bool, withPlainKeys);
    QFETCH(QStringList, operations);
    QFETCH(QStringList, storedEntries);

    Fixture f;
    // Entries of an earlier sign-in of the other kind.
    f.store->entries = {{kMasterEntry, randomKey()}, {kAesEntry, randomKey()}, {kHmacEntry, randomKey()}};
    const QString master = withMaster ? randomKey() : QString();
    // The AES key is 16 bytes while the HMAC key has 32, so the plain-key row also covers a
    // shorter AES key.
    const QString aes = withPlainKeys ? randomKey(16) : QString();
    const QString hmac = withPlainKeys ? randomKey() : QString();

    runTask(f.manager.setKeys(aes, hmac, u"7"_s, master));

    QCOMPARE(f.store->operations, operations);
    QStringList keys = f.store->entries.keys();
    // The rows list the master entry before the version entry, but by name
    // "encryption_key_version" sorts first. Sorting both sides makes this a comparison of sets;
    // the order of calls was checked above.
    keys.sort();
    storedEntries.sort();
    QCOMPARE(keys, storedEntries);
    QCOMPARE(f.store->entries.value(kVersionEntry), u"7"_s);
    if (withMaster)
        QCOMPARE(f.store->entries.value(kMasterEntry), master);
    else
        QCOMPARE(f.store->entries.value(kAesEntry), aes);
    QVERIFY(f.manager.keysReady());
    QCOMPARE(f.manager.keyVersion(), u"7"_s);
    QVERIFY(!f.manager.usesFallbackStorage());
}

void TestEncryptionManager::setKeysRefusesMissingOrBrokenKeys_data()
{
    QTest::addColumn<QString>("aesKey");
    QTest::addColumn<QString>("hmacKey");
    QTest::addColumn<QString>("masterKey");
    QTest::addColumn<QString>("error");

    // Used when neither a master key nor a complete plain pair is given. The text is compared
    // literally, so it must change together with the manager's message.
    const QString argumentError = u"setKeys 需要 masterKey，或 aesKey 与 hmacKey"_s;
    QTest::newRow("empty HMAC key") << randomKey() << QString() << QString() << argumentError;
    QTest::newRow("empty AES key") << QString() << randomKey() << QString() << argumentError;
    QTest::newRow("nothing") << QString() << QString() << QString() << argumentError;
    // The HMAC key is valid here, which leaves the AES key as the sole cause of the error.
    QTest::newRow("AES key not Base64") << u"??"_s << randomKey() << QString() << u"AES key is not valid Base64"_s;
    QTest::newRow("master key not Base64") << QString() << QString() << u"**"_s << u"Master key is not valid Base64"_s;
}

// A refused setKeys must leave everything as it was: store, version and keys in use. The test
// installs good keys first, so that there is a state to damage.
void TestEncryptionManager::setKeysRefusesMissingOrBrokenKeys()
{
    QFETCH(QString, aesKey);
    QFETCH(QString, hmacKey);
    QFETCH(QString, masterKey);
    QFETCH(QString, error);

    Fixture f;
    const QString oldKey = randomKey();
    runTask(f.manager.setKeys(oldKey, oldKey, u"1"_s, QString()));
    const auto storedBefore = f.store->entries;
    // Forgets the writes of the first sign-in; whatever is recorded after this belongs to the
    // refused call.
    f.store->operations.clear();
    // A second manager with the same keys and its own store serves as a reference for probing
    // which keys the first one still uses.
    Fixture witness;
    runTask(witness.manager.setKeys(oldKey, oldKey, u"1"_s, QString()));

    // Stays empty if nothing is thrown, and the comparison with the expected error then fails.
    // Both exception types end up in this one string.
    QString thrown;
    try {
        runTask(f.manager.setKeys(aesKey, hmacKey, u"2"_s, masterKey));
    } catch (const std::invalid_argument &e) {
        thrown = QString::fromUtf8(e.what());
    } catch (const CryptoError &e) {
        thrown = e.message();
    }
    QCOMPARE(thrown, error);
    QVERIFY2(f.store->operations.isEmpty(), "nothing is persisted");
    QCOMPARE(f.store->entries, storedBefore);
    // The refused call passed version 2, so reading 1 shows that the version was not taken over
    // early.
    QCOMPARE(f.manager.keyVersion(), u"1"_s);
    QVERIFY2(sameKeys(f.manager, witness.manager), "the keys in use did not change");
}

// When the version entry is lost, the expected version follows from the kind of key found: 2 for a
// master key, 1 for plain keys. Sign-in used 5, so a kept version cannot be confused with either
// default.
void TestEncryptionManager::restartRestoresKeys_data()
{
    QTest::addColumn<bool>("withMaster");
    QTest::addColumn<bool>("versionLost");
    QTest::addColumn<QString>("version");

    QTest::newRow("master key, version kept") << true << false << u"5"_s;
    QTest::newRow("master key, version lost") << true << true << u"2"_s;
    QTest::newRow("plain keys, version kept") << false << false << u"5"_s;
    QTest::newRow("plain keys, version lost") << false << true << u"1"_s;
}

void TestEncryptionManager::restartRestoresKeys()
{
    QFETCH(bool, withMaster);
    QFETCH(bool, versionLost);
    QFETCH(QString, version);

    Fixture before;
    if (withMaster)
        runTask(before.manager.setKeys(QString(), QString(), u"5"_s, randomKey()));
    else
        runTask(before.manager.setKeys(randomKey(24), randomKey(), u"5"_s, QString()));
    if (versionLost) before.store->entries.remove(kVersionEntry);

    // A second manager on the same store plays the restarted process, while the first stays alive
    // as the reference for sameKeys.
    EncryptionManager restarted(before.store);
    // Construction alone loads nothing; keys become available only once init() has run.
    QVERIFY(!restarted.keysReady());
    runTask(restarted.init());

    QVERIFY(restarted.keysReady());
    QCOMPARE(restarted.keyVersion(), version);
    QVERIFY(sameKeys(restarted, before.manager));
}

void TestEncryptionManager::brokenStoredKeySwitchesToMemory()
{
    Fixture f;
    // One unreadable entry is enough: the HMAC key is valid, yet the manager must end up without
    // keys instead of with half a pair.
    f.store->entries = {{kAesEntry, u"not base64 at all"_s}, {kHmacEntry, randomKey()}};
    LogCapture log;
    runTask(f.manager.init());

    QVERIFY(f.manager.usesFallbackStorage());
    QVERIFY2(!f.manager.keysReady(), "initialised, but without keys");
    QVERIFY(log.contains(u"Failed to load keys from secure storage, using fallback: "_s));

    // Initialised all the same: the next sign-in's keys are ready at once and stay in memory.
    f.store->operations.clear();
    runTask(f.manager.setKeys(randomKey(), randomKey(), u"1"_s, QString()));
    QVERIFY(f.manager.keysReady());
    QVERIFY(f.store->operations.isEmpty());
}

// Once a key write has failed, the manager stays on memory storage for its lifetime, even after
// the store recovers and through setKeys, setToken, init and clearKeys.
void TestEncryptionManager::fallbackIsSticky()
{
    Fixture f;
    f.store->failingWrites = {u"*"_s};
    LogCapture log;
    runTask(f.manager.setKeys(randomKey(), randomKey(), u"1"_s, QString()));
    QVERIFY(log.contains(u"Failed to save keys to secure storage, using fallback: "_s));
    QVERIFY(f.manager.usesFallbackStorage());
    QVERIFY2(f.manager.keysReady(), "a failing store never loses the session's keys");

    // The store works again, but this process keeps its keys in memory.
    f.store->failingWrites.clear();
    // Reset so that the emptiness check below covers exactly the three calls that follow.
    f.store->operations.clear();
    runTask(f.manager.setKeys(randomKey(), randomKey(), u"1"_s, QString()));
    runTask(f.manager.setToken(u"token"_s));
    runTask(f.manager.init());
    QVERIFY(f.store->operations.isEmpty());
    QVERIFY(f.manager.keysReady());

    // Signing out still deletes what an earlier process may have left.
    runTask(f.manager.clearKeys());
    // One delete for each of the five entry names, although this manager never managed to store a
    // key.
    QCOMPARE(f.store->operations.size(), 5);
    QVERIFY(f.manager.usesFallbackStorage());
}

void TestEncryptionManager::clearKeysGoesOnPastFailures()
{
    Fixture f;
    runTask(f.manager.setKeys(QString(), QString(), u"2"_s, randomKey()));
    runTask(f.manager.setToken(u"session-token"_s));
    // A stale AES entry beside the master key gives the delete after the refused one something
    // real to remove.
    f.store->entries.insert(kAesEntry, randomKey());
    f.store->failingRemoves = {kMasterEntry};
    // This delete never completes by itself; the fixture's 50 ms limit ends it and yields the
    // "timed out" message.
    f.store->hangingRemoves = {kHmacEntry};
    f.store->operations.clear();

    LogCapture log;
    runTask(f.manager.clearKeys());

    // The refused delete comes first and the hanging one third, so the entries after them show
    // that neither stops the sequence.
    QCOMPARE(f.store->operations,
             (QStringList{u"remove:"_s + kMasterEntry, u"remove:"_s + kAesEntry, u"remove:"_s + kHmacEntry,
                          u"remove:"_s + kVersionEntry, u"remove:"_s + kTokenEntry}));
    QVERIFY(log.contains(u"Failed to delete secure storage key encryption_master_key: remove refused"_s));
    QVERIFY(log.contains(u"Failed to delete secure storage key encryption_hmac_key: timed out"_s));
    // Only the refused master entry survives. The hanging HMAC delete leaves nothing, because a
    // master-key sign-in stored no HMAC entry.
    QCOMPARE(f.store->entries.keys(), QStringList{kMasterEntry});
    QVERIFY(!f.manager.keysReady());
    // Falls back from the session's 2 to 1 in memory, whatever happened in the store.
    QCOMPARE(f.manager.keyVersion(), u"1"_s);
}

// Without keys the three calls differ: a WebSocket text and a response come back unchanged, while
// encryptRequest returns an empty optional that its caller has to handle.
void TestEncryptionManager::notReadyPassesThrough()
{
    Fixture f;
    runTask(f.manager.setKeys(randomKey(), randomKey(), u"1"_s, QString()));
    runTask(f.manager.clearKeys());

    LogCapture log;
    const QString frame = u"{\"type\":\"ping\"}"_s;
    QCOMPARE(f.manager.encryptWebSocketMessage(frame), std::optional<QString>(frame));
    QVERIFY(!f.manager.encryptRequest(QJsonObject{{u"a"_s, 1}}).has_value());
    const QJsonObject envelope{{u"data"_s, u"x"_s}};
    QCOMPARE(f.manager.decryptResponse(envelope), std::optional<QJsonValue>(envelope));
    QVERIFY(log.contains(u"Encryption not initialized, skipping encryption"_s));
    QVERIFY(log.contains(u"Encryption not initialized, skipping decryption"_s));
}

void TestEncryptionManager::signOutDuringSignInLeavesNoKeys()
{
    Fixture f;
    // Sign-in starts writing its keys; the user signs out before it finishes.
    auto signIn = f.manager.setKeys(QString(), QString(), u"2"_s, randomKey());
    auto signOut = f.manager.clearKeys();
    // Sign-in is awaited first, so a key write that finished late would still show up in the store
    // check below.
    runTask(std::move(signIn));
    runTask(std::move(signOut));

    QVERIFY2(f.store->entries.isEmpty(), qPrintable(f.store->entries.keys().join(u',')));
    QVERIFY(!f.manager.keysReady());
}

void TestEncryptionManager::setTokenKeepsTheToken()
{
    Fixture f;
    runTask(f.manager.setToken(u"t0k3n"_s));
    QCOMPARE(f.store->entries.value(kTokenEntry), u"t0k3n"_s);

    f.store->failingWrites = {kTokenEntry};
    LogCapture log;
    runTask(f.manager.setToken(u"other"_s));
    QVERIFY(log.contains(u"Failed to save deviceId to secure storage: write refused"_s));
    // A failed token write is only logged. Switching to memory here would also keep later keys out
    // of the store.
    QVERIFY2(!f.manager.usesFallbackStorage(), "only key writes switch to memory");
}

void TestEncryptionManager::logsHoldNoSecrets()
{
    const QString master = randomKey();
    const QString aes = randomKey();
    const QString hmac = randomKey();
    const QString token = u"secret-session-token-42"_s;
    // Created before the fixture, so it also captures anything logged during the manager's
    // construction.
    LogCapture log;

    Fixture f;
    runTask(f.manager.setKeys(aes, hmac, u"1"_s, master));
    runTask(f.manager.setToken(token));
    const auto envelope = f.manager.encryptRequest(QJsonObject{{u"x"_s, 1}});
    QVERIFY(envelope.has_value());
    QJsonObject forged = envelope->toJson();
    // Signed over another text with a key of 32 'z' bytes, so verification must fail and the
    // rejection path runs.
    forged[u"signature"_s] = CryptoUtils::generateHmac(u"other"_s, QByteArray(32, 'z'));
    QVERIFY(!f.manager.decryptResponse(forged).has_value());
    // Refusing writes and deletes drives the next two calls through their failure messages, where
    // a careless log line could include a value.
    f.store->failingWrites = {u"*"_s};
    f.store->failingRemoves = {u"*"_s};
    runTask(f.manager.setKeys(aes, hmac, u"1"_s, QString()));
    runTask(f.manager.clearKeys());

    // The subkeys are derived again here because the manager does not hand them out; they are
    // searched for in Base64 and in hex.
    const auto derived = CryptoUtils::deriveSubkeys(master);
    const QStringList secrets{master,
                              aes,
                              hmac,
                              token,
                              QString::fromLatin1(envelope->signature),
                              forged[u"signature"_s].toString(),
                              QString::fromLatin1(derived.aesKey.toBase64()),
                              QString::fromLatin1(derived.hmacKey.toBase64()),
                              QString::fromLatin1(derived.aesKey.toHex()),
                              QString::fromLatin1(derived.hmacKey.toHex())};
    // Guards against an empty pass: with no captured lines, the search below would succeed without
    // checking anything.
    QVERIFY(log.lines().size() > 3);
    for (const QString &secret : secrets)
        QVERIFY2(!log.joined().contains(secret), qPrintable(u"leaked: "_s + secret));
}

BREVANT_TEST_GUILESS_MAIN(TestEncryptionManager)
#include "tst_encryption_manager.moc"
