#include "core/utils/start_and_wait.h"
#include "platform/keychain_secure_store.h"
#include "run_task.h"
#include "test_registry.h"

#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
// A job whose answer comes from inside start(), as a keychain job's does when
// no keychain service can be reached.
class InstantJob : public QObject
{
    Q_OBJECT
public:
    void start() { emit finished(this); }
signals:
    void finished(InstantJob *job);
};
} // namespace

// Talks to the real Secret Service. scripts/test runs it inside a private D-Bus
// session with an unlocked keyring and sets BREVANT_REQUIRE_KEYRING, so there a
// missing keyring fails the test instead of skipping it.
class TestKeychainSecureStore : public QObject
{
    Q_OBJECT

private slots:
    void writesReadsAndDeletes();
    void anAnswerFromInsideStartIsHeard();
};

void TestKeychainSecureStore::writesReadsAndDeletes()
{
    KeychainSecureStore store(u"BrevantTest-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString key = u"encryption_key_version"_s;
    const QString value = u"值 with ünïcode and | bars"_s;

    try {
        runTask(store.write(key, value));
    } catch (const SecureStoreError &error) {
        if (qEnvironmentVariableIsSet("BREVANT_REQUIRE_KEYRING")) QFAIL(qPrintable(error.message()));
        QSKIP(qPrintable(u"no usable keyring here: "_s + error.message()));
    }

    QCOMPARE(runTask(store.read(key)), value);
    runTask(store.write(key, u"second"_s));
    QCOMPARE(runTask(store.read(key)), u"second"_s);

    runTask(store.remove(key));
    const QString afterRemove = runTask(store.read(key));
    QVERIFY2(afterRemove.isNull(), "a missing entry reads as null, not as a failure");
    runTask(store.remove(key)); // removing again is not an error
}

void TestKeychainSecureStore::anAnswerFromInsideStartIsHeard()
{
    // The store starts each keychain job this way: listening first, then starting.
    InstantJob job;
    auto waiting = startAndWaitFor(&job, &InstantJob::finished, [&job] { job.start(); });
    QTRY_VERIFY_WITH_TIMEOUT(waiting.isReady(), 1000);
}

BREVANT_TEST_GUILESS_MAIN(TestKeychainSecureStore)
#include "tst_keychain_secure_store.moc"
