#include "caller_call_fixture.h"
#include "features/webrtc/webrtc_service.h"
#include "scripted_peer_process.h"
#include "test_registry.h"
#include "webrtc_test_peer.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

// A call whose peer vanished (a scripted peer in a process of its own drops
// its pipeline and stays silent), seen from the caller's call state with
// its real engine, over loopback in a private network namespace: how long
// after the failure the call is cleaned up (goal: 3 s), and the longest the
// event loop was held up between the peer vanishing and the clean-up
// (goal: at most 50 ms).
class BenchFailedCallCleanup : public QObject
{
    Q_OBJECT

private slots:
    void vanishedPeerCleanedUp();
};

void BenchFailedCallCleanup::vanishedPeerCleanedUp()
{
    CallerCallFixture caller(u"token-bench-caller"_s, CallerCallFixture::loopbackEngine());
    QVERIFY(caller.start());
    ScriptedPeerProcess peer;
    QVERIFY(peer.start(caller.server.server, CallerCallFixture::kCallee,
                       {{u"ANSWER_AFTER"_s, u"200"_s}, {u"VANISH_AFTER"_s, u"1500"_s}}));
    caller.placeCall();
    QTRY_VERIFY_WITH_TIMEOUT(caller.calls->isInCall(), 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(peer.lines().contains(u"state vanished"_s), 30'000);

    QElapsedTimer tick;
    qint64 longestGap = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    tick.start();
    connect(&beat, &QTimer::timeout, this, [&] { longestGap = std::max(longestGap, tick.restart()); });
    beat.start(5);
    QTRY_VERIFY_WITH_TIMEOUT(
        caller.calls->currentSession() && caller.calls->currentSession()->state == CallState::failed, 120'000);
    QElapsedTimer sinceFailed;
    sinceFailed.start();
    QTRY_COMPARE_WITH_TIMEOUT(caller.calls->currentSession(), std::nullopt, 10'000);
    const qint64 cleanupDelay = sinceFailed.elapsed();
    QTRY_VERIFY(!caller.engine->hasLocalMedia());
    beat.stop();
    qInfo("a failed call was cleaned up %lld ms after the failure (goal: 3 000 ms); the event loop was held up "
          "at most %lld ms from the peer vanishing to the clean-up (goal: at most 50 ms)",
          cleanupDelay, longestGap);
}

BREVANT_TEST_GUILESS_MAIN(BenchFailedCallCleanup)
#include "bench_failed_call_cleanup.moc"
