#pragma once

#include "core/api/upload_data.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class FileApi;
class VideoFrameGrabber;

// The small preview images that go with uploaded images and videos, made here
// and uploaded through FileApi. Nothing here fails: every problem is logged
// and gives none, so that a missing thumbnail never stops the file itself.
class ThumbnailService : public QObject
{
public:
    static constexpr int kImageThumbnailWidth = 400;
    static constexpr int kImageThumbnailQuality = 80;
    static constexpr QSize kVideoThumbnailMaxSize{320, 320};
    static constexpr int kVideoThumbnailQuality = 85;

    // Null `grabber`: video frames through GStreamer.
    explicit ThumbnailService(FileApi &fileApi, std::shared_ptr<VideoFrameGrabber> grabber = nullptr,
                              QObject *parent = nullptr);
    ~ThumbnailService() override;

    // The process instance, over FileApi::instance().
    static ThumbnailService &instance();

    // The image scaled to 400 pixels wide (narrower ones are scaled up; the
    // height follows), first frame only, as JPEG of quality 80.
    QCoro::Task<std::optional<QByteArray>> generateImageThumbnailBytes(QByteArray bytes);
    // The uploaded thumbnail's server path.
    QCoro::Task<std::optional<QString>> generateAndUploadImageThumbnail(bool isCloudDrive, QString imageFile);
    // A frame of the video within 320 × 320 as JPEG of quality 85, written to
    // a temporary file that is deleted again whatever happens.
    QCoro::Task<std::optional<QString>> generateAndUploadVideoThumbnail(bool isCloudDrive, QString videoPath);
    // Uploads a JPEG thumbnail of upload kind `kind`; the server path it got,
    // or the stored one's when the server holds these bytes already.
    QCoro::Task<std::optional<QString>> uploadThumbnail(QString kind, bool isCloudDrive, UploadData data);

private:
    QPointer<FileApi> m_fileApi;
    std::shared_ptr<VideoFrameGrabber> m_grabber;
};
