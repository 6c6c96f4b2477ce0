#include "caller_call_fixture.h"
#include "core/utils/websocket/websocket_service.h"
#include "features/webrtc/webrtc_service.h"
#include "run_task.h"
#include "scripted_peer_process.h"
#include "test_registry.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

// Many calls in one process, half placed and half answered, each to a
// scripted peer in a process of its own with media both ways (loopback,
// private network namespace): after every call no local media is left, and
// at the end the process's threads are back within 5 % of their level after
// the first call; resident memory is measured against the same goal and
// reported (BREVANT_SOAK_TRACE=1 writes it after every call).
// BREVANT_SOAK_CALLS=50 for the full soak; 4 by default.
class BenchCallSoak : public QObject
{
    Q_OBJECT

private slots:
    void callsLeaveNothingBehind();

private:
    // A line of /proc/self/status, as a number ("Threads", "VmRSS" in kB).
    static qint64 processStatus(const QByteArray &key);
};

qint64 BenchCallSoak::processStatus(const QByteArray &key)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key + ':')) return line.mid(key.size() + 1).trimmed().split(' ').constFirst().toLongLong();
    return -1;
}

void BenchCallSoak::callsLeaveNothingBehind()
{
    const int calls =
        qEnvironmentVariableIsSet("BREVANT_SOAK_CALLS") ? qEnvironmentVariableIntValue("BREVANT_SOAK_CALLS") : 4;
    CallerCallFixture f(u"token-soak"_s, CallerCallFixture::loopbackEngine());
    QVERIFY(f.start());
    runTask(f.client->transport().connect(f.token, CallerCallFixture::kCaller));

    qint64 threadsAfterFirst = 0;
    qint64 rssAfterFirst = 0;
    for (int call = 0; call < calls; ++call) {
        const bool answered = call % 2 == 1;
        ScriptedPeerProcess peer;
        QMap<QString, QString> script{{u"ANSWER_AFTER"_s, u"200"_s}};
        if (answered) script.insert(u"CALL"_s, CallerCallFixture::kCaller);
        QVERIFY(peer.start(f.server.server, CallerCallFixture::kCallee, script));
        if (answered) {
            QTRY_VERIFY_WITH_TIMEOUT(f.calls->currentSession(), 20'000);
            runTask(f.calls->acceptCall());
        } else {
            f.placeCall();
        }
        QTRY_VERIFY_WITH_TIMEOUT(f.calls->isInCall(), 20'000);
        QTRY_VERIFY_WITH_TIMEOUT(f.decodedFromPeer(MediaStreamTrack::Kind::video) > 0, 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(peer.decodedVideoFrames() > 0, 30'000);
        runTask(f.calls->endCall());
        QTRY_VERIFY_WITH_TIMEOUT(peer.lines().contains(u"state ended"_s), 10'000);
        QTRY_VERIFY(!f.engine->hasLocalMedia());
        QCOMPARE(f.calls->currentSession(), std::nullopt);
        if (qEnvironmentVariableIsSet("BREVANT_SOAK_TRACE"))
            qInfo("after call %d: threads %lld, resident %lld kB", call + 1, processStatus("Threads"),
                  processStatus("VmRSS"));
        if (call == 0) {
            // The engine's threads wind down after the call.
            QTest::qWait(1000);
            threadsAfterFirst = processStatus("Threads");
            rssAfterFirst = processStatus("VmRSS");
        }
    }
    // Threads of the last call may take a moment to end.
    QTRY_VERIFY_WITH_TIMEOUT(processStatus("Threads") <= threadsAfterFirst * 105 / 100, 5'000);
    const qint64 threads = processStatus("Threads");
    const qint64 rss = processStatus("VmRSS");
    qInfo("%d calls (%d placed, %d answered): threads %lld after the first call, %lld at the end; resident memory "
          "%lld kB after the first call, %lld kB at the end (%+.1f %%; goal: within 5 %%)",
          calls, (calls + 1) / 2, calls / 2, threadsAfterFirst, threads, rssAfterFirst, rss,
          100.0 * double(rss - rssAfterFirst) / double(rssAfterFirst));
}

BREVANT_TEST_GUILESS_MAIN(BenchCallSoak)
#include "bench_call_soak.moc"
