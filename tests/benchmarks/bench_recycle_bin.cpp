#include "core/utils/clock.h"
#include "fake_cloud_drive_routes.h"
#include "features/cloud_drive/recycle_bin_page_state.h"
#include "process_memory.h"
#include "percentile.h"
#include "qml_scene.h"
#include "scroll_frames.h"
#include "test_registry.h"
#include "upload_fixture.h"

#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include <time.h>

using namespace Qt::StringLiterals;

// The recycle bin page under X with a bin of many entries (10 000 with
// BREVANT_BENCH_FULL=1, 1 000 under ctest) at the fake server:
// - loaded and reloaded: each time from the server sending its reply to the
//   first frame that shows the new list (the first load, then p50, p95, max
//   of the reloads), in wall time and in the GUI thread's CPU time (the
//   server answers on that thread too, but its reply is sent by then);
// - scrolling end to end, kRecycleBinScrollStep pixels a frame: each frame's
//   time (p50, p95, max);
// - the resident memory at the end.
// Frames are timed without the platform's wait before each frame
// (scroll_frames.h); QT_QPA_UPDATE_IDLE_TIME=5 puts it back.
// Run: BREVANT_BENCH_FULL=1 bench_recycle_bin; read its lines.
class BenchRecycleBin : public QObject
{
    Q_OBJECT

public:
    static void initMain() { ScrollFrames::useDrawingOnlyFrames(); }

private slots:
    void largeBin();

private:
    static double guiThreadCpuMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }

    static constexpr qreal kRecycleBinScrollStep = 120;
    static constexpr int kRecycleBinReloads = 8;
    static constexpr auto kRecycleBinScene = R"(
import QtQuick
import Brevant
Window {
    width: 480; height: 760; visible: true
    property alias page: page
    RecycleBinPage { id: page; anchors.fill: parent }
}
)";
};

void BenchRecycleBin::largeBin()
{
    const int count = qEnvironmentVariableIntValue("BREVANT_BENCH_FULL") != 0 ? 10'000 : 1'000;
    UploadFixture fixture;
    FakeCloudDriveRoutes drive(fixture.session.server, fixture.files);
    QVERIFY(fixture.start());
    fixture.session.server.setRecordRequests(false);
    const QString me = fixture.issued.session.userId;
    const QDateTime at = now();
    for (int i = 0; i < count; ++i)
        drive.addRecycled(me, u"已删除 %1.txt"_s.arg(i, 5, 10, QChar(u'0')), 512 + i * 97, at.addSecs(-37 * i));
    RecycleBinPageState::setApiServiceForTesting(&fixture.session.api);

    // From the server sending the list to the frame with its rows.
    QElapsedTimer sinceReply;
    double cpuAtReplyMs = 0;
    bool awaiting = false;
    bool frameBegun = false;
    QList<double> shownMs;
    QList<double> shownCpuMs;
    connect(&drive, &FakeCloudDriveRoutes::replySent, this, [&](const QString &path) {
        if (path != QLatin1StringView(RecycleBinPageState::kListPath)) return;
        awaiting = true;
        frameBegun = false;
        sinceReply.start();
        cpuAtReplyMs = guiThreadCpuMs();
    });

    QQmlApplicationEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    const std::unique_ptr<QQuickWindow> scene(QmlScene::loadAsRootView(
        engine, QByteArray(kRecycleBinScene), QUrl(u"file:///bench/recycle_bin.qml"_s)));
    QQuickWindow *const window = scene.get();
    QVERIFY(window);
    auto *page = window->property("page").value<QQuickItem *>();
    auto *state = page->findChild<RecycleBinPageState *>(u"recycleBinState"_s);
    QQuickItem *list = nullptr;
    for (QQuickItem *item : page->findChildren<QQuickItem *>())
        if (item->objectName() == u"binList") list = item;
    QVERIFY(state && list);

    // A frame counts once it began after the reply and its list holds every row.
    connect(window, &QQuickWindow::afterAnimating, this, [&] {
        if (awaiting) frameBegun = true;
    });
    connect(window, &QQuickWindow::frameSwapped, this, [&] {
        if (awaiting && frameBegun && !state->loading() && list->isVisible() &&
            list->property("count").toInt() >= count) {
            shownMs.append(double(sinceReply.nsecsElapsed()) / 1e6);
            shownCpuMs.append(guiThreadCpuMs() - cpuAtReplyMs);
            awaiting = false;
        }
    });
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY_WITH_TIMEOUT(shownMs.size() == 1, 30'000);
    for (int i = 0; i < kRecycleBinReloads; ++i) {
        state->load();
        QTRY_VERIFY_WITH_TIMEOUT(shownMs.size() == i + 2, 30'000);
    }
    const double firstMs = shownMs.takeFirst();
    const double firstCpuMs = shownCpuMs.takeFirst();

    const auto nextFrame = [window] {
        // The swap is heard on this thread: a spy would be appended to from the render thread.
        return QmlScene::waitForFrame(window, 5000);
    };
    ScrollFrames frames;
    frames.watchPhases(window);
    const qreal top = list->property("originY").toReal();
    list->setProperty("contentY", top);
    QVERIFY(nextFrame());
    qreal offset = 0;
    while (true) {
        const qreal end = list->property("contentHeight").toReal() - list->height();
        if (offset >= end) break;
        offset = std::min(offset + kRecycleBinScrollStep, end);
        QVERIFY(frames.step([&] { list->setProperty("contentY", top + offset); }, nextFrame));
    }
    RecycleBinPageState::setApiServiceForTesting(nullptr);

    qInfo("bench_recycle_bin: %d entries: reply to the frame showing them: first load %.1f ms; %lld reloads p50 %.1f "
          "ms, p95 %.1f ms, max %.1f ms",
          count, firstMs, qsizetype(shownMs.size()), percentile(shownMs, 0.5), percentile(shownMs, 0.95),
          percentile(shownMs, 1.0));
    qInfo("bench_recycle_bin: %d entries: the same in the GUI thread's CPU time: first load %.1f ms; reloads p50 %.1f "
          "ms, p95 %.1f ms, max %.1f ms",
          count, firstCpuMs, percentile(shownCpuMs, 0.5), percentile(shownCpuMs, 0.95), percentile(shownCpuMs, 1.0));
    qInfo("bench_recycle_bin: scrolled end to end, %.0f px a frame: %s", kRecycleBinScrollStep,
          frames.summary().constData());
    qInfo("bench_recycle_bin: resident %lld KiB, peak %lld KiB", ProcessMemory::statusKiB("VmRSS"),
          ProcessMemory::statusKiB("VmHWM"));
}

BREVANT_TEST_MAIN(BenchRecycleBin)
#include "bench_recycle_bin.moc"
