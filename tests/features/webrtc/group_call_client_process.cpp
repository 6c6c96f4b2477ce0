// A whole client in a process of its own, for the end-to-end group call
// tests: "tests_features_webrtc group_call_client_process" signs in at a
// fake server that already knows its session and runs the call state with
// its real media engine on test sources (ICE on 127.0.0.1). Its script comes
// from the environment:
//   BREVANT_PEER_HOST, _USER, _TOKEN, _AES, _HMAC, _KEY_VERSION, _DEVICE_KEY
//   (the session), _NAME (the user's name), _ROLE:
//   - "host": starts a video group call in _CONVERSATION with _MEMBERS
//     ("<id>:<name>,<id>:<name>") once ready;
//   - "member": accepts the group invitations it receives;
//   - "join": joins the call of _CONVERSATION in room _ROOM under _SESSION.
// A line "end" on its standard input ends its call (endCall).
// It tells on standard output: "peer: ready" once its socket is open,
// "peer: state <state>" at each change of the call ("none" when it is
// gone), "peer: join failed <error>" when joining fails, and every 200 ms
// "peer: decoded <owner> video=<frames> bars=<1|0>" per remote owner, bars
// telling whether its last picture shows a test camera's colour bars.
#include "call_relay_fixture.h"
#include "caller_call_fixture.h"
#include "colour_bars.h"
#include "core/api/active_call_info.h"
#include "core/services/communication_service.h"
#include "core/utils/error_text.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/webrtc/call_state_provider.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_track.h"
#include "features/webrtc/webrtc_service.h"
#include "peer_process_io.h"
#include "run_task.h"
#include "test_registry.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>

class GroupCallClientProcess : public QObject
{
    Q_OBJECT

private slots:
    void runClient();

private:
    static void say(const QString &line) { PeerProcessIo::say(line); }
    static QString setting(const char *name) { return PeerProcessIo::setting(name); }
};

void GroupCallClientProcess::runClient()
{
    if (setting("HOST").isEmpty()) QSKIP("run by the end-to-end group call tests");
    const QString userId = setting("USER");
    const QString name = setting("NAME");
    const QString token = setting("TOKEN");
    const QString role = setting("ROLE");
    CallClient client(userId, token);
    QVERIFY(client.signInAt(setting("HOST"), setting("AES"), setting("HMAC"), setting("KEY_VERSION"),
                            setting("DEVICE_KEY"), CallClient::Hearing::processRouter));
    std::unique_ptr<WebRTCService> engine = CallerCallFixture::loopbackEngine(userId, name, &client.api());
    CommunicationService facade(
        CommunicationService::Dependencies{.transport = &client.transport(), .engine = engine.get()});
    CallStateProvider calls(CallStateProviderServices{.communication = &facade,
                                                      .transport = &client.transport(),
                                                      .deviceId = [&client] { return client.device().getDeviceId(); }});
    connect(&calls, &CallStateProvider::sessionStream, this, [&calls, role](const std::optional<CallSession> &session) {
        say(QStringLiteral("state ") + (session ? callStateName(session->state) : QStringLiteral("none")));
        if (role == QLatin1String("member") && session && session->state == CallState::ringing)
            QCoro::connect(calls.acceptCall(), &calls, [] {});
    });
    QTimer report;
    connect(&report, &QTimer::timeout, this, [&calls] {
        const auto &streams = calls.remoteStreams();
        for (auto it = streams.cbegin(); it != streams.cend(); ++it) {
            for (const auto &track : it.value()->tracks()) {
                if (track->kind() != MediaStreamTrack::Kind::video) continue;
                say(QStringLiteral("decoded %1 video=%2 bars=%3")
                        .arg(it.key())
                        .arg(track->decodedCount())
                        .arg(showsTestColourBars(track->lastVideoFrame()) ? 1 : 0));
            }
        }
    });
    report.start(200);
    QSocketNotifier commands(0, QSocketNotifier::Read);
    connect(&commands, &QSocketNotifier::activated, this, [&calls, &commands] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            commands.setEnabled(false);
            return;
        }
        if (line == "end") QCoro::connect(calls.endCall(), &calls, [] {});
    });

    runTask(calls.initialize(token, QStringLiteral("/avatars/%1.png").arg(userId), userId, name));
    if (!client.transport().isConnected()) runTask(client.transport().connect(token, userId));
    say(QStringLiteral("ready"));
    if (role == QLatin1String("host")) {
        QList<UserModel> members;
        for (const QString &member : setting("MEMBERS").split(u',', Qt::SkipEmptyParts))
            members.append(UserModel{.objectId = member.section(u':', 0, 0), .nickname = member.section(u':', 1)});
        runTask(calls.startGroupCall(CallType::video, setting("CONVERSATION"), members));
    } else if (role == QLatin1String("join")) {
        try {
            runTask(calls.joinActiveConference(ActiveCallInfo{.sessionId = setting("SESSION"),
                                                              .roomId = setting("ROOM"),
                                                              .callType = QStringLiteral("video"),
                                                              .conversationId = setting("CONVERSATION")}));
        } catch (...) {
            say(QStringLiteral("join failed ") + errorText(std::current_exception()));
        }
    }
    // Until the test that started it kills it.
    QEventLoop().exec();
}

BREVANT_TEST_GUILESS_MAIN(GroupCallClientProcess)
#include "group_call_client_process.moc"
