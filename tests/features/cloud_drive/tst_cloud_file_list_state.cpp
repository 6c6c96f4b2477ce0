/*
 * Drives the file list state through its public calls (start, scroll, tap, filter, select) and
 * checks both what it shows and which requests reached a fake server. A typical test fills the
 * drive, loads the first page with startAndWait(), acts, waits for loading() to fall and then
 * compares names, counts or the pages and folders asked for. Scene, server, drive, state and model
 * tester are built in that order for each test and taken down in reverse, since the later ones
 * rest on the earlier. The last tests check grid measures, sizes and dates through plain functions
 * that need no listing.
 */
#include "core/models/cloud_file_model.h"
#include "fake_cloud_drive_routes.h"
#include "features/cloud_drive/cloud_file_grid_rows.h"
#include "features/cloud_drive/cloud_file_list_model.h"
#include "features/cloud_drive/cloud_file_list_state.h"
#include "features/cloud_drive/cloud_file_presentation.h"
#include "navigator_scene.h"
#include "qml_scene.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"
#include "test_settings.h"
#include "upload_fixture.h"

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;

// The cloud file list's state against the fake server's drive: paging, one
// request at a time, folder changes, filters, the path bar, the selection,
// and how entries are presented; the shown entries under a model tester.
class TestCloudFileListState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void paging_data();
    void paging();
    void aFailedPageKeepsTheListing_data();
    void aFailedPageKeepsTheListing();
    void oneRequestAtOnce();
    void aReplyForAFolderLeftIsDropped();
    void filters_data();
    void filters();
    void emptyStates_data();
    void emptyStates();
    void pathBar();
    void selectionSurvivesFolderAndFilterChanges();
    void grid_data();
    void grid();
    void gridRowsFollowTheEntries();
    void fileSizes_data();
    void fileSizes();
    void dateTimeIsReadWithoutZoneConversion();

private:
    QString me() const { return m_fixture->issued.session.userId; }
    // The page numbers the list asked for, and the folders, in order.
    QList<int> pagesAsked() const;
    // The root folder appears as an empty string, because a missing or null folderId reads that
    // way from JSON.
    QStringList foldersAsked() const;
    QStringList shownNames() const;
    // Scrolls to the end until the listing is complete (or `limit` pages).
    void scrollToEnd(int limit);
    // Loads the first page. The drive must be filled before this call, or the entries miss the
    // listing.
    void startAndWait();

    QTemporaryDir m_settingsDir;
    QmlScene m_scene;
    // A QPointer, so it turns null if the item is deleted elsewhere; the delete in cleanup() then
    // does nothing.
    QPointer<QQuickItem> m_view;
    std::unique_ptr<UploadFixture> m_fixture;
    std::unique_ptr<FakeCloudDriveRoutes> m_drive;
    std::unique_ptr<CloudFileListState> m_state;
    // Checks the model's signals against its contents as they are emitted, so a wrong insert or
    // remove fails whichever test is running.
    std::unique_ptr<QAbstractItemModelTester> m_modelTester;
};

void TestCloudFileListState::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_cloud_file_list_state"_s);
    // Times must show as stored, not moved into this zone.
    qputenv("TZ", "Asia/Shanghai");
    // Makes the C library read the TZ value just set. It runs once before the tests, so the time
    // test at the end can rely on UTC+8.
    tzset();
}

void TestCloudFileListState::init()
{
    QVERIFY2(m_scene.load(navigatorScene(u"/empty"_s)), qPrintable(m_scene.errorString()));
    m_view = addPageItem(m_scene.engine(), m_scene.window());
    QVERIFY(m_view);
    m_fixture = std::make_unique<UploadFixture>();
    m_drive = std::make_unique<FakeCloudDriveRoutes>(m_fixture->session.server, m_fixture->files);
    // Started only after the drive has been built on its server, so the list routes are in place
    // before the first request can come.
    QVERIFY(m_fixture->start());
    m_state = std::make_unique<CloudFileListState>(m_fixture->session.api);
    m_state->setContext(m_view);
    m_modelTester = std::make_unique<QAbstractItemModelTester>(m_state->model(),
                                                               QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// Reverse order of init(): the tester watches the state's model, the state uses the session's api
// and the drive is built on the fixture's server, so each goes before what it depends on.
void TestCloudFileListState::cleanup()
{
    m_modelTester.reset();
    m_state.reset();
    m_drive.reset();
    m_fixture.reset();
    delete m_view.data();
    m_scene.reset();
}

// Reads the requests the server recorded and keeps those to the list path, in order of arrival. A
// page asked for twice appears twice, which is how the tests see retries and unwanted repeats.
QList<int> TestCloudFileListState::pagesAsked() const
{
    QList<int> pages;
    for (const FakeRequest &request : m_fixture->session.server.requests())
        if (request.apiPath() == QLatin1String(FakeCloudDriveRoutes::kListPath))
            pages.append(request.json().toObject().value("page"_L1).toInt());
    return pages;
}

QStringList TestCloudFileListState::foldersAsked() const
{
    QStringList folders;
    for (const FakeRequest &request : m_fixture->session.server.requests())
        if (request.apiPath() == QLatin1String(FakeCloudDriveRoutes::kListPath))
            folders.append(request.json().toObject().value("folderId"_L1).toString());
    return folders;
}

// Names in model order, after filtering. loadedCount() is the figure to use for entries that were
// fetched but are hidden.
QStringList TestCloudFileListState::shownNames() const
{
    QStringList names;
    for (int row = 0; row < m_state->model()->count(); ++row)
        names.append(m_state->model()->fileAt(row).name);
    return names;
}

void TestCloudFileListState::startAndWait()
{
    m_state->start();
    QVERIFY(m_state->loading());
    // Polls with the event loop running, without which the reply could not be handled.
    QTRY_VERIFY(!m_state->loading());
}

// The limit bounds the loop, so a listing that wrongly reported more pages for ever would end in a
// failed comparison and not in a hang.
void TestCloudFileListState::scrollToEnd(int limit)
{
    for (int i = 0; i < limit && m_state->morePages(); ++i) {
        // 60 px short of the end is within reach of the next page.
        m_state->onScroll(940, 1000);
        // The next scroll waits for this page to finish, because a scroll during a request is
        // ignored.
        QTRY_VERIFY(!m_state->loading());
    }
}

void TestCloudFileListState::paging_data()
{
    QTest::addColumn<int>("entries");
    // How the server states the total: left out, as a number or as text. The rows differ in how
    // the list can tell that it has reached the end.
    QTest::addColumn<FakeCloudDriveRoutes::TotalForm>("form");
    QTest::addColumn<QList<int>>("pages");
    using Form = FakeCloudDriveRoutes::TotalForm;
    QTest::newRow("20, no total: page 2 is asked for, comes back empty, ends paging")
        << 20 << Form::absent << QList<int>{1, 2};
    // Pages of 20, 20 and 5 entries reach the total of 45.
    QTest::newRow("total 45: three pages, then none") << 45 << Form::number << QList<int>{1, 2, 3};
    QTest::newRow("total 40 matches the loaded count: no empty page") << 40 << Form::number << QList<int>{1, 2};
    // The text is not used as a total, so the page sizes decide: 20 and 20 are full and lead on,
    // the 5 of page 3 end it. With 40 entries page 2 is full as well, so an empty page 3 has to be
    // fetched.
    QTest::newRow("total as text: full pages go on") << 45 << Form::text << QList<int>{1, 2, 3};
    QTest::newRow("total as text, 40: the empty third page ends it") << 40 << Form::text << QList<int>{1, 2, 3};
}

void TestCloudFileListState::paging()
{
    QFETCH(int, entries);
    QFETCH(FakeCloudDriveRoutes::TotalForm, form);
    QFETCH(QList<int>, pages);
    m_drive->setTotalForm(form);
    m_drive->addGeneratedEntries(me(), {}, entries);

    startAndWait();
    // One page holds 20 entries, so the first load shows 20 in every row of the table.
    QCOMPARE(m_state->loadedCount(), std::min(entries, 20));
    // True even when all 20 entries are loaded: with no total, a full page leaves open whether
    // more follow.
    QVERIFY(m_state->morePages());
    QVERIFY(!m_state->showsEndMarker());
    // Scrolling far from the end asks for nothing.
    m_state->onScroll(100, 1000);
    // The position 100 of 1000 is 900 px short of the end, well outside the reach that starts the
    // next page.
    QVERIFY(!m_state->loading());

    scrollToEnd(10);
    QCOMPARE(pagesAsked(), pages);
    QCOMPARE(m_state->loadedCount(), entries);
    // No filter is set, so the model must show as many entries as were loaded.
    QCOMPARE(m_state->model()->count(), entries);
    QVERIFY(!m_state->morePages());
    QVERIFY(m_state->showsEndMarker());
    // A complete listing asks for nothing more.
    m_state->onScroll(1000, 1000);
    // This scroll is at the very end, where an unfinished listing would load. The request list
    // below must also be unchanged.
    QVERIFY(!m_state->loading());
    QCOMPARE(pagesAsked(), pages);
}

void TestCloudFileListState::aFailedPageKeepsTheListing_data()
{
    QTest::addColumn<FakeCloudDriveRoutes::Failure>("failure");
    QTest::newRow("HTTP 500") << FakeCloudDriveRoutes::Failure::httpError;
    // The HTTP status is fine here and only the code inside the envelope tells of the failure, so
    // checking the status alone would take it for a page.
    QTest::newRow("envelope code 500 over HTTP 200") << FakeCloudDriveRoutes::Failure::nullData;
}

void TestCloudFileListState::aFailedPageKeepsTheListing()
{
    QFETCH(FakeCloudDriveRoutes::Failure, failure);
    SnackBarRecorder snackBars(m_scene.window());
    m_drive->addGeneratedEntries(me(), {}, 45);
    startAndWait();

    // Set after the first page has arrived, so that page 2 is the one to fail and there is a
    // listing to keep.
    m_drive->setFailure(QString::fromLatin1(FakeCloudDriveRoutes::kListPath), failure);
    m_state->loadMoreFiles();
    QTRY_VERIFY(!m_state->loading());
    QTRY_COMPARE(snackBars.messages(), QStringList{u"加载文件失败"_s});
    QCOMPARE(m_state->loadedCount(), 20);
    QCOMPARE(m_state->model()->count(), 20);
    // The page number moves on only with success. Had it become 3 here, entries 21 to 40 would be
    // skipped by the retry.
    QCOMPARE(m_state->nextPage(), 2);
    QVERIFY(m_state->morePages());

    // The next scroll to the end tries the same page again.
    m_drive->setFailure(QString::fromLatin1(FakeCloudDriveRoutes::kListPath), FakeCloudDriveRoutes::Failure::none);
    scrollToEnd(1);
    // The first load, the failed page and its retry.
    QCOMPARE(pagesAsked(), (QList<int>{1, 2, 2}));
    QCOMPARE(m_state->loadedCount(), 40);
}

void TestCloudFileListState::oneRequestAtOnce()
{
    const QString path = QString::fromLatin1(FakeCloudDriveRoutes::kListPath);
    m_drive->addGeneratedEntries(me(), {}, 45);
    // Holds the reply back so the request stays open while the calls below are made.
    m_drive->hold(path);
    m_state->start();
    // Waits until the request has reached the server; the calls that follow then surely meet one
    // in progress.
    QTRY_COMPARE(m_drive->requestCount(path), 1);
    m_state->loadMoreFiles();
    m_state->refreshFiles();
    m_state->onScroll(1000, 1000);
    m_state->start();
    QTest::qWait(50); // nothing should arrive: a second request would be on its way by now
    QCOMPARE(m_drive->requestCount(path), 1);
    m_drive->release(path);
    QTRY_VERIFY(!m_state->loading());
    QCOMPARE(m_state->loadedCount(), 20);
    // The blocked calls were dropped and not queued: after the release no page 2 and no second
    // page 1 is asked for.
    QCOMPARE(pagesAsked(), QList<int>{1});
}

void TestCloudFileListState::aReplyForAFolderLeftIsDropped()
{
    const QString path = QString::fromLatin1(FakeCloudDriveRoutes::kListPath);
    const QString folderA = m_drive->addFolder(me(), u"A"_s);
    m_drive->addGeneratedEntries(me(), {}, 5);
    m_drive->addFile(me(), u"inside.txt"_s, "x", folderA);
    // The root's reply must still be outstanding when the folder changes, or there would be no
    // late reply to drop.
    m_drive->hold(path);
    m_state->start();
    QTRY_COMPARE(m_drive->requestCount(path), 1);

    // Built by hand, as the root listing has not arrived and the model has no row for A to tap.
    CloudFileModel a;
    a.objectId = folderA;
    a.name = u"A"_s;
    a.type = CloudFileType::folder;
    a.isFolder = true;
    m_state->navigateToFolder(a);
    m_drive->release(path);
    QTRY_COMPARE(m_drive->requestCount(path), 2);
    QTRY_VERIFY(!m_state->loading());
    // An empty id for the root, then A. Both requests ask for page 1, so paging starts over with
    // the folder.
    QCOMPARE(foldersAsked(), (QStringList{QString(), folderA}));
    QCOMPARE(pagesAsked(), (QList<int>{1, 1}));
    // The root's late reply would have brought A and five generated entries; none of them may show
    // up here.
    QCOMPARE(shownNames(), QStringList{u"inside.txt"_s});
    // Counts only A's page. Had the root's reply been counted too, this would be 3.
    QCOMPARE(m_state->nextPage(), 2);
}

void TestCloudFileListState::filters_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("selectedChip"); // -1: no type chip shows selected
    // Steps: "star", "unstar", "folders", "unfolders", "chip:<i>", "unchip:<i>".
    QTest::newRow("none") << QStringList{} << QStringList{u"F1"_s, u"F2"_s, u"a.jpg"_s, u"b.png"_s, u"c.mp3"_s,
                                                          u"d.wav"_s, u"e.bin"_s}
                          << 0;
    // F1 and a.jpg are the starred entries; the folder filter removes a.jpg, so both filters apply
    // together.
    QTest::newRow("starred with folders only: starred folders") << QStringList{u"star"_s, u"folders"_s}
                                                                 << QStringList{u"F1"_s} << -1;
    // The chip takes the "audio" file d.wav and leaves out c.mp3, whose type is "music".
    QTest::newRow("音频 hides music") << QStringList{u"chip:3"_s} << QStringList{u"d.wav"_s} << 3;
    // The folder filter and the type chips exclude each other, and the later choice wins. The next
    // row takes the same two steps in the other order and ends with folders.
    QTest::newRow("文件夹 then 图片: folders off, images only")
        << QStringList{u"folders"_s, u"chip:1"_s} << QStringList{u"a.jpg"_s, u"b.png"_s} << 1;
    QTest::newRow("图片 then 文件夹: no type chip selected, folders")
        << QStringList{u"chip:1"_s, u"folders"_s} << QStringList{u"F1"_s, u"F2"_s} << -1;
    QTest::newRow("deselecting a type chip is 全部") << QStringList{u"chip:1"_s, u"unchip:1"_s}
                                                     << QStringList{u"F1"_s, u"F2"_s, u"a.jpg"_s, u"b.png"_s,
                                                                    u"c.mp3"_s, u"d.wav"_s, u"e.bin"_s}
                                                     << 0;
    QTest::newRow("收藏 with 图片") << QStringList{u"chip:1"_s, u"star"_s} << QStringList{u"a.jpg"_s} << 1;
    QTest::newRow("收藏 off again") << QStringList{u"star"_s, u"unstar"_s, u"chip:1"_s}
                                    << QStringList{u"a.jpg"_s, u"b.png"_s} << 1;
}

void TestCloudFileListState::filters()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, shown);
    QFETCH(int, selectedChip);
    // Given to one folder and one image, so the star filter has something to find with either kind
    // of second filter.
    const QJsonObject starred{{u"isStarred"_s, true}};
    m_drive->addFolder(me(), u"F1"_s, {}, starred);
    m_drive->addFolder(me(), u"F2"_s);
    m_drive->addFile(me(), u"a.jpg"_s, "a", {}, starred);
    m_drive->addFile(me(), u"b.png"_s, "b");
    // The two sound files get their fileType spelled out so that they differ. The images pass none
    // and are still expected under chip 1.
    m_drive->addFile(me(), u"c.mp3"_s, "c", {}, {{u"fileType"_s, u"music"_s}});
    m_drive->addFile(me(), u"d.wav"_s, "d", {}, {{u"fileType"_s, u"audio"_s}});
    m_drive->addFile(me(), u"e.bin"_s, "e");
    startAndWait();

    // Plays the row's steps in order. "unchip:1" does not begin with "chip:", so the two prefixes
    // cannot be confused; mid(5) and mid(7) leave just the number. A step spelled otherwise falls
    // through with no effect.
    for (const QString &step : std::as_const(steps)) {
        if (step == "star"_L1) m_state->setStarredOnly(true);
        else if (step == "unstar"_L1) m_state->setStarredOnly(false);
        else if (step == "folders"_L1) m_state->setFoldersOnly(true);
        else if (step == "unfolders"_L1) m_state->setFoldersOnly(false);
        else if (step.startsWith("chip:"_L1)) m_state->setTypeChip(step.mid(5).toInt(), true);
        else if (step.startsWith("unchip:"_L1)) m_state->setTypeChip(step.mid(7).toInt(), false);
    }
    // Compared without waiting, so the filters must work on the entries already loaded and not on
    // a new request.
    QCOMPARE(shownNames(), shown);
    // Goes through chips 0 to 5. With an expected -1 no index matches, so every one of them must
    // be unselected.
    for (int chip = 0; chip < 6; ++chip)
        QCOMPARE(m_state->typeChipSelected(chip), chip == selectedChip);
}

void TestCloudFileListState::emptyStates_data()
{
    QTest::addColumn<int>("chip");
    QTest::addColumn<bool>("starred");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    // The drive holds one file, so this row's empty state is not shown, yet its title is still
    // defined and checked.
    QTest::newRow("全部") << 0 << false << u"暂无文件"_s << QString();
    QTest::newRow("图片") << 1 << false << u"暂无图片文件"_s << u"上传图片开始使用"_s;
    QTest::newRow("视频") << 2 << false << u"暂无视频文件"_s << u"上传视频开始使用"_s;
    // With both filters on, the text speaks of the star and not of the image type.
    QTest::newRow("收藏 before the type") << 1 << true << u"暂无收藏文件"_s << u"标记文件为收藏方便快速查找"_s;
}

void TestCloudFileListState::emptyStates()
{
    QFETCH(int, chip);
    QFETCH(bool, starred);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    m_drive->addFile(me(), u"notes.bin"_s, "n");
    startAndWait();
    m_state->setTypeChip(chip, true);
    m_state->setStarredOnly(starred);
    // The only file, notes.bin, is neither starred nor of the types picked here, so any filter in
    // the table empties the view and only the plain row keeps it.
    QCOMPARE(m_state->showsEmptyState(), chip != 0 || starred);
    QCOMPARE(m_state->emptyTitle(), title);
    QCOMPARE(m_state->emptySubtitle(), subtitle);
}

void TestCloudFileListState::pathBar()
{
    // The tree is root, A, B and then in-b.txt, deep enough for a path with one folder between the
    // root and the current one.
    const QString folderA = m_drive->addFolder(me(), u"A"_s);
    const QString folderB = m_drive->addFolder(me(), u"B"_s, folderA);
    m_drive->addFile(me(), u"in-b.txt"_s, "b", folderB);
    startAndWait();
    QVERIFY(!m_state->showsPathBar());

    m_state->handleFileTap(m_state->model()->rowOf(folderA));
    // The wait is needed before the next tap: B has a row only once A's listing is in the model.
    QTRY_VERIFY(!m_state->loading());
    m_state->handleFileTap(m_state->model()->rowOf(folderB));
    QTRY_VERIFY(!m_state->loading());
    QVERIFY(m_state->showsPathBar());
    const QVariantList crumbs = m_state->pathStackList();
    // The crumbs are the ancestors, the root and A. The current folder B is not among them but is
    // given by currentFolderName().
    QCOMPARE(crumbs.size(), 2);
    QCOMPARE(crumbs.at(0).toMap().value(u"folderName"_s).toString(), u"网盘"_s);
    QCOMPARE(crumbs.at(1).toMap().value(u"folderName"_s).toString(), u"A"_s);
    QCOMPARE(m_state->currentFolderName(), u"B"_s);
    QCOMPARE(shownNames(), QStringList{u"in-b.txt"_s});

    // Back from B is A.
    m_state->navigateBack();
    QTRY_VERIFY(!m_state->loading());
    QCOMPARE(m_state->currentFolderId(), folderA);
    QCOMPARE(shownNames(), QStringList{u"B"_s});
    // Going back removed A from the stack, as it is now the current folder, and left the root.
    QCOMPARE(m_state->pathStack().size(), 1);

    // The crumb 网盘 is the root: no path, no bar.
    m_state->navigateToPathIndex(5); // out of range: nothing
    // The stack has one entry, index 0, so index 5 must change neither the folder nor the path.
    QCOMPARE(m_state->currentFolderId(), folderA);
    m_state->navigateToPathIndex(0);
    QTRY_VERIFY(!m_state->loading());
    QVERIFY(m_state->currentFolderId().isEmpty());
    QCOMPARE(m_state->currentFolderName(), u"网盘"_s);
    // Jumping to the root empties the stack. The root is not its own ancestor, and with no
    // ancestors the path bar hides.
    QVERIFY(m_state->pathStack().isEmpty());
    QVERIFY(!m_state->showsPathBar());
    QCOMPARE(shownNames(), QStringList{u"A"_s});
    m_state->navigateBack(); // at the root: nothing
    // Loading starts at once when a folder is opened, so a state that is not loading right after
    // the call shows that the call was ignored.
    QVERIFY(!m_state->loading());
}

// The selection is kept as object ids apart from the listing. It can therefore hold an entry that
// a filter hides or that lies in a folder no longer open.
void TestCloudFileListState::selectionSurvivesFolderAndFilterChanges()
{
    const QString folderA = m_drive->addFolder(me(), u"A"_s);
    const QString picture = m_drive->addFile(me(), u"p.jpg"_s, "p");
    startAndWait();
    m_state->toggleSelectFile(picture);
    const int row = m_state->model()->rowOf(picture);
    QVERIFY(m_state->model()->index(row).data(CloudFileListModel::SelectedRole).toBool());

    // While a selection exists, a tap on a folder toggles it instead of entering it.
    m_state->handleFileTap(m_state->model()->rowOf(folderA));
    // Ids come in the order they were selected, the picture first, and not in listing order, where
    // folder A may stand elsewhere.
    QCOMPARE(m_state->selectedIds(), (QStringList{picture, folderA}));
    QVERIFY(m_state->currentFolderId().isEmpty());
    // A second toggle takes the folder out again, leaving the picture alone for the rest of the
    // test.
    m_state->toggleSelectFile(folderA);

    // Neither entry passes these filters: the picture is no video and neither is starred. The
    // selection has to last without a visible row.
    m_state->setTypeChip(2, true);
    m_state->setStarredOnly(true);
    CloudFileModel a;
    a.objectId = folderA;
    a.name = u"A"_s;
    a.type = CloudFileType::folder;
    m_state->navigateToFolder(a);
    QTRY_VERIFY(!m_state->loading());
    QCOMPARE(m_state->selectedIds(), QStringList{picture});
    QVERIFY(m_state->starredOnly());
    // Opening a folder keeps the type filter and the star filter along with the selection.
    QCOMPARE(m_state->typeFilter(), FileTypeFilter(FileTypeFilter::video));
    m_state->navigateBack();
    m_state->setTypeChip(1, true);
    m_state->setStarredOnly(false);
    // The reload of the root may still be running while the filters change, hence the polling. The
    // image chip leaves p.jpg as the one row.
    QTRY_COMPARE(m_state->model()->count(), 1);
    // The row was made anew from the reply, so its selected mark must come from the kept ids and
    // not from the old row.
    QVERIFY(m_state->model()->index(0).data(CloudFileListModel::SelectedRole).toBool());
    m_state->clearSelection();
    QVERIFY(!m_state->model()->index(0).data(CloudFileListModel::SelectedRole).toBool());
}

void TestCloudFileListState::grid_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<qreal>("cellWidth");
    // The expected widths fit 16 px of outer margin and 8 px between cells: (400 - 16 - 3 * 8) / 4
    // = 90.
    QTest::newRow("400: 4 columns of 90") << 400.0 << 4 << 90.0;
    QTest::newRow("100: 1 column of 84") << 100.0 << 1 << 84.0;
    QTest::newRow("124: still 1 column") << 124.0 << 1 << 108.0;
    // One pixel past the step to a second column: (125 - 16 - 8) / 2 = 50.5, where 124 still gives
    // a single cell of 108.
    QTest::newRow("125: 2 columns") << 125.0 << 2 << 50.5;
    // With no room left the width goes negative, 10 - 16 = -6, while the column count stays at 1
    // so that it can be divided by.
    QTest::newRow("10: never below 1 column") << 10.0 << 1 << -6.0;
    QTest::newRow("0: never below 1 column") << 0.0 << 1 << -16.0;
}

void TestCloudFileListState::grid()
{
    QFETCH(qreal, width);
    QFETCH(int, columns);
    QFETCH(qreal, cellWidth);
    QCOMPARE(CloudFilePresentation::gridColumns(width), columns);
    QCOMPARE(CloudFilePresentation::gridCellWidth(width), cellWidth);
    const qreal ratio = CloudFilePresentation::gridCellAspectRatio(width);
    // Must hold for the negative widths too, for which the formula below is not checked.
    QVERIFY(ratio > 0);
    // The cell is 40 px taller than it is wide: a width of 90 gives 90 / 130, about 0.69.
    if (cellWidth > 0) QCOMPARE(ratio, cellWidth / (cellWidth + 40));
}

// The grid's rows hold the shown entries in order, `columns` a row; pages,
// filters and the selection change only the rows they touch, and the view
// keeps its rows (no reset) while they do.
void TestCloudFileListState::gridRowsFollowTheEntries()
{
    // With the picture that makes 45 entries, or pages of 20, 20 and 5. Neither 20 nor 40 divides
    // by 3, so each later page has to fill up a row already shown.
    m_drive->addGeneratedEntries(me(), {}, 44);
    const QString picture = m_drive->addFile(me(), u"p.jpg"_s, "p");
    CloudFileGridRows rows;
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    rows.setColumns(3);
    // Connected while the model is still empty, so the first page too reaches the rows through the
    // model's signals.
    rows.setSource(m_state->model());
    // Row by row, each entry's index and name against the shown entries.
    const auto matchesTheEntries = [&] {
        const QStringList names = shownNames();
        // Rounds up: 20 entries need (20 + 2) / 3 = 7 rows, 40 need 14 and 45 need 15. The 3 is
        // fixed in this helper, so it fits only while the grid has three columns.
        if (rows.rowCount() != (names.size() + 2) / 3) return false;
        int next = 0;
        for (int row = 0; row < rows.rowCount(); ++row) {
            const QVariantList entries = rows.index(row).data(CloudFileGridRows::EntriesRole).toList();
            // The last row may be short: with 20 entries row 6 starts at entry 18 and holds min(3,
            // 20 - 18) = 2.
            if (entries.size() != std::min(3, int(names.size()) - row * 3)) return false;
            for (const QVariant &entry : entries) {
                const QVariantMap values = entry.toMap();
                // The index counts on across rows, since a tap in the grid has to lead to the
                // entry's row in the flat model.
                if (values.value(u"index"_s).toInt() != next || values.value(u"name"_s).toString() != names.at(next))
                    return false;
                ++next;
            }
        }
        return true;
    };
    // Made after the columns and the source are set, so resets caused by the setup are not
    // counted.
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);

    startAndWait();
    QCOMPARE(rows.rowCount(), 7);
    QVERIFY(matchesTheEntries());
    // Page 2: the last row, short of one entry, fills up; the rest is appended.
    inserted.clear();
    changed.clear();
    m_state->loadMoreFiles();
    QTRY_COMPARE(m_state->loadedCount(), 40);
    QCOMPARE(rows.rowCount(), 14);
    QVERIFY(matchesTheEntries());
    // Arguments 1 and 2 of the signal are the first and last new row. All seven, 7 to 13, must
    // come in one insertion.
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 7);
    QCOMPARE(inserted.first().at(2).toInt(), 13);
    QCOMPARE(changed.size(), 1);
    // Row 6 held entries 18 and 19 and now takes 20 as its third, so it is the only old row to
    // change.
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 6);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 6);
    scrollToEnd(3);
    QCOMPARE(m_state->loadedCount(), 45);
    QVERIFY(matchesTheEntries());

    // A selection changes the entry's own row.
    changed.clear();
    m_state->toggleSelectFile(m_state->model()->fileAt(7).objectId);
    QCOMPARE(changed.size(), 1);
    // Entry 7 lies in row 7 / 3 = 2 at position 7 - 2 * 3 = 1, the place read below.
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 2);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 2);
    QVERIFY(rows.index(2).data(CloudFileGridRows::EntriesRole).toList().at(1).toMap().value(u"selected"_s).toBool());

    // A filter removes rows and moves entries up; back again, the rows return.
    m_state->setTypeChip(1, true);
    QCOMPARE(shownNames(), QStringList{u"p.jpg"_s});
    QVERIFY(matchesTheEntries());
    QCOMPARE(rows.index(0).data(CloudFileGridRows::EntriesRole).toList().at(0).toMap().value(u"objectId"_s).toString(),
             picture);
    // Deselecting the chip goes back to all types, so the 45 loaded entries return without a
    // request.
    m_state->setTypeChip(1, false);
    QCOMPARE(m_state->model()->count(), 45);
    QVERIFY(matchesTheEntries());
    // Covers everything since the spy was made: two more pages, a selection and a filter on and
    // off. A reset would make the view throw away its rows.
    QCOMPARE(resets.size(), 0);

    // Another width: other rows.
    rows.setColumns(4);
    // A new column count regroups every entry, so here a reset is expected.
    QCOMPARE(resets.size(), 1);
    QCOMPARE(rows.rowCount(), 12);
    // Eleven full rows of four take 44 entries, which leaves one for row 11.
    QCOMPARE(rows.index(11).data(CloudFileGridRows::EntriesRole).toList().size(), 1);
    rows.setColumns(0);
    // Zero is raised to one column, which avoids a division by zero and gives each entry its own
    // row.
    QCOMPARE(rows.columns(), 1);
    QCOMPARE(rows.rowCount(), 45);
}

void TestCloudFileListState::fileSizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Whole bytes below 1024, one decimal for KB and MB, two for GB.
    QTest::newRow("512 B") << qint64(512) << u"512 B"_s;
    QTest::newRow("1023 B") << qint64(1023) << u"1023 B"_s;
    QTest::newRow("1.5 KB") << qint64(1536) << u"1.5 KB"_s;
    QTest::newRow("3.0 MB") << qint64(3 * 1024 * 1024) << u"3.0 MB"_s;
    QTest::newRow("1.00 GB, two decimals") << qint64(1024) * 1024 * 1024 << u"1.00 GB"_s;
    // The cast has to come first: 2560 * 1024 * 1024 is 2684354560, more than a 32-bit int can
    // hold.
    QTest::newRow("2.50 GB") << qint64(2560) * 1024 * 1024 << u"2.50 GB"_s;
}

void TestCloudFileListState::fileSizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(CloudFilePresentation::formatFileSize(bytes), text);
}

void TestCloudFileListState::dateTimeIsReadWithoutZoneConversion()
{
    // The local zone is UTC+8 here: a UTC time still shows its own clock.
    const CloudFileModel utc = CloudFileModel::fromMap({{u"updatedAt"_s, u"2024-05-01T08:07:00Z"_s}});
    // Converting to local time would show 16:07, eight hours on, so the trailing Z must not move
    // the clock.
    QCOMPARE(CloudFilePresentation::formatDateTime(utc.updatedAt), u"05-01 08:07"_s);
    const CloudFileModel local = CloudFileModel::fromMap({{u"updatedAt"_s, u"2024-12-31T23:59:00"_s}});
    // A time without a zone, one minute before the new year: a shift of eight hours forward would
    // change the date as well.
    QCOMPARE(CloudFilePresentation::formatDateTime(local.updatedAt), u"12-31 23:59"_s);
}

BREVANT_TEST_MAIN(TestCloudFileListState)
#include "tst_cloud_file_list_state.moc"
