#include "core/utils/storage_service.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
enum class Kind { text, boolean, list };

std::unique_ptr<StorageService> openStore(const QString &fileName)
{
    return std::make_unique<StorageService>(std::make_unique<QSettings>(fileName, QSettings::IniFormat));
}

QByteArray fileContents(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &fileName)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a folder");
}

QVariant readBack(const StorageService &store, Kind kind, const QString &key)
{
    switch (kind) {
    case Kind::text:
        if (const auto value = store.getString(key)) return *value;
        break;
    case Kind::boolean:
        if (const auto value = store.getBool(key)) return *value;
        break;
    case Kind::list:
        if (const auto value = store.getStringList(key)) return *value;
        break;
    }
    return {};
}
} // namespace

Q_DECLARE_METATYPE(Kind)

class TestStorageService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void roundTrip_data();
    void roundTrip();
    void absentKeys();
    void removeAndKeys();
    void writesOfOneTurnReachTheFileTogether();
    void unwritableFileThrowsAndKeepsNothing();
    void failedWriteKeepsPreviousValue();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_fileName;
};

void TestStorageService::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_fileName = m_dir->filePath(u"preferences.ini"_s);
}

void TestStorageService::roundTrip_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("text") << Kind::text << u"serverHost"_s << QVariant(u"im.example.test:8080"_s);
    QTest::newRow("empty text is present, not absent") << Kind::text << u"device_id"_s << QVariant(u""_s);
    // INI syntax and non-ASCII inside the value must come back unchanged.
    QTest::newRow("text with INI syntax and Chinese")
        << Kind::text << u"user"_s << QVariant(u"{\"nickname\":\"张三;#=[x]\",\"a\":\"\\\\n\"}"_s);
    QTest::newRow("key with dots") << Kind::text << u"crm.customers.u42"_s << QVariant(u"{}"_s);
    QTest::newRow("bool true") << Kind::boolean << u"serverUseHttps"_s << QVariant(true);
    QTest::newRow("bool false") << Kind::boolean << u"privacy_agreed"_s << QVariant(false);
    QTest::newRow("list") << Kind::list << u"saved_accounts"_s << QVariant(QStringList{u"a@x"_s, u"b, c"_s});
    // INI writes a one-element list like a plain value.
    QTest::newRow("list of one") << Kind::list << u"saved_accounts"_s << QVariant(QStringList{u"a@x"_s});
    QTest::newRow("empty list is present, not absent") << Kind::list << u"saved_accounts"_s << QVariant(QStringList{});
}

void TestStorageService::roundTrip()
{
    QFETCH(Kind, kind);
    QFETCH(QString, key);
    QFETCH(QVariant, value);

    auto store = openStore(m_fileName);
    switch (kind) {
    case Kind::text:
        store->setString(key, value.toString());
        break;
    case Kind::boolean:
        store->setBool(key, value.toBool());
        break;
    case Kind::list:
        store->setStringList(key, value.toStringList());
        break;
    }
    QCOMPARE(readBack(*store, kind, key), value);

    // The write reached the file: a new store over it reads the same value.
    store.reset();
    QCOMPARE(readBack(*openStore(m_fileName), kind, key), value);
}

void TestStorageService::absentKeys()
{
    const auto store = openStore(m_fileName);
    QCOMPARE(store->getString(u"missing"_s), std::nullopt);
    QCOMPARE(store->getBool(u"missing"_s), std::nullopt);
    QCOMPARE(store->getStringList(u"missing"_s), std::nullopt);
    QVERIFY(store->getKeys().isEmpty());
}

void TestStorageService::removeAndKeys()
{
    auto store = openStore(m_fileName);
    store->setString(u"crm.a.u1"_s, u"1"_s);
    store->setString(u"bm.a.u1"_s, u"2"_s);
    store->setBool(u"agreed_to_terms"_s, true);

    QStringList keys = store->getKeys();
    keys.sort();
    QCOMPARE(keys, (QStringList{u"agreed_to_terms"_s, u"bm.a.u1"_s, u"crm.a.u1"_s}));

    store->remove(u"crm.a.u1"_s);
    store->remove(u"never.written"_s);
    QCOMPARE(store->getString(u"crm.a.u1"_s), std::nullopt);

    store.reset();
    keys = openStore(m_fileName)->getKeys();
    keys.sort();
    QCOMPARE(keys, (QStringList{u"agreed_to_terms"_s, u"bm.a.u1"_s}));
}

void TestStorageService::writesOfOneTurnReachTheFileTogether()
{
    auto store = openStore(m_fileName);
    store->setString(u"serverHost"_s, u"h1"_s);
    QTRY_VERIFY(fileContents(m_fileName).contains("serverHost=h1"));

    store->setString(u"serverHost"_s, u"h2"_s);
    store->setBool(u"serverUseHttps"_s, true);
    store->setString(u"user_id"_s, u"u1"_s);
    store->remove(u"user_id"_s);
    // Readers in the process see every write at once ...
    QCOMPARE(store->getString(u"serverHost"_s), u"h2"_s);
    QCOMPARE(store->getBool(u"serverUseHttps"_s), true);
    QCOMPARE(store->getString(u"user_id"_s), std::nullopt);
    // ... while the file is rewritten once, after the turn that made them.
    QVERIFY(fileContents(m_fileName).contains("serverHost=h1"));
    QTRY_VERIFY(fileContents(m_fileName).contains("serverHost=h2"));
    QVERIFY(fileContents(m_fileName).contains("serverUseHttps=true"));
    QVERIFY(!fileContents(m_fileName).contains("user_id"));

    // What is still pending when the store goes (at exit) is written then.
    store->setString(u"device_id"_s, u"d1"_s);
    store.reset();
    QCOMPARE(openStore(m_fileName)->getString(u"device_id"_s), u"d1"_s);
}

void TestStorageService::unwritableFileThrowsAndKeepsNothing()
{
    // A folder on the way that is a regular file: no user, root included, can create the settings file.
    const QString blocker = m_dir->filePath(u"blocked"_s);
    writeFile(blocker);
    const QString fileName = blocker + u"/preferences.ini"_s;
    auto store = openStore(fileName);

    // The turn's writes are undone once the file write fails ...
    store->setString(u"device_id"_s, u"lost"_s);
    QVERIFY_THROWS_EXCEPTION(StorageError, store->flush());
    QCOMPARE(store->getString(u"device_id"_s), std::nullopt);
    // ... and from then on each write goes to the disk at once and throws.
    QVERIFY_THROWS_EXCEPTION(StorageError, store->setBool(u"privacy_agreed"_s, true));
    QVERIFY_THROWS_EXCEPTION(StorageError, store->setStringList(u"saved_accounts"_s, {u"a"_s}));
    // A failed write is not visible to reads either.
    QCOMPARE(store->getBool(u"privacy_agreed"_s), std::nullopt);
    QVERIFY(store->getKeys().isEmpty());

    // Once the disk takes writes again the same store works, and the failed
    // writes do not come back with the next good one.
    QVERIFY(QFile::remove(blocker));
    QVERIFY(QDir().mkpath(blocker));
    store->setString(u"serverHost"_s, u"h"_s);
    QCOMPARE(store->getKeys(), QStringList{u"serverHost"_s});
    QCOMPARE(openStore(fileName)->getKeys(), QStringList{u"serverHost"_s});

    // Back to one file write per turn.
    store->setString(u"user_id"_s, u"u1"_s);
    QVERIFY(!fileContents(fileName).contains("user_id"));
    store.reset();
    QCOMPARE(openStore(fileName)->getString(u"user_id"_s), u"u1"_s);
}

void TestStorageService::failedWriteKeepsPreviousValue()
{
    const QString folder = m_dir->filePath(u"prefs"_s);
    const QString fileName = folder + u"/preferences.ini"_s;
    QVERIFY(QDir().mkpath(folder));
    auto store = openStore(fileName);
    store->setString(u"user_id"_s, u"u1"_s);
    store->setString(u"device_id"_s, u"d1"_s);
    store->flush();

    // The folder is taken away and a regular file stands in its place.
    const QString away = m_dir->filePath(u"prefs.away"_s);
    QVERIFY(QDir().rename(folder, away));
    writeFile(folder);

    store->setString(u"user_id"_s, u"u2"_s);
    store->remove(u"device_id"_s);
    QCOMPARE(store->getString(u"user_id"_s), u"u2"_s);
    // The file write at the end of the turn fails: both changes are undone.
    QTRY_COMPARE(store->getString(u"user_id"_s), u"u1"_s);
    QCOMPARE(store->getString(u"device_id"_s), u"d1"_s);
    QVERIFY_THROWS_EXCEPTION(StorageError, store->remove(u"device_id"_s));
    QCOMPARE(store->getString(u"device_id"_s), u"d1"_s);

    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().rename(away, folder));
    store->setString(u"serverHost"_s, u"h"_s);

    store.reset();
    const auto reopened = openStore(fileName);
    QCOMPARE(reopened->getString(u"user_id"_s), u"u1"_s);
    QCOMPARE(reopened->getString(u"device_id"_s), u"d1"_s);
    QCOMPARE(reopened->getString(u"serverHost"_s), u"h"_s);
}

BREVANT_TEST_GUILESS_MAIN(TestStorageService)

#include "tst_storage_service.moc"
