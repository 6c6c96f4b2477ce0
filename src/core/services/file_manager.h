#pragma once

#include "core/models/cache_file_model.h"
#include "core/models/cache_file_type.h"
#include "core/models/cache_sort_field.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DownloadTaskStream;
class FileDownloadClient;
class FileRevealer;
struct DownloadTask;

struct FileManagerTimings
{
    // Files can be large and servers slow to start sending them.
    std::chrono::milliseconds connectTimeout = std::chrono::seconds(300);
    std::chrono::milliseconds receiveTimeout = std::chrono::seconds(600);
    std::chrono::milliseconds sendTimeout = std::chrono::seconds(300);
    // After failed attempt n the next waits n² times this: 2 s, then 8 s.
    std::chrono::milliseconds retryWaitUnit = std::chrono::seconds(2);
};

struct FileManagerOptions
{
    // Where the "brevant" folder goes; empty: the user's documents folder.
    QString documentsDir = {};
    FileManagerTimings timings = {};
    // Null: the desktop's file manager over D-Bus.
    std::shared_ptr<FileRevealer> revealer = {};
};

// The local file cache and the download queue that fills it.
//
// The cache is a folder tree: <documents>/brevant/cache/<category>/ and below
// it the file's server path. There is no index: a file is cached exactly when
// it exists at its derived path, so a download writes to "<path>.part" and
// renames it only once it is whole. At most three downloads run at once, the
// rest wait in arrival order; each is tried up to three times and resumes
// from the bytes already held. Two requests for one target share a download.
// A task and its stream are let go once it has ended (completed, failed or
// cancelled); the last kKeptFinishedTasks ended tasks stay readable through
// task(), so that the bookkeeping does not grow with the downloads made.
class FileManager : public QObject
{
    Q_OBJECT
public:
    using ProgressCallback = std::function<void(qint64 receivedBytes, qint64 totalBytes)>;

    static constexpr int kMaxConcurrentDownloads = 3;
    static constexpr int kMaxRetries = 3;
    // Progress is reported once per this many bytes of body.
    static constexpr qint64 kProgressStepBytes = 256 * 1024;
    // Ended tasks task() still answers for, the most recent ones.
    static constexpr int kKeptFinishedTasks = 100;

    explicit FileManager(FileManagerOptions options = {}, QObject *parent = nullptr);
    ~FileManager() override;

    static FileManager &instance();

    // Paths. The category folder is created when missing; "" when it cannot be.
    QString getCacheDirectory(CacheFileType type);
    // Where `url` is cached in `type`'s folder. Never outside that folder,
    // whatever the server path holds; "" when the folder cannot be created.
    QString generateLocalPath(CacheFileType type, const QString &url);
    // The text after "im/v1/file/", for log lines; `url` itself without one.
    static QString getKey(const QString &url);
    // An absolute path ("/a", "C:\a", "C:/a") or a "file://" URL.
    static bool isLocalFilePath(const QString &text);

    // Lookups: an existing local path is itself; anything else is looked for
    // at its cache path in `type`'s folder, or in all five in order.
    std::optional<CacheFileModel> getCachedFile(const QString &urlOrPath,
                                                std::optional<CacheFileType> type = std::nullopt);
    std::optional<QString> getCachedFilePath(const QString &url);
    bool isFileCached(const QString &url);

    // The cached file, downloaded first when missing; none (with the reason
    // in the log) when the download fails or is cancelled. `onProgress` sees
    // every update of the task; its total is 0 until the size is known.
    QCoro::Task<std::optional<QString>> getCachedOrDownload(QString fileName, CacheFileType type, QString url,
                                                            ProgressCallback onProgress = {});
    // Queues a download of `url` to `savePath` and returns the task's id; a
    // download of that target that has not finished yet is joined instead.
    QString downloadFile(const QString &fileName, const QString &savePath, const QString &url);
    // The task's updates from now on, up to and including the one that ends
    // it; the stream is then deleted (later, from the event loop). Made on
    // first request. A task that has ended, or is unknown, has no updates
    // left: its stream is deleted on the next turn of the event loop.
    DownloadTaskStream *getTaskStream(const QString &taskId);
    // The task in its current state; none for an unknown id and for a task
    // that ended before the last kKeptFinishedTasks others.
    std::optional<DownloadTask> task(const QString &taskId) const;

    // The record of a file just put at `localPath`; none when it is not there.
    std::optional<CacheFileModel> cacheFile(const QString &fileName, qint64 fileSize, CacheFileType type,
                                            const QString &localPath, const QString &url);

    // The walks: each lists the cache once, off the event loop. A file's
    // category is always that of its extension, not of its folder.
    QCoro::Task<QList<CacheFileModel>> getCachedFiles(bool ascending, std::optional<CacheFileType> type,
                                                      CacheSortField sortBy);
    QCoro::Task<int> getCacheFileCount(CacheFileType type);
    // All five categories, zero where empty.
    QCoro::Task<QMap<CacheFileType::Value, qint64>> getCacheSizeByType();
    QCoro::Task<qint64> getTotalCacheSize();
    QCoro::Task<> clearCacheByType(CacheFileType type);
    QCoro::Task<> clearAllCache();

    void deleteCachedFile(const QString &localPath);
    // A local path is deleted only when it lies inside the cache; a URL's
    // copies are deleted in every category.
    void deleteCachedFileByUrl(const QString &urlOrPath);
    // The local path lies inside the cache folder (not a file of the user's elsewhere).
    bool isInCache(const QString &localPath);

    // The system's default application for the file.
    bool openFile(const QString &localPath);
    // The file manager, with the file selected.
    QCoro::Task<bool> openContainingFolder(QString localPath);

    // "0 KB", "1023 B", "1.5 KB", "5120.0 MB": no step above MB.
    static QString formatFileSize(std::optional<qint64> bytes);

private:
    void initialize();
    QString cacheRoot();
    void processQueue();
    QCoro::Task<> startDownload(std::shared_ptr<DownloadTask> task);
    // Renames the finished ".part" file into place and marks the task completed.
    void complete(DownloadTask &task);
    void notifyTaskUpdate(const DownloadTask &task);
    // The task has ended: it leaves the running tasks for the ended ones, and its stream goes.
    void release(const DownloadTask &task);
    void saveToCache(const QString &fileName, CacheFileType type, const QString &localPath, const QString &url);

    FileManagerTimings m_timings;
    QString m_documentsDir;
    std::shared_ptr<FileDownloadClient> m_httpClient;
    std::shared_ptr<FileRevealer> m_revealer;
    // Tasks that have not ended, by id, and by the file each writes.
    QHash<QString, std::shared_ptr<DownloadTask>> m_tasks;
    QHash<QString, QString> m_taskIdBySavePath;
    // The last kKeptFinishedTasks ended tasks, by id, and their ids oldest first.
    QHash<QString, DownloadTask> m_finishedTasks;
    QList<QString> m_finishedOrder;
    // Streams of tasks that have not ended.
    QHash<QString, DownloadTaskStream *> m_taskStreams;
    QList<QString> m_queue;
    int m_activeDownloads = 0;
    QString m_baseDir;
    bool m_initialized = false;
};
