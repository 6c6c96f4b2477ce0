#include "core/services/file_manager.h"
#include "fake_brevant_server.h"
#include "fake_cloud_drive_routes.h"
#include "fake_file_revealer.h"
#include "fake_file_routes.h"
#include "fake_user_routes.h"
#include "features/cloud_drive/cloud_file_downloader.h"
#include "process_memory.h"
#include "run_task.h"
#include "server_thread.h"
#include "session_fixture.h"
#include "signed_in_client.h"
#include "test_registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// What ctest runs; the full figure (1 GiB) by hand through the environment.
constexpr qint64 kDriveDownloadBenchDefaultBytes = 64LL * 1024 * 1024;

qint64 driveDownloadBenchBytes()
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable("BREVANT_BENCH_DOWNLOAD_BYTES").toLongLong(&ok);
    return ok && value > 0 ? value : kDriveDownloadBenchDefaultBytes;
}
} // namespace

// One large drive file saved through the drive's download path (the
// "cloud-drive/file/download" request, then the download queue of
// FileManager writing its ".part" file and moving it into place) from the
// fake server on a thread of its own over loopback, beside curl fetching the
// same address from the same server into the same folder: MB/s of each and
// ours as a share of curl's (aim: at least 80 %), and the peak resident
// memory during ours against the size before (aim: under 50 MiB more; the
// server streams from its pattern and shares the process).
// ctest runs 64 MiB; for the full figure:
//   BREVANT_BENCH_DOWNLOAD_BYTES=1073741824 tests_benchmarks bench_cloud_file_download
// Read the "bench_cloud_file_download:" lines.
class BenchCloudFileDownload : public QObject
{
    Q_OBJECT

private slots:
    void largeFileAgainstCurl();
};

void BenchCloudFileDownload::largeFileAgainstCurl()
{
    const qint64 size = driveDownloadBenchBytes();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(u"save"_s) && QDir(dir.path()).mkpath(u"cache"_s));

    FakeUserRoutes::IssuedSession issued;
    QString objectId;
    QString key;
    ServerThread server([&](FakeBrevantServer &fake) {
        auto *users = new FakeUserRoutes(fake, &fake);
        users->addAccount(SessionFixture::liLei());
        issued = users->issueSession(SessionFixture::liLei().objectId, SessionFixture::deviceInfo());
        auto *files = new FakeFileRoutes(fake);
        auto *drive = new FakeCloudDriveRoutes(fake, *files);
        objectId = drive->addPatternFile(issued.session.userId, u"big.bin"_s, size);
        key = drive->entry(issued.session.userId, objectId)->value("url"_L1).toString();
        fake.setRecordRequests(false);
    });
    SignedInClient client(server.host(), issued);
    QVERIFY(client.ready());
    FileManager fileManager(FileManagerOptions{.documentsDir = QDir(dir.path()).filePath(u"cache"_s),
                                               .revealer = std::make_shared<FakeFileRevealer>()});
    CloudFileDownloader downloader(client.api, fileManager);
    downloader.setSaveDirectory(QDir(dir.path()).filePath(u"save"_s));
    CloudFileModel entry;
    entry.objectId = objectId;
    entry.name = u"big.bin"_s;
    entry.fileSize = size;

    const qint64 residentBefore = ProcessMemory::statusKiB("VmRSS");
    const bool peakReset = ProcessMemory::resetPeakResident();
    QElapsedTimer elapsed;
    elapsed.start();
    bool saved = false;
    QBENCHMARK_ONCE
    {
        saved = runTask(downloader.download(nullptr, entry));
    }
    const double ourSeconds = double(elapsed.nsecsElapsed()) / 1e9;
    const qint64 peak = ProcessMemory::statusKiB(peakReset ? "VmHWM" : "VmRSS");
    QVERIFY(saved);
    QCOMPARE(QFileInfo(QDir(dir.path()).filePath(u"save/big.bin"_s)).size(), size);

    const double megabytes = double(size) / 1e6;
    qInfo("bench_cloud_file_download: %.0f MB through the drive's download %.3f s (%.0f MB/s)", megabytes, ourSeconds,
          megabytes / ourSeconds);
    qInfo("bench_cloud_file_download: resident memory %lld KiB before, peak %lld KiB during (+%lld KiB, aim under "
          "51200)%s",
          residentBefore, peak, peak - residentBefore, peakReset ? "" : " (peak not resettable: resident size after)");

    const QString curl = QStandardPaths::findExecutable(u"curl"_s);
    if (curl.isEmpty()) {
        qInfo("bench_cloud_file_download: no curl on this machine: no comparison");
        return;
    }
    QProcess process;
    process.start(curl, {u"-sS"_s, u"-o"_s, QDir(dir.path()).filePath(u"save/curl.bin"_s), u"-w"_s, u"%{time_total}"_s,
                         u"http://"_s + server.host() + u"/im/v1/file/"_s + key});
    QVERIFY(process.waitForFinished(30 * 60 * 1000));
    QCOMPARE(process.exitCode(), 0);
    const double curlSeconds = QString::fromLatin1(process.readAllStandardOutput()).toDouble();
    QCOMPARE(QFileInfo(QDir(dir.path()).filePath(u"save/curl.bin"_s)).size(), size);
    qInfo("bench_cloud_file_download: curl %.3f s (%.0f MB/s); the drive's download at %.0f %% of curl (aim: 80 %%)",
          curlSeconds, megabytes / curlSeconds, 100 * curlSeconds / ourSeconds);
}

BREVANT_TEST_GUILESS_MAIN(BenchCloudFileDownload)
#include "bench_cloud_file_download.moc"
