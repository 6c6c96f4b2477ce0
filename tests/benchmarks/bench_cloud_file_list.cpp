#include "fake_cloud_drive_routes.h"
#include "features/cloud_drive/cloud_file_list_config.h"
#include "features/cloud_drive/cloud_file_list_model.h"
#include "features/cloud_drive/cloud_file_list_state.h"
#include "media_pictures.h"
#include "process_memory.h"
#include "percentile.h"
#include "qml_scene.h"
#include "scroll_frames.h"
#include "shared/widgets/image_sources.h"
#include "test_registry.h"
#include "upload_fixture.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The cloud file list under X with a folder of many entries (10 000 with
// BREVANT_BENCH_FULL=1; under ctest 200, ten pages) at the fake server:
// - paged in by scrolling to the end, page after page: each page's time from
//   its reply reaching the list's state to the first frame showing its rows
//   (p50, p95, max);
// - a chip change ("文件夹" on and off again, "图片") and the grid switch
//   over every entry loaded: the time to the next frame;
// - scrolling end to end in both layouts, kCloudListScrollStep pixels a
//   frame: each frame's time (p50, p95, max);
// - a folder of pictures and videos with thumbnails (400; under ctest 100,
//   five pages), paged in and scrolled end to end in both layouts: each
//   frame's time;
// - the tiles the grid made while it scrolled (it reuses its rows of tiles);
// - the resident memory at the end.
// Frames are timed without the platform's wait before each frame
// (scroll_frames.h); QT_QPA_UPDATE_IDLE_TIME=5 puts it back.
// Run: BREVANT_BENCH_FULL=1 bench_cloud_file_list; read its lines.
class BenchCloudFileList : public QObject
{
    Q_OBJECT

public:
    static void initMain() { ScrollFrames::useDrawingOnlyFrames(); }

private slots:
    void largeFolder();

private:
    static constexpr qreal kCloudListScrollStep = 120;
    static constexpr auto kCloudListScene = R"(
import QtQuick
import Brevant
Window {
    width: 480; height: 760; visible: true
    property alias view: view
    required property CloudFileListState fileListState
    required property CloudFileListConfig fileListConfig
    CloudFileListView { id: view; anchors.fill: parent; listState: fileListState; config: fileListConfig }
}
)";
};

void BenchCloudFileList::largeFolder()
{
    const bool full = qEnvironmentVariableIntValue("BREVANT_BENCH_FULL") != 0;
    const int count = full ? 10'000 : 200;
    const int pictureCount = full ? 400 : 100;
    UploadFixture fixture;
    FakeCloudDriveRoutes drive(fixture.session.server, fixture.files);
    QVERIFY(fixture.start());
    fixture.session.server.setRecordRequests(false);
    const QString me = fixture.issued.session.userId;
    const QString folder = drive.addFolder(me, u"归档"_s);
    drive.addGeneratedEntries(me, folder, count);
    // Pictures and videos whose thumbnails the server holds: four of them,
    // so that the image cache serves most rows after the first screen.
    const QString pictures = drive.addFolder(me, u"相册"_s);
    QStringList thumbnails;
    for (int i = 0; i < 4; ++i) {
        const QString id = drive.addFile(me, u"缩略图 %1.png"_s.arg(i),
                                         MediaPictures::png({96, 96}, QColor::fromHsv(i * 80, 160, 200)), pictures);
        thumbnails.append(drive.entry(me, id)->value("url"_L1).toString());
    }
    for (int i = 0; i < pictureCount; ++i)
        drive.addFile(me, u"照片 %1.%2"_s.arg(i, 3, 10, QChar(u'0')).arg(i % 3 == 0 ? u"mp4"_s : u"jpg"_s), "p",
                      pictures, {{u"thumbnailUrl"_s, thumbnails.at(i % 4)}});
    ImageSources::instance().setApiService(&fixture.session.api);

    CloudFileListState state(fixture.session.api);
    CloudFileListConfig config;
    QQmlApplicationEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    engine.setInitialProperties({{u"fileListState"_s, QVariant::fromValue(static_cast<QObject *>(&state))},
                                 {u"fileListConfig"_s, QVariant::fromValue(static_cast<QObject *>(&config))}});
    const std::unique_ptr<QQuickWindow> scene(QmlScene::loadAsRootView(
        engine, QByteArray(kCloudListScene), QUrl(u"file:///bench/cloud_file_list.qml"_s)));
    QQuickWindow *const window = scene.get();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE(state.model()->count(), 2);
    const auto nextFrame = [window] {
        // The swap is heard on this thread: a spy would be appended to from the render thread.
        return QmlScene::waitForFrame(window, 5000);
    };
    state.handleFileTap(state.model()->rowOf(folder));
    QTRY_VERIFY(!state.loading());
    QCOMPARE(state.currentFolderId(), folder);

    auto *view = window->property("view").value<QQuickItem *>();
    QQuickItem *list = nullptr;
    QQuickItem *grid = nullptr;
    for (QQuickItem *item : view->findChildren<QQuickItem *>()) {
        if (item->objectName() == u"fileList") list = item;
        if (item->objectName() == u"fileGrid") grid = item;
    }
    QVERIFY(list && grid);

    // Paging in: each reply (the loaded count grows) to the frame with its rows.
    QElapsedTimer sinceReply;
    int awaited = -1;
    QList<double> pageMs;
    bool frameBegun = false;
    const auto replied = connect(&state, &CloudFileListState::changed, this, [&] {
        if (state.loadedCount() > std::max(awaited, 0) && !state.loading()) {
            awaited = state.loadedCount();
            frameBegun = false;
            sinceReply.start();
        }
    });
    // A frame counts once it began (synced the scene) after the reply: one
    // already on its way when the reply came does not show the new rows.
    const auto begun = connect(window, &QQuickWindow::afterAnimating, this, [&] {
        if (awaited > 0) frameBegun = true;
    });
    const auto drawn = connect(window, &QQuickWindow::frameSwapped, this, [&] {
        if (awaited > 0 && frameBegun && list->property("count").toInt() >= awaited) {
            pageMs.append(double(sinceReply.nsecsElapsed()) / 1e6);
            awaited = 0;
            frameBegun = false;
        }
    });
    awaited = 0;
    QElapsedTimer pagingTime;
    pagingTime.start();
    while (state.morePages()) {
        const int before = state.loadedCount();
        // Scroll to the end, as a user reaching the bottom does. The list
        // re-estimates its height as rows are made, so the end may move
        // after the first step: keep going to it until the next page comes.
        QDeadlineTimer deadline(10'000);
        while (state.loadedCount() == before && state.morePages() && !deadline.hasExpired()) {
            list->setProperty("contentY", list->property("originY").toReal() +
                                              list->property("contentHeight").toReal() - list->height());
            QTest::qWait(20);
        }
        QVERIFY(state.loadedCount() > before || !state.morePages());
        QTRY_VERIFY(!state.loading());
        QVERIFY(nextFrame());
    }
    const double pagingMs = double(pagingTime.nsecsElapsed()) / 1e6;
    disconnect(replied);
    disconnect(begun);
    disconnect(drawn);
    QCOMPARE(state.loadedCount(), count);

    // Chip changes and the grid switch, to the next frame.
    const auto timed = [&](const std::function<void()> &change) {
        QElapsedTimer timer;
        timer.start();
        change();
        if (!nextFrame()) return -1.0;
        return double(timer.nsecsElapsed()) / 1e6;
    };
    const double foldersOnMs = timed([&] { state.setFoldersOnly(true); });
    const double foldersOffMs = timed([&] { state.setFoldersOnly(false); });
    const double documentMs = timed([&] { state.setTypeChip(4, true); });
    const double allMs = timed([&] { state.setTypeChip(4, false); });
    QCOMPARE(state.model()->count(), count);

    // The grid's tiles made while it scrolls: each tile item seen for the
    // first time (a tile destroyed and another made at its address counts again).
    int tilesMade = 0;
    QSet<QQuickItem *> tilesAlive;
    QObject tileWatch; // goes before the set, taking the tiles' connections with it
    const auto countTiles = [&](QQuickItem *flickable) {
        QList<QQuickItem *> pending{flickable};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeLast();
            // Down to the tiles, not into them (between frames, but not to take long).
            if (!QByteArray(item->metaObject()->className()).startsWith("CloudFileTile")) {
                pending.append(item->childItems());
                continue;
            }
            if (tilesAlive.contains(item)) continue;
            tilesAlive.insert(item);
            ++tilesMade;
            connect(item, &QObject::destroyed, &tileWatch, [&tilesAlive, item] { tilesAlive.remove(item); });
        }
    };
    const auto scrollEndToEnd = [&](QQuickItem *flickable, ScrollFrames &frames) {
        const qreal top = flickable->property("originY").toReal();
        const qreal end = flickable->property("contentHeight").toReal() - flickable->height();
        flickable->setProperty("contentY", top);
        nextFrame();
        tilesMade = 0;
        const bool grid = flickable->objectName() == u"fileGrid";
        if (grid) countTiles(flickable);
        for (qreal offset = kCloudListScrollStep; offset < end + kCloudListScrollStep; offset += kCloudListScrollStep) {
            if (!frames.step([&] { flickable->setProperty("contentY", top + std::min(offset, end)); }, nextFrame))
                return false;
            if (grid) countTiles(flickable);
        }
        return true;
    };
    ScrollFrames listFrames;
    listFrames.watchPhases(window);
    QVERIFY(scrollEndToEnd(list, listFrames));
    const double gridOnMs = timed([&] { config.setGridView(true); });
    ScrollFrames gridFrames;
    gridFrames.watchPhases(window);
    QVERIFY(scrollEndToEnd(grid, gridFrames));
    const int gridTilesMade = tilesMade;
    const double gridOffMs = timed([&] { config.setGridView(false); });

    // The pictures: every page in, then both layouts end to end.
    config.setGridView(false);
    state.navigateBack();
    QTRY_VERIFY(!state.loading());
    state.handleFileTap(state.model()->rowOf(pictures));
    QTRY_COMPARE(state.currentFolderId(), pictures);
    while (state.morePages()) {
        QTRY_VERIFY(!state.loading());
        const int before = state.loadedCount();
        state.loadMoreFiles();
        QTRY_VERIFY(state.loadedCount() > before || !state.morePages());
    }
    QTRY_VERIFY(!state.loading());
    QCOMPARE(state.loadedCount(), pictureCount + 4);
    QTest::qWait(300); // the four thumbnails arrive
    ScrollFrames pictureListFrames;
    pictureListFrames.watchPhases(window);
    QVERIFY(scrollEndToEnd(list, pictureListFrames));
    config.setGridView(true);
    QVERIFY(nextFrame());
    ScrollFrames pictureGridFrames;
    pictureGridFrames.watchPhases(window);
    QVERIFY(scrollEndToEnd(grid, pictureGridFrames));
    const int pictureTilesMade = tilesMade;
    ImageSources::instance().setApiService(nullptr);

    qInfo(
        "bench_cloud_file_list: %d entries paged in by scrolling in %.0f ms (%lld pages): reply to frame p50 %.2f ms, "
        "p95 %.2f ms, max %.2f ms",
        count, pagingMs, qsizetype(pageMs.size()), percentile(pageMs, 0.5), percentile(pageMs, 0.95),
        percentile(pageMs, 1.0));
    qInfo("bench_cloud_file_list: to the next frame: 文件夹 on %.1f ms, off %.1f ms, 文档 %.1f ms, 全部 %.1f ms, grid "
          "on %.1f ms, off %.1f ms",
          foldersOnMs, foldersOffMs, documentMs, allMs, gridOnMs, gridOffMs);
    qInfo("bench_cloud_file_list: scrolled end to end, %.0f px a frame: list %s; grid %s", kCloudListScrollStep,
          listFrames.summary().constData(), gridFrames.summary().constData());
    qInfo("bench_cloud_file_list: %d pictures and videos with thumbnails scrolled end to end, %.0f px a frame: list "
          "%s; grid %s",
          pictureCount, kCloudListScrollStep, pictureListFrames.summary().constData(),
          pictureGridFrames.summary().constData());
    qInfo("bench_cloud_file_list: tiles made while the grid scrolled end to end: %d for %d entries, %d for %d "
          "pictures",
          gridTilesMade, count, pictureTilesMade, pictureCount + 4);
    qInfo("bench_cloud_file_list: resident %lld KiB, peak %lld KiB", ProcessMemory::statusKiB("VmRSS"),
          ProcessMemory::statusKiB("VmHWM"));
}

BREVANT_TEST_MAIN(BenchCloudFileList)
#include "bench_cloud_file_list.moc"
