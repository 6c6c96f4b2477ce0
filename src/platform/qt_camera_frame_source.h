/*
 * Declares a camera source that keeps one capture session for its whole life but a camera only
 * between start() and stop().
 */
#pragma once

#include "platform/camera_frame_source.h"

#include <QMediaCaptureSession>

#include <memory>

class QCamera;

// The system's default camera through Qt Multimedia.
class QtCameraFrameSource : public CameraFrameSource
{
    Q_OBJECT

public:
    explicit QtCameraFrameSource(QObject *parent = nullptr);
    ~QtCameraFrameSource() override;

    void start(QVideoSink *sink) override;
    void stop() override;

private:
    QMediaCaptureSession m_session;
    // Null while stopped.
    std::unique_ptr<QCamera> m_camera;
};
