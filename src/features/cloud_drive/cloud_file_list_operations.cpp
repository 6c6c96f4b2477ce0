// The file operations of the cloud file list: opening, the action sheet's
// and the details sheet's contents, rename, delete, download, new folders,
// uploads and their merge into the listing, and the batch actions.
#include "core/api/api_reply.h"
#include "core/api/api_service.h"
#include "core/models/mfile.h"
#include "core/navigation/custom_navigator.h"
#include "core/services/file_opener.h"
#include "core/services/file_picker_service.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/chat/widgets/media_preview/media_preview_launcher.h"
#include "features/cloud_drive/cloud_drive_names.h"
#include "features/cloud_drive/cloud_file_downloader.h"
#include "features/cloud_drive/cloud_file_list_state.h"
#include "features/cloud_drive/cloud_file_presentation.h"
#include "features/cloud_drive/transfer_provider.h"
#include "shared/constants/theme_extensions.h"

#include <QSet>

using namespace Qt::StringLiterals;

// A linear search over the loaded entries, not the filtered ones, so an entry hidden by a filter
// is still found; -1 when the id is unknown. The index holds until m_loadedFiles changes, so it
// has to be looked up again after a co_await.
qsizetype CloudFileListState::loadedIndexOf(const QString &objectId) const
{
    for (qsizetype i = 0; i < m_loadedFiles.size(); ++i)
        if (m_loadedFiles.at(i).objectId == objectId) return i;
    return -1;
}

void CloudFileListState::showError(const QString &message) const
{
    ThemeExtensions::instance().showErrorSnackBar(m_context, message);
}

void CloudFileListState::showSuccess(const QString &message) const
{
    ThemeExtensions::instance().showSuccessSnackBar(m_context, message);
}

// Shared path of the operations that change something on the server. The arguments are taken by
// value because the coroutine can outlive the caller's temporaries. True means that the request
// succeeded, this object still stands and the session is the same; the callers go on to touch
// members only then.
QCoro::Task<bool> CloudFileListState::postOperation(QString path, QJsonObject body, QString failureText)
{
    QPointer<CloudFileListState> self(this);
    const quint64 session = m_api.sessionGeneration();
    try {
        co_await ApiReply::post(m_api, path, jsonBody(body), failureText);
    } catch (const std::exception &error) {
        // The pointer is tested first, since m_api is a member. A failure that comes after the
        // session has changed is dropped without a message.
        if (!self || session != m_api.sessionGeneration()) co_return false;
        Logger::info(failureText + u": "_s + errorText(error), u"CloudFileList"_s);
        showError(failureText);
        co_return false;
    }
    co_return self &&session == m_api.sessionGeneration();
}

QVariant CloudFileListState::loadedFile(const QString &objectId) const
{
    const qsizetype index = loadedIndexOf(objectId);
    return index < 0 ? QVariant() : QVariant::fromValue(m_loadedFiles.at(index));
}

// Images, videos and music open in the gallery together with their shown neighbours; any other
// type is downloaded and opened through FileOpener.
void CloudFileListState::openFile(const CloudFileModel &file)
{
    const auto inGallery = [](const CloudFileModel &entry) {
        return entry.type == CloudFileType::image || entry.type == CloudFileType::video ||
               entry.type == CloudFileType::music;
    };
    if (!inGallery(file)) {
        QCoro::connect(FileOpener::downloadAndOpenFile(m_context, file.url, file.name, CacheFileType::file, true), this,
                       [](bool) {});
        return;
    }
    QList<CloudFileModel> gallery;
    int index = -1;
    for (const CloudFileModel &entry : std::as_const(m_shownFiles)) {
        if (!inGallery(entry)) continue;
        // The index counts gallery entries, not list rows: with a folder, image a, a document and
        // video b shown, opening b gives the gallery a, b and index 1.
        if (index < 0 && entry.objectId == file.objectId) index = int(gallery.size());
        gallery.append(entry);
    }
    MediaPreviewLauncher::openCloudFiles(m_context, gallery, std::max(index, 0));
    // The gallery lies in the root overlay, above whatever routes go now.
    CustomNavigator::of().popAll();
}

QVariantList CloudFileListState::actionRows(const QString &objectId) const
{
    const qsizetype index = loadedIndexOf(objectId);
    // The list is empty while entries are selected and for an id that is not loaded.
    if (!m_selectedIds.isEmpty() || index < 0) return {};
    const bool folder = m_loadedFiles.at(index).type == CloudFileType::folder;
    const auto row = [](const QString &text, const QString &icon, const QString &action, bool red = false) {
        return QVariantMap{{u"text"_s, text}, {u"icon"_s, icon}, {u"action"_s, action}, {u"red"_s, red}};
    };
    QVariantList rows{row(u"分享"_s, u"share"_s, u"share"_s)};
    if (!folder) rows.append(row(u"下载"_s, u"download"_s, u"download"_s));
    rows.append(row(u"用其他应用打开"_s, u"open_in_new"_s, u"openWith"_s));
    rows.append(row(u"重命名"_s, u"edit"_s, u"rename"_s));
    rows.append(row(u"详细信息"_s, u"info"_s, u"details"_s));
    rows.append(row(u"删除"_s, u"delete"_s, u"delete"_s, true));
    return rows;
}

QVariantMap CloudFileListState::fileDetails(const QString &objectId) const
{
    const qsizetype index = loadedIndexOf(objectId);
    if (index < 0) return {};
    const CloudFileModel &file = m_loadedFiles.at(index);
    const auto yesNo = [](bool on) { return on ? u"是"_s : u"否"_s; };
    const QVariantList rows{
        QVariantList{u"大小"_s, CloudFilePresentation::formatFileSize(file.fileSize)},
        QVariantList{u"创建时间"_s, CloudFilePresentation::formatDateTime(file.createdAt)},
        QVariantList{u"更新时间"_s, CloudFilePresentation::formatDateTime(file.updatedAt)},
        QVariantList{u"下载次数"_s, QString::number(file.downloadCount) + u"次"_s},
        QVariantList{u"是否收藏"_s, yesNo(file.isStarred)},
        QVariantList{u"是否共享"_s, yesNo(file.isShared)},
    };
    return {{u"name"_s, file.name},
            {u"typeName"_s, CloudFilePresentation::fileTypeName(file.type)},
            {u"iconName"_s, CloudFilePresentation::fileIconName(file.type)},
            {u"iconColor"_s, CloudFilePresentation::fileIconColor(file.type)},
            {u"rows"_s, rows}};
}

QString CloudFileListState::nameError(const QString &text, const QString &emptyMessage)
{
    return CloudDriveNames::nameError(text, emptyMessage);
}

// The server is asked first, and the listing is edited in place once it agrees, which spares a
// reload.
QCoro::Task<> CloudFileListState::renameFile(QString objectId, QString newName)
{
    const QJsonObject body{{u"fileId"_s, objectId}, {u"newName"_s, newName}};
    if (!co_await postOperation(QString::fromLatin1(kRenamePath), body, u"重命名失败"_s)) co_return;
    // Looked up after the wait, because the user may have left the folder or refreshed meanwhile;
    // the success message is shown either way.
    if (const qsizetype index = loadedIndexOf(objectId); index >= 0) {
        m_loadedFiles[index] = m_loadedFiles.at(index).copyWith({.name = newName});
        applyFilter();
        emit changed();
    }
    showSuccess(u"重命名成功"_s);
}

QCoro::Task<> CloudFileListState::deleteFile(QString objectId)
{
    const QJsonObject body{{u"fileId"_s, objectId}};
    if (!co_await postOperation(QString::fromLatin1(kDeletePath), body, u"删除失败"_s)) co_return;
    m_loadedFiles.removeIf([&objectId](const CloudFileModel &file) { return file.objectId == objectId; });
    applyFilter();
    emit changed();
    showSuccess(u"删除成功"_s);
}

QCoro::Task<bool> CloudFileListState::downloadFile(QString objectId)
{
    const qsizetype index = loadedIndexOf(objectId);
    if (index < 0) co_return false;
    // download takes the entry by value, so the listing may change while the transfer runs.
    co_return co_await m_downloader->download(m_context, m_loadedFiles.at(index));
}

QCoro::Task<> CloudFileListState::createFolderApi(QString name)
{
    // The parent is the folder open at the time of the call; the reload afterwards is of the
    // folder open by then.
    const QJsonObject body{{u"name"_s, name}, {u"parentId"_s, m_currentFolderId}};
    if (!co_await postOperation(QString::fromLatin1(kCreateFolderPath), body, u"创建失败"_s)) co_return;
    showSuccess(u"创建成功"_s);
    co_await loadFiles(true);
}

void CloudFileListState::doUploadFiles(const QList<MFile> &files)
{
    if (files.isEmpty() || !m_transferProvider) return;
    m_transferProvider->addFilesToUploadQueue(m_context, files, QString(), m_currentFolderId);
}

QCoro::Task<> CloudFileListState::pickAndUploadFiles()
{
    QPointer<CloudFileListState> self(this);
    const QList<MFile> files = co_await m_picker.pickMultiFiles();
    // The picker can stay open after the list is gone, so this object is checked before any member
    // is used.
    if (!self) co_return;
    doUploadFiles(files);
}

QCoro::Task<> CloudFileListState::uploadFolder()
{
    QPointer<CloudFileListState> self(this);
    const std::optional<QString> path = co_await m_picker.pickFolder();
    // A missing or empty path ends the upload quietly, without the scanning message.
    if (!self || !path || path->isEmpty() || !m_transferProvider) co_return;
    ThemeExtensions::instance().showSnackBar(m_context, u"正在扫描文件夹..."_s);
    co_await m_transferProvider->addFolderToUploadQueue(m_context, *path, m_currentFolderId);
}

// Merges finished uploads of the open folder into the listing without a reload. Runs on each
// notification of the provider, and once when the provider is set.
void CloudFileListState::handleNewUploadedFiles()
{
    if (!m_transferProvider) return;
    QList<CloudFileModel> fresh;
    for (const CloudFileModel &file : m_transferProvider->getRecentlyUploadedFilesForFolder(m_currentFolderId))
        if (!m_mergedIds.contains(file.objectId)) fresh.append(file);
    if (fresh.isEmpty()) return;
    QStringList ids;
    for (const CloudFileModel &file : std::as_const(fresh)) {
        // Prepending one by one turns the order round: a then b leaves b, a at the top.
        m_loadedFiles.prepend(file);
        // The id must be recorded before clearRecentlyUploadedFiles is called, as its notification
        // enters this method again; ids in m_mergedIds are skipped then.
        m_mergedIds.append(file.objectId);
        ids.append(file.objectId);
    }
    applyFilter();
    emit changed();
    // Notifies again; that run finds nothing new.
    m_transferProvider->clearRecentlyUploadedFiles(ids);
}

void CloudFileListState::batchDownload()
{
    int started = 0;
    for (const QString &id : std::as_const(m_selectedIds)) {
        // An id selected in a folder since left is not among the loaded entries.
        if (loadedIndexOf(id) < 0) continue;
        // Each download runs on its own and reports its own outcome. The count is of downloads
        // started, so 3 selected ids of which 1 is not loaded give 2.
        QCoro::connect(downloadFile(id), this, [](bool) {});
        ++started;
    }
    showSuccess(u"已添加 %1 个下载任务"_s.arg(started));
    clearSelection();
}

QVariant CloudFileListState::batchShareFile()
{
    for (const QString &id : std::as_const(m_selectedIds)) {
        const qsizetype index = loadedIndexOf(id);
        if (index < 0) continue;
        // Copied before the selection is cleared: clearing emits changed, and id refers into the
        // list being emptied, so the loop must end here.
        const CloudFileModel file = m_loadedFiles.at(index);
        clearSelection();
        return QVariant::fromValue(file);
    }
    showError(u"请先选择文件"_s);
    return {};
}

QCoro::Task<> CloudFileListState::executeBatchDelete()
{
    // A copy, because the selection can change while a request is out and the loop would then run
    // over a modified list.
    const QStringList ids = m_selectedIds;
    for (const QString &id : ids) {
        // What went before stays deleted; after a failure the rest is not sent.
        const QJsonObject body{{u"fileId"_s, id}};
        // One request at a time: with a, b and c selected, c is sent after b has succeeded.
        if (!co_await postOperation(QString::fromLatin1(kDeletePath), body, u"删除失败"_s)) co_return;
    }
    showSuccess(u"删除成功"_s);
    clearSelection();
    // Entries are not removed one by one here; the reload brings the listing in line with the
    // server.
    co_await loadFiles(true);
}

void CloudFileListState::openWithOtherApp(const QString &objectId)
{
    const qsizetype index = loadedIndexOf(objectId);
    if (index < 0) return;
    QCoro::connect(FileOpener::openFile(m_context, m_loadedFiles.at(index).url), this, [] {});
}

void CloudFileListState::rename(const QString &objectId, const QString &newName)
{
    // The trim is done here, so renameFile sends and stores exactly the name it is given. The
    // empty callback is enough, as renameFile reports the outcome itself.
    QCoro::connect(renameFile(objectId, newName.trimmed()), this, [] {});
}

void CloudFileListState::remove(const QString &objectId)
{
    QCoro::connect(deleteFile(objectId), this, [] {});
}

void CloudFileListState::download(const QString &objectId)
{
    QCoro::connect(downloadFile(objectId), this, [](bool) {});
}

void CloudFileListState::createFolder(const QString &name)
{
    QCoro::connect(createFolderApi(name.trimmed()), this, [] {});
}

void CloudFileListState::uploadFiles()
{
    QCoro::connect(pickAndUploadFiles(), this, [] {});
}

void CloudFileListState::uploadPickedFolder()
{
    QCoro::connect(uploadFolder(), this, [] {});
}

void CloudFileListState::batchDelete()
{
    QCoro::connect(executeBatchDelete(), this, [] {});
}
