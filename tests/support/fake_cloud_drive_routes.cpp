/*
 * Plays a cloud drive in memory: each user has live entries, a recycle bin and transfer records,
 * while shared folders sit in one list across users. A request under the prefix goes through
 * handle, which records it, takes a scripted failure or the result of answer, and then sends,
 * delays or holds the reply. The method answer checks the session and passes the user's drive to
 * the method for the path. Tests fill the same drives through the add methods, so later requests
 * work on what they added. The content of files is left to the file routes; an entry only carries
 * the key.
 */
#include "fake_cloud_drive_routes.h"

#include "core/models/iso_date_time.h"
#include "core/utils/clock.h"
#include "fake_brevant_server.h"
#include "fake_file_routes.h"
#include "fake_http_connection.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
constexpr char kCloudDrivePrefix[] = "cloud-drive/";
// Lies outside the prefix above, so requests to this path are only counted here, not answered.
constexpr char kDriveUploadPath[] = "file/upload";

QString driveNow()
{
    return IsoDateTime::fromDateTime(now()).toString();
}

// An undefined `data` means that none was given, which is not the same as the explicit null that
// handle passes for Failure::nullData.
FakeResponse driveReply(int code, const QString &message, const QJsonValue &data = QJsonValue::Undefined)
{
    return FakeResponse::envelope(code, message, data);
}

FakeResponse driveBadRequest()
{
    return driveReply(400, u"参数错误"_s);
}

FakeResponse driveUnknownEntry()
{
    return driveReply(404, u"文件不存在"_s);
}

// A missing or non-boolean "isFolder" reads as false, so such an entry counts as a file.
bool isDriveFolder(const QJsonObject &entry)
{
    return entry.value("isFolder"_L1).toBool();
}
} // namespace

// The server becomes the QObject parent and deletes this object with itself, which is why the
// prefix handler can capture a bare `this`. `files` is kept by reference and has to outlive every
// call that adds content.
FakeCloudDriveRoutes::FakeCloudDriveRoutes(FakeBrevantServer &server, FakeFileRoutes &files)
    : QObject(&server)
    , m_server(server)
    , m_files(files)
{
    server.onPrefix(
        QString::fromLatin1(kCloudDrivePrefix),
        [this](FakeHttpConnection *connection, const FakeRequest &request) { handle(connection, request); });
    // An upload is in flight from its arrival until its reply. The count goes up before the
    // comparison, so the new upload is included: two that arrive before either is answered make
    // the peak 2, and the replies then lower the count but not the peak.
    connect(&server, &FakeBrevantServer::requestReceived, this, [this](const FakeRequest &request) {
        if (request.apiPath() != QLatin1StringView(kDriveUploadPath)) return;
        m_peakUploadsInFlight = std::max(m_peakUploadsInFlight, ++m_uploadsInFlight);
    });
    // Each upload that was counted on arrival needs exactly one reply signal, or the count drifts.
    connect(&server, &FakeBrevantServer::replied, this, [this](const FakeRequest &request) {
        if (request.apiPath() == QLatin1StringView(kDriveUploadPath)) --m_uploadsInFlight;
    });
}

FakeCloudDriveRoutes::~FakeCloudDriveRoutes() = default;

// Only the last suffix counts, in lower case: "a.tar.gz" is looked up as "gz" and gives "archive",
// "Photo.JPG" gives "image". A name with no suffix, or one the table lacks, gives "file".
QString FakeCloudDriveRoutes::fileTypeOf(const QString &name)
{
    static const QHash<QString, QString> kTypes{
        {u"png"_s, u"image"_s},     {u"jpg"_s, u"image"_s},    {u"jpeg"_s, u"image"_s},    {u"gif"_s, u"image"_s},
        {u"webp"_s, u"image"_s},    {u"bmp"_s, u"image"_s},    {u"mp4"_s, u"video"_s},     {u"mov"_s, u"video"_s},
        {u"mkv"_s, u"video"_s},     {u"avi"_s, u"video"_s},    {u"webm"_s, u"video"_s},    {u"mp3"_s, u"music"_s},
        {u"flac"_s, u"music"_s},    {u"ogg"_s, u"music"_s},    {u"m4a"_s, u"audio"_s},     {u"wav"_s, u"audio"_s},
        {u"aac"_s, u"audio"_s},     {u"amr"_s, u"audio"_s},    {u"pdf"_s, u"document"_s},  {u"doc"_s, u"document"_s},
        {u"docx"_s, u"document"_s}, {u"xls"_s, u"document"_s}, {u"xlsx"_s, u"document"_s}, {u"ppt"_s, u"document"_s},
        {u"pptx"_s, u"document"_s}, {u"txt"_s, u"document"_s}, {u"md"_s, u"document"_s},   {u"zip"_s, u"archive"_s},
        {u"rar"_s, u"archive"_s},   {u"7z"_s, u"archive"_s},   {u"tar"_s, u"archive"_s},   {u"gz"_s, u"archive"_s},
    };
    return kTypes.value(QFileInfo(name).suffix().toLower(), u"file"_s);
}

// Builds an entry without storing it; the caller appends it to the live entries or to the bin. One
// counter numbers the entries of all users, so two drives do not get the same generated id.
QJsonObject FakeCloudDriveRoutes::makeEntry(const QString &userId, const QString &name, bool isFolder,
                                            const QString &parentId, qint64 size, const QJsonObject &extra)
{
    const QString time = driveNow();
    QJsonObject entry{{u"objectId"_s, u"cf-%1"_s.arg(++m_made)},
                      {u"name"_s, name},
                      {u"fileType"_s, isFolder ? u"folder"_s : fileTypeOf(name)},
                      {u"isFolder"_s, isFolder},
                      {u"parentId"_s, normalFolder(parentId)},
                      {u"url"_s, QString()},
                      {u"fileSize"_s, size},
                      {u"createdAt"_s, time},
                      {u"updatedAt"_s, time},
                      {u"userId"_s, userId},
                      {u"isStarred"_s, false},
                      {u"sharedUrl"_s, QString()},
                      {u"sharedToken"_s, QString()},
                      {u"encrypted"_s, false},
                      {u"allowPreview"_s, true},
                      {u"tagIds"_s, QJsonArray()},
                      {u"downloadCount"_s, 0}};
    // Comes last so that `extra` wins over every default, even "objectId" and "parentId". Callers
    // therefore read the id back from the entry instead of working it out.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        entry.insert(it.key(), it.value());
    return entry;
}

// Unlike createFolder, this checks neither the name nor the parent, so a test can set up
// duplicates or a folder below an id that does not exist.
QString FakeCloudDriveRoutes::addFolder(const QString &userId, const QString &name, const QString &parentId,
                                        const QJsonObject &extra)
{
    const QJsonObject folder = makeEntry(userId, name, true, parentId, 0, extra);
    m_drives[userId].entries.append(folder);
    return folder.value("objectId"_L1).toString();
}

// The common part of addFile and addPatternFile, which differ only in how `serve` registers the
// content. `serve` runs before this method returns, so addFile can let its callback hold `bytes`
// by reference.
QString FakeCloudDriveRoutes::addServedFile(const QString &userId, const QString &name, qint64 size,
                                            const QString &parentId, const QJsonObject &extra,
                                            const std::function<void(const QString &key)> &serve)
{
    QJsonObject file = makeEntry(userId, name, false, parentId, size, extra);
    const QString objectId = file.value("objectId"_L1).toString();
    const QString suffix = QFileInfo(name).suffix().toLower();
    // For user "u1", entry "cf-3" and the name "Plan.PDF" the key is "cloud/u1/cf-3.pdf"; for a
    // name without a suffix it ends after the id.
    const QString key = u"cloud/%1/%2%3"_s.arg(userId, objectId, suffix.isEmpty() ? QString() : u'.' + suffix);
    // A "url" given in `extra` is kept, and the content is then served under that url instead of
    // the generated key. Reading it back from the entry on the next line covers both cases.
    if (!extra.contains("url"_L1)) file.insert(u"url"_s, key);
    serve(file.value("url"_L1).toString());
    m_drives[userId].entries.append(file);
    return objectId;
}

QString FakeCloudDriveRoutes::addFile(const QString &userId, const QString &name, const QByteArray &bytes,
                                      const QString &parentId, const QJsonObject &extra)
{
    return addServedFile(userId, name, bytes.size(), parentId, extra,
                         [this, &bytes](const QString &key) { m_files.addFile(key, bytes); });
}

QString FakeCloudDriveRoutes::addPatternFile(const QString &userId, const QString &name, qint64 size,
                                             const QString &parentId, const QJsonObject &extra)
{
    return addServedFile(userId, name, size, parentId, extra,
                         [this, size](const QString &key) { m_files.addPatternFile(key, size); });
}

// Numbers are padded to three digits so that sorting by name keeps the order of creation: "条目
// 002.txt" comes before "条目 010.txt". This holds up to 999, since "1000" sorts before "101" as
// text. The sizes differ as well, starting at 513 bytes. A count of zero or less gives an empty
// list.
QStringList FakeCloudDriveRoutes::addGeneratedEntries(const QString &userId, const QString &parentId, int count)
{
    QStringList ids;
    for (int i = 1; i <= count; ++i)
        ids.append(addPatternFile(userId, u"条目 %1.txt"_s.arg(i, 3, 10, QChar(u'0')), 512 + i, parentId));
    return ids;
}

// Adds only the entry: nothing is registered with the file routes for `key`, and the size and hash
// are stored as given, without being checked against any content.
QJsonObject FakeCloudDriveRoutes::addUploadedFile(const QString &userId, const QString &name, const QString &key,
                                                  qint64 size, const QString &md5, const QString &folderId,
                                                  const std::optional<QString> &thumbnail)
{
    QJsonObject extra{{u"url"_s, key}, {u"fileHash"_s, md5}};
    // Without a thumbnail the key is left out altogether, instead of being present with an empty
    // text.
    if (thumbnail) extra.insert(u"thumbnail"_s, *thumbnail);
    const QJsonObject file = makeEntry(userId, name, false, folderId, size, extra);
    m_drives[userId].entries.append(file);
    return file;
}

void FakeCloudDriveRoutes::addTransferRecord(const QString &userId, const QString &kind, const QJsonObject &record)
{
    m_drives[userId].transfers[kind].append(record);
}

// Reading with value() gives empty results for an unknown user or kind and does not create a drive
// for them, as operator[] would.
QList<QJsonObject> FakeCloudDriveRoutes::transferRecords(const QString &userId, const QString &kind) const
{
    return m_drives.value(userId).transfers.value(kind);
}

// Searches the live entries only, so an entry that remove has moved to the bin gives nullopt, just
// like an unknown user or id. The result is a copy; changing it leaves the drive as it is.
std::optional<QJsonObject> FakeCloudDriveRoutes::entry(const QString &userId, const QString &objectId) const
{
    const auto drive = m_drives.constFind(userId);
    if (drive == m_drives.cend()) return std::nullopt;
    const qsizetype index = indexOf(*drive, objectId);
    if (index < 0) return std::nullopt;
    return drive->entries.at(index);
}

QList<QJsonObject> FakeCloudDriveRoutes::entries(const QString &userId) const
{
    return m_drives.value(userId).entries;
}

QList<QJsonObject> FakeCloudDriveRoutes::recycleBin(const QString &userId) const
{
    return m_drives.value(userId).recycled;
}

// The settings are looked up by what request.apiPath() returns, so `path` has to be spelled
// exactly that way. Failure, delay and hold of a path are independent settings and can be
// combined.
void FakeCloudDriveRoutes::setFailure(const QString &path, Failure failure)
{
    m_knobs[path].failure = failure;
}

void FakeCloudDriveRoutes::setDelay(const QString &path, std::chrono::milliseconds delay)
{
    m_knobs[path].delay = delay;
}

void FakeCloudDriveRoutes::hold(const QString &path)
{
    m_knobs[path].held = true;
}

void FakeCloudDriveRoutes::release(const QString &path)
{
    PathKnobs &knobs = m_knobs[path];
    // The flag is cleared and the queue taken out before anything is sent. A slot on replySent can
    // then hold the path again: new requests go into a fresh queue, and this loop carries on with
    // its own list.
    knobs.held = false;
    const auto waiting = std::exchange(knobs.waiting, {});
    for (const auto &[connection, request, response] : waiting) {
        // The stored QPointer turns null when the client disconnects while waiting. Its reply is
        // dropped, and replySent is not emitted for it.
        if (!connection) continue;
        m_server.send(connection, request, response);
        emit replySent(path);
    }
}

void FakeCloudDriveRoutes::handle(FakeHttpConnection *connection, const FakeRequest &request)
{
    const QString path = request.apiPath();
    // Counting and recording come before the reply is chosen, so requests that fail, wait or are
    // refused for lack of a session are recorded too. A body that is no JSON object is recorded as
    // an empty one.
    ++m_requestCounts[path];
    m_bodies[path].append(request.json().toObject());
    PathKnobs &knobs = m_knobs[path];
    FakeResponse response;
    // A scripted failure skips answer, so the session is not checked and the drive stays
    // unchanged. With nullData the 500 is only the code in the envelope, while httpError makes it
    // the status of the response as well.
    if (knobs.failure == Failure::nullData) {
        response = driveReply(500, u"服务器内部错误"_s, QJsonValue::Null);
    } else if (knobs.failure == Failure::httpError) {
        response = FakeResponse::json(QJsonObject{{u"code"_s, 500}, {u"message"_s, u"服务器内部错误"_s}}, 500);
    } else {
        response = answer(path, request);
    }
    // The response has been worked out by now, so a held or delayed reply shows the drive as it
    // was when the request arrived, and a change has taken effect before the client hears of it.
    // Holding goes before the delay: release sends at once, whatever delay is set.
    if (knobs.held) {
        knobs.waiting.append({QPointer(connection), request, response});
        return;
    }
    if (knobs.delay <= std::chrono::milliseconds::zero()) {
        m_server.send(connection, request, response);
        emit replySent(path);
        return;
    }
    // The connection is the timer's context: a connection gone meanwhile gets nothing.
    QTimer::singleShot(knobs.delay, connection, [this, connection, request, response, path] {
        m_server.send(connection, request, response);
        emit replySent(path);
    });
}

FakeResponse FakeCloudDriveRoutes::answer(const QString &path, const FakeRequest &request)
{
    const QString token = request.header("token");
    // A missing token and an unknown one end alike in code 401. This comes before the method and
    // the path are looked at, so without a session even an unknown path gets 401 instead of 404.
    const std::optional<FakeSession> session = token.isEmpty() ? std::nullopt : m_server.session(token);
    if (!session) return driveReply(401, u"登录已过期"_s);
    if (request.method != "POST"_L1) return FakeResponse::json(QJsonObject{{u"code"_s, 404}}, 404);
    // The first request of a user creates their empty drive. The methods below get a reference to
    // the stored drive, so what they change is there for the next request.
    Drive &drive = m_drives[session->userId];
    const QJsonObject body = request.json().toObject();
    if (path == QLatin1StringView(kListPath)) return list(drive, body);
    if (path == QLatin1StringView(kStatsPath)) return stats(drive);
    if (path == QLatin1StringView(kCreateFolderPath)) return createFolder(session->userId, drive, body);
    if (path == QLatin1StringView(kRenamePath)) return rename(drive, body);
    if (path == QLatin1StringView(kDeletePath)) return remove(drive, body);
    if (path == QLatin1StringView(kDownloadPath)) return download(drive, body);
    if (path == QLatin1StringView(kSearchPath)) return search(drive, body);
    if (path == QLatin1StringView(kTransferListPath)) return transferList(drive, body);
    if (path == QLatin1StringView(kCancelSharePath)) return cancelShare(drive, body);
    if (path == QLatin1StringView(kSharePath)) return share(drive, request);
    if (path == QLatin1StringView(kSharedListPath)) return sharedList(session->userId);
    if (path == QLatin1StringView(kSharedCreatePath)) return sharedCreate(session->userId, body);
    if (path == QLatin1StringView(kSharedExitPath)) return sharedExit(session->userId, body);
    if (path == QLatin1StringView(kSharedMemberAddPath)) return sharedMemberAdd(body);
    if (path == QLatin1StringView(kSharedMemberRemovePath)) return sharedMemberRemove(body);
    if (path == QLatin1StringView(kBinListPath)) return binList(drive);
    if (path == QLatin1StringView(kBinRestorePath)) return binRestore(drive, body);
    if (path == QLatin1StringView(kBinDeletePath)) return binDelete(drive, body);
    if (path == QLatin1StringView(kBinEmptyPath)) {
        drive.recycled.clear();
        return driveReply(200, u"success"_s);
    }
    return FakeResponse::json(QJsonObject{{u"code"_s, 404}, {u"message"_s, u"No handler for "_s + path}}, 404);
}

FakeResponse FakeCloudDriveRoutes::list(Drive &drive, const QJsonObject &body) const
{
    const QString folder = normalFolder(body.value("folderId"_L1).toString());
    // Pages count from 1. Zero and negative values are raised to 1, and a missing or non-numeric
    // value falls back to page 1 or a size of 20.
    const int page = std::max(1, body.value("page"_L1).toInt(1));
    const int pageSize = std::max(1, body.value("pageSize"_L1).toInt(20));
    QList<QJsonObject> inFolder;
    for (const QJsonObject &entry : std::as_const(drive.entries))
        if (normalFolder(entry.value("parentId"_L1).toString()) == folder) inFolder.append(entry);
    inFolder = ordered(std::move(inFolder));
    QJsonArray pageItems;
    // With 45 entries and a page size of 20, page 3 starts at index 40 and holds 5 entries, while
    // page 4 starts at 60 and is empty. The cast comes before the multiplication so that large
    // page numbers are not multiplied as int.
    for (qsizetype i = qsizetype(page - 1) * pageSize; i < inFolder.size() && pageItems.size() < pageSize; ++i)
        pageItems.append(inFolder.at(i));
    QJsonObject data{{u"list"_s, pageItems}};
    // The total covers the whole folder, not just this page. When m_totalForm is neither of the
    // two forms, the reply has no "total" at all.
    if (m_totalForm == TotalForm::number) data.insert(u"total"_s, inFolder.size());
    if (m_totalForm == TotalForm::text) data.insert(u"total"_s, QString::number(inFolder.size()));
    return driveReply(200, u"success"_s, data);
}

FakeResponse FakeCloudDriveRoutes::stats(const Drive &drive) const
{
    // Only live entries are summed, so deleting a file lowers the used space at once and restoring
    // it raises it again.
    qint64 used = 0;
    for (const QJsonObject &entry : drive.entries)
        used += entry.value("fileSize"_L1).toInteger();
    return driveReply(200, u"success"_s, QJsonObject{{u"totalSpace"_s, m_totalSpace}, {u"usedSpace"_s, used}});
}

FakeResponse FakeCloudDriveRoutes::createFolder(const QString &userId, Drive &drive, const QJsonObject &body)
{
    const QString name = body.value("name"_L1).toString().trimmed();
    const QString parent = normalFolder(body.value("parentId"_L1).toString());
    if (name.isEmpty()) return driveBadRequest();
    // The root has no entry of its own, so isFolderId would refuse it; it has to be let through
    // before that check. The id of a file is refused like an unknown one.
    if (parent != QLatin1StringView(kRootId) && !isFolderId(drive, parent)) return driveReply(404, u"文件夹不存在"_s);
    // Starting from m_folderExists lets a test force the 409 for any valid request. Otherwise only
    // a folder with exactly the same name under the same parent clashes; a file of that name does
    // not.
    bool exists = m_folderExists;
    for (const QJsonObject &entry : std::as_const(drive.entries))
        exists = exists || (isDriveFolder(entry) && entry.value("name"_L1).toString() == name &&
                            normalFolder(entry.value("parentId"_L1).toString()) == parent);
    if (exists) return driveReply(409, u"文件夹已存在"_s);
    const QJsonObject folder = makeEntry(userId, name, true, parent, 0, {});
    drive.entries.append(folder);
    return driveReply(200, u"success"_s, folder);
}

FakeResponse FakeCloudDriveRoutes::rename(Drive &drive, const QJsonObject &body)
{
    const QString newName = body.value("newName"_L1).toString().trimmed();
    if (newName.isEmpty()) return driveBadRequest();
    const qsizetype index = indexOf(drive, body.value("fileId"_L1).toString());
    if (index < 0) return driveUnknownEntry();
    // A reference, so the inserts change the stored entry. Only the name and "updatedAt" change:
    // the "url" stays, and the content is still found under the key it was registered with.
    QJsonObject &entry = drive.entries[index];
    entry.insert(u"name"_s, newName);
    entry.insert(u"updatedAt"_s, driveNow());
    return driveReply(200, u"success"_s, entry);
}

FakeResponse FakeCloudDriveRoutes::remove(Drive &drive, const QJsonObject &body)
{
    const QString fileId = body.value("fileId"_L1).toString();
    if (indexOf(drive, fileId) < 0) return driveUnknownEntry();
    // The entry, then whatever lies below the folders that go with it.
    QStringList gone{fileId};
    // The list grows while it is walked, hence the index instead of iterators. If folder A holds
    // folder B and c.txt, and B holds d.txt, it grows from A to A, B, c.txt, d.txt, so a folder
    // always precedes its contents.
    for (qsizetype next = 0; next < gone.size(); ++next)
        for (const QJsonObject &entry : std::as_const(drive.entries))
            if (entry.value("parentId"_L1).toString() == gone.at(next))
                gone.append(entry.value("objectId"_L1).toString());
    const QString time = driveNow();
    for (const QString &id : std::as_const(gone)) {
        // The position is looked up anew for each id because every takeAt shifts the entries
        // behind it. "parentId" stays on the entry in the bin: recycledFamily and binRestore need
        // it to put the tree together again.
        QJsonObject entry = drive.entries.takeAt(indexOf(drive, id));
        entry.insert(u"deletedAt"_s, time);
        entry.insert(u"updatedAt"_s, time);
        drive.recycled.append(entry);
    }
    return driveReply(200, u"success"_s);
}

FakeResponse FakeCloudDriveRoutes::download(Drive &drive, const QJsonObject &body)
{
    const qsizetype index = indexOf(drive, body.value("fileId"_L1).toString());
    if (index < 0) return driveUnknownEntry();
    QJsonObject &entry = drive.entries[index];
    if (isDriveFolder(entry)) return driveReply(400, u"文件夹不能下载"_s);
    // Counts the url being handed out, whether or not the client then fetches the content.
    entry.insert(u"downloadCount"_s, entry.value("downloadCount"_L1).toInteger() + 1);
    return driveReply(200, u"success"_s, QJsonObject{{u"url"_s, entry.value("url"_L1)}});
}

FakeResponse FakeCloudDriveRoutes::search(const Drive &drive, const QJsonObject &body) const
{
    const QJsonValue keyword = body.value("keyword"_L1);
    if (!keyword.isString()) return driveBadRequest();
    // A scripted result replaces the search but not the check above, so a request without a text
    // keyword still gets 400.
    if (m_searchData) return driveReply(200, u"success"_s, *m_searchData);
    QList<QJsonObject> found;
    // Every string contains the empty string, so without this check an empty keyword would find
    // the whole drive; it is answered with an empty list instead. Otherwise the search covers all
    // folders and ignores case.
    if (!keyword.toString().isEmpty()) {
        for (const QJsonObject &entry : drive.entries)
            if (entry.value("name"_L1).toString().contains(keyword.toString(), Qt::CaseInsensitive))
                found.append(entry);
    }
    QJsonArray list;
    for (const QJsonObject &entry : ordered(std::move(found)))
        list.append(entry);
    // Here `data` is the array itself, whereas list and binList wrap theirs in an object under
    // "list".
    return driveReply(200, u"success"_s, list);
}

FakeResponse FakeCloudDriveRoutes::transferList(const Drive &drive, const QJsonObject &body) const
{
    const auto records = [&drive](const QString &kind) {
        QJsonArray list;
        for (const QJsonObject &record : drive.transfers.value(kind))
            list.append(record);
        return list;
    };
    const QString type = body.value("type"_L1).toString();
    // "all" answers all three keys, with empty arrays for kinds that have no records. A single
    // type answers only its own key, and any other value gets 400.
    if (type == "all"_L1) {
        return driveReply(200, u"success"_s,
                          QJsonObject{{u"upload"_s, records(u"upload"_s)},
                                      {u"download"_s, records(u"download"_s)},
                                      {u"share"_s, records(u"share"_s)}});
    }
    if (type == "upload"_L1 || type == "download"_L1 || type == "share"_L1)
        return driveReply(200, u"success"_s, QJsonObject{{type, records(type)}});
    return driveBadRequest();
}

FakeResponse FakeCloudDriveRoutes::cancelShare(Drive &drive, const QJsonObject &body)
{
    const QString fileId = body.value("fileId"_L1).toString();
    if (fileId.isEmpty()) return driveBadRequest();
    QList<QJsonObject> &shares = drive.transfers[u"share"_s];
    // A share can show in two places: a transfer record whose "taskId" is the file id, and the
    // "sharedUrl" of the entry. Either is enough to cancel it, so the record of a file deleted
    // since can still be cancelled. Cancelling the same share twice gets 404 the second time.
    const auto removed = shares.removeIf(
        [&fileId](const QJsonObject &record) { return record.value("taskId"_L1).toString() == fileId; });
    const qsizetype index = indexOf(drive, fileId);
    const bool shared = index >= 0 && !drive.entries.at(index).value("sharedUrl"_L1).toString().isEmpty();
    if (removed == 0 && !shared) return driveReply(404, u"分享不存在"_s);
    if (index >= 0) {
        drive.entries[index].insert(u"sharedUrl"_s, QString());
        drive.entries[index].insert(u"sharedToken"_s, QString());
    }
    return driveReply(200, u"success"_s);
}

FakeResponse FakeCloudDriveRoutes::share(Drive &drive, const FakeRequest &request)
{
    // The keys are taken from the text, decrypted when the request was encrypted, because their
    // order is lost once it is parsed into a QJsonObject.
    const QByteArray text = request.decryptedBody.value_or(request.body);
    const QJsonObject body = request.json().toObject();
    // Recorded before the file is looked up, so a share request for an unknown file is recorded as
    // well.
    m_shareRequests.append({body, topLevelKeys(text)});
    const qsizetype index = indexOf(drive, body.value("fileId"_L1).toString());
    if (index < 0) return driveUnknownEntry();
    // Each share request takes a new number, so sharing a file again replaces its earlier link and
    // token.
    const QString token = u"share-%1"_s.arg(++m_shares);
    const QString link = m_server.url(u"s/"_s + token).toString();
    drive.entries[index].insert(u"sharedUrl"_s, link);
    drive.entries[index].insert(u"sharedToken"_s, token);
    // The link is already stored on the entry; this setting only decides under which key the
    // client gets it. With `neither`, the share succeeds but the reply carries no link.
    switch (m_shareReply) {
    case ShareReply::shareUrl:
        return driveReply(200, u"success"_s, QJsonObject{{u"shareUrl"_s, link}});
    case ShareReply::url:
        return driveReply(200, u"success"_s, QJsonObject{{u"url"_s, link}});
    case ShareReply::neither:
        break;
    }
    return driveReply(200, u"success"_s, QJsonObject{});
}

QString FakeCloudDriveRoutes::addSharedFolder(const QString &ownerId, const QString &name,
                                              const QList<QJsonObject> &members, const QJsonObject &extra)
{
    const QString folderId = addFolder(ownerId, name);
    // A shared folder has two ids: the returned "sf-" id of the record, and `folderId`, the id of
    // the ordinary folder in the owner's drive, by which requests name it. The number comes from
    // the length of the list, so it stays unique only while records are not taken out; sharedExit
    // leaves them in.
    m_shared.append({u"sf-%1"_s.arg(m_shared.size() + 1), ownerId, folderId, name, members, extra});
    return m_shared.constLast().objectId;
}

std::optional<QJsonObject> FakeCloudDriveRoutes::sharedFolder(const QString &folderId) const
{
    for (const SharedRecord &record : m_shared) {
        if (record.folderId != folderId) continue;
        QJsonArray members;
        for (const QJsonObject &member : record.members)
            members.append(member);
        QJsonObject map{{u"objectId"_s, record.objectId},
                        {u"folderId"_s, record.folderId},
                        {u"name"_s, record.name},
                        {u"members"_s, members},
                        {u"createdAt"_s, driveNow()}};
        // The creation time comes from the folder in the owner's drive. The current time set above
        // remains only when that entry is not found, for example after the folder was deleted.
        if (const auto folder = entry(record.ownerId, folderId))
            map.insert(u"createdAt"_s, folder->value("createdAt"_L1));
        for (auto it = record.extra.begin(); it != record.extra.end(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    return std::nullopt;
}

QString FakeCloudDriveRoutes::addRecycled(const QString &userId, const QString &name, qint64 size,
                                          const QDateTime &deletedAt, bool isFolder, const QString &parentId)
{
    const QString time = IsoDateTime::fromDateTime(deletedAt).toString();
    // Goes straight to the bin without having been live. Both times are set to `deletedAt`, as
    // remove does, so a test can choose how long ago the deletion was.
    QJsonObject entry = makeEntry(userId, name, isFolder, parentId, size, {});
    entry.insert(u"deletedAt"_s, time);
    entry.insert(u"updatedAt"_s, time);
    m_drives[userId].recycled.append(entry);
    return entry.value("objectId"_L1).toString();
}

qsizetype FakeCloudDriveRoutes::memberIndex(const SharedRecord &record, const QString &userId)
{
    for (qsizetype i = 0; i < record.members.size(); ++i)
        if (record.members.at(i).value("userId"_L1).toString() == userId) return i;
    return -1;
}

// An unknown folder and one the user has no part in both give nullptr, so the caller answers them
// alike. The pointer leads into m_shared and is good only until a record is added.
FakeCloudDriveRoutes::SharedRecord *FakeCloudDriveRoutes::visibleShared(const QString &userId, const QString &folderId)
{
    for (SharedRecord &record : m_shared)
        if (record.folderId == folderId && (record.ownerId == userId || memberIndex(record, userId) >= 0))
            return &record;
    return nullptr;
}

FakeResponse FakeCloudDriveRoutes::sharedList(const QString &userId) const
{
    QJsonArray list;
    // The result can be dereferenced because the id comes from a record of m_shared, so
    // sharedFolder is bound to find one.
    for (const SharedRecord &record : m_shared)
        if (record.ownerId == userId || memberIndex(record, userId) >= 0) list.append(*sharedFolder(record.folderId));
    return driveReply(200, u"success"_s, QJsonObject{{u"list"_s, list}});
}

FakeResponse FakeCloudDriveRoutes::sharedCreate(const QString &userId, const QJsonObject &body)
{
    const QString name = body.value("name"_L1).toString().trimmed();
    if (name.isEmpty()) return driveBadRequest();
    // The creator is entered twice, as the owner of the record and as its first member with
    // "admin" permission; sharedExit has to undo both.
    const QJsonObject owner{
        {u"userId"_s, userId}, {u"userName"_s, userId}, {u"permission"_s, u"admin"_s}, {u"joinedAt"_s, driveNow()}};
    addSharedFolder(userId, name, {owner});
    return driveReply(200, u"success"_s, *sharedFolder(m_shared.constLast().folderId));
}

FakeResponse FakeCloudDriveRoutes::sharedExit(const QString &userId, const QJsonObject &body)
{
    SharedRecord *record = visibleShared(userId, body.value("folderId"_L1).toString());
    if (!record) return driveReply(404, u"共享文件夹不存在"_s);
    // visibleShared accepts an owner or a member, so both ties have to go or the folder would
    // still be listed for the user. The record itself stays for the remaining members.
    if (const qsizetype index = memberIndex(*record, userId); index >= 0) record->members.removeAt(index);
    if (record->ownerId == userId) record->ownerId.clear();
    return driveReply(200, u"success"_s);
}

FakeResponse FakeCloudDriveRoutes::sharedMemberAdd(const QJsonObject &body)
{
    const QString folderId = body.value("folderId"_L1).toString();
    const QString memberId = body.value("memberId"_L1).toString().trimmed();
    if (folderId.isEmpty() || memberId.isEmpty()) return driveBadRequest();
    const auto record = std::find_if(m_shared.begin(), m_shared.end(),
                                     [&folderId](const SharedRecord &shared) { return shared.folderId == folderId; });
    if (record == m_shared.end()) return driveReply(404, u"共享文件夹不存在"_s);
    // Refusing duplicates keeps each user at most once among the members added here, which lets
    // memberIndex and the removal stop at the first match.
    if (memberIndex(*record, memberId) >= 0) return driveReply(409, u"成员已存在"_s);
    // A missing or non-text permission becomes "read"; any other text is stored as it is.
    const QString permission = body.value("permission"_L1).toString(u"read"_s);
    record->members.append(QJsonObject{{u"userId"_s, memberId},
                                       {u"userName"_s, memberId},
                                       {u"permission"_s, permission},
                                       {u"joinedAt"_s, driveNow()}});
    return driveReply(200, u"success"_s);
}

FakeResponse FakeCloudDriveRoutes::sharedMemberRemove(const QJsonObject &body)
{
    const QString folderId = body.value("folderId"_L1).toString();
    const QString memberId = body.value("memberId"_L1).toString();
    if (folderId.isEmpty() || memberId.isEmpty()) return driveBadRequest();
    for (SharedRecord &record : m_shared) {
        if (record.folderId != folderId) continue;
        const qsizetype index = memberIndex(record, memberId);
        if (index < 0) return driveReply(404, u"成员不存在"_s);
        // Only the list of members changes. The owner of the record stays, so an owner removed
        // here still finds the folder through visibleShared.
        record.members.removeAt(index);
        return driveReply(200, u"success"_s);
    }
    return driveReply(404, u"共享文件夹不存在"_s);
}

FakeResponse FakeCloudDriveRoutes::binList(const Drive &drive) const
{
    // The bin is listed in the order entries were put in, without sorting or pages. What lay in a
    // deleted folder is listed next to it as entries of their own.
    QJsonArray list;
    for (const QJsonObject &entry : drive.recycled)
        list.append(entry);
    return driveReply(200, u"success"_s, QJsonObject{{u"list"_s, list}});
}

// Collects the entry and everything in the bin below it, parents first. With folder cf-1 and its
// file cf-2 both in the bin, "cf-1" gives both ids and "cf-2" only itself. A file deleted before
// its folder belongs to the family too, as only "parentId" counts. An empty list means that the
// entry is not in the bin.
QStringList FakeCloudDriveRoutes::recycledFamily(const Drive &drive, const QString &fileId)
{
    const auto inBin = [&drive](const QString &id) {
        return std::any_of(drive.recycled.cbegin(), drive.recycled.cend(),
                           [&id](const QJsonObject &entry) { return entry.value("objectId"_L1).toString() == id; });
    };
    if (fileId.isEmpty() || !inBin(fileId)) return {};
    QStringList family{fileId};
    for (qsizetype next = 0; next < family.size(); ++next)
        for (const QJsonObject &entry : drive.recycled)
            if (entry.value("parentId"_L1).toString() == family.at(next))
                family.append(entry.value("objectId"_L1).toString());
    return family;
}

FakeResponse FakeCloudDriveRoutes::binRestore(Drive &drive, const QJsonObject &body)
{
    const QString fileId = body.value("fileId"_L1).toString();
    const QStringList family = recycledFamily(drive, fileId);
    if (family.isEmpty()) return driveUnknownEntry();
    for (const QString &id : family) {
        const auto at = std::find_if(drive.recycled.begin(), drive.recycled.end(), [&id](const QJsonObject &entry) {
            return entry.value("objectId"_L1).toString() == id;
        });
        // Copied before the erase, which makes the iterator invalid.
        QJsonObject entry = *at;
        drive.recycled.erase(at);
        entry.remove(u"deletedAt"_s);
        // The top entry goes back under its old folder while that still stands, else to the root.
        const QString parent = entry.value("parentId"_L1).toString();
        // Only the top entry needs this check: parents come first in the family, so the folder of
        // every other entry is live again by its turn. If cf-2 is restored while its folder cf-1
        // stays in the bin, cf-2 moves to the root.
        if (id == fileId && normalFolder(parent) != QLatin1StringView(kRootId) && !isFolderId(drive, parent))
            entry.insert(u"parentId"_s, QString::fromLatin1(kRootId));
        drive.entries.append(entry);
    }
    return driveReply(200, u"success"_s);
}

FakeResponse FakeCloudDriveRoutes::binDelete(Drive &drive, const QJsonObject &body)
{
    const QStringList family = recycledFamily(drive, body.value("fileId"_L1).toString());
    if (family.isEmpty()) return driveUnknownEntry();
    // Removes the whole family at once, so nothing stays in the bin below a folder that is gone
    // for good.
    drive.recycled.removeIf(
        [&family](const QJsonObject &entry) { return family.contains(entry.value("objectId"_L1).toString()); });
    return driveReply(200, u"success"_s);
}

QStringList FakeCloudDriveRoutes::topLevelKeys(const QByteArray &jsonText)
{
    // A small scan of the text: QJsonObject would sort the keys.
    QStringList keys;
    // Parsing first means that the scan only ever sees well-formed JSON and needs no error
    // handling of its own. Text that is not an object gives no keys.
    if (!QJsonDocument::fromJson(jsonText).isObject()) return keys;
    int depth = 0;
    bool expectKey = false;
    for (qsizetype i = 0; i < jsonText.size(); ++i) {
        const char c = jsonText.at(i);
        if (c == '"') {
            qsizetype end = i + 1;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string.
            while (end < jsonText.size() && jsonText.at(end) != '"')
                end += jsonText.at(end) == '\\' ? 2 : 1;
            if (depth == 1 && expectKey) {
                // Wrapped in an array, the quoted key is a document Qt can parse, which resolves
                // its escapes. Clearing expectKey afterwards keeps the value in {"a":"b"} from
                // being taken for a key.
                keys.append(QJsonDocument::fromJson("[" + jsonText.mid(i, end - i + 1) + "]").array().at(0).toString());
                expectKey = false;
            }
            // Jumps over the whole string, so braces and commas inside it do not affect the depth.
            i = end;
        } else if (c == '{' || c == '[') {
            ++depth;
            // Only the outermost brace starts a key: {"b":1,"a":{"c":2}} gives "b" and "a", but
            // not "c". After a nested value, the next comma at depth 1 expects a key again.
            expectKey = c == '{' && depth == 1;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expectKey = true;
        }
    }
    return keys;
}

// The position holds only until the entries change; callers that remove entries look it up again.
qsizetype FakeCloudDriveRoutes::indexOf(const Drive &drive, const QString &objectId)
{
    for (qsizetype i = 0; i < drive.entries.size(); ++i)
        if (drive.entries.at(i).value("objectId"_L1).toString() == objectId) return i;
    return -1;
}

bool FakeCloudDriveRoutes::isFolderId(const Drive &drive, const QString &folderId)
{
    const qsizetype index = indexOf(drive, folderId);
    return index >= 0 && isDriveFolder(drive.entries.at(index));
}

// An empty id and kRootId both mean the root, so both sides of a comparison go through here; a
// "parentId" set through `extra` is stored as given.
QString FakeCloudDriveRoutes::normalFolder(const QString &folderId)
{
    return folderId.isEmpty() ? QString::fromLatin1(kRootId) : folderId;
}

QList<QJsonObject> FakeCloudDriveRoutes::ordered(QList<QJsonObject> entries)
{
    // Folders come first, then names in case-sensitive order, so "B" precedes "a". Equal names are
    // ordered by id as text, which puts "cf-10" before "cf-2". The order is thus the same on every
    // request, and pages neither overlap nor skip entries while the folder is unchanged.
    std::stable_sort(entries.begin(), entries.end(), [](const QJsonObject &a, const QJsonObject &b) {
        const bool folderA = isDriveFolder(a);
        const bool folderB = isDriveFolder(b);
        if (folderA != folderB) return folderA;
        const int byName = QString::compare(a.value("name"_L1).toString(), b.value("name"_L1).toString());
        if (byName != 0) return byName < 0;
        return a.value("objectId"_L1).toString() < b.value("objectId"_L1).toString();
    });
    return entries;
}
