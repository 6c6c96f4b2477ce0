/*
 * Holds the state behind the cloud file list: the open folder, its loaded pages, the filters, the
 * selection and the way back up. Replies fill m_loadedFiles; applyFilter derives m_shownFiles from
 * it and hands that to the model, so a filter change needs no request. Moving between folders goes
 * through enterFolder, which resets the listing and loads the first page. loadFiles compares the
 * listing and session generations after its wait to drop replies that no longer belong. setRoot
 * has to come before start, and both do nothing once the list has started.
 */
#include "features/cloud_drive/cloud_file_list_state.h"

#include "core/api/api_reply.h"
#include "core/api/api_service.h"
#include "core/models/mfile.h"
#include "core/models/model_parse_error.h"
#include "core/services/file_manager.h"
#include "core/services/file_picker_service.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/cloud_drive/cloud_file_downloader.h"
#include "features/cloud_drive/cloud_file_list_model.h"
#include "features/cloud_drive/cloud_file_presentation.h"
#include "features/cloud_drive/transfer_provider.h"
#include "shared/constants/theme_extensions.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QSet>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// Not owned. While set, states made by the constructor that takes just a parent use it instead of
// the process's service; it is read at construction, so existing states keep theirs.
ApiService *g_fileListTestingApi = nullptr;
} // namespace

CloudFileListState::CloudFileListState(QObject *parent)
    : CloudFileListState(g_fileListTestingApi ? *g_fileListTestingApi : ApiService::instance(), parent)
{
}

void CloudFileListState::setApiServiceForTesting(ApiService *api)
{
    g_fileListTestingApi = api;
}

// The downloader is created without a parent, since this object is not yet constructed when the
// arguments are evaluated; the body hands over ownership.
CloudFileListState::CloudFileListState(ApiService &api, QObject *parent)
    : CloudFileListState(api, *new CloudFileDownloader(api, FileManager::instance()), FilePickerService::instance(),
                         parent)
{
    // Made above for this state alone.
    m_downloader->setParent(this);
}

// Takes ownership of neither the downloader nor the picker, so both must outlive this state.
CloudFileListState::CloudFileListState(ApiService &api, CloudFileDownloader &downloader, FilePickerService &picker,
                                       QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_downloader(&downloader)
    , m_picker(picker)
    , m_model(new CloudFileListModel(this))
{
}

CloudFileListState::~CloudFileListState() = default;

void CloudFileListState::setContext(QQuickItem *context)
{
    if (m_context == context) return;
    m_context = context;
    emit contextChanged();
}

TransferProvider *CloudFileListState::transferProvider() const
{
    return m_transferProvider;
}

void CloudFileListState::setTransferProvider(TransferProvider *provider)
{
    // Set once: the queue belongs to the page above the list.
    if (m_transferProvider || !provider) return;
    m_transferProvider = provider;
    // Each notification of the queue may bring files finished into the open folder.
    connect(provider, &TransferProvider::changed, this, &CloudFileListState::handleNewUploadedFiles);
    emit transferProviderChanged();
    // Picks up uploads that had finished before the connection was made.
    handleNewUploadedFiles();
}

QStringList CloudFileListState::filterLabels()
{
    QStringList labels;
    for (const FileTypeFilter::Value filter : FileTypeFilter::values())
        labels.append(FileTypeFilter(filter).label());
    return labels;
}

QString CloudFileListState::emptyTitle() const
{
    if (m_starredOnly) return u"暂无收藏文件"_s;
    if (m_typeFilter == FileTypeFilter::all) return u"暂无文件"_s;
    return u"暂无"_s + m_typeFilter.label() + u"文件"_s;
}

QString CloudFileListState::emptySubtitle() const
{
    if (m_starredOnly) return u"标记文件为收藏方便快速查找"_s;
    if (m_typeFilter == FileTypeFilter::all) return {};
    return u"上传"_s + m_typeFilter.label() + u"开始使用"_s;
}

QVariantList CloudFileListState::pathStackList() const
{
    // Holds the folders above the open one, outermost first; an entry's position is the index
    // navigateToPathIndex takes.
    QVariantList entries;
    for (qsizetype i = 0; i < m_pathStack.size(); ++i) {
        const PathEntry &entry = m_pathStack.at(i);
        // The first crumb is the root, named "网盘" when it came without a name.
        const QString shown = entry.folderName.isEmpty() && i == 0 ? QString::fromUtf8(kRootTitle) : entry.folderName;
        entries.append(QVariantMap{{u"folderId"_s, entry.folderId}, {u"folderName"_s, shown}});
    }
    return entries;
}

void CloudFileListState::setRoot(const QString &folderId, const QString &title)
{
    if (m_started) return;
    m_rootFolderId = folderId;
    m_currentFolderId = folderId;
    m_currentFolderName = title.isEmpty() ? QString::fromUtf8(kRootTitle) : title;
    emit changed();
}

void CloudFileListState::start()
{
    if (m_started) return;
    m_started = true;
    QCoro::connect(loadFiles(), this, [] {});
}

QCoro::Task<> CloudFileListState::loadFiles(bool refresh)
{
    // One request at a time. A refresh gets past the end of the list, but not past a load already
    // out.
    if (m_loading || (!m_morePages && !refresh)) co_return;
    m_loading = true;
    if (refresh) {
        // The old entries stay in place until the first page arrives, so a refresh does not blank
        // the view.
        m_nextPage = 1;
        m_morePages = true;
    }
    emit changed();

    QPointer<CloudFileListState> self(this);
    const quint64 listing = m_listingGeneration;
    const quint64 session = m_api.sessionGeneration();
    QJsonObject body;
    body.insert(u"folderId"_s, m_currentFolderId);
    body.insert(u"page"_s, m_nextPage);
    body.insert(u"pageSize"_s, kPageSize);

    // Filled apart from the members: a malformed entry throws in mid-page, and the listing then
    // stays as it was.
    QList<CloudFileModel> page;
    QJsonValue total;
    bool failed = false;
    try {
        const QJsonValue data =
            co_await ApiReply::post(m_api, QString::fromLatin1(kListPath), jsonBody(body), u"加载文件失败"_s);
        if (!self) co_return;
        if (!data.isObject()) throw ModelParseError(u"the file list came without data"_s);
        const QJsonObject object = data.toObject();
        const QJsonValue list = object.value("list"_L1);
        if (!list.isUndefined() && !list.isNull() && !list.isArray())
            throw ModelParseError(u"the file list is not a list"_s);
        const QJsonArray entries = list.toArray();
        page.reserve(entries.size());
        for (const QJsonValue &entry : entries) {
            if (!entry.isObject()) throw ModelParseError(u"a file entry is not an object"_s);
            page.append(CloudFileModel::fromMap(entry.toObject()));
        }
        total = object.value("total"_L1);
    } catch (const std::exception &error) {
        if (!self) co_return;
        failed = true;
        Logger::info(u"加载文件失败: "_s + errorText(error), u"CloudFileList"_s);
    }
    if (!self) co_return;
    // Cleared before the outcomes are told apart, since the load started below for a changed
    // folder would otherwise return at once.
    m_loading = false;

    if (session != m_api.sessionGeneration()) {
        // Another user signed in meanwhile: this listing is not theirs.
        emit changed();
        co_return;
    }
    // Say page 1 of folder A is out when the user opens B. B's load returns early because
    // m_loading is set; when A's reply comes, its generation is old, so it is dropped and B is
    // loaded.
    if (listing != m_listingGeneration) {
        // The page belongs to a folder already left, whose own first load
        // could not start while it was out: load that one now.
        emit changed();
        QCoro::connect(loadFiles(), this, [] {});
        co_return;
    }
    // Checked last, so a failure for a folder already left shows no message. m_nextPage has not
    // moved, so the next call asks for the same page.
    if (failed) {
        ThemeExtensions::instance().showErrorSnackBar(m_context, u"加载文件失败"_s);
        emit changed();
        co_return;
    }

    if (refresh)
        m_loadedFiles = page;
    else
        m_loadedFiles.append(page);
    // With a total of 45, 40 loaded entries mean more to come and 45 mean the end. Without a
    // numeric total, a full page is taken as a sign of more.
    if (total.isDouble())
        m_morePages = m_loadedFiles.size() < qint64(std::trunc(total.toDouble()));
    else
        m_morePages = page.size() >= kPageSize;
    ++m_nextPage;
    applyFilter();
    emit changed();
}

void CloudFileListState::loadMoreFiles()
{
    if (m_morePages && !m_loading) QCoro::connect(loadFiles(), this, [] {});
}

void CloudFileListState::refreshFiles()
{
    QCoro::connect(loadFiles(true), this, [] {});
}

void CloudFileListState::onScroll(qreal offset, qreal maxOffset)
{
    if (offset >= maxOffset - kLoadMoreDistance) loadMoreFiles();
}

bool CloudFileListState::passesFilters(const CloudFileModel &file) const
{
    // The starred condition applies together with the other two, while folders-only bypasses the
    // type filter.
    if (m_starredOnly && !file.isStarred) return false;
    if (m_foldersOnly) return file.type == CloudFileType::folder;
    return m_typeFilter.keeps(file.type);
}

void CloudFileListState::applyFilter()
{
    QList<CloudFileModel> shown;
    shown.reserve(m_loadedFiles.size());
    for (const CloudFileModel &file : std::as_const(m_loadedFiles))
        if (passesFilters(file)) shown.append(file);
    m_shownFiles = std::move(shown);
    m_model->setFiles(m_shownFiles);
}

void CloudFileListState::setTypeChip(int filter, bool selected)
{
    const auto values = FileTypeFilter::values();
    if (filter < 0 || filter >= int(values.size())) return;
    m_typeFilter = selected ? FileTypeFilter(values[size_t(filter)]) : FileTypeFilter(FileTypeFilter::all);
    m_foldersOnly = false;
    applyFilter();
    emit changed();
}

void CloudFileListState::setStarredOnly(bool on)
{
    m_starredOnly = on;
    applyFilter();
    emit changed();
}

void CloudFileListState::setFoldersOnly(bool on)
{
    m_foldersOnly = on;
    // Folders-only and a type filter exclude each other: setTypeChip turns this flag off, and this
    // resets the type.
    if (on) m_typeFilter = FileTypeFilter::all;
    applyFilter();
    emit changed();
}

bool CloudFileListState::typeChipSelected(int filter) const
{
    return !m_foldersOnly && typeFilterValue() == filter;
}

void CloudFileListState::resetListing()
{
    // Marks a reply still on its way as stale for loadFiles. m_selectedIds is left alone, so a
    // selection outlives a change of folder.
    ++m_listingGeneration;
    m_loadedFiles.clear();
    m_shownFiles.clear();
    m_model->clear();
    m_nextPage = 1;
    m_morePages = true;
    m_mergedIds.clear();
}

void CloudFileListState::enterFolder(const QString &folderId, const QString &folderName)
{
    m_currentFolderId = folderId;
    m_currentFolderName = folderName;
    resetListing();
    emit changed();
    QCoro::connect(loadFiles(), this, [] {});
}

void CloudFileListState::navigateToFolder(const CloudFileModel &folder)
{
    // Pushed first, because enterFolder overwrites the current folder's id and name.
    m_pathStack.append({m_currentFolderId, m_currentFolderName});
    enterFolder(folder.objectId, folder.name);
}

void CloudFileListState::navigateToFolderAt(int row)
{
    if (row < 0 || row >= m_model->count()) return;
    // A copy, since the reference fileAt returns points into the rows that resetListing empties on
    // the way.
    const CloudFileModel folder = m_model->fileAt(row);
    if (folder.type != CloudFileType::folder) return;
    navigateToFolder(folder);
}

void CloudFileListState::navigateBack()
{
    if (m_pathStack.isEmpty()) return;
    const PathEntry entry = m_pathStack.takeLast();
    enterFolder(entry.folderId, entry.folderName.isNull() ? QString::fromUtf8(kRootTitle) : entry.folderName);
}

void CloudFileListState::navigateToPathIndex(int index)
{
    if (index < 0 || index >= m_pathStack.size()) return;
    const PathEntry entry = m_pathStack.at(index);
    // Drops the chosen entry with those after it, for the chosen folder becomes the open one. From
    // root, A, B with C open, index 1 leaves root on the stack and opens A.
    m_pathStack.resize(index);
    enterFolder(entry.folderId, entry.folderName.isNull() ? QString::fromUtf8(kRootTitle) : entry.folderName);
}

void CloudFileListState::selectionChanged()
{
    // m_selectedIds is a list that keeps the order of selecting, in which the batch actions go
    // through it; the model gets a set for quick lookup.
    m_model->setSelectedIds(QSet<QString>(m_selectedIds.cbegin(), m_selectedIds.cend()));
    emit changed();
}

void CloudFileListState::toggleSelectFile(const QString &objectId)
{
    // removeOne reports whether the id was there, so one call both tests and removes, and an id is
    // not added twice.
    if (!m_selectedIds.removeOne(objectId)) m_selectedIds.append(objectId);
    selectionChanged();
}

void CloudFileListState::clearSelection()
{
    if (m_selectedIds.isEmpty()) return;
    m_selectedIds.clear();
    selectionChanged();
}

void CloudFileListState::handleFileTap(int row)
{
    if (row < 0 || row >= m_model->count()) return;
    const CloudFileModel &file = m_model->fileAt(row);
    // While anything is selected a tap toggles, even on a folder; opening needs an empty
    // selection.
    if (!m_selectedIds.isEmpty()) return toggleSelectFile(file.objectId);
    if (file.type == CloudFileType::folder) return navigateToFolder(CloudFileModel(file));
    openFile(CloudFileModel(file));
}

void CloudFileListState::uploadDroppedPaths(const QStringList &paths)
{
    if (!m_transferProvider) return;
    QList<MFile> files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            // Folders are queued one by one, while files are gathered and queued in a single call.
            // A path that is neither is skipped.
            m_transferProvider->queueFolder(m_context, path, m_currentFolderId);
        } else if (info.isFile()) {
            files.append(MFile{.path = path, .fileName = info.fileName(), .size = info.size(), .bytes = std::nullopt});
        }
    }
    if (!files.isEmpty()) m_transferProvider->addFilesToUploadQueue(m_context, files, QString(), m_currentFolderId);
}

int CloudFileListState::gridColumns(qreal width)
{
    return CloudFilePresentation::gridColumns(width);
}

qreal CloudFileListState::gridCellAspectRatio(qreal width)
{
    return CloudFilePresentation::gridCellAspectRatio(width);
}

qreal CloudFileListState::gridCellWidth(qreal width)
{
    return CloudFilePresentation::gridCellWidth(width);
}
