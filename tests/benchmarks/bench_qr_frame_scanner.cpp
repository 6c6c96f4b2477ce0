/*
 * Times QR decoding from two sides, with frames built in memory from pictures. The first benchmark
 * calls the decoder directly inside a background task and checks how many codes it finds before
 * keeping the time. The second pushes frames through a video sink into a live scanner and times
 * the delivery call alone, letting the event loop run between frames so that detections can
 * arrive. Both print percentiles in milliseconds and set no limit on them.
 */
#include "core/utils/background_task.h"
#include "core/utils/qr_image_decoder.h"
#include "percentile.h"
#include "platform/picture_frame_source.h"
#include "platform/qr_frame_scanner.h"
#include "qr_pictures.h"
#include "run_task.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

#include <functional>

using namespace Qt::StringLiterals;

// The QR scanner on 1280 × 720 frames of the camera stand-in: how long a
// frame takes to decode on the worker, and how long the event loop spends on
// each frame that reaches the scanner (it should decode nothing there).
class BenchQRFrameScanner : public QObject
{
    Q_OBJECT

private slots:
    void decodeOnTheWorker_data();
    void decodeOnTheWorker();
    void eventLoopTimePerFrame();

private:
    static QImage benchCodeFrame();
};

QImage BenchQRFrameScanner::benchCodeFrame()
{
    QImage frame(PictureFrameSource::kFrameSize, QImage::Format_RGB32);
    frame.fill(Qt::white);
    // The default fast transformation blends no pixels, so the code's squares keep hard edges at
    // 300 × 300.
    const QImage code = qrPicture(u"brevant:user:u-benchmark-0001"_s, false).scaled(300, 300);
    QPainter painter(&frame);
    // Centred: on a 1280 × 720 frame the code's top left corner lands at (490, 210).
    painter.drawImage((frame.width() - code.width()) / 2, (frame.height() - code.height()) / 2, code);
    return frame;
}

void BenchQRFrameScanner::decodeOnTheWorker_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("codes");
    QTest::newRow("a code") << benchCodeFrame() << 1;
    // A frame without a code must give 0 results, so this row times a search that finds nothing.
    QTest::newRow("test pattern") << PictureFrameSource::testPattern(PictureFrameSource::kFrameSize) << 0;
}

void BenchQRFrameScanner::decodeOnTheWorker()
{
    QFETCH(QImage, picture);
    QFETCH(int, codes);
    const QVideoFrame frame = PictureFrameSource::frameOf(picture);
    constexpr int kRuns = 60;
    QList<double> times;
    for (int i = 0; i < kRuns; ++i) {
        // The clock starts and stops inside the task, so waiting for a worker thread is not
        // counted; converting the frame to an image is.
        std::function<std::pair<double, int>()> work = [frame] {
            QElapsedTimer timer;
            timer.start();
            const QStringList read = decodeQrCodes(QRFrameScanner::frameImage(frame));
            return std::pair{double(timer.nsecsElapsed()) / 1e6, int(read.size())};
        };
        const auto [ms, found] = runTask(runInBackground(std::move(work)));
        // A wrong count ends the test before its time is stored.
        QCOMPARE(found, codes);
        times.append(ms);
    }
    qInfo("bench_qr_frame_scanner: decode of a 1280x720 frame on the worker (%s): p50 %.2f ms, p95 %.2f ms over %d runs",
          QTest::currentDataTag(), percentile(times, 0.5), percentile(times, 0.95), kRuns);
}

void BenchQRFrameScanner::eventLoopTimePerFrame()
{
    QVideoSink sink;
    QRFrameScanner scanner(&sink, static_cast<CameraFrameSource *>(nullptr));
    QSignalSpy detections(&scanner, &QRFrameScanner::detected);
    const QVideoFrame frame = PictureFrameSource::frameOf(benchCodeFrame());
    constexpr int kFrames = 300;
    QList<double> times;
    for (int i = 0; i < kFrames; ++i) {
        // A fresh frame each time, as a camera gives, delivered on the event loop.
        const QVideoFrame fresh = PictureFrameSource::frameOf(benchCodeFrame());
        // Started after the frame is painted, so that drawing the picture stays out of the figure.
        QElapsedTimer timer;
        timer.start();
        sink.setVideoFrame(i % 2 ? fresh : frame);
        times.append(double(timer.nsecsElapsed()) / 1e6);
        // Runs the event loop outside the timed span; 300 frames make the loop last at least 4.5
        // s.
        QTest::qWait(15);
    }
    // Without a detection the times could come from a scanner that never handled the frames.
    QVERIFY(detections.size() > 0);
    qInfo("bench_qr_frame_scanner: event-loop time per frame reaching the scanner: p50 %.3f ms, p95 %.3f ms, max "
          "%.3f ms over %d frames (%lld frames decoded, %lld detections)",
          percentile(times, 0.5), percentile(times, 0.95), percentile(times, 1.0), kFrames,
          qlonglong(scanner.decodeCount()), qlonglong(detections.size()));
}

BREVANT_TEST_MAIN(BenchQRFrameScanner)
#include "bench_qr_frame_scanner.moc"
