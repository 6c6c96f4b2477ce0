/*
 * Pins down the age, format and failure rules of CacheEnvelope, which keeps JSON payloads in a
 * storage service under a feature's key prefix. The read rows put raw text into the storage, so
 * they can hold broken or foreign entries; the other tests go through write(). A ScopedClock sets
 * the time where age or log stamps matter, and LogCapture collects the warnings. A new storage is
 * made before each test row, so no entry or planned failure carries over.
 */
#include "core/utils/cache_envelope.h"
#include "failing_storage_service.h"
#include "log_capture.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QTest>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
enum class Feature { crm, bookmark };

// 2026-03-04 05:06:07.089 UTC
const QDateTime kNow(QDate(2026, 3, 4), QTime(5, 6, 7, 89), QTimeZone::utc());
// Taken from kNow, so it has to stay below it: globals in one file are initialised from top to
// bottom.
const qint64 kNowMs = kNow.toMSecsSinceEpoch();
// kNow as the log prints it. It is written by hand rather than formatted, so a change to kNow
// needs a change here.
const QString kEnvelopeStamp = u"2026-03-04 05:06:07.089Z"_s;
const QString kKey = u"bm.tree.u1"_s;
const QString kData = u"{\"folders\":[{\"id\":\"f1\"}],\"total\":1}"_s;
const QString kNone; // null: leave the field out

QString ms(qint64 value)
{
    return QString::number(value);
}

// The entry's text, fields written verbatim so that rows can hold any JSON.
QString entry(const QString &schemaVersion, const QString &savedAt, const QString &data)
{
    // A null string drops the field, while the text null writes a JSON null: entry("1", kNone,
    // "null") gives {"schemaVersion":1,"data":null}.
    QStringList fields;
    if (!schemaVersion.isNull()) fields << u"\"schemaVersion\":"_s + schemaVersion;
    if (!savedAt.isNull()) fields << u"\"savedAt\":"_s + savedAt;
    if (!data.isNull()) fields << u"\"data\":"_s + data;
    return u'{' + fields.join(u',') + u'}';
}

QJsonObject object(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}
} // namespace

// QTest::addColumn accepts only types with a declared metatype, and the macro must stand outside
// the namespace.
Q_DECLARE_METATYPE(Feature)

class TestCacheEnvelope : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void read_data();
    void read();
    void writeThenRead();
    void failedWrite_data();
    void failedWrite();
    void clearAllWritesTheFileOnce();

private:
    std::unique_ptr<FailingStorageService> m_storage;
};

void TestCacheEnvelope::init()
{
    m_storage = std::make_unique<FailingStorageService>();
}

// Each row is one stored text with the outcome of reading it. A miss is silent for an old, absent
// or foreign-version entry, and logs a warning where the text does not parse to an object or
// savedAt has the wrong type.
void TestCacheEnvelope::read_data()
{
    QTest::addColumn<QString>("stored"); // null: no entry
    QTest::addColumn<qint64>("ttlMs");
    QTest::addColumn<bool>("ignoreAge");
    QTest::addColumn<bool>("hit");
    QTest::addColumn<bool>("warns");

    // Ten minutes in milliseconds. The limit is inclusive: with savedAt = now - 600000 the entry
    // is a hit, one millisecond older it is a miss.
    const qint64 ttl = 600'000;
    const QString fresh = ms(kNowMs - 1'000);

    QTest::newRow("fresh entry") << entry(u"1"_s, fresh, kData) << ttl << false << true << false;
    QTest::newRow("written this instant") << entry(u"1"_s, ms(kNowMs), kData) << ttl << false << true << false;
    QTest::newRow("age == ttl still valid") << entry(u"1"_s, ms(kNowMs - ttl), kData) << ttl << false << true << false;
    QTest::newRow("age == ttl + 1 ms: stale")
        << entry(u"1"_s, ms(kNowMs - ttl - 1), kData) << ttl << false << false << false;
    // The clock was set back since the write: the age cannot be trusted.
    QTest::newRow("savedAt 1 ms in the future")
        << entry(u"1"_s, ms(kNowMs + 1), kData) << ttl << false << false << false;
    QTest::newRow("missing savedAt counts as 1970") << entry(u"1"_s, kNone, kData) << ttl << false << false << false;
    QTest::newRow("savedAt as text is broken")
        << entry(u"1"_s, u'"' + fresh + u'"', kData) << ttl << false << false << true;

    QTest::newRow("schemaVersion 1.0 is 1") << entry(u"1.0"_s, fresh, kData) << ttl << false << true << false;
    // The fraction is cut off, not rounded: 1.5 counts as 1 and hits, while 0.9 below counts as 0
    // and misses.
    QTest::newRow("schemaVersion 1.5: integer part 1")
        << entry(u"1.5"_s, fresh, kData) << ttl << false << true << false;
    // A version of the wrong type misses in silence, unlike a savedAt of the wrong type, which
    // warns.
    QTest::newRow("schemaVersion \"1\" is text") << entry(u"\"1\""_s, fresh, kData) << ttl << false << false << false;
    QTest::newRow("schemaVersion 2") << entry(u"2"_s, fresh, kData) << ttl << false << false << false;
    QTest::newRow("schemaVersion 0.9") << entry(u"0.9"_s, fresh, kData) << ttl << false << false << false;
    QTest::newRow("schemaVersion missing") << entry(kNone, fresh, kData) << ttl << false << false << false;

    QTest::newRow("data is a list") << entry(u"1"_s, fresh, u"[{\"id\":\"f1\"}]"_s) << ttl << false << false << false;
    QTest::newRow("data is null") << entry(u"1"_s, fresh, u"null"_s) << ttl << false << false << false;
    QTest::newRow("data missing") << entry(u"1"_s, fresh, kNone) << ttl << false << false << false;

    QTest::newRow("no entry") << QString() << ttl << false << false << false;
    QTest::newRow("empty text") << u""_s << ttl << false << false << false;
    QTest::newRow("bad JSON") << u"{\"schemaVersion\":1,"_s << ttl << false << false << true;
    QTest::newRow("JSON list, not an object") << u"[1]"_s << ttl << false << false << true;

    // Offline fallbacks take an entry of any age, but still only a sound one.
    QTest::newRow("ignoreAge: a month old")
        << entry(u"1"_s, ms(kNowMs - 2'592'000'000), kData) << ttl << true << true << false;
    // ignoreAge lifts the check for future times too: one minute ahead is a hit here, though 1 ms
    // ahead misses without it.
    QTest::newRow("ignoreAge: from the future")
        << entry(u"1"_s, ms(kNowMs + 60'000), kData) << ttl << true << true << false;
    QTest::newRow("ignoreAge: no savedAt") << entry(u"1"_s, kNone, kData) << ttl << true << true << false;
    QTest::newRow("ignoreAge: schemaVersion 2") << entry(u"2"_s, fresh, kData) << ttl << true << false << false;
    QTest::newRow("ignoreAge: data is a list") << entry(u"1"_s, fresh, u"[]"_s) << ttl << true << false << false;
    QTest::newRow("ignoreAge: bad JSON") << u"nope"_s << ttl << true << false << true;
}

void TestCacheEnvelope::read()
{
    QFETCH(QString, stored);
    QFETCH(qint64, ttlMs);
    QFETCH(bool, ignoreAge);
    QFETCH(bool, hit);
    QFETCH(bool, warns);

    // Set before the read because both the entry's age and the stamp of a warning come from this
    // clock.
    ScopedClock clock(kNow);
    if (!stored.isNull()) m_storage->setString(kKey, stored);
    CacheEnvelope cache(*m_storage, u"bm."_s, u"BookmarkCache"_s, CacheEnvelope::bookmarkTexts());
    // Starts after the setup, so only lines logged from here on are counted.
    LogCapture log;

    const auto data = cache.read(kKey, std::chrono::milliseconds(ttlMs), ignoreAge);

    QCOMPARE(data.has_value(), hit);
    if (hit) QCOMPARE(*data, object(kData));
    if (warns) {
        // Exactly one line, compared only up to the key: the reason after it is left open.
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().startsWith(kEnvelopeStamp +
                                                u" [WARNING] [BookmarkCache] 读取书签缓存失败 key=bm.tree.u1: "_s),
                 qPrintable(log.joined()));
    } else {
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.joined()));
    }
    // Reading never removes, however stale or broken the entry.
    QCOMPARE(m_storage->getString(kKey), stored.isNull() ? std::nullopt : std::optional(stored));
}

void TestCacheEnvelope::writeThenRead()
{
    ScopedClock clock(kNow);
    CacheEnvelope cache(*m_storage, u"crm."_s, u"CrmCache"_s, CacheEnvelope::crmTexts());
    const QJsonObject payload = object(kData);

    cache.write(u"crm.customers.u1"_s, payload);

    // Read straight from the storage to check the stored form. A missing entry ends up as an empty
    // object, which fails the next comparison.
    const QJsonObject stored = object(m_storage->getString(u"crm.customers.u1"_s).value_or(QString()));
    // The whole object is compared, so an extra field would fail too. The outer parentheses keep
    // the macro from splitting the braced list at its commas.
    QCOMPARE(stored, (QJsonObject{{u"schemaVersion"_s, 1}, {u"savedAt"_s, kNowMs}, {u"data"_s, payload}}));
    QCOMPARE(cache.read(u"crm.customers.u1"_s, 1800s), payload);
    // savedAt is the writing time: one day later the 86400 s snapshot is exactly at its limit.
    clock.advance(86'400'000);
    QCOMPARE(cache.read(u"crm.customers.u1"_s, 86400s), payload);
    clock.advance(1);
    QCOMPARE(cache.read(u"crm.customers.u1"_s, 86400s), std::nullopt);
}

void TestCacheEnvelope::failedWrite_data()
{
    QTest::addColumn<Feature>("feature");
    // How many storage writes in a row fail: 1 lets the retry succeed, 2 makes the retry fail as
    // well.
    QTest::addColumn<int>("failures");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("expectedLog"); // after the time stamp

    const QString crmRetry = u" [WARNING] [CrmCache] 写入客户管理缓存失败，尝试清理后重试 key=crm.customers.u1: "
                             u"injected write failure"_s;
    const QString crmGiveUp = u" [WARNING] [CrmCache] 清理后仍写入失败，本次不缓存 key=crm.customers.u1: "
                              u"injected write failure"_s;
    const QString bmRetry = u" [WARNING] [BookmarkCache] 写入书签缓存失败，尝试清理后重试 key=bm.tree.u1: "
                            u"injected write failure"_s;
    const QString bmGiveUp = u" [WARNING] [BookmarkCache] 清理后仍写入失败，本次不缓存 key=bm.tree.u1: "
                             u"injected write failure"_s;

    QTest::newRow("crm: fails once, stored after clearing")
        << Feature::crm << 1 << u"crm.customers.u1"_s << QStringList{crmRetry};
    QTest::newRow("crm: fails twice, given up")
        << Feature::crm << 2 << u"crm.customers.u1"_s << QStringList{crmRetry, crmGiveUp};
    QTest::newRow("bookmark: fails once, stored after clearing")
        << Feature::bookmark << 1 << u"bm.tree.u1"_s << QStringList{bmRetry};
    QTest::newRow("bookmark: fails twice, given up")
        << Feature::bookmark << 2 << u"bm.tree.u1"_s << QStringList{bmRetry, bmGiveUp};
}

void TestCacheEnvelope::failedWrite()
{
    QFETCH(Feature, feature);
    QFETCH(int, failures);
    QFETCH(QString, key);
    QFETCH(QStringList, expectedLog);

    ScopedClock clock(kNow);
    // The trailing dot is part of the prefix; it keeps crmx.u1 and the bare key bm out of the
    // clearing.
    const QString prefix = feature == Feature::crm ? u"crm."_s : u"bm."_s;
    CacheEnvelope cache(*m_storage, prefix, feature == Feature::crm ? u"CrmCache"_s : u"BookmarkCache"_s,
                        feature == Feature::crm ? CacheEnvelope::crmTexts() : CacheEnvelope::bookmarkTexts());

    // Both features' entries of two users, an old value under the key itself,
    // and keys that only look alike.
    const QStringList seeded{
        u"crm.customers.u1"_s, u"crm.capabilities.u2"_s, u"bm.tree.u1"_s, u"bm.list.u2"_s, u"crmx.u1"_s, u"bm"_s,
        u"user_id"_s};
    for (const QString &seededKey : seeded)
        m_storage->setString(seededKey, u"old"_s);
    // Armed after the seeding, whose own setString calls would otherwise use up the failures.
    m_storage->failNextWrites(failures);
    LogCapture log;

    const QJsonObject payload = object(kData);
    cache.write(key, payload); // never throws

    // Clearing takes the feature's keys of both users, and the retry puts back only the written
    // one. For crm with one failure, crm.capabilities.u2 is gone and crm.customers.u1 is back;
    // with two failures both are gone, the old value included.
    QStringList expectedKeys;
    for (const QString &seededKey : seeded)
        if (!seededKey.startsWith(prefix)) expectedKeys << seededKey;
    if (failures < 2) expectedKeys << key;
    QStringList keys = m_storage->getKeys();
    keys.sort();
    expectedKeys.sort();
    QCOMPARE(keys, expectedKeys);
    // The clock has not moved, so the age is 0 and one second is enough. This read runs before the
    // log is compared, so it must not log either.
    QCOMPARE(cache.read(key, 1s), failures < 2 ? std::optional(payload) : std::nullopt);

    for (QString &line : expectedLog)
        line.prepend(kEnvelopeStamp);
    QCOMPARE(log.lines(), expectedLog);
}

void TestCacheEnvelope::clearAllWritesTheFileOnce()
{
    FailingStorageService storage;
    CacheEnvelope envelope(storage, u"bm."_s, u"BookmarkCache"_s, CacheEnvelope::bookmarkTexts());
    for (int i = 0; i < 20; ++i)
        envelope.write(u"bm.list.%1.u1"_s.arg(i), QJsonObject{{u"page"_s, i}});
    storage.setString(u"serverHost"_s, u"im.example.test"_s);
    // QTRY_VERIFY runs the event loop, which lets the pending write reach the file. Without this
    // wait the later check for bm.list.0.u1 might have no old contents to find.
    QTRY_VERIFY(storage.fileContents().contains("bm.list.19.u1"));

    envelope.clearAll();
    // Readers see the feature gone at once; the file is rewritten once, when the turn ends.
    QVERIFY(!storage.getKeys().join(u' ').contains(u"bm."_s));
    // No event loop has run since clearAll(), so the file must still hold the old entries.
    QVERIFY(storage.fileContents().contains("bm.list.0.u1"));
    QTRY_VERIFY(!storage.fileContents().contains("bm."));
    QVERIFY(storage.fileContents().contains("serverHost"));
}

BREVANT_TEST_GUILESS_MAIN(TestCacheEnvelope)

#include "tst_cache_envelope.moc"
