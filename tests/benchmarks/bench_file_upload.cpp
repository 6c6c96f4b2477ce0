#include "core/api/file_api.h"
#include "fake_brevant_server.h"
#include "fake_file_routes.h"
#include "fake_upload_routes.h"
#include "fake_user_routes.h"
#include "process_memory.h"
#include "run_task.h"
#include "server_thread.h"
#include "signed_in_client.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kUploadBenchPieceBytes = 4 * 1024 * 1024;

bool writePatternFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    for (qint64 offset = 0; offset < size; offset += kUploadBenchPieceBytes) {
        const QByteArray piece = FakeFileRoutes::patternBytes(offset, qMin(kUploadBenchPieceBytes, size - offset));
        if (file.write(piece) != piece.size()) return false;
    }
    return true;
}
} // namespace

// FileApi's two requests for a large local file against the fake server on a
// thread of its own, over loopback and a sealed session: the digest request
// (the file hashed in pieces on a worker thread) and the multipart upload
// (the file streamed from disk). Per size: megabytes per second of each, and
// the process's peak resident memory during both against the resident size
// before (the server's side included; it spools the body to disk). The peak
// must not grow with the file.
// Run: bench_file_upload. Build Release (the default) for figures; read the
// "bench_file_upload:" lines.
class BenchFileUpload : public QObject
{
    Q_OBJECT

private slots:
    void uploadLargeFile_data();
    void uploadLargeFile();
};

void BenchFileUpload::uploadLargeFile_data()
{
    QTest::addColumn<qint64>("size");

    QTest::newRow("20 MiB") << 20LL * 1024 * 1024;
    QTest::newRow("200 MiB") << 200LL * 1024 * 1024;
}

void BenchFileUpload::uploadLargeFile()
{
    QFETCH(qint64, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"big.bin"_s);
    QVERIFY(writePatternFile(path, size));

    FakeUploadRoutes *uploads = nullptr;
    FakeUserRoutes::IssuedSession issued;
    ServerThread server([&](FakeBrevantServer &fake) {
        auto *users = new FakeUserRoutes(fake, &fake);
        users->addAccount(SessionFixture::liLei());
        issued = users->issueSession(SessionFixture::liLei().objectId, SessionFixture::deviceInfo());
        uploads = new FakeUploadRoutes(fake, *new FakeFileRoutes(fake));
    });

    SignedInClient client(server.host(), issued);
    QVERIFY(client.ready());
    FileApi files(client.api);

    const qint64 residentBefore = ProcessMemory::statusKiB("VmRSS");
    const bool peakReset = ProcessMemory::resetPeakResident();
    QElapsedTimer elapsed;
    double hashSeconds = 0;
    double uploadSeconds = 0;
    std::optional<QJsonObject> stored;
    QString hash;
    QBENCHMARK_ONCE
    {
        elapsed.start();
        const QJsonObject ticket =
            runTask(files.requestFileUrl(UploadData::fromFile(path), u"file"_s, false, u"bin"_s, u"big.bin"_s));
        hashSeconds = double(elapsed.nsecsElapsed()) / 1e9;
        hash = ticket.value(u"fileHash"_s).toString();
        elapsed.start();
        stored = runTask(files.uploadFile(0, UploadData::fromFile(path), hash, u"big.bin"_s, u"file"_s, false,
                                          std::nullopt, ticket));
        uploadSeconds = double(elapsed.nsecsElapsed()) / 1e9;
    }
    const qint64 peak = ProcessMemory::statusKiB(peakReset ? "VmHWM" : "VmRSS");

    QVERIFY(stored);
    QCOMPARE(hash.size(), 32);
    FakeUploadRoutes::Upload received;
    server.run([&](FakeBrevantServer &) { received = uploads->uploads().value(0); });
    QCOMPARE(received.fileSize, size);
    QCOMPARE(received.fileMd5, hash);
    QCOMPARE(received.storedKey, stored->value(u"url"_s).toString());

    const double megabytes = double(size) / 1e6;
    qInfo("bench_file_upload: %s: digest %.0f MB/s (%.3f s), upload over loopback %.0f MB/s (%.3f s)",
          QTest::currentDataTag(), megabytes / hashSeconds, hashSeconds, megabytes / uploadSeconds, uploadSeconds);
    qInfo("bench_file_upload: %s: resident memory %lld KiB before, peak %lld KiB during (+%lld KiB)%s",
          QTest::currentDataTag(), residentBefore, peak, peak - residentBefore,
          peakReset ? "" : " (peak not resettable: resident size after)");
}

BREVANT_TEST_GUILESS_MAIN(BenchFileUpload)
#include "bench_file_upload.moc"
