#include "core/services/thumbnail_service.h"
#include "fake_cloud_drive_routes.h"
#include "features/cloud_drive/cloud_drive_search_delegate.h"
#include "features/cloud_drive/cloud_file_list_model.h"
#include "features/cloud_drive/transfer_manager_page_state.h"
#include "features/cloud_drive/transfer_provider.h"
#include "features/cloud_drive/transfer_task_list_model.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "scroll_frames.h"
#include "test_registry.h"
#include "upload_fixture.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

// The drive's search and the transfer manager under X with large replies
// (10 000 with BREVANT_BENCH_FULL=1; under ctest 200, some screens of rows
// and every transfer status) from the fake server:
// - the time from the reply reaching the page's state to the first frame
//   that began after it (the rows shown);
// - scrolling the list end to end, kDriveBenchScrollStep pixels a frame:
//   each frame's time (p50, p95, max).
// Frames are timed without the platform's wait before each frame
// (scroll_frames.h); QT_QPA_UPDATE_IDLE_TIME=5 puts it back.
// Run: BREVANT_BENCH_FULL=1 bench_cloud_drive_search_and_transfers; read its lines.
class BenchCloudDriveSearchAndTransfers : public QObject
{
    Q_OBJECT

public:
    static void initMain() { ScrollFrames::useDrawingOnlyFrames(); }

private slots:
    void init();
    void cleanup();
    void searchReply();
    void transferList();

private:
    static constexpr qreal kDriveBenchScrollStep = 120;
    static constexpr auto kDriveBenchScene = R"(
import QtQuick
Window {
    width: 480; height: 760; visible: true
    required property url pageUrl
    property alias page: loader.item
    Loader { id: loader; anchors.fill: parent; source: pageUrl }
}
)";
    static int count() { return qEnvironmentVariableIntValue("BREVANT_BENCH_FULL") != 0 ? 10'000 : 200; }
    bool show(const QString &pageUrl);
    bool nextFrame() const;
    // When the reply was taken: marked from the state's own signal.
    struct ReplyMark
    {
        QElapsedTimer since;
        bool replied = false;
        void mark()
        {
            if (replied) return;
            replied = true;
            since.start();
        }
    };
    // Runs `start`, then times from the reply's mark to the end of the first frame begun after it, in ms.
    double replyToFrame(const std::function<void()> &start, ReplyMark &reply);
    bool scrollEndToEnd(QQuickItem *flickable, ScrollFrames &frames) const;

    std::unique_ptr<UploadFixture> m_fixture;
    std::unique_ptr<FakeCloudDriveRoutes> m_drive;
    std::unique_ptr<ThumbnailService> m_thumbnails;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Taken from the engine, so that it goes before the engine.
    std::unique_ptr<QQuickWindow> m_scene;
    QQuickWindow *m_window = nullptr;
};

void BenchCloudDriveSearchAndTransfers::init()
{
    m_fixture = std::make_unique<UploadFixture>();
    m_drive = std::make_unique<FakeCloudDriveRoutes>(m_fixture->session.server, m_fixture->files);
    QVERIFY(m_fixture->start());
    m_fixture->session.server.setRecordRequests(false);
    m_thumbnails = std::make_unique<ThumbnailService>(m_fixture->fileApi);
    CloudDriveSearchDelegate::setApiServiceForTesting(&m_fixture->session.api);
    TransferProvider::setServicesForTesting(&m_fixture->session.api, &m_fixture->fileApi, m_thumbnails.get());
}

void BenchCloudDriveSearchAndTransfers::cleanup()
{
    m_scene.reset();
    m_window = nullptr;
    m_engine.reset();
    CloudDriveSearchDelegate::setApiServiceForTesting(nullptr);
    TransferProvider::setServicesForTesting(nullptr, nullptr, nullptr);
    m_thumbnails.reset();
    m_drive.reset();
    m_fixture.reset();
}

bool BenchCloudDriveSearchAndTransfers::show(const QString &pageUrl)
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(u"qrc:/"_s);
    m_engine->setInitialProperties({{u"pageUrl"_s, QUrl(pageUrl)}});
    m_scene.reset(QmlScene::loadAsRootView(*m_engine, QByteArray(kDriveBenchScene),
                                           QUrl(u"file:///bench/drive_page.qml"_s)));
    m_window = m_scene.get();
    if (!m_window) return false;
    return QTest::qWaitForWindowExposed(m_window) && m_window->property("page").value<QQuickItem *>();
}

bool BenchCloudDriveSearchAndTransfers::nextFrame() const
{
    // The swap is heard on this thread: a spy would be appended to from the render thread.
    return QmlScene::waitForFrame(m_window, 5000);
}

double BenchCloudDriveSearchAndTransfers::replyToFrame(const std::function<void()> &start, ReplyMark &reply)
{
    bool frameBegun = false;
    double shownMs = -1;
    // A frame counts once it began (synced the scene) after the reply.
    const auto begun = connect(m_window, &QQuickWindow::afterAnimating, this, [&] {
        if (reply.replied) frameBegun = true;
    });
    const auto drawn = connect(m_window, &QQuickWindow::frameSwapped, this, [&] {
        if (reply.replied && frameBegun && shownMs < 0) shownMs = double(reply.since.nsecsElapsed()) / 1e6;
    });
    start();
    if (!QTest::qWaitFor([&] { return shownMs >= 0; }, 30'000)) qWarning("no frame after the reply");
    disconnect(begun);
    disconnect(drawn);
    return shownMs;
}

bool BenchCloudDriveSearchAndTransfers::scrollEndToEnd(QQuickItem *flickable, ScrollFrames &frames) const
{
    const qreal top = flickable->property("originY").toReal();
    flickable->setProperty("contentY", top);
    nextFrame();
    for (qreal offset = kDriveBenchScrollStep;; offset += kDriveBenchScrollStep) {
        // The list re-estimates its height as rows are made: read the end afresh.
        const qreal end = flickable->property("contentHeight").toReal() - flickable->height();
        if (offset >= end + kDriveBenchScrollStep) break;
        // A frame the window skipped is asked for once more before giving up.
        if (!frames.step([&] { flickable->setProperty("contentY", top + std::min(offset, end)); },
                         [this] { return nextFrame() || nextFrame(); }))
            return false;
    }
    return true;
}

void BenchCloudDriveSearchAndTransfers::searchReply()
{
    const QString me = m_fixture->issued.session.userId;
    m_drive->addGeneratedEntries(me, {}, count());
    QVERIFY(show(u"qrc:/Brevant/features/cloud_drive/CloudDriveSearchPage.qml"_s));
    auto *page = m_window->property("page").value<QQuickItem *>();
    auto *search = page->findChild<CloudDriveSearchDelegate *>(u"cloudDriveSearch"_s);
    QVERIFY(search);
    ReplyMark reply;
    // Marked as the reply's rows start going into the model.
    connect(search->results(), &QAbstractItemModel::rowsAboutToBeInserted, this, [&] { reply.mark(); });
    connect(search->results(), &QAbstractItemModel::modelAboutToBeReset, this, [&] { reply.mark(); });
    const double shownMs =
        replyToFrame([&] { itemNamed(page, u"searchField"_s)->setProperty("text", u"条目"_s); }, reply);
    QCOMPARE(search->results()->count(), count());
    qInfo("bench_cloud_drive_search: %d entries: reply to frame %.1f ms", count(), shownMs);
    ScrollFrames frames;
    frames.watchPhases(m_window);
    QVERIFY(scrollEndToEnd(itemNamed(page, u"searchResults"_s), frames));
    qInfo("bench_cloud_drive_search: %d entries: reply to frame %.1f ms; scrolled end to end, %.0f px a frame, %s",
          count(), shownMs, kDriveBenchScrollStep, frames.summary().constData());
    QVERIFY(shownMs >= 0);
}

void BenchCloudDriveSearchAndTransfers::transferList()
{
    const QString me = m_fixture->issued.session.userId;
    static const QStringList statuses{u"pending"_s, u"inProgress"_s, u"completed"_s, u"failed"_s, u"cancelled"_s};
    for (int i = 0; i < count(); ++i) {
        QJsonObject record{{u"taskId"_s, u"t%1"_s.arg(i)},
                           {u"fileName"_s, u"文件 %1.docx"_s.arg(i)},
                           {u"status"_s, statuses.at(i % statuses.size())},
                           {u"fileSize"_s, 1024 * (i + 1)},
                           {u"progress"_s, i % 100},
                           {u"createdAt"_s, u"2026-03-05T09:07:00Z"_s}};
        if (i % 5 == 3) record.insert(u"errorMessage"_s, u"网络中断"_s);
        m_drive->addTransferRecord(me, u"upload"_s, record);
    }
    const QString path = QString::fromLatin1(FakeCloudDriveRoutes::kTransferListPath);
    m_drive->hold(path);
    QVERIFY(show(u"qrc:/Brevant/features/cloud_drive/TransferManagerPage.qml"_s));
    auto *page = m_window->property("page").value<QQuickItem *>();
    auto *state = page->findChild<TransferManagerPageState *>(u"transferManagerState"_s);
    QVERIFY(state);
    QTRY_COMPARE(m_drive->requestCount(path), 1);
    TransferProvider *provider = state->provider();
    ReplyMark reply;
    connect(provider->uploadTaskList(), &QAbstractItemModel::rowsAboutToBeInserted, this, [&] { reply.mark(); });
    connect(provider->uploadTaskList(), &QAbstractItemModel::modelAboutToBeReset, this, [&] { reply.mark(); });
    const double shownMs = replyToFrame([&] { m_drive->release(path); }, reply);
    QCOMPARE(provider->uploadTaskList()->count(), count());
    qInfo("bench_transfer_manager: %d records: reply to frame %.1f ms", count(), shownMs);
    ScrollFrames frames;
    frames.watchPhases(m_window);
    QVERIFY(scrollEndToEnd(itemNamed(itemNamed(page, u"uploadList"_s), u"records"_s), frames));
    qInfo("bench_transfer_manager: %d records: reply to frame %.1f ms; scrolled end to end, %.0f px a frame, %s",
          count(), shownMs, kDriveBenchScrollStep, frames.summary().constData());
    QVERIFY(shownMs >= 0);
}

BREVANT_TEST_MAIN(BenchCloudDriveSearchAndTransfers)
#include "bench_cloud_drive_search_and_transfers.moc"
