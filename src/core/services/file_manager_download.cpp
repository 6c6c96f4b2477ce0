// The download queue of FileManager: tasks, their streams and the attempts.
#include "core/api/content_range.h"
#include "core/api/download_cancel_token.h"
#include "core/api/file_download_client.h"
#include "core/api/http_error.h"
#include "core/models/download_task.h"
#include "core/services/download_task_stream.h"
#include "core/services/file_manager.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/shared_result.h"
#include "core/utils/text_error.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <filesystem>

using namespace Qt::StringLiterals;

namespace {
const QString kFileDownloadTag = u"FileManager"_s;

const QString kEmptyBodyError = u"服务端未返回文件内容，请确认文件是否仍然存在"_s;
const QString kRangeError = u"文件已下载完成或范围请求无效"_s;

// A failure that no further attempt can mend: the disk, or a body that came short.
class DownloadFileError : public TextError
{
public:
    using TextError::TextError;
};

// The partial file lies beside its target, so moving it into place stays within one folder, and a
// file at the target path itself is one that has been finished.
QString partPathOf(const QString &savePath)
{
    return savePath + ".part"_L1;
}

// An absent file, an empty file and a folder all give 0. Callers rely on that: 0 held bytes means
// a request without a Range header.
qint64 sizeOf(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

// The header's value when the answer carries it once; none when absent or repeated.
std::optional<QByteArray> singleHeader(const HttpResponse &response, QByteArrayView name)
{
    std::optional<QByteArray> value;
    for (const auto &[key, text] : response.headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0) continue;
        if (value) return std::nullopt;
        value = text;
    }
    return value;
}

// The whole file's length, not the length of the piece sent: "bytes 0-0/1000" gives 1000. Without
// the header there is no value, and callers then keep the total they already know.
std::optional<qint64> completeLengthOf(const HttpResponse &response)
{
    const QByteArray value = response.header("content-range");
    if (value.isEmpty()) return std::nullopt;
    return ContentRange::parse(value).completeLength;
}
} // namespace

// Returns the task's id without waiting for the download. A request that joins a running one gets
// that task's id, and its own url and file name are not used for the transfer.
QString FileManager::downloadFile(const QString &fileName, const QString &savePath, const QString &url)
{
    // One writer per file: a second request for a target joins the download
    // that is already under way for it.
    if (const QString running = m_taskIdBySavePath.value(savePath); !running.isEmpty()) {
        Logger::info(u"Joining the download of %1 already under way"_s.arg(getKey(url)), kFileDownloadTag);
        return running;
    }
    auto task = std::make_shared<DownloadTask>(DownloadTask::create(url, savePath, fileName));
    const QString id = task->id;
    // The task has to be in both maps and in the queue before processQueue() runs. startDownload()
    // runs at once up to its first wait and can even end the task there, in which case release()
    // must find these entries to remove them.
    m_tasks.insert(id, std::move(task));
    m_taskIdBySavePath.insert(savePath, id);
    m_queue.append(id);
    processQueue();
    return id;
}

DownloadTaskStream *FileManager::getTaskStream(const QString &taskId)
{
    // A task can already be over when its id comes back from downloadFile(), for instance because
    // the target file was there. deleteLater() acts only from the event loop, so the caller still
    // has time to connect to the stream's destroyed signal.
    if (!m_tasks.contains(taskId)) {
        // Nothing more will come: the listener hears the stream go instead.
        auto *ended = new DownloadTaskStream(this);
        ended->deleteLater();
        return ended;
    }
    // A reference into the map: a missing entry is inserted as null and filled on the next line,
    // so listeners of one task share a single stream.
    DownloadTaskStream *&stream = m_taskStreams[taskId];
    if (!stream) stream = new DownloadTaskStream(this);
    return stream;
}

// Gives a copy, so the caller's view does not change as the download goes on. Ended tasks are
// found only while they are among the last kKeptFinishedTasks.
std::optional<DownloadTask> FileManager::task(const QString &taskId) const
{
    if (const auto running = m_tasks.constFind(taskId); running != m_tasks.cend()) return **running;
    if (const auto ended = m_finishedTasks.constFind(taskId); ended != m_finishedTasks.cend()) return *ended;
    return std::nullopt;
}

void FileManager::notifyTaskUpdate(const DownloadTask &task)
{
    // value() adds no entry for a task nobody listens to, so updates without a listener cost only
    // a lookup.
    if (DownloadTaskStream *stream = m_taskStreams.value(task.id)) emit stream->onUpdate(task);
}

// Moves an ended task from the running maps to the finished ones. The final update must be sent
// before this, because the stream is taken out of the map here and later updates would reach
// nobody.
void FileManager::release(const DownloadTask &task)
{
    if (!m_tasks.contains(task.id)) return;
    const DownloadTask ended = task; // `task` may be the one m_tasks holds
    m_tasks.remove(ended.id);
    // The path is freed only if it still belongs to this task. Once it is free, a new request for
    // the same target starts a task of its own instead of joining this one.
    if (m_taskIdBySavePath.value(ended.savePath) == ended.id) m_taskIdBySavePath.remove(ended.savePath);
    m_finishedTasks.insert(ended.id, ended);
    m_finishedOrder.append(ended.id);
    // Ids are appended as tasks end, so the first in the list is the oldest and is forgotten
    // first.
    while (m_finishedOrder.size() > kKeptFinishedTasks)
        m_finishedTasks.remove(m_finishedOrder.takeFirst());
    // Its listeners have had the update that ended it.
    if (DownloadTaskStream *stream = m_taskStreams.take(ended.id)) stream->deleteLater();
}

// Fills the free download slots in the order of the queue. It runs when a task is added and again
// when one ends; startDownload() gives back its own slot, so the callback has nothing to do.
void FileManager::processQueue()
{
    while (m_activeDownloads < kMaxConcurrentDownloads && !m_queue.isEmpty()) {
        const std::shared_ptr<DownloadTask> task = m_tasks.value(m_queue.takeFirst());
        // An id whose task has gone or is no longer pending is dropped without using up a slot.
        if (!task || task->status != DownloadStatus::pending) continue;
        // Raises m_activeDownloads before its first wait.
        QCoro::connect(startDownload(task), this, [] {});
    }
}

// Turns a full partial file into the finished one. It throws when the move fails, so callers must
// be ready to catch; the status then stays as it was.
void FileManager::complete(DownloadTask &task)
{
    std::error_code error;
    // This rename replaces a file already at the target, where QFile::rename would refuse. With
    // the error argument a failure comes back as a code and is turned into the error type used
    // here.
    std::filesystem::rename(QFile::encodeName(partPathOf(task.savePath)).toStdString(),
                            QFile::encodeName(task.savePath).toStdString(), error);
    if (error)
        throw DownloadFileError(u"Cannot move the download into place at %1: %2"_s.arg(
            task.savePath, QString::fromStdString(error.message())));
    // The size is read after the move and the update is sent last, so a listener that hears
    // "completed" finds the file at its final path.
    task.receivedBytes = sizeOf(task.savePath);
    task.status = DownloadStatus::completed;
    notifyTaskUpdate(task);
}

// Runs one task to its end: each round measures the partial file, asks for the rest, writes it and
// moves it into place. HTTP failures are tried again up to kMaxRetries, other failures end the
// task at once. The shared pointer keeps the task alive across the waits, even if the manager and
// its maps go away.
QCoro::Task<> FileManager::startDownload(std::shared_ptr<DownloadTask> task)
{
    // The manager may be destroyed during any wait. After each co_await this pointer is tested
    // before a member is touched, and a null one ends the coroutine without giving back the slot,
    // since the counter has gone too.
    QPointer self(this);
    const auto client = m_httpClient;
    const FileManagerTimings timings = m_timings;
    const QString partPath = partPathOf(task->savePath);
    ++m_activeDownloads;

    int attempt = 0;
    bool finished = false;
    while (attempt < kMaxRetries && !finished) {
        // Failures are carried out of the try block in these two variables because C++ does not
        // allow co_await inside a catch handler, and a retry has to wait.
        std::optional<HttpError> httpFailure;
        std::optional<QString> otherFailure;
        try {
            task->status = DownloadStatus::downloading;
            notifyTaskUpdate(*task);
            if (!QDir().mkpath(QFileInfo(task->savePath).absolutePath()))
                throw DownloadFileError(u"Cannot create the folder of "_s + task->savePath);

            // The cache counts a file at its path as whole; one may have been
            // put there since this task was queued.
            if (QFileInfo(task->savePath).isFile()) {
                task->receivedBytes = sizeOf(task->savePath);
                task->status = DownloadStatus::completed;
                notifyTaskUpdate(*task);
                finished = true;
                break;
            }
            // Only the partial file says how much is held: bytes counted by an
            // attempt whose file has gone since must not set the offset.
            task->receivedBytes = sizeOf(partPath);

            // Only a resumed download asks for the total first. The answer to a one-byte range can
            // name the full length, which tells whether the part is complete, too long or still
            // short. A failed probe is only logged, and the GET goes ahead.
            if (task->receivedBytes > 0) {
                try {
                    FileDownloadClient::Headers probeHeaders;
                    probeHeaders.append({QByteArray("Range"), QByteArray("bytes=0-0")});
                    const HttpResponse probe = co_await client->head(QUrl(task->url), probeHeaders);
                    if (const auto total = completeLengthOf(probe)) task->totalBytes = *total;
                } catch (const HttpError &error) {
                    Logger::warning(u"HEAD request failed, continuing with normal download: "_s + errorText(error),
                                    kFileDownloadTag);
                }
                if (!self) co_return;
                // With 1000 of 1000 bytes held nothing is left to fetch, and a request for
                // "bytes=1000-" would start past the end of the file. The part is moved into place
                // without a GET.
                if (task->totalBytes > 0 && task->receivedBytes == task->totalBytes) {
                    complete(*task);
                    finished = true;
                    break;
                }
                if (task->totalBytes > 0 && task->receivedBytes > task->totalBytes) {
                    // More than the file holds: not a part of it. Start again.
                    QFile::remove(partPath);
                    task->receivedBytes = 0;
                }
            }

            // Kept apart from receivedBytes, which changes as data arrives. The Range header and
            // the check of the server's answer must use the same offset.
            const qint64 heldBytes = task->receivedBytes;
            FileDownloadClient::Headers headers;
            // With 400 bytes held this asks for "bytes=400-", everything from the 401st byte on.
            // With nothing held no Range is sent.
            if (heldBytes > 0) headers.append({"Range", "bytes=" + QByteArray::number(heldBytes) + '-'});
            // Opened only in onResponse, so a request that fails before that leaves the held bytes
            // untouched. The sink's lambdas refer to this and the other locals, which live in the
            // coroutine's frame while get() is awaited.
            QFile out(partPath);
            qint64 notifiedAt = 0;
            FileDownloadClient::BodySink sink{
                .onResponse =
                    [&](const HttpResponse &head) {
                        // The reply can outlive the manager: stop before touching it.
                        if (!self) throw HttpError(HttpError::Kind::cancel, u"The file manager was destroyed"_s);
                        // Append only to the range asked for; any other full
                        // answer replaces what is held.
                        bool append = false;
                        if (head.statusCode == 206) {
                            const auto range = ContentRange::parse(head.header("content-range"));
                            // Appending a range with another start would leave a gap or repeat
                            // bytes. The part is thrown away and the error is one that gets
                            // retried, so the next attempt begins at byte 0.
                            if (range.firstByte != heldBytes) {
                                QFile::remove(partPath);
                                task->receivedBytes = 0;
                                throw HttpError(
                                    HttpError::Kind::badResponse,
                                    u"The server sent a range that does not start at byte %1"_s.arg(heldBytes));
                            }
                            append = heldBytes > 0;
                        }
                        // A full answer rewrites the file from its beginning, so the count must
                        // restart as well; the total and the progress below are reckoned from it.
                        if (!append) task->receivedBytes = 0;
                        const auto mode = append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate;
                        if (!out.open(mode))
                            throw DownloadFileError(u"Cannot write %1: %2"_s.arg(partPath, out.errorString()));
                        if (const auto total = completeLengthOf(head)) task->totalBytes = *total;
                        // Content-Length covers only the bytes of this answer. With 400 held and a
                        // length of 600 the total is 1000. If the header is missing, repeated or
                        // not a positive number, the total stays 0, which means unknown.
                        if (task->totalBytes == 0) {
                            bool ok = false;
                            const qint64 length =
                                singleHeader(head, "content-length").value_or(QByteArray()).toLongLong(&ok);
                            if (ok && length > 0) task->totalBytes = length + task->receivedBytes;
                        }
                        notifyTaskUpdate(*task);
                        notifiedAt = task->receivedBytes;
                    },
                .onData =
                    [&](QByteArrayView piece) {
                        if (!self) throw HttpError(HttpError::Kind::cancel, u"The file manager was destroyed"_s);
                        if (out.write(piece.data(), piece.size()) != piece.size())
                            throw DownloadFileError(u"Cannot write %1: %2"_s.arg(partPath, out.errorString()));
                        task->receivedBytes += piece.size();
                        // Listeners hear of progress once per kProgressStepBytes, not for each
                        // piece. Counting starts from the amount held when the answer began.
                        if (task->receivedBytes - notifiedAt >= kProgressStepBytes) {
                            notifiedAt = task->receivedBytes;
                            notifyTaskUpdate(*task);
                        }
                    },
            };
            co_await client->get(QUrl(task->url), headers, task->cancelToken, std::move(sink));
            if (!self) co_return;
            // QFile buffers its writes, so a full disk may show only at the flush. Closing must
            // come before the size is read and the file is moved.
            if (out.isOpen() && !out.flush())
                throw DownloadFileError(u"Cannot write %1: %2"_s.arg(partPath, out.errorString()));
            out.close();

            // The length on disk decides, not the running count. An empty file is removed and
            // reported as a failure.
            const qint64 length = sizeOf(partPath);
            if (length == 0) {
                QFile::remove(partPath);
                throw DownloadFileError(kEmptyBodyError);
            }
            // A total of 0 is unknown and skips this check. A short part stays on disk, so a later
            // task for the same path can resume from it.
            if (task->totalBytes > 0 && length < task->totalBytes)
                throw DownloadFileError(u"文件下载不完整（已下载 %1/%2 字节）"_s.arg(length).arg(task->totalBytes));
            complete(*task);
            finished = true;
        } catch (const HttpError &error) {
            httpFailure = error;
        } catch (const std::exception &error) {
            otherFailure = errorText(error);
        }
        if (!self) co_return;
        if (finished) break;

        // Disk errors and short or empty bodies end the task here, with no further attempt.
        if (otherFailure) {
            task->status = DownloadStatus::failed;
            task->error = *otherFailure;
            notifyTaskUpdate(*task);
            Logger::error(u"Download failed: "_s + *otherFailure, kFileDownloadTag);
            break;
        }
        // Set for certain at this point: the attempt neither finished nor left another failure, so
        // it ended in an HttpError.
        const HttpError &error = *httpFailure;
        // Cancelling is final and is not counted as an attempt. The partial file is left where it
        // is.
        if (error.kind() == HttpError::Kind::cancel) {
            task->status = DownloadStatus::cancelled;
            notifyTaskUpdate(*task);
            Logger::error(u"Download cancelled: "_s + errorText(error), kFileDownloadTag);
            break;
        }
        ++attempt;
        // The server refused the range, and its answer may name the true length. If that is 1000,
        // a part of 1000 bytes is complete, one of 1200 is deleted and fetched anew, and one of
        // 400 is simply tried again.
        if (error.statusCode() == 416) {
            if (const auto total = completeLengthOf(*error.response())) {
                task->totalBytes = *total;
                task->receivedBytes = sizeOf(partPath);
                if (task->receivedBytes == task->totalBytes) {
                    Logger::info(u"File already fully downloaded: "_s + task->fileName, kFileDownloadTag);
                    // This call is outside the try block above, so a failed move must be caught
                    // here. It is handed on through otherFailure and ends the task just below.
                    try {
                        complete(*task);
                        break;
                    } catch (const std::exception &failure) {
                        otherFailure = errorText(failure);
                    }
                } else if (task->receivedBytes > task->totalBytes) {
                    QFile::remove(partPath);
                    task->receivedBytes = 0;
                }
            }
            if (otherFailure) {
                task->status = DownloadStatus::failed;
                task->error = *otherFailure;
                notifyTaskUpdate(*task);
                Logger::error(u"Download failed: "_s + *otherFailure, kFileDownloadTag);
                break;
            }
            if (attempt >= kMaxRetries) {
                task->status = DownloadStatus::failed;
                task->error = kRangeError;
                notifyTaskUpdate(*task);
                Logger::error(u"Download failed after %1 retries: %2"_s.arg(attempt).arg(errorText(error)),
                              kFileDownloadTag);
                break;
            }
            Logger::warning(
                u"Download failed with 416, retrying (%1/%2): %3"_s.arg(attempt).arg(kMaxRetries).arg(errorText(error)),
                kFileDownloadTag);
        } else {
            if (attempt >= kMaxRetries) {
                task->status = DownloadStatus::failed;
                // Takes the first text there is: the error's own message, then the status such as
                // "HTTP 503", then the kind of failure.
                task->error = !error.message().isEmpty() ? error.message()
                              : error.response()         ? u"HTTP %1"_s.arg(error.statusCode())
                                                         : u"下载失败: "_s + HttpError::kindName(error.kind());
                notifyTaskUpdate(*task);
                Logger::error(u"Download failed after %1 retries: %2"_s.arg(attempt).arg(errorText(error)),
                              kFileDownloadTag);
                break;
            }
            Logger::warning(
                u"Download failed, retrying (%1/%2): %3"_s.arg(attempt).arg(kMaxRetries).arg(errorText(error)),
                kFileDownloadTag);
        }
        // The wait grows with the square of the attempt: 1 unit after the first failure, 4 after
        // the second, 9 after a third if one is allowed. The next round measures the partial file
        // again and resumes from there.
        co_await QCoro::sleepFor(timings.retryWaitUnit * attempt * attempt);
        if (!self) co_return;
    }
    // Every ending comes through here unless the manager is gone. The slot must be given back
    // before processQueue(), or the next waiting task would not be started.
    --m_activeDownloads;
    release(*task);
    processQueue();
}

// Gives the local path of a file, downloading it if it is not cached. Failures and cancellation
// are logged and come back as no value, so callers test the result instead of catching. The
// parameters are taken by value because they are needed after the wait.
QCoro::Task<std::optional<QString>> FileManager::getCachedOrDownload(QString fileName, CacheFileType type, QString url,
                                                                     ProgressCallback onProgress)
{
    QPointer self(this);
    try {
        if (const auto cached = getCachedFile(url, type)) {
            Logger::info(u"File already cached: "_s + cached->localPath, kFileDownloadTag);
            co_return cached->localPath;
        }
        const QString localPath = generateLocalPath(type, url);
        if (localPath.isEmpty()) {
            Logger::error(u"缓存路径为空"_s, kFileDownloadTag);
            throw TextError(u"缓存路径为空"_s);
        }

        // The lambdas below hold copies of this result, and the co_await further down waits for
        // whichever of them answers.
        SharedResult<QString> result;
        const QString taskId = downloadFile(fileName, localPath, url);
        DownloadTaskStream *stream = getTaskStream(taskId);
        // Ends the subscription when this call ends, however it ends.
        QObject subscription;
        connect(stream, &DownloadTaskStream::onUpdate, &subscription,
                [this, result, onProgress, fileName, type, localPath, url](const DownloadTask &task) mutable {
                    if (onProgress) onProgress(task.receivedBytes, task.totalBytes);
                    switch (task.status) {
                    case DownloadStatus::completed:
                        // The file is entered in the cache before the result is set, so a caller
                        // that resumes with the path can already look it up there.
                        saveToCache(fileName, type, localPath, url);
                        result.setValue(localPath);
                        break;
                    case DownloadStatus::failed:
                        result.setError(std::make_exception_ptr(TextError(task.error.value_or(u"Download failed"_s))));
                        break;
                    case DownloadStatus::cancelled:
                        result.setError(std::make_exception_ptr(TextError(u"Download cancelled"_s)));
                        break;
                    case DownloadStatus::pending:
                    case DownloadStatus::downloading:
                        break;
                    }
                });
        // A stream goes once its task has ended, and with the manager: an
        // answer not given by then will not come.
        connect(stream, &QObject::destroyed, &subscription, [result]() mutable {
            result.setError(std::make_exception_ptr(TextError(u"The download ended without an answer"_s)));
        });
        // An error set by either lambda is thrown again here and ends in the catch below.
        const QString path = co_await result;
        if (!self) co_return std::nullopt;
        co_return path;
    } catch (const std::exception &error) {
        Logger::error(u"Error in getCachedOrDownload: "_s + errorText(error), kFileDownloadTag);
    }
    co_return std::nullopt;
}

void FileManager::saveToCache(const QString &fileName, CacheFileType type, const QString &localPath, const QString &url)
{
    cacheFile(fileName, QFileInfo(localPath).size(), type, localPath, url);
    Logger::info(u"File cached: "_s + localPath, kFileDownloadTag);
}
