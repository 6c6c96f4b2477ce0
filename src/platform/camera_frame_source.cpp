#include "platform/camera_frame_source.h"

#include "platform/picture_frame_source.h"
#include "platform/qt_camera_frame_source.h"

#include <QImage>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QSettings>

CameraFrameSource::~CameraFrameSource() = default;

CameraFrameSource *CameraFrameSource::make(QObject *parent)
{
    const QSettings settings;
    if (settings.value(QLatin1String(kSourceSetting)).toString() == QLatin1String("test")) {
        auto *source = new PictureFrameSource(parent);
        const QString path = settings.value(QLatin1String(kTestPictureSetting)).toString();
        if (!path.isEmpty()) source->setPicture(QImage(path));
        return source;
    }
    // Null tells the caller that there is no camera; otherwise the parent owns the new source.
    if (QMediaDevices::videoInputs().isEmpty()) return nullptr;
    return new QtCameraFrameSource(parent);
}
