#include "core/services/thumbnail_service.h"
#include "fake_cloud_drive_routes.h"
#include "features/cloud_drive/cloud_file_list_config.h"
#include "features/cloud_drive/cloud_file_list_model.h"
#include "features/cloud_drive/cloud_file_list_state.h"
#include "features/cloud_drive/cloud_file_presentation.h"
#include "features/cloud_drive/transfer_provider.h"
#include "features/cloud_drive/transfer_task_list_model.h"
#include "media_pictures.h"
#include "navigator_scene.h"
#include "qml_scene.h"
#include "quick_item_lookup.h"
#include "shared/widgets/image_sources.h"
#include "test_registry.h"
#include "test_settings.h"
#include "upload_fixture.h"

#include <QAccessible>
#include <QDeadlineTimer>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QJsonObject>
#include <QMimeData>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

// The cloud file list in a window: both layouts drawn from the fake server's
// drive, what assistive technology reads, the selection, and local files
// and a folder dropped on the listing landing in the open folder.
class TestCloudFileListView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layoutsAndScreens_data();
    void layoutsAndScreens();
    void pullToRefreshDrawsItsIndicator_data();
    void pullToRefreshDrawsItsIndicator();
    void ctrlClickAndCtrlSpaceToggleTheSelection();
    void theGridReusesItsTilesAsItScrolls();
    void droppedFilesAndFolderLandInTheOpenFolder();

private:
    QString me() const { return m_fixture->issued.session.userId; }
    bool open();
    void seedDrive();
    void save(const QString &name);
    // Every thumbnail drawn shows the colour around it at its corners, its
    // picture within them.
    void picturesHaveRoundCorners();
    // Drags `listing` down by `distance` from near its top; `whileHeld` runs
    // before the release.
    void pull(QQuickItem *listing, int distance, const std::function<void()> &whileHeld);

    QTemporaryDir m_settingsDir;
    QmlScene m_scene;
    QPointer<QQuickItem> m_page;
    std::unique_ptr<UploadFixture> m_fixture;
    std::unique_ptr<FakeCloudDriveRoutes> m_drive;
    std::unique_ptr<ThumbnailService> m_thumbnails;
    std::unique_ptr<TransferProvider> m_provider;
    std::unique_ptr<CloudFileListState> m_state;
    std::unique_ptr<CloudFileListConfig> m_config;
    std::unique_ptr<QQuickItem> m_view;
};

void TestCloudFileListView::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_cloud_file_list_view"_s);
}

void TestCloudFileListView::init()
{
    QVERIFY2(m_scene.load(navigatorScene(u"/empty"_s)), qPrintable(m_scene.errorString()));
    m_scene.window()->resize(420, 720);
    m_page = addPageItem(m_scene.engine(), m_scene.window());
    QVERIFY(m_page);
    m_fixture = std::make_unique<UploadFixture>();
    m_drive = std::make_unique<FakeCloudDriveRoutes>(m_fixture->session.server, m_fixture->files);
    m_fixture->uploads.setCloudDrive(m_drive.get());
    QVERIFY(m_fixture->start());
    m_thumbnails = std::make_unique<ThumbnailService>(m_fixture->fileApi);
    m_provider = std::make_unique<TransferProvider>(m_fixture->session.api, m_fixture->fileApi, *m_thumbnails);
    m_state = std::make_unique<CloudFileListState>(m_fixture->session.api);
    m_config = std::make_unique<CloudFileListConfig>();
    // Pictures resolve their server paths against this session.
    ImageSources::instance().setApiService(&m_fixture->session.api);
}

void TestCloudFileListView::cleanup()
{
    ImageSources::instance().setApiService(nullptr);
    m_view.reset();
    m_state.reset();
    m_provider.reset();
    m_thumbnails.reset();
    m_config.reset();
    m_drive.reset();
    m_fixture.reset();
    delete m_page.data();
    m_scene.reset();
}

bool TestCloudFileListView::open()
{
    QQmlComponent component(m_scene.engine(), QUrl(u"qrc:/Brevant/features/cloud_drive/CloudFileListView.qml"_s));
    m_view.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
        {{u"listState"_s, QVariant::fromValue(static_cast<QObject *>(m_state.get()))},
         {u"transferProvider"_s, QVariant::fromValue(static_cast<QObject *>(m_provider.get()))},
         {u"config"_s, QVariant::fromValue(static_cast<QObject *>(m_config.get()))},
         {u"bottomInset"_s, 24}})));
    if (!m_view) {
        qWarning() << component.errorString();
        return false;
    }
    m_view->setParentItem(m_scene.window()->contentItem());
    m_view->setSize(m_scene.window()->size());
    m_view->setZ(100);
    return true;
}

void TestCloudFileListView::seedDrive()
{
    // Thumbnails are served by the fake server under their own entries' addresses.
    const QString pictureId = m_drive->addFile(me(), u"风景.png"_s, MediaPictures::png({64, 64}, QColor(40, 160, 90)));
    const QString pictureUrl = m_drive->entry(me(), pictureId)->value("url"_L1).toString();
    const QString frameId = m_drive->addFile(me(), u"frame.png"_s, MediaPictures::png({64, 64}, QColor(200, 80, 40)));
    const QString frameUrl = m_drive->entry(me(), frameId)->value("url"_L1).toString();
    m_drive->addFolder(me(), u"项目资料"_s, {}, {{u"isStarred"_s, true}});
    m_drive->addFolder(me(), u"<b>not bold</b>"_s);
    m_drive->addFile(me(), u"会议.mp4"_s, "v", {}, {{u"thumbnailUrl"_s, frameUrl}, {u"fileSize"_s, 5 * 1024 * 1024}});
    m_drive->addFile(me(), u"相片.jpg"_s, "p", {}, {{u"thumbnailUrl"_s, pictureUrl}, {u"isStarred"_s, true}});
    m_drive->addFile(me(), u"报告.pdf"_s, "d", {}, {{u"fileSize"_s, 1536}});
    m_drive->addFile(me(), u"备份.zip"_s, "z", {}, {{u"fileSize"_s, qint64(3) * 1024 * 1024 * 1024}});
    m_drive->addFile(me(), u"歌.mp3"_s, "m");
}

void TestCloudFileListView::save(const QString &name)
{
    QTest::qWait(300); // thumbnails arrive over the network
    const QString shots = QDir::temp().filePath(u"brevant-cloud-drive-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(m_scene.window()->grabWindow().save(QDir(shots).filePath(name + u".png"_s)));
}

void TestCloudFileListView::picturesHaveRoundCorners()
{
    QImage screen;
    const auto distance = [](const QColor &a, const QColor &b) {
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    };
    // The box in device pixels; its corner pixels are the outermost ones it covers whole.
    const auto deviceBox = [&screen](const QQuickItem *picture) {
        const qreal ratio = screen.devicePixelRatio();
        const QRectF box = QRectF(picture->mapRectToScene(QRectF(0, 0, picture->width(), picture->height())));
        return QRect(QPoint(int(std::ceil(box.left() * ratio)), int(std::ceil(box.top() * ratio))),
                     QPoint(int(std::floor(box.right() * ratio)) - 1, int(std::floor(box.bottom() * ratio)) - 1));
    };
    // Beside the box, left of its middle: what the picture stands on; and the box's middle.
    const auto groundOf = [&screen](const QRect &box) { return screen.pixelColor(box.left() - 6, box.center().y()); };
    const auto middleOf = [&screen](const QRect &box) { return screen.pixelColor(box.center()); };
    QList<QQuickItem *> pictures;
    for (QQuickItem *picture : itemsNamed(m_view.get(), u"fileThumbnail"_s))
        if (picture->isVisible() && picture->width() >= 20) pictures.append(picture);
    // The thumbnails come over the network: on a busy machine after the screenshot's wait.
    const auto allDrawn = [&] {
        screen = m_scene.window()->grabWindow();
        return std::all_of(pictures.cbegin(), pictures.cend(), [&](const QQuickItem *picture) {
            const QRect box = deviceBox(picture);
            return distance(middleOf(box), groundOf(box)) > 60;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(allDrawn(), 10'000);
    int checked = 0;
    for (const QQuickItem *picture : std::as_const(pictures)) {
        const QRect box = deviceBox(picture);
        const int left = box.left();
        const int top = box.top();
        const int right = box.right();
        const int bottom = box.bottom();
        const QColor ground = groundOf(box);
        for (const QPoint corner : {QPoint(left, top), QPoint(right, top), QPoint(left, bottom), QPoint(right, bottom)}) {
            const QColor seen = screen.pixelColor(corner);
            QVERIFY2(distance(seen, ground) <= 24, qPrintable(seen.name() + u" in a corner on "_s + ground.name()));
        }
        ++checked;
    }
    QVERIFY(checked >= 2);
}

void TestCloudFileListView::layoutsAndScreens_data()
{
    QTest::addColumn<bool>("grid");
    QTest::newRow("list") << false;
    QTest::newRow("grid") << true;
}

void TestCloudFileListView::layoutsAndScreens()
{
    QFETCH(bool, grid);
    seedDrive();
    m_config->setGridView(grid);
    QVERIFY(open());
    QTRY_COMPARE(m_state->model()->count(), 9);

    // A row reads as its name and its type; server names are plain text.
    const auto reads = [&](const QString &name) {
        const QStringList read = accessibleEntries(m_scene.window());
        return std::any_of(read.cbegin(), read.cend(), [&](const QString &entry) { return entry.endsWith(name); });
    };
    // The delegates come with the next frame's layout.
    for (const QString &name : {u"会议.mp4，视频"_s, u"项目资料，文件夹"_s, u"<b>not bold</b>，文件夹"_s})
        QTRY_VERIFY2(reads(name), qPrintable(name));
    const QStringList read = accessibleEntries(m_scene.window());
    QVERIFY2(read.contains(u"%1:文件夹"_s.arg(int(QAccessible::CheckBox))), qPrintable(read.join(u"|"_s)));
    QVERIFY(itemNamed(m_view.get(), grid ? u"fileGrid"_s : u"fileList"_s)->isVisible());
    const QList<QQuickItem *> markers = itemsNamed(m_view.get(), u"endMarker"_s);
    QVERIFY(
        std::any_of(markers.cbegin(), markers.cend(), [](const QQuickItem *marker) { return marker->isVisible(); }));
    save(u"drive-"_s + QTest::currentDataTag());
    picturesHaveRoundCorners();
    if (QTest::currentTestFailed()) return;

    // A selection, then the grid switch: it survives the switch.
    m_state->toggleSelectFile(m_state->model()->fileAt(2).objectId);
    m_state->toggleSelectFile(m_state->model()->fileAt(5).objectId);
    save(u"drive-selection-"_s + QTest::currentDataTag());
    m_config->setGridView(!grid);
    QVERIFY(itemNamed(m_view.get(), grid ? u"fileList"_s : u"fileGrid"_s)->isVisible());
    QCOMPARE(m_state->selectedIds().size(), 2);

    // Into a folder: the path bar; an empty folder under 图片: its empty state.
    m_state->clearSelection();
    m_state->handleFileTap(m_state->model()->rowOf(m_drive->entries(me()).at(2).value("objectId"_L1).toString()));
    QTRY_VERIFY(!m_state->loading());
    QVERIFY(itemNamed(m_view.get(), u"pathBar"_s)->isVisible());
    m_state->setTypeChip(1, true);
    QVERIFY(itemNamed(m_view.get(), u"emptyState"_s)->isVisible());
    save(u"drive-empty-"_s + QTest::currentDataTag());
}

void TestCloudFileListView::pull(QQuickItem *listing, int distance, const std::function<void()> &whileHeld)
{
    const QPoint start = listing->mapToScene(QPointF(listing->width() / 2, 40)).toPoint();
    QTest::mousePress(m_scene.window(), Qt::LeftButton, {}, start);
    for (int moved = 8; moved <= distance; moved += 8) {
        QTest::mouseMove(m_scene.window(), start + QPoint(0, moved));
        QTest::qWait(16);
    }
    whileHeld();
    QTest::mouseRelease(m_scene.window(), Qt::LeftButton, {}, start + QPoint(0, distance));
}

void TestCloudFileListView::pullToRefreshDrawsItsIndicator_data()
{
    layoutsAndScreens_data();
}

// The indicator follows a pull down from the top; a short pull reloads
// nothing and the indicator goes with the rebound; a pull past the distance
// reloads the first page, and the indicator turns until that page is in.
void TestCloudFileListView::pullToRefreshDrawsItsIndicator()
{
    QFETCH(bool, grid);
    seedDrive();
    m_config->setGridView(grid);
    QVERIFY(open());
    QTRY_COMPARE(m_state->model()->count(), 9);
    QTRY_VERIFY(!m_state->loading());
    QQuickItem *listing = itemNamed(m_view.get(), grid ? u"fileGrid"_s : u"fileList"_s);
    QQuickItem *indicator = itemNamed(m_view.get(), u"refreshIndicator"_s);
    QVERIFY(listing && indicator);
    QTest::qWait(100);
    QVERIFY(!indicator->isVisible());
    const QString listPath = QString::fromLatin1(FakeCloudDriveRoutes::kListPath);
    const int asked = m_drive->requestCount(listPath);

    qreal shortY = 0;
    pull(listing, 48, [&] {
        QVERIFY(indicator->isVisible());
        QVERIFY(indicator->property("progress").toReal() > 0);
        QVERIFY(indicator->property("progress").toReal() < 1);
        QVERIFY(!indicator->property("spinning").toBool());
        shortY = indicator->y();
    });
    QTRY_VERIFY(!indicator->isVisible());
    QCOMPARE(m_drive->requestCount(listPath), asked);

    m_drive->hold(listPath);
    pull(listing, 160, [&] {
        QVERIFY(indicator->isVisible());
        QCOMPARE(indicator->property("progress").toReal(), 1.0);
        QVERIFY(indicator->y() > shortY);
        save(u"drive-pull-"_s + QTest::currentDataTag());
    });
    QTRY_COMPARE(m_drive->requestCount(listPath), asked + 1);
    QVERIFY(indicator->property("spinning").toBool());
    // It stays below the top while the listing springs back.
    QTest::qWait(600);
    QVERIFY(indicator->isVisible());
    QCOMPARE(indicator->y(), 16.0);
    save(u"drive-refreshing-"_s + QTest::currentDataTag());
    m_drive->release(listPath);
    QTRY_VERIFY(!m_state->loading());
    QTRY_VERIFY(!indicator->isVisible());
    QVERIFY(!indicator->property("spinning").toBool());
    QCOMPARE(m_state->model()->count(), 9);
}

void TestCloudFileListView::ctrlClickAndCtrlSpaceToggleTheSelection()
{
    seedDrive();
    QVERIFY(open());
    QTRY_COMPARE(m_state->model()->count(), 9);
    QTest::qWait(100);
    QQuickItem *list = itemNamed(m_view.get(), u"fileList"_s);
    QVERIFY(list);
    // The first row, a folder: Ctrl+click selects it rather than entering it.
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, Qt::ControlModifier,
                      list->mapToScene(QPointF(100, 30)).toPoint());
    QTRY_COMPARE(m_state->selectedIds().size(), 1);
    QVERIFY(m_state->currentFolderId().isEmpty());
    // The selection's bar now stands above the entries and has moved them down.
    QQuickItem *bar = itemNamed(m_view.get(), u"actionBar"_s);
    QTRY_VERIFY(bar && bar->isVisible() && bar->height() > 0);
    QTRY_VERIFY(list->mapToScene(QPointF(0, 0)).y() >= bar->mapToScene(QPointF(0, bar->height())).y());
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, Qt::ControlModifier,
                      list->mapToScene(QPointF(100, 30)).toPoint());
    QTRY_VERIFY(m_state->selectedIds().isEmpty());
    QVERIFY(m_state->currentFolderId().isEmpty());

    // The keyboard on the focused row: Ctrl+Space toggles; Space, while a selection exists, toggles too.
    QTest::keyClick(m_scene.window(), Qt::Key_Space, Qt::ControlModifier);
    QTRY_COMPARE(m_state->selectedIds().size(), 1);
    QTest::keyClick(m_scene.window(), Qt::Key_Space);
    QTRY_VERIFY(m_state->selectedIds().isEmpty());
    QVERIFY(m_state->currentFolderId().isEmpty());
}

// The grid lays its tiles out in rows of the width's columns, pages in as it
// nears the end, and shows every entry it scrolls past with the tiles it
// made for the first screens: none is made anew or destroyed. Each tile it
// shows draws and reads as the entry at its place, the selection included,
// and Ctrl+Space toggles the focused tile's entry.
void TestCloudFileListView::theGridReusesItsTilesAsItScrolls()
{
    m_drive->addGeneratedEntries(me(), {}, 200);
    m_config->setGridView(true);
    QVERIFY(open());
    QTRY_COMPARE(m_state->model()->count(), 20);
    QTRY_VERIFY(!m_state->loading());
    auto *grid = itemNamed(m_view.get(), u"fileGrid"_s);
    QVERIFY(grid);
    const int columns = CloudFilePresentation::gridColumns(grid->width());
    const qreal tileWidth = CloudFilePresentation::gridCellWidth(grid->width());
    QCOMPARE(columns, 4);

    QSet<QQuickItem *> made;
    int destroyed = 0;
    // The tiles shown: each where its entry's place puts it, showing that entry.
    const auto checkShownTiles = [&] {
        int shown = 0;
        for (QQuickItem *tile : itemsNamed(grid, u"fileTile"_s)) {
            if (!made.contains(tile)) {
                made.insert(tile);
                connect(tile, &QObject::destroyed, this, [&destroyed] { ++destroyed; });
            }
            if (!tile->isVisible() || !tile->parentItem()->isVisible()) continue;
            const QPointF atTop = tile->mapToItem(grid, QPointF(0, 0));
            if (atTop.y() + tile->height() < 0 || atTop.y() > grid->height()) continue;
            const int entry = tile->property("entryIndex").toInt();
            QVERIFY(entry >= 0 && entry < m_state->model()->count());
            const CloudFileModel &file = m_state->model()->fileAt(entry);
            QCOMPARE(QAccessible::queryAccessibleInterface(tile)->text(QAccessible::Name), file.name + u"，文档"_s);
            QCOMPARE(tile->property("selected").toBool(), m_state->selectedIds().contains(file.objectId));
            QCOMPARE(tile->width(), tileWidth);
            QCOMPARE(tile->height(), tileWidth + 40);
            QCOMPARE(atTop.x(), 8 + (entry % columns) * (tileWidth + 8));
            ++shown;
        }
        QVERIFY(shown >= columns);
    };
    QTest::qWait(50);
    checkShownTiles();
    if (QTest::currentTestFailed()) return;

    // The pointer, then the keyboard on the tile it focused.
    m_state->toggleSelectFile(m_state->model()->fileAt(5).objectId);
    const qreal secondRow = 8 + tileWidth + 48 + tileWidth / 2;
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, Qt::ControlModifier,
                      grid->mapToScene(QPointF(8 + tileWidth * 1.5 + 8, secondRow)).toPoint());
    QTRY_VERIFY(m_state->selectedIds().isEmpty());
    QTest::keyClick(m_scene.window(), Qt::Key_Space, Qt::ControlModifier);
    QTRY_COMPARE(m_state->selectedIds(), QStringList{m_state->model()->fileAt(5).objectId});
    checkShownTiles();
    if (QTest::currentTestFailed()) return;

    // Down to the end a screen at a time: the pages come as the end nears.
    QDeadlineTimer deadline(30'000);
    while ((m_state->morePages() ||
            grid->property("contentY").toReal() + grid->height() < grid->property("contentHeight").toReal() - 1) &&
           !deadline.hasExpired()) {
        const qreal y = grid->property("contentY").toReal() + grid->height() * 0.8;
        grid->setProperty("contentY", std::min(y, grid->property("contentHeight").toReal() - grid->height()));
        QVERIFY(QmlScene::waitForFrame(m_scene.window(), 5000));
        checkShownTiles();
        if (QTest::currentTestFailed()) return;
        QTRY_VERIFY(!m_state->loading());
    }
    QCOMPARE(m_state->loadedCount(), 200);
    // Three screens' rows at most, however far it scrolled.
    QVERIFY2(made.size() <= 3 * columns * int(std::ceil(grid->height() / (tileWidth + 48))),
             qPrintable(QString::number(made.size())));
    QCOMPARE(destroyed, 0);
}

void TestCloudFileListView::droppedFilesAndFolderLandInTheOpenFolder()
{
    const QString target = m_drive->addFolder(me(), u"收件"_s);
    QTemporaryDir local;
    const auto write = [&](const QString &relative, const QByteArray &bytes) {
        const QString path = local.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(u"a.txt"_s, "alpha");
    write(u"b.txt"_s, "beta");
    write(u"相册/c.txt"_s, "gamma");
    QVERIFY(open());
    QTRY_COMPARE(m_state->model()->count(), 1);
    m_state->handleFileTap(0);
    QTRY_COMPARE(m_state->currentFolderId(), target);
    QTRY_VERIFY(!m_state->loading());

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(local.filePath(u"a.txt"_s)), QUrl::fromLocalFile(local.filePath(u"b.txt"_s)),
                  QUrl::fromLocalFile(local.filePath(u"相册"_s))});
    QQuickItem *area = itemNamed(m_view.get(), u"dropArea"_s);
    QVERIFY(area);
    const QPoint over = area->mapToScene(QPointF(area->width() / 2, area->height() / 2)).toPoint();
    QDragEnterEvent enter(over, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_scene.window(), &enter);
    QDragMoveEvent move(over, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_scene.window(), &move);
    QDropEvent dropped(over, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_scene.window(), &dropped);

    QTRY_VERIFY2(m_provider->uploadTasks().size() == 3, qPrintable(QString::number(m_provider->uploadTasks().size())));
    // The files straight into the open folder, the folder's file in a folder of its name below it.
    const auto landed = [&](const QString &name, const QString &parent) {
        for (const QJsonObject &entry : m_drive->entries(me()))
            if (entry.value("name"_L1).toString() == name && entry.value("parentId"_L1).toString() == parent)
                return entry.value("objectId"_L1).toString();
        return QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!landed(u"a.txt"_s, target).isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!landed(u"b.txt"_s, target).isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!landed(u"相册"_s, target).isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!landed(u"c.txt"_s, landed(u"相册"_s, target)).isEmpty(), 10000);
}

BREVANT_TEST_MAIN(TestCloudFileListView)
#include "tst_cloud_file_list_view.moc"
