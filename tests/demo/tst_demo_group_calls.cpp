#include "call_relay_fixture.h"
#include "conference_session.h"
#include "core/api/active_call_info.h"
#include "core/utils/websocket/websocket_service.h"
#include "demo_group_calls.h"
#include "demo_server.h"
#include "features/webrtc/sfu_signaling_service.h"
#include "features/webrtc/signaling_service.h"
#include "run_task.h"
#include "signal_recorder.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

// The demo's group calls over the demo server's own relay and conference
// endpoint, as the demo user's client would meet them: its main socket and
// its conference socket.
class TestDemoGroupCalls : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void twoMembersJoinTheProjectGroupsCallAndOneDeclines();
    void theSampleGroupHasAVideoCallToJoin();

private:
    // Opens the demo user's conference socket in `conversationId`'s room and creates or joins it.
    void enter(const QString &conversationId, bool asHost);

    static inline const QString kProjectGroup = u"g-demo-project"_s;

    std::unique_ptr<DemoServer> m_demo;
    std::unique_ptr<CallClient> m_user;
    std::unique_ptr<SfuSignalingService> m_unit;
    QStringList m_heard;
    QStringList m_unitCalls;
};

void TestDemoGroupCalls::init()
{
    m_demo = std::make_unique<DemoServer>();
    m_user = std::make_unique<CallClient>(u"u-demo"_s, u"token-demo-group"_s);
    QVERIFY(m_demo->start(0));
    QVERIFY(m_user->signIn(m_demo->fakeServer(), CallClient::Hearing::processRouter));
    recordSignals(m_user->signaling(), m_heard);
    runTask(m_user->signaling().connect(m_user->token()));
    QVERIFY(m_user->signaling().isConnected());
}

void TestDemoGroupCalls::cleanup()
{
    m_unit.reset();
    m_user.reset();
    m_demo.reset();
    m_heard.clear();
    m_unitCalls.clear();
}

void TestDemoGroupCalls::enter(const QString &conversationId, bool asHost)
{
    m_unit =
        std::make_unique<SfuSignalingService>(m_user->userId(), u"演示用户"_s, QString(), m_user->api(), CallTimings{});
    recordSfuCallbacks(*m_unit, m_unitCalls);
    runTask(m_unit->connect(conversationId, u"conf_"_s + conversationId, m_user->token()));
    if (asHost)
        m_unit->sendConferenceCreate(u"s-demo-group"_s);
    else
        m_unit->sendConferenceJoin(u"s-demo-group"_s);
    QTRY_VERIFY(!m_unitCalls.isEmpty());
    QCOMPARE(m_unitCalls.constFirst(), (asHost ? u"created conf_"_s : u"joined conf_"_s) + conversationId);
}

// 王芳 and 李娜 accept about 2 s after the invitation and are then in the
// room with an audio and a video track each; 张伟 declines. The call is the
// group's active call while the demo user hosts it.
void TestDemoGroupCalls::twoMembersJoinTheProjectGroupsCallAndOneDeclines()
{
    enter(kProjectGroup, true);
    QVERIFY(m_demo->chatModel().activeCall(kProjectGroup));
    QElapsedTimer clock;
    clock.start();
    for (const QString &member : {u"u-zhangwei"_s, u"u-wangfang"_s, u"u-lina"_s})
        runTask(m_user->signaling().sendCallInvite(CallType::video, member, std::nullopt, u"演示用户"_s, kProjectGroup,
                                                   u"conf_"_s + kProjectGroup, u"s-demo-group"_s, member, true));
    QTRY_VERIFY_WITH_TIMEOUT(m_heard.contains(u"onCallAccepted u-lina s-demo-group"_s), 10'000);
    // Coarse timers may fire up to 5 % early.
    QVERIFY(clock.elapsed() >= 1900);
    QTRY_VERIFY(m_heard.contains(u"onCallAccepted u-wangfang s-demo-group"_s));
    QTRY_VERIFY(m_heard.contains(u"onCallRejected u-zhangwei s-demo-group"_s));
    QVERIFY(m_heard.contains(u"onParticipantJoinedConference u-wangfang s-demo-group"_s));
    QVERIFY(!m_heard.contains(u"onCallAccepted u-zhangwei s-demo-group"_s));
    QTRY_VERIFY(m_unitCalls.contains(u"peers [u-wangfang:王芳::member:u-wangfang-audio,u-wangfang-video; "
                                     "u-lina:李娜::member:u-lina-audio,u-lina-video]"_s));

    m_unit->sendConferenceLeave();
    QTRY_VERIFY(!m_demo->chatModel().activeCall(kProjectGroup));
}

// The sample group reports a video call of 王芳's; joining its room finds
// her and 李娜 there.
void TestDemoGroupCalls::theSampleGroupHasAVideoCallToJoin()
{
    const QString group = QString::fromLatin1(DemoGroupCalls::kRunningCallConversation);
    const std::optional<QJsonObject> item = m_demo->chatModel().activeCall(group);
    QVERIFY(item);
    const ActiveCallInfo call = ActiveCallInfo::fromJson(*item);
    QVERIFY(call.isVideoCall());
    QCOMPARE(call.roomId, u"conf_"_s + group);
    QCOMPARE(call.callerName, u"王芳"_s);
    enter(group, false);
    QTRY_VERIFY(m_unitCalls.contains(u"peers [u-wangfang:王芳::member:u-wangfang-audio,u-wangfang-video; "
                                     "u-lina:李娜::member:u-lina-audio,u-lina-video]"_s));
}

BREVANT_TEST_MAIN(TestDemoGroupCalls)
#include "tst_demo_group_calls.moc"
