#include "core/api/file_api.h"
#include "core/models/mfile.h"
#include "core/services/thumbnail_service.h"
#include "core/utils/md5_digest.h"
#include "fake_brevant_server.h"
#include "fake_cloud_drive_routes.h"
#include "fake_file_routes.h"
#include "fake_upload_routes.h"
#include "fake_user_routes.h"
#include "features/cloud_drive/transfer_provider.h"
#include "features/cloud_drive/transfer_task_list_model.h"
#include "process_memory.h"
#include "run_task.h"
#include "server_thread.h"
#include "session_fixture.h"
#include "signed_in_client.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kTransferBenchPieceBytes = 4 * 1024 * 1024;
// What ctest runs; the full figures (1 GiB, 200 files) by hand through the environment.
constexpr qint64 kTransferBenchDefaultBytes = 64LL * 1024 * 1024;
constexpr int kTransferBenchDefaultFiles = 50;
constexpr qint64 kTransferBenchSmallFileBytes = 64 * 1024;

qint64 transferBenchSetting(const char *name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && value > 0 ? value : fallback;
}

// `size` bytes of the pattern, the first eight replaced by `salt`: files of
// one size with digests of their own.
bool writeTransferBenchFile(const QString &path, qint64 size, quint64 salt)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    for (qint64 offset = 0; offset < size; offset += kTransferBenchPieceBytes) {
        QByteArray piece = FakeFileRoutes::patternBytes(offset, qMin(kTransferBenchPieceBytes, size - offset));
        if (offset == 0) std::memcpy(piece.data(), &salt, qMin<qsizetype>(sizeof salt, piece.size()));
        if (file.write(piece) != piece.size()) return false;
    }
    return true;
}
} // namespace

// The cloud drive's upload queue (TransferProvider) against the fake server
// on a thread of its own, over loopback and a sealed session.
// - One large file: the queue's "file/upload" in MB/s beside curl posting the
//   same form to the same server (aim: at least 80 % of curl), the digest
//   timed apart, the peak resident memory against the size before (aim:
//   under 50 MiB more; the server's side is in the same process and spools
//   the body to disk), and the provider's notifications for the file.
// - Many small files at limits 1, 2 and 4: files per second.
// ctest runs 64 MiB and 50 files; for the full figures:
//   BREVANT_BENCH_TRANSFER_BYTES=1073741824 BREVANT_BENCH_TRANSFER_FILES=200 bench_transfer_queue
// Read the "bench_transfer_queue:" lines.
class BenchTransferQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void largeFileAgainstCurl();
    void smallFiles_data();
    void smallFiles();

private:
    // Waits until no upload runs or waits; the time of the last change.
    QElapsedTimer waitUntilSettled(TransferProvider &transfers, qint64 timeoutMs);

    QTemporaryDir m_dir;
    // Read on both threads: a started timer only reads the monotonic clock.
    QElapsedTimer m_clock;
    std::atomic<qint64> m_ticketAtNs{0};
    FakeUserRoutes::IssuedSession m_issued;
    std::unique_ptr<ServerThread> m_server;
    std::unique_ptr<SignedInClient> m_client;
    std::unique_ptr<FileApi> m_files;
    std::unique_ptr<ThumbnailService> m_thumbnails;
};

void BenchTransferQueue::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_clock.start();
    m_server = std::make_unique<ServerThread>([this](FakeBrevantServer &fake) {
        // When a ticket was asked for, on the benchmark's clock: its answer goes out at once.
        connect(&fake, &FakeBrevantServer::requestReceived, &fake, [this](const FakeRequest &request) {
            if (request.apiPath() == "file/requestFileUrl"_L1) m_ticketAtNs.store(m_clock.nsecsElapsed());
        });
        auto *users = new FakeUserRoutes(fake, &fake);
        users->addAccount(SessionFixture::liLei());
        m_issued = users->issueSession(SessionFixture::liLei().objectId, SessionFixture::deviceInfo());
        auto *files = new FakeFileRoutes(fake);
        auto *uploads = new FakeUploadRoutes(fake, *files);
        uploads->setCloudDrive(new FakeCloudDriveRoutes(fake, *files));
        fake.setRecordRequests(false); // a request list would hold every body
    });
    m_client = std::make_unique<SignedInClient>(m_server->host(), m_issued);
    QVERIFY(m_client->ready());
    m_files = std::make_unique<FileApi>(m_client->api);
    m_thumbnails = std::make_unique<ThumbnailService>(*m_files);
}

QElapsedTimer BenchTransferQueue::waitUntilSettled(TransferProvider &transfers, qint64 timeoutMs)
{
    QElapsedTimer settledAt;
    const auto settled = [&transfers] {
        return transfers.currentConcurrentUploads() == 0 && transfers.pendingCount() == 0;
    };
    QMetaObject::Connection watch = connect(&transfers, &TransferProvider::changed, this, [&] {
        if (!settledAt.isValid() && settled()) settledAt.start();
    });
    QElapsedTimer waited;
    waited.start();
    while (!settled() && waited.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    disconnect(watch);
    if (!settledAt.isValid()) settledAt.start();
    return settledAt;
}

void BenchTransferQueue::largeFileAgainstCurl()
{
    const qint64 size = transferBenchSetting("BREVANT_BENCH_TRANSFER_BYTES", kTransferBenchDefaultBytes);
    const QString queued = m_dir.filePath(u"queued.bin"_s);
    const QString posted = m_dir.filePath(u"posted.bin"_s);
    QVERIFY(writeTransferBenchFile(queued, size, 1));
    QVERIFY(writeTransferBenchFile(posted, size, 2));
    const QString curl = QStandardPaths::findExecutable(u"curl"_s);

    // The digest alone, as the queue's ticket request computes it.
    QElapsedTimer digest;
    digest.start();
    const QString md5 = Md5Digest::ofFile(queued);
    const double digestSeconds = double(digest.nsecsElapsed()) / 1e9;
    QCOMPARE(md5.size(), 32);

    TransferProvider transfers(m_client->api, *m_files, *m_thumbnails);
    int notifications = 0;
    connect(&transfers, &TransferProvider::changed, this, [&] { ++notifications; });

    const qint64 residentBefore = ProcessMemory::statusKiB("VmRSS");
    const bool peakReset = ProcessMemory::resetPeakResident();
    QElapsedTimer whole;
    whole.start();
    transfers.addFilesToUploadQueue(nullptr, {MFile{.path = queued, .fileName = u"queued.bin"_s, .size = size}},
                                    QString(), std::nullopt);
    QElapsedTimer settled = waitUntilSettled(transfers, 30 * 60 * 1000);
    const qint64 endNs = m_clock.nsecsElapsed() - settled.nsecsElapsed();
    const double wholeSeconds = double(whole.nsecsElapsed() - settled.nsecsElapsed()) / 1e9;
    // From the ticket's answer to the stored record: the form going out and its reply.
    const double uploadSeconds = double(endNs - m_ticketAtNs.load()) / 1e9;
    const qint64 peak = ProcessMemory::statusKiB(peakReset ? "VmHWM" : "VmRSS");

    QCOMPARE(transfers.completedCount(), 1);
    QCOMPARE(transfers.recentlyUploadedFiles().size(), 1);
    QCOMPARE(transfers.recentlyUploadedFiles().first().fileSize, size);

    const double megabytes = double(size) / 1e6;
    qInfo("bench_transfer_queue: %.0f MB: digest %.3f s (%.0f MB/s); through the queue %.3f s in all, "
          "\"file/upload\" %.3f s (%.0f MB/s); %d notifications",
          megabytes, digestSeconds, megabytes / digestSeconds, wholeSeconds, uploadSeconds, megabytes / uploadSeconds,
          notifications);
    qInfo("bench_transfer_queue: resident memory %lld KiB before, peak %lld KiB during (+%lld KiB, aim under 51200)%s",
          residentBefore, peak, peak - residentBefore, peakReset ? "" : " (peak not resettable: resident size after)");

    if (curl.isEmpty()) {
        qInfo("bench_transfer_queue: no curl on this machine: no comparison");
        return;
    }
    // The same form, by curl, to the same server with a ticket of its own.
    const QJsonObject ticket = runTask(m_files->requestFileUrl(UploadData::fromFile(posted), u"file"_s, true,
                                                               u"application/octet-stream"_s, u"posted.bin"_s));
    const QJsonObject form = ticket.value("formData"_L1).toObject();
    QVERIFY(!form.isEmpty());
    QProcess process;
    process.start(curl, {u"-sS"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s, u"%{time_pretransfer} %{time_total}"_s, u"-H"_s,
                         u"token: "_s + m_issued.session.token,
                         // No "Expect: 100-continue": the fake server does not answer it, and curl would wait a second.
                         u"-H"_s, u"Expect:"_s, u"-F"_s, u"file=@"_s + posted + u";filename=posted.bin"_s, u"-F"_s,
                         u"fileType=file"_s, u"-F"_s, u"token="_s + form.value("token"_L1).toString(), u"-F"_s,
                         u"key="_s + form.value("key"_L1).toString(), u"-F"_s,
                         u"fileHash="_s + ticket.value("fileHash"_L1).toString(), u"-F"_s, u"duration=0"_s, u"-F"_s,
                         u"isCloudDrive=true"_s, u"-F"_s, u"thumbnailOnly=false"_s,
                         u"http://"_s + m_server->host() + u"/im/v1/file/upload"_s});
    QVERIFY(process.waitForFinished(30 * 60 * 1000));
    QCOMPARE(process.exitCode(), 0);
    const QStringList times = QString::fromLatin1(process.readAllStandardOutput()).split(u' ');
    QCOMPARE(times.size(), 2);
    const double curlSeconds = times.at(1).toDouble() - times.at(0).toDouble();
    qInfo("bench_transfer_queue: curl \"file/upload\" %.3f s (%.0f MB/s); the queue at %.0f %% of curl (aim: 80 %%)",
          curlSeconds, megabytes / curlSeconds, 100 * curlSeconds / uploadSeconds);
}

void BenchTransferQueue::smallFiles_data()
{
    QTest::addColumn<int>("limit");
    QTest::newRow("limit 1") << 1;
    QTest::newRow("limit 2") << 2;
    QTest::newRow("limit 4") << 4;
}

void BenchTransferQueue::smallFiles()
{
    QFETCH(int, limit);
    const int count = int(transferBenchSetting("BREVANT_BENCH_TRANSFER_FILES", kTransferBenchDefaultFiles));
    QList<MFile> files;
    for (int i = 0; i < count; ++i) {
        const QString name = u"small-%1-%2.bin"_s.arg(limit).arg(i);
        const QString path = m_dir.filePath(name);
        // Contents of their own: a digest the server knows would skip the upload.
        QVERIFY(writeTransferBenchFile(path, kTransferBenchSmallFileBytes, quint64(limit) << 32 | quint64(i)));
        files.append(MFile{.path = path, .fileName = name, .size = kTransferBenchSmallFileBytes});
    }

    TransferProvider transfers(m_client->api, *m_files, *m_thumbnails);
    transfers.setMaxConcurrentUploads(limit);
    int notifications = 0;
    connect(&transfers, &TransferProvider::changed, this, [&] { ++notifications; });
    QElapsedTimer whole;
    whole.start();
    transfers.addFilesToUploadQueue(nullptr, files, QString(), std::nullopt);
    QElapsedTimer settled = waitUntilSettled(transfers, 10 * 60 * 1000);
    const double seconds = double(whole.nsecsElapsed() - settled.nsecsElapsed()) / 1e9;

    QCOMPARE(transfers.completedCount(), count);
    QCOMPARE(transfers.recentlyUploadedFiles().size(), count);
    qInfo("bench_transfer_queue: %d files of 64 KiB at limit %d: %.3f s, %.1f files/s, %.1f notifications a file",
          count, limit, seconds, count / seconds, double(notifications) / count);
}

BREVANT_TEST_GUILESS_MAIN(BenchTransferQueue)
#include "bench_transfer_queue.moc"
