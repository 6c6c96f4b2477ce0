#include "fake_permission_service.h"
#include "features/webrtc/webrtc_service.h"
#include "run_task.h"
#include "test_registry.h"
#include "webrtc_test_peer.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;

// How long a one-to-one call takes to be reported failed after the other
// side vanished without a word (its pipeline stopped: no hang-up, no close),
// over loopback in a private network namespace. Only libnice's keepalive
// checks can notice it.
class BenchVanishedPeer : public QObject
{
    Q_OBJECT

private slots:
    void vanishedPeerReportedFailed();
};

void BenchVanishedPeer::vanishedPeerReportedFailed()
{
    auto permissions = std::make_shared<FakePermissionService>();
    permissions->statuses[Permission::microphone] = PermissionStatus::granted;
    WebRTCService engine(testEngineEnvironment(permissions));
    IceServerConfig loopback;
    loopback.loopbackOnly = true;
    engine.configure(loopback, {}, u"u2"_s, u"User u2"_s);
    bool failed = false;
    bool reported = false;
    engine.onCallStateChange = [&failed](CallState state) { failed = failed || state == CallState::failed; };
    engine.onError = [&reported](const WebRTCError &error) {
        reported = reported || error.errorMessage() == u"Connection failed"_s;
    };
    auto peer = std::make_unique<WebRtcTestPeer>();
    QVERIFY(answerTestPeerCall(engine, *peer, 30'000));

    QElapsedTimer vanished;
    vanished.start();
    peer.reset();
    QTRY_VERIFY_WITH_TIMEOUT(failed && reported, 120'000);
    qInfo("a vanished peer was reported failed after %lld ms (goal: under 30 000 ms)", vanished.elapsed());
    runTask(engine.endCall());
    runTask(engine.released());
}

BREVANT_TEST_GUILESS_MAIN(BenchVanishedPeer)
#include "bench_vanished_peer.moc"
