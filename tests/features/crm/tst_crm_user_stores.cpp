/*
 * Fills a fake preferences store with keys of several users and features, runs the CRM's sign-out
 * clean-ups and looks at which keys are left. CrmCache finds its entries by the shape of the key,
 * while the draft queue and the visit session each remove one key made from the user id. Each
 * clean-up is a task that runTask carries through before the keys are read.
 */
#include "failing_storage_service.h"
#include "features/crm/crm_cache.h"
#include "features/crm/crm_draft_queue.h"
#include "features/crm/crm_visit_provider.h"
#include "run_task.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

// What sign-out removes of a user's CRM data in the preferences, and what it
// leaves: other users' entries, other features' keys, and everything for an
// empty user id.
class TestCrmUserStores : public QObject
{
    Q_OBJECT

private slots:
    void clearUser_data();
    void clearUser();
    void draftsAndVisitSessionGoPerUser();
};

void TestCrmUserStores::clearUser_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QStringList>("removed");

    QTest::newRow("the user's cache entries only")
        << u"u1"_s << QStringList{u"crm.caps.u1"_s, u"crm.customerSnapshot.u1"_s};
    // The id "1" is the tail of "u1", so matching the end of the key without the dot before the id
    // would delete crm.caps.u1 here.
    QTest::newRow("an id that ends another id") << u"1"_s << QStringList{};
    QTest::newRow("empty id removes nothing") << u""_s << QStringList{};
}

void TestCrmUserStores::clearUser()
{
    QFETCH(QString, userId);
    QFETCH(QStringList, removed);
    FailingStorageService storage;
    // Near misses for u1: a longer id, an id that ends in it, a prefix that lacks the dot, an id
    // that is not the last part, another feature's key, and the two underscore keys that other CRM
    // stores clear.
    const QStringList keys{
        u"crm.caps.u1"_s,         u"crm.customerSnapshot.u1"_s, u"crm.caps.u10"_s, u"crm.caps.xu1"_s,
        u"crmx.caps.u1"_s,        u"crm.caps.u1.old"_s,         u"bookmark.u1"_s,  u"crm_drafts_u1"_s,
        u"crm_visit_session_u1"_s};
    for (const QString &key : keys)
        storage.setString(key, u"{}"_s);

    CrmCache cache(storage);
    runTask(cache.clearUser(userId));

    // Holds when exactly one side is true, so it catches both a key that should have gone and one
    // that should have stayed.
    for (const QString &key : keys)
        QVERIFY2(storage.getString(key).has_value() != removed.contains(key), qPrintable(key));
}

void TestCrmUserStores::draftsAndVisitSessionGoPerUser()
{
    FailingStorageService storage;
    for (const QString &key :
         {u"crm_drafts_u1"_s, u"crm_drafts_u2"_s, u"crm_visit_session_u1"_s, u"crm_visit_session_u2"_s})
        storage.setString(key, u"[]"_s);

    CrmDraftQueue drafts(storage);
    runTask(drafts.clear(u""_s));
    runTask(CrmVisitProvider::clearStoredSession(u""_s, storage));
    // With an empty id both calls must leave all four keys in place.
    QCOMPARE(storage.getKeys().size(), 4);

    runTask(drafts.clear(u"u1"_s));
    runTask(CrmVisitProvider::clearStoredSession(u"u1"_s, storage));
    QStringList left = storage.getKeys();
    // Sorted so that the comparison does not depend on the order in which the store lists its
    // keys.
    left.sort();
    QCOMPARE(left, (QStringList{u"crm_drafts_u2"_s, u"crm_visit_session_u2"_s}));
}

BREVANT_TEST_GUILESS_MAIN(TestCrmUserStores)
#include "tst_crm_user_stores.moc"
