/*
 * Runs FileManager's downloads against a local fake server and checks both the bytes on disk and
 * the requests sent. A test puts content under a key with serve(), if need be with faults such as
 * a dropped connection, and starts the download in one of two ways: getCachedOrDownload() gives a
 * task that ends in a path or in nothing, while downloadFile() gives an id whose state is read
 * through task(). Bytes gather in a .part file beside the target until the file is whole, which
 * makes resuming possible. cleanup() inspects the request log before it lets the server go.
 */
#include "core/api/download_cancel_token.h"
#include "core/models/download_task.h"
#include "core/services/download_task_stream.h"
#include "core/services/file_manager.h"
#include "fake_brevant_server.h"
#include "fake_file_revealer.h"
#include "fake_file_routes.h"
#include "run_task.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Waits between attempts: 1×, then 4× this.
constexpr auto kDownloadRetryUnit = 20ms;

// The same seed gives the same bytes on each run. Random content matters for the resume tests: a
// block that is repeated, missing or out of place changes the hash, which uniform filler would
// hide unless the length changed. bounded(256) yields 0 to 255.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A file that cannot be opened gives an empty result, which equals no digest, so the comparison in
// the test fails. addData() reads the open file through to its end.
QByteArray fileSha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Replaces the file's content but creates no folders, so tests that plant a .part file call
// mkpath() first.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}
} // namespace

// Downloads into the cache against the fake server's files: resumes, retries,
// faults, the queue's limit and shared targets.
class TestFileDownload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void downloadsIntoTheCache();
    void resumesFromTheBytesHeld_data();
    void resumesFromTheBytesHeld();
    void resumeWithAWrongRangeStartsAgain();
    void partLargerThanTheFileStartsAgain();
    void wholePartAnswered416Completes();
    void droppedConnectionResumes();
    void bodyWithoutLength();
    void emptyBodyFailsAtOnce();
    void retries_data();
    void retries();
    void cancelledLeavesNothingAtTheTarget();
    void atMostThreeAtOnce();
    void twoRequestsShareOneDownload();
    void managerGoneMidDownload();
    void endedTasksAreLetGo();
    void failedAndCancelledTasksAreLetGo_data();
    void failedAndCancelledTasksAreLetGo();

private:
    // Serves `content` under `key` and gives its URL.
    QString serve(const QString &key, const QByteArray &content, const FakeFileFaults &faults = {});
    QString target(CacheFileType type, const QString &url) { return m_manager->generateLocalPath(type, url); }
    // Leaves out the HEAD probes, so that tests can count download attempts alone.
    QList<FakeRequest> gets(const QString &key) const;
    // Queues a download straight away and waits until it has finished.
    DownloadTask downloadAndWait(const QString &url, const QString &savePath);

    // Declared in the order init() fills them. Members are destroyed in reverse, so even without
    // cleanup() the manager goes before the server and the folder it works with.
    std::unique_ptr<QTemporaryDir> m_documents;
    std::unique_ptr<FakeBrevantServer> m_server;
    FakeFileRoutes *m_files = nullptr;
    std::unique_ptr<FileManager> m_manager;
};

void TestFileDownload::init()
{
    m_documents = std::make_unique<QTemporaryDir>();
    QVERIFY(m_documents->isValid());
    m_server = std::make_unique<FakeBrevantServer>();
    QVERIFY(m_server->start());
    m_files = new FakeFileRoutes(*m_server);
    // The retry unit of 20 ms makes the waits 20 and 80 ms in place of the default 2 and 8 s. The
    // 5 s timeouts end a stuck request long before the defaults would.
    const FileManagerTimings timings{
        .connectTimeout = 5s, .receiveTimeout = 5s, .sendTimeout = 5s, .retryWaitUnit = kDownloadRetryUnit};
    m_manager = std::make_unique<FileManager>(FileManagerOptions{
        .documentsDir = m_documents->path(), .timings = timings, .revealer = std::make_shared<FakeFileRevealer>()});
}

void TestFileDownload::cleanup()
{
    // Downloads are plain requests: no credentials of the session go along.
    for (const FakeRequest &request : m_server->requests()) {
        // The check sits in cleanup() so that it covers the requests of whichever test has just
        // run. It has to come before the resets, because the log belongs to the server.
        for (const auto *header : {"Authorization", "token", "userId", "Cookie", "X-Encrypted"})
            QVERIFY2(!request.hasHeader(header), header);
        QVERIFY(!request.query.hasQueryItem(u"token"_s));
        QVERIFY(!request.query.hasQueryItem(u"userId"_s));
    }
    // The manager goes first, while the server and the folder it uses still exist. Where a test
    // has already dropped the manager, this reset does nothing.
    m_manager.reset();
    m_server.reset();
    m_documents.reset();
}

QString TestFileDownload::serve(const QString &key, const QByteArray &content, const FakeFileFaults &faults)
{
    m_files->addFile(key, content, faults);
    return m_files->url(key).toString();
}

QList<FakeRequest> TestFileDownload::gets(const QString &key) const
{
    // The log is searched by request path, which is the route /im/v1/file/ followed by the key;
    // the order of the log is kept, so first() is the earliest attempt found.
    QList<FakeRequest> found;
    for (const FakeRequest &request : m_server->requestsTo(u"/im/v1/file/"_s + key))
        if (request.method == u"GET"_s) found.append(request);
    return found;
}

DownloadTask TestFileDownload::downloadAndWait(const QString &url, const QString &savePath)
{
    // downloadFile() returns an id at once, and the work goes on in the event loop that the wait
    // below keeps turning.
    const QString id = m_manager->downloadFile(QFileInfo(savePath).fileName(), savePath, url);
    // QTRY_VERIFY leaves its function with a bare return, which does not compile where a
    // DownloadTask has to be returned; the lambda gives it a void function to leave. The 10 s
    // limit covers three attempts and their waits.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(isFinished(m_manager->task(id)->status), 10000); }();
    // An ended task can still be read for a while, as endedTasksAreLetGo() shows, so it is copied
    // out here.
    return *m_manager->task(id);
}

void TestFileDownload::downloadsIntoTheCache()
{
    const QByteArray content = randomBytes(1'500'000, 1);
    const QString url = serve(u"image/2024/05/photo.png"_s, content);
    QList<std::pair<qint64, qint64>> progress;
    const auto path = runTask(m_manager->getCachedOrDownload(u"photo.png"_s, CacheFileType::image, url,
                                                             [&progress](qint64 received, qint64 total) {
                                                                 progress.append({received, total});
                                                             }));

    QCOMPARE(path, m_documents->path() + u"/brevant/cache/image/2024/05/photo.png"_s);
    QCOMPARE(fileSha256(*path), sha256(content));
    // The .part file has become the target, so nothing of it may remain.
    QVERIFY(!QFileInfo::exists(*path + u".part"_s));
    QCOMPARE(gets(u"image/2024/05/photo.png"_s).size(), 1);
    // With no bytes held there is nothing to continue, so the request asks for the whole file.
    QVERIFY(!gets(u"image/2024/05/photo.png"_s).first().hasHeader("Range"));

    // Progress: the size known from the first report, growing, at most once per 256 KiB.
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), std::pair(qint64(content.size()), qint64(content.size())));
    for (qsizetype i = 1; i < progress.size(); ++i) {
        QCOMPARE(progress[i].second, qint64(content.size()));
        QVERIFY(progress[i].first >= progress[i - 1].first);
    }
    // With steps of 256 KiB, 1,500,000 / 262,144 gives 5 in whole numbers, so at most 8 reports
    // pass. The 3 extra leave room for reports at the start and the end.
    QVERIFY(progress.size() <= content.size() / FileManager::kProgressStepBytes + 3);

    // A second request finds it without asking the server.
    m_server->clearRequests();
    // The log was emptied just before, so an empty log afterwards shows that the answer came from
    // the disk.
    QCOMPARE(runTask(m_manager->getCachedOrDownload(u"photo.png"_s, CacheFileType::image, url)), path);
    QVERIFY(m_server->requests().isEmpty());
}

// Both rows start with the same .part file and must end with the same content; they differ in
// whether the server honours the Range header.
void TestFileDownload::resumesFromTheBytesHeld_data()
{
    QTest::addColumn<bool>("ignoreRange");
    QTest::newRow("206 from the bytes held: appended") << false;
    QTest::newRow("200 to the ranged request: started again") << true;
}

void TestFileDownload::resumesFromTheBytesHeld()
{
    QFETCH(bool, ignoreRange);
    const QByteArray content = randomBytes(700'000, 2);
    const QString url = serve(u"file/report.pdf"_s, content, {.ignoreRange = ignoreRange});
    const QString path = target(CacheFileType::file, url);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The first 300,000 of 700,000 bytes are held, numbered 0 to 299,999, so the request has to go
    // on from byte 300,000.
    writeBytes(path + u".part"_s, content.left(300'000));

    QCOMPARE(runTask(m_manager->getCachedOrDownload(u"report.pdf"_s, CacheFileType::file, url)), path);
    // In the row with the ignored range the answer is the full 700,000 bytes. Adding them to the
    // part would give 1,000,000 and another hash, so the part has to be overwritten.
    QCOMPARE(fileSha256(path), sha256(content));
    QVERIFY(!QFileInfo::exists(path + u".part"_s));

    // The first file in this path belongs to the server's route, the second to the key
    // file/report.pdf.
    const auto requests = m_server->requestsTo(u"/im/v1/file/file/report.pdf"_s);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].method, u"HEAD"_s); // the probe for the full size
    QCOMPARE(requests[0].header("Range"), u"bytes=0-0"_s);
    QCOMPARE(requests[1].method, u"GET"_s);
    QCOMPARE(requests[1].header("Range"), u"bytes=300000-"_s);
}

// Covers a server that answers 206 but sends bytes from another place than asked. Adding them to
// the 100,000 bytes held would repeat the start of the file, so the answer's start has to be
// compared with the requested one.
void TestFileDownload::resumeWithAWrongRangeStartsAgain()
{
    const QByteArray content = randomBytes(500'000, 3);
    const QString url = serve(u"file/a.bin"_s, content, {.wrongRangeStart = true});
    const QString path = target(CacheFileType::file, url);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    writeBytes(path + u".part"_s, content.left(100'000));

    // 206 from byte 0 to a request from byte 100000: nothing appended, the next attempt starts afresh.
    QCOMPARE(downloadAndWait(url, path).status, DownloadStatus::completed);
    QCOMPARE(fileSha256(path), sha256(content));
    const auto requests = gets(u"file/a.bin"_s);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].header("Range"), u"bytes=100000-"_s);
    // No Range header shows that the 100,000 bytes held were given up before the second attempt.
    QVERIFY(!requests[1].hasHeader("Range"));
}

void TestFileDownload::partLargerThanTheFileStartsAgain()
{
    const QByteArray content = randomBytes(200'000, 4);
    const QString url = serve(u"file/b.bin"_s, content);
    const QString path = target(CacheFileType::file, url);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // Ten bytes more than the file has: 200,010 against 200,000. The probe reveals the real size,
    // so the part cannot be a beginning of this file and is not continued.
    writeBytes(path + u".part"_s, content + "stale tail");

    QCOMPARE(downloadAndWait(url, path).status, DownloadStatus::completed);
    QCOMPARE(fileSha256(path), sha256(content));
    // The mismatch is settled before the download itself, so a single GET without a range is
    // enough.
    QCOMPARE(gets(u"file/b.bin"_s).size(), 1);
    QVERIFY(!gets(u"file/b.bin"_s).first().hasHeader("Range"));
}

void TestFileDownload::wholePartAnswered416Completes()
{
    const QByteArray content = randomBytes(64'000, 5);
    const QString url = serve(u"file/c.bin"_s, content, {.failHead = true});
    const QString path = target(CacheFileType::file, url);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The part already holds the file's 64,000 bytes, numbered 0 to 63,999, but was not yet moved
    // to the target. A range from byte 64,000 therefore starts just past the end.
    writeBytes(path + u".part"_s, content);

    // No size from the probe, so the range goes out and the server refuses it: the file is whole.
    const DownloadTask task = downloadAndWait(url, path);
    QCOMPARE(task.status, DownloadStatus::completed);
    // The total is known in the end although the probe gave no size.
    QCOMPARE(task.totalBytes, content.size());
    QCOMPARE(fileSha256(path), sha256(content));
    // At the first attempt: one probe, one GET.
    QCOMPARE(m_server->requestsTo(u"/im/v1/file/file/c.bin"_s).size(), 2);
    QCOMPARE(gets(u"file/c.bin"_s).size(), 1);
    QCOMPARE(gets(u"file/c.bin"_s).first().header("Range"), u"bytes=64000-"_s);
}

void TestFileDownload::droppedConnectionResumes()
{
    const QByteArray content = randomBytes(1'000'000, 6);
    // The connection closes after 400,000 of 1,000,000 bytes. Those stay in the .part file, and
    // the next attempt asks for the remaining 600,000.
    const QString url = serve(u"video/clip.mp4"_s, content, {.dropAfterBytes = 400'000});
    const QString path = target(CacheFileType::video, url);

    QCOMPARE(runTask(m_manager->getCachedOrDownload(u"clip.mp4"_s, CacheFileType::video, url)), path);
    QCOMPARE(fileSha256(path), sha256(content));
    // Qt itself may send the first request again on a new connection when the
    // first one closes; the attempt after it continues from what arrived.
    const auto requests = gets(u"video/clip.mp4"_s);
    QVERIFY(requests.size() == 2 || requests.size() == 3);
    QVERIFY(!requests.first().hasHeader("Range"));
    QCOMPARE(requests.last().header("Range"), u"bytes=400000-"_s);
}

void TestFileDownload::bodyWithoutLength()
{
    const QByteArray content = randomBytes(300'000, 7);
    // With no length announced there is no total to check against while receiving, so the end of
    // the transfer has to count as the end of the file. The hash shows that nothing was cut off.
    const QString url = serve(u"file/d.bin"_s, content, {.noContentLength = true});
    const QString path = target(CacheFileType::file, url);
    const DownloadTask task = downloadAndWait(url, path);
    QCOMPARE(task.status, DownloadStatus::completed);
    QCOMPARE(fileSha256(path), sha256(content));
}

// A successful answer without content is treated as final, unlike the HTTP 500 in retries(), which
// is tried again. Neither an empty target nor an empty part may stay behind, since the former
// would pass for a cached file.
void TestFileDownload::emptyBodyFailsAtOnce()
{
    const QString url = serve(u"file/gone.pdf"_s, randomBytes(1000, 8), {.emptyBody = true});
    const QString path = target(CacheFileType::file, url);
    const DownloadTask task = downloadAndWait(url, path);
    QCOMPARE(task.status, DownloadStatus::failed);
    // The message says that the server returned no file content and asks to check whether the file
    // still exists.
    QCOMPARE(task.error, u"服务端未返回文件内容，请确认文件是否仍然存在"_s);
    QCOMPARE(gets(u"file/gone.pdf"_s).size(), 1); // no further attempt
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(path + u".part"_s));

    // Comes after the GETs were counted, as this call may ask the server again. Its callers get no
    // path and no error text.
    QCOMPARE(runTask(m_manager->getCachedOrDownload(u"gone.pdf"_s, CacheFileType::file, url)), std::nullopt);
}

// failures is the number of requests the server answers with 500 before it serves the file. Three
// attempts are made in all, so 2 failures leave one that succeeds and 3 leave none.
void TestFileDownload::retries_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<DownloadStatus>("expected");
    QTest::newRow("500, 500, 200: the third attempt completes") << 2 << DownloadStatus::completed;
    QTest::newRow("500 three times: failed") << 3 << DownloadStatus::failed;
}

void TestFileDownload::retries()
{
    QFETCH(int, failures);
    QFETCH(DownloadStatus, expected);
    const QByteArray content = randomBytes(50'000, 9);
    const QString url = serve(u"file/e.bin"_s, content, {.failFirst = failures});
    const QString path = target(CacheFileType::file, url);

    const DownloadTask task = downloadAndWait(url, path);
    QCOMPARE(task.status, expected);
    const auto requests = gets(u"file/e.bin"_s);
    // Three in both rows: the first succeeds on the last attempt, the second gives up after it.
    QCOMPARE(requests.size(), 3);
    // Waits of 1 and 4 units between the attempts (a coarse timer may fire up to 5 % early).
    const qint64 unit = kDownloadRetryUnit.count();
    // With a unit of 20 ms the lower limits are 18 and 72 ms, a tenth below the nominal 20 and 80.
    // There is no upper limit, since a busy machine may stretch a wait.
    QVERIFY2(requests[1].receivedAtMs - requests[0].receivedAtMs >= unit * 9 / 10, "first wait too short");
    QVERIFY2(requests[2].receivedAtMs - requests[1].receivedAtMs >= unit * 4 * 9 / 10, "second wait too short");
    if (expected == DownloadStatus::completed) {
        QCOMPARE(fileSha256(path), sha256(content));
    } else {
        // The error of a failed task names the HTTP status of the server's answer.
        QVERIFY(task.error->contains(u"HTTP 500"_s));
        QVERIFY(!QFileInfo::exists(path));
    }
}

void TestFileDownload::cancelledLeavesNothingAtTheTarget()
{
    const QByteArray content = randomBytes(400'000, 10);
    // At 16 KiB every 10 ms the 400,000 bytes take 25 pieces, about a quarter of a second, which
    // leaves time to cancel midway.
    const QString url = serve(u"file/slow.bin"_s, content, {.trickleBytes = 16 * 1024, .trickleInterval = 10ms});
    const QString path = target(CacheFileType::file, url);
    const QString id = m_manager->downloadFile(u"slow.bin"_s, path, url);
    // Cancelling before bytes arrive would leave no part to check below.
    QTRY_VERIFY(m_manager->task(id)->receivedBytes > 0);

    // Cancelling is a request; the task reaches its new status a little later, hence the wait.
    m_manager->task(id)->cancelToken->cancel();
    QTRY_COMPARE(m_manager->task(id)->status, DownloadStatus::cancelled);
    QVERIFY(!QFileInfo::exists(path));
    // What arrived stays for a later resume.
    QVERIFY(QFileInfo(path + u".part"_s).size() > 0);
    // A cancelled download is not tried again.
    QCOMPARE(gets(u"file/slow.bin"_s).size(), 1);
}

void TestFileDownload::atMostThreeAtOnce()
{
    QList<QByteArray> contents;
    // QCoro::Task can be moved but not copied, which std::vector allows for.
    std::vector<QCoro::Task<std::optional<QString>>> downloads;
    for (int i = 0; i < 4; ++i) {
        contents.append(randomBytes(64 * 1024, 20 + i));
        // Eight pieces of 8 KiB at 10 ms each keep a download running long enough for the others
        // to overlap with it. Each file has its own seed, so content that ends up in the wrong
        // target shows in the hash.
        const QString url =
            serve(u"file/q%1.bin"_s.arg(i), contents.last(), {.trickleBytes = 8 * 1024, .trickleInterval = 10ms});
        // The tasks start running when created, so the four requests stand in the queue before the
        // first is awaited. The display name is the same for all; the keys q0 to q3 keep the
        // targets apart.
        downloads.push_back(m_manager->getCachedOrDownload(u"q.bin"_s, CacheFileType::file, url));
    }
    for (int i = 0; i < 4; ++i) {
        const auto path = runTask(std::move(downloads[i]));
        QVERIFY(path);
        QCOMPARE(fileSha256(*path), sha256(contents[i]));
    }
    // Equality checks both sides: the limit is not exceeded, and it is reached, so downloads do
    // run side by side.
    QCOMPARE(m_files->peakRunningDownloads(), FileManager::kMaxConcurrentDownloads);
    // The fourth went out only once one of the first three had ended.
    const qint64 fourthAt = gets(u"file/q3.bin"_s).first().receivedAtMs;
    for (int i = 0; i < 3; ++i)
        QVERIFY(gets(u"file/q%1.bin"_s.arg(i)).first().receivedAtMs < fourthAt);
}

void TestFileDownload::twoRequestsShareOneDownload()
{
    const QByteArray content = randomBytes(128 * 1024, 30);
    const QString url = serve(u"image/shared.png"_s, content, {.trickleBytes = 16 * 1024, .trickleInterval = 10ms});
    auto first = m_manager->getCachedOrDownload(u"shared.png"_s, CacheFileType::image, url);
    // Asked for while the first is still under way, so the cache cannot answer yet. The second
    // request has to join the running download, otherwise two transfers would write to one .part
    // file.
    auto second = m_manager->getCachedOrDownload(u"shared.png"_s, CacheFileType::image, url);
    const auto firstPath = runTask(std::move(first));
    const auto secondPath = runTask(std::move(second));
    QVERIFY(firstPath);
    QCOMPARE(secondPath, firstPath);
    QCOMPARE(fileSha256(*firstPath), sha256(content));
    QCOMPARE(gets(u"image/shared.png"_s).size(), 1);
}

void TestFileDownload::managerGoneMidDownload()
{
    const QByteArray content = randomBytes(200'000, 40);
    const QString url = serve(u"file/orphan.bin"_s, content, {.trickleBytes = 16 * 1024, .trickleInterval = 10ms});
    const QString path = target(CacheFileType::file, url);
    auto download = m_manager->getCachedOrDownload(u"orphan.bin"_s, CacheFileType::file, url);
    // Waits until the server is sending, so that the manager goes in the middle of the transfer
    // and not before it began.
    QTRY_COMPARE(m_files->runningDownloads(), 1);

    m_manager.reset();
    // The caller hears of it; the transfer runs out without touching the manager.
    QCOMPARE(runTask(std::move(download)), std::nullopt);
    // This wait also keeps the event loop turning, so whatever the transfer still does happens
    // with the manager already gone.
    QTRY_COMPARE(m_files->runningDownloads(), 0);
    QVERIFY(!QFileInfo::exists(path));
}

void TestFileDownload::endedTasksAreLetGo()
{
    // A long session downloads many files: what the queue keeps of them must not grow with their number.
    constexpr int kDownloads = FileManager::kKeptFinishedTasks + 5;
    QStringList ids;
    for (int i = 0; i < kDownloads; ++i) {
        const QString url = serve(u"file/many/%1.bin"_s.arg(i), randomBytes(512, 50 + i));
        const QString path = target(CacheFileType::file, url);
        ids.append(m_manager->downloadFile(u"%1.bin"_s.arg(i), path, url));
        // QPointer turns null when the stream is destroyed, which is how the test sees it go
        // without owning it.
        const QPointer<DownloadTaskStream> stream = m_manager->getTaskStream(ids.last());
        // Connected before the event loop turns again. The spy keeps its own copies of the
        // arguments, so the updates can be read after the stream is gone.
        QSignalSpy updates(stream.data(), &DownloadTaskStream::onUpdate);
        QTRY_VERIFY(!stream);
        // The stream went after the update that ended the task, not before.
        QVERIFY(!updates.isEmpty());
        // The last signal's first argument is the task as it stood when it ended.
        QCOMPARE(updates.constLast().constFirst().value<DownloadTask>().status, DownloadStatus::completed);
    }
    // Streams are found as children of the manager, so none left means that they do not pile up
    // over a session.
    QCOMPARE(m_manager->findChildren<DownloadTaskStream *>().size(), 0);
    // The most recent ended tasks can still be read, the earlier ones are gone.
    QCOMPARE(m_manager->task(ids.constLast())->status, DownloadStatus::completed);
    // With 5 more downloads than are kept, this is index 5, the oldest still held, and the next
    // line checks index 4, the newest one dropped. The downloads ran one after another, so the ids
    // stand in the order the tasks ended.
    QCOMPARE(m_manager->task(ids.at(kDownloads - FileManager::kKeptFinishedTasks))->status, DownloadStatus::completed);
    QVERIFY(!m_manager->task(ids.at(kDownloads - FileManager::kKeptFinishedTasks - 1)));
    QVERIFY(!m_manager->task(ids.constFirst()));
    // A stream asked for after the end has nothing more to tell, and goes too.
    const QPointer<DownloadTaskStream> late = m_manager->getTaskStream(ids.constLast());
    QTRY_VERIFY(!late);
}

void TestFileDownload::failedAndCancelledTasksAreLetGo_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<DownloadStatus>("ended");

    QTest::newRow("failed after three attempts") << false << DownloadStatus::failed;
    QTest::newRow("cancelled midway") << true << DownloadStatus::cancelled;
}

void TestFileDownload::failedAndCancelledTasksAreLetGo()
{
    QFETCH(bool, cancel);
    QFETCH(DownloadStatus, ended);
    // Three failures use up the three attempts, which ends the task as failed. The trickle keeps
    // the 200,000 bytes coming in 13 pieces, so there is a middle to cancel in.
    const FakeFileFaults faults =
        cancel ? FakeFileFaults{.trickleBytes = 16 * 1024, .trickleInterval = 10ms} : FakeFileFaults{.failFirst = 3};
    const QString url = serve(u"file/ends.bin"_s, randomBytes(200'000, 60), faults);
    const QString path = target(CacheFileType::file, url);
    const QString id = m_manager->downloadFile(u"ends.bin"_s, path, url);
    const QPointer<DownloadTaskStream> stream = m_manager->getTaskStream(id);
    if (cancel) {
        QTRY_VERIFY(m_manager->task(id)->receivedBytes > 0);
        m_manager->task(id)->cancelToken->cancel();
    }

    // The stream goes when the task ends, whichever way that is. The task itself stays readable,
    // as the next line needs.
    QTRY_VERIFY_WITH_TIMEOUT(!stream, 10000);
    QCOMPARE(m_manager->task(id)->status, ended);
    // The target is free again: the next request starts a download of its own.
    const QString next = m_manager->downloadFile(u"ends.bin"_s, path, url);
    // While a download runs, requests for its target share it. A new id shows that the ended task
    // no longer holds the target.
    QVERIFY(next != id);
    // The queue has free places, so the new task starts at once. It is left running, and cleanup()
    // lets the manager go with it under way.
    QCOMPARE(m_manager->task(next)->status, DownloadStatus::downloading);
}

BREVANT_TEST_GUILESS_MAIN(TestFileDownload)
#include "tst_file_download.moc"
