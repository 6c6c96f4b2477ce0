#include "caller_call_fixture.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/webrtc/webrtc_service.h"
#include "run_task.h"
#include "scripted_peer_process.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

// Answering a call: a scripted peer in a process of its own calls the
// client (640×480 VP8 and a tone), the client's call state with its real
// engine answers over loopback in a private network namespace. Per call,
// from acceptCall: the caller's offer at the server, the first candidate
// from the caller, the engine's connection (ICE and DTLS done), the first
// remote video frame decoded here, and the first frame the caller decoded
// (its 200 ms reports bound that one from above). Goal: the first frame here
// under 500 ms at the median over 20 calls (BREVANT_BENCH_CALLS=20; 3 by default).
class BenchAnswerFirstFrame : public QObject
{
    Q_OBJECT

private slots:
    void answerToFirstFrame();
};

void BenchAnswerFirstFrame::answerToFirstFrame()
{
    const int calls =
        qEnvironmentVariableIsSet("BREVANT_BENCH_CALLS") ? qEnvironmentVariableIntValue("BREVANT_BENCH_CALLS") : 3;
    CallerCallFixture f(u"token-bench-answer"_s, CallerCallFixture::loopbackEngine());
    QVERIFY(f.start());
    runTask(f.client->transport().connect(f.token, CallerCallFixture::kCaller));

    QElapsedTimer clock;
    std::optional<qint64> offerAt, candidateAt, connectedAt;
    connect(&f.server.relay, &FakeCallRelay::handled, this, [&](const FakeCallRelayRecord &record) {
        if (!clock.isValid() || record.senderId != CallerCallFixture::kCallee) return;
        if (record.type == u"offer"_s && !offerAt) offerAt = clock.elapsed();
        if (record.type == u"iceCandidate"_s && !candidateAt) candidateAt = clock.elapsed();
    });
    const auto reportState = f.engine->onCallStateChange;
    f.engine->onCallStateChange = [&](CallState state) {
        if (clock.isValid() && state == CallState::connected && !connectedAt) connectedAt = clock.elapsed();
        if (reportState) reportState(state);
    };

    QList<qint64> firstFrames, callerFrames, offers, candidates, connections;
    for (int call = 0; call < calls; ++call) {
        ScriptedPeerProcess peer;
        QVERIFY(peer.start(f.server.server, CallerCallFixture::kCallee, {{u"CALL"_s, CallerCallFixture::kCaller}}));
        QTRY_VERIFY_WITH_TIMEOUT(f.calls->currentSession() && f.calls->currentSession()->state == CallState::ringing,
                                 20'000);
        offerAt.reset();
        candidateAt.reset();
        connectedAt.reset();
        clock.start();
        runTask(f.calls->acceptCall());
        // Polled every millisecond: the decoded count moves on the UI thread's reports.
        std::optional<qint64> firstFrame;
        QElapsedTimer waited;
        waited.start();
        while (!firstFrame && waited.elapsed() < 30'000) {
            if (f.decodedFromPeer(MediaStreamTrack::Kind::video) > 0)
                firstFrame = clock.elapsed();
            else
                QTest::qWait(1);
        }
        QVERIFY2(firstFrame, "no remote video frame within 30 s");
        QTRY_VERIFY_WITH_TIMEOUT(peer.decodedVideoFrames() > 0, 30'000);
        firstFrames << *firstFrame;
        callerFrames << clock.elapsed();
        offers << offerAt.value_or(-1);
        candidates << candidateAt.value_or(-1);
        connections << connectedAt.value_or(-1);
        runTask(f.calls->endCall());
        QTRY_VERIFY_WITH_TIMEOUT(peer.lines().contains(u"state ended"_s), 10'000);
        QTRY_VERIFY(!f.engine->hasLocalMedia());
    }
    const auto median = [](QList<qint64> values) {
        std::sort(values.begin(), values.end());
        return values.at(values.size() / 2);
    };
    qInfo("%d answered calls, from acceptCall, median ms: offer at the server %lld, first caller candidate %lld, "
          "connected (ICE and DTLS) %lld, first remote video frame decoded here %lld (goal: under 500), first frame "
          "the caller decoded (reported within 200 ms) at most %lld",
          calls, median(offers), median(candidates), median(connections), median(firstFrames), median(callerFrames));
    qInfo("first frames here, ms: %s", qPrintable([&] {
              QStringList texts;
              for (const qint64 value : firstFrames)
                  texts << QString::number(value);
              return texts.join(u", "_s);
          }()));
}

BREVANT_TEST_GUILESS_MAIN(BenchAnswerFirstFrame)
#include "bench_answer_first_frame.moc"
