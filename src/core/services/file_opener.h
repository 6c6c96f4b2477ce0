#pragma once

#include "core/models/cache_file_type.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class ApiService;
class FileManager;
class QQuickItem;

// Opens files of the cache with the system's default application, shows them
// in the file manager, downloads and then opens them, and offers the download
// of a file that is not cached yet in a small dialog. Results and failures go
// to snack bars over `context`, an item of the calling view; no operation
// throws.
class FileOpener
{
public:
    // Receives the share of the file downloaded so far, 0 to 1.
    using ProgressCallback = std::function<void(double fraction)>;
    // Opens the downloaded file at the local path in place of the system.
    using OpenCallback = std::function<QCoro::Task<>(QString localPath)>;

    struct DownloadOptions
    {
        // Not called while neither the server nor `expectedFileSize` tells the size.
        ProgressCallback onProgress;
        OpenCallback onOpenAfterDownload;
        // What progress counts against when the server sends no length.
        std::optional<qint64> expectedFileSize;
    };

    struct DownloadDialogCallbacks
    {
        std::function<void()> onDownloaded;
        std::function<void()> onDownloadStart;
        ProgressCallback onProgress;
        std::function<void()> onDownloadFailed;
        OpenCallback onOpenAfterDownload;
    };

    // Opens the cached copy of `url`; says so when `showSuccessMessage`.
    static QCoro::Task<> openFile(QQuickItem *context, QString url, bool showSuccessMessage = true);
    // Shows the cached copy of `url` selected in the file manager.
    static QCoro::Task<> openContainingFolder(QQuickItem *context, QString url);
    // The file of `url` (a server path or an absolute URL) in the cache,
    // downloaded first when missing, then opened when `openAfterDownload`.
    // True once it is there (and opened when asked); false after an error
    // snack bar, or quietly when a newer sign-in took over meanwhile.
    static QCoro::Task<bool> downloadAndOpenFile(QQuickItem *context, QString url, QString fileName, CacheFileType type,
                                                 bool openAfterDownload, DownloadOptions options = {});
    // Asks whether to download the file: "取消", "仅下载" or "下载并打开".
    // Completes as the dialog closes; a download chosen there runs after it
    // and tells only through the callbacks and snack bars.
    static QCoro::Task<> showDownloadDialog(QQuickItem *context, QString url, QString fileName, qint64 fileSize,
                                            CacheFileType type, DownloadDialogCallbacks callbacks);

    // Tests: the file manager and REST client the operations use from now
    // on; null restores the process instances.
    static void setServicesForTesting(FileManager *fileManager, ApiService *apiService);

private:
    static FileManager &fileManager();
    static ApiService &apiService();
    static QCoro::Task<> downloadChosenInDialog(QQuickItem *context, QString url, QString fileName, qint64 fileSize,
                                                CacheFileType type, bool openAfterDownload,
                                                DownloadDialogCallbacks callbacks);
};
