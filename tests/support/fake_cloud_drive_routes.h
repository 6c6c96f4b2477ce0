#pragma once

#include "fake_request.h"
#include "fake_response.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <tuple>

class FakeBrevantServer;
class FakeFileRoutes;
class FakeHttpConnection;

// The fake server's cloud drive: a drive per user (the session the "token"
// header names; without one every path answers the envelope {code 401}),
// whose files' bytes FakeFileRoutes serves under each entry's "url". Entries
// carry the server's keys ("fileType", "sharedUrl", "sharedToken",
// "thumbnail" or "thumbnailUrl", ISO-8601 dates in UTC with "Z"); an entry at
// the root has the "parentId" "root".
//
// POST paths, answered {code 200, message "success", data}:
// - "cloud-drive/file/list" {folderId ("", "root" or none: the root), page
//   (from 1), pageSize (20 when absent)}: data {list, total}, the folder's
//   entries with the folders first, each group by name (then by id);
//   "total" as a number, as text or left out (setTotalForm).
// - "cloud-drive/storage/stats": data {totalSpace, usedSpace}, the space in
//   use being the sizes of the user's files outside the recycle bin.
// - "cloud-drive/file/createFolder" {name, parentId}: data the new folder's
//   entry (its "objectId" among it); 400 "参数错误" for a blank name, 404
//   "文件夹不存在" for an unknown parent, 409 "文件夹已存在" for a name a
//   folder of the parent has, or for any name while setFolderExists(true).
// - "cloud-drive/file/rename" {fileId, newName}: data the renamed entry.
// - "cloud-drive/file/delete" {fileId}: the entry and everything below it
//   move to the recycle bin and leave every listing.
// - "cloud-drive/file/download" {fileId}: data {url}; 400 "文件夹不能下载"
//   for a folder.
// - "cloud-drive/file/search" {keyword}: data a bare list of the entries
//   whose name holds the keyword (any letter case), ordered as a listing.
// - "cloud-drive/transfer/list" {type}: the user's transfer records as given
//   to addTransferRecord; for "all" data {upload, download, share}, for one
//   of those names only its list; 400 "参数错误" for any other type.
// - "cloud-drive/file/share" {fileId, downloadCount, expireDays, password,
//   allowPreview}: the entry gets a share link ("sharedUrl" and
//   "sharedToken"), answered as data {shareUrl}, {url} or {} (setShareReply);
//   each request's body is kept with its keys in the order sent
//   (shareRequests). 400 "文件夹不能分享" is not given: folders share too.
// - "cloud-drive/file/cancelShare" {fileId}: the share record whose "taskId"
//   is fileId leaves the share list, and the entry of that id (when there
//   is one) loses its share link; 404 "分享不存在" when there was neither
//   such a record nor a shared entry.
// - "cloud-drive/sharedFolder/list" {}: data {list}, the shared folders the
//   user owns or belongs to, each {objectId, folderId, name, members,
//   createdAt}; the folderId is a real folder of the owner's drive.
// - "cloud-drive/sharedFolder/create" {name}: a new folder at the user's root,
//   shared with the user as "admin"; 400 for a blank name.
// - "cloud-drive/sharedFolder/exit" {folderId}: the user leaves it (and an
//   owner stops seeing it); 404 "共享文件夹不存在" for a folder the user is
//   not in.
// - "cloud-drive/sharedFolder/memberAdd" {folderId, memberId, permission
//   ("read" when absent)}: 409 "成员已存在" for a member already in.
// - "cloud-drive/sharedFolder/memberRemove" {folderId, memberId}: 404
//   "成员不存在" for one not in.
// - "cloud-drive/recycleBin/list" {}: data {list}, the deleted entries in the
//   order they went, "updatedAt" being the time of deletion.
// - "cloud-drive/recycleBin/restore" {fileId}: the entry, and what went with
//   it, back under its old parent when that folder still stands, else at
//   the root.
// - "cloud-drive/recycleBin/delete" {fileId}: the entry and what went with it
//   are gone for ever.
// - "cloud-drive/recycleBin/empty" {}: the bin is emptied.
// Every body that came is kept per path (bodies).
// Unknown ids answer 404 "文件不存在", a body without the text a path needs
// 400 "参数错误".
//
// Each path can be made to fail (setFailure), wait (setDelay) or hold its
// replies until release(); requestCount() counts what arrived, held ones too.
//
// It also counts the uploads ("file/upload") in flight at the server, from
// the request's arrival to its answer going out (peakUploadsInFlight); an
// upload whose connection closes before its answer stays counted.
class FakeCloudDriveRoutes : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kListPath = "cloud-drive/file/list";
    static constexpr auto kStatsPath = "cloud-drive/storage/stats";
    static constexpr auto kCreateFolderPath = "cloud-drive/file/createFolder";
    static constexpr auto kRenamePath = "cloud-drive/file/rename";
    static constexpr auto kDeletePath = "cloud-drive/file/delete";
    static constexpr auto kDownloadPath = "cloud-drive/file/download";
    static constexpr auto kSearchPath = "cloud-drive/file/search";
    static constexpr auto kTransferListPath = "cloud-drive/transfer/list";
    static constexpr auto kCancelSharePath = "cloud-drive/file/cancelShare";
    static constexpr auto kSharePath = "cloud-drive/file/share";
    static constexpr auto kSharedListPath = "cloud-drive/sharedFolder/list";
    static constexpr auto kSharedCreatePath = "cloud-drive/sharedFolder/create";
    static constexpr auto kSharedExitPath = "cloud-drive/sharedFolder/exit";
    static constexpr auto kSharedMemberAddPath = "cloud-drive/sharedFolder/memberAdd";
    static constexpr auto kSharedMemberRemovePath = "cloud-drive/sharedFolder/memberRemove";
    static constexpr auto kBinListPath = "cloud-drive/recycleBin/list";
    static constexpr auto kBinRestorePath = "cloud-drive/recycleBin/restore";
    static constexpr auto kBinDeletePath = "cloud-drive/recycleBin/delete";
    static constexpr auto kBinEmptyPath = "cloud-drive/recycleBin/empty";
    static constexpr auto kRootId = "root";

    enum class TotalForm { number, text, absent };
    // Where the share reply puts the link.
    enum class ShareReply { shareUrl, url, neither };
    // One "cloud-drive/file/share" as it came: its body and the body's keys in the order sent.
    struct ShareRequest
    {
        QJsonObject body;
        QStringList keyOrder;
    };
    enum class Failure {
        none,
        nullData,  // HTTP 200 with the envelope {code 500, message, data null}
        httpError, // HTTP 500
    };

    // Installs the routes on `server`; the files' bytes go to `files`.
    FakeCloudDriveRoutes(FakeBrevantServer &server, FakeFileRoutes &files);
    ~FakeCloudDriveRoutes() override;

    // Entries of `userId` under `parentId` ("" is the root); each gives the
    // new entry's id. `extra` keys are written over the entry's own.
    QString addFolder(const QString &userId, const QString &name, const QString &parentId = {},
                      const QJsonObject &extra = {});
    // A file whose bytes are `bytes`; "fileType" follows the name's extension.
    QString addFile(const QString &userId, const QString &name, const QByteArray &bytes, const QString &parentId = {},
                    const QJsonObject &extra = {});
    // A file of `size` bytes of FakeFileRoutes::patternBytes, never held in memory.
    QString addPatternFile(const QString &userId, const QString &name, qint64 size, const QString &parentId = {},
                           const QJsonObject &extra = {});
    // `count` small text files "条目 001.txt", "条目 002.txt", … under `parentId`.
    QStringList addGeneratedEntries(const QString &userId, const QString &parentId, int count);
    // A file the upload routes stored under `key`, as a new entry of `userId`
    // under `folderId` ("" the root); its entry, as the upload answers it.
    QJsonObject addUploadedFile(const QString &userId, const QString &name, const QString &key, qint64 size,
                                const QString &md5, const QString &folderId,
                                const std::optional<QString> &thumbnail = std::nullopt);

    // A transfer record of `userId` in the list `kind` ("upload", "download"
    // or "share"), answered as given, after the ones before it.
    void addTransferRecord(const QString &userId, const QString &kind, const QJsonObject &record);
    QList<QJsonObject> transferRecords(const QString &userId, const QString &kind) const;

    // Uploads in flight at the server now, and the most there were at once
    // since the routes were made or resetPeakUploads().
    int uploadsInFlight() const { return m_uploadsInFlight; }
    int peakUploadsInFlight() const { return m_peakUploadsInFlight; }
    void resetPeakUploads() { m_peakUploadsInFlight = m_uploadsInFlight; }

    // The entry as held now, outside the recycle bin.
    std::optional<QJsonObject> entry(const QString &userId, const QString &objectId) const;
    // The live entries of `userId`, in the order made.
    QList<QJsonObject> entries(const QString &userId) const;
    // The entries deleted so far, in the order they went.
    QList<QJsonObject> recycleBin(const QString &userId) const;

    // A folder of `ownerId`'s drive at the root, shared with `members` as
    // given (member maps, sent as they are); the record's objectId. `extra`
    // keys are written over the record's own (a "createdAt" of another form).
    QString addSharedFolder(const QString &ownerId, const QString &name, const QList<QJsonObject> &members,
                            const QJsonObject &extra = {});
    // The shared folder record of drive folder `folderId`, as the list sends it.
    std::optional<QJsonObject> sharedFolder(const QString &folderId) const;
    // An entry of `userId` straight into the recycle bin, deleted at `deletedAt`.
    QString addRecycled(const QString &userId, const QString &name, qint64 size, const QDateTime &deletedAt,
                        bool isFolder = false, const QString &parentId = {});
    // The bodies `path` received, in order.
    QList<QJsonObject> bodies(const QString &path) const { return m_bodies.value(path); }

    // "fileType" of a name by its extension: image, video, music, audio,
    // document, archive, else file.
    static QString fileTypeOf(const QString &name);

    void setTotalSpace(qint64 bytes) { m_totalSpace = bytes; }
    void setTotalForm(TotalForm form) { m_totalForm = form; }
    void setShareReply(ShareReply form) { m_shareReply = form; }
    const QList<ShareRequest> &shareRequests() const { return m_shareRequests; }
    // The top-level keys of a JSON object's text in the order written; empty for anything else.
    static QStringList topLevelKeys(const QByteArray &jsonText);
    // Search replies answer this data (Undefined: no "data" key) in place of
    // what they found, while set; std::nullopt goes back to searching.
    void setSearchData(const std::optional<QJsonValue> &data) { m_searchData = data; }
    // Every createFolder answers 409 "文件夹已存在" while set.
    void setFolderExists(bool exists) { m_folderExists = exists; }

    void setFailure(const QString &path, Failure failure);
    // Later replies of `path` wait this long (the event loop keeps running).
    void setDelay(const QString &path, std::chrono::milliseconds delay);
    // Replies of `path` wait from now on until release(path) sends them in
    // the order they came (connections closed meanwhile are skipped).
    void hold(const QString &path);
    void release(const QString &path);
    int requestCount(const QString &path) const { return m_requestCounts.value(path); }

signals:
    // A reply of `path` went out now (held and delayed ones when they go).
    void replySent(const QString &path);

private:
    struct Drive
    {
        QList<QJsonObject> entries;
        QList<QJsonObject> recycled;
        QHash<QString, QList<QJsonObject>> transfers; // by kind
    };
    struct PathKnobs
    {
        Failure failure = Failure::none;
        std::chrono::milliseconds delay{0};
        bool held = false;
        QList<std::tuple<QPointer<FakeHttpConnection>, FakeRequest, FakeResponse>> waiting;
    };

    void handle(FakeHttpConnection *connection, const FakeRequest &request);
    FakeResponse answer(const QString &path, const FakeRequest &request);
    FakeResponse list(Drive &drive, const QJsonObject &body) const;
    FakeResponse stats(const Drive &drive) const;
    FakeResponse createFolder(const QString &userId, Drive &drive, const QJsonObject &body);
    FakeResponse rename(Drive &drive, const QJsonObject &body);
    FakeResponse remove(Drive &drive, const QJsonObject &body);
    FakeResponse download(Drive &drive, const QJsonObject &body);
    FakeResponse search(const Drive &drive, const QJsonObject &body) const;
    FakeResponse transferList(const Drive &drive, const QJsonObject &body) const;
    FakeResponse cancelShare(Drive &drive, const QJsonObject &body);
    FakeResponse share(Drive &drive, const FakeRequest &request);
    FakeResponse sharedList(const QString &userId) const;
    FakeResponse sharedCreate(const QString &userId, const QJsonObject &body);
    FakeResponse sharedExit(const QString &userId, const QJsonObject &body);
    FakeResponse sharedMemberAdd(const QJsonObject &body);
    FakeResponse sharedMemberRemove(const QJsonObject &body);
    FakeResponse binList(const Drive &drive) const;
    FakeResponse binRestore(Drive &drive, const QJsonObject &body);
    FakeResponse binDelete(Drive &drive, const QJsonObject &body);
    // The recycled entry `fileId` and those that went with it; empty when it is not in the bin.
    static QStringList recycledFamily(const Drive &drive, const QString &fileId);

    QJsonObject makeEntry(const QString &userId, const QString &name, bool isFolder, const QString &parentId,
                          qint64 size, const QJsonObject &extra);
    QString addServedFile(const QString &userId, const QString &name, qint64 size, const QString &parentId,
                          const QJsonObject &extra, const std::function<void(const QString &key)> &serve);
    static qsizetype indexOf(const Drive &drive, const QString &objectId);
    static bool isFolderId(const Drive &drive, const QString &folderId);
    static QString normalFolder(const QString &folderId);
    static QList<QJsonObject> ordered(QList<QJsonObject> entries);

    struct SharedRecord
    {
        QString objectId;
        QString ownerId;
        QString folderId;
        QString name;
        QList<QJsonObject> members;
        QJsonObject extra;
    };
    // The shared record of `folderId` that `userId` sees, or null.
    SharedRecord *visibleShared(const QString &userId, const QString &folderId);
    static qsizetype memberIndex(const SharedRecord &record, const QString &userId);

    FakeBrevantServer &m_server;
    FakeFileRoutes &m_files;
    QList<SharedRecord> m_shared;
    QHash<QString, QList<QJsonObject>> m_bodies; // by path
    QHash<QString, Drive> m_drives;              // by user id
    QHash<QString, PathKnobs> m_knobs;
    QHash<QString, int> m_requestCounts;
    qint64 m_totalSpace = 10LL * 1024 * 1024 * 1024;
    TotalForm m_totalForm = TotalForm::number;
    bool m_folderExists = false;
    std::optional<QJsonValue> m_searchData;
    ShareReply m_shareReply = ShareReply::shareUrl;
    QList<ShareRequest> m_shareRequests;
    int m_shares = 0;
    int m_made = 0;
    int m_uploadsInFlight = 0;
    int m_peakUploadsInFlight = 0;
};
