#include "platform/camera_frame_source.h"
#include "platform/picture_frame_source.h"
#include "platform/qr_frame_scanner.h"
#include "platform/qt_camera_frame_source.h"
#include "core/utils/qr_image_decoder.h"
#include "qr_pictures.h"
#include "test_registry.h"
#include "test_settings.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

// The scanner's camera layer: which source a machine gets, the stand-in's
// frames, the picture the decoder reads from each pixel format, and the
// scanner's detections, one frame at a time and none while not accepting.
class TestQRFrameScanner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void sourceChoice();
    void standInShowsItsPictureFile();
    void framesOfEachLayoutReadBack_data();
    void framesOfEachLayoutReadBack();
    void detectionsWhileAccepting();

private:
    // A code on white, centred on a frame of the stand-in's size.
    static QImage codeOnFrame(const QString &text);
    // `picture` as a planar YUV frame of `format`, grey in its luminance.
    static QVideoFrame yuvFrame(const QImage &picture, QVideoFrameFormat::PixelFormat format);

    QTemporaryDir m_settingsDir;
};

void TestQRFrameScanner::initTestCase()
{
    useTestSettings(m_settingsDir.path(), u"tst_qr_frame_scanner"_s);
}

void TestQRFrameScanner::cleanup()
{
    QSettings().clear();
}

QImage TestQRFrameScanner::codeOnFrame(const QString &text)
{
    QImage frame(PictureFrameSource::kFrameSize, QImage::Format_RGB32);
    frame.fill(Qt::white);
    const QImage code = qrPicture(text, false);
    QPainter painter(&frame);
    painter.drawImage((frame.width() - code.width()) / 2, (frame.height() - code.height()) / 2, code);
    return frame;
}

QVideoFrame TestQRFrameScanner::yuvFrame(const QImage &picture, QVideoFrameFormat::PixelFormat format)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    QVideoFrame frame(QVideoFrameFormat(grey.size(), format));
    if (!frame.map(QVideoFrame::WriteOnly)) return {};
    for (int y = 0; y < grey.height(); ++y)
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), grey.constScanLine(y), size_t(grey.width()));
    for (int plane = 1; plane < frame.planeCount(); ++plane)
        std::memset(frame.bits(plane), 128, size_t(frame.mappedBytes(plane)));
    frame.unmap();
    return frame;
}

// The stand-in when the setting asks for it; the system's camera only when
// the machine lists one; otherwise none.
void TestQRFrameScanner::sourceChoice()
{
    {
        std::unique_ptr<CameraFrameSource> source(CameraFrameSource::make(nullptr));
        if (QMediaDevices::videoInputs().isEmpty())
            QVERIFY(!source);
        else
            QVERIFY(qobject_cast<QtCameraFrameSource *>(source.get()));
    }
    QSettings().setValue(QLatin1String(CameraFrameSource::kSourceSetting), u"test"_s);
    std::unique_ptr<CameraFrameSource> standIn(CameraFrameSource::make(nullptr));
    QVERIFY(qobject_cast<PictureFrameSource *>(standIn.get()));
}

// The picture file the setting names, centred on the frame; without one,
// the generated pattern; frames keep coming at the stand-in's rate.
void TestQRFrameScanner::standInShowsItsPictureFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"code.png"_s);
    QVERIFY(qrPicture(u"picture-file"_s, false).save(path));
    QSettings().setValue(QLatin1String(CameraFrameSource::kSourceSetting), u"test"_s);
    QSettings().setValue(QLatin1String(CameraFrameSource::kTestPictureSetting), path);

    QVideoSink sink;
    std::unique_ptr<CameraFrameSource> source(CameraFrameSource::make(nullptr));
    QVERIFY(source);
    QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
    source->start(&sink);
    QTRY_VERIFY(frames.size() >= 3);
    const QVideoFrame frame = sink.videoFrame();
    QCOMPARE(frame.size(), PictureFrameSource::kFrameSize);
    QCOMPARE(decodeQrCodes(QRFrameScanner::frameImage(frame)), QStringList{u"picture-file"_s});
    source->stop();
    frames.clear();
    QTest::qWait(200);
    QCOMPARE(frames.size(), 0);

    // The pattern: no code, the colour bars on top.
    const QImage pattern = QRFrameScanner::frameImage(PictureFrameSource::frameOf(PictureFrameSource::testPattern({640, 360})));
    QCOMPARE(pattern.size(), QSize(640, 360));
    QCOMPARE(QColor(pattern.pixel(10, 10)), QColor(Qt::white));
    QCOMPARE(QColor(pattern.pixel(630, 10)), QColor(Qt::black));
    QVERIFY(decodeQrCodes(pattern).isEmpty());
}

void TestQRFrameScanner::framesOfEachLayoutReadBack_data()
{
    QTest::addColumn<QVideoFrame>("frame");
    const QImage picture = codeOnFrame(u"brevant:user:u7"_s);
    QTest::newRow("stand-in RGB") << PictureFrameSource::frameOf(picture);
    QTest::newRow("NV12") << yuvFrame(picture, QVideoFrameFormat::Format_NV12);
    QTest::newRow("YUV420P") << yuvFrame(picture, QVideoFrameFormat::Format_YUV420P);
    QTest::newRow("Y8") << yuvFrame(picture, QVideoFrameFormat::Format_Y8);
}

void TestQRFrameScanner::framesOfEachLayoutReadBack()
{
    QFETCH(QVideoFrame, frame);
    QVERIFY(frame.isValid());
    const QImage image = QRFrameScanner::frameImage(frame);
    QCOMPARE(image.size(), PictureFrameSource::kFrameSize);
    QCOMPARE(decodeQrCodes(image), QStringList{u"brevant:user:u7"_s});
}

// Each decoded frame that holds a code gives its texts; frames that come
// while one is decoded are skipped; none is decoded while not accepting.
void TestQRFrameScanner::detectionsWhileAccepting()
{
    QVideoSink sink;
    auto *source = new PictureFrameSource(nullptr, PictureFrameSource::kFrameSize, std::chrono::milliseconds(5));
    QRFrameScanner scanner(&sink, source);
    QSignalSpy detections(&scanner, &QRFrameScanner::detected);
    QTRY_VERIFY(scanner.decodeCount() >= 2);
    QCOMPARE(detections.size(), 0);

    source->setPicture(qrPicture(u"https://example.org/a"_s, false));
    QTRY_VERIFY(detections.size() >= 2);
    QCOMPARE(detections.first().first().toStringList(), QStringList{u"https://example.org/a"_s});
    QVERIFY(scanner.decodeCount() < source->framesDelivered());

    scanner.setAccepting(false);
    QTest::qWait(500); // a decode under way ends
    const int decoded = scanner.decodeCount();
    const int delivered = source->framesDelivered();
    detections.clear();
    QTest::qWait(200);
    QVERIFY(source->framesDelivered() > delivered + 5);
    QCOMPARE(scanner.decodeCount(), decoded);
    QCOMPARE(detections.size(), 0);

    scanner.setAccepting(true);
    QTRY_VERIFY(detections.size() >= 1);
}

BREVANT_TEST_MAIN(TestQRFrameScanner)
#include "tst_qr_frame_scanner.moc"
