/*
 * Feeds a video sink with the same prepared picture over and over, at the pace of a timer.
 * setPicture() composes the canvas once at frame size, and each tick copies that canvas into a new
 * video frame, so a changed picture shows with the next tick. The sink given to start() is held
 * until stop() and is not owned.
 */
#include "platform/picture_frame_source.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <cstring>

PictureFrameSource::PictureFrameSource(QObject *parent, QSize frameSize, std::chrono::milliseconds interval)
    : CameraFrameSource(parent)
    , m_frameSize(frameSize)
{
    m_timer.setInterval(interval);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PictureFrameSource::deliver);
    // A null picture selects the test pattern, so the canvas is filled before the first start().
    setPicture({});
}

PictureFrameSource::~PictureFrameSource() = default;

void PictureFrameSource::setPicture(const QImage &picture)
{
    if (picture.isNull()) {
        m_canvas = testPattern(m_frameSize);
        return;
    }
    QImage canvas(m_frameSize, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QImage shown = picture;
    // Only ever shrinks: 1920x1440 on a 1280x720 canvas becomes 960x720, drawn from x = 160, while
    // a smaller picture keeps its size.
    if (shown.width() > canvas.width() || shown.height() > canvas.height())
        shown = shown.scaled(canvas.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&canvas);
    painter.drawImage((canvas.width() - shown.width()) / 2, (canvas.height() - shown.height()) / 2, shown);
    painter.end();
    m_canvas = std::move(canvas);
}

QImage PictureFrameSource::testPattern(QSize size)
{
    QImage pattern(size, QImage::Format_RGB32);
    QPainter painter(&pattern);
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue, Qt::black};
    const int barsHeight = size.height() * 2 / 3;
    const int count = int(std::size(bars));
    for (int i = 0; i < count; ++i) {
        // Both edges come from the full width, so rounding leaves no gap between bars: at width
        // 100 the first covers 0 to 12, the second 12 to 25.
        const int left = size.width() * i / count;
        const int right = size.width() * (i + 1) / count;
        painter.fillRect(left, 0, right - left, barsHeight, bars[i]);
    }
    QLinearGradient ramp(0, 0, size.width(), 0);
    ramp.setColorAt(0, Qt::black);
    ramp.setColorAt(1, Qt::white);
    painter.fillRect(0, barsHeight, size.width(), size.height() - barsHeight, ramp);
    painter.end();
    return pattern;
}

QVideoFrame PictureFrameSource::frameOf(const QImage &picture)
{
    // No QVideoFrame from a QImage in this Qt: fill a mapped frame instead.
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    const QVideoFrameFormat format(pixels.size(), QVideoFrameFormat::pixelFormatFromImageFormat(QImage::Format_RGB32));
    QVideoFrame frame(format);
    if (!frame.map(QVideoFrame::WriteOnly)) return {};
    // The two line lengths may differ by padding, so the shorter one bounds the copy.
    const qsizetype lineBytes = qMin<qsizetype>(pixels.bytesPerLine(), frame.bytesPerLine(0));
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), pixels.constScanLine(y), size_t(lineBytes));
    frame.unmap();
    return frame;
}

void PictureFrameSource::start(QVideoSink *sink)
{
    m_sink = sink;
    // The timer first fires after a whole interval; this shows a picture at once.
    deliver();
    m_timer.start();
}

void PictureFrameSource::stop()
{
    m_timer.stop();
    m_sink = nullptr;
}

void PictureFrameSource::deliver()
{
    // The sink pointer clears itself when the sink is destroyed, and later ticks then do nothing.
    if (!m_sink) return;
    m_sink->setVideoFrame(frameOf(m_canvas));
    ++m_framesDelivered;
}
