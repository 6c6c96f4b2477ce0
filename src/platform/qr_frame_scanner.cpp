/*
 * Takes frames from a video sink and looks for QR codes in one of them at a time. handleFrame()
 * drops a frame or sets m_decoding and starts decode(), which hands the work to a background task,
 * clears the flag when that is done and emits detected() if there were codes. The worker touches
 * only its own copy of the frame, not the scanner.
 */
#include "platform/qr_frame_scanner.h"

#include "core/utils/background_task.h"
#include "core/utils/logger.h"
#include "core/utils/qr_image_decoder.h"
#include "platform/camera_frame_source.h"

#include <QVideoFrameFormat>

#include <functional>

using namespace Qt::StringLiterals;

QRFrameScanner::QRFrameScanner(QVideoSink *sink, QObject *parent)
    : QRFrameScanner(sink, CameraFrameSource::make(nullptr), parent)
{
}

QRFrameScanner::QRFrameScanner(QVideoSink *sink, CameraFrameSource *source, QObject *parent)
    : QObject(parent)
    , m_sink(sink)
    , m_source(source)
{
    if (m_source) m_source->setParent(this);
    if (m_sink) connect(m_sink, &QVideoSink::videoFrameChanged, this, &QRFrameScanner::handleFrame);
    // Started after the sink is connected, so that the first frame is not missed.
    if (m_source && m_sink) m_source->start(m_sink);
}

QRFrameScanner::~QRFrameScanner()
{
    if (m_source) m_source->stop();
}

void QRFrameScanner::setAccepting(bool accepting)
{
    // A decode that is already running is not stopped and may still emit detected() afterwards.
    m_accepting = accepting;
}

void QRFrameScanner::handleFrame(const QVideoFrame &frame)
{
    if (!m_accepting || m_decoding || !frame.isValid()) return;
    m_decoding = true;
    ++m_decodeCount;
    // decode() is static and gets a QPointer, because the scanner may be destroyed while the
    // worker still runs.
    QCoro::connect(decode(this, frame), this, [] {});
}

QCoro::Task<> QRFrameScanner::decode(QPointer<QRFrameScanner> self, QVideoFrame frame)
{
    QStringList codes;
    // Named, not built inside the co_await: GCC 12 destroys such a temporary twice.
    std::function<QStringList()> work = [frame = std::move(frame)] { return decodeQrCodes(frameImage(frame)); };
    // An exception must not leave here: m_decoding would stay set and every later frame would be
    // dropped.
    try {
        codes = co_await runInBackground(std::move(work));
    } catch (const std::exception &error) {
        Logger::warning(u"frame not read: "_s + QString::fromUtf8(error.what()), u"QRFrameScanner"_s);
    }
    if (!self) co_return;
    // Cleared before the signal, so nothing of the scanner is touched after its slots have run.
    self->m_decoding = false;
    if (!codes.isEmpty()) emit self->detected(codes);
}

QImage QRFrameScanner::frameImage(const QVideoFrame &source)
{
    // map() is not const, so it needs a frame object of its own; copying a QVideoFrame shares the
    // pixels.
    QVideoFrame frame = source;
    switch (frame.pixelFormat()) {
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YUV422P:
    case QVideoFrameFormat::Format_YV12:
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
    case QVideoFrameFormat::Format_IMC1:
    case QVideoFrameFormat::Format_IMC2:
    case QVideoFrameFormat::Format_IMC3:
    case QVideoFrameFormat::Format_IMC4:
    case QVideoFrameFormat::Format_Y8: {
        // The code is in the brightness alone: read the luminance plane.
        if (!frame.map(QVideoFrame::ReadOnly)) return {};
        // This QImage only wraps the mapped memory, so the deep copy has to be made before
        // unmap(). The line length is passed along because rows may be padded: a frame 636 pixels
        // wide can have 640 bytes per line.
        QImage luma(frame.bits(0), frame.width(), frame.height(), frame.bytesPerLine(0), QImage::Format_Grayscale8);
        QImage copy = luma.copy();
        frame.unmap();
        return copy;
    }
    default:
        break;
    }
    const QImage::Format format = QVideoFrameFormat::imageFormatFromPixelFormat(frame.pixelFormat());
    if (format != QImage::Format_Invalid && frame.map(QVideoFrame::ReadOnly)) {
        QImage pixels(frame.bits(0), frame.width(), frame.height(), frame.bytesPerLine(0), format);
        QImage copy = pixels.copy();
        frame.unmap();
        return copy;
    }
    // Reached when QImage has no matching format or the mapping failed; Qt then converts the frame
    // itself.
    return frame.toImage();
}
