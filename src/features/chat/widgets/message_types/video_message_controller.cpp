#include "features/chat/widgets/message_types/video_message_controller.h"

#include "core/models/cache_file_type.h"
#include "core/providers/app_providers.h"
#include "core/services/file_opener.h"
#include "features/chat/chat_provider.h"
#include "features/chat/widgets/message_types/file_message_texts.h"

#include <QDateTime>

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace VideoMessageDetail {
// "下载并打开": the gallery plays the downloaded video, when the view still shows it.
QCoro::Task<> openDownloadedVideo(std::function<VideoMessageController *()> shown)
{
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
    disconnect(connection);
    slot = watcher;
    if (watcher)
        connection = connect(watcher, &FileCacheWatcher::stateChanged, this, &VideoMessageController::stateChanged);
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
    if (!m_path.isEmpty() && m_pathWatcher && m_pathWatcher->cached()) return false;
    // The URL is looked up only when the path gave nothing: wait for both.
    const bool pathChecking = !m_path.isEmpty() && (!m_pathWatcher || m_pathWatcher->checking());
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
    AppProviders *providers = AppProviders::of(this);
    // The store's calls are made even once the view is gone, but never into
    // the store of a later sign-in.
    const QPointer<ChatProvider> chat = providers ? providers->chat() : nullptr;
    const quint64 generation = chat ? chat->generation() : 0;
    const std::function<ChatProvider *()> store = [chat, generation]() -> ChatProvider * {
        return chat && chat->generation() == generation ? chat.data() : nullptr;
    };
    const QPointer self(this);
    const QString url = m_url;
    const QString messageId = m_messageId;
    // The view while it still shows this video: a list may reuse it for another meanwhile.
    const std::function<VideoMessageController *()> shown = [self, url]() -> VideoMessageController * {
        return self && self->m_url == url ? self.data() : nullptr;
    };

    FileOpener::DownloadDialogCallbacks callbacks;
    callbacks.onDownloadStart = [store, shown, messageId] {
        if (ChatProvider *provider = store()) provider->updateDownloadProgress(messageId, 0);
        if (VideoMessageController *view = shown()) view->setDownloading(true);
    };
    callbacks.onProgress = [store, messageId](double fraction) {
        if (ChatProvider *provider = store())
            provider->updateDownloadProgress(messageId, int(std::lround(fraction * 100)));
    };
    callbacks.onDownloaded = [store, shown, messageId] {
        if (ChatProvider *provider = store()) provider->clearDownloadProgress(messageId);
        if (VideoMessageController *view = shown()) {
            if (view->m_urlWatcher) view->m_urlWatcher->markCached();
            view->setDownloading(false);
        }
        if (ChatProvider *provider = store()) provider->notifyCacheStatusChanged();
    };
    callbacks.onDownloadFailed = [store, shown, messageId] {
        if (ChatProvider *provider = store()) provider->clearDownloadProgress(messageId);
        if (VideoMessageController *view = shown()) view->setDownloading(false);
    };
    callbacks.onOpenAfterDownload = [shown](const QString &) { return VideoMessageDetail::openDownloadedVideo(shown); };
    const qint64 size = FileMessageTexts::sizeOf(m_fileSize).value_or(0);
    const QString fileName = u"video_"_s + QString::number(QDateTime::currentMSecsSinceEpoch()) + u".mp4"_s;
    co_await FileOpener::showDownloadDialog(this, url, fileName, size, CacheFileType::video, std::move(callbacks));
}
