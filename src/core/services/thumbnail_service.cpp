/*
 * Scales images down or up to a fixed width, grabs single video frames, and hands the resulting
 * JPEG to the file server. Image decoding runs on a worker thread and comes back as an
 * ImageThumbnail, whose error text is logged and turned into an empty optional. Both upload paths
 * meet in uploadThumbnail, which first asks for an upload ticket and sends the data only when that
 * ticket does not already name a stored object. Coroutines that use the service after a wait hold
 * a QPointer to it and check it again, because the service may be destroyed while they are
 * suspended.
 */
#include "core/services/thumbnail_service.h"

#include "core/api/file_api.h"
#include "core/utils/background_task.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/temp_directory.h"
#include "core/utils/text_error.h"
#include "platform/gst_video_frame_grabber.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const auto kThumbnailServiceTag = u"ThumbnailService"_s;

} // namespace

// In a named namespace: coroutine frames hold it, and their fields need types with linkage.
namespace ThumbnailServiceDetail {
// A thumbnail made from an image, or why it could not be made.
struct ImageThumbnail
{
    // Empty together with `error` when the source file had no bytes; otherwise one of the two is
    // filled.
    QByteArray jpeg;
    QSize size;
    QString error;
};
} // namespace ThumbnailServiceDetail
using ThumbnailServiceDetail::ImageThumbnail;

namespace {

// On a worker thread: decoding a large photo takes a while.
ImageThumbnail imageThumbnailOf(QIODevice &device)
{
    const int width = ThumbnailService::kImageThumbnailWidth;
    QImageReader reader(&device);
    const QSize original = reader.size();
    // The height keeps the aspect ratio: 4000x3000 gives 3000 * 400 / 4000 = 300. A 10000x10 strip
    // would round 0.4 down to 0, so the height is held at 1 or more.
    if (original.isValid() && !original.isEmpty()) {
        // The decoder scales as it decodes where its format allows.
        const int height = std::max(1, qRound(double(original.height()) * width / original.width()));
        reader.setScaledSize(QSize(width, height));
    }
    QImage frame = reader.read(); // the first frame of an animation
    if (frame.isNull()) return {.error = u"cannot decode the image: "_s + reader.errorString()};
    // Needed when the reader could not tell the size before decoding: no scaled size was set then,
    // and the frame arrives at its own width.
    if (frame.width() != width) {
        const int height = std::max(1, qRound(double(frame.height()) * width / frame.width()));
        frame = frame.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    frame.convertTo(QImage::Format_RGBA8888);

    QByteArray jpeg;
    QBuffer output(&jpeg);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(ThumbnailService::kImageThumbnailQuality);
    // The writer fills `jpeg` through the buffer, so the array holds the finished image only after
    // this call succeeds.
    if (!writer.write(frame)) return {.error = u"cannot encode the thumbnail: "_s + writer.errorString()};
    return {.jpeg = jpeg, .size = frame.size()};
}

// Expects a real outcome: an ImageThumbnail from an empty file has no error and would be logged as
// a success of 0 bytes, so the caller filters it out first.
std::optional<QByteArray> reportImageThumbnail(const ImageThumbnail &thumbnail)
{
    if (!thumbnail.error.isEmpty()) {
        Logger::error(u"生成图片缩略图失败: "_s + thumbnail.error, kThumbnailServiceTag);
        return std::nullopt;
    }
    Logger::info(u"生成图片缩略图成功: %1x%2, %3 bytes"_s.arg(thumbnail.size.width())
                     .arg(thumbnail.size.height())
                     .arg(thumbnail.jpeg.size()),
                 kThumbnailServiceTag);
    return thumbnail.jpeg;
}

// Plain functions, not coroutines: GCC 12 destroys a lambda passed straight
// into a call inside a coroutine twice.
QCoro::Task<ImageThumbnail> thumbnailOfBytes(QByteArray bytes)
{
    // The closure owns the bytes, so they stay valid on the worker thread after the caller's frame
    // has moved on.
    return runInBackground([bytes = std::move(bytes)] {
        QBuffer input;
        input.setData(bytes);
        input.open(QIODevice::ReadOnly);
        return imageThumbnailOf(input);
    });
}

// Decoded from the file as it is read, never held whole. Nothing for an empty file.
QCoro::Task<ImageThumbnail> thumbnailOfFile(QString path)
{
    return runInBackground([path = std::move(path)] {
        QFile file(path);
        // A file that cannot be opened is thrown, while a failed decode travels in the result's
        // `error`; generateAndUploadImageThumbnail handles both.
        if (!file.open(QIODevice::ReadOnly)) throw TextError(u"cannot open %1: %2"_s.arg(path, file.errorString()));
        if (file.size() == 0) return ImageThumbnail{};
        return imageThumbnailOf(file);
    });
}

// Puts the current milliseconds since the epoch in place of %1: "thumbnail_%1.jpg" becomes, for
// example, "thumbnail_1700000000000.jpg".
QString timestampedName(const QString &pattern)
{
    return pattern.arg(now().toMSecsSinceEpoch());
}

void removeTemporaryFrame(const QString &path)
{
    QFile file(path);
    // A missing file is no problem here: the grabber may have failed before it wrote anything.
    if (file.exists() && !file.remove())
        Logger::info(u"删除临时视频缩略图失败: "_s + file.errorString(), kThumbnailServiceTag);
}

// An absent key and an explicit null both count as no value; an empty string counts as one.
bool hasValue(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return !value.isNull() && !value.isUndefined();
}
} // namespace

ThumbnailService::ThumbnailService(FileApi &fileApi, std::shared_ptr<VideoFrameGrabber> grabber, QObject *parent)
    : QObject(parent)
    , m_fileApi(&fileApi)
    , m_grabber(grabber ? std::move(grabber) : std::make_shared<GstVideoFrameGrabber>())
{
}

ThumbnailService::~ThumbnailService() = default;

ThumbnailService &ThumbnailService::instance()
{
    static ThumbnailService service(FileApi::instance());
    return service;
}

QCoro::Task<std::optional<QByteArray>> ThumbnailService::generateImageThumbnailBytes(QByteArray bytes)
{
    if (bytes.isEmpty()) co_return std::nullopt;
    // No member is used after this wait, so no guard on the service is needed.
    const ImageThumbnail thumbnail = co_await thumbnailOfBytes(std::move(bytes));
    co_return reportImageThumbnail(thumbnail);
}

QCoro::Task<std::optional<QString>> ThumbnailService::generateAndUploadImageThumbnail(bool isCloudDrive,
                                                                                      QString imageFile)
{
    const QPointer self(this);
    std::optional<QByteArray> jpeg;
    try {
        const ImageThumbnail thumbnail = co_await thumbnailOfFile(imageFile);
        // Left here, before reporting, so that an empty file is neither logged as a success nor
        // uploaded.
        if (thumbnail.jpeg.isEmpty() && thumbnail.error.isEmpty()) co_return std::nullopt; // an empty file
        jpeg = reportImageThumbnail(thumbnail);
    } catch (const std::exception &error) {
        Logger::error(u"生成并上传图片缩略图失败: "_s + errorText(error), kThumbnailServiceTag);
    }
    // `self` is null if the service was destroyed during the decoding; calling the member function
    // below would then touch freed memory.
    if (!jpeg || jpeg->isEmpty() || !self) co_return std::nullopt;
    co_return co_await uploadThumbnail(u"image_thumbnail"_s, isCloudDrive, UploadData::fromBytes(*jpeg));
}

QCoro::Task<std::optional<QString>> ThumbnailService::generateAndUploadVideoThumbnail(bool isCloudDrive,
                                                                                      QString videoPath)
{
    // False for a directory as well as for a missing path.
    if (!QFileInfo(videoPath).isFile()) {
        Logger::info(u"视频文件不存在: "_s + videoPath, kThumbnailServiceTag);
        co_return std::nullopt;
    }
    QString temp;
    try {
        // The time separates successive calls, and the hash of the path tells apart different
        // videos started in the same millisecond.
        temp =
            TempDirectory::path() + timestampedName(u"/thumb_%1_"_s) + QString::number(qHash(videoPath)) + u".jpeg"_s;
    } catch (const std::exception &error) {
        Logger::error(u"生成并上传视频缩略图失败: "_s + errorText(error), kThumbnailServiceTag);
        co_return std::nullopt;
    }

    const QPointer self(this);
    // A shared copy in the coroutine frame keeps the grabber alive while it writes, even if the
    // service goes away meanwhile.
    const auto grabber = m_grabber;
    std::optional<QString> path;
    try {
        co_await grabber->writeJpegFrame(videoPath, temp, kVideoThumbnailMaxSize, kVideoThumbnailQuality);
        if (!QFileInfo::exists(temp))
            Logger::info(u"视频缩略图文件生成失败: "_s + temp, kThumbnailServiceTag);
        else if (self)
            path = co_await uploadThumbnail(u"video_thumbnail"_s, isCloudDrive, UploadData::fromFile(temp));
    } catch (const std::exception &error) {
        // Swallowed rather than passed on, so that control still reaches the removal of the
        // temporary frame.
        Logger::error(u"生成并上传视频缩略图失败: "_s + errorText(error), kThumbnailServiceTag);
    }
    // Whatever happened above: the frame never outlives the call.
    removeTemporaryFrame(temp);
    co_return path;
}

QCoro::Task<std::optional<QString>> ThumbnailService::uploadThumbnail(QString kind, bool isCloudDrive, UploadData data)
{
    const QPointer self(this);
    try {
        if (!m_fileApi) co_return std::nullopt;
        // The ticket either names an object already stored or carries the hash and form data that
        // the upload below needs.
        const QJsonObject ticket = co_await m_fileApi->requestFileUrl(data, kind, isCloudDrive, u"jpeg"_s);
        // Either object may have been destroyed while the request was under way.
        if (!self || !m_fileApi) co_return std::nullopt;
        // The server holds these very bytes already.
        if (hasValue(ticket, u"objectId"_s) && hasValue(ticket, u"url"_s)) co_return ticket.value(u"url"_s).toString();

        UploadFileOptions options;
        options.thumbnailOnly = true;
        // `data` is moved away here, so it cannot be used after this call. The ticket obtained
        // above is passed along with it.
        const auto stored = co_await m_fileApi->uploadFile(0, std::move(data), ticket.value(u"fileHash"_s).toString(),
                                                           timestampedName(u"thumbnail_%1.jpg"_s), kind, isCloudDrive,
                                                           std::nullopt, ticket, std::move(options));
        if (!stored) {
            Logger::error(u"上传缩略图失败：服务端未返回文件信息"_s, kThumbnailServiceTag);
            co_return std::nullopt;
        }
        // After a fresh upload the result is the key from the ticket's form data, not a "url" as
        // for a stored object. A missing "formData" reads as an empty object, so the key is then
        // undefined and the call ends with none.
        const QJsonValue key = ticket.value(u"formData"_s).toObject().value(u"key"_s);
        if (key.isString()) co_return key.toString();
    } catch (const std::exception &error) {
        Logger::error(u"上传缩略图失败: "_s + errorText(error), kThumbnailServiceTag);
    }
    co_return std::nullopt;
}
