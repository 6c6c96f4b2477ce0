/*
 * Runs the thumbnail service end to end against a fake upload server and checks the bytes it
 * returns, the requests it sends and the frame files it leaves on disk. The input files are
 * written once for the whole run, while init() builds a new server, grabber and service before
 * each test function or data row, so counters and recorded uploads start from zero. A test drives
 * one service coroutine to its end through runTask() and then reads the result, the recorded
 * uploads, the grabber's counters and the temporary folder. Faults and captured logs must be set
 * up before that call, since by its return all the work is done.
 */
#include "core/services/thumbnail_service.h"
#include "core/utils/temp_directory.h"
#include "log_capture.h"
#include "media_pictures.h"
#include "platform/gst_video_frame_grabber.h"
#include "run_task.h"
#include "scoped_clock.h"
#include "test_registry.h"
#include "upload_fixture.h"
#include "video_files.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The instant lies well inside a month, so the year and month folder in an upload key is the same
// in every time zone. Its 123 milliseconds show that file names keep the full precision.
const QDateTime kThumbnailInstant = QDateTime::fromMSecsSinceEpoch(1'715'000'000'123, Qt::UTC);

// An empty array succeeds too: write() returns 0, which equals the size 0, and the empty file
// exists because opening for writing created it. An existing file is truncated first.
bool writeThumbnailFixture(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The JPEG's size; invalid when the bytes are not a JPEG.
QSize jpegSize(const QByteArray &bytes)
{
    // The data must be set before the buffer is opened; QBuffer refuses to change it while open.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format is found from the content, as there is no file name to go by. read() then decodes
    // the pixels, so a JPEG with a good header and damaged data gives a null image of size 0 × 0,
    // which equals no expected size.
    if (reader.format() != "jpeg") return {};
    return reader.read().size();
}

QStringList leftoverFrames()
{
    return QDir(TempDirectory::path()).entryList({u"thumb_*"_s}, QDir::Files);
}

} // namespace

// In a named namespace: the test class, outside any anonymous namespace, holds these.
namespace ThumbnailServiceTest {
// The GStreamer grabber, counted; or one that writes a frame and then fails.
class CountingFrameGrabber : public VideoFrameGrabber
{
public:
    // The arguments are taken by value because a coroutine may suspend, and references to the
    // caller's strings could dangle by the time it resumes.
    QCoro::Task<> writeJpegFrame(QString videoPath, QString targetPath, QSize maxSize, int quality) override
    {
        // Counted before anything can throw, so a failed run still shows that the grabber was
        // asked.
        ++starts;
        targets.append(targetPath);
        if (failAfterWriting) {
            // The partial file stays on disk when the exception leaves, so the service has
            // something to delete on its failure path.
            writeThumbnailFixture(targetPath, "half a frame");
            throw VideoFrameError(u"scripted failure"_s);
        }
        co_await m_real.writeJpegFrame(videoPath, targetPath, maxSize, quality);
        // Looked up before control returns to the service, which may delete the file at once. If
        // the real grabber throws, this line is not reached and the flag stays false.
        frameWritten = QFile::exists(targetPath);
    }

    int starts = 0;
    QStringList targets;
    bool frameWritten = false;
    bool failAfterWriting = false;

private:
    GstVideoFrameGrabber m_real;
};
} // namespace ThumbnailServiceTest
using ThumbnailServiceTest::CountingFrameGrabber;

// Thumbnails of images and videos and their upload, against the fake server
// with the real GStreamer frame grabber: sizes, what is sent, and that nothing
// fails and no temporary frame stays behind.
class TestThumbnailService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void imageThumbnailsAre400Wide_data();
    void imageThumbnailsAre400Wide();
    void undecodableBytesGiveNone_data();
    void undecodableBytesGiveNone();
    void uploadsImageThumbnailsOnce();
    void imagesWithoutThumbnailSendNothing_data();
    void imagesWithoutThumbnailSendNothing();
    void uploadsAVideoFrameWithin320();
    void missingVideoStartsNoPipeline();
    void temporaryFrameIsGoneInEveryCase_data();
    void temporaryFrameIsGoneInEveryCase();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QList<FakeRequest> fileRequests() const;

    // Lives as long as the test object and is shared by all tests, so they must leave the files in
    // it unchanged.
    QTemporaryDir m_dir;
    std::unique_ptr<UploadFixture> m_fixture;
    // Shared with the service, so a test can set the failure flag before a call and read the
    // counters after it.
    std::shared_ptr<CountingFrameGrabber> m_grabber;
    std::unique_ptr<ThumbnailService> m_service;
};

// A failed check here stops the whole class: Qt Test runs no test function after a failed
// initTestCase().
void TestThumbnailService::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(writeThumbnailFixture(path(u"photo.png"_s), MediaPictures::png({4000, 3000})));
    QVERIFY(writeThumbnailFixture(path(u"empty.png"_s), {}));
    QVERIFY(writeThumbnailFixture(path(u"broken.png"_s), "not an image"));
    QVERIFY(VideoFiles::writeWebm(path(u"clip.webm"_s), {640, 480}));
    // An existing file with a video's name but plain text inside gets past a check for existence
    // and fails only in the grabber.
    QVERIFY(writeThumbnailFixture(path(u"notes.webm"_s), "not a video"));
}

void TestThumbnailService::init()
{
    m_fixture = std::make_unique<UploadFixture>();
    QVERIFY(m_fixture->start());
    m_grabber = std::make_shared<CountingFrameGrabber>();
    m_service = std::make_unique<ThumbnailService>(m_fixture->fileApi, m_grabber);
}

// Reverse order of creation: the service was built on the fixture's file API, so it goes before
// the fixture.
void TestThumbnailService::cleanup()
{
    m_service.reset();
    m_grabber.reset();
    m_fixture.reset();
}

// The two lists are joined endpoint by endpoint, not in order of arrival, so the result suits a
// check for emptiness but not for sequence.
QList<FakeRequest> TestThumbnailService::fileRequests() const
{
    return m_fixture->session.server.requestsTo(u"file/requestFileUrl"_s) +
           m_fixture->session.server.requestsTo(u"file/upload"_s);
}

void TestThumbnailService::imageThumbnailsAre400Wide_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("thumbnail");

    // The width decides the factor: 400 / 4000 = 0.1, and 3000 × 0.1 = 300.
    QTest::newRow("4000 × 3000 scaled down") << QSize(4000, 3000) << QSize(400, 300);
    QTest::newRow("100 × 50 scaled up") << QSize(100, 50) << QSize(400, 200);
    // The factor is 400 / 300, so the height becomes 900 × 4 / 3 = 1200. Only the width is fixed;
    // the height has no cap at 400.
    QTest::newRow("a tall one keeps its proportions") << QSize(300, 900) << QSize(400, 1200);
}

void TestThumbnailService::imageThumbnailsAre400Wide()
{
    QFETCH(QSize, image);
    QFETCH(QSize, thumbnail);
    const auto jpeg = runTask(m_service->generateImageThumbnailBytes(MediaPictures::png(image)));
    QVERIFY(jpeg);
    QCOMPARE(jpegSize(*jpeg), thumbnail);
}

void TestThumbnailService::undecodableBytesGiveNone_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("logged");

    QTest::newRow("nothing") << QByteArray() << false;
    QTest::newRow("not an image") << QByteArray("not an image") << true;
    // A PNG signature takes 8 bytes and the header chunk 25, so 40 bytes hold the complete header
    // and 7 bytes of the next chunk. The image size is readable, the pixels are not.
    QTest::newRow("a PNG cut short") << MediaPictures::png({64, 64}).left(40) << true;
}

void TestThumbnailService::undecodableBytesGiveNone()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, logged);
    LogCapture log;
    QCOMPARE(runTask(m_service->generateImageThumbnailBytes(bytes)), std::nullopt);
    // Compared with the flag instead of merely verified, so a message logged for empty input fails
    // the test as well.
    QCOMPARE(log.contains(u"生成图片缩略图失败: "_s), logged);
}

void TestThumbnailService::uploadsImageThumbnailsOnce()
{
    auto &f = *m_fixture;
    // Must outlive both uploads: the month in the key and the number in the file name come from
    // this clock.
    const ScopedClock clock(kThumbnailInstant);

    const auto key = runTask(m_service->generateAndUploadImageThumbnail(true, path(u"photo.png"_s)));
    QVERIFY(key);
    QVERIFY2(key->startsWith(u"image_thumbnail/2024/05/"_s) && key->endsWith(u".jpeg"_s), qPrintable(*key));
    QCOMPARE(jpegSize(f.files.fileBytes(*key)), QSize(400, 300));

    const QJsonValue described = f.session.server.requestsTo(u"file/requestFileUrl"_s).first().json();
    QCOMPARE(described[u"fileType"_s], QJsonValue(u"image_thumbnail"_s));
    QCOMPARE(described[u"mimeType"_s], QJsonValue(u"jpeg"_s));
    // The service call's first argument, true, arrives here as a JSON boolean and in the upload
    // form below as the text "true".
    QCOMPARE(described[u"isCloudDrive"_s], QJsonValue(true));
    QCOMPARE(f.uploads.uploads().size(), 1);
    const auto &upload = f.uploads.uploads().first();
    QCOMPARE(upload.fileName, u"thumbnail_1715000000123.jpg"_s);
    QCOMPARE(upload.field(u"fileType"_s), u"image_thumbnail"_s);
    QCOMPARE(upload.field(u"thumbnailOnly"_s), u"true"_s);
    QCOMPARE(upload.field(u"isCloudDrive"_s), u"true"_s);
    QCOMPARE(upload.field(u"duration"_s), u"0"_s);
    // nullopt means the form has no such field at all, which differs from a field with an empty
    // value.
    QCOMPARE(upload.field(u"thumbnail"_s), std::nullopt);

    // The same picture again: the server holds these bytes and answers their path.
    QCOMPARE(runTask(m_service->generateAndUploadImageThumbnail(true, path(u"photo.png"_s))), key);
    QCOMPARE(f.uploads.uploads().size(), 1);
}

void TestThumbnailService::imagesWithoutThumbnailSendNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("logged");

    QTest::newRow("empty file") << u"empty.png"_s << QString();
    QTest::newRow("not an image") << u"broken.png"_s << u"生成图片缩略图失败: "_s;
    // The prefix differs from the row above: undecodable bytes are reported by the generating
    // step, a file that cannot be read by the step around it.
    QTest::newRow("no such file") << u"gone.png"_s << u"生成并上传图片缩略图失败: "_s;
}

void TestThumbnailService::imagesWithoutThumbnailSendNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, logged);
    LogCapture log;
    QCOMPARE(runTask(m_service->generateAndUploadImageThumbnail(false, path(name))), std::nullopt);
    QVERIFY(fileRequests().isEmpty());
    // An empty expectation demands complete silence, so an unrelated log line fails the row too.
    if (logged.isEmpty())
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.joined()));
    else
        QVERIFY2(log.contains(logged), qPrintable(log.joined()));
}

void TestThumbnailService::uploadsAVideoFrameWithin320()
{
    auto &f = *m_fixture;
    const ScopedClock clock(kThumbnailInstant);
    const QString video = path(u"clip.webm"_s);

    const auto key = runTask(m_service->generateAndUploadVideoThumbnail(false, video));
    QVERIFY(key);
    QVERIFY2(key->startsWith(u"video_thumbnail/"_s), qPrintable(*key));
    // 640 × 480 fitted into a width of 320 is halved to 320 × 240.
    QCOMPARE(jpegSize(f.files.fileBytes(*key)), QSize(320, 240));
    QCOMPARE(f.uploads.uploads().first().field(u"fileType"_s), u"video_thumbnail"_s);
    QCOMPARE(f.uploads.uploads().first().field(u"thumbnailOnly"_s), u"true"_s);

    // The frame went through the private temporary folder under its own name, and is gone.
    QCOMPARE(m_grabber->starts, 1);
    QVERIFY(m_grabber->frameWritten);
    // The hash covers the full path, not the bare file name, so the test must hash the very string
    // it passed to the service.
    QCOMPARE(m_grabber->targets.first(), TempDirectory::path() + u"/thumb_1715000000123_%1.jpeg"_s.arg(qHash(video)));
    QCOMPARE(leftoverFrames(), QStringList());
}

void TestThumbnailService::missingVideoStartsNoPipeline()
{
    QCOMPARE(runTask(m_service->generateAndUploadVideoThumbnail(false, path(u"gone.webm"_s))), std::nullopt);
    QCOMPARE(runTask(m_service->generateAndUploadVideoThumbnail(false, m_dir.path())), std::nullopt); // a folder
    // Zero starts show that the path is checked before the grabber is asked, for a missing file
    // and for an existing folder alike.
    QCOMPARE(m_grabber->starts, 0);
    QVERIFY(fileRequests().isEmpty());
}

void TestThumbnailService::temporaryFrameIsGoneInEveryCase_data()
{
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("failure"); // "", "ticket", "upload", "grabber"
    QTest::addColumn<QString>("logged");

    QTest::newRow("uploaded") << u"clip.webm"_s << QString() << QString();
    // This message has an ASCII colon and the next row's a full-width one. They are matched as
    // exact text, so the two must not be made uniform.
    QTest::newRow("digest request refused") << u"clip.webm"_s << u"ticket"_s << u"上传缩略图失败: 获取失败"_s;
    QTest::newRow("upload refused") << u"clip.webm"_s << u"upload"_s << u"上传缩略图失败：服务端未返回文件信息"_s;
    QTest::newRow("not a video") << u"notes.webm"_s << QString() << u"生成并上传视频缩略图失败: "_s;
    QTest::newRow("grabber fails after writing")
        << u"clip.webm"_s << u"grabber"_s << u"生成并上传视频缩略图失败: scripted failure"_s;
}

void TestThumbnailService::temporaryFrameIsGoneInEveryCase()
{
    QFETCH(QString, video);
    QFETCH(QString, failure);
    QFETCH(QString, logged);
    auto &f = *m_fixture;
    if (failure == u"ticket") f.uploads.setTicketFault(FakeUploadRoutes::Fault{.code = 500});
    if (failure == u"upload") f.uploads.setUploadFault(FakeUploadRoutes::Fault{.code = 500});
    m_grabber->failAfterWriting = failure == u"grabber";

    LogCapture log;
    const auto key = runTask(m_service->generateAndUploadVideoThumbnail(false, path(video)));
    // A row either expects a log line or a key, never both and never neither.
    QCOMPARE(key.has_value(), logged.isEmpty());
    if (!logged.isEmpty()) QVERIFY2(log.contains(logged), qPrintable(log.joined()));
    QCOMPARE(m_grabber->starts, 1);
    // Where a frame was written, it was there to be deleted.
    QCOMPARE(m_grabber->frameWritten, video == u"clip.webm" && failure != u"grabber");
    QCOMPARE(leftoverFrames(), QStringList());
}

BREVANT_TEST_GUILESS_MAIN(TestThumbnailService)
#include "tst_thumbnail_service.moc"
