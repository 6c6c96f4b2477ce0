/*
 * A save has two stages: resolveFileSource() finds a local file, downloading it when neither the
 * given path nor the cache has one, and saveFileToFileSystem() checks its size, asks for a target
 * and copies on a worker thread. The coroutines note the session generation before they wait and
 * compare it through isStale() afterwards, because a sign-in or the end of the service may come in
 * between. The view and the service are held across waits by QPointer, which turns null when its
 * object is destroyed.
 */
#include "core/services/media_save_service.h"

#include "core/api/api_service.h"
#include "core/providers/app_providers.h"
#include "core/services/file_manager.h"
#include "core/utils/background_task.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/text_error.h"
#include "features/chat/chat_provider.h"
#include "platform/qt_save_file_dialog.h"
#include "shared/constants/theme_extensions.h"

#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QSaveFile>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
// What one step of a copy holds in memory.
constexpr qint64 kSaveCopyChunkBytes = 1024 * 1024;

void showSaveError(const QPointer<QQuickItem> &context, const QString &message)
{
    ThemeExtensions::instance().showErrorSnackBar(context, message);
}

// The last part of the URL's path; none when it has none or cannot be read.
std::optional<QString> saveFileNameFromUrl(const QString &url)
{
    // Tolerant mode repairs small encoding mistakes, such as a stray blank, instead of rejecting
    // the URL.
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid()) {
        Logger::error(u"从URL提取文件名失败: "_s + parsed.errorString());
        return std::nullopt;
    }
    const QString path = parsed.path();
    // Without a slash lastIndexOf() gives -1, so the whole path is kept. "/x/a.png?v=2" gives
    // "a.png", since path() leaves the query out, and "/x/" gives an empty text.
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    if (last.isEmpty()) return std::nullopt;
    return last;
}

// True when the file may be saved: at most kMaxSaveBytes. Only its size is
// read. A size that cannot be read lets the copy find out what is wrong.
bool checkSaveFileSize(const QPointer<QQuickItem> &context, const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        Logger::error(u"检查文件大小失败: "_s + path + u" 不存在"_s);
        return true;
    }
    // The limit itself passes: 1,073,741,824 bytes are accepted, one byte more is refused.
    if (info.size() <= MediaSaveService::kMaxSaveBytes) return true;
    showSaveError(context, u"文件过大，无法保存"_s);
    return false;
}

// Streams `source` into a temporary file beside `target` and renames that
// over `target` once whole, so a failed copy leaves what was there before.
// Runs on a worker thread; throws with the reason.
void copySavedFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) throw TextError(u"无法读取 %1: %2"_s.arg(source, in.errorString()));
    // QSaveFile drops its temporary file when destroyed without commit(), so the throws below need
    // no cleanup.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) throw TextError(u"无法写入 %1: %2"_s.arg(target, out.errorString()));
    // Left uninitialized because only the bytes just read are written. A file of 2.5 MiB takes
    // reads of 1, 1 and 0.5 MiB, then one of 0 that ends the loop.
    QByteArray buffer(kSaveCopyChunkBytes, Qt::Uninitialized);
    while (true) {
        const qint64 read = in.read(buffer.data(), buffer.size());
        if (read < 0) throw TextError(u"无法读取 %1: %2"_s.arg(source, in.errorString()));
        if (read == 0) break;
        if (out.write(buffer.constData(), read) != read)
            throw TextError(u"无法写入 %1: %2"_s.arg(target, out.errorString()));
    }
    // Write errors that were held back surface here as well, so the copy counts as done only after
    // this succeeds.
    if (!out.commit()) throw TextError(u"无法写入 %1: %2"_s.arg(target, out.errorString()));
}

// Not a coroutine: the copying lambda is made and handed over here, never as
// a temporary inside a co_await.
QCoro::Task<> copySavedFileInBackground(QString source, QString target)
{
    return runInBackground([source = std::move(source), target = std::move(target)] { copySavedFile(source, target); });
}

// Throws when no store is found. Both progress helpers catch and log that, so a view outside a
// chat can still save.
ChatProvider *chatStoreForSave(const QPointer<QQuickItem> &context)
{
    AppProviders *providers = AppProviders::of(context);
    ChatProvider *chat = providers ? providers->chat() : nullptr;
    if (!chat) throw TextError(u"no chat store above this view"_s);
    return chat;
}

void reportSaveProgress(const QPointer<QQuickItem> &context, const QString &messageId, qint64 received, qint64 total)
{
    // An unknown size gives no percentage, and a total of zero would divide by zero.
    if (messageId.isEmpty() || total <= 0) return;
    try {
        // Multiplied first because the division drops fractions: 512 of 2048 gives 51200 / 2048 =
        // 25, while 512 / 2048 would already be 0.
        chatStoreForSave(context)->updateDownloadProgress(messageId, int(received * 100 / total));
    } catch (const std::exception &error) {
        Logger::error(u"更新下载进度失败: "_s + errorText(error));
    }
}

void clearSaveProgress(const QPointer<QQuickItem> &context, const QString &messageId)
{
    if (messageId.isEmpty()) return;
    try {
        chatStoreForSave(context)->clearDownloadProgress(messageId);
    } catch (const std::exception &error) {
        Logger::error(u"清除下载进度失败: "_s + errorText(error));
    }
}
} // namespace

MediaSaveService &MediaSaveService::instance()
{
    static MediaSaveService service(ApiService::instance(), FileManager::instance(),
                                    std::make_shared<QtSaveFileDialog>());
    return service;
}

// The API service and file manager are held by reference, so both must outlive this object.
MediaSaveService::MediaSaveService(ApiService &apiService, FileManager &fileManager,
                                   std::shared_ptr<SaveFileDialog> saveDialog, QObject *parent)
    : QObject(parent)
    , m_apiService(apiService)
    , m_fileManager(fileManager)
    , m_saveDialog(std::move(saveDialog))
{
}

MediaSaveService::~MediaSaveService() = default;

// Static and given a QPointer, so it can be asked after the service is gone. The null test has to
// come first, because the API service is reached through `self`.
bool MediaSaveService::isStale(const QPointer<MediaSaveService> &self, quint64 generation)
{
    return !self || self->m_apiService.sessionGeneration() != generation;
}

QCoro::Task<bool> MediaSaveService::saveImage(QQuickItem *context, QString localPath, QString url, QString messageId)
{
    // The raw view pointer becomes a QPointer in this call, before anything can suspend.
    return saveMedia(context, std::move(localPath), std::move(url), true, std::move(messageId));
}

QCoro::Task<bool> MediaSaveService::saveVideo(QQuickItem *context, QString localPath, QString url, QString messageId)
{
    return saveMedia(context, std::move(localPath), std::move(url), false, std::move(messageId));
}

QCoro::Task<bool> MediaSaveService::saveMedia(QPointer<QQuickItem> context, QString localPath, QString url,
                                              bool isImage, QString messageId)
{
    const QPointer self(this);
    const quint64 generation = m_apiService.sessionGeneration();
    const QString kindText = isImage ? u"保存图片"_s : u"保存视频"_s;
    try {
        const std::optional<QString> file = co_await resolveFileSource(context, localPath, url, isImage, messageId);
        // Tested before the result: a missing source is no concern of the next session, so no
        // snack bar appears. It also has to precede the next call, which goes through `this`.
        if (isStale(self, generation)) co_return false;
        if (!file) {
            showSaveError(context, kindText + u"失败：找不到可用的文件源"_s);
            co_return false;
        }
        const bool saved = co_await saveFileToFileSystem(context, *file, QFileInfo(*file).fileName());
        // A finished copy returns true even when the session changed meanwhile; the progress is
        // then left alone, as the chat may belong to someone else.
        if (saved && !isStale(self, generation)) clearSaveProgress(context, messageId);
        co_return saved;
    } catch (const std::exception &error) {
        const QString message = kindText + u"失败: "_s + errorText(error);
        Logger::error(message);
        showSaveError(context, message);
    }
    co_return false;
}

QCoro::Task<bool> MediaSaveService::saveAudio(QQuickItem *context, QString localPath, QString url, QString fileName,
                                              QString messageId)
{
    const QPointer self(this);
    const QPointer<QQuickItem> view(context);
    const quint64 generation = m_apiService.sessionGeneration();
    try {
        // The false files the download with the videos and makes "video" the fallback name when
        // the URL ends without one.
        const std::optional<QString> file = co_await resolveFileSource(view, localPath, url, false, messageId);
        if (isStale(self, generation)) co_return false;
        if (!file) {
            showSaveError(view, u"保存文件失败"_s);
            co_return false;
        }
        co_return co_await saveFileToFileSystem(view, *file, fileName);
    } catch (const std::exception &error) {
        const QString message = u"保存文件失败: "_s + errorText(error);
        Logger::error(message);
        showSaveError(view, message);
    }
    co_return false;
}

QCoro::Task<std::optional<QString>> MediaSaveService::resolveFileSource(QPointer<QQuickItem> context, QString localPath,
                                                                        QString url, bool isImage, QString messageId)
{
    // Sources are tried from cheapest to dearest: the given file, the cache, the server. A path
    // whose file was deleted, or that names a folder, falls through to the next.
    if (!localPath.isEmpty() && QFileInfo(localPath).isFile()) co_return localPath;
    if (url.isEmpty()) co_return std::nullopt;
    // A cache entry alone is not enough; when its file has vanished, the download below fetches it
    // again.
    if (const auto cached = m_fileManager.getCachedFilePath(url); cached && QFileInfo(*cached).isFile())
        co_return cached;

    const QString fullUrl = m_apiService.parseFileURL(url);
    if (fullUrl.isEmpty()) co_return std::nullopt;
    const QString name = saveFileNameFromUrl(url).value_or(isImage ? u"image"_s : u"video"_s);
    // Anything that is not a picture goes to the video folder.
    const CacheFileType type = isImage ? CacheFileType::image : CacheFileType::video;
    const QPointer self(this);
    const quint64 generation = m_apiService.sessionGeneration();
    // Named: a lambda made inside a co_await expression is destroyed twice by GCC 12.
    const FileManager::ProgressCallback onProgress = [self, generation, context, messageId](qint64 received,
                                                                                            qint64 total) {
        // Reports can still arrive after a sign-in or after the service is gone; this keeps them
        // out of the next session's chat.
        if (!isStale(self, generation)) reportSaveProgress(context, messageId, received, total);
    };
    const std::optional<QString> path = co_await m_fileManager.getCachedOrDownload(name, type, fullUrl, onProgress);
    // Only the service's existence is tested here; the callers compare the generation as soon as
    // this returns.
    if (!self || !path || !QFileInfo(*path).isFile()) co_return std::nullopt;
    co_return path;
}

QCoro::Task<bool> MediaSaveService::saveFileToFileSystem(QPointer<QQuickItem> context, QString file,
                                                         QString suggestedName)
{
    const QPointer self(this);
    const quint64 generation = m_apiService.sessionGeneration();
    try {
        // Checked before the dialog opens, so nobody picks a place for a file that would be
        // refused.
        if (!checkSaveFileSize(context, file)) co_return false;
        const QString name = suggestedName.isEmpty() ? QFileInfo(file).fileName() : suggestedName;
        // The dialog outlives this service if it has to.
        const std::shared_ptr<SaveFileDialog> dialog = m_saveDialog;
        const std::optional<QString> target = co_await dialog->pickSavePath(name);
        // The last point at which a stale save is stopped before writing; once the copy starts, it
        // runs to its end.
        if (!target || isStale(self, generation)) co_return false;
        co_await copySavedFileInBackground(file, *target);
        // The file is saved whatever happened meanwhile; only the message
        // belongs to the session that asked.
        if (!isStale(self, generation))
            ThemeExtensions::instance().showSuccessSnackBar(context, u"文件已保存到: "_s + *target);
        co_return true;
    } catch (const std::exception &error) {
        // Ends here as false instead of being thrown on, so saveMedia() and saveAudio() do not
        // show a second snack bar for the same failure.
        Logger::error(u"保存文件到文件系统失败: "_s + errorText(error));
        showSaveError(context, u"保存文件到文件管理器失败: "_s + errorText(error));
    }
    co_return false;
}
