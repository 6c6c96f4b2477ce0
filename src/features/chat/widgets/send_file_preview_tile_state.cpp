/*
 * Derives all that a tile shows from one stored path; name, kind, size and icon are worked out
 * anew on each read, and only the video frame is kept. setPath() drops the old frame, announces
 * the path and, for a video, starts takeVideoFrame(). That coroutine has a JPEG written to a
 * temporary file, reads it back and publishes it as a data URL if the path is still the same.
 */
#include "features/chat/widgets/send_file_preview_tile_state.h"

#include "core/models/cache_file_extension_info.h"
#include "core/models/cache_file_type.h"
#include "core/services/file_manager.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/temp_directory.h"
#include "features/chat/widgets/message_types/file_message_texts.h"
#include "platform/gst_video_frame_grabber.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QUuid>

using namespace Qt::StringLiterals;

void SendFilePreviewTileState::setPath(const QString &path)
{
    if (m_path == path) return;
    m_path = path;
    // Cleared before pathChanged, so the new path is never announced with the previous video's
    // frame.
    if (!m_videoThumbnail.isEmpty()) {
        m_videoThumbnail.clear();
        emit videoThumbnailChanged();
    }
    emit pathChanged();
    if (kind() == u"video"_s) QCoro::connect(takeVideoFrame(normalizedPath()), this, [] {});
}

QString SendFilePreviewTileState::normalizedPath() const
{
    // Paths from Windows sources come with backslashes.
    return QString(m_path).replace(u'\\', u'/');
}

QString SendFilePreviewTileState::fileName() const
{
    const QString path = normalizedPath();
    // Without a slash lastIndexOf() gives -1, so mid(0) returns the whole path; "C:\a\b.mp4" gives
    // "b.mp4".
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString SendFilePreviewTileState::extension() const
{
    const QString path = normalizedPath();
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot < 0 ? QString() : path.mid(dot);
}

QString SendFilePreviewTileState::kind() const
{
    return CacheFileType::fromExtension(extension()).name();
}

QString SendFilePreviewTileState::sizeText() const
{
    const QFileInfo info(normalizedPath());
    // A directory has no size to show and gives "" too.
    if (m_path.isEmpty() || !info.isFile() || !info.isReadable()) return {};
    return FileManager::formatFileSize(info.size());
}

QString SendFilePreviewTileState::imageSource() const
{
    if (kind() != u"image"_s) return {};
    // fromLocalFile() encodes characters such as "#", which would otherwise start a URL fragment.
    return QUrl::fromLocalFile(normalizedPath()).toString();
}

QString SendFilePreviewTileState::icon() const
{
    return FileMessageTexts::iconPath(CacheFileExtensionInfo::forExtension(extension()).icon);
}

QColor SendFilePreviewTileState::iconColor() const
{
    return CacheFileExtensionInfo::forExtension(extension()).color;
}

QCoro::Task<> SendFilePreviewTileState::takeVideoFrame(QString videoPath)
{
    const QPointer self(this);
    // Compared after the await to notice a tile that has moved on to another file.
    const QString asked = m_path;
    QString temp;
    QByteArray jpeg;
    try {
        // A unique name per attempt, so tiles taking frames at the same time do not overwrite each
        // other's file.
        temp = TempDirectory::path() + u"/send_preview_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces)
               + u".jpeg"_s;
        // The shared pointer lives in the coroutine, keeping the grabber alive across the await.
        const auto grabber = std::make_shared<GstVideoFrameGrabber>();
        co_await grabber->writeJpegFrame(videoPath, temp, kVideoFrameMaxSize, kVideoFrameQuality);
        QFile frame(temp);
        if (!frame.open(QIODevice::ReadOnly)) throw VideoFrameError(u"no frame written"_s);
        jpeg = frame.readAll();
    } catch (const std::exception &error) {
        Logger::warning(u"生成视频缩略图失败: "_s + errorText(error), u"SendFilesDialog"_s);
    }
    // The frame is read into memory; the file never outlives the attempt.
    if (!temp.isEmpty()) QFile::remove(temp);
    // `self` comes first because m_path is read through it. Empty data covers a failed grab, which
    // leaves the thumbnail "".
    if (!self || m_path != asked || jpeg.isEmpty()) co_return;
    m_videoThumbnail = u"data:image/jpeg;base64,"_s + QString::fromLatin1(jpeg.toBase64());
    emit videoThumbnailChanged();
}
