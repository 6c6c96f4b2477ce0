/*
 * Runs the grabber on sample files and inspects what it leaves on disk. initTestCase() writes the
 * samples once into a temporary folder, and the data rows refer to them by name. Each row's target
 * lies beside its source, under the source's name plus .jpeg. A good file must give a readable
 * picture of the expected size and colours, and a bad one must end in a VideoFrameError.
 */
#include "platform/gst_video_frame_grabber.h"
#include "run_task.h"
#include "test_registry.h"
#include "video_files.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
constexpr QSize kGrabberLimit{320, 320};
constexpr int kGrabberQuality = 85;
// Far above what a failing file takes: a failure that waits this long waited for nothing.
constexpr auto kGrabberFrameTimeout = 8s;
} // namespace

// One frame of real WebM files through the GStreamer pipeline: its size within
// the limit with the proportions kept, JPEG on disk, and failures that come
// quickly and leave nothing behind.
class TestGstVideoFrameGrabber : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void waitsTenSecondsForAFrame();
    void writesOneFrameWithinTheLimit_data();
    void writesOneFrameWithinTheLimit();
    void failsWithoutAFrame_data();
    void failsWithoutAFrame();

private:
    QTemporaryDir m_dir;
    GstVideoFrameGrabber m_grabber{GstVideoFrameGrabberTimings{.frameTimeout = kGrabberFrameTimeout}};
};

void TestGstVideoFrameGrabber::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(VideoFiles::writeWebm(m_dir.filePath(u"landscape.webm"_s), {640, 480}));
    QVERIFY(VideoFiles::writeWebm(m_dir.filePath(u"portrait.webm"_s), {240, 640}));
    QVERIFY(VideoFiles::writeWebm(m_dir.filePath(u"small.webm"_s), {160, 120}));
    QVERIFY(VideoFiles::writeWebm(m_dir.filePath(u"with-sound.webm"_s), {640, 360}, true));
    QVERIFY(VideoFiles::writeSoundOnlyWebm(m_dir.filePath(u"sound-only.webm"_s)));
    // The text reaches the disk at the latest when the QFile closes at the end of this function,
    // before a test reads it.
    QFile text(m_dir.filePath(u"notes.webm"_s));
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a video at all\n") > 0);
}

// Compares the default only and waits for nothing. m_grabber has its own timeout, so the other
// tests would not notice a changed default.
void TestGstVideoFrameGrabber::waitsTenSecondsForAFrame()
{
    QCOMPARE(GstVideoFrameGrabberTimings{}.frameTimeout, 10s);
}

void TestGstVideoFrameGrabber::writesOneFrameWithinTheLimit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");

    // One factor brings both sides within 320 x 320: 640 x 480 is halved to 320 x 240 and 240 x
    // 640 to 120 x 320, while 160 x 120 fits already and is not enlarged.
    QTest::newRow("640 × 480 to the width") << u"landscape.webm"_s << QSize(320, 240);
    QTest::newRow("240 × 640 to the height") << u"portrait.webm"_s << QSize(120, 320);
    QTest::newRow("160 × 120 stays as it is") << u"small.webm"_s << QSize(160, 120);
    QTest::newRow("the video of a file with sound") << u"with-sound.webm"_s << QSize(320, 180);
}

void TestGstVideoFrameGrabber::writesOneFrameWithinTheLimit()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    const QString target = m_dir.filePath(name + u".jpeg"_s);

    runTask(m_grabber.writeJpegFrame(m_dir.filePath(name), target, kGrabberLimit, kGrabberQuality));

    QImageReader reader(target);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage frame = reader.read();
    QCOMPARE(frame.size(), size);
    // videotestsrc's colour bars begin with white, then yellow: the frame's
    // rows and channels were read in the right layout and order.
    const QColor white = frame.pixelColor(2, 2);
    // The second of seven equal bars has its centre at 3/14 of the width: x = 68 in a frame 320
    // wide, where the bar runs from about 46 to 91. Yellow also tells red from blue, which white
    // cannot: with the two swapped it would turn cyan and fail the blue check.
    const QColor yellow = frame.pixelColor(frame.width() * 3 / 14, frame.height() / 4);
    QVERIFY2(white.red() > 200 && white.green() > 200 && white.blue() > 200, qPrintable(white.name()));
    QVERIFY2(yellow.red() > 180 && yellow.green() > 180 && yellow.blue() < 80, qPrintable(yellow.name()));
}

void TestGstVideoFrameGrabber::failsWithoutAFrame_data()
{
    QTest::addColumn<QString>("name");
    // An empty error accepts whatever message comes, as long as there is one.
    QTest::addColumn<QString>("error");

    QTest::newRow("sound only") << u"sound-only.webm"_s << u"the file has no video stream"_s;
    QTest::newRow("not media") << u"notes.webm"_s << QString();
    QTest::newRow("no such file") << u"gone.webm"_s << QString();
}

void TestGstVideoFrameGrabber::failsWithoutAFrame()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    const QString target = m_dir.filePath(name + u".jpeg"_s);

    QElapsedTimer elapsed;
    elapsed.start();
    QString failure;
    try {
        runTask(m_grabber.writeJpegFrame(m_dir.filePath(name), target, kGrabberLimit, kGrabberQuality));
    } catch (const VideoFrameError &caught) {
        failure = caught.message();
    }
    // Still empty when nothing was thrown, so an unexpected success fails here.
    QVERIFY(!failure.isEmpty());
    if (!error.isEmpty()) QCOMPARE(failure, error);
    // Half of the 8 s frame timeout, so a failure that came only from waiting it out does not
    // pass.
    QVERIFY2(elapsed.elapsed() < 4000, qPrintable(u"%1 ms: %2"_s.arg(elapsed.elapsed()).arg(failure)));
    QVERIFY(!QFile::exists(target));
}

BREVANT_TEST_GUILESS_MAIN(TestGstVideoFrameGrabber)
#include "tst_gst_video_frame_grabber.moc"
