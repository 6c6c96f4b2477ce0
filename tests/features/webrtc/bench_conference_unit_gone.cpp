#include "conference_session.h"
#include "fake_permission_service.h"
#include "fake_sfu_media.h"
#include "features/webrtc/sfu_signaling_service.h"
#include "features/webrtc/webrtc_service.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"
#include "webrtc_test_peer.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

// The forwarding unit vanishes mid-conference (its sockets cut without a
// close frame): how long endCall then takes, and the longest the UI event
// loop went without turning from the cut to the end of endCall. Loopback,
// private network namespace.
class BenchConferenceUnitGone : public QObject
{
    Q_OBJECT

private slots:
    void endCallAfterTheUnitVanished();
};

void BenchConferenceUnitGone::endCallAfterTheUnitVanished()
{
    ConferenceSession conference;
    QVERIFY(conference.start(u"u1"_s, u"token-bench"_s));
    FakeSfuMedia media(conference.endpoint);
    media.addScriptedMember(u"u2"_s, {{u"a2"_s, u"audio"_s}, {u"v2"_s, u"video"_s}});
    auto permissions = std::make_shared<FakePermissionService>();
    permissions->statuses[Permission::microphone] = PermissionStatus::granted;
    WebRTCService::Environment environment = testEngineEnvironment(permissions);
    environment.api = &conference.session.api;
    WebRTCService engine(environment);
    IceServerConfig loopback;
    loopback.loopbackOnly = true;
    engine.configure(loopback, {}, u"u1"_s, u"Alice"_s);
    int tracks = 0;
    engine.onRemoteTrack = [&tracks](const QString &, std::shared_ptr<MediaStreamTrack>,
                                     std::shared_ptr<MediaStream>) { ++tracks; };
    runTask(engine.createConference(CallType::voice, u"g1"_s, u"token-bench"_s));
    QTRY_VERIFY(!engine.sdpBusy());
    media.announceMembers(conference.connectionOf(u"u1"_s));
    QTRY_COMPARE_WITH_TIMEOUT(tracks, 2, 20'000);

    // A 5 ms ticker: the longest gap between two ticks is the longest stall.
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setInterval(5);
    connect(&ticker, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, sinceTick.restart());
    });
    sinceTick.start();
    ticker.start();

    LogCapture log;
    conference.endpoint.dropConnections(false);
    QTRY_VERIFY(log.contains(u"[WebRTCService] SFU signaling disconnected"_s));
    QElapsedTimer ending;
    ending.start();
    runTask(engine.endCall());
    const qint64 endCallMs = ending.elapsed();
    // The connection closes in the background after endCall: the loop must keep turning through it.
    runTask(engine.released());
    ticker.stop();
    qInfo("endCall after the unit vanished took %lld ms (goal: under 1 000 ms); longest UI-loop stall %lld ms "
          "until its connection was closed (goal: under 50 ms)",
          endCallMs, longestStall);
}

BREVANT_TEST_GUILESS_MAIN(BenchConferenceUnitGone)
#include "bench_conference_unit_gone.moc"
