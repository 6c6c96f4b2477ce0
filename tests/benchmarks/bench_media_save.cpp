#include "core/api/api_service.h"
#include "core/services/file_manager.h"
#include "core/services/media_save_service.h"
#include "core/utils/crypto/encryption_manager.h"
#include "failing_storage_service.h"
#include "fake_file_revealer.h"
#include "fake_file_routes.h"
#include "fake_save_file_dialog.h"
#include "memory_secure_store.h"
#include "process_memory.h"
#include "run_task.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kSaveBenchBytes = 500LL * 1000 * 1000;
constexpr qint64 kSaveBenchPieceBytes = 4 * 1024 * 1024;
// Far below the file: the save must not hold it in memory.
constexpr qint64 kSaveBenchPeakGrowthLimitKiB = 64 * 1024;

bool writeSaveBenchFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    for (qint64 offset = 0; offset < size; offset += kSaveBenchPieceBytes) {
        const QByteArray piece = FakeFileRoutes::patternBytes(offset, qMin(kSaveBenchPieceBytes, size - offset));
        if (file.write(piece) != piece.size()) return false;
    }
    return true;
}

// Compares a few pieces of the copy, start, middle and end, with the pattern.
bool sameSaveBenchPieces(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != size) return false;
    for (const qint64 offset : {qint64(0), size / 2, size - kSaveBenchPieceBytes}) {
        if (!file.seek(offset)) return false;
        if (file.read(kSaveBenchPieceBytes) != FakeFileRoutes::patternBytes(offset, kSaveBenchPieceBytes)) return false;
    }
    return true;
}
} // namespace

// MediaSaveService saving a 500 MB local file through a fake save-as dialog
// to a path in the same temporary folder: megabytes per second of the copy,
// and the process's peak resident memory during the save against the
// resident size before. The peak must not grow with the file.
// Run: bench_media_save. Build Release (the default) for figures; read the
// "bench_media_save:" lines.
class BenchMediaSave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void save500MB();

private:
    QTemporaryDir m_settingsDir;
};

void BenchMediaSave::initTestCase()
{
    // The snack bars' theme reads the process preferences: keep them out of the user's file.
    useTestSettings(m_settingsDir.path(), u"bench_media_save"_s);
}

void BenchMediaSave::save500MB()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(u"big.mp4"_s);
    const QString target = dir.filePath(u"saved.mp4"_s);
    QVERIFY(writeSaveBenchFile(source, kSaveBenchBytes));

    FailingStorageService storage;
    const auto secure = std::make_shared<MemorySecureStore>();
    EncryptionManager encryption(secure);
    ApiService api(storage, secure, encryption);
    FileManager files(FileManagerOptions{.documentsDir = dir.filePath(u"documents"_s),
                                         .revealer = std::make_shared<FakeFileRevealer>()});
    const auto dialog = std::make_shared<FakeSaveFileDialog>();
    dialog->answer = target;
    MediaSaveService service(api, files, dialog);

    const qint64 residentBefore = ProcessMemory::statusKiB("VmRSS");
    const bool peakReset = ProcessMemory::resetPeakResident();
    bool saved = false;
    QElapsedTimer elapsed;
    elapsed.start();
    QBENCHMARK_ONCE
    {
        // No view: the snack bars have nowhere to go, which costs nothing.
        saved = runTask(service.saveVideo(nullptr, source, {}));
    }
    const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
    const qint64 peak = ProcessMemory::statusKiB(peakReset ? "VmHWM" : "VmRSS");

    QVERIFY(saved);
    QVERIFY(sameSaveBenchPieces(target, kSaveBenchBytes));
    qInfo("bench_media_save: 500 MB: copy %.0f MB/s (%.3f s)", double(kSaveBenchBytes) / 1e6 / seconds, seconds);
    qInfo("bench_media_save: 500 MB: resident memory %lld KiB before, peak %lld KiB during (+%lld KiB)%s",
          residentBefore, peak, peak - residentBefore, peakReset ? "" : " (peak not resettable: resident size after)");
    QVERIFY2(peak - residentBefore < kSaveBenchPeakGrowthLimitKiB, "the save held the file in memory");
}

BREVANT_TEST_MAIN(BenchMediaSave)
#include "bench_media_save.moc"
