#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVideoFrame>
#include <QVideoSink>

#include "platform/camera_frame_source.h"

// Reads QR codes from the frames a camera source puts into a video sink:
// one frame at a time, decoded on a worker thread, the frames that arrive
// meanwhile skipped. Each frame that holds codes gives a detection, the raw
// texts of its codes. While not accepting, frames are not decoded at all.
class QRFrameScanner : public QObject
{
    Q_OBJECT

public:
    // Over the source the machine offers (CameraFrameSource::make), started
    // at once into `sink`; none is shown when the machine has no camera.
    QRFrameScanner(QVideoSink *sink, QObject *parent = nullptr);
    // Over a given source (owned from now on), or none.
    QRFrameScanner(QVideoSink *sink, CameraFrameSource *source, QObject *parent = nullptr);
    ~QRFrameScanner() override;

    bool accepting() const { return m_accepting; }
    void setAccepting(bool accepting);

    CameraFrameSource *source() const { return m_source; }
    // Frames handed to the worker so far.
    int decodeCount() const { return m_decodeCount; }

    // The picture in `frame` as the decoder reads it: the luminance plane of
    // a YUV frame, the pixels of an RGB one. Call on a worker thread.
    static QImage frameImage(const QVideoFrame &frame);

signals:
    void detected(const QStringList &codes);

private:
    void handleFrame(const QVideoFrame &frame);
    static QCoro::Task<> decode(QPointer<QRFrameScanner> self, QVideoFrame frame);

    QPointer<QVideoSink> m_sink;
    QPointer<CameraFrameSource> m_source;
    bool m_accepting = true;
    bool m_decoding = false;
    int m_decodeCount = 0;
};
