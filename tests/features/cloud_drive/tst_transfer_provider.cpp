/*
 * Drives a TransferProvider against an in-process fake server and checks both ends: the task
 * lists, counters and signals on the client, and the requests, stored uploads and drive entries on
 * the server. Each test gets a new scene, temporary folder, server fixture and provider from
 * init(), and cleanup() takes them down in reverse. Tests put files on disk, queue them through
 * the provider, then spin the event loop with QTRY macros or runTask until the slots are free.
 * Pausing the provider before queueing is the usual way to look at the queue before an upload
 * starts. Server delays, paces and faults must be set before the upload they are meant to affect.
 */
#include "core/models/mfile.h"
#include "core/navigation/navigator_state.h"
#include "core/services/thumbnail_service.h"
#include "fake_cloud_drive_routes.h"
#include "features/cloud_drive/transfer_provider.h"
#include "features/cloud_drive/transfer_task_list_model.h"
#include "log_capture.h"
#include "navigator_scene.h"
#include "qml_scene.h"
#include "run_task.h"
#include "scoped_clock.h"
#include "snack_bar_recorder.h"
#include "test_registry.h"
#include "test_settings.h"
#include "upload_fixture.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
using Drive = FakeCloudDriveRoutes;
// Request paths as the fake server files them. An empty result for the ticket path shows that a
// task ended before it asked the server for anything.
constexpr auto kTransferUploadPath = "file/upload";
constexpr auto kTransferTicketPath = "file/requestFileUrl";

// Turns a path constant, from here or from Drive, into the QString that requestsTo() and
// setFailure() are given.
QString transferPath(const char *path)
{
    return QString::fromLatin1(path);
}
} // namespace

// The cloud drive's upload queue and transfer records over a signed-in,
// sealed session against the fake server's drive and upload routes, with the
// queueing page in a window so that its snack bars can be read.
class TestTransferProvider : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test, while init() and cleanup() run around each
    // test function and again around each data row.
    void initTestCase();
    void init();
    void cleanup();

    // A slot whose name ends in _data fills the table for the slot of the same name without the
    // suffix, so the two must be renamed together.
    void pumpStartsTheNewestFirstWithinTheLimit();
    void pauseLetsRunningUploadsEnd();
    void resumeAndLimitsStartNothingWithoutAQueueContext();
    void limitIsHeldBetweenOneAndTen_data();
    void limitIsHeldBetweenOneAndTen();
    void raisingTheLimitStartsMore();
    void queueingSnackBars_data();
    void queueingSnackBars();
    void failures_data();
    void failures();
    void progressCompletesBeforeTheReply();
    void progressNotifiesOnlyWhenItsPercentMoves();
    void aKnownFileCompletesUnsent();
    void folderUploadCreatesTheChainAndLandsInIt();
    void anotherTargetGetsFoldersOfItsOwn();
    void anExistingFolderIsFoundOnALaterPage();
    void aFolderNeitherMadeNorFoundFailsTheTask();
    void cancelStopsTheUploadAtTheServer();
    void deletedRunningUploadRecordsNothing();
    void aNewSignInStopsTheQueueQuietly();
    void thumbnailFailureIsLoggedAndTheUploadGoesOn();
    void retryStartsAFailedUploadAgain();
    void aServerRecordIsNeverSentFromThisMachine();
    void aRepeatedRecordIdDoesNotSpinTheQueue();
    void scanFollowsNoSymbolicLink();
    void sameNameInOneMillisecondGetsItsOwnId();
    void aPageUnderAnotherRouteShowsNoSnackBar();
    void loadReplacesTheListsInOrder();
    void unshareKeepsARefusedRecord();
    void recentlyUploadedFilesByFolder();

private:
    // Writes below the temporary folder, making missing parent folders, and returns the full path.
    // An existing file is overwritten.
    QString writeFile(const QString &relativePath, const QByteArray &bytes);
    // Describes a file as it is on disk at the moment of the call. A file changed afterwards needs
    // a new MFile for its size to be right.
    MFile localFile(const QString &relativePath) const;
    // Queues files of the temporary folder as picked files into `target`.
    void queue(const QStringList &names, const std::optional<QString> &target = std::nullopt);
    // Points into the provider's own list, so use it at once and do not keep it over a call that
    // changes the queue. Null if no task has that name.
    const TransferTaskModel *task(const QString &fileName) const;
    TransferStatus statusOf(const QString &fileName) const;
    QString me() const { return m_fixture->issued.session.userId; }
    // The drive entry of `name` below `parentId` ("root" for the root).
    std::optional<QJsonObject> driveEntry(const QString &name, const QString &parentId) const;
    // True when no slot is taken and no task is pending or running. It is also true before
    // anything was queued, so call it only after queueing.
    bool allSettled() const;

    // Lives as long as the test object, unlike the members below that init() renews, because the
    // settings are redirected to it once for the whole run.
    QTemporaryDir m_settingsDir;
    QmlScene m_scene;
    // A QPointer because the scene may destroy the item first. It then reads null, and the delete
    // in cleanup() does nothing.
    QPointer<QQuickItem> m_view;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UploadFixture> m_fixture;
    std::unique_ptr<Drive> m_drive;
    std::unique_ptr<ThumbnailService> m_thumbnails;
    std::unique_ptr<TransferProvider> m_provider;
    // Watches the upload list model during each test and reports a broken model rule, such as
    // wrong row signals, as a test failure.
    std::unique_ptr<QAbstractItemModelTester> m_modelTester;
};

void TestTransferProvider::initTestCase()
{
    // The theme singleton reads the process preferences: keep them out of the user's file.
    useTestSettings(m_settingsDir.path(), u"tst_transfer_provider"_s);
}

void TestTransferProvider::init()
{
    // The scene comes first: the page item is created with its engine and placed in its window.
    QVERIFY2(m_scene.load(navigatorScene(u"/empty"_s)), qPrintable(m_scene.errorString()));
    m_view = addPageItem(m_scene.engine(), m_scene.window());
    QVERIFY(m_view);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_fixture = std::make_unique<UploadFixture>();
    // The drive is attached to the fixture's server and files, and the upload routes are told of
    // it, before the fixture starts. Finished uploads can then appear as drive entries.
    m_drive = std::make_unique<Drive>(m_fixture->session.server, m_fixture->files);
    m_fixture->uploads.setCloudDrive(m_drive.get());
    QVERIFY(m_fixture->start());
    m_thumbnails = std::make_unique<ThumbnailService>(m_fixture->fileApi);
    // The provider is handed the fixture's APIs and the thumbnail service, so both must exist by
    // now and must outlive it.
    m_provider = std::make_unique<TransferProvider>(m_fixture->session.api, m_fixture->fileApi, *m_thumbnails);
    m_modelTester = std::make_unique<QAbstractItemModelTester>(m_provider->uploadTaskList(),
                                                               QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// Tears down in the reverse order of init(). The tester goes before the model it watches, the
// provider before the services it was given, and the drive before the server it is attached to.
// The page item is deleted while its engine still exists. Resetting a pointer that init() did not
// get to fill does nothing.
void TestTransferProvider::cleanup()
{
    m_modelTester.reset();
    m_provider.reset();
    m_thumbnails.reset();
    m_drive.reset();
    m_fixture.reset();
    m_dir.reset();
    delete m_view.data();
    m_scene.reset();
}

// Opening with WriteOnly truncates, and tests rely on that to give a path new content between two
// uploads. The file is closed on return, so the caller finds the whole content on disk.
QString TestTransferProvider::writeFile(const QString &relativePath, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure too. qFatal ends the whole run, since a test on a
    // half-written file would report something misleading.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// fileName is only the last part of the path: "one/same.txt" gives "same.txt". The file should
// exist, since QFileInfo reports size 0 for a missing one.
MFile TestTransferProvider::localFile(const QString &relativePath) const
{
    const QString path = m_dir->filePath(relativePath);
    return MFile{.path = path, .fileName = QFileInfo(path).fileName(), .size = QFileInfo(path).size()};
}

// Passes the names on in a single call, so several files share one snack bar. The last name ends
// up at the top of the queue and is the first to start.
void TestTransferProvider::queue(const QStringList &names, const std::optional<QString> &target)
{
    QList<MFile> files;
    for (const QString &name : names) {
        // A file the test wrote itself keeps its content. Otherwise the text is built from the
        // name, so that different names have different bytes: content the server already knows
        // would complete without an upload and spoil the counts.
        if (!QFileInfo::exists(m_dir->filePath(name))) writeFile(name, name.toUtf8() + " 的内容\n");
        files.append(localFile(name));
    }
    m_provider->addFilesToUploadQueue(m_view, files, QString(), target);
}

// The first match wins, which is the newest task of that name. Tests with two tasks of one name go
// by index or id instead.
const TransferTaskModel *TestTransferProvider::task(const QString &fileName) const
{
    for (const TransferTaskModel &task : m_provider->uploadTasks())
        if (task.fileName == fileName) return &task;
    return nullptr;
}

// A name that is not in the list also reads as pending. Where a test expects pending, something
// else, such as a task count, has to show that the task exists.
TransferStatus TestTransferProvider::statusOf(const QString &fileName) const
{
    const TransferTaskModel *found = task(fileName);
    return found ? found->status : TransferStatus(TransferStatus::pending);
}

// Both name and parent must match, because some tests create folders of the same name below
// different parents.
std::optional<QJsonObject> TestTransferProvider::driveEntry(const QString &name, const QString &parentId) const
{
    for (const QJsonObject &entry : m_drive->entries(me()))
        if (entry.value("name"_L1).toString() == name && entry.value("parentId"_L1).toString() == parentId)
            return entry;
    return std::nullopt;
}

// The slot count is checked besides the status counts because a task turns completed at 100 %,
// while its request may still wait for the reply. Failed and cancelled tasks count as settled, so
// the outcome needs its own check.
bool TestTransferProvider::allSettled() const
{
    return m_provider->currentConcurrentUploads() == 0 && m_provider->pendingCount() == 0 &&
           m_provider->inProgressCount() == 0;
}

void TestTransferProvider::pumpStartsTheNewestFirstWithinTheLimit()
{
    // Answers held long enough that uploads started together meet at the server, even on a busy machine.
    m_fixture->uploads.setUploadDelay(500ms);
    QStringList started;
    // Adds a name each time a row changes while its status is in progress. The comparison at the
    // end thus also shows that none of these small files signals an intermediate step between
    // starting and completing.
    connect(m_provider->uploadTaskList(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &index) {
        if (index.data(TransferTaskListModel::StatusRole).toInt() == TransferStatus::inProgress)
            started.append(index.data(TransferTaskListModel::FileNameRole).toString());
    });

    // No limit is set here, so this also pins the default of 2: of five files, 5.txt and 4.txt
    // start and three wait.
    queue({u"1.txt"_s, u"2.txt"_s, u"3.txt"_s, u"4.txt"_s, u"5.txt"_s});
    // The count rises and the status moves before the first wait.
    QCOMPARE(m_provider->currentConcurrentUploads(), 2);
    // Read without returning to the event loop, so both starts must have happened inside the
    // queueing call itself.
    QCOMPARE(started, (QStringList{u"5.txt"_s, u"4.txt"_s}));
    QCOMPARE(m_provider->pendingCount(), 3);
    // The queue stands newest first.
    QCOMPARE(m_provider->uploadTasks().first().fileName, u"5.txt"_s);

    QTRY_VERIFY_WITH_TIMEOUT(allSettled(), 20000);
    QCOMPARE(started, (QStringList{u"5.txt"_s, u"4.txt"_s, u"3.txt"_s, u"2.txt"_s, u"1.txt"_s}));
    QCOMPARE(m_provider->completedCount(), 5);
    // The peak is counted by the server, so it shows real overlap and not merely what the provider
    // believes is running.
    QCOMPARE(m_drive->peakUploadsInFlight(), 2);
    QCOMPARE(m_fixture->uploads.uploads().size(), 5);
    for (const FakeUploadRoutes::Upload &upload : m_fixture->uploads.uploads())
        QCOMPARE(upload.field(u"isCloudDrive"_s), u"true"_s);
}

void TestTransferProvider::pauseLetsRunningUploadsEnd()
{
    m_fixture->uploads.setUploadDelay(200ms);
    // With two slots c.txt and b.txt start at once and a.txt waits. The pause then holds back only
    // a.txt.
    queue({u"a.txt"_s, u"b.txt"_s, u"c.txt"_s});
    m_provider->togglePause();
    QVERIFY(m_provider->isPaused());
    QCOMPARE(m_provider->inProgressCount(), 2);

    // Both end (a task counts as completed at 100 %, before its reply).
    QTRY_COMPARE_WITH_TIMEOUT(m_provider->currentConcurrentUploads(), 0, 10000);
    QCOMPARE(m_provider->completedCount(), 2);
    QCOMPARE(statusOf(u"a.txt"_s), TransferStatus::pending);

    // Resuming has to fill the free slots within the call: the next line finds a.txt in progress
    // without any waiting.
    m_provider->togglePause();
    QCOMPARE(statusOf(u"a.txt"_s), TransferStatus::inProgress);
    QTRY_COMPARE_WITH_TIMEOUT(m_provider->completedCount(), 3, 10000);
}

void TestTransferProvider::resumeAndLimitsStartNothingWithoutAQueueContext()
{
    // Pending records from the server, on an instance that never queued.
    writeFile(u"x.txt"_s, "x");
    m_drive->addTransferRecord(me(), u"upload"_s,
                               {{u"taskId"_s, u"t1"_s},
                                {u"status"_s, u"pending"_s},
                                {u"fileName"_s, u"x.txt"_s},
                                {u"url"_s, m_dir->filePath(u"x.txt"_s)}});
    // Loading fills the list but hands the provider no page, unlike queueing or retrying, which
    // both pass a view.
    runTask(m_provider->loadTransferTasks());
    QCOMPARE(m_provider->pendingCount(), 1);

    // A resume and a raised limit each start waiting uploads in other tests. Here neither may,
    // although the record is pending, its file exists and four slots are free.
    m_provider->togglePause();
    m_provider->togglePause();
    m_provider->setMaxConcurrentUploads(4);
    QCOMPARE(m_provider->currentConcurrentUploads(), 0);
    QCOMPARE(m_provider->pendingCount(), 1);
    QVERIFY(m_fixture->session.server.requestsTo(transferPath(kTransferTicketPath)).isEmpty());
}

void TestTransferProvider::limitIsHeldBetweenOneAndTen_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("limit");

    QTest::newRow("0 gives 1") << 0 << 1;
    QTest::newRow("a negative value gives 1") << -3 << 1;
    QTest::newRow("11 gives 10") << 11 << 10;
    QTest::newRow("10 stays") << 10 << 10;
    QTest::newRow("5 stays") << 5 << 5;
}

// Each row ends on a limit other than the default 2, so one notification is expected throughout.
// What happens when the value in force is set again is not covered by these rows.
void TestTransferProvider::limitIsHeldBetweenOneAndTen()
{
    QFETCH(int, asked);
    QFETCH(int, limit);
    QSignalSpy changed(m_provider.get(), &TransferProvider::changed);
    m_provider->setMaxConcurrentUploads(asked);
    QCOMPARE(m_provider->maxConcurrentUploads(), limit);
    QCOMPARE(changed.size(), 1);
}

void TestTransferProvider::raisingTheLimitStartsMore()
{
    // Held for a full second so that the two uploads started first are still open when the next
    // two reach the server. With a short delay the peak could stay below 4.
    m_fixture->uploads.setUploadDelay(1000ms);
    queue({u"1.txt"_s, u"2.txt"_s, u"3.txt"_s, u"4.txt"_s, u"5.txt"_s, u"6.txt"_s});
    QCOMPARE(m_provider->currentConcurrentUploads(), 2);

    m_provider->setMaxConcurrentUploads(4);
    // Two were running and two more start inside the call, leaving two of the six pending.
    QCOMPARE(m_provider->currentConcurrentUploads(), 4);
    QCOMPARE(m_provider->inProgressCount(), 4);
    // A lower limit stops nothing that runs.
    m_provider->setMaxConcurrentUploads(1);
    QCOMPARE(m_provider->inProgressCount(), 4);
    // After the limit falls to 1 the running four end first and the last two follow, so the peak
    // at the server stays at 4.
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(), 20000);
    QCOMPARE(m_drive->peakUploadsInFlight(), 4);
    QCOMPARE(m_provider->completedCount(), 6);
}

void TestTransferProvider::queueingSnackBars_data()
{
    QTest::addColumn<QStringList>("files"); // empty: an empty folder
    QTest::addColumn<QString>("snackBar");

    QTest::newRow("one file: its name") << QStringList{u"报告.pdf"_s} << u"正在上传: 报告.pdf"_s;
    QTest::newRow("three files: the count")
        << QStringList{u"a.txt"_s, u"b.txt"_s, u"c.txt"_s} << u"已添加 3 个文件到上传队列"_s;
    QTest::newRow("an empty folder: 0") << QStringList() << u"已添加 0 个文件到上传队列"_s;
}

void TestTransferProvider::queueingSnackBars()
{
    QFETCH(QStringList, files);
    QFETCH(QString, snackBar);
    SnackBarRecorder snackBars(m_scene.window());
    // With the queue paused no upload can start, so neither a completion nor a failure message can
    // join the one being checked.
    m_provider->togglePause(); // only the queueing message

    if (files.isEmpty()) {
        QVERIFY(QDir(m_dir->path()).mkdir(u"空文件夹"_s));
        // An empty folder goes through the folder call, since a list of picked files has no way to
        // express it. It adds no task but still shows its message, with the count 0.
        runTask(m_provider->addFolderToUploadQueue(m_view, m_dir->filePath(u"空文件夹"_s), std::nullopt));
    } else {
        queue(files);
    }
    QCOMPARE(snackBars.messages(), QStringList{snackBar});
    QCOMPARE(m_provider->uploadTasks().size(), files.size());
    QCOMPARE(m_provider->currentConcurrentUploads(), 0);
}

void TestTransferProvider::failures_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("errorMessage"); // "%1": the file's path
    QTest::addColumn<bool>("askedForATicket");

    QTest::newRow("a file removed before its turn") << u"removed"_s << u"Exception: 文件不存在: %1"_s << false;
    QTest::newRow("no source") << u"noSource"_s << u"Exception: 无法找到文件"_s << false;
    // A refused ticket passes the server's own message on to the task, and the next row pins the
    // fallback text for a refusal without one. A refused upload differs: its server message is
    // dropped for a fixed text.
    QTest::newRow("a refused ticket: its message") << u"ticket"_s << u"存储空间不足"_s << true;
    QTest::newRow("a refused ticket without one") << u"ticketSilent"_s << u"获取失败"_s << true;
    QTest::newRow("an upload answering none") << u"upload"_s << u"上传失败"_s << true;
    QTest::newRow("a control character in the name") << u"controlCharacter"_s << u"文件名无效"_s << false;
}

void TestTransferProvider::failures()
{
    QFETCH(QString, failure);
    QFETCH(QString, errorMessage);
    QFETCH(bool, askedForATicket);
    // The line break sits inside an otherwise ordinary name, so the name alone is what fails the
    // task.
    const QString name = failure == "controlCharacter"_L1 ? u"bad\nname.txt"_s : u"报告.txt"_s;
    const QString path = writeFile(name, "报告内容");
    MFile file = localFile(name);
    // Cleared after the file was described, so name and size stay valid and only the source is
    // missing.
    if (failure == "noSource"_L1) file.path.clear();
    if (failure == "ticket"_L1)
        m_fixture->uploads.setTicketFault(FakeUploadRoutes::Fault{.code = 507, .message = u"存储空间不足"_s});
    if (failure == "ticketSilent"_L1) m_fixture->uploads.setTicketFault(FakeUploadRoutes::Fault{.code = 500});
    if (failure == "upload"_L1)
        m_fixture->uploads.setUploadFault(FakeUploadRoutes::Fault{.code = 500, .message = u"磁盘故障"_s});
    SnackBarRecorder snackBars(m_scene.window());

    // Paused because an upload starts inside the queueing call. The pause leaves room to remove
    // the file after it was queued and before its turn, and resuming then starts the task.
    m_provider->togglePause();
    m_provider->addFilesToUploadQueue(m_view, {file}, QString(), std::nullopt);
    if (failure == "removed"_L1) QVERIFY(QFile::remove(path));
    m_provider->togglePause();
    QTRY_COMPARE_WITH_TIMEOUT(m_provider->failedCount(), 1, 10000);

    const TransferTaskModel &failed = m_provider->uploadTasks().first();
    // Only the row about the removed file has a placeholder. Calling arg() on a text without one
    // would print a Qt warning.
    QCOMPARE(failed.errorMessage, errorMessage.contains(u"%1"_s) ? errorMessage.arg(path) : errorMessage);
    // The last message is taken because the queueing message stands before it.
    QCOMPARE(snackBars.messages().last(), u"上传失败: "_s + name);
    QCOMPARE(snackBars.shown().last().color, QColor(0xF5, 0x6C, 0x6C));
    QCOMPARE(m_fixture->session.server.requestsTo(transferPath(kTransferTicketPath)).size(), askedForATicket ? 1 : 0);
    QVERIFY(m_provider->recentlyUploadedFiles().isEmpty());
    // The failed status can show before the slot is given back, so the slot is waited for
    // separately.
    QTRY_COMPARE(m_provider->currentConcurrentUploads(), 0);
}

void TestTransferProvider::progressCompletesBeforeTheReply()
{
    // 12 MiB read 256 KiB at a time (more than the socket buffers take at
    // once), answered only 400 ms after the last piece.
    writeFile(u"big.bin"_s, QByteArray(12 * 1024 * 1024, 'b'));
    // 12 MiB in pieces of 256 KiB makes 48 steps, so at 10 ms each the body takes about half a
    // second. That leaves time for several progress reports.
    m_fixture->uploads.setUploadPace(FakeBodyPace{.bytesPerStep = 256 * 1024, .step = 10ms});
    m_fixture->uploads.setUploadDelay(400ms);
    QList<qint64> progress;
    QSignalSpy changed(m_provider.get(), &TransferProvider::changed);
    connect(m_provider.get(), &TransferProvider::changed, this, [&] {
        // value(0) gives a default task while the list is empty, so the lambda may run at any
        // time. Repeated values are skipped, which leaves one entry for each change of the
        // percent.
        const qint64 now = m_provider->uploadTasks().value(0).progress;
        if (progress.isEmpty() || progress.last() != now) progress.append(now);
    });
    queue({u"big.bin"_s});

    QTRY_COMPARE_WITH_TIMEOUT(statusOf(u"big.bin"_s), TransferStatus::completed, 10000);
    // Completed by its progress alone: the server has not answered yet.
    QVERIFY(m_provider->recentlyUploadedFiles().isEmpty());
    // Copied before the reply arrives, because the reply may set the completion time again. The
    // check below accepts the same or a later time, not an earlier one.
    const QDateTime byProgress = *task(u"big.bin"_s)->completedAt;
    QTRY_COMPARE_WITH_TIMEOUT(m_provider->recentlyUploadedFiles().size(), 1, 10000);
    QCOMPARE(task(u"big.bin"_s)->progress, 100);
    QVERIFY(task(u"big.bin"_s)->completedAt >= byProgress);
    QCOMPARE(m_provider->recentlyUploadedFiles().first().name, u"big.bin"_s);

    // Several steps, rising, and a notification only when the whole percent moves.
    QVERIFY2(progress.size() > 3, qPrintable(QString::number(progress.size())));
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    // The slack of 6 is for notifications that move something other than the percent, such as
    // queueing or starting. With 20 different values up to 26 notifications pass, while one for
    // each raw report would go far beyond.
    QVERIFY2(changed.size() <= progress.size() + 6, qPrintable(u"%1 notifications"_s.arg(changed.size())));
}

// Qt reports a large upload's progress thousands of times; the views hear of
// it only when the whole percent moves.
void TestTransferProvider::progressNotifiesOnlyWhenItsPercentMoves()
{
    // Paused so that no real upload adds signals. The spies are made after queueing for the same
    // reason, which makes the counts below exact.
    m_provider->togglePause();
    queue({u"bar.txt"_s});
    const QString taskId = m_provider->uploadTasks().first().taskId;
    QSignalSpy changed(m_provider.get(), &TransferProvider::changed);
    QSignalSpy rows(m_provider->uploadTaskList(), &QAbstractItemModel::dataChanged);

    // Of the six reports only the first 5, the first 6 and the 99 move the percent, which gives
    // three notifications and three row changes.
    for (const qint64 percent : {5, 5, 5, 6, 6, 99})
        m_provider->updateUploadProgress(taskId, percent);
    QCOMPARE(changed.size(), 3);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(task(u"bar.txt"_s)->progress, 99);
    // Progress below 100 leaves the status alone, even for a task that was never started. Only
    // reaching 100 completes it.
    QCOMPARE(task(u"bar.txt"_s)->status, TransferStatus::pending);

    m_provider->updateUploadProgress(taskId, 100);
    QCOMPARE(task(u"bar.txt"_s)->status, TransferStatus::completed);
    QVERIFY(task(u"bar.txt"_s)->completedAt);
    // An unknown id changes nothing and tells nobody.
    m_provider->updateUploadProgress(u"upload_0_nobody"_s, 50);
    // Four in all: three from the loop, one for the 100 and none for the unknown id.
    QCOMPARE(changed.size(), 4);
}

void TestTransferProvider::aKnownFileCompletesUnsent()
{
    // Both files exist before queue() is called, so it keeps their identical bytes and does not
    // write its own text.
    writeFile(u"first.txt"_s, "相同的内容");
    writeFile(u"again.txt"_s, "相同的内容");
    queue({u"first.txt"_s});
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(), 10000);
    QList<qint64> progress;
    // Connected only after the first file has settled, so the recorded values belong to again.txt
    // alone.
    connect(m_provider->uploadTaskList(), &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &index) {
        progress.append(index.data(TransferTaskListModel::ProgressRole).toLongLong());
    });

    queue({u"again.txt"_s});
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(), 10000);
    QCOMPARE(statusOf(u"again.txt"_s), TransferStatus::completed);
    // Still only the first file's upload. The second is known by its content, yet it gets a drive
    // entry under its own name.
    QCOMPARE(m_fixture->uploads.uploads().size(), 1);
    // No progress report: straight from 0 to the stored record's 100.
    QCOMPARE(progress, (QList<qint64>{0, 100}));
    QVERIFY(driveEntry(u"again.txt"_s, u"root"_s));
}

void TestTransferProvider::folderUploadCreatesTheChainAndLandsInIt()
{
    writeFile(u"a/b/c.txt"_s, "c");
    runTask(m_provider->addFolderToUploadQueue(m_view, m_dir->filePath(u"a"_s), std::nullopt));
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(), 10000);

    QCOMPARE(m_provider->uploadTasks().size(), 1);
    // A task from a folder is named by its path including the chosen folder. The drive entry below
    // carries only the last part.
    QCOMPARE(m_provider->uploadTasks().first().fileName, u"a/b/c.txt"_s);
    QCOMPARE(m_provider->uploadTasks().first().status, TransferStatus::completed);
    const QList<FakeRequest> creates = m_fixture->session.server.requestsTo(transferPath(Drive::kCreateFolderPath));
    // One request for each level, outermost first, because creating b needs the id the server gave
    // to a.
    QCOMPARE(creates.size(), 2);
    const auto a = driveEntry(u"a"_s, u"root"_s);
    QVERIFY(a);
    // The request names the root with an empty parentId, while the drive stores its children under
    // "root".
    QCOMPARE(creates.at(0).json(), QJsonValue(QJsonObject{{u"name"_s, u"a"_s}, {u"parentId"_s, QString()}}));
    QCOMPARE(creates.at(1).json(),
             QJsonValue(QJsonObject{{u"name"_s, u"b"_s}, {u"parentId"_s, a->value("objectId"_L1)}}));
    const auto b = driveEntry(u"b"_s, a->value("objectId"_L1).toString());
    QVERIFY(b);
    QVERIFY(driveEntry(u"c.txt"_s, b->value("objectId"_L1).toString()));
    QCOMPARE(m_fixture->uploads.uploads().first().field(u"folderId"_s), b->value("objectId"_L1).toString());
    QCOMPARE(m_provider->getRecentlyUploadedFilesForFolder(b->value("objectId"_L1).toString()).size(), 1);
}

void TestTransferProvider::anotherTargetGetsFoldersOfItsOwn()
{
    writeFile(u"a/b/c.txt"_s, "c");
    const QString target = m_drive->addFolder(me(), u"共享区"_s);
    runTask(m_provider->addFolderToUploadQueue(m_view, m_dir->filePath(u"a"_s), std::nullopt));
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(), 10000);
    // The bytes have to change: with the old content the file would complete without being sent.
    writeFile(u"a/b/c.txt"_s, "changed, so that it is sent again");
    runTask(m_provider->addFolderToUploadQueue(m_view, m_dir->filePath(u"a"_s), target));
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(), 10000);

    QCOMPARE(m_provider->completedCount(), 2);
    // Two creates for the root and two for the target. The ids remembered from the first run must
    // not serve the second, or the file would land in the wrong a/b.
    QCOMPARE(m_fixture->session.server.requestsTo(transferPath(Drive::kCreateFolderPath)).size(), 4);
    const auto a = driveEntry(u"a"_s, target);
    QVERIFY(a);
    const auto b = driveEntry(u"b"_s, a->value("objectId"_L1).toString());
    QVERIFY(b);
    QVERIFY(driveEntry(u"c.txt"_s, b->value("objectId"_L1).toString()));

    // The same folder into the same target again asks nothing: the ids are known.
    writeFile(u"a/b/c.txt"_s, "a third time");
    runTask(m_provider->addFolderToUploadQueue(m_view, m_dir->filePath(u"a"_s), target));
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(), 10000);
    // Still 4, although the file itself is new. Only the folder ids are reused, so its content is
    // uploaded as usual.
    QCOMPARE(m_fixture->session.server.requestsTo(transferPath(Drive::kCreateFolderPath)).size(), 4);
}

void TestTransferProvider::anExistingFolderIsFoundOnALaterPage()
{
    // 150 folders before it by name: the lookup reads two pages of 100.
    for (int i = 0; i < 150; ++i)
        m_drive->addFolder(me(), u"0-%1"_s.arg(i, 3, 10, QChar(u'0')));
    // This is the 151st folder, so page one holds the first 100 and this one stands at place 51 on
    // page two. A lookup that stopped after one page would miss it.
    const QString existing = m_drive->addFolder(me(), u"资料"_s);
    writeFile(u"资料/说明.txt"_s, "说明");
    runTask(m_provider->addFolderToUploadQueue(m_view, m_dir->filePath(u"资料"_s), std::nullopt));
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(), 10000);

    QCOMPARE(m_provider->completedCount(), 1);
    // The parent is the id of the existing folder, so the file did not go into a second folder of
    // the same name.
    QVERIFY(driveEntry(u"说明.txt"_s, existing));
    const QList<FakeRequest> lists = m_fixture->session.server.requestsTo(transferPath(Drive::kListPath));
    QCOMPARE(lists.size(), 2);
    QCOMPARE(lists.at(1).json().toObject().value("page"_L1).toInt(), 2);
}

void TestTransferProvider::aFolderNeitherMadeNorFoundFailsTheTask()
{
    m_drive->setFolderExists(true); // every create refused, and no such folder to find
    writeFile(u"a/c.txt"_s, "c");
    runTask(m_provider->addFolderToUploadQueue(m_view, m_dir->filePath(u"a"_s), std::nullopt));
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(), 10000);

    // The failure settles the task and frees its slot, which is why the wait above ends.
    QCOMPARE(m_provider->uploadTasks().first().status, TransferStatus::failed);
    QCOMPARE(m_provider->uploadTasks().first().errorMessage, u"创建文件夹失败: a"_s);
    // Not stored a level too high.
    QVERIFY(m_fixture->session.server.requestsTo(transferPath(kTransferTicketPath)).isEmpty());
    QVERIFY(m_fixture->uploads.uploads().isEmpty());
}

void TestTransferProvider::cancelStopsTheUploadAtTheServer()
{
    writeFile(u"big.bin"_s, QByteArray(16 * 1024 * 1024, 'x'));
    // 16 MiB at 64 KiB a step is 256 steps of 20 ms, a good five seconds. The cancel below
    // therefore falls in the middle of the body.
    m_fixture->uploads.setUploadPace(FakeBodyPace{.bytesPerStep = 64 * 1024, .step = 20ms});
    SnackBarRecorder snackBars(m_scene.window());
    queue({u"big.bin"_s});
    // Progress above 0 shows that the body is on its way, so the cancel has to abort a live
    // request and not just drop a waiting task.
    QTRY_VERIFY_WITH_TIMEOUT(task(u"big.bin"_s)->progress > 0, 10000);
    const QString taskId = task(u"big.bin"_s)->taskId;

    m_provider->cancelTransfer(taskId);
    QCOMPARE(statusOf(u"big.bin"_s), TransferStatus::cancelled);
    QTRY_COMPARE(m_provider->currentConcurrentUploads(), 0);
    const qint64 progressAtCancel = task(u"big.bin"_s)->progress;
    QTest::qWait(300); // what the aborted request might still report
    QCOMPARE(statusOf(u"big.bin"_s), TransferStatus::cancelled);
    QCOMPARE(task(u"big.bin"_s)->progress, progressAtCancel);
    QVERIFY(progressAtCancel < 100);
    // The body never arrived whole: nothing stored, no entry.
    QVERIFY(m_fixture->session.server.requestsTo(transferPath(kTransferUploadPath)).isEmpty());
    QVERIFY(m_fixture->uploads.uploads().isEmpty());
    QVERIFY(!driveEntry(u"big.bin"_s, u"root"_s));
    // Only the queueing message: a cancelled upload is not announced as a failure.
    QCOMPARE(snackBars.messages(), QStringList{u"正在上传: big.bin"_s});
}

void TestTransferProvider::deletedRunningUploadRecordsNothing()
{
    m_fixture->uploads.setUploadDelay(300ms);
    SnackBarRecorder snackBars(m_scene.window());
    queue({u"gone.txt"_s});
    // Waits until the server has the whole request. The 300 ms delay then keeps the answer back
    // while the task is deleted.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->session.server.requestsTo(transferPath(kTransferUploadPath)).size(), 1, 10000);
    // Deleting removes the row but does not abort the request, unlike cancelling. The reply must
    // therefore cope with a task that is gone from the list.
    m_provider->deleteTransfer(m_provider->uploadTasks().first().taskId);
    QVERIFY(m_provider->uploadTasks().isEmpty());

    // The upload ends at the server, and nothing comes of it here.
    QTRY_COMPARE_WITH_TIMEOUT(m_provider->currentConcurrentUploads(), 0, 10000);
    QVERIFY(driveEntry(u"gone.txt"_s, u"root"_s));
    QVERIFY(m_provider->recentlyUploadedFiles().isEmpty());
    QCOMPARE(snackBars.messages(), QStringList{u"正在上传: gone.txt"_s});
}

// Files queued under one session are not the next one's to send or report.
void TestTransferProvider::aNewSignInStopsTheQueueQuietly()
{
    m_fixture->uploads.setUploadDelay(300ms);
    // With a single slot second.txt runs and first.txt waits, so the number of ticket requests
    // tells whether the queue moved on.
    m_provider->setMaxConcurrentUploads(1);
    SnackBarRecorder snackBars(m_scene.window());
    queue({u"first.txt"_s, u"second.txt"_s});
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->session.server.requestsTo(transferPath(kTransferUploadPath)).size(), 1, 10000);

    // Replaces the session while the upload still waits for its reply. The slot has to come free
    // even though the result is not used.
    m_fixture->session.signInDirectly();
    QTRY_COMPARE_WITH_TIMEOUT(m_provider->currentConcurrentUploads(), 0, 10000);
    QTest::qWait(100); // a pump would have asked for the next ticket by now
    // The newest ran: sent whole (100 %), its answer never taken; the other never started.
    QCOMPARE(statusOf(u"second.txt"_s), TransferStatus::completed);
    QCOMPARE(statusOf(u"first.txt"_s), TransferStatus::pending);
    QVERIFY(m_provider->recentlyUploadedFiles().isEmpty());
    // A second ticket would mean that first.txt had been started under the new session.
    QCOMPARE(m_fixture->session.server.requestsTo(transferPath(kTransferTicketPath)).size(), 1);
    QCOMPARE(snackBars.messages(), QStringList{u"已添加 2 个文件到上传队列"_s});
}

void TestTransferProvider::thumbnailFailureIsLoggedAndTheUploadGoesOn()
{
    writeFile(u"broken.png"_s, "not a picture at all");
    // Set up before queueing, because the thumbnail is attempted during the upload and its failure
    // shows only in the log.
    LogCapture log;
    queue({u"broken.png"_s});
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(), 10000);

    QCOMPARE(statusOf(u"broken.png"_s), TransferStatus::completed);
    QVERIFY2(log.contains(u"缩略图失败"_s), qPrintable(log.joined()));
    const QList<FakeUploadRoutes::Upload> &uploads = m_fixture->uploads.uploads();
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads.first().fileName, u"broken.png"_s);
    // The bytes are no picture, so the type must come from the file name.
    QCOMPARE(uploads.first().field(u"fileType"_s), u"image"_s);
    // The field is absent altogether, not sent empty.
    QCOMPARE(uploads.first().field(u"thumbnail"_s), std::nullopt);
}

void TestTransferProvider::retryStartsAFailedUploadAgain()
{
    m_fixture->uploads.setUploadFault(FakeUploadRoutes::Fault{.code = 500, .message = u"磁盘故障"_s});
    queue({u"again.txt"_s});
    QTRY_COMPARE_WITH_TIMEOUT(m_provider->failedCount(), 1, 10000);
    // The retry below should find a free slot, so the failed upload has to be over completely and
    // not just marked as failed.
    QTRY_COMPARE(m_provider->currentConcurrentUploads(), 0);
    m_fixture->uploads.setUploadFault(std::nullopt);

    // Paused so that the reset can be seen by itself. Otherwise the retry would start the upload
    // at once and the status would already read in progress.
    m_provider->togglePause();
    m_provider->retryTransfer(m_view, m_provider->uploadTasks().first());
    const TransferTaskModel &reset = m_provider->uploadTasks().first();
    QCOMPARE(reset.status, TransferStatus::pending);
    QCOMPARE(reset.progress, 0);
    QCOMPARE(reset.errorMessage, std::nullopt);
    m_provider->togglePause();
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(u"again.txt"_s), TransferStatus::completed, 10000);
    QVERIFY(driveEntry(u"again.txt"_s, u"root"_s));

    // A download record is only reset.
    m_drive->addTransferRecord(me(), u"download"_s,
                               {{u"taskId"_s, u"d1"_s},
                                {u"type"_s, u"download"_s},
                                {u"status"_s, u"failed"_s},
                                {u"errorMessage"_s, u"中断"_s},
                                {u"progress"_s, 40}});
    // Loading replaces the lists with the server's records, so the upload checks had to come
    // before it.
    runTask(m_provider->loadTransferTasks());
    m_provider->retryTransfer(m_view, m_provider->downloadTasks().first());
    QCOMPARE(m_provider->downloadTasks().first().status, TransferStatus::pending);
    QCOMPARE(m_provider->downloadTasks().first().progress, 0);
    QCOMPARE(m_provider->downloadTasks().first().errorMessage, std::nullopt);
    // The queue is not paused here and the retry passed a view, so a count of 0 means that the
    // download was not taken up by the upload queue.
    QCOMPARE(m_provider->currentConcurrentUploads(), 0);
}

void TestTransferProvider::aServerRecordIsNeverSentFromThisMachine()
{
    // A record the server sent names a local file: queued here, it still is not read.
    const QString secret = writeFile(u"secret.txt"_s, "do not send");
    m_drive->addTransferRecord(
        me(), u"upload"_s,
        {{u"taskId"_s, u"t9"_s}, {u"status"_s, u"failed"_s}, {u"fileName"_s, u"secret.txt"_s}, {u"url"_s, secret}});
    runTask(m_provider->loadTransferTasks());
    // The retry passes a view, so the queue really runs and reaches this task. It fails like a
    // task without a source: the path in the record's url is not taken as a file to read.
    m_provider->retryTransfer(m_view, m_provider->uploadTasks().first());
    QTRY_COMPARE_WITH_TIMEOUT(m_provider->failedCount(), 1, 10000);
    QCOMPARE(m_provider->uploadTasks().first().errorMessage, u"Exception: 无法找到文件"_s);
    QVERIFY(m_fixture->session.server.requestsTo(transferPath(kTransferTicketPath)).isEmpty());
}

void TestTransferProvider::aRepeatedRecordIdDoesNotSpinTheQueue()
{
    // The failed record stands first and the pending one last, both under one id, so a lookup by
    // id finds the first.
    m_drive->addTransferRecord(me(), u"upload"_s, {{u"taskId"_s, u"same"_s}, {u"status"_s, u"failed"_s}});
    m_drive->addTransferRecord(me(), u"upload"_s, {{u"taskId"_s, u"same"_s}, {u"status"_s, u"pending"_s}});
    runTask(m_provider->loadTransferTasks());

    // The retried record fails for want of a source while its twin stays pending. If the queue
    // took the twin, a status change by id would reach the first record instead and the twin would
    // be found pending again without end. The slot count dropping to 0 shows that the queue came
    // to rest.
    m_provider->retryTransfer(m_view, m_provider->uploadTasks().first());
    QTRY_COMPARE(m_provider->currentConcurrentUploads(), 0);
    QCOMPARE(m_provider->uploadTasks().first().status, TransferStatus::failed);
    QCOMPARE(m_provider->uploadTasks().last().status, TransferStatus::pending);
}

void TestTransferProvider::scanFollowsNoSymbolicLink()
{
    writeFile(u"top/a.txt"_s, "a");
    writeFile(u"top/sub/b.txt"_s, "b");
    const QString outside = writeFile(u"outside/secret.txt"_s, "outside");
    // Three kinds of link: to a file outside, to a folder outside, and back to the folder being
    // scanned. Following the first two would upload files that were not chosen, and following the
    // third could go round in circles.
    QVERIFY(QFile::link(outside, m_dir->filePath(u"top/link.txt"_s)));
    QVERIFY(QFile::link(m_dir->filePath(u"outside"_s), m_dir->filePath(u"top/outside-link"_s)));
    QVERIFY(QFile::link(m_dir->filePath(u"top"_s), m_dir->filePath(u"top/sub/loop"_s)));

    // Paused because only the list of found files matters here.
    m_provider->togglePause();
    runTask(m_provider->addFolderToUploadQueue(m_view, m_dir->filePath(u"top"_s), std::nullopt));
    QStringList names;
    for (const TransferTaskModel &task : m_provider->uploadTasks())
        names.append(task.fileName);
    // Newest first: the scan's last file stands at the top.
    QCOMPARE(names, (QStringList{u"top/sub/b.txt"_s, u"top/a.txt"_s}));
}

void TestTransferProvider::sameNameInOneMillisecondGetsItsOwnId()
{
    // The clock is pinned, so both tasks are made in the same millisecond and would get equal ids
    // if time and name were the only parts.
    ScopedClock clock(QDateTime(QDate(2026, 3, 4), QTime(12, 0), QTimeZone::utc()));
    writeFile(u"one/same.txt"_s, "1");
    writeFile(u"two/same.txt"_s, "2");
    m_provider->togglePause();
    MFile first = localFile(u"one/same.txt"_s);
    MFile second = localFile(u"two/same.txt"_s);
    m_provider->addFilesToUploadQueue(m_view, {first, second}, QString(), std::nullopt);
    // Refers to the provider's own list, so the statuses read after the cancel below are the
    // current ones.
    const QList<TransferTaskModel> &tasks = m_provider->uploadTasks();
    QCOMPARE(tasks.size(), 2);
    // Index 1 is the older task, and it keeps the plain form, here upload_1772625600000_same.txt.
    // Only the later one has to differ.
    QCOMPARE(tasks.at(1).taskId, u"upload_%1_same.txt"_s.arg(clock.instant().toMSecsSinceEpoch()));
    QVERIFY(tasks.at(0).taskId != tasks.at(1).taskId);

    // Cancelling the newer leaves the older as it was.
    m_provider->cancelTransfer(tasks.at(0).taskId);
    QCOMPARE(tasks.at(0).status, TransferStatus::cancelled);
    QCOMPARE(tasks.at(1).status, TransferStatus::pending);
}

void TestTransferProvider::aPageUnderAnotherRouteShowsNoSnackBar()
{
    QVERIFY(TransferProvider::mounted(m_view));
    NavigatorState *navigator = sceneRootNavigator(m_scene.window());
    QVERIFY(navigator);
    auto pushed = navigator->pushNamed(u"/empty"_s);
    // The page item still exists below the new route, so mounted() has to look at the route and
    // not just at the item. The change takes effect only after the event loop has run.
    QTRY_VERIFY(!TransferProvider::mounted(m_view));

    SnackBarRecorder snackBars(m_scene.window());
    queue({u"hidden.txt"_s});
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(), 10000);
    QCOMPARE(statusOf(u"hidden.txt"_s), TransferStatus::completed);
    // The recorder watches the whole window, so a message on the new page would be seen as well.
    // The upload completes regardless of the page being covered.
    QVERIFY(snackBars.messages().isEmpty());
    // No view at all: not mounted either.
    QVERIFY(!TransferProvider::mounted(nullptr));
}

void TestTransferProvider::loadReplacesTheListsInOrder()
{
    QSignalSpy changed(m_provider.get(), &TransferProvider::changed);
    m_drive->addTransferRecord(me(), u"upload"_s, {{u"taskId"_s, u"u1"_s}, {u"status"_s, u"completed"_s}});
    m_drive->addTransferRecord(me(), u"download"_s, {{u"taskId"_s, u"d1"_s}, {u"type"_s, u"download"_s}});
    m_drive->addTransferRecord(me(), u"share"_s,
                               {{u"taskId"_s, u"f1"_s}, {u"isShared"_s, true}, {u"shareUrl"_s, u"http://s.test/1"_s}});
    runTask(m_provider->loadTransferTasks());
    // A single request of type "all" brings the three lists.
    QCOMPARE(m_fixture->session.server.requestsTo(transferPath(Drive::kTransferListPath)).first().json(),
             QJsonValue(QJsonObject{{u"type"_s, u"all"_s}}));
    QCOMPARE(m_provider->uploadTasks().first().taskId, u"u1"_s);
    QCOMPARE(m_provider->downloadTasks().first().type, TransferType::download);
    QCOMPARE(m_provider->shareTasks().first().shareUrl, u"http://s.test/1"_s);
    QCOMPARE(changed.size(), 2); // loading, loaded
    QVERIFY(!m_provider->isLoading());

    // A record that cannot be read: the uploads before it are replaced, the later lists stay.
    m_drive->addTransferRecord(me(), u"upload"_s, {{u"taskId"_s, u"u2"_s}});
    m_drive->addTransferRecord(me(), u"download"_s, {{u"taskId"_s, u"d2"_s}, {u"fileSize"_s, u"大"_s}});
    LogCapture log;
    runTask(m_provider->loadTransferTasks());
    QCOMPARE(m_provider->uploadTasks().size(), 2);
    QCOMPARE(m_provider->downloadTasks().size(), 1);
    QCOMPARE(m_provider->shareTasks().size(), 1);
    QVERIFY(!m_provider->isLoading());
    QVERIFY(log.contains(u"[TransferProvider] 加载传输记录失败: "_s));

    // A refused load changes nothing.
    m_drive->setFailure(transferPath(Drive::kTransferListPath), Drive::Failure::nullData);
    runTask(m_provider->loadTransferTasks());
    QCOMPARE(m_provider->uploadTasks().size(), 2);
    QVERIFY(!m_provider->isLoading());
}

void TestTransferProvider::unshareKeepsARefusedRecord()
{
    // The drive's id of the file doubles as the record's taskId below, since unshareFile() sends
    // the id it is given as fileId.
    const QString shared = m_drive->addFile(me(), u"季度报告.pdf"_s, "%PDF", {},
                                            {{u"sharedUrl"_s, u"http://s.test/r"_s}, {u"sharedToken"_s, u"r"_s}});
    m_drive->addTransferRecord(me(), u"share"_s, {{u"taskId"_s, shared}, {u"isShared"_s, true}});
    m_drive->addTransferRecord(me(), u"share"_s, {{u"taskId"_s, u"refused"_s}, {u"isShared"_s, true}});
    runTask(m_provider->loadTransferTasks());
    QCOMPARE(m_provider->shareTasks().size(), 2);

    runTask(m_provider->unshareFile(shared));
    QCOMPARE(m_fixture->session.server.requestsTo(transferPath(Drive::kCancelSharePath)).first().json(),
             QJsonValue(QJsonObject{{u"fileId"_s, shared}}));
    // An accepted request removes the record here without another load, and the drive entry has
    // lost its link as well.
    QCOMPARE(m_provider->shareTasks().size(), 1);
    QCOMPARE(m_drive->entry(me(), shared)->value("sharedUrl"_L1).toString(), QString());

    // The server refuses (code 500 in an HTTP 200 answer): the record stays, listeners still hear.
    m_drive->setFailure(transferPath(Drive::kCancelSharePath), Drive::Failure::nullData);
    QSignalSpy changed(m_provider.get(), &TransferProvider::changed);
    runTask(m_provider->unshareFile(u"refused"_s));
    QCOMPARE(m_provider->shareTasks().size(), 1);
    QCOMPARE(changed.size(), 1);
    // An id with no record asks nothing.
    runTask(m_provider->unshareFile(u"nothing"_s));
    // Two requests in all, one for the accepted id and one for the refused. The unknown id adds
    // none.
    QCOMPARE(m_fixture->session.server.requestsTo(transferPath(Drive::kCancelSharePath)).size(), 2);
}

void TestTransferProvider::recentlyUploadedFilesByFolder()
{
    const QString folder = m_drive->addFolder(me(), u"文档"_s);
    queue({u"root.txt"_s});
    // The target is the folder's id on the drive, which later serves as the key for the lookup by
    // folder.
    queue({u"inner.txt"_s}, folder);
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(), 10000);
    QCOMPARE(m_provider->recentlyUploadedFiles().size(), 2);

    const auto names = [](const QList<CloudFileModel> &files) {
        QStringList list;
        for (const CloudFileModel &file : files)
            list.append(file.name);
        return list;
    };
    // An empty id and "root" both mean the root, and neither includes files from folders below it.
    QCOMPARE(names(m_provider->getRecentlyUploadedFilesForFolder(QString())), QStringList{u"root.txt"_s});
    QCOMPARE(names(m_provider->getRecentlyUploadedFilesForFolder(u"root"_s)), QStringList{u"root.txt"_s});
    QCOMPARE(names(m_provider->getRecentlyUploadedFilesForFolder(folder)), QStringList{u"inner.txt"_s});

    const QString innerId = m_provider->getRecentlyUploadedFilesForFolder(folder).first().objectId;
    // Clearing goes by object id and takes out only the ids it is given, so the file in the root
    // stays listed.
    m_provider->clearRecentlyUploadedFiles({innerId});
    QCOMPARE(names(m_provider->recentlyUploadedFiles()), QStringList{u"root.txt"_s});
}

// The Q_OBJECT class is defined in this source file, so the moc output has to be included below,
// after the class.
BREVANT_TEST_MAIN(TestTransferProvider)
#include "tst_transfer_provider.moc"
