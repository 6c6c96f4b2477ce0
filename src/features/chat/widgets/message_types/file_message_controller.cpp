/*
 * Holds what a file message card shows and starts its open or download action. Setters store the
 * inputs and signal changes, while names, icons and texts are computed from them at each read. The
 * cached and checking states come from the attached watcher, whose changes are passed on as
 * subtitle changes. A tap opens a cached file or starts a download dialog, whose callbacks write
 * back only while the controller still shows the message the dialog was opened for.
 */
#include "features/chat/widgets/message_types/file_message_controller.h"

#include "core/models/cache_file_extension_info.h"
#include "core/services/file_opener.h"
#include "features/chat/widgets/message_types/file_message_texts.h"
#include "features/chat/widgets/message_types/message_download_callbacks.h"

#include <QFileInfo>

#include <functional>

using namespace Qt::StringLiterals;

FileMessageController::FileMessageController(QQuickItem *parent)
    : QQuickItem(parent)
{
    // The subtitle mixes inputs, download state and watcher state, so it has a signal of its own
    // that each of these sources must raise; setWatcher() connects the third.
    connect(this, &FileMessageController::inputsChanged, this, &FileMessageController::subtitleChanged);
    connect(this, &FileMessageController::downloadChanged, this, &FileMessageController::subtitleChanged);
}

FileMessageController::~FileMessageController() = default;

void FileMessageController::setPath(const QString &path)
{
    if (path == m_path) return;
    m_path = path;
    emit inputsChanged();
}

void FileMessageController::setFileName(const QString &fileName)
{
    if (fileName == m_fileName) return;
    m_fileName = fileName;
    emit inputsChanged();
}

void FileMessageController::setFileSize(const QVariant &fileSize)
{
    if (fileSize == m_fileSize) return;
    m_fileSize = fileSize;
    emit inputsChanged();
}

// The new id is stored before the download state is cleared, so from then on the callbacks of the
// previous message's download no longer match and cannot fill it again.
void FileMessageController::setMessageId(const QString &messageId)
{
    if (messageId == m_messageId) return;
    m_messageId = messageId;
    // A row reused for another message shows none of the previous one's download.
    setDownload(false, 0);
    emit inputsChanged();
}

void FileMessageController::setWatcher(FileCacheWatcher *watcher)
{
    if (watcher == m_watcher) return;
    // Without this the former watcher would go on refreshing the subtitle of a view it no longer
    // serves.
    disconnect(m_watcherConnection);
    m_watcher = watcher;
    if (watcher)
        m_watcherConnection =
            connect(watcher, &FileCacheWatcher::stateChanged, this, &FileMessageController::subtitleChanged);
    emit watcherChanged();
    emit subtitleChanged();
}

bool FileMessageController::checking() const
{
    // Without a watcher the cache state is unknown and counts as checking: the state word stays
    // empty and a tap does nothing.
    return m_watcher ? m_watcher->checking() : true;
}

bool FileMessageController::cached() const
{
    return m_watcher && m_watcher->cached();
}

QString FileMessageController::displayName() const
{
    return FileMessageTexts::displayFileName(m_fileName, m_path);
}

QString FileMessageController::iconPath() const
{
    // The icon follows the shown name, so with an empty file name the extension is taken from the
    // last part of the path.
    return FileMessageTexts::iconPath(
        CacheFileExtensionInfo::forExtension(FileMessageTexts::fileExtension(displayName())).icon);
}

QColor FileMessageController::iconColor() const
{
    return CacheFileExtensionInfo::forExtension(FileMessageTexts::fileExtension(displayName())).color;
}

std::optional<qint64> FileMessageController::knownSize() const
{
    return FileMessageTexts::sizeOf(m_fileSize);
}

QString FileMessageController::subtitle() const
{
    std::optional<qint64> size = knownSize();
    if (!size) {
        // Only reached when the content gives no numeric size; a path that is no local file, such
        // as a URL, then counts as 0 bytes.
        const QFileInfo local(m_path);
        size = local.isFile() ? local.size() : 0;
    }
    return FileMessageTexts::fileSubtitle(FileMessageTexts::fileSizeText(size),
                                          FileMessageTexts::fileStateWord(m_downloading, checking(), cached()));
}

void FileMessageController::setDownload(bool downloading, double progress)
{
    // Repeated reports of the same share raise no signal, so bindings are not evaluated again for
    // nothing.
    if (downloading == m_downloading && progress == m_progress) return;
    m_downloading = downloading;
    m_progress = progress;
    emit downloadChanged();
}

void FileMessageController::tap()
{
    // Tested first, so a cached file opens even while a download is still marked as running.
    if (cached()) {
        QCoro::connect(FileOpener::openFile(this, m_path, false), this, [] {});
        return;
    }
    if (m_downloading || checking()) return;
    QCoro::connect(showDownloadDialog(), this, [] {});
}

QCoro::Task<> FileMessageController::showDownloadDialog()
{
    // The dialog can outlast both the view and its message. The callbacks therefore hold a guarded
    // pointer and a copy of the id, and look the controller up anew at each call instead of using
    // "this".
    const QPointer self(this);
    const QString messageId = m_messageId;
    // The view while it still shows the message.
    const std::function<FileMessageController *()> shown = [self, messageId]() -> FileMessageController * {
        return self && self->m_messageId == messageId ? self.data() : nullptr;
    };
    MessageDownloadView view;
    view.setDownload = [shown](bool downloading, double fraction) {
        if (FileMessageController *controller = shown()) controller->setDownload(downloading, fraction);
    };
    view.markCached = [shown] {
        // Goes through the watcher so that there is one cached state: its signal refreshes the
        // subtitle, and the next tap opens the file.
        if (FileMessageController *controller = shown(); controller && controller->m_watcher)
            controller->m_watcher->markCached();
    };
    FileOpener::DownloadDialogCallbacks callbacks = messageDownloadCallbacks(this, messageId, std::move(view));
    // Unlike the subtitle, an unknown size is passed on as 0 without a look at the local file.
    const qint64 size = knownSize().value_or(0);
    const CacheFileType type =
        CacheFileExtensionInfo::forExtension(FileMessageTexts::fileExtension(displayName())).fileType;
    // No member is used after this wait, when the controller may already be gone.
    co_await FileOpener::showDownloadDialog(this, m_path, displayName(), size, type, std::move(callbacks));
}
