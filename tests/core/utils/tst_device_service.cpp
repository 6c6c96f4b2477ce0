#include "core/utils/device_service.h"
#include "core/utils/storage_service.h"
#include "failing_storage_service.h"
#include "test_registry.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
const QString kEntry = u"device_id"_s;
const QString kProductName = u"Debian GNU/Linux 12 (bookworm)"_s;

bool isLowerCaseUuid4(const QString &text)
{
    static const QRegularExpression pattern(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);
    return pattern.match(text).hasMatch();
}
} // namespace

class TestDeviceService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void deviceIdFromEntry_data();
    void deviceIdFromEntry();
    void theFirstIdIsStoredOnceAndKept();
    void heldUntilClearCache();
    void deviceInfo_data();
    void deviceInfo();
    void isCurrentDevice_data();
    void isCurrentDevice();
    void failingStorePropagates();

private:
    std::unique_ptr<FailingStorageService> m_storage;
    std::unique_ptr<DeviceService> m_service;
};

void TestDeviceService::init()
{
    m_storage = std::make_unique<FailingStorageService>();
    m_service = std::make_unique<DeviceService>(*m_storage, [] { return kProductName; });
}

void TestDeviceService::deviceIdFromEntry_data()
{
    QTest::addColumn<std::optional<QString>>("entry");
    QTest::addColumn<bool>("expectNewId");

    QTest::newRow("missing entry: new id") << std::optional<QString>() << true;
    QTest::newRow("empty entry: replaced by a new id") << std::optional<QString>(u""_s) << true;
    // Sign-in stores the server's device key here; it is no UUID and must pass unchanged.
    QTest::newRow("server device key kept as is") << std::optional(u"dk_8F3a"_s) << false;
    QTest::newRow("upper-case UUID kept as is") << std::optional(u"9B2E4C1A-7D0F-4E8B-A1C3-5F6D7E8F9A0B"_s) << false;
    QTest::newRow("blank entry is not empty: kept") << std::optional(u" "_s) << false;
}

void TestDeviceService::deviceIdFromEntry()
{
    QFETCH(std::optional<QString>, entry);
    QFETCH(bool, expectNewId);

    if (entry) m_storage->setString(kEntry, *entry);
    const int writesBefore = m_storage->setStringCalls();

    const QString id = m_service->getDeviceId();

    if (expectNewId) {
        QVERIFY2(isLowerCaseUuid4(id), qPrintable(id));
        QCOMPARE(m_storage->getString(kEntry), id);
    } else {
        QCOMPARE(id, *entry);
        QCOMPARE(m_storage->setStringCalls(), writesBefore); // an id in use is never rewritten
    }
}

// getDeviceId never waits (the preferences answer at once), so two first
// calls cannot overlap: the second finds the id the first one made.
void TestDeviceService::theFirstIdIsStoredOnceAndKept()
{
    const QString first = m_service->getDeviceId();
    const QString second = m_service->getDeviceId();
    QCOMPARE(second, first);
    QCOMPARE(m_storage->setStringCalls(), 1);
    QCOMPARE(m_storage->getString(kEntry), first);

    // Another service over the same store (the next process start) finds the same id.
    DeviceService restarted(*m_storage);
    QCOMPARE(restarted.getDeviceId(), first);
}

void TestDeviceService::heldUntilClearCache()
{
    const QString first = m_service->getDeviceId();
    const QJsonObject firstInfo = m_service->getDeviceInfo();

    // Sign-in overwrites the entry with the server's key: the held id wins until clearCache.
    m_storage->setString(kEntry, u"dk_server"_s);
    QCOMPARE(m_service->getDeviceId(), first);
    m_service->clearCache();
    QCOMPARE(m_service->getDeviceId(), u"dk_server"_s);

    // Sign-out: held id and entry gone, so a new id is made and stored.
    m_service->clearCache();
    m_storage->remove(kEntry);
    const QString renewed = m_service->getDeviceId();
    QVERIFY(isLowerCaseUuid4(renewed));
    QVERIFY(renewed != first);
    QCOMPARE(m_storage->getString(kEntry), renewed);

    // The description is the first one for the rest of the process.
    QCOMPARE(m_service->getDeviceInfo(), firstInfo);
    QCOMPARE(firstInfo.value(u"key"_s).toString(), first);
}

void TestDeviceService::deviceInfo_data()
{
    QTest::addColumn<QString>("productName");
    QTest::addColumn<QJsonObject>("expected"); // "key" is added by the test

    // The server relies on "windows" from every desktop client, whatever the OS.
    QTest::newRow("OS known") << kProductName
                              << QJsonObject{{u"platform"_s, u"windows"_s},
                                             {u"name"_s, kProductName},
                                             {u"jpushRegistrationId"_s, u""_s}};
    QTest::newRow("OS query failed: unknown, no name")
        << QString() << QJsonObject{{u"platform"_s, u"unknown"_s}, {u"jpushRegistrationId"_s, u""_s}};
}

void TestDeviceService::deviceInfo()
{
    QFETCH(QString, productName);
    QFETCH(QJsonObject, expected);

    int queries = 0;
    DeviceService service(*m_storage, [&] {
        ++queries;
        return productName;
    });
    const QJsonObject info = service.getDeviceInfo();

    expected.insert(u"key"_s, service.getDeviceId());
    QCOMPARE(info, expected);
    QCOMPARE(service.getDeviceInfo(), expected);
    QCOMPARE(queries, 1);
}

void TestDeviceService::isCurrentDevice_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("expected");

    QTest::newRow("own id") << u"dk_own"_s << true;
    QTest::newRow("another device") << u"dk_other"_s << false;
    QTest::newRow("empty key") << QString() << false;
    QTest::newRow("case differs") << u"DK_OWN"_s << false;
}

void TestDeviceService::isCurrentDevice()
{
    QFETCH(QString, key);
    QFETCH(bool, expected);

    m_storage->setString(kEntry, u"dk_own"_s);
    QCOMPARE(m_service->isCurrentDevice(key), expected);
}

void TestDeviceService::failingStorePropagates()
{
    m_storage->failNextWrites(2);
    QVERIFY_THROWS_EXCEPTION(StorageError, m_service->getDeviceId());
    QVERIFY_THROWS_EXCEPTION(StorageError, m_service->getDeviceInfo());

    // Nothing unstored was held: once the store works, the id returned is the one stored.
    const QString id = m_service->getDeviceId();
    QCOMPARE(m_storage->getString(kEntry), id);
    QCOMPARE(m_service->getDeviceInfo().value(u"key"_s).toString(), id);
}

BREVANT_TEST_GUILESS_MAIN(TestDeviceService)

#include "tst_device_service.moc"
