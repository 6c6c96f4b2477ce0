// The client of the call soak in a process of its own, so that the soak's
// figures are the client's alone: the fake server (with everything it
// records of every call) and the scripted peers run elsewhere.
// "tests_features_webrtc soak_client_process" signs in at a fake server that
// already knows its session and runs the call state with its real media
// engine on test sources (ICE on 127.0.0.1). Its session comes from the
// environment: BREVANT_PEER_HOST, _USER, _TOKEN, _AES, _HMAC, _KEY_VERSION,
// _DEVICE_KEY. It accepts every call that rings. Lines on its standard input:
//   "call <user>": places a video call to <user>;
//   "end": ends the call, then says "ended" once the engine holds no local
//   media;
//   "measure": says "measure threads=<n> resident=<KiB> anonymous=<KiB>
//   files=<KiB> elements=<n> local=<0|1> heap=<KiB> free=<KiB>" (resident
//   memory, and of it the process's own pages and those of mapped files such
//   as its libraries; the call pipeline's elements at any depth; the heap
//   allocator's bytes in use and those it keeps free).
// It tells on standard output: "peer: ready" once its socket is open,
// "peer: state <state>" at each change of the call ("none" when it is gone)
// and, during a call, "peer: decoded video=<frames>" every 200 ms.
#include "call_relay_fixture.h"
#include "caller_call_fixture.h"
#include "core/services/communication_service.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/webrtc/call_pipeline.h"
#include "features/webrtc/call_state_provider.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_track.h"
#include "features/webrtc/webrtc_service.h"
#include "peer_process_io.h"
#include "process_memory.h"
#include "run_task.h"
#include "test_registry.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <iostream>
#include <string>

class SoakClientProcess : public QObject
{
    Q_OBJECT

private slots:
    void runCalls();

private:
    static void say(const QString &line) { PeerProcessIo::say(line); }
    static QString setting(const char *name) { return PeerProcessIo::setting(name); }
    static qint64 decodedVideo(const CallStateProvider &calls);
};

qint64 SoakClientProcess::decodedVideo(const CallStateProvider &calls)
{
    qint64 decoded = 0;
    for (const auto &stream : calls.remoteStreams())
        if (stream)
            for (const auto &track : stream->tracks())
                if (track->kind() == MediaStreamTrack::Kind::video) decoded = std::max(decoded, track->decodedCount());
    return decoded;
}

void SoakClientProcess::runCalls()
{
    if (setting("HOST").isEmpty()) QSKIP("run by the call soak");
    const QString userId = setting("USER");
    const QString token = setting("TOKEN");
    CallClient client(userId, token);
    QVERIFY(client.signInAt(setting("HOST"), setting("AES"), setting("HMAC"), setting("KEY_VERSION"),
                            setting("DEVICE_KEY"), CallClient::Hearing::processRouter));
    std::unique_ptr<WebRTCService> engine = CallerCallFixture::loopbackEngine(userId);
    CommunicationService facade(
        CommunicationService::Dependencies{.transport = &client.transport(), .engine = engine.get()});
    CallStateProvider calls(CallStateProviderServices{.communication = &facade,
                                                      .transport = &client.transport(),
                                                      .deviceId = [&client] { return client.device().getDeviceId(); }});
    connect(&calls, &CallStateProvider::sessionStream, this, [&calls](const std::optional<CallSession> &session) {
        say(QStringLiteral("state ") + (session ? callStateName(session->state) : QStringLiteral("none")));
        if (session && session->role == CallRole::callee && session->state == CallState::ringing)
            QCoro::connect(calls.acceptCall(), &calls, [] {});
    });
    QTimer report;
    connect(&report, &QTimer::timeout, this, [&calls] {
        if (calls.isInCall()) say(QStringLiteral("decoded video=%1").arg(decodedVideo(calls)));
    });
    report.start(200);

    const auto endCall = [&calls, &engine]() -> QCoro::Task<> {
        co_await calls.endCall();
        while (engine->hasLocalMedia()) co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        say(QStringLiteral("ended"));
    };
    QEventLoop running;
    QSocketNotifier commands(0, QSocketNotifier::Read);
    connect(&commands, &QSocketNotifier::activated, this, [&] {
        std::string read;
        if (!std::getline(std::cin, read)) {
            // The soak that started it is gone.
            commands.setEnabled(false);
            running.quit();
            return;
        }
        const QString line = QString::fromStdString(read);
        if (line.startsWith(QLatin1String("call "))) {
            const std::optional<CallSession> begun = calls.beginOutgoingCall(
                CallType::video, std::nullopt, line.mid(5), QStringLiteral("Han Meimei"), CallerCallFixture::kConversation);
            if (begun) QCoro::connect(calls.startCall(CallerCallFixture::kConversation, *begun), &calls, [] {});
        } else if (line == QLatin1String("end")) {
            QCoro::connect(endCall(), &calls, [] {});
        } else if (line == QLatin1String("measure")) {
            qint64 heapKiB = -1;
            qint64 freeKiB = -1;
#ifdef __GLIBC__
            const struct mallinfo2 heap = mallinfo2();
            heapKiB = qint64((heap.uordblks + heap.hblkhd) / 1024);
            freeKiB = qint64(heap.fordblks / 1024);
#endif
            say(QStringLiteral("measure threads=%1 resident=%2 anonymous=%7 files=%8 elements=%3 local=%4 heap=%5 free=%6")
                    .arg(ProcessMemory::statusKiB("Threads"))
                    .arg(ProcessMemory::statusKiB("VmRSS"))
                    .arg(engine->pipeline() ? engine->pipeline()->elementCount() : 0)
                    .arg(engine->hasLocalMedia() ? 1 : 0)
                    .arg(heapKiB)
                    .arg(freeKiB)
                    .arg(ProcessMemory::statusKiB("RssAnon"))
                    .arg(ProcessMemory::statusKiB("RssFile")));
        }
    });

    runTask(calls.initialize(token, QStringLiteral("/avatars/%1.png").arg(userId), userId, QStringLiteral("Li Lei")));
    if (!client.transport().isConnected()) runTask(client.transport().connect(token, userId));
    say(QStringLiteral("ready"));
    // Until the soak that started it closes its input or kills it.
    running.exec();
}

BREVANT_TEST_GUILESS_MAIN(SoakClientProcess)
#include "soak_client_process.moc"
