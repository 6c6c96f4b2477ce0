/*
 * Opens files and their folders for the user and downloads them first when asked. Opening works
 * only on files already in the cache, while the download path goes through
 * FileManager::getCachedOrDownload() and may open the result. The dialog leads into that same path
 * and reports through callbacks. Failures inside these steps are thrown, then caught in the same
 * method, logged and shown in a snack bar, so callers see at most a false result. The two services
 * are the shared instances unless a test has set others.
 */
#include "core/services/file_opener.h"

#include "core/api/api_service.h"
#include "core/services/file_manager.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/text_error.h"
#include "shared/constants/theme_extensions.h"
#include "shared/utils/dialog_utils.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const auto kFileDownloadDialog = u"qrc:/Brevant/shared/widgets/FileDownloadDialog.qml"_s;
// What the download dialog closes with for its two download buttons.
const auto kDialogDownload = u"download"_s;
const auto kDialogDownloadAndOpen = u"downloadAndOpen"_s;

// Null means the shared instance is used. The pointers are not owned, so whoever sets them must
// keep the objects alive or set null again.
FileManager *g_openerFileManager = nullptr;
ApiService *g_openerApiService = nullptr;

// A failure with one of the opener's fixed texts; users read it as
// "Exception: " and the text.
class FileOpenerFailure : public TextError
{
public:
    explicit FileOpenerFailure(const QString &text)
        : TextError(u"Exception: "_s + text)
    {
    }
};

// Logs `prefix` with the failure's text and shows the same in an error snack bar.
void reportOpenerFailure(const QPointer<QQuickItem> &context, const QString &prefix, const std::exception &error)
{
    const QString message = prefix + errorText(error);
    Logger::error(message);
    ThemeExtensions::instance().showErrorSnackBar(context, message);
}
} // namespace

void FileOpener::setServicesForTesting(FileManager *fileManager, ApiService *apiService)
{
    g_openerFileManager = fileManager;
    g_openerApiService = apiService;
}

FileManager &FileOpener::fileManager()
{
    return g_openerFileManager ? *g_openerFileManager : FileManager::instance();
}

ApiService &FileOpener::apiService()
{
    return g_openerApiService ? *g_openerApiService : ApiService::instance();
}

// Opens the cached copy of the url and starts no download: a file that is not cached is reported
// as a failure.
QCoro::Task<> FileOpener::openFile(QQuickItem *context, QString url, bool showSuccessMessage)
{
    const QPointer<QQuickItem> view(context);
    try {
        FileManager &files = fileManager();
        const std::optional<QString> local = files.getCachedFilePath(url);
        if (!local) throw FileOpenerFailure(u"文件未缓存，请先下载"_s);
        if (!files.openFile(*local)) throw FileOpenerFailure(u"无法打开文件"_s);
        // Only the last part of the url is shown: "a/b/report.pdf" gives "report.pdf". Without a
        // slash lastIndexOf() returns -1, so mid(0) keeps the whole text.
        if (showSuccessMessage)
            ThemeExtensions::instance().showSuccessSnackBar(view, u"打开文件: "_s + url.mid(url.lastIndexOf(u'/') + 1));
    } catch (const std::exception &error) {
        reportOpenerFailure(view, u"打开文件失败: "_s, error);
    }
    co_return;
}

QCoro::Task<> FileOpener::openContainingFolder(QQuickItem *context, QString url)
{
    // The item may be destroyed while the folder is being opened. The guarded pointer then turns
    // null instead of dangling when a failure is reported.
    const QPointer<QQuickItem> view(context);
    try {
        FileManager &files = fileManager();
        const std::optional<QString> local = files.getCachedFilePath(url);
        if (!local) throw FileOpenerFailure(u"文件未缓存，请先下载"_s);
        const bool shown = co_await files.openContainingFolder(*local);
        if (!shown) throw FileOpenerFailure(u"无法打开文件夹"_s);
    } catch (const std::exception &error) {
        reportOpenerFailure(view, u"打开文件夹失败: "_s, error);
    }
}

// Returns true once the file is there and, if asked for, has been opened. A failure is shown to
// the user and gives false; a change of session during the download gives false with no message.
QCoro::Task<bool> FileOpener::downloadAndOpenFile(QQuickItem *context, QString url, QString fileName,
                                                  CacheFileType type, bool openAfterDownload, DownloadOptions options)
{
    const QPointer<QQuickItem> view(context);
    const QPointer<ApiService> api(&apiService());
    // Remembered before the wait and compared after it, to notice that the session has changed
    // meanwhile.
    const quint64 generation = api->sessionGeneration();
    try {
        const QString fullUrl = api->parseFileURL(url);
        Logger::info(u"url: "_s + fullUrl);
        const qint64 expectedSize = options.expectedFileSize.value_or(0);
        const ProgressCallback onProgress = options.onProgress;
        // Named: a lambda made inside a co_await expression is destroyed twice by GCC 12.
        const FileManager::ProgressCallback reportProgress = [onProgress, expectedSize](qint64 received, qint64 total) {
            // Without a length from the server, the size the caller expects.
            const qint64 size = total >= 1 ? total : expectedSize;
            // With 300 bytes received, no total and 1200 expected, this reports 0.25. The expected
            // size may be too small, so the share is capped at 1.0. If neither size is known
            // nothing is reported, which also avoids dividing by zero.
            if (size > 0 && onProgress) onProgress(qMin(1.0, double(received) / double(size)));
        };
        const std::optional<QString> path =
            co_await fileManager().getCachedOrDownload(fileName, type, fullUrl, reportProgress);
        // A newer sign-in owns the screen now: the previous user's file is not opened on it.
        if (!api || api->sessionGeneration() != generation) co_return false;
        if (!path) throw FileOpenerFailure(u"获取文件失败: 缓存路径为空"_s);
        if (openAfterDownload) {
            // A handler given by the caller replaces both the opening and the success message. It
            // is awaited, so an exception from it is reported like any other failure here.
            if (options.onOpenAfterDownload) {
                co_await options.onOpenAfterDownload(*path);
            } else {
                if (!fileManager().openFile(*path)) throw FileOpenerFailure(u"无法打开文件"_s);
                ThemeExtensions::instance().showSuccessSnackBar(view, u"打开文件: "_s + fileName);
            }
        }
        co_return true;
    } catch (const std::exception &error) {
        reportOpenerFailure(view, u"下载文件失败: "_s, error);
    }
    co_return false;
}

QCoro::Task<> FileOpener::showDownloadDialog(QQuickItem *context, QString url, QString fileName, qint64 fileSize,
                                             CacheFileType type, DownloadDialogCallbacks callbacks)
{
    const QPointer<QQuickItem> view(context);
    // Without an item, or with one that belongs to no QML engine, the dialog cannot be built. The
    // call then ends with a log entry and no callback.
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine) {
        Logger::warning(u"The download dialog needs a caller inside a navigator"_s);
        co_return;
    }
    const QVariantMap properties{
        {u"content"_s,
         fileName + u"\n文件大小: "_s + FileManager::formatFileSize(fileSize) + u"\n\n确定要下载此文件吗？"_s},
    };
    // The route builds its content before showDialog() returns; the component is not needed after that.
    auto builder = std::make_unique<QQmlComponent>(engine, QUrl(kFileDownloadDialog));
    // The dialog is started here but awaited only after the builder has been released, so the
    // component is not held for as long as the dialog stays open.
    QCoro::Task<QVariant> shown = DialogUtils::showDialog(context, builder.get(), true, properties);
    builder.reset();
    const QString choice = (co_await std::move(shown)).toString();
    // Any other result, including an empty one, counts as declining: nothing is downloaded and no
    // callback runs.
    if (choice != kDialogDownload && choice != kDialogDownloadAndOpen) co_return;
    // Not awaited: the dialog is gone, and the download reports through the callbacks.
    const QCoro::Task<> download = downloadChosenInDialog(view, url, fileName, fileSize, type,
                                                          choice == kDialogDownloadAndOpen, std::move(callbacks));
}

// Calls onDownloadStart first, then exactly one of onDownloaded and onDownloadFailed, each only if
// set. A session change during the download also counts as failed, since it comes back as false.
QCoro::Task<> FileOpener::downloadChosenInDialog(QQuickItem *context, QString url, QString fileName, qint64 fileSize,
                                                 CacheFileType type, bool openAfterDownload,
                                                 DownloadDialogCallbacks callbacks)
{
    if (callbacks.onDownloadStart) callbacks.onDownloadStart();
    // The size shown in the dialog serves as the expected size, so progress can be reported even
    // when the server names no length.
    DownloadOptions options{.onProgress = callbacks.onProgress,
                            .onOpenAfterDownload = openAfterDownload ? callbacks.onOpenAfterDownload : OpenCallback(),
                            .expectedFileSize = fileSize};
    const bool downloaded = co_await downloadAndOpenFile(context, url, fileName, type, openAfterDownload, options);
    if (downloaded) {
        if (callbacks.onDownloaded) callbacks.onDownloaded();
    } else if (callbacks.onDownloadFailed) {
        callbacks.onDownloadFailed();
    }
}
