#pragma once

#include "platform/camera_frame_source.h"

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QVideoSink>

#include <chrono>

// A camera stand-in for machines without one: shows a picture, or a
// generated test pattern, centred on a frame of fixed size, at a steady rate.
class PictureFrameSource : public CameraFrameSource
{
    Q_OBJECT

public:
    static constexpr QSize kFrameSize{1280, 720};
    static constexpr std::chrono::milliseconds kFrameInterval{66};

    explicit PictureFrameSource(QObject *parent = nullptr, QSize frameSize = kFrameSize,
                                std::chrono::milliseconds interval = kFrameInterval);
    ~PictureFrameSource() override;

    // Shown from the next frame on, centred on white (scaled down when it
    // does not fit); a null picture brings the test pattern back.
    void setPicture(const QImage &picture);
    // Colour bars over a grey ramp, the picture shown when none is set.
    static QImage testPattern(QSize size);
    // A frame holding `picture`'s pixels (converted to 32-bit RGB).
    static QVideoFrame frameOf(const QImage &picture);

    void start(QVideoSink *sink) override;
    void stop() override;

    int framesDelivered() const { return m_framesDelivered; }

private:
    void deliver();

    QSize m_frameSize;
    QTimer m_timer;
    QImage m_canvas;
    QPointer<QVideoSink> m_sink;
    int m_framesDelivered = 0;
};
