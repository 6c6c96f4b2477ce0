#pragma once

#include "core/models/cloud_file_model.h"
#include "features/cloud_drive/transfer_task_model.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <memory>
#include <optional>
#include <utility>

class ApiService;
class DownloadCancelToken;
class FileApi;
class QQuickItem;
class ThumbnailService;
class TransferTaskListModel;
struct MFile;

Q_MOC_INCLUDE("features/cloud_drive/transfer_task_list_model.h")

// The transfer state of the cloud drive: the local upload queue (at most
// maxConcurrentUploads files at a time, newest first, with pause, retry,
// cancel and delete), the server's upload, download and share records, and
// the files whose upload finished and that the open folder has not taken yet.
//
// Each page that needs one makes its own (the drive page queues into it, the
// transfer manager loads the server's records into it); two instances share
// nothing. A view context is an item of the page that queued: snack bars show
// only while that page is the top route of its navigator. Uploads that
// outlive the provider go on to their end without reporting; an upload that
// began under one session stops quietly once another has signed in.
class TransferProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TransferTaskListModel *uploadTasks READ uploadTaskList CONSTANT)
    Q_PROPERTY(TransferTaskListModel *downloadTasks READ downloadTaskList CONSTANT)
    Q_PROPERTY(TransferTaskListModel *shareTasks READ shareTaskList CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(int maxConcurrentUploads READ maxConcurrentUploads NOTIFY changed)
    Q_PROPERTY(int currentConcurrentUploads READ currentConcurrentUploads NOTIFY changed)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY changed)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY changed)
    Q_PROPERTY(int inProgressCount READ inProgressCount NOTIFY changed)
    Q_PROPERTY(int completedCount READ completedCount NOTIFY changed)
    Q_PROPERTY(int failedCount READ failedCount NOTIFY changed)

public:
    static constexpr int kDefaultMaxConcurrentUploads = 2;
    static constexpr int kMinConcurrentUploads = 1;
    static constexpr int kMaxConcurrentUploads = 10;
    // A folder that could not be created is looked for in its parent's listing, this many entries a page.
    static constexpr int kFolderLookupPageSize = 100;
    // A listing that never ends (a server answering full pages for ever) is not read past this.
    static constexpr int kFolderLookupMaxPages = 1000;

    // Over the process's REST client, uploads and thumbnails (or those set for testing).
    explicit TransferProvider(QObject *parent = nullptr);
    TransferProvider(ApiService &api, FileApi &fileApi, ThumbnailService &thumbnails, QObject *parent = nullptr);
    ~TransferProvider() override;

    // Tests: the services that providers made by QML from now on use; null
    // (all three) restores the process instances.
    static void setServicesForTesting(ApiService *api, FileApi *fileApi, ThumbnailService *thumbnails);

    TransferTaskListModel *uploadTaskList() const { return m_uploadTasks; }
    TransferTaskListModel *downloadTaskList() const { return m_downloadTasks; }
    TransferTaskListModel *shareTaskList() const { return m_shareTasks; }
    const QList<TransferTaskModel> &uploadTasks() const;
    const QList<TransferTaskModel> &downloadTasks() const;
    const QList<TransferTaskModel> &shareTasks() const;
    const QList<CloudFileModel> &recentlyUploadedFiles() const { return m_recentlyUploadedFiles; }
    bool isLoading() const { return m_isLoading; }
    int maxConcurrentUploads() const { return m_maxConcurrentUploads; }
    int currentConcurrentUploads() const { return m_currentConcurrentUploads; }
    bool isPaused() const { return m_isPaused; }
    // Counts of the upload queue by status.
    int pendingCount() const;
    int inProgressCount() const;
    int completedCount() const;
    int failedCount() const;

    // POST "cloud-drive/transfer/list" {type "all"}: the upload, download and
    // share records replace the three lists, in that order. A failure is
    // logged; lists replaced before it stay replaced.
    QCoro::Task<> loadTransferTasks();
    // Queues `files` at the front of the queue (the last one first), each
    // named "<folderName>/<its name>" when folderName is not empty, into the
    // target folder (none or "": the root), and starts what the limit allows.
    void addFilesToUploadQueue(QQuickItem *context, const QList<MFile> &files, const QString &folderName,
                               const std::optional<QString> &targetFolderId);
    // Queues every file below a local folder, off the event loop, under the folder's own name.
    QCoro::Task<> addFolderToUploadQueue(QQuickItem *context, QString folderPath,
                                         std::optional<QString> targetFolderId);
    // Back to pending, no progress, no error; an upload is started again when
    // a slot is free. A download record is only reset.
    void retryTransfer(QQuickItem *context, const TransferTaskModel &task);
    // Marks the task cancelled; a running upload is aborted and what it
    // reports afterwards is ignored.
    void cancelTransfer(const QString &taskId);
    // Forgets the task locally; a running upload ends unreported.
    void deleteTransfer(const QString &taskId);
    Q_INVOKABLE void togglePause();
    // Held to 1..10; a lower limit stops nothing that runs.
    Q_INVOKABLE void setMaxConcurrentUploads(int limit);
    // The task's progress in whole percent; at 100 or more it is completed.
    // Nothing (and no notification) for an unknown id or an unchanged percent.
    void updateUploadProgress(const QString &taskId, qint64 percent);
    // Finished uploads whose parentId is `folderId`; for the root ("" or
    // "root") also those with no parentId.
    QList<CloudFileModel> getRecentlyUploadedFilesForFolder(const QString &folderId) const;
    void clearRecentlyUploadedFiles(const QStringList &objectIds);
    // POST "cloud-drive/file/cancelShare" {fileId: taskId}; the record leaves
    // shareTasks only when the server accepts.
    QCoro::Task<> unshareFile(QString taskId);

    // Whether the page holding `context` is the top route of its navigator.
    static bool mounted(QQuickItem *context);
    // "image", "video", "audio", "document", "archive" or "file", by the
    // lower-cased text after the name's last ".".
    static QString getFileType(const QString &name);

    // For the views; each runs on without being awaited.
    Q_INVOKABLE void load();
    Q_INVOKABLE void queueFolder(QQuickItem *context, const QString &folderPath, const QString &targetFolderId);
    Q_INVOKABLE void retry(QQuickItem *context, const QString &taskId);
    Q_INVOKABLE void cancel(const QString &taskId) { cancelTransfer(taskId); }
    Q_INVOKABLE void remove(const QString &taskId) { deleteTransfer(taskId); }
    Q_INVOKABLE void unshare(const QString &taskId);
    // CloudFileModel values.
    Q_INVOKABLE QVariantList recentlyUploadedFilesForFolder(const QString &folderId) const;
    Q_INVOKABLE void clearRecentlyUploaded(const QStringList &objectIds) { clearRecentlyUploadedFiles(objectIds); }

signals:
    void changed();

private:
    // One start of one task; a task started again (after a retry) is a new run.
    struct Run
    {
        quint64 id = 0;
        std::shared_ptr<DownloadCancelToken> cancelToken;
    };
    // Thrown inside an upload once it no longer reports (the provider, the
    // session or the task moved on): it stops without a word.
    struct StaleRun
    {
    };
    struct UploadGuard;

    void notify() { emit changed(); }
    // One record per map of a list; anything but a list is none.
    static QList<TransferTaskModel> parseTaskList(const QJsonValue &value);
    QString uniqueTaskId(const QString &fileName);
    // The pump: starts the newest pending uploads while slots are free.
    void processUploadQueue(QQuickItem *context);
    QCoro::Task<> startUpload(QString taskId, QPointer<QQuickItem> context);
    // Steps 2 to 8 of one upload: the stored file's record, or none.
    QCoro::Task<std::optional<QJsonObject>> runUpload(TransferTaskModel task, UploadGuard guard);
    // The remote folder chain below `parentId`; its last folder's id.
    QCoro::Task<QString> ensureFolderStructure(QStringList folderNames, QString parentId, UploadGuard guard);
    // The id of the folder `name` among the entries of `parentId`, every page read; none when absent.
    QCoro::Task<std::optional<QString>> findFolder(QString name, QString parentId, UploadGuard guard);
    bool isCurrentRun(const QString &taskId, quint64 runId) const;
    void completeUpload(const QString &taskId, QQuickItem *context, const QJsonObject &record);
    void failUpload(const QString &taskId, const QString &message, QQuickItem *context);
    void setTaskStatus(TransferTaskListModel *list, int row, TransferStatus status);
    // Ends the run: it no longer holds the task.
    void endRun(const QString &taskId, quint64 runId);

    ApiService &m_api;
    FileApi &m_fileApi;
    ThumbnailService &m_thumbnails;

    TransferTaskListModel *m_uploadTasks;
    TransferTaskListModel *m_downloadTasks;
    TransferTaskListModel *m_shareTasks;
    QList<CloudFileModel> m_recentlyUploadedFiles;
    bool m_isLoading = false;
    QPointer<QQuickItem> m_queueContext;
    bool m_hasQueueContext = false;
    int m_maxConcurrentUploads = kDefaultMaxConcurrentUploads;
    int m_currentConcurrentUploads = 0;
    bool m_isPaused = false;
    // Remote folder ids by (target folder id, folder path below it).
    QHash<std::pair<QString, QString>, QString> m_folderIdCache;

    QHash<QString, Run> m_runs; // by task id, while it runs
    quint64 m_lastRunId = 0;
    bool m_pumping = false;
    // Task ids given out here: never reused, so a late report finds no stranger.
    QSet<QString> m_issuedTaskIds;
};
