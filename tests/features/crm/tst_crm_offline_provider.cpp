/*
 * Checks how CrmOfflineProvider turns connectivity kinds into one offline flag and when it tells
 * its listeners. The provider asks the source once when it is created and then follows the
 * source's changes; both answers go through the rule that countsAsOffline gives. The flag starts
 * as online, and a failed check or a missing source leaves it there with a warning in the log. A
 * FakeConnectivity plays the source, with checks that can be delayed or made to fail.
 */
#include "fake_connectivity.h"
#include "features/crm/crm_offline_provider.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
using Kinds = QList<ConnectivityKind>;
} // namespace

// The CRM's offline flag: asked once at creation, then following the
// platform's connectivity changes; listeners hear only real changes.
class TestCrmOfflineProvider : public QObject
{
    Q_OBJECT

private slots:
    void countsAsOffline_data();
    void countsAsOffline();
    void followsConnectivity();
    void checkAtCreation();
    void failuresAreLogged();
};

void TestCrmOfflineProvider::countsAsOffline_data()
{
    QTest::addColumn<Kinds>("kinds");
    QTest::addColumn<bool>("offline");

    QTest::newRow("no answer at all") << Kinds{} << true;
    QTest::newRow("none") << Kinds{ConnectivityKind::none} << true;
    // The rule looks at the whole list: only none entries, however many, is offline, and one other
    // kind beside them is enough for online.
    QTest::newRow("none twice") << Kinds{ConnectivityKind::none, ConnectivityKind::none} << true;
    QTest::newRow("none beside mobile") << Kinds{ConnectivityKind::none, ConnectivityKind::mobile} << false;
    QTest::newRow("wifi") << Kinds{ConnectivityKind::wifi} << false;
    QTest::newRow("vpn alone") << Kinds{ConnectivityKind::vpn} << false;
    // A kind the platform cannot name still counts as a connection.
    QTest::newRow("unknown medium") << Kinds{ConnectivityKind::other} << false;
}

void TestCrmOfflineProvider::countsAsOffline()
{
    QFETCH(Kinds, kinds);
    QFETCH(bool, offline);
    QCOMPARE(CrmOfflineProvider::countsAsOffline(kinds), offline);

    // The provider applies the same rule to what it hears.
    auto connectivity = std::make_shared<FakeConnectivity>(Kinds{ConnectivityKind::ethernet});
    // The source starts on ethernet, so the offline rows need the flag to flip and cannot pass on
    // its first value.
    CrmOfflineProvider provider(connectivity);
    // The change is sent once the creation check has been asked, so the two do not swap places.
    QTRY_VERIFY(connectivity->checkCount() == 1);
    connectivity->change(kinds);
    QCOMPARE(provider.offline(), offline);
}

void TestCrmOfflineProvider::followsConnectivity()
{
    auto connectivity = std::make_shared<FakeConnectivity>(Kinds{ConnectivityKind::wifi});
    CrmOfflineProvider provider(connectivity);
    QTRY_COMPARE(connectivity->checkCount(), 1);
    QSignalSpy changed(&provider, &CrmOfflineProvider::changed);

    // Traced: none turns the flag on (1 signal), none again and the empty list leave it on (still
    // 1), mobile turns it off (2).
    connectivity->change({ConnectivityKind::none});
    QVERIFY(provider.offline());
    connectivity->change({ConnectivityKind::none}); // the same again
    connectivity->change({});                       // another answer, still offline: no change to tell
    QCOMPARE(changed.size(), 1);
    connectivity->change({ConnectivityKind::mobile});
    QVERIFY(!provider.offline());
    QCOMPARE(changed.size(), 2);
}

void TestCrmOfflineProvider::checkAtCreation()
{
    auto connectivity = std::make_shared<FakeConnectivity>(Kinds{ConnectivityKind::none});
    // The delay lets the spy connect before the answer arrives; the constructor has already asked
    // by then, as the count below shows.
    connectivity->delayChecks(std::chrono::milliseconds(20));
    CrmOfflineProvider provider(connectivity);
    QSignalSpy changed(&provider, &CrmOfflineProvider::changed);
    QCOMPARE(connectivity->checkCount(), 1);

    QTRY_VERIFY(provider.offline());
    // One signal, for the step from the online default to offline.
    QCOMPARE(changed.size(), 1);
}

void TestCrmOfflineProvider::failuresAreLogged()
{
    LogCapture log;
    auto connectivity = std::make_shared<FakeConnectivity>(Kinds{ConnectivityKind::none});
    connectivity->failChecks(u"dbus gone"_s);
    CrmOfflineProvider provider(connectivity);
    QTRY_COMPARE(log.lines().size(), 1);
    // Sent after the first warning is in the log, which fixes the order of the lines compared
    // below.
    emit connectivity->errorOccurred(u"stream broke"_s);
    QVERIFY(!provider.offline()); // nothing learned: still online

    CrmOfflineProvider withoutSource{std::shared_ptr<ConnectivitySource>()};
    // Without a source both steps fail by themselves, listening and then the check, so two lines
    // join the two above.
    QTRY_COMPARE(log.lines().size(), 4);
    QCOMPARE(log.linesWithoutStamps(), (QStringList{
                                           u"[WARNING] [CrmOffline] 查询网络状态失败：dbus gone"_s,
                                           u"[WARNING] [CrmOffline] 网络状态监听异常：stream broke"_s,
                                           u"[WARNING] [CrmOffline] 监听网络状态失败：no connectivity source"_s,
                                           u"[WARNING] [CrmOffline] 查询网络状态失败：no connectivity source"_s,
                                       }));
}

BREVANT_TEST_GUILESS_MAIN(TestCrmOfflineProvider)
#include "tst_crm_offline_provider.moc"
