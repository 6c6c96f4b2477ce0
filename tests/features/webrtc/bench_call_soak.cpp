#include "call_relay_fixture.h"
#include "caller_call_fixture.h"
#include "scripted_peer_process.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// Many calls in one client process, half placed and half answered, each to
// a scripted peer in a process of its own with media both ways (loopback,
// private network namespace). The client runs in a process of its own too
// (soak_client_process.cpp), so that its figures hold the client alone: the
// fake server here keeps a record of every frame of every call, which a
// client never holds. After every call no local media and no element of the
// call pipeline is left; at the end the client's threads are back within
// 5 % of their level after the first call; its resident memory is measured
// against the same goal and reported (BREVANT_SOAK_TRACE=1 writes both
// after every call). BREVANT_SOAK_CALLS=50 for the full soak; 4 by default.
class BenchCallSoak : public QObject
{
    Q_OBJECT

private slots:
    void callsLeaveNothingBehind();

private:
    struct Figures
    {
        qint64 threads = -1;
        qint64 residentKiB = -1;
        qint64 anonymousKiB = -1; // of the resident memory, the process's own pages
        qint64 fileKiB = -1; // and those of mapped files (libraries touched so far)
        qint64 elements = -1;
        bool localMedia = true;
        qint64 heapKiB = -1; // the heap allocator's bytes in use
        qint64 freeHeapKiB = -1; // and those it keeps free
    };
    // Asks the client for its figures and waits for them.
    static std::optional<Figures> measure(ScriptedPeerProcess &client);
    // Whether the client said `line` since its `from`th line.
    static bool saidSince(const ScriptedPeerProcess &client, qsizetype from, const QString &line)
    {
        return client.lines().mid(from).contains(line);
    }
    // The client's last decoded-video figure since its `from`th line.
    static qint64 decodedSince(const ScriptedPeerProcess &client, qsizetype from);
};

std::optional<BenchCallSoak::Figures> BenchCallSoak::measure(ScriptedPeerProcess &client)
{
    static const QRegularExpression reply(u"^measure threads=(\\d+) resident=(\\d+) anonymous=(\\d+) files=(\\d+) elements=(\\d+) local=(\\d) heap=(-?\\d+) free=(-?\\d+)$"_s);
    const qsizetype from = client.lines().size();
    client.tell(u"measure"_s);
    std::optional<Figures> figures;
    const bool replied = QTest::qWaitFor(
        [&] {
            for (qsizetype i = from; i < client.lines().size(); ++i) {
                if (const auto match = reply.match(client.lines().at(i)); match.hasMatch()) {
                    figures = Figures{.threads = match.captured(1).toLongLong(),
                                      .residentKiB = match.captured(2).toLongLong(),
                                      .anonymousKiB = match.captured(3).toLongLong(),
                                      .fileKiB = match.captured(4).toLongLong(),
                                      .elements = match.captured(5).toLongLong(),
                                      .localMedia = match.captured(6) == u"1"_s,
                                      .heapKiB = match.captured(7).toLongLong(),
                                      .freeHeapKiB = match.captured(8).toLongLong()};
                    return true;
                }
            }
            return false;
        },
        5000);
    return replied ? figures : std::nullopt;
}

qint64 BenchCallSoak::decodedSince(const ScriptedPeerProcess &client, qsizetype from)
{
    static const QRegularExpression figure(u"^decoded video=(\\d+)"_s);
    for (qsizetype i = client.lines().size() - 1; i >= from; --i)
        if (const auto match = figure.match(client.lines().at(i)); match.hasMatch())
            return match.captured(1).toLongLong();
    return 0;
}

void BenchCallSoak::callsLeaveNothingBehind()
{
    const int calls =
        qEnvironmentVariableIsSet("BREVANT_SOAK_CALLS") ? qEnvironmentVariableIntValue("BREVANT_SOAK_CALLS") : 4;
    CallRelayServer server;
    QVERIFY(server.start());
    ScriptedPeerProcess client(u"soak_client_process"_s);
    QVERIFY(client.start(server.server, CallerCallFixture::kCaller, {}));

    Figures afterFirst;
    for (int call = 0; call < calls; ++call) {
        const bool answered = call % 2 == 1;
        const qsizetype from = client.lines().size();
        ScriptedPeerProcess peer;
        QMap<QString, QString> script{{u"ANSWER_AFTER"_s, u"200"_s}};
        if (answered) script.insert(u"CALL"_s, CallerCallFixture::kCaller);
        QVERIFY(peer.start(server.server, CallerCallFixture::kCallee, script));
        if (!answered) client.tell(u"call "_s + CallerCallFixture::kCallee);
        QTRY_VERIFY_WITH_TIMEOUT(saidSince(client, from, u"state connected"_s), 20'000);
        QTRY_VERIFY_WITH_TIMEOUT(decodedSince(client, from) > 0, 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(peer.decodedVideoFrames() > 0, 30'000);
        client.tell(u"end"_s);
        QTRY_VERIFY_WITH_TIMEOUT(saidSince(client, from, u"ended"_s), 10'000);
        QVERIFY(saidSince(client, from, u"state none"_s));
        QTRY_VERIFY_WITH_TIMEOUT(peer.lines().contains(u"state ended"_s), 10'000);
        // The call's elements leave the pipeline on worker threads.
        std::optional<Figures> figures;
        QTRY_VERIFY(((figures = measure(client))) && figures->elements == 0);
        QVERIFY(!figures->localMedia);
        if (qEnvironmentVariableIsSet("BREVANT_SOAK_TRACE"))
            qInfo("after call %d: threads %lld, resident %lld kB (own %lld kB, files %lld kB), heap in use %lld kB, free "
                  "in the heap %lld kB",
                  call + 1, figures->threads, figures->residentKiB, figures->anonymousKiB, figures->fileKiB,
                  figures->heapKiB, figures->freeHeapKiB);
        if (call == 0) {
            // The engine's threads wind down after the call.
            QTest::qWait(1000);
            figures = measure(client);
            QVERIFY(figures);
            afterFirst = *figures;
        }
    }
    // Threads of the last call may take a moment to end, and idle pool
    // threads a while longer: GLib's spare threads (which GStreamer's
    // streaming threads are) end after 15 s idle, the engine's stop pool's
    // after 30 s. A thread still there after that was left behind.
    std::optional<Figures> last;
    QTRY_VERIFY_WITH_TIMEOUT(((last = measure(client))) && last->threads <= afterFirst.threads * 105 / 100, 35'000);
    // Measured after the same wait as the level after the first call: the
    // engine hands back what the threads freed shortly after they end.
    QTest::qWait(1000);
    last = measure(client);
    QVERIFY(last);
    qInfo("%d calls (%d placed, %d answered), the client's process: threads %lld after the first call, %lld at the "
          "end; resident memory %lld kB after the first call, %lld kB at the end (%+.1f %%; goal: within 5 %%), of it "
          "the process's own %lld kB and %lld kB, mapped files %lld kB and %lld kB; heap in use %lld kB and %lld kB, "
          "free in the heap %lld kB and %lld kB",
          calls, (calls + 1) / 2, calls / 2, afterFirst.threads, last->threads, afterFirst.residentKiB,
          last->residentKiB, 100.0 * double(last->residentKiB - afterFirst.residentKiB) / double(afterFirst.residentKiB),
          afterFirst.anonymousKiB, last->anonymousKiB, afterFirst.fileKiB, last->fileKiB, afterFirst.heapKiB,
          last->heapKiB, afterFirst.freeHeapKiB, last->freeHeapKiB);
}

BREVANT_TEST_GUILESS_MAIN(BenchCallSoak)
#include "bench_call_soak.moc"
