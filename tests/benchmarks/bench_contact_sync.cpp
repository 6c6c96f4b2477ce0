#include "core/api/contact_api.h"
#include "core/models/iso_date_time.h"
#include "fake_brevant_server.h"
#include "fake_contact_routes.h"
#include "features/contacts/contact_provider.h"
#include "generated_contacts.h"
#include "run_task.h"
#include "sealed_chat_client.h"
#include "server_thread.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QTest>

#include <ctime>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {
const QDateTime kContactBenchEpoch(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);

// CPU time of the calling thread.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}
// Minor page faults of the calling thread so far: fresh memory the reads
// write to, which on a virtual machine can cost more than the copying itself.
long threadMinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}
} // namespace

// The contact store filled from nothing: kContactBenchCount contacts with
// generated Han, Latin and digit names, each changed at its own time, synced
// page by page from the fake server on its own thread over a sealed session
// (100 a page, so 5 000 take exactly 51 requests, the last one empty). Then
// what the contacts tab does with them: contacts() (sorted by nickname) and
// getContactsByPinyin over that list, the first time (the pinyin
// transliterator is made and every first character spelled) and again.
// Reported: requests, the sync's wall time and the UI thread's CPU time in
// it (decrypting, parsing and applying the pages), and the times of the
// reads. Run: BREVANT_BENCH_FULL=1 bench_contact_sync; read its line.
class BenchContactSync : public QObject
{
    Q_OBJECT

private slots:
    void syncFromNothing();
};

void BenchContactSync::syncFromNothing()
{
    const int count = generatedContactCount();
    SealedChatClient client;
    FakeContactRoutes *routes = nullptr;
    ServerThread server(serveGeneratedContacts(
        client.session(), count,
        [](int i) {
            return FakeContactRoutes::contactRecord(
                u"c%1"_s.arg(i), u"u%1"_s.arg(i), generatedContactName(i),
                IsoDateTime::fromDateTime(kContactBenchEpoch.addSecs(i)).toString());
        },
        routes));
    QVERIFY(client.signIn(server.host()));
    ContactApi api(client.api);
    ContactProvider store(api);

    QElapsedTimer wall;
    // Once: the pinyin cache is the process's, so only the first run is cold.
    wall.start();
    const qint64 cpuFrom = threadCpuNs();
    runTask(store.loadAllContacts());
    const qint64 syncCpuNs = threadCpuNs() - cpuFrom;
    const qint64 syncWallNs = wall.nsecsElapsed();
    int requests = 0;
    server.run([&](FakeBrevantServer &) {
        requests = routes->requestCount(QString::fromLatin1(FakeContactRoutes::kContactListPath));
    });
    // Full pages of 100 and one more that finds nothing (or the short last page).
    QCOMPARE(requests, count / 100 + 1);

    // Each read's wall time and the UI thread's CPU time in it: on a shared
    // machine the wall time also counts the time other work held the core.
    struct Timed
    {
        qint64 wallNs = 0;
        qint64 cpuNs = 0;
        long faults = 0;
    };
    const auto timed = [&wall](auto read, Timed &into) {
        wall.start();
        const qint64 from = threadCpuNs();
        const long faultsFrom = threadMinorFaults();
        auto result = read();
        into = {wall.nsecsElapsed(), threadCpuNs() - from, threadMinorFaults() - faultsFrom};
        return result;
    };
    Timed contactsTime, coldTime, warmTime;
    const QList<ContactModel> contacts = timed([&] { return store.contacts(); }, contactsTime);
    QCOMPARE(contacts.size(), count);

    const QList<ContactGroup> cold = timed([&] { return ContactProvider::getContactsByPinyin(contacts); }, coldTime);
    const QList<ContactGroup> warm = timed([&] { return ContactProvider::getContactsByPinyin(contacts); }, warmTime);
    QCOMPARE(warm.size(), cold.size());
    qsizetype grouped = 0;
    for (const ContactGroup &group : warm)
        grouped += group.contacts.size();
    QCOMPARE(grouped, count);

    qInfo("bench_contact_sync: %d contacts, %d requests; sync %.1f ms wall, %.1f ms UI thread CPU; contacts() %.2f ms "
          "(%.2f CPU, %ld page faults); getContactsByPinyin cold %.2f ms (%.2f CPU, %ld page faults), warm %.2f ms "
          "(%.2f CPU, %ld page faults) (%lld groups)",
          count, requests, syncWallNs / 1e6, syncCpuNs / 1e6, contactsTime.wallNs / 1e6, contactsTime.cpuNs / 1e6,
          contactsTime.faults, coldTime.wallNs / 1e6, coldTime.cpuNs / 1e6, coldTime.faults, warmTime.wallNs / 1e6,
          warmTime.cpuNs / 1e6, warmTime.faults, qlonglong(warm.size()));
}

BREVANT_TEST_GUILESS_MAIN(BenchContactSync)
#include "bench_contact_sync.moc"
