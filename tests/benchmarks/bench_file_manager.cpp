#include "core/services/file_manager.h"
#include "fake_brevant_server.h"
#include "fake_file_revealer.h"
#include "fake_file_routes.h"
#include "process_memory.h"
#include "run_task.h"
#include "server_thread.h"
#include "test_registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kBenchDownloadBytes = 100LL * 1024 * 1024;
constexpr int kBenchCachedFiles = 10'000;
const QString kBenchFileKey = u"file/big.bin"_s;
// Many small files, one after another: what a long session of chat pictures asks.
constexpr int kBenchSmallDownloads = 10'000;
constexpr int kBenchDownloadBlock = 1'000;
constexpr qint64 kBenchSmallFileBytes = 2 * 1024;

QString smallFileKey(int i)
{
    return u"file/small/%1.bin"_s.arg(i, 5, 10, QChar(u'0'));
}
} // namespace

// The file cache's own paths:
// - download100MiB: FileManager::getCachedOrDownload of a 100 MiB file from
//   the fake server (on its own thread) over loopback, into an empty cache:
//   megabytes per second, and the process's peak resident memory during it
//   against the resident size before (the server's buffers included);
// - listing10000Files: getCachedFiles over a cache of 10 000 small files in
//   nested folders, sorted by name: milliseconds per listing;
// - tenThousandSmallDownloads: 10 000 getCachedOrDownload calls in a row, each
//   a 2 KiB file new to the cache, from the fake server (on its own thread,
//   keeping no record of the requests): the resident memory after the first
//   thousand against after the last, and the time per call of the first
//   thousand against the last. The queue's bookkeeping must not grow with
//   the calls made: within 5 MiB, and the last thousand no slower.
// Run: bench_file_manager [-iterations N]. Build Release (the default) for
// figures; read the "bench_file_manager:" lines.
class BenchFileManager : public QObject
{
    Q_OBJECT

private slots:
    void download100MiB();
    void listing10000Files();
    void tenThousandSmallDownloads();
};

void BenchFileManager::download100MiB()
{
    FakeFileRoutes *files = nullptr;
    ServerThread server([&files](FakeBrevantServer &fake) {
        files = new FakeFileRoutes(fake);
        files->addPatternFile(kBenchFileKey, kBenchDownloadBytes);
    });
    QTemporaryDir documents;
    QVERIFY(documents.isValid());
    FileManager manager(
        FileManagerOptions{.documentsDir = documents.path(), .revealer = std::make_shared<FakeFileRevealer>()});
    const QString url = files->url(kBenchFileKey).toString();

    const qint64 residentBefore = ProcessMemory::statusKiB("VmRSS");
    const bool peakReset = ProcessMemory::resetPeakResident();
    std::optional<QString> path;
    QElapsedTimer elapsed;
    elapsed.start();
    QBENCHMARK_ONCE
    {
        path = runTask(manager.getCachedOrDownload(u"big.bin"_s, CacheFileType::file, url));
    }
    const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
    const qint64 peak = ProcessMemory::statusKiB(peakReset ? "VmHWM" : "VmRSS");

    QVERIFY(path);
    QFile file(*path);
    QCOMPARE(file.size(), kBenchDownloadBytes);
    QVERIFY(file.open(QIODevice::ReadOnly));
    constexpr qint64 kSample = 1024 * 1024;
    QVERIFY(file.read(kSample) == FakeFileRoutes::patternBytes(0, kSample));
    QVERIFY(file.seek(kBenchDownloadBytes - kSample));
    QVERIFY(file.read(kSample) == FakeFileRoutes::patternBytes(kBenchDownloadBytes - kSample, kSample));

    qInfo("bench_file_manager: download of 100 MiB over loopback: %.0f MB/s (%.3f s)",
          double(kBenchDownloadBytes) / 1e6 / seconds, seconds);
    qInfo("bench_file_manager: resident memory %lld KiB before, peak %lld KiB during (+%lld KiB)%s", residentBefore,
          peak, peak - residentBefore, peakReset ? "" : " (peak not resettable: resident size after)");
}

void BenchFileManager::listing10000Files()
{
    QTemporaryDir documents;
    QVERIFY(documents.isValid());
    FileManager manager(
        FileManagerOptions{.documentsDir = documents.path(), .revealer = std::make_shared<FakeFileRevealer>()});
    const QString root = documents.path() + u"/brevant/cache/"_s;
    const QStringList extensions{u"png"_s, u"mp4"_s, u"m4a"_s, u"mp3"_s, u"pdf"_s};
    for (int i = 0; i < kBenchCachedFiles; ++i) {
        const QString type = QStringList{u"image"_s, u"video"_s, u"audio"_s, u"music"_s, u"file"_s}[i % 5];
        const QString folder = root + type + u"/2024-%1/"_s.arg(i % 12 + 1, 2, 10, QChar(u'0'));
        if (i < 60) QVERIFY(QDir().mkpath(folder));
        QFile file(folder + u"f%1.%2"_s.arg(i).arg(extensions[i % 5]));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(i % 97 + 1, 'x'));
    }

    qint64 listings = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    QBENCHMARK
    {
        const auto files = runTask(manager.getCachedFiles(true, std::nullopt, CacheSortField::fileName));
        if (files.size() != kBenchCachedFiles) qFatal("bench_file_manager: the listing lost files");
        ++listings;
    }
    const double milliseconds = double(elapsed.nsecsElapsed()) / 1e6 / double(listings);
    qInfo("bench_file_manager: getCachedFiles over %d files: %.1f ms per listing (%lld listings)", kBenchCachedFiles,
          milliseconds, listings);
}

void BenchFileManager::tenThousandSmallDownloads()
{
    FakeFileRoutes *files = nullptr;
    ServerThread server([&files](FakeBrevantServer &fake) {
        fake.setRecordRequests(false);
        files = new FakeFileRoutes(fake);
        for (int i = 0; i < kBenchSmallDownloads; ++i)
            files->addPatternFile(smallFileKey(i), kBenchSmallFileBytes);
    });
    QStringList urls;
    for (int i = 0; i < kBenchSmallDownloads; ++i)
        urls.append(files->url(smallFileKey(i)).toString());
    QTemporaryDir documents;
    QVERIFY(documents.isValid());
    FileManager manager(
        FileManagerOptions{.documentsDir = documents.path(), .revealer = std::make_shared<FakeFileRevealer>()});

    QList<double> blockMs;
    qint64 residentAfterFirstBlock = 0;
    // Once, not under QBENCHMARK: a second pass would find every file cached.
    QElapsedTimer block;
    block.start();
    for (int i = 0; i < kBenchSmallDownloads; ++i) {
        const std::optional<QString> path =
            runTask(manager.getCachedOrDownload(u"%1.bin"_s.arg(i), CacheFileType::file, urls.at(i)));
        if (!path || QFileInfo(*path).size() != kBenchSmallFileBytes)
            qFatal("bench_file_manager: download %d did not land whole", i);
        if ((i + 1) % kBenchDownloadBlock != 0) continue;
        blockMs.append(double(block.nsecsElapsed()) / 1e6);
        if (i + 1 == kBenchDownloadBlock) residentAfterFirstBlock = ProcessMemory::statusKiB("VmRSS");
        block.start();
    }
    const qint64 residentAfterLast = ProcessMemory::statusKiB("VmRSS");
    QCOMPARE(blockMs.size(), kBenchSmallDownloads / kBenchDownloadBlock);

    const double firstMs = blockMs.constFirst() / kBenchDownloadBlock;
    const double lastMs = blockMs.constLast() / kBenchDownloadBlock;
    const qint64 grownKiB = residentAfterLast - residentAfterFirstBlock;
    QStringList perBlock;
    for (const double ms : blockMs)
        perBlock.append(QString::number(ms / kBenchDownloadBlock, 'f', 3));
    qInfo("bench_file_manager: %d small downloads: %.3f ms per call in the first thousand, %.3f ms in the last "
          "(per thousand: %s)",
          kBenchSmallDownloads, firstMs, lastMs, qPrintable(perBlock.join(u", "_s)));
    qInfo("bench_file_manager: resident memory %lld KiB after the first thousand, %lld KiB after the last "
          "(%+lld KiB; within 5 MiB: %s)",
          residentAfterFirstBlock, residentAfterLast, grownKiB, grownKiB <= 5 * 1024 ? "yes" : "no");
}

BREVANT_TEST_GUILESS_MAIN(BenchFileManager)
#include "bench_file_manager.moc"
