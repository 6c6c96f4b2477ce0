#include "call_relay_fixture.h"
#include "core/utils/websocket/websocket_service.h"
#include "demo_call_peer.h"
#include "demo_server.h"
#include "features/webrtc/signaling_service.h"
#include "run_task.h"
#include "signal_recorder.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

// The contact of the demo's one-to-one chat answers a call: it rings at
// once and accepts 2 s later, over the demo server's own relay.
class TestDemoCallPeer : public QObject
{
    Q_OBJECT

private slots:
    void theContactRingsAndAcceptsAfterTwoSeconds();
    void callMeMakesTheContactCallThreeSecondsLater_data();
    void callMeMakesTheContactCallThreeSecondsLater();

private:
    // Starts `demo` and signs `user` in there with its socket open, the
    // signals it hears written into `heard`.
    static bool startDemoUser(DemoServer &demo, CallClient &user, QStringList &heard);
};

bool TestDemoCallPeer::startDemoUser(DemoServer &demo, CallClient &user, QStringList &heard)
{
    if (!demo.start(0) || !user.signIn(demo.fakeServer(), CallClient::Hearing::processRouter)) return false;
    recordSignals(user.signaling(), heard);
    runTask(user.signaling().connect(user.token()));
    // The contact's socket opens in the background.
    QTest::qWait(300);
    return user.signaling().isConnected();
}

void TestDemoCallPeer::theContactRingsAndAcceptsAfterTwoSeconds()
{
    DemoServer demo;
    CallClient caller(u"u-demo"_s, u"token-demo-call"_s);
    QStringList heard;
    QVERIFY(startDemoUser(demo, caller, heard));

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

void TestDemoCallPeer::callMeMakesTheContactCallThreeSecondsLater_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("calls");
    QTest::newRow("呼叫我: a call 3 s later") << u"呼叫我"_s << true;
    QTest::newRow("any other text: no call") << u"你好"_s << false;
}

// "呼叫我" in the chat with the contact: the contact calls the demo user
// 3 s later, with a session of its own, so the incoming card can be tried.
void TestDemoCallPeer::callMeMakesTheContactCallThreeSecondsLater()
{
    QFETCH(QString, text);
    QFETCH(bool, calls);
    DemoServer demo;
    CallClient user(u"u-demo"_s, u"token-demo-call-me"_s);
    QStringList heard;
    QVERIFY(startDemoUser(demo, user, heard));

    const QString contact = QString::fromLatin1(DemoCallPeer::kUserId);
    QElapsedTimer clock;
    clock.start();
    runTask(user.transport().sendMessage(
        QJsonObject{{u"type"_s, u"newMessage"_s},
                    {u"data"_s, QJsonObject{{u"tempMessageId"_s, u"temp-call-me"_s},
                                            {u"conversationId"_s, u"sc_u-demo_u-zhangwei"_s},
                                            {u"content"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}}}}}}));
    const auto invited = [&heard, &contact] {
        for (const QString &line : heard)
            if (line.startsWith(u"onIncomingCall "_s + contact)) return true;
        return false;
    };
    if (!calls) {
        QTest::qWait(4000);
        QVERIFY(!invited());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(invited(), 10'000);
    // Coarse timers may fire up to 5 % early.
    QVERIFY(clock.elapsed() >= 2850);
}

BREVANT_TEST_MAIN(TestDemoCallPeer)
#include "tst_demo_call_peer.moc"
