#include "app/call_media_warm_up.h"
#include "process_memory.h"
#include "run_task.h"
#include "test_registry.h"

#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// GStreamer's start ahead of the call engine, from the home page's session start.
class TestCallMediaWarmUp : public QObject
{
    Q_OBJECT

private slots:
    void startsGStreamerWhileTheCallersLoopTurns();
};

// The start maps GStreamer into the process, and the caller's event loop keeps
// running meanwhile: the window is drawn and input handled while GStreamer
// loads and scans its plugins (seconds on a machine's first start).
void TestCallMediaWarmUp::startsGStreamerWhileTheCallersLoopTurns()
{
    QVERIFY(!ProcessMemory::mapsFile("libgstreamer-1.0.so"));
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, this, [&turns] { ++turns; });
    ticker.start();
    runTask(CallMediaWarmUp::start());
    ticker.stop();
    QVERIFY(ProcessMemory::mapsFile("libgstreamer-1.0.so"));
    QVERIFY2(turns > 0, "the caller's event loop stood still while GStreamer started");

    // Once running, a second start finds it so and still returns.
    runTask(CallMediaWarmUp::start());
}

BREVANT_TEST_GUILESS_MAIN(TestCallMediaWarmUp)
#include "tst_call_media_warm_up.moc"
