/*
 * Holds the upload, download and share lists and runs the upload queue. Files enter as pending
 * rows; processUploadQueue starts them up to the limit, startUpload drives one attempt through
 * runUpload, and its end frees the slot and runs the queue again. Each attempt has a run id and a
 * cancel token in m_runs. Cancelling or retrying removes that entry, after which UploadGuard fails
 * and the old attempt can no longer write to its row. Any code that resumes after a wait must
 * check the guard, or self and the session, before it touches members.
 */
#include "features/cloud_drive/transfer_provider.h"

#include "core/api/api_reply.h"
#include "core/api/api_service.h"
#include "core/api/download_cancel_token.h"
#include "core/api/file_api.h"
#include "core/models/mfile.h"
#include "core/models/model_parse_error.h"
#include "core/navigation/navigator_route.h"
#include "core/navigation/navigator_state.h"
#include "core/services/thumbnail_service.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/text_error.h"
#include "features/cloud_drive/transfer_task_list_model.h"
#include "features/cloud_drive/upload_folder_scan.h"
#include "shared/constants/theme_extensions.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QQuickItem>
#include <QScopeGuard>
#include <QtQml/qqml.h>

using namespace Qt::StringLiterals;

namespace {
const auto kTransferProviderTag = u"TransferProvider"_s;

// A pointer left null falls back to the process-wide instance, so a test can replace one service
// and keep the others.
struct TransferProviderTestingServices
{
    ApiService *api = nullptr;
    FileApi *fileApi = nullptr;
    ThumbnailService *thumbnails = nullptr;
};
TransferProviderTestingServices g_transferProviderTestingServices;
} // namespace

// What an upload checks after every wait: that its provider still stands,
// that no other session has signed in meanwhile, and that the task is still
// its own (not cancelled, deleted or started again).
struct TransferProvider::UploadGuard
{
    // Becomes null when the provider is destroyed, which lets a guard copied into a callback
    // outlive it.
    QPointer<TransferProvider> provider;
    quint64 sessionGeneration = 0;
    QString taskId;
    quint64 runId = 0;

    bool holds() const
    {
        // The order matters: the provider is tested first because both later tests read through
        // it.
        return provider && provider->m_api.sessionGeneration() == sessionGeneration &&
               provider->isCurrentRun(taskId, runId);
    }
    // Leaves a stale attempt by exception from any depth. startUpload catches StaleRun apart from
    // real errors, so the row is not marked failed.
    void check() const
    {
        if (!holds()) throw StaleRun{};
    }
};

TransferProvider::TransferProvider(QObject *parent)
    : TransferProvider(g_transferProviderTestingServices.api ? *g_transferProviderTestingServices.api
                                                             : ApiService::instance(),
                       g_transferProviderTestingServices.fileApi ? *g_transferProviderTestingServices.fileApi
                                                                 : FileApi::instance(),
                       g_transferProviderTestingServices.thumbnails ? *g_transferProviderTestingServices.thumbnails
                                                                    : ThumbnailService::instance(),
                       parent)
{
}

void TransferProvider::setServicesForTesting(ApiService *api, FileApi *fileApi, ThumbnailService *thumbnails)
{
    // Read only in the constructor above, so the call must come before the provider is built.
    g_transferProviderTestingServices = {api, fileApi, thumbnails};
}

TransferProvider::TransferProvider(ApiService &api, FileApi &fileApi, ThumbnailService &thumbnails, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_fileApi(fileApi)
    , m_thumbnails(thumbnails)
    , m_uploadTasks(new TransferTaskListModel(this))
    , m_downloadTasks(new TransferTaskListModel(this))
    , m_shareTasks(new TransferTaskListModel(this))
{
}

TransferProvider::~TransferProvider() = default;

const QList<TransferTaskModel> &TransferProvider::uploadTasks() const
{
    return m_uploadTasks->tasks();
}

const QList<TransferTaskModel> &TransferProvider::downloadTasks() const
{
    return m_downloadTasks->tasks();
}

const QList<TransferTaskModel> &TransferProvider::shareTasks() const
{
    return m_shareTasks->tasks();
}

namespace {
// The four counts below look at the upload list alone and scan it on each call, so there is no
// stored number to keep in step with the rows.
int countTransfersWithStatus(const QList<TransferTaskModel> &tasks, TransferStatus status)
{
    return int(std::count_if(tasks.begin(), tasks.end(), [status](const auto &task) { return task.status == status; }));
}

// A name part the server or the disk could misread: empty, or holding a control character.
bool isUnsafeUploadName(const QString &name)
{
    if (name.isEmpty()) return true;
    return std::any_of(name.begin(), name.end(), [](QChar c) {
        // The category test adds the control characters from U+0080 to U+009F, which the two
        // comparisons before it miss.
        return c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control;
    });
}

// The server's listings mark folders by "type" (either spelling), and some by "fileType" or "isFolder".
bool isFolderListEntry(const QJsonObject &entry)
{
    const QString type = entry.value("type"_L1).toString();
    return type == "folder"_L1 || type == "Folder"_L1 || entry.value("fileType"_L1).toString() == "folder"_L1 ||
           entry.value("isFolder"_L1).toBool();
}

// Accepts the total as a number or as text: 120 and "120" both give 120. A missing or unreadable
// total gives no value, and findFolder then goes by the size of the page.
std::optional<qint64> listTotal(const QJsonValue &total)
{
    if (total.isDouble()) return qint64(total.toDouble());
    bool ok = false;
    const qint64 number = total.toString().toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}
} // namespace

int TransferProvider::pendingCount() const
{
    return countTransfersWithStatus(uploadTasks(), TransferStatus::pending);
}

int TransferProvider::inProgressCount() const
{
    return countTransfersWithStatus(uploadTasks(), TransferStatus::inProgress);
}

int TransferProvider::completedCount() const
{
    return countTransfersWithStatus(uploadTasks(), TransferStatus::completed);
}

int TransferProvider::failedCount() const
{
    return countTransfersWithStatus(uploadTasks(), TransferStatus::failed);
}

QCoro::Task<> TransferProvider::loadTransferTasks()
{
    m_isLoading = true;
    notify();
    const QPointer self(this);
    // Compared after the wait, so records of one account do not land in the lists of the next.
    const auto generation = m_api.sessionGeneration();
    // Built before the wait: GCC 12 miscompiles a braced list inside a co_await expression.
    QJsonObject body;
    body.insert(u"type"_s, u"all"_s);
    try {
        const QJsonValue data =
            co_await ApiReply::post(m_api, u"cloud-drive/transfer/list"_s, jsonBody(body), u"加载传输记录失败"_s);
        // The first thing after the wait, because even clearing m_isLoading would touch a
        // destroyed object.
        if (!self) co_return;
        if (m_api.sessionGeneration() == generation && data.isObject()) {
            const QJsonObject lists = data.toObject();
            // Each list is replaced once it is read: a record that fails leaves the later lists as they were.
            m_uploadTasks->setTasks(parseTaskList(lists.value("upload"_L1)));
            m_downloadTasks->setTasks(parseTaskList(lists.value("download"_L1)));
            m_shareTasks->setTasks(parseTaskList(lists.value("share"_L1)));
        }
    } catch (const std::exception &error) {
        if (!self) co_return;
        Logger::error(u"[TransferProvider] 加载传输记录失败: "_s + errorText(error), kTransferProviderTag);
    }
    // Reached after success, failure and a discarded answer alike, so the loading state ends in
    // all three.
    m_isLoading = false;
    notify();
}

QList<TransferTaskModel> TransferProvider::parseTaskList(const QJsonValue &value)
{
    QList<TransferTaskModel> tasks;
    // A missing list reads as an empty one, so the caller clears the rows it was showing.
    if (!value.isArray()) return tasks;
    for (const QJsonValue &entry : value.toArray()) {
        // One bad record refuses the whole list; the throw happens before setTasks, so the old
        // rows stay.
        if (!entry.isObject()) throw ModelParseError(u"a transfer record is not an object"_s);
        tasks.append(TransferTaskModel::fromMap(entry.toObject()));
    }
    return tasks;
}

QString TransferProvider::uniqueTaskId(const QString &fileName)
{
    // Two files named a.txt queued at millisecond 5 get "upload_5_a.txt" and "upload_5_a.txt_2".
    const QString base = u"upload_%1_%2"_s.arg(now().toMSecsSinceEpoch()).arg(fileName);
    QString taskId = base;
    // Two files of one name queued within a millisecond would share an id.
    for (int suffix = 2; m_issuedTaskIds.contains(taskId) || m_uploadTasks->indexOf(taskId) >= 0; ++suffix)
        taskId = base + u'_' + QString::number(suffix);
    // The set does more than prevent repeats: runUpload reads a local file only for ids found in
    // it.
    m_issuedTaskIds.insert(taskId);
    return taskId;
}

void TransferProvider::addFilesToUploadQueue(QQuickItem *context, const QList<MFile> &files, const QString &folderName,
                                             const std::optional<QString> &targetFolderId)
{
    // Remembered so that togglePause and setMaxConcurrentUploads can run the queue without being
    // given an item. The separate flag is needed because the context may be null, for instance
    // when the page closed during a folder scan.
    m_queueContext = context;
    m_hasQueueContext = true;
    for (const MFile &file : files) {
        TransferTaskModel task;
        task.taskId = uniqueTaskId(file.fileName);
        task.type = TransferType::upload;
        task.status = TransferStatus::pending;
        // The folder is carried in the name, as in "Trips/a.jpg"; runUpload splits it again to
        // create the folder on the server.
        task.fileName = folderName.isEmpty() ? file.fileName : folderName + u'/' + file.fileName;
        task.fileSize = file.size;
        // For a file queued here, url holds the local path, and runUpload looks there first.
        task.url = file.path;
        task.parentId = targetFolderId;
        task.createdAt = toLocalTime(now());
        // Each file goes on top, so files A, B, C end up as rows C, B, A.
        m_uploadTasks->prepend(task);
    }
    notify();
    if (mounted(context)) {
        ThemeExtensions::instance().showSnackBar(context, files.size() == 1
                                                              ? u"正在上传: "_s + files.first().fileName
                                                              : u"已添加 %1 个文件到上传队列"_s.arg(files.size()));
    }
    // Comes after the notice because an upload can fail within this call and show its own error
    // bar.
    processUploadQueue(context);
}

QCoro::Task<> TransferProvider::addFolderToUploadQueue(QQuickItem *context, QString folderPath,
                                                       std::optional<QString> targetFolderId)
{
    const QPointer self(this);
    // The item may be destroyed while the folder is scanned; the guarded pointer then passes null
    // on instead of a dangling address.
    const QPointer contextGuard(context);
    const QList<MFile> files = co_await UploadFolderScan::scanInBackground(folderPath);
    if (!self) co_return;
    // cleanPath drops a trailing slash, without which "/x/Trips/" would give an empty name instead
    // of "Trips".
    const QString folderName = QFileInfo(QDir::cleanPath(folderPath)).fileName();
    addFilesToUploadQueue(contextGuard, files, folderName, targetFolderId);
}

void TransferProvider::processUploadQueue(QQuickItem *context)
{
    // An upload that fails before its first wait ends inside the loop below
    // and runs the pump again: the loop already under way takes it on.
    if (m_isPaused || m_pumping) return;
    m_pumping = true;
    // Clears the flag on all ways out of the loop; left set, it would block the queue from then
    // on.
    const auto pumped = qScopeGuard([this] { m_pumping = false; });
    // With a limit of 2, one upload running and three files pending, one is started, the count
    // reaches 2 and the loop ends. The other two wait until an upload finishes and calls this
    // again.
    while (m_currentConcurrentUploads < m_maxConcurrentUploads) {
        const int row = m_uploadTasks->firstWithStatus(TransferStatus::pending);
        if (row < 0) return;
        // Runs up to its first wait before returning: the count and the
        // status have moved by then, so the next look finds the next task.
        const QString taskId = m_uploadTasks->at(row).taskId;
        QCoro::connect(startUpload(taskId, context), this, [] {});
        // Records from the server may repeat an id: a start that moved
        // another row of that id leaves this one pending, and would for ever.
        if (row < m_uploadTasks->count() && m_uploadTasks->at(row).taskId == taskId &&
            m_uploadTasks->at(row).status == TransferStatus::pending)
            return;
    }
}

// True while the id still belongs to this attempt, its row still exists and the row is not
// cancelled. A retry fails the first test, a deletion the second.
bool TransferProvider::isCurrentRun(const QString &taskId, quint64 runId) const
{
    const auto run = m_runs.constFind(taskId);
    if (run == m_runs.cend() || run->id != runId) return false;
    const int row = m_uploadTasks->indexOf(taskId);
    return row >= 0 && m_uploadTasks->at(row).status != TransferStatus::cancelled;
}

void TransferProvider::endRun(const QString &taskId, quint64 runId)
{
    const auto run = m_runs.constFind(taskId);
    // The id is compared so that an old attempt, ending late, does not erase the entry of the
    // retry that replaced it.
    if (run != m_runs.cend() && run->id == runId) m_runs.erase(run);
}

void TransferProvider::setTaskStatus(TransferTaskListModel *list, int row, TransferStatus status)
{
    TransferTaskModel task = list->at(row);
    task.status = status;
    // Goes through replace() rather than changing the row in place, so the model handles the
    // change.
    list->replace(row, task);
}

QCoro::Task<> TransferProvider::startUpload(QString taskId, QPointer<QQuickItem> context)
{
    // Everything from here to the first wait runs inside processUploadQueue's loop, which counts
    // on the slot being taken and the row no longer being pending when the call returns.
    ++m_currentConcurrentUploads;
    // New for each attempt: if attempt 5 is retried as 6, whatever 5 still reports no longer
    // matches the entry in m_runs.
    const quint64 runId = ++m_lastRunId;
    m_runs.insert(taskId, Run{runId, std::make_shared<DownloadCancelToken>()});
    const int row = m_uploadTasks->indexOf(taskId);
    setTaskStatus(m_uploadTasks, row, TransferStatus::inProgress);
    notify();

    const UploadGuard guard{this, m_api.sessionGeneration(), taskId, runId};
    std::optional<QJsonObject> stored;
    std::optional<QString> failure;
    bool stale = false;
    try {
        stored = co_await runUpload(m_uploadTasks->at(row), guard);
    } catch (const StaleRun &) {
        stale = true;
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // Without a provider there is no counter or list left to update.
    if (!guard.provider) co_return;
    const bool sameSession = m_api.sessionGeneration() == guard.sessionGeneration;
    // Must come before endRun, since holds() needs the entry that endRun removes.
    if (!stale && guard.holds()) {
        if (failure) {
            // The error text is kept in the row; the snack bar names only the file.
            failUpload(taskId, *failure, context);
        } else if (!stored) {
            failUpload(taskId, u"上传失败"_s, context);
        } else {
            completeUpload(taskId, context, *stored);
        }
    }
    endRun(taskId, runId);
    // Given back for stale attempts too; otherwise each cancelled upload would cost a slot for
    // good.
    --m_currentConcurrentUploads;
    notify();
    // Files queued under another session are not that session's to send.
    if (sameSession) processUploadQueue(context);
}

// Steps in order: find the local file, check the name, make the folders, get the upload ticket,
// try a thumbnail, send the file. The guard is checked after the waits, so a cancelled attempt
// stops before its next request. The task is passed by value because rows can move or vanish
// during a wait.
QCoro::Task<std::optional<QJsonObject>> TransferProvider::runUpload(TransferTaskModel task, UploadGuard guard)
{
    // Only files queued here name a local source: a record the server sent
    // does not get to pick a file of this machine to send.
    const bool queuedHere = m_issuedTaskIds.contains(task.taskId);
    QString source;
    if (queuedHere && task.url && !task.url->isEmpty()) {
        source = *task.url;
    } else if (queuedHere && task.savePath && !task.savePath->isEmpty()) {
        source = *task.savePath;
    } else {
        throw TextError(u"Exception: 无法找到文件"_s);
    }
    if (!QFileInfo::exists(source)) throw TextError(u"Exception: 文件不存在: "_s + source);

    // "Trips/a.jpg" gives the folder "Trips" and the file a.jpg; a plain name gives no folders. A
    // doubled slash yields an empty part, which is refused below along with "." and "..".
    QStringList parts = task.fileName.split(u'/');
    for (const QString &part : std::as_const(parts))
        if (isUnsafeUploadName(part) || part == "."_L1 || part == ".."_L1) throw TextError(u"文件名无效"_s);
    const QString uploadName = parts.takeLast();
    // No parent and an empty one are treated alike; with no folders to make, that parent comes
    // straight back.
    const QString targetFolderId = co_await ensureFolderStructure(parts, task.parentId.value_or(QString()), guard);

    const QString fileType = getFileType(uploadName);
    const QString mimeType = MFile{.path = source, .fileName = uploadName}.mimeType();
    // The ticket is used twice more: its fileHash and the ticket itself both go into uploadFile.
    const QJsonObject ticket = co_await m_fileApi.requestFileUrl(UploadData::fromFile(source), fileType, true, mimeType,
                                                                 uploadName, targetFolderId);
    guard.check();

    // A thumbnail is optional: other file types leave it unset, and a failure is logged while the
    // upload goes on without one.
    std::optional<QString> thumbnail;
    try {
        if (fileType == "image"_L1) {
            thumbnail = co_await m_thumbnails.generateAndUploadImageThumbnail(true, source);
        } else if (fileType == "video"_L1) {
            thumbnail = co_await m_thumbnails.generateAndUploadVideoThumbnail(true, source);
        }
    } catch (const std::exception &error) {
        Logger::error(u"网盘文件生成缩略图失败: "_s + errorText(error), kTransferProviderTag);
    }
    // Also reached after a failed thumbnail, so an attempt cancelled meanwhile ends before the
    // file itself is sent.
    guard.check();

    UploadFileOptions options;
    options.parentId = targetFolderId;
    // Taken right after a check with no wait between, so the entry is still this attempt's.
    // Cancelling or retrying triggers this same token.
    options.cancelToken = m_runs.value(task.taskId).cancelToken;
    // Captures a copy of the guard and not this, so a late report after the provider has gone does
    // nothing.
    options.onSendProgress = [guard](qint64 sent, qint64 total) {
        // An unknown or zero total is skipped, which also avoids dividing by zero below.
        if (total <= 0 || !guard.holds()) return;
        // Whole-number division rounds down: 1 of 3 bytes gives 33, and 100 comes only when
        // everything is sent.
        guard.provider->updateUploadProgress(guard.taskId, sent * 100 / total);
    };
    std::optional<QJsonObject> stored =
        co_await m_fileApi.uploadFile(0, UploadData::fromFile(source), ticket.value("fileHash"_L1).toString(),
                                      uploadName, fileType, true, thumbnail, ticket, std::move(options));
    guard.check();
    co_return stored;
}

// Walks the path from the top, creating or finding one folder per step, and returns the id of the
// last. For names "a" and "b" under parent p, the cache keys are (p, "a") and (p, "a/b"), so equal
// names at different depths stay apart.
QCoro::Task<QString> TransferProvider::ensureFolderStructure(QStringList folderNames, QString parentId,
                                                             UploadGuard guard)
{
    QString currentId = parentId;
    QString key;
    for (const QString &name : std::as_const(folderNames)) {
        key = key.isEmpty() ? name : key + u'/' + name;
        const std::pair cacheKey(parentId, key);
        // Files of one folder share these steps: once the first has stored the id, later ones need
        // no request.
        if (const auto cached = m_folderIdCache.constFind(cacheKey); cached != m_folderIdCache.cend()) {
            currentId = *cached;
            continue;
        }
        std::optional<QString> folderId;
        QJsonObject body;
        body.insert(u"name"_s, name);
        body.insert(u"parentId"_s, currentId);
        try {
            const QJsonValue created =
                co_await ApiReply::post(m_api, u"cloud-drive/file/createFolder"_s, jsonBody(body), u"创建文件夹失败"_s);
            guard.check();
            const QJsonValue objectId = created.toObject().value("objectId"_L1);
            // An answer without a usable id is not an error yet; the lookup by name below gets its
            // turn.
            if (objectId.isString() && !objectId.toString().isEmpty()) folderId = objectId.toString();
        } catch (const StaleRun &) {
            // Passed on untouched, so that a cancelled attempt is not taken for a refused folder
            // and followed by a search.
            throw;
        } catch (const std::exception &error) {
            // A request can also fail after the attempt was cancelled; this check ends it before
            // anything is logged.
            guard.check();
            Logger::info(u"创建文件夹失败或已存在: "_s + name + u" - "_s + errorText(error), kTransferProviderTag);
        }
        guard.check();
        // Refused (it exists already, most often), or made without telling its id: look for it by name.
        if (!folderId) folderId = co_await findFolder(name, currentId, guard);
        // Ends the whole upload with this text as its error, rather than putting the file into the
        // wrong folder.
        if (!folderId) throw TextError(u"创建文件夹失败: "_s + name);
        // Stored only once the id is known, so a failed step is tried again by the next file.
        m_folderIdCache.insert(cacheKey, *folderId);
        currentId = *folderId;
    }
    co_return currentId;
}

QCoro::Task<std::optional<QString>> TransferProvider::findFolder(QString name, QString parentId, UploadGuard guard)
{
    try {
        // The page cap bounds the search even if the server keeps returning full pages.
        for (int page = 1; page <= kFolderLookupMaxPages; ++page) {
            QJsonObject body;
            body.insert(u"folderId"_s, parentId);
            body.insert(u"page"_s, page);
            body.insert(u"pageSize"_s, kFolderLookupPageSize);
            const QJsonValue data =
                co_await ApiReply::post(m_api, u"cloud-drive/file/list"_s, jsonBody(body), u"加载失败"_s);
            guard.check();
            const QJsonObject listing = data.toObject();
            // An answer without a list reads as empty, which counts as a short page and ends the
            // search.
            const QJsonArray entries = listing.value("list"_L1).toArray();
            for (const QJsonValue &value : entries) {
                const QJsonObject entry = value.toObject();
                const QJsonValue objectId = entry.value("objectId"_L1);
                // The name must match exactly, including case, and a file of the same name is
                // passed over.
                if (entry.value("name"_L1).toString() == name && isFolderListEntry(entry) && objectId.isString() &&
                    !objectId.toString().isEmpty())
                    co_return objectId.toString();
            }
            const std::optional<qint64> total = listTotal(listing.value("total"_L1));
            // Stops at a page that is not full or once the total is covered: were the page size 50
            // and the total 100, page 2 would be the last.
            if (entries.size() < kFolderLookupPageSize || (total && qint64(page) * kFolderLookupPageSize >= *total))
                break;
        }
    } catch (const StaleRun &) {
        throw;
    } catch (const std::exception &error) {
        guard.check();
        Logger::info(u"搜索文件夹失败: "_s + errorText(error), kTransferProviderTag);
    }
    // Not found, page limit reached and failed request all end here; the caller treats them alike.
    co_return std::nullopt;
}

QString TransferProvider::getFileType(const QString &name)
{
    static const QHash<QString, QString> kUploadFileTypes{
        {u"jpg"_s, u"image"_s},    {u"jpeg"_s, u"image"_s},    {u"png"_s, u"image"_s},    {u"gif"_s, u"image"_s},
        {u"webp"_s, u"image"_s},   {u"bmp"_s, u"image"_s},     {u"mp4"_s, u"video"_s},    {u"mov"_s, u"video"_s},
        {u"avi"_s, u"video"_s},    {u"mkv"_s, u"video"_s},     {u"wmv"_s, u"video"_s},    {u"mp3"_s, u"audio"_s},
        {u"wav"_s, u"audio"_s},    {u"ogg"_s, u"audio"_s},     {u"aac"_s, u"audio"_s},    {u"flac"_s, u"audio"_s},
        {u"m4a"_s, u"audio"_s},    {u"pdf"_s, u"document"_s},  {u"doc"_s, u"document"_s}, {u"docx"_s, u"document"_s},
        {u"xls"_s, u"document"_s}, {u"xlsx"_s, u"document"_s}, {u"ppt"_s, u"document"_s}, {u"pptx"_s, u"document"_s},
        {u"txt"_s, u"document"_s}, {u"zip"_s, u"archive"_s},   {u"rar"_s, u"archive"_s},  {u"7z"_s, u"archive"_s},
    };
    const qsizetype dot = name.lastIndexOf(u'.');
    // "report.PDF" is looked up as "pdf" and gives "document"; "a.tar.gz" is looked up as "gz",
    // which is not in the table and gives "file". A name without a dot is looked up whole.
    const QString extension = (dot < 0 ? name : name.mid(dot + 1)).toLower();
    return kUploadFileTypes.value(extension, u"file"_s);
}

void TransferProvider::updateUploadProgress(const QString &taskId, qint64 percent)
{
    const int row = m_uploadTasks->indexOf(taskId);
    if (row < 0) return;
    TransferTaskModel task = m_uploadTasks->at(row);
    // A bar moves in whole percent: a report within the same one changes nothing.
    if (task.progress == percent) return;
    task.progress = percent;
    // All bytes sent shows as completed while the server's answer is still awaited. completeUpload
    // or failUpload then sets the final status.
    if (percent >= 100) {
        task.status = TransferStatus::completed;
        task.completedAt = toLocalTime(now());
    }
    m_uploadTasks->replace(row, task);
    notify();
}

void TransferProvider::completeUpload(const QString &taskId, QQuickItem *context, const QJsonObject &record)
{
    const int row = m_uploadTasks->indexOf(taskId);
    if (row < 0) return;
    TransferTaskModel task = m_uploadTasks->at(row);
    task.status = TransferStatus::completed;
    // Set here as well, since the last progress report may have been below 100 or may not have
    // come at all.
    task.progress = 100;
    task.completedAt = toLocalTime(now());
    m_uploadTasks->replace(row, task);
    // The file is already stored by now, so an unreadable record costs only its entry among the
    // recent files and the upload stays completed.
    try {
        m_recentlyUploadedFiles.append(CloudFileModel::fromMap(record));
    } catch (const std::exception &error) {
        Logger::error(u"解析上传文件信息失败: "_s + errorText(error), kTransferProviderTag);
    }
    notify();
    if (mounted(context)) ThemeExtensions::instance().showSuccessSnackBar(context, u"上传成功: "_s + task.fileName);
}

void TransferProvider::failUpload(const QString &taskId, const QString &message, QQuickItem *context)
{
    const int row = m_uploadTasks->indexOf(taskId);
    if (row < 0) return;
    TransferTaskModel task = m_uploadTasks->at(row);
    task.status = TransferStatus::failed;
    // Progress is left where it stopped; retryTransfer resets it together with this message.
    task.errorMessage = message;
    m_uploadTasks->replace(row, task);
    notify();
    if (mounted(context)) ThemeExtensions::instance().showErrorSnackBar(context, u"上传失败: "_s + task.fileName);
}

bool TransferProvider::mounted(QQuickItem *context)
{
    if (!context || !context->window()) return false;
    const auto *route = qobject_cast<NavigatorRoute *>(qmlAttachedPropertiesObject<NavigatorRoute>(context, true));
    if (!route || !route->navigator()) return false;
    // Only the top page counts: at depth 3 that is index 2, so a page covered by another shows no
    // message. The test against 0 keeps index -1 from matching an empty navigator.
    return route->index() >= 0 && route->index() == route->navigator()->depth() - 1;
}

void TransferProvider::retryTransfer(QQuickItem *context, const TransferTaskModel &task)
{
    const bool isUpload = task.type == TransferType::upload;
    TransferTaskListModel *list = isUpload ? m_uploadTasks : m_downloadTasks;
    const int row = list->indexOf(task.taskId);
    if (row < 0) return;
    // An attempt still under way is superseded: abort it, and let it report nothing.
    const Run run = isUpload ? m_runs.take(task.taskId) : Run{};
    // Starts from the row in the list, not from the task passed in, which may be an older copy.
    TransferTaskModel reset = list->at(row);
    reset.status = TransferStatus::pending;
    reset.progress = 0;
    reset.errorMessage.reset();
    list->replace(row, reset);
    notify();
    // Comes after the row is reset and the run removed. The aborted attempt may end at once; it
    // then finds its run gone, leaves the row alone and lets the queue pick up the pending row.
    if (run.cancelToken) run.cancelToken->cancel();
    // Still needed when there was nothing to abort, as after a failed upload; if the abort has
    // already restarted the row, this finds no more to do for it.
    if (isUpload) processUploadQueue(context);
}

void TransferProvider::cancelTransfer(const QString &taskId)
{
    if (const int row = m_uploadTasks->indexOf(taskId); row >= 0) {
        setTaskStatus(m_uploadTasks, row, TransferStatus::cancelled);
        notify();
    }
    if (const int row = m_downloadTasks->indexOf(taskId); row >= 0) {
        setTaskStatus(m_downloadTasks, row, TransferStatus::cancelled);
        notify();
    }
    // Last: aborting ends the upload at once, and its end runs the pump.
    const Run run = m_runs.take(taskId);
    // A task that was never started has no run, so the token is null and marking the row was
    // enough.
    if (run.cancelToken) run.cancelToken->cancel();
}

void TransferProvider::deleteTransfer(const QString &taskId)
{
    // Searches again after each removal because ids can repeat and rows shift. An upload under way
    // is not aborted here: with its row gone its guard fails, and it ends as stale at its next
    // check.
    for (TransferTaskListModel *list : {m_uploadTasks, m_downloadTasks})
        for (int row = list->indexOf(taskId); row >= 0; row = list->indexOf(taskId))
            list->removeAt(row);
    notify();
}

void TransferProvider::togglePause()
{
    m_isPaused = !m_isPaused;
    notify();
    // Pausing only stops new starts, and uploads under way go on. Resuming must run the queue
    // itself, as no upload may be left whose end would do it.
    if (!m_isPaused && m_hasQueueContext) processUploadQueue(m_queueContext);
}

void TransferProvider::setMaxConcurrentUploads(int limit)
{
    // Lowering the limit aborts nothing: going from 4 to 2 with four running, no new upload starts
    // until three have ended. Raising it starts waiting files right below.
    m_maxConcurrentUploads = std::clamp(limit, kMinConcurrentUploads, kMaxConcurrentUploads);
    notify();
    if (m_hasQueueContext) processUploadQueue(m_queueContext);
}

QList<CloudFileModel> TransferProvider::getRecentlyUploadedFilesForFolder(const QString &folderId) const
{
    // The root folder has three spellings here: no id, an empty one and "root". Asking for any
    // text form finds files stored under all three.
    const auto isRoot = [](const std::optional<QString> &id) { return !id || id->isEmpty() || *id == "root"_L1; };
    const bool rootAsked = isRoot(folderId);
    QList<CloudFileModel> files;
    for (const CloudFileModel &file : m_recentlyUploadedFiles)
        if (file.parentId == folderId || (rootAsked && isRoot(file.parentId))) files.append(file);
    return files;
}

void TransferProvider::clearRecentlyUploadedFiles(const QStringList &objectIds)
{
    m_recentlyUploadedFiles.removeIf([&](const CloudFileModel &file) { return objectIds.contains(file.objectId); });
    notify();
}

QCoro::Task<> TransferProvider::unshareFile(QString taskId)
{
    // An id not in the share list sends no request.
    if (m_shareTasks->indexOf(taskId) < 0) co_return;
    const QPointer self(this);
    const auto generation = m_api.sessionGeneration();
    QJsonObject body;
    // For a share record the task id doubles as the file id that the server expects.
    body.insert(u"fileId"_s, taskId);
    try {
        co_await ApiReply::post(m_api, u"cloud-drive/file/cancelShare"_s, jsonBody(body), u"取消分享失败"_s);
        if (!self || m_api.sessionGeneration() != generation) co_return;
        m_shareTasks->removeAt(m_shareTasks->indexOf(taskId));
    } catch (const std::exception &error) {
        // A failure that belongs to an earlier session, or comes after the provider has gone, is
        // dropped without a log entry.
        if (!self || m_api.sessionGeneration() != generation) co_return;
        // The row stays when the server refuses, so the user can try again.
        Logger::info(u"取消分享失败: "_s + errorText(error), kTransferProviderTag);
    }
    notify();
}

void TransferProvider::load()
{
    QCoro::connect(loadTransferTasks(), this, [] {});
}

void TransferProvider::queueFolder(QQuickItem *context, const QString &folderPath, const QString &targetFolderId)
{
    // The target is always set here, even if empty; runUpload treats an empty id like a missing
    // one.
    QCoro::connect(addFolderToUploadQueue(context, folderPath, targetFolderId), this, [] {});
}

void TransferProvider::retry(QQuickItem *context, const QString &taskId)
{
    // Uploads are searched first and the search stops at the first match, so an id present in both
    // lists retries the upload.
    for (const TransferTaskListModel *list : {m_uploadTasks, m_downloadTasks})
        if (const int row = list->indexOf(taskId); row >= 0) return retryTransfer(context, list->at(row));
}

void TransferProvider::unshare(const QString &taskId)
{
    QCoro::connect(unshareFile(taskId), this, [] {});
}

QVariantList TransferProvider::recentlyUploadedFilesForFolder(const QString &folderId) const
{
    QVariantList files;
    // Wraps each file in a QVariant so that QML can read the list.
    for (const CloudFileModel &file : getRecentlyUploadedFilesForFolder(folderId))
        files.append(QVariant::fromValue(file));
    return files;
}
