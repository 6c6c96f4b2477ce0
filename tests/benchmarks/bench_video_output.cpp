#include "platform/mpv_player.h"
#include "platform/mpv_video_item.h"
#include "platform/screen_saver_inhibitor.h"
#include "process_memory.h"
#include "run_task.h"
#include "sound_files.h"
#include "test_registry.h"
#include "video_files.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {
constexpr QSize kVideoBenchSize(1920, 1080);

// 10 s at the fixture's 10 frames a second with BREVANT_BENCH_FULL=1; under
// ctest a 3 s clip walks the same path.
int videoBenchFrames()
{
    return qEnvironmentVariableIntValue("BREVANT_BENCH_FULL") == 1 ? 100 : 30;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
} // namespace

// A 1080p WebM clip of 10 s (3 s under ctest) played from start to end through the video
// output view, in a 960 x 540 window: pictures drawn, pictures libmpv
// dropped or showed late, the process's CPU time (libmpv's threads
// included) and resident memory.
// openGlPath needs an OpenGL scene graph (X, as under Xvfb); softwarePath
// runs on the software scene graph offscreen.
// Run: BREVANT_BENCH_FULL=1 bench_video_output [openGlPath|softwarePath]; read the "bench_video_output:" lines.
class BenchVideoOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void openGlPath();
    void softwarePath();

private:
    void playThrough(const char *path);

    QTemporaryDir m_dir;
    QString m_clip;
};

void BenchVideoOutput::initTestCase()
{
    m_clip = m_dir.filePath(u"bars-1080p.webm"_s);
    QVERIFY(VideoFiles::writeWebm(m_clip, kVideoBenchSize, false, videoBenchFrames()));
}

void BenchVideoOutput::openGlPath()
{
    if (QGuiApplication::platformName() != u"xcb"_s) QSKIP("needs an X server for OpenGL");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    playThrough("OpenGL");
}

void BenchVideoOutput::softwarePath()
{
    // A process keeps the scene graph it started with.
    if (QGuiApplication::platformName() == u"xcb"_s)
        QSKIP("the software path runs offscreen (bench_video_output_offscreen)");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    playThrough("software");
}

void BenchVideoOutput::playThrough(const char *path)
{
    MpvPlayerOptions options = SoundFiles::silentPlayer();
    options.video = true;
    MpvPlayer player(options);
    // No screen saver to hold off here.
    ScreenSaverInhibitor inhibitor(QDBusConnection(u"none"_s));
    QQuickWindow window;
    window.resize(960, 540);
    auto *item = new MpvVideoItem(window.contentItem());
    item->setSize(QSizeF(960, 540));
    item->setScreenSaverInhibitor(&inhibitor);
    item->setPlayer(&player);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(item->isReady());
    QCOMPARE(item->isSoftwareRendering(), qstrcmp(path, "software") == 0);

    ProcessMemory::resetPeakResident();
    const qint64 rssBefore = ProcessMemory::statusKiB("VmRSS");
    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    runTask(player.open(MpvPlayer::mediaUrl(m_clip), true));
    QTRY_VERIFY_WITH_TIMEOUT(player.hasEnded(), 60'000);
    const double wall = double(clock.elapsed()) / 1000;
    const double cpu = cpuSeconds() - cpuBefore;
    const MpvFrameCounts late = player.frameCounts();
    const qint64 frames = item->framesRendered();
    qInfo("bench_video_output: %s path (%s), 1080p clip of %d frames into 960x540: %lld pictures drawn, "
          "%lld dropped, %lld late; %.1f s wall, %.1f CPU-s (%.0f %% of a core); RSS %lld MiB before, "
          "%lld MiB peak",
          path, qPrintable(QGuiApplication::platformName()), videoBenchFrames(), frames, late.dropped, late.delayed,
          wall, cpu, 100 * cpu / wall, rssBefore / 1024, ProcessMemory::statusKiB("VmHWM") / 1024);
    QVERIFY(frames > 0);
}

BREVANT_TEST_MAIN(BenchVideoOutput)
#include "bench_video_output.moc"
