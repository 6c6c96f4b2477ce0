/*
 * Works out what a video message shows from two cache watchers, the upload flag and the download
 * flag, and starts the download on a tap. cached() and checking() are computed on every read, so
 * stateChanged is what makes bindings ask again. tap() hands the four flags to VideoMessageTexts,
 * which chooses between openRequested and the download dialog. The dialog's callbacks reach the
 * controller through a guard that yields it only while it exists and still holds the same URL, so
 * a late answer cannot change another video's state.
 */
#include "features/chat/widgets/message_types/video_message_controller.h"

#include "core/models/cache_file_type.h"
#include "core/services/file_opener.h"
#include "features/chat/widgets/message_types/file_message_texts.h"
#include "features/chat/widgets/message_types/message_download_callbacks.h"

#include <QDateTime>

#include <functional>

using namespace Qt::StringLiterals;

namespace VideoMessageDetail {
// "下载并打开": the gallery plays the downloaded video, when the view still shows it.
QCoro::Task<> openDownloadedVideo(std::function<VideoMessageController *()> shown)
{
    // Asked when the download is done, not when the dialog opened: null means the view is gone or
    // shows another URL, and then nothing opens.
    if (VideoMessageController *view = shown()) emit view->openRequested();
    co_return;
}
} // namespace VideoMessageDetail

VideoMessageController::VideoMessageController(QQuickItem *parent)
    : QQuickItem(parent)
{
}

VideoMessageController::~VideoMessageController() = default;

void VideoMessageController::setUrl(const QString &url)
{
    if (url == m_url) return;
    // Stored before setDownloading(false), whose stateChanged lets listeners read cached() and
    // checking() at once against the new URL.
    m_url = url;
    // Another video: none of the previous one's download shows.
    setDownloading(false);
    emit inputsChanged();
    emit stateChanged();
}

void VideoMessageController::setPath(const QString &path)
{
    if (path == m_path) return;
    m_path = path;
    setDownloading(false);
    emit inputsChanged();
    emit stateChanged();
}

void VideoMessageController::setDuration(double duration)
{
    if (duration == m_duration) return;
    m_duration = duration;
    // The duration feeds only the label, which notifies through inputsChanged, so stateChanged is
    // not needed.
    emit inputsChanged();
}

void VideoMessageController::setFileSize(const QVariant &fileSize)
{
    if (fileSize == m_fileSize) return;
    m_fileSize = fileSize;
    emit inputsChanged();
}

void VideoMessageController::setMessageId(const QString &messageId)
{
    if (messageId == m_messageId) return;
    m_messageId = messageId;
    setDownloading(false);
    // Neither cached() nor checking() reads the id, so stateChanged is left to setDownloading(),
    // which emits it only if a download was showing.
    emit inputsChanged();
}

void VideoMessageController::setUploading(bool uploading)
{
    if (uploading == m_uploading) return;
    m_uploading = uploading;
    emit inputsChanged();
    emit stateChanged();
}

void VideoMessageController::setPathWatcher(FileCacheWatcher *watcher)
{
    watch(m_pathWatcher, m_pathConnection, watcher);
}

void VideoMessageController::setUrlWatcher(FileCacheWatcher *watcher)
{
    watch(m_urlWatcher, m_urlConnection, watcher);
}

void VideoMessageController::watch(QPointer<FileCacheWatcher> &slot, QMetaObject::Connection &connection,
                                   FileCacheWatcher *watcher)
{
    if (watcher == slot) return;
    // Dropped first, or a replaced watcher that lives on would keep emitting this controller's
    // stateChanged.
    disconnect(connection);
    slot = watcher;
    // Null is allowed and detaches the slot; a watcher destroyed later turns the QPointer null,
    // which then reads like no watcher.
    if (watcher)
        connection = connect(watcher, &FileCacheWatcher::stateChanged, this, &VideoMessageController::stateChanged);
    // The new watcher may already have its answer and never signal again, so the state is
    // announced here.
    emit stateChanged();
}

bool VideoMessageController::cached() const
{
    if (m_url.isEmpty()) return true;
    const bool atPath = !m_path.isEmpty() && m_pathWatcher && m_pathWatcher->cached();
    return atPath || (m_urlWatcher && m_urlWatcher->cached());
}

bool VideoMessageController::checking() const
{
    if (m_url.isEmpty()) return false;
    // A hit at the path settles the matter, whatever the URL watcher is still doing.
    if (!m_path.isEmpty() && m_pathWatcher && m_pathWatcher->cached()) return false;
    // The URL is looked up only when the path gave nothing: wait for both.
    const bool pathChecking = !m_path.isEmpty() && (!m_pathWatcher || m_pathWatcher->checking());
    // A watcher not yet set counts as checking, so no download is offered before the lookups could
    // run. With a path that missed and a URL still looked up this is true; with an empty path only
    // the URL watcher decides.
    return pathChecking || !m_urlWatcher || m_urlWatcher->checking();
}

VideoMessageTexts::Badge VideoMessageController::badge() const
{
    return VideoMessageTexts::badge(m_uploading, m_downloading, checking(), cached());
}

QString VideoMessageController::label() const
{
    return VideoMessageTexts::label(m_duration, FileMessageTexts::sizeOf(m_fileSize));
}

void VideoMessageController::setDownloading(bool downloading)
{
    // Progress reports repeat the same flag with new percentages; only a change of the flag
    // notifies.
    if (downloading == m_downloading) return;
    m_downloading = downloading;
    emit stateChanged();
}

void VideoMessageController::tap()
{
    switch (VideoMessageTexts::tapAction(m_uploading, m_downloading, checking(), cached())) {
    case VideoMessageTexts::TapAction::Nothing:
        return;
    case VideoMessageTexts::TapAction::Open:
        emit openRequested();
        return;
    case VideoMessageTexts::TapAction::Download:
        QCoro::connect(showDownloadDialog(), this, [] {});
        return;
    }
}

QCoro::Task<> VideoMessageController::showDownloadDialog()
{
    if (m_url.isEmpty()) co_return;
    // Taken before the first suspension: the controller may be destroyed, or given another URL,
    // while the dialog is open.
    const QPointer self(this);
    const QString url = m_url;
    // The view while it still shows this video.
    const std::function<VideoMessageController *()> shown = [self, url]() -> VideoMessageController * {
        return self && self->m_url == url ? self.data() : nullptr;
    };
    MessageDownloadView view;
    view.setDownload = [shown](bool downloading, double) {
        if (VideoMessageController *controller = shown()) controller->setDownloading(downloading);
    };
    view.markCached = [shown] {
        if (VideoMessageController *controller = shown(); controller && controller->m_urlWatcher)
            controller->m_urlWatcher->markCached();
    };
    FileOpener::DownloadDialogCallbacks callbacks = messageDownloadCallbacks(this, m_messageId, std::move(view));
    callbacks.onOpenAfterDownload = [shown](const QString &) { return VideoMessageDetail::openDownloadedVideo(shown); };
    // An unknown size goes to the dialog as 0.
    const qint64 size = FileMessageTexts::sizeOf(m_fileSize).value_or(0);
    // The milliseconds keep the names of successive downloads apart, as in
    // "video_1700000000000.mp4".
    const QString fileName = u"video_"_s + QString::number(QDateTime::currentMSecsSinceEpoch()) + u".mp4"_s;
    co_await FileOpener::showDownloadDialog(this, url, fileName, size, CacheFileType::video, std::move(callbacks));
}
