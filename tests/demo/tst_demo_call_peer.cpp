#include "call_relay_fixture.h"
#include "demo_call_peer.h"
#include "demo_server.h"
#include "features/webrtc/signaling_service.h"
#include "run_task.h"
#include "signal_recorder.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;

// The contact of the demo's one-to-one chat answers a call: it rings at
// once and accepts 2 s later, over the demo server's own relay.
class TestDemoCallPeer : public QObject
{
    Q_OBJECT

private slots:
    void theContactRingsAndAcceptsAfterTwoSeconds();
};

void TestDemoCallPeer::theContactRingsAndAcceptsAfterTwoSeconds()
{
    DemoServer demo;
    QVERIFY(demo.start(0));
    CallClient caller(u"u-demo"_s, u"token-demo-call"_s);
    QVERIFY(caller.signIn(demo.fakeServer(), CallClient::Hearing::processRouter));
    QStringList heard;
    recordSignals(caller.signaling(), heard);
    runTask(caller.signaling().connect(caller.token()));
    // The contact's socket opens in the background.
    QTest::qWait(300);

    const QString contact = QString::fromLatin1(DemoCallPeer::kUserId);
    QElapsedTimer clock;
    clock.start();
    runTask(caller.signaling().sendCallInvite(CallType::video, u"张伟"_s, std::nullopt, u"演示用户"_s,
                                              u"sc_u-demo_u-zhangwei_1"_s, u"call_sc_u-demo_u-zhangwei_1"_s,
                                              u"demo-session"_s, contact));
    QTRY_VERIFY(heard.contains(u"onCallRinging %1 demo-session"_s.arg(contact)));
    QVERIFY(!heard.contains(u"onCallAccepted %1 demo-session"_s.arg(contact)));
    QTRY_VERIFY_WITH_TIMEOUT(heard.contains(u"onCallAccepted %1 demo-session"_s.arg(contact)), 10'000);
    // Coarse timers may fire up to 5 % early.
    QVERIFY(clock.elapsed() >= 1900);
}

BREVANT_TEST_MAIN(TestDemoCallPeer)
#include "tst_demo_call_peer.moc"
