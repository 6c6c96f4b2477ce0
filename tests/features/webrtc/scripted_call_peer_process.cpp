// A ScriptedCallPeer in a process of its own, for the end-to-end call tests:
// "tests_features_webrtc scripted_call_peer_process" signs in at a fake
// server that already knows its session and answers calls until it is
// killed. Its script comes from the environment:
//   BREVANT_PEER_HOST, _USER, _TOKEN, _AES, _HMAC, _KEY_VERSION, _DEVICE_KEY
//   (the session), _ANSWER (accept, never, reject, busy), _ANSWER_AFTER,
//   _HANG_UP_AFTER, _VANISH_AFTER (milliseconds), _CALL (a user it calls
//   once ready), _CALL_BACK (1: calls back whoever calls it), _CALL_SESSION
//   (the session id of the calls it places).
// It tells on standard output: "peer: ready" once its socket is open,
// "peer: state <state>" at each change of the call, and
// "peer: decoded video=<frames> audio=<buffers>" every 200 ms of media.
#include "call_relay_fixture.h"
#include "features/webrtc/signaling_service.h"
#include "peer_process_io.h"
#include "run_task.h"
#include "scripted_call_peer.h"
#include "test_registry.h"
#include "webrtc_test_peer.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdio>

class ScriptedCallPeerProcess : public QObject
{
    Q_OBJECT

private slots:
    void answerCalls();

private:
    static void say(const QString &line) { PeerProcessIo::say(line); }
    static QString setting(const char *name) { return PeerProcessIo::setting(name); }
};

void ScriptedCallPeerProcess::answerCalls()
{
    if (setting("HOST").isEmpty()) QSKIP("run by the end-to-end call tests");
    ScriptedCallPeer::Script script;
    const QString answer = setting("ANSWER");
    if (answer == QLatin1String("never")) script.answer = ScriptedCallPeer::Answer::never;
    if (answer == QLatin1String("reject")) script.answer = ScriptedCallPeer::Answer::reject;
    if (answer == QLatin1String("busy")) script.answer = ScriptedCallPeer::Answer::busy;
    const auto milliseconds = [](const QString &text) { return std::chrono::milliseconds(text.toInt()); };
    if (!setting("ANSWER_AFTER").isEmpty()) script.answerDelay = milliseconds(setting("ANSWER_AFTER"));
    if (!setting("HANG_UP_AFTER").isEmpty()) script.hangUpAfter = milliseconds(setting("HANG_UP_AFTER"));
    if (!setting("VANISH_AFTER").isEmpty()) script.vanishAfter = milliseconds(setting("VANISH_AFTER"));
    script.callBackWhenCalled = setting("CALL_BACK") == QLatin1String("1");
    script.callSessionId = setting("CALL_SESSION");

    const QString token = setting("TOKEN");
    CallClient client(setting("USER"), token);
    QVERIFY(client.signInAt(setting("HOST"), setting("AES"), setting("HMAC"), setting("KEY_VERSION"),
                            setting("DEVICE_KEY"), CallClient::Hearing::processRouter));
    ScriptedCallPeer peer(client.signaling(), token, script);
    connect(&peer, &ScriptedCallPeer::stateChanged, this,
            [](const QString &state) { say(QStringLiteral("state ") + state); });
    QTimer report;
    connect(&report, &QTimer::timeout, this, [&peer] {
        if (peer.isMediaConnected())
            say(QStringLiteral("decoded video=%1 audio=%2")
                    .arg(peer.decodedVideoFrames())
                    .arg(peer.decodedAudioBuffers()));
    });
    report.start(200);
    runTask(client.signaling().connect(token));
    // webrtcbin makes the process's DTLS certificate (an RSA key, 0.1 to
    // 0.5 s) with its first transport: a client that has run a while has
    // one, so this peer makes it before it is ready rather than inside the
    // first offer or answer the benchmarks time.
    {
        WebRtcTestPeer certificate;
        certificate.createDataChannel(QStringLiteral("certificate"));
        certificate.createOffer();
    }
    say(QStringLiteral("ready"));
    if (!setting("CALL").isEmpty()) peer.placeCall(setting("CALL"));
    // Until the test that started it kills it.
    QEventLoop().exec();
}

BREVANT_TEST_GUILESS_MAIN(ScriptedCallPeerProcess)
#include "scripted_call_peer_process.moc"
