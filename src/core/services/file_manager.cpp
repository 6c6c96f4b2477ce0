/*
 * Maps URLs to paths in a folder tree under the documents folder and answers questions about the
 * cache by looking at the disk itself. Path building goes through cacheRoot(), which sets the base
 * folder on first use, so no explicit start-up call is needed. Listing, counting, measuring and
 * clearing run as background jobs that work on copied values; those that can meet failures hand
 * them back as text, to be logged once the awaiting coroutine resumes. Single-file lookups and
 * deletions run directly on the caller's thread.
 */
#include "core/services/file_manager.h"

#include "core/api/download_cancel_token.h"
#include "core/api/file_download_client.h"
#include "core/models/download_task.h"
#include "core/services/download_task_stream.h"
#include "core/utils/background_task.h"
#include "core/utils/cache_path.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "platform/freedesktop_file_revealer.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {
const QString kFileManagerTag = u"FileManager"_s;

constexpr qint64 kFileSizeKiB = 1024;
constexpr qint64 kFileSizeMiB = 1024 * kFileSizeKiB;

// One file of the cache as a walk meets it.
struct WalkedFile
{
    QFileInfo info;
    CacheFileType type;
};

// The category of a file found in the cache: by its extension only.
CacheFileType walkedType(const QString &name)
{
    // The dot stays part of the extension: "a.tar.gz" yields ".gz", and a name without a dot
    // yields an empty view.
    const qsizetype dot = name.lastIndexOf(u'.');
    return CacheFileType::fromExtension(dot < 0 ? QStringView() : QStringView(name).mid(dot));
}

// Every file below `root`, symbolic links to folders not followed.
template <typename Visit>
void walkCache(const QString &root, Visit visit)
{
    // A root that does not exist yet simply has no files, so counts and sizes come out as zero and
    // lists as empty.
    if (!QFileInfo(root).isDir()) return;
    // Hidden is needed for names that begin with a dot. System also brings in entries such as
    // broken symbolic links, for which the stat call in recordOf() then fails.
    QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        const QFileInfo info = files.fileInfo();
        visit(WalkedFile{info, walkedType(info.fileName())});
    }
}

QDateTime utcFromTimespec(const timespec &time)
{
    // Widens the seconds before multiplying and cuts the nanoseconds down to whole milliseconds: 5
    // s and 250'999'999 ns give 5250.
    return QDateTime::fromMSecsSinceEpoch(qint64(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000, Qt::UTC);
}

// The record of a file, from one stat call. Not QFileInfo's times: they are
// made in local time, and converting ten thousand of them takes longer than
// the whole walk. None when the file has gone.
std::optional<CacheFileModel> recordOf(const QString &path, const QString &id, CacheFileType type)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
    // Without any slash the index is -1, and mid(0) then takes the whole path as the file name.
    const qsizetype slash = path.lastIndexOf(u'/');
    // The creation time is really the last modification (st_mtim). For a symbolic link, size and
    // times are those of its target, because stat follows links.
    return CacheFileModel{.id = id,
                          .localPath = path,
                          .fileName = path.mid(slash + 1),
                          .fileSize = qint64(status.st_size),
                          .fileType = type,
                          .createdAt = utcFromTimespec(status.st_mtim),
                          .accessedAt = utcFromTimespec(status.st_atim)};
}

// Per-file failures of a walk are logged on the caller's thread once it is done.
void logFailures(const QStringList &failures)
{
    for (const QString &failure : failures)
        Logger::warning(failure, kFileManagerTag);
}

bool isInside(const QString &path, const QString &folder)
{
    const QString cleanPath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString cleanFolder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The added slash keeps siblings out: "/d/cache2/a" starts with "/d/cache" but not with
    // "/d/cache/". The folder itself does not count as inside either. Both sides are made absolute
    // and cleaned first, so that ".." parts cannot fake a match.
    return cleanPath.startsWith(cleanFolder + u'/');
}

// The background halves of the walks that log afterwards. Plain functions, so
// that the coroutines awaiting them hold no lambda in their frames.
QCoro::Task<std::pair<QList<CacheFileModel>, QStringList>>
listCachedFiles(QString root, bool ascending, std::optional<CacheFileType> type, CacheSortField sortBy)
{
    return runInBackground([root, ascending, type, sortBy] {
        QList<CacheFileModel> found;
        QStringList failed;
        walkCache(root, [&](const WalkedFile &file) {
            if (type && *type != file.type) return;
            // The walk knows no URL, so the path serves as the record's id too.
            auto record = recordOf(file.info.filePath(), file.info.filePath(), file.type);
            // A file can vanish between being listed and being examined; it is noted and skipped,
            // and the walk goes on.
            if (!record) {
                failed.append(u"Error reading file: %1, error: %2"_s.arg(file.info.filePath(),
                                                                         QString::fromLocal8Bit(strerror(errno))));
                return;
            }
            found.append(std::move(*record));
        });
        // Compares in ascending order. The accessedAt case leaves the switch and shares the final
        // return, which also covers a value outside the enumeration.
        const auto before = [sortBy](const CacheFileModel &a, const CacheFileModel &b) {
            switch (sortBy) {
            case CacheSortField::fileName:
                return a.fileName < b.fileName;
            case CacheSortField::fileSize:
                return a.fileSize < b.fileSize;
            case CacheSortField::createdAt:
                return a.createdAt < b.createdAt;
            case CacheSortField::accessedAt:
                break;
            }
            return a.accessedAt < b.accessedAt;
        };
        // Descending order swaps the arguments instead of negating the result. A negated
        // comparison would call two files of equal size each smaller than the other, which
        // std::stable_sort does not allow; swapped, equal files keep the order of the walk in both
        // directions.
        if (ascending)
            std::stable_sort(found.begin(), found.end(), before);
        else
            std::stable_sort(found.begin(), found.end(), [&](const auto &a, const auto &b) { return before(b, a); });
        return std::pair{found, failed};
    });
}

// Deletes the files of one category; the failures, one line each.
QCoro::Task<QStringList> deleteCachedFiles(QString root, CacheFileType type)
{
    return runInBackground([root, type] {
        QStringList failed;
        walkCache(root, [&](const WalkedFile &file) {
            if (file.type != type) return;
            // The QFile object is kept for its errorString() after a failed removal. One failure
            // does not stop the remaining deletions.
            QFile doomed(file.info.filePath());
            if (!doomed.remove())
                failed.append(u"Error deleting file: %1, error: %2"_s.arg(file.info.filePath(), doomed.errorString()));
        });
        return failed;
    });
}

// Empties `root` when it exists; the failure, or "".
QCoro::Task<QString> recreateFolder(QString root)
{
    return runInBackground([root] {
        QDir folder(root);
        // Nothing to empty counts as success, and the folder is not created here.
        if (!folder.exists()) return QString();
        // Removal carries on past entries it cannot delete, so a failure can still leave the
        // folder partly emptied.
        if (!folder.removeRecursively()) return u"Could not delete all of "_s + root;
        // removeRecursively() deletes the root along with its contents, hence the new folder.
        if (!QDir().mkpath(root)) return u"Could not create "_s + root;
        return QString();
    });
}
} // namespace

// The client's timeouts are read from m_timings, not from the options, so m_timings must stay
// declared before m_httpClient. Folder creation waits for initialize().
FileManager::FileManager(FileManagerOptions options, QObject *parent)
    : QObject(parent)
    , m_timings(options.timings)
    , m_documentsDir(std::move(options.documentsDir))
    , m_httpClient(FileDownloadClient::create({.connectTimeout = m_timings.connectTimeout,
                                               .receiveTimeout = m_timings.receiveTimeout,
                                               .sendTimeout = m_timings.sendTimeout}))
    , m_revealer(options.revealer ? std::move(options.revealer) : std::make_shared<FreedesktopFileRevealer>())
{
}

// Defined here because m_finishedTasks holds DownloadTask by value, and the header only declares
// that type.
FileManager::~FileManager() = default;

FileManager &FileManager::instance()
{
    static FileManager manager;
    return manager;
}

void FileManager::initialize()
{
    if (m_initialized) return;
    const QString documents =
        m_documentsDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : m_documentsDir;
    m_baseDir = documents + "/brevant"_L1;
    if (!QDir().mkpath(m_baseDir)) Logger::warning(u"Cannot create "_s + m_baseDir, kFileManagerTag);
    // Set even when the folder could not be made, so the warning appears once. getCacheDirectory()
    // creates missing parents again on each call, so a later attempt can still succeed.
    m_initialized = true;
}

// Returns the path only; the folder may not exist until getCacheDirectory() makes a category
// inside it.
QString FileManager::cacheRoot()
{
    initialize();
    return m_baseDir + "/cache"_L1;
}

QString FileManager::getCacheDirectory(CacheFileType type)
{
    const QString path = cacheRoot() + u'/' + type.directory();
    // mkpath() also succeeds for an existing folder, so calling it each time is harmless and
    // brings back folders that clearAllCache() removed.
    if (!QDir().mkpath(path)) {
        Logger::error(u"Cannot create the cache folder "_s + path, kFileManagerTag);
        return {};
    }
    return path;
}

QString FileManager::generateLocalPath(CacheFileType type, const QString &url)
{
    const QString dir = getCacheDirectory(type);
    // Without this check an empty folder name would give a path starting at the filesystem root.
    if (dir.isEmpty()) return {};
    return dir + u'/' + CachePath::relativePath(type, url);
}

QString FileManager::getKey(const QString &url)
{
    return CachePath::keyOf(url);
}

bool FileManager::isLocalFilePath(const QString &text)
{
    if (text.isEmpty()) return false;
    if (text.startsWith(u'/') || text.startsWith("file://"_L1)) return true;
    // Guards the indexing below: "C:" has two characters, so text[2] would lie past its end.
    if (text.size() < 3) return false;
    return text[1] == u':' && (text[2] == u'\\' || text[2] == u'/');
}

std::optional<CacheFileModel> FileManager::getCachedFile(const QString &urlOrPath, std::optional<CacheFileType> type)
{
    if (isLocalFilePath(urlOrPath)) {
        const QFileInfo local(urlOrPath);
        // An existing file is accepted wherever it lies, inside the cache or not. A type given by
        // the caller wins over the one from the extension. A local path with no file behind it
        // falls through to the cache lookup.
        if (local.isFile()) return recordOf(urlOrPath, urlOrPath, type.value_or(walkedType(local.fileName())));
    }
    const auto candidates = type
                                ? QList<CacheFileType>{*type}
                                : QList<CacheFileType>{CacheFileType::image, CacheFileType::video, CacheFileType::audio,
                                                       CacheFileType::music, CacheFileType::file};
    // The first category holding the file wins, so an image copy hides a later one in the file
    // folder. Building each candidate path also creates that category's folder if it is missing.
    for (const CacheFileType candidate : candidates) {
        const QString path = generateLocalPath(candidate, urlOrPath);
        if (path.isEmpty()) continue;
        const QFileInfo info(path);
        // The type reported without a request comes from the extension, and may differ from the
        // category whose folder held the file.
        if (info.isFile()) return recordOf(path, urlOrPath, type.value_or(walkedType(info.fileName())));
    }
    return std::nullopt;
}

std::optional<QString> FileManager::getCachedFilePath(const QString &url)
{
    if (auto cached = getCachedFile(url)) return cached->localPath;
    return std::nullopt;
}

bool FileManager::isFileCached(const QString &url)
{
    return getCachedFile(url).has_value();
}

// Only builds a record: nothing is copied, moved or registered, since the file's presence on disk
// is what makes it cached. The size is the caller's figure and is not measured.
std::optional<CacheFileModel> FileManager::cacheFile(const QString &fileName, qint64 fileSize, CacheFileType type,
                                                     const QString &localPath, const QString &url)
{
    if (!QFileInfo(localPath).isFile()) {
        Logger::warning(u"File does not exist: "_s + localPath, kFileManagerTag);
        return std::nullopt;
    }
    Logger::info(u"Caching file %1 to %2"_s.arg(getKey(url), localPath), kFileManagerTag);
    // Read once, so that both times of the record are identical.
    const QDateTime cachedAt = now();
    return CacheFileModel{.id = url,
                          .localPath = localPath,
                          .fileName = fileName,
                          .fileSize = fileSize,
                          .fileType = type,
                          .createdAt = cachedAt,
                          .accessedAt = cachedAt};
}

QCoro::Task<QList<CacheFileModel>> FileManager::getCachedFiles(bool ascending, std::optional<CacheFileType> type,
                                                               CacheSortField sortBy)
{
    // cacheRoot() is evaluated here, before the background job starts, so the job itself never
    // touches the manager's members.
    auto [files, failures] = co_await listCachedFiles(cacheRoot(), ascending, type, sortBy);
    logFailures(failures);
    co_return files;
}

QCoro::Task<int> FileManager::getCacheFileCount(CacheFileType type)
{
    return runInBackground([root = cacheRoot(), type] {
        int count = 0;
        walkCache(root, [&](const WalkedFile &file) {
            if (file.type == type) ++count;
        });
        return count;
    });
}

QCoro::Task<QMap<CacheFileType::Value, qint64>> FileManager::getCacheSizeByType()
{
    return runInBackground([root = cacheRoot()] {
        QMap<CacheFileType::Value, qint64> sizes;
        // Seeds each category with zero, so that callers find an entry even for those the walk
        // never meets.
        for (const auto type : CacheFileType::values())
            sizes.insert(type, 0);
        walkCache(root, [&](const WalkedFile &file) { sizes[file.type] += file.info.size(); });
        return sizes;
    });
}

QCoro::Task<qint64> FileManager::getTotalCacheSize()
{
    return runInBackground([root = cacheRoot()] {
        qint64 total = 0;
        // Nothing is filtered, so unfinished ".part" files in the tree count towards the total.
        walkCache(root, [&](const WalkedFile &file) { total += file.info.size(); });
        return total;
    });
}

QCoro::Task<> FileManager::clearCacheByType(CacheFileType type)
{
    // Matches by extension across the whole tree, so files are removed from other categories'
    // folders too; the folders themselves remain.
    logFailures(co_await deleteCachedFiles(cacheRoot(), type));
}

QCoro::Task<> FileManager::clearAllCache()
{
    const QString failure = co_await recreateFolder(cacheRoot());
    if (!failure.isEmpty()) Logger::warning(failure, kFileManagerTag);
}

void FileManager::deleteCachedFile(const QString &localPath)
{
    if (!QFileInfo(localPath).isFile()) return;
    if (QFile::remove(localPath)) Logger::info(u"Deleted cached file: "_s + localPath, kFileManagerTag);
}

void FileManager::deleteCachedFileByUrl(const QString &urlOrPath)
{
    if (isLocalFilePath(urlOrPath)) {
        // A message can name any file of the machine; only the cache's own are ours to delete.
        if (!isInside(urlOrPath, cacheRoot())) return;
        if (QFileInfo(urlOrPath).isFile() && QFile::remove(urlOrPath))
            Logger::info(u"Deleted cached file by local path: "_s + urlOrPath, kFileManagerTag);
        return;
    }
    // The same URL may have been stored under several categories, so the loop does not stop at the
    // first hit as getCachedFile() does.
    for (const auto category : CacheFileType::values()) {
        const QString path = generateLocalPath(category, urlOrPath);
        if (path.isEmpty() || !QFileInfo(path).isFile()) continue;
        if (QFile::remove(path))
            Logger::info(u"Deleted cached file by URL: %1 -> %2"_s.arg(urlOrPath, path), kFileManagerTag);
    }
}

bool FileManager::isInCache(const QString &localPath)
{
    // The first test matters because QFileInfo would read a web URL as a path relative to the
    // working directory.
    return isLocalFilePath(localPath) && isInside(localPath, cacheRoot());
}

bool FileManager::openFile(const QString &localPath)
{
    // fromLocalFile() escapes characters such as "#", which would otherwise cut the name short as
    // a URL fragment.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(localPath));
}

// The path is taken by value because the coroutine may still need it after the caller's string has
// gone.
QCoro::Task<bool> FileManager::openContainingFolder(QString localPath)
{
    if (!QFileInfo(localPath).isFile()) co_return false;
    // The revealer outlives this call even when the manager does not.
    const std::shared_ptr<FileRevealer> revealer = m_revealer;
    // A failing revealer is logged and turned into false, so callers need not handle its standard
    // exceptions.
    try {
        co_return co_await revealer->reveal(localPath);
    } catch (const std::exception &error) {
        Logger::error(u"打开文件夹失败: "_s + errorText(error), kFileManagerTag);
    }
    co_return false;
}

QString FileManager::formatFileSize(std::optional<qint64> bytes)
{
    const qint64 size = bytes.value_or(0);
    // An absent size, zero and negative values share one text.
    if (size <= 0) return u"0 KB"_s;
    if (size < kFileSizeKiB) return QString::number(size) + " B"_L1;
    // Units change on the exact byte count, before rounding: 1536 gives "1.5 KB", 1048575 still
    // gives "1024.0 KB", and 1048576 gives "1.0 MB".
    if (size < kFileSizeMiB) return QString::number(double(size) / double(kFileSizeKiB), 'f', 1) + " KB"_L1;
    return QString::number(double(size) / double(kFileSizeMiB), 'f', 1) + " MB"_L1;
}
