/*
 * Runs a CrmDraftProvider against a fake connectivity source and application states sent by hand,
 * and counts its flushRequested signals with a spy. A pass has two triggers: a change to kinds
 * that hold more than none, and an active state that follows an inactive or hidden one. The first
 * asks for its pass straight away. The second checks the source's current kinds first, so its pass
 * comes later and the tests wait for it. Both triggers work only after startAutoFlush.
 */
#include "fake_connectivity.h"
#include "features/crm/crm_draft_provider.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
using DraftKinds = QList<ConnectivityKind>;

// What the application object tells its observers when the user comes back
// to the window or leaves it.
void applicationBecomes(Qt::ApplicationState state)
{
    // Emitting by hand leaves QGuiApplication's own applicationState() as it was, so only code
    // that listens to the signal sees the new state.
    emit qGuiApp->applicationStateChanged(state);
}
} // namespace

// When the drafts provider starts a replay pass by itself once auto-flush is
// on: on connectivity coming back, and on a return to the application while
// online.
class TestCrmDraftAutoFlush : public QObject
{
    Q_OBJECT

private slots:
    void connectivityChanges_data();
    void connectivityChanges();
    void startsOnce();
    void returnToTheApplication_data();
    void returnToTheApplication();
    void connectivityCheckFailsOnResume();
    void signOutDuringTheResumeCheck();
    void withoutConnectivitySource();
};

void TestCrmDraftAutoFlush::connectivityChanges_data()
{
    // Each inner list is one report from the source with all the kinds connected at that moment;
    // passes is the total after the whole sequence.
    QTest::addColumn<QList<DraftKinds>>("changes");
    QTest::addColumn<int>("passes");

    using enum ConnectivityKind;
    QTest::newRow("back online") << QList<DraftKinds>{{wifi}} << 1;
    QTest::newRow("wifi then wifi again: one change") << QList<DraftKinds>{{wifi}, {wifi}} << 1;
    QTest::newRow("to none") << QList<DraftKinds>{{none}} << 0;
    // An empty report counts as offline, just like none.
    QTest::newRow("to nothing at all") << QList<DraftKinds>{{}} << 0;
    QTest::newRow("none beside mobile is online") << QList<DraftKinds>{{none, mobile}} << 1;
    // Traced: none 0, ethernet 1, none still 1, ethernet 2. The none in between is what makes the
    // second ethernet a new change.
    QTest::newRow("off, on, off, on") << QList<DraftKinds>{{none}, {ethernet}, {none}, {ethernet}} << 2;
    // No offline spell is needed between two passes: ethernet differs from wifi, so it counts as a
    // change of its own.
    QTest::newRow("wifi to ethernet: both online") << QList<DraftKinds>{{wifi}, {ethernet}} << 2;
}

// Sends the same sequence twice, before and after the start, so one run shows both the silence and
// the count.
void TestCrmDraftAutoFlush::connectivityChanges()
{
    QFETCH(QList<DraftKinds>, changes);
    QFETCH(int, passes);
    auto connectivity = std::make_shared<FakeConnectivity>();
    CrmDraftProvider provider(connectivity);
    QSignalSpy flushes(&provider, &CrmDraftProvider::flushRequested);

    for (const DraftKinds &kinds : changes)
        connectivity->change(kinds);
    QCOMPARE(flushes.size(), 0); // nothing before auto-flush starts

    provider.startAutoFlush();
    // What was sent before the start must not count as already seen: the row with a single wifi
    // sent it once above and still expects 1 pass here.
    for (const DraftKinds &kinds : changes)
        connectivity->change(kinds);
    // There is no wait here, so the requests have to be out by the time change() returns.
    QCOMPARE(flushes.size(), passes);
}

// A second start must not subscribe again. If it did, the wifi change and the return would each
// ask twice, giving 4 passes where 2 are expected.
void TestCrmDraftAutoFlush::startsOnce()
{
    auto connectivity = std::make_shared<FakeConnectivity>();
    CrmDraftProvider provider(connectivity);
    QSignalSpy flushes(&provider, &CrmDraftProvider::flushRequested);

    provider.startAutoFlush();
    provider.startAutoFlush();
    QVERIFY(provider.isAutoFlushStarted());
    connectivity->change({ConnectivityKind::wifi});
    applicationBecomes(Qt::ApplicationInactive);
    applicationBecomes(Qt::ApplicationActive);

    QTRY_COMPARE(flushes.size(), 2);
    // QTRY_COMPARE stops as soon as it sees 2, so a surplus request that arrives later would be
    // missed without this extra wait.
    QTest::qWait(50);
    QCOMPARE(flushes.size(), 2);
    // A reset at sign-out leaves auto-flush on.
    provider.reset();
    // The last report was wifi, and a repeat asks for nothing, so the source goes offline first:
    // 2, still 2 after none, then 3 after wifi.
    connectivity->change({ConnectivityKind::none});
    connectivity->change({ConnectivityKind::wifi});
    QCOMPARE(flushes.size(), 3);
}

void TestCrmDraftAutoFlush::returnToTheApplication_data()
{
    QTest::addColumn<DraftKinds>("connectivity");
    QTest::addColumn<QList<Qt::ApplicationState>>("states");
    QTest::addColumn<int>("passes");

    using enum ConnectivityKind;
    const QList<Qt::ApplicationState> inactiveThenActive{Qt::ApplicationInactive, Qt::ApplicationActive};
    QTest::newRow("resumed while online") << DraftKinds{wifi} << inactiveThenActive << 1;
    QTest::newRow("resumed while offline") << DraftKinds{none} << inactiveThenActive << 0;
    QTest::newRow("resumed with no answer") << DraftKinds{} << inactiveThenActive << 0;
    QTest::newRow("from hidden") << DraftKinds{wifi} << QList{Qt::ApplicationHidden, Qt::ApplicationActive} << 1;
    // A desktop reports each window focus-in as active; only a return counts.
    QTest::newRow("active again without leaving")
        << DraftKinds{wifi} << QList{Qt::ApplicationInactive, Qt::ApplicationActive, Qt::ApplicationActive} << 1;
    // Traced: inactive then active makes 1, hidden then active makes 2. Either way of leaving arms
    // the next return.
    QTest::newRow("two returns") << DraftKinds{wifi}
                                 << QList{Qt::ApplicationInactive, Qt::ApplicationActive, Qt::ApplicationHidden,
                                          Qt::ApplicationActive}
                                 << 2;
    QTest::newRow("leaving only") << DraftKinds{wifi} << QList{Qt::ApplicationInactive, Qt::ApplicationHidden} << 0;
}

void TestCrmDraftAutoFlush::returnToTheApplication()
{
    QFETCH(DraftKinds, connectivity);
    QFETCH(QList<Qt::ApplicationState>, states);
    QFETCH(int, passes);
    auto source = std::make_shared<FakeConnectivity>(connectivity);
    CrmDraftProvider provider(source);
    QSignalSpy flushes(&provider, &CrmDraftProvider::flushRequested);
    provider.startAutoFlush();

    // No connectivity change is sent in this test, so the passes counted come from the returns
    // alone.
    for (const Qt::ApplicationState state : states)
        applicationBecomes(state);

    // A fixed wait, because the rows that expect 0 have no event to wait for; it gives the check's
    // answer time to arrive.
    QTest::qWait(20);
    QCOMPARE(flushes.size(), passes);
}

void TestCrmDraftAutoFlush::connectivityCheckFailsOnResume()
{
    // The kinds say offline, so a pass here can only come from the failed check being treated as
    // online.
    auto connectivity = std::make_shared<FakeConnectivity>(DraftKinds{ConnectivityKind::none});
    connectivity->failChecks(u"no network service"_s);
    CrmDraftProvider provider(connectivity);
    QSignalSpy flushes(&provider, &CrmDraftProvider::flushRequested);
    provider.startAutoFlush();
    LogCapture log;

    applicationBecomes(Qt::ApplicationInactive);
    applicationBecomes(Qt::ApplicationActive);

    // Not knowing holds nothing back.
    QTRY_COMPARE(flushes.size(), 1);
    // The whole list is compared, so the failed check has to leave exactly one line.
    QCOMPARE(log.linesWithoutStamps(), QStringList{u"[WARNING] [CrmDraft] 查询网络状态失败：no network service"_s});
}

// A check that is still open when the user signs out must not start a pass when its answer comes
// in.
void TestCrmDraftAutoFlush::signOutDuringTheResumeCheck()
{
    auto connectivity = std::make_shared<FakeConnectivity>(DraftKinds{ConnectivityKind::wifi});
    // The delay keeps the check open while reset() runs; the 200 ms waits below outlast it, so the
    // late answer does arrive within the test.
    connectivity->delayChecks(std::chrono::milliseconds(100));
    // Held by pointer so that the provider can be destroyed while a check is open.
    auto provider = std::make_unique<CrmDraftProvider>(connectivity);
    QSignalSpy flushes(provider.get(), &CrmDraftProvider::flushRequested);
    provider->startAutoFlush();

    applicationBecomes(Qt::ApplicationInactive);
    applicationBecomes(Qt::ApplicationActive);
    // Compared without a wait: the check has to be asked inside the state signal, or reset() would
    // run before there is anything to cancel.
    QCOMPARE(connectivity->checkCount(), 1);
    // This is the provider's own reset, the sign-out. The provider.reset() further down is the
    // smart pointer's and destroys the provider.
    provider->reset();
    QTest::qWait(200);
    QCOMPARE(flushes.size(), 0);

    // A provider gone during the check is left alone.
    applicationBecomes(Qt::ApplicationInactive);
    applicationBecomes(Qt::ApplicationActive);
    // The second check also shows that returns are still followed after a sign-out.
    QCOMPARE(connectivity->checkCount(), 2);
    provider.reset();
    // Nothing is compared after this wait: the answer comes in with its asker gone, and the test
    // passes if the process survives it.
    QTest::qWait(200);
}

void TestCrmDraftAutoFlush::withoutConnectivitySource()
{
    LogCapture log;
    CrmDraftProvider provider{std::shared_ptr<ConnectivitySource>()};
    QSignalSpy flushes(&provider, &CrmDraftProvider::flushRequested);

    provider.startAutoFlush();
    provider.startAutoFlush(); // once per provider: one warning
    applicationBecomes(Qt::ApplicationInactive);
    applicationBecomes(Qt::ApplicationActive);

    // The return above adds no line of its own; a check tried without a source would show up here
    // as a second warning.
    QCOMPARE(log.linesWithoutStamps(), QStringList{u"[WARNING] [CrmDraft] 监听网络状态失败：no connectivity source"_s});
    QTest::qWait(20);
    QCOMPARE(flushes.size(), 0);
    // The user's own passes still run.
    QCoro::connect(provider.flush(), &provider, [] {});
    // Compared without a wait, so flush() has to emit its request before it first suspends.
    QCOMPARE(flushes.size(), 1);
}

BREVANT_TEST_MAIN(TestCrmDraftAutoFlush)
#include "tst_crm_draft_auto_flush.moc"
