#include "conference_screen_feed.h"
#include "fake_permission_service.h"
#include "features/webrtc/conference_screen_state.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_track.h"
#include "features/webrtc/video_renderer.h"
#include "features/webrtc/webrtc_service.h"
#include "qml_scene.h"
#include "run_task.h"
#include "test_registry.h"
#include "webrtc_test_peer.h"
#include "websocket_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QVideoSink>

#include <atomic>
#include <memory>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

// A 9-person video conference on the conference screen: the client's
// engine against the fake forwarding unit running in a process of its own
// with 8 scripted members sending 640 × 480 VP8, the local camera from test
// sources, in a 1280 × 720 window under X. Over 30 s of steady state it
// reports this process's CPU time (the decoders' and the render thread's
// included, the unit's not) as a share of one core, the renderers and the
// pictures each drew per second, and the window's frames per second. The
// goal is under 60 % of one core. Under ctest: 3 members at 320 × 240,
// settled 1 s and measured over 2 s.
// Run: BREVANT_BENCH_FULL=1 bench_conference_screen; read the
// "bench_conference_screen:" lines.
class BenchConferenceScreen : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void nineVideoParticipants();

private:
    static double processCpuSeconds();
    static void report(const QString &line);
    // Starts the unit's process and returns its host; empty when it did not come up.
    QString startUnit(int members, QSize size);

    std::unique_ptr<QProcess> m_unit;
    QStringList m_unitLines;
};

namespace {
// The whole conference by hand (BREVANT_BENCH_FULL=1); under ctest a
// smaller one, so that a machine of two cores runs it beside other tests.
bool benchConferenceFull()
{
    return qEnvironmentVariableIntValue("BREVANT_BENCH_FULL") == 1;
}
const int kBenchConferenceMembers = benchConferenceFull() ? 8 : 3;
const QSize kBenchConferenceVideoSize = benchConferenceFull() ? QSize(640, 480) : QSize(320, 240);
const int kBenchConferenceSteadySeconds = benchConferenceFull() ? 30 : 2;
const int kBenchConferenceSettleMs = benchConferenceFull() ? 3000 : 1000;
const QString kBenchConferenceUser = u"u1"_s;
const QString kBenchConferenceToken = u"token-bench-conference"_s;
} // namespace

double BenchConferenceScreen::processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BenchConferenceScreen::report(const QString &line)
{
    std::fputs(qPrintable(u"bench_conference_screen: "_s + line + u'\n'), stdout);
    std::fflush(stdout);
}

void BenchConferenceScreen::cleanup()
{
    if (!m_unit) return;
    m_unit->kill();
    m_unit->waitForFinished(5000);
    m_unit.reset();
}

QString BenchConferenceScreen::startUnit(int members, QSize size)
{
    m_unit = std::make_unique<QProcess>();
    m_unit->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_unit.get(), &QProcess::readyReadStandardOutput, this, [this] {
        while (m_unit->canReadLine()) {
            const QString line = QString::fromUtf8(m_unit->readLine()).trimmed();
            if (line.startsWith("unit: "_L1)) m_unitLines << line.mid(6);
        }
    });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"BREVANT_UNIT_USER"_s, kBenchConferenceUser);
    environment.insert(u"BREVANT_UNIT_TOKEN"_s, kBenchConferenceToken);
    environment.insert(u"BREVANT_UNIT_MEMBERS"_s, QString::number(members));
    environment.insert(u"BREVANT_UNIT_WIDTH"_s, QString::number(size.width()));
    environment.insert(u"BREVANT_UNIT_HEIGHT"_s, QString::number(size.height()));
    environment.insert(u"QTEST_FUNCTION_TIMEOUT"_s, u"900000"_s);
    // Only this process draws.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    m_unit->setProcessEnvironment(environment);
    m_unit->start(QCoreApplication::applicationFilePath(), {u"conference_unit_process"_s});
    if (!m_unit->waitForStarted(10'000)) return {};
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20'000 && m_unit->state() != QProcess::NotRunning) {
        for (const QString &line : std::as_const(m_unitLines))
            if (line.startsWith("ready "_L1)) return line.mid(6);
        QTest::qWait(20);
    }
    return {};
}

void BenchConferenceScreen::nineVideoParticipants()
{
    const QString host = startUnit(kBenchConferenceMembers, kBenchConferenceVideoSize);
    QVERIFY2(!host.isEmpty(), "the unit's process did not come up");

    // The client's side: REST and the conference socket at the unit's server.
    WebSocketSession client;
    QVERIFY(client.api.updateHost(host, false));
    auto permissions = std::make_shared<FakePermissionService>();
    permissions->statuses[Permission::microphone] = PermissionStatus::granted;
    permissions->statuses[Permission::camera] = PermissionStatus::granted;
    WebRTCService::Environment environment = testEngineEnvironment(permissions);
    environment.api = &client.api;
    WebRTCService engine(environment);
    IceServerConfig loopback;
    loopback.loopbackOnly = true;
    engine.configure(loopback, {}, kBenchConferenceUser, u"Alice"_s);

    QmlScene scene;
    QVERIFY2(scene.load(uR"(
import QtQuick
import QtQuick.Window
import Brevant

Window {
    width: 1280
    height: 720
    visible: true
    property alias screen: theScreen
    ConferenceScreen { id: theScreen; anchors.fill: parent }
}
)"_s),
             qPrintable(scene.errorString()));
    QQuickItem *screen = scene.window()->property("screen").value<QQuickItem *>();
    auto *state = qobject_cast<ConferenceScreenState *>(screen->property("conference").value<QObject *>());
    QVERIFY(state);
    const ConferenceScreenFeed feed(*state, engine, kBenchConferenceUser, u"Alice"_s);

    runTask(engine.createConference(CallType::video, u"g1"_s, kBenchConferenceToken));
    QTRY_VERIFY(!engine.sdpBusy());
    m_unit->write("announce\n");
    QTRY_VERIFY_WITH_TIMEOUT(m_unitLines.contains(u"announced"_s), 20'000);
    report(u"members announced"_s);
    QTRY_COMPARE_WITH_TIMEOUT(state->tiles().size(), kBenchConferenceMembers, 30'000);
    report(u"members shown"_s);
    for (const QVariant &tile : state->tiles()) {
        const QString id = tile.toMap().value(u"id"_s).toString();
        QTRY_VERIFY_WITH_TIMEOUT(state->remoteRenderers().value(id), 30'000);
        // On failure: what reached the member's stream.
        const auto decoded = [&] {
            QStringList counts;
            if (const auto stream = feed.streams().value(id))
                for (const auto &track : stream->tracks())
                    counts << u"%1 %2"_s.arg(track->kindName()).arg(track->decodedCount());
            QStringList owners = feed.streams().keys();
            owners.sort();
            return id + u": "_s + counts.join(u", "_s) + u"; media of "_s + owners.join(u' ');
        };
        QTRY_VERIFY2_WITH_TIMEOUT(state->remoteRenderers().value(id)->renderedFrames() > 15, qPrintable(decoded()),
                                  60'000);
    }
    QTRY_VERIFY(state->localVideoShown());
    // Settle: decoders and the scene graph warmed up.
    QTest::qWait(kBenchConferenceSettleMs);

    std::atomic<int> windowFrames = 0;
    connect(
        scene.window(), &QQuickWindow::frameSwapped, this, [&windowFrames] { ++windowFrames; }, Qt::DirectConnection);
    QHash<QString, qint64> framesBefore;
    for (auto it = state->remoteRenderers().cbegin(); it != state->remoteRenderers().cend(); ++it)
        framesBefore.insert(it.key(), it.value()->renderedFrames());
    const qint64 localBefore = state->localRenderer()->renderedFrames();
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(kBenchConferenceSteadySeconds * 1000);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpuShare = (processCpuSeconds() - cpuBefore) / seconds * 100;

    QStringList rates;
    double slowest = 1e9;
    double fastest = 0;
    for (auto it = state->remoteRenderers().cbegin(); it != state->remoteRenderers().cend(); ++it) {
        const double rate = double(it.value()->renderedFrames() - framesBefore.value(it.key())) / seconds;
        slowest = std::min(slowest, rate);
        fastest = std::max(fastest, rate);
        rates << u"%1 %2"_s.arg(it.key()).arg(rate, 0, 'f', 1);
    }
    rates.sort();
    const double localRate = double(state->localRenderer()->renderedFrames() - localBefore) / seconds;
    report(u"steady state %1 s, graphics %2"_s.arg(seconds, 0, 'f', 1)
               .arg(scene.window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software
                        ? u"software"_s
                        : u"OpenGL"_s));
    report(u"client CPU %1 % of one core (goal under 60 %)"_s.arg(cpuShare, 0, 'f', 1));
    report(u"renderers %1 remote + 1 local"_s.arg(state->remoteRenderers().size()));
    report(u"pictures drawn per second: remote %1 to %2 (sent at 15), local %3"_s.arg(slowest, 0, 'f', 1)
               .arg(fastest, 0, 'f', 1)
               .arg(localRate, 0, 'f', 1));
    report(u"per renderer: "_s + rates.join(u", "_s));
    const double framesPerSecond = double(windowFrames) / seconds;
    report(u"window frames per second %1"_s.arg(framesPerSecond, 0, 'f', 1));
    // Where nothing paces the window (Xvfb has no vertical sync) it draws
    // as often as pictures arrive and its CPU allows, so the share follows
    // the frames drawn: the cost of one frame compares runs.
    if (windowFrames > 0) report(u"CPU per window frame %1 ms"_s.arg(cpuShare * 10 / framesPerSecond, 0, 'f', 1));
    runTask(engine.leaveConference());
    runTask(engine.resetConfig());
    runTask(engine.released());
}

BREVANT_TEST_MAIN(BenchConferenceScreen)
#include "bench_conference_screen.moc"
