/*
 * Feeds a video sink from the system's default camera. start() drops an earlier camera before it
 * opens a new one, and stop() does nothing when none is open, so both may be called repeatedly.
 */
#include "platform/qt_camera_frame_source.h"

#include "core/utils/logger.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QVideoSink>

using namespace Qt::StringLiterals;

QtCameraFrameSource::QtCameraFrameSource(QObject *parent)
    : CameraFrameSource(parent)
{
}

QtCameraFrameSource::~QtCameraFrameSource()
{
    stop();
}

void QtCameraFrameSource::start(QVideoSink *sink)
{
    stop();
    if (!sink) return;
    m_camera = std::make_unique<QCamera>(QMediaDevices::defaultVideoInput());
    connect(m_camera.get(), &QCamera::errorOccurred, this, [](QCamera::Error, const QString &text) {
        Logger::warning(u"camera: "_s + text, u"QtCameraFrameSource"_s);
    });
    m_session.setCamera(m_camera.get());
    m_session.setVideoSink(sink);
    // The view may go before this source: stop feeding its sink then.
    connect(sink, &QObject::destroyed, this, &QtCameraFrameSource::stop);
    m_camera->start();
}

void QtCameraFrameSource::stop()
{
    if (!m_camera) return;
    m_camera->stop();
    // The session does not own the camera, so it is detached before the camera is destroyed.
    m_session.setCamera(nullptr);
    m_session.setVideoSink(nullptr);
    m_camera.reset();
}
