/*
 * Calls the drive list's state object directly, with no view, and then checks up to three sides of
 * an operation: what the fake server holds, what the list has loaded and which messages were
 * shown. A test seeds the server first and calls loadRoot() afterwards, so that the seeds are in
 * the listing. Operations that return a task are run with runTask, and effects that arrive later
 * are polled with the QTRY macros. Request counts show whether an operation reached the server at
 * all, and whether the listing was fetched again.
 */
#include "core/api/api_reply.h"
#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/navigation/overlay_key.h"
#include "core/navigation/overlay_layer.h"
#include "desktop_open_recorder.h"
#include "drive_operations_fixture.h"
#include "features/chat/widgets/media_preview/media_preview_launcher.h"
#include "features/cloud_drive/cloud_file_list_model.h"
#include "navigator_scene.h"
#include "run_task.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The file operations of the drive's list against the fake server's drive:
// opening (the gallery, the desktop's application), the action sheet's rows
// and the details, rename, delete, new folders, names the dialogs refuse,
// batch delete, batch download and share, and uploads merged into the open
// folder.
class TestCloudFileOperations : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opening_data();
    void opening();
    void theActionSheetAndTheDetails();
    void aRenameChangesOnlyTheName();
    void refusedOperationsChangeNothing_data();
    void refusedOperationsChangeNothing();
    void deleteAndNewFolder();
    void namesTheDialogsRefuse_data();
    void namesTheDialogsRefuse();
    void aBatchDeleteStopsAtTheFirstFailure();
    void batchDownloadAndShareSkipIdsNoLongerLoaded();
    void uploadsMergeIntoTheOpenFolderOnly();
    void theAddMenuQueuesPickedFilesAndFolders();

private:
    // Asks the server's entries rather than the loaded list, so it also finds entries in folders
    // that are not open. The first entry with the name wins, so a test that looks an entry up this
    // way gives it a name of its own. An unknown name gives an empty string.
    QString idOf(const QString &name) const;
    QString deletePath() const { return QString::fromLatin1(FakeCloudDriveRoutes::kDeletePath); }

    std::unique_ptr<DriveOperationsFixture> m_fixture;
};

// Qt Test runs this before each test function and each data row, so no row sees the files,
// messages or request counts of another. If start() fails, the row's test function is not run.
void TestCloudFileOperations::init()
{
    m_fixture = std::make_unique<DriveOperationsFixture>();
    QVERIFY(m_fixture->start());
}

void TestCloudFileOperations::cleanup()
{
    // The launcher's accessor is static and not tied to the fixture, so an open gallery is deleted
    // first, while the scene it lies in still exists. The rows that open a document expect no
    // active gallery.
    if (QQuickItem *gallery = MediaPreviewLauncher::activeOverlayEntry()) delete gallery;
    m_fixture.reset();
}

QString TestCloudFileOperations::idOf(const QString &name) const
{
    for (const QJsonObject &entry : m_fixture->drive->entries(m_fixture->me()))
        if (entry.value("name"_L1).toString() == name) return entry.value("objectId"_L1).toString();
    return {};
}

void TestCloudFileOperations::opening_data()
{
    QTest::addColumn<QString>("tapped");
    QTest::addColumn<QStringList>("gallery"); // empty: the desktop's application
    // The place of the tapped file within the gallery, not within the list. The two rows without a
    // gallery carry -1, which is not compared, because opening() returns before it gets there.
    QTest::addColumn<int>("index");

    // Listed folders first, then by name: two folders, images around a document and the media.
    const QStringList media{u"a1.png"_s, u"a2.png"_s, u"c3.png"_s, u"c4.png"_s, u"c5.png"_s, u"d.mp3"_s, u"e.mp4"_s};
    // In the list c3.png is row 6, after two folders, a1.png, a2.png, b.m4a and b.pdf. The gallery
    // counts media alone, a1.png as 0 and a2.png as 1, which makes c3.png 2. Passing the list's
    // row on would open the wrong picture.
    QTest::newRow("the third image among folders and a document: index 2") << u"c3.png"_s << media << 2;
    // Five images come before it, so the index is 5. Images, music and video share one gallery.
    QTest::newRow("music opens the gallery") << u"d.mp3"_s << media << 5;
    // Not all audio is gallery media: d.mp3 is in the list above, b.m4a is not.
    QTest::newRow("audio opens in the desktop's application") << u"b.m4a"_s << QStringList() << -1;
    QTest::newRow("a document opens in the desktop's application") << u"b.pdf"_s << QStringList() << -1;
}

void TestCloudFileOperations::opening()
{
    QFETCH(QString, tapped);
    QFETCH(QStringList, gallery);
    QFETCH(int, index);
    const QString me = m_fixture->me();
    m_fixture->drive->addFolder(me, u"甲"_s);
    m_fixture->drive->addFolder(me, u"乙"_s);
    for (const QString &name : {u"a1.png"_s, u"a2.png"_s, u"b.pdf"_s, u"b.m4a"_s, u"c3.png"_s, u"c4.png"_s, u"c5.png"_s,
                                u"d.mp3"_s, u"e.mp4"_s})
        m_fixture->drive->addFile(me, name, "bytes of " + name.toUtf8());
    QVERIFY(m_fixture->loadRoot());
    // Set up before the tap, so that an opening through the desktop is recorded. The gallery rows
    // use it too, to show that nothing went to the desktop.
    DesktopOpenRecorder desktop;
    // A route above the drive: the gallery goes over everything, and the routes go.
    NavigatorState *root = sceneRootNavigator(m_fixture->scene.window());
    const QStringList routesBefore = routeNames(root);

    // handleFileTap() takes a row of the model, so the name goes to an id on the server and from
    // there to the row where the list shows it.
    m_fixture->state->handleFileTap(m_fixture->state->model()->rowOf(idOf(tapped)));
    if (gallery.isEmpty()) {
        // The desktop opening arrives some time after the tap, so it is waited for. The recorded
        // path is compared by its suffix alone, such as "pdf" for b.pdf, which leaves the local
        // file name and folder open.
        QTRY_COMPARE(desktop.opened().size(), 1);
        QVERIFY2(desktop.opened().first().endsWith(QFileInfo(tapped).suffix()), qPrintable(desktop.opened().first()));
        QCOMPARE(MediaPreviewLauncher::activeOverlayEntry(), nullptr);
        return;
    }
    QCOMPARE(desktop.opened(), QStringList());
    // Read without waiting: the gallery must be there when handleFileTap() returns.
    QQuickItem *entry = MediaPreviewLauncher::activeOverlayEntry();
    QVERIFY(entry);
    const QVariantMap arguments = entry->property("mediaPreviewArguments").toMap();
    QCOMPARE(arguments.value(u"source"_s).toString(), u"cloud"_s);
    QCOMPARE(arguments.value(u"initialIndex"_s).toInt(), index);
    QCOMPARE(arguments.value(u"floatingMode"_s).toBool(), true);
    QCOMPARE(arguments.value(u"showCloseButton"_s).toBool(), true);
    QStringList names;
    // Each element is a variant holding a CloudFileModel. The names are compared as a list, so a
    // wrong order fails as well as a missing or extra file.
    for (const QVariant &file : arguments.value(u"cloudFiles"_s).toList())
        names.append(file.value<CloudFileModel>().name);
    QCOMPARE(names, gallery);
    // On the root view's gallery layer, not pushed as a route: it stays
    // while every route above the first goes.
    QVERIFY(routesBefore.size() > 1);
    QTRY_COMPARE(routeNames(root), routesBefore.mid(0, 1));
    QVERIFY(entry == MediaPreviewLauncher::activeOverlayEntry());
    QVERIFY(entry->parentItem() == MediaPreviewLauncher::overlayKey()->currentLayer());
    // The gallery covers the whole area that holds the stack view, not just a page in it.
    QCOMPARE(entry->size(), root->stackView()->parentItem()->size());

    // A second opening replaces the first gallery.
    const QPointer<QQuickItem> first(entry);
    m_fixture->state->handleFileTap(m_fixture->state->model()->rowOf(idOf(u"a1.png"_s)));
    QTRY_VERIFY(!first);
    QVERIFY(MediaPreviewLauncher::activeOverlayEntry());
    // a1.png is the first media file, so index 0 also shows that the new gallery got its own
    // arguments and not those of the tapped row before.
    QCOMPARE(
        MediaPreviewLauncher::activeOverlayEntry()->property("mediaPreviewArguments").toMap().value(u"initialIndex"_s),
        QVariant(0));

    // Nothing to show: the open gallery stays, nothing new comes.
    QQuickItem *shown = MediaPreviewLauncher::activeOverlayEntry();
    MediaPreviewLauncher::openCloudFiles(root->stackView(), {}, 0);
    QCOMPARE(MediaPreviewLauncher::activeOverlayEntry(), shown);
}

void TestCloudFileOperations::theActionSheetAndTheDetails()
{
    const QString folder = m_fixture->drive->addFolder(m_fixture->me(), u"资料"_s);
    // The extra fields feed the details checked at the end: 1536 bytes are 1.5 times 1024 and read
    // as "1.5 KB", the count 3 reads as "3次", and the star and the link each read as "是".
    const QString file = m_fixture->drive->addFile(
        m_fixture->me(), u"a.pdf"_s, "x", {},
        {{u"fileSize"_s, 1536}, {u"downloadCount"_s, 3}, {u"isStarred"_s, true}, {u"sharedUrl"_s, u"http://h/s/1"_s}});
    QVERIFY(m_fixture->loadRoot());
    // Collects the labels in the order actionRows() gives them, so the comparisons fix the order
    // of the sheet's rows as well as their choice.
    const auto texts = [&](const QString &id) {
        QStringList rows;
        for (const QVariant &row : m_fixture->state->actionRows(id))
            rows.append(row.toMap().value(u"text"_s).toString());
        return rows;
    };
    QCOMPARE(texts(file),
             (QStringList{u"分享"_s, u"下载"_s, u"用其他应用打开"_s, u"重命名"_s, u"详细信息"_s, u"删除"_s}));
    // A folder's sheet has no download.
    QCOMPARE(texts(folder), (QStringList{u"分享"_s, u"用其他应用打开"_s, u"重命名"_s, u"详细信息"_s, u"删除"_s}));
    // No sheet while a selection exists.
    m_fixture->state->toggleSelectFile(folder);
    QCOMPARE(texts(file), QStringList());
    m_fixture->state->clearSelection();

    const QVariantMap folderDetails = m_fixture->state->fileDetails(folder);
    QCOMPARE(folderDetails.value(u"typeName"_s).toString(), u"文件夹"_s);
    QCOMPARE(folderDetails.value(u"iconName"_s).toString(), u"insert_drive_file"_s);
    QStringList rows;
    // A details row is a pair of label and value, joined here as "label=value" so that one string
    // comparison covers both.
    for (const QVariant &row : m_fixture->state->fileDetails(file).value(u"rows"_s).toList())
        rows.append(row.toList().at(0).toString() + u'=' + row.toList().at(1).toString());
    QCOMPARE(rows.size(), 6);
    // The first row and the last three are compared by text; the two between them are covered by
    // the count of six alone.
    QCOMPARE(rows.at(0), u"大小=1.5 KB"_s);
    QCOMPARE(rows.mid(3), (QStringList{u"下载次数=3次"_s, u"是否收藏=是"_s, u"是否共享=是"_s}));
}

void TestCloudFileOperations::aRenameChangesOnlyTheName()
{
    // Thumbnail, star, link and download count are set so that a rename that rebuilt the entry and
    // lost one of them would differ from the copy taken before.
    const QString id = m_fixture->drive->addFile(m_fixture->me(), u"old.png"_s, "p", {},
                                                 {{u"thumbnailUrl"_s, u"cloud/thumbs/old.png"_s},
                                                  {u"isStarred"_s, true},
                                                  {u"sharedUrl"_s, u"http://h/s/2"_s},
                                                  {u"downloadCount"_s, 4}});
    QVERIFY(m_fixture->loadRoot());
    const CloudFileModel before = m_fixture->loaded(id);

    // The view's rename sends the name trimmed.
    m_fixture->state->rename(id, u"  new name.png  "_s);
    // rename() hands back nothing to wait on here, so the success message marks the end of the
    // operation. The checks after it can then read at once.
    QTRY_COMPARE(m_fixture->messages(), QStringList{u"重命名成功"_s});
    QCOMPARE(m_fixture->drive->entry(m_fixture->me(), id)->value("name"_L1).toString(), u"new name.png"_s);
    QCOMPARE(m_fixture->loaded(id), before.copyWith({.name = u"new name.png"_s}));
    // The line above compares the loaded files; this one reads the row through the model, which
    // must carry the new name too.
    QCOMPARE(m_fixture->state->model()->fileAt(m_fixture->state->model()->rowOf(id)).name, u"new name.png"_s);
}

// The path picks the endpoint that is made to fail, the operation picks the method to call, and
// the message is that operation's own failure text.
void TestCloudFileOperations::refusedOperationsChangeNothing_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    QTest::newRow("rename") << u"rename"_s << QString::fromLatin1(FakeCloudDriveRoutes::kRenamePath) << u"重命名失败"_s;
    QTest::newRow("delete") << u"delete"_s << QString::fromLatin1(FakeCloudDriveRoutes::kDeletePath) << u"删除失败"_s;
    QTest::newRow("new folder") << u"createFolder"_s << QString::fromLatin1(FakeCloudDriveRoutes::kCreateFolderPath)
                                << u"创建失败"_s;
}

void TestCloudFileOperations::refusedOperationsChangeNothing()
{
    QFETCH(QString, operation);
    QFETCH(QString, path);
    QFETCH(QString, message);
    const QString id = m_fixture->drive->addFile(m_fixture->me(), u"a.pdf"_s, "x");
    QVERIFY(m_fixture->loadRoot());
    const QList<CloudFileModel> before = m_fixture->state->loadedFiles();
    // The server answers HTTP 200 with an envelope of code 500: not done.
    m_fixture->drive->setFailure(path, FakeCloudDriveRoutes::Failure::nullData);
    if (operation == "rename"_L1) runTask(m_fixture->state->renameFile(id, u"b.pdf"_s));
    if (operation == "delete"_L1) runTask(m_fixture->state->deleteFile(id));
    if (operation == "createFolder"_L1) runTask(m_fixture->state->createFolderApi(u"新"_s));
    // Exactly one request: the operation did go to the server and was not tried again. Were it
    // refused locally, or were the operation's name misspelt in the table, the count would be 0.
    QCOMPARE(m_fixture->drive->requestCount(path), 1);
    QCOMPARE(m_fixture->state->loadedFiles(), before);
    QTRY_COMPARE(m_fixture->messages(), QStringList{message});
}

void TestCloudFileOperations::deleteAndNewFolder()
{
    const QString folder = m_fixture->drive->addFolder(m_fixture->me(), u"上层"_s);
    QVERIFY(m_fixture->loadRoot());
    m_fixture->state->navigateToFolderAt(m_fixture->state->model()->rowOf(folder));
    // The child folder must not be created while the open folder's listing is still on its way.
    QTRY_VERIFY(!m_fixture->state->loading());
    // No parent is passed: the new folder goes into the one that is open, as the parentId below
    // confirms.
    runTask(m_fixture->state->createFolderApi(u"下层"_s));
    const QString made = idOf(u"下层"_s);
    QCOMPARE(m_fixture->drive->entry(m_fixture->me(), made)->value("parentId"_L1).toString(), folder);
    // The listing was loaded again with it.
    QCOMPARE(m_fixture->state->model()->rowOf(made), 0);

    runTask(m_fixture->state->deleteFile(made));
    QCOMPARE(m_fixture->state->loadedCount(), 0);
    QVERIFY(!m_fixture->drive->entry(m_fixture->me(), made));
    // Both messages are compared together, which also fixes their order and rules out a third.
    QTRY_COMPARE(m_fixture->messages(), (QStringList{u"创建成功"_s, u"删除成功"_s}));
}

// Typed is the raw text of the dialog's field. An empty error means that the name is accepted.
void TestCloudFileOperations::namesTheDialogsRefuse_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");
    QTest::newRow("blanks only") << u"   "_s << u"请输入名称"_s;
    QTest::newRow("a slash") << u"a/b"_s << u"名称无效"_s;
    QTest::newRow("a backslash") << u"a\\b"_s << u"名称无效"_s;
    // The blanks go before the check, so this counts as a single dot and is refused like one.
    QTest::newRow("a dot") << u" . "_s << u"名称无效"_s;
    QTest::newRow("two dots") << u".."_s << u"名称无效"_s;
    QTest::newRow("a control character") << u"a\tb"_s << u"名称无效"_s;
    QTest::newRow("blanks around a good name") << u"  报告 v2.pdf "_s << QString();
    // Dots are refused as a whole name, "." or "..", not as a part of one.
    QTest::newRow("dots inside a name") << u"a..b"_s << QString();
}

void TestCloudFileOperations::namesTheDialogsRefuse()
{
    QFETCH(QString, typed);
    QFETCH(QString, error);
    // The second argument is the caller's text for an empty name, which lets the rename and the
    // new folder dialogs word it differently. The other refusals share one text.
    QCOMPARE(CloudFileListState::nameError(typed, u"请输入名称"_s), error);
}

void TestCloudFileOperations::aBatchDeleteStopsAtTheFirstFailure()
{
    const QString me = m_fixture->me();
    const QString a = m_fixture->drive->addFile(me, u"a.txt"_s, "a");
    const QString b = m_fixture->drive->addFile(me, u"b.txt"_s, "b");
    const QString c = m_fixture->drive->addFile(me, u"c.txt"_s, "c");
    QVERIFY(m_fixture->loadRoot());
    for (const QString &id : {a, b, c})
        m_fixture->state->toggleSelectFile(id);
    // b goes elsewhere meanwhile: its request is answered 404.
    const QJsonObject body{{u"fileId"_s, b}};
    // Sent past the state object, so the list still shows b and keeps it selected. This is the
    // first of the three requests counted below.
    runTask(ApiReply::post(m_fixture->api(), deletePath(), jsonBody(body), u"删除失败"_s));

    runTask(m_fixture->state->executeBatchDelete());
    // One for b above, one for a, which succeeds, and one for b, which fails. Going on to c would
    // make it four.
    QCOMPARE(m_fixture->drive->requestCount(deletePath()), 3);
    QVERIFY(!m_fixture->drive->entry(me, a));
    // c was never sent.
    QVERIFY(m_fixture->drive->entry(me, c));
    // After a failure the selection and the list stay as they were, a included, although the
    // server has already deleted it.
    QCOMPARE(m_fixture->state->selectedIds(), (QStringList{a, b, c}));
    QCOMPARE(m_fixture->state->loadedCount(), 3);
    QTRY_COMPARE(m_fixture->messages(), QStringList{u"删除失败"_s});

    // All through: the selection clears and the listing reloads.
    m_fixture->state->clearSelection();
    m_fixture->state->toggleSelectFile(c);
    runTask(m_fixture->state->executeBatchDelete());
    QVERIFY(m_fixture->state->selectedIds().isEmpty());
    // From three entries to none although this run deleted c alone: a and b can leave the list
    // only through a reload.
    QTRY_COMPARE(m_fixture->state->loadedCount(), 0);
}

void TestCloudFileOperations::batchDownloadAndShareSkipIdsNoLongerLoaded()
{
    const QString me = m_fixture->me();
    const QString folder = m_fixture->drive->addFolder(me, u"夹"_s);
    const QString outside = m_fixture->drive->addFile(me, u"outside.txt"_s, "o");
    // Listed before the selected one: a share of "the first loaded entry" would pick it.
    m_fixture->drive->addFile(me, u"a-first.txt"_s, "f", folder);
    const QString inside = m_fixture->drive->addFile(me, u"inside.txt"_s, "i", folder);
    QVERIFY(m_fixture->loadRoot());
    m_fixture->state->toggleSelectFile(outside);
    // The selection survives the folder change; the root's entry is no longer loaded.
    m_fixture->state->navigateToFolderAt(m_fixture->state->model()->rowOf(folder));
    QTRY_VERIFY(m_fixture->state->loadedCount() == 2);
    m_fixture->state->toggleSelectFile(inside);

    // The selection is outside, then inside. The first id is not among the loaded entries and is
    // passed over, so inside is returned, as a CloudFileModel in a variant. The call also clears
    // the selection.
    const QVariant shared = m_fixture->state->batchShareFile();
    QCOMPARE(shared.value<CloudFileModel>().objectId, inside);
    QVERIFY(m_fixture->state->selectedIds().isEmpty());
    // With nothing selected the result is an invalid variant, and the message "请先选择文件" is shown,
    // the first of the three compared at the end.
    QVERIFY(!m_fixture->state->batchShareFile().isValid());

    m_fixture->state->toggleSelectFile(outside);
    m_fixture->state->toggleSelectFile(inside);
    // Two ids are selected but one is loaded, so one download starts and the message counts 1, not
    // 2.
    m_fixture->state->batchDownload();
    QVERIFY(m_fixture->state->selectedIds().isEmpty());
    QTRY_COMPARE(m_fixture->savedNames(), QStringList{u"inside.txt"_s});
    QTRY_COMPARE(m_fixture->messages(),
                 (QStringList{u"请先选择文件"_s, u"已添加 1 个下载任务"_s, u"下载完成: inside.txt"_s}));
}

void TestCloudFileOperations::uploadsMergeIntoTheOpenFolderOnly()
{
    const QString me = m_fixture->me();
    const QString folder = m_fixture->drive->addFolder(me, u"目标"_s);
    const QString other = m_fixture->drive->addFolder(me, u"别处"_s);
    m_fixture->drive->addFile(me, u"existing.txt"_s, "e", folder);
    QVERIFY(m_fixture->loadRoot());
    m_fixture->state->navigateToFolderAt(m_fixture->state->model()->rowOf(folder));
    // The folder's listing is in, the second list request after the root's. The count at the end
    // relies on this.
    QTRY_COMPARE(m_fixture->state->loadedCount(), 1);

    QTemporaryDir local;
    QFile here(local.filePath(u"here.txt"_s));
    QVERIFY(here.open(QIODevice::WriteOnly) && here.write("here") == 4);
    // Closing writes the buffered bytes out, so that the upload finds the four bytes that its size
    // field promises.
    here.close();
    QFile there(local.filePath(u"there.txt"_s));
    QVERIFY(there.open(QIODevice::WriteOnly) && there.write("there") == 5);
    there.close();
    // The last argument is the target folder. This upload goes to a folder that is not open and is
    // queued first, so the list sees a foreign upload as well as its own.
    m_fixture->provider->addFilesToUploadQueue(
        m_fixture->page(),
        {MFile{.path = there.fileName(), .fileName = u"there.txt"_s, .size = 5, .bytes = std::nullopt}}, QString(),
        other);
    m_fixture->provider->addFilesToUploadQueue(
        m_fixture->page(),
        {MFile{.path = here.fileName(), .fileName = u"here.txt"_s, .size = 4, .bytes = std::nullopt}}, QString(),
        folder);
    // Both records in: a task reads completed from its last progress report already.
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->state->loadedCount() == 2 &&
                                 m_fixture->provider->getRecentlyUploadedFilesForFolder(other).size() == 1,
                             10000);

    // Once, on top, without a reload; the other folder's upload is not here.
    QCOMPARE(m_fixture->state->loadedCount(), 2);
    // The new file stands before existing.txt, although by name it would come after it: a merged
    // upload goes on top and is not sorted in.
    QCOMPARE(m_fixture->state->loadedFiles().first().name, u"here.txt"_s);
    // Shows that the upload reached the server. Without it an empty id could also give row -1, and
    // the next check would prove nothing.
    QVERIFY(!idOf(u"there.txt"_s).isEmpty());
    QCOMPARE(m_fixture->state->model()->rowOf(idOf(u"there.txt"_s)), -1);
    // The record for the open folder is used up by the merge, while the one for the other folder
    // was still kept in the wait above.
    QVERIFY(m_fixture->provider->getRecentlyUploadedFilesForFolder(folder).isEmpty());
    // The root's listing and the folder's. A reload after the upload would be a third.
    QCOMPARE(m_fixture->drive->requestCount(QString::fromLatin1(FakeCloudDriveRoutes::kListPath)), 2);
}

void TestCloudFileOperations::theAddMenuQueuesPickedFilesAndFolders()
{
    const QString folder = m_fixture->drive->addFolder(m_fixture->me(), u"目标"_s);
    QVERIFY(m_fixture->loadRoot());
    m_fixture->state->navigateToFolderAt(m_fixture->state->model()->rowOf(folder));
    QTRY_VERIFY(!m_fixture->state->loading());
    QTemporaryDir local;
    QFile file(local.filePath(u"picked.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("picked") == 6);
    file.close();
    QVERIFY(QDir(local.path()).mkpath(u"相册"_s));
    QFile inFolder(local.filePath(u"相册/p.txt"_s));
    QVERIFY(inFolder.open(QIODevice::WriteOnly) && inFolder.write("p") == 1);
    inFolder.close();

    // A cancelled pick queues nothing.
    runTask(m_fixture->state->pickAndUploadFiles());
    QCOMPARE(m_fixture->provider->uploadTasks().size(), 0);
    // The fake dialog keeps two answers apart: a list for picking files and a single path for
    // picking a folder.
    m_fixture->dialog->answers = {file.fileName()};
    runTask(m_fixture->state->pickAndUploadFiles());
    m_fixture->dialog->answer = local.filePath(u"相册"_s);
    runTask(m_fixture->state->uploadFolder());
    QTRY_COMPARE(m_fixture->provider->uploadTasks().size(), 2);
    // Both tasks, the picked file's and the folder's, must aim at the open folder. A task without
    // a parent compares as an empty string and fails.
    for (const TransferTaskModel &task : m_fixture->provider->uploadTasks())
        QCOMPARE(task.parentId.value_or(QString()), folder);
    QVERIFY(m_fixture->messages().contains(u"正在扫描文件夹..."_s));
}

// The moc include that follows is needed because the class with Q_OBJECT is declared in this
// source file and not in a header.
BREVANT_TEST_MAIN(TestCloudFileOperations)
#include "tst_cloud_file_operations.moc"
