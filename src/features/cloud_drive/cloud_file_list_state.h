#pragma once

#include "core/models/cloud_file_model.h"
#include "core/models/cloud_file_type.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

class ApiService;
class CloudFileDownloader;
class CloudFileListModel;
class FilePickerService;
struct MFile;
class TransferProvider;

Q_MOC_INCLUDE("features/cloud_drive/cloud_file_list_model.h")
Q_MOC_INCLUDE("features/cloud_drive/transfer_provider.h")

// The state of the cloud file list: one folder's entries loaded page by page
// (one request at a time), the path of folders above it, the filter chips,
// the selection, and the shown entries (the filters over the loaded ones)
// as a list model.
//
// A folder change empties the entries and loads the new folder's first page;
// it keeps the selection, the filters and the chips. A page that answers for
// a folder already left is dropped, and the open folder's first page then
// loads. A step that outlives the state, or that began under another
// session, stops quietly.
//
// The file operations (cloud_file_list_operations.cpp) act on it: opening,
// rename, delete, download, new folders, uploads through the page's queue
// and the entries that queue finished into the open folder, and the batch
// actions of the selection. A drive request counts as done only when the
// server answers code 200; any other answer shows the operation's failure
// text and changes nothing.
class CloudFileListState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CloudFileListModel *model READ model CONSTANT)
    Q_PROPERTY(QQuickItem *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(TransferProvider *transferProvider READ transferProvider WRITE setTransferProvider NOTIFY
                   transferProviderChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool morePages READ morePages NOTIFY changed)
    Q_PROPERTY(int nextPage READ nextPage NOTIFY changed)
    Q_PROPERTY(int loadedCount READ loadedCount NOTIFY changed)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY changed)
    Q_PROPERTY(bool showsEndMarker READ showsEndMarker NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptySubtitle READ emptySubtitle NOTIFY changed)
    Q_PROPERTY(QString currentFolderId READ currentFolderId NOTIFY changed)
    Q_PROPERTY(QString currentFolderName READ currentFolderName NOTIFY changed)
    Q_PROPERTY(QVariantList pathStack READ pathStackList NOTIFY changed)
    Q_PROPERTY(bool showsPathBar READ showsPathBar NOTIFY changed)
    Q_PROPERTY(int typeFilter READ typeFilterValue NOTIFY changed)
    Q_PROPERTY(bool starredOnly READ starredOnly NOTIFY changed)
    Q_PROPERTY(bool foldersOnly READ foldersOnly NOTIFY changed)
    Q_PROPERTY(QStringList selectedIds READ selectedIds NOTIFY changed)
    Q_PROPERTY(QStringList filterLabels READ filterLabels CONSTANT)

public:
    struct PathEntry
    {
        QString folderId;
        QString folderName;
    };

    static constexpr int kPageSize = 20;
    // A scroll this close to the end asks for the next page.
    static constexpr qreal kLoadMoreDistance = 100;
    static constexpr auto kListPath = "cloud-drive/file/list";
    static constexpr auto kRootTitle = "网盘";
    static constexpr auto kEndMarker = "— 已加载全部 —";

    // Over the process's REST client (or the one set for testing).
    explicit CloudFileListState(QObject *parent = nullptr);
    explicit CloudFileListState(ApiService &api, QObject *parent = nullptr);
    // Downloads through `downloader`, files and folders picked with `picker`.
    CloudFileListState(ApiService &api, CloudFileDownloader &downloader, FilePickerService &picker,
                       QObject *parent = nullptr);
    ~CloudFileListState() override;

    // Tests: the REST client that states made by QML from now on use; null restores the process instance.
    static void setApiServiceForTesting(ApiService *api);

    static constexpr auto kCreateFolderPath = "cloud-drive/file/createFolder";
    static constexpr auto kRenamePath = "cloud-drive/file/rename";
    static constexpr auto kDeletePath = "cloud-drive/file/delete";

    CloudFileListModel *model() const { return m_model; }
    QQuickItem *context() const { return m_context; }
    void setContext(QQuickItem *context);
    TransferProvider *transferProvider() const;
    void setTransferProvider(TransferProvider *provider);

    bool loading() const { return m_loading; }
    bool morePages() const { return m_morePages; }
    int nextPage() const { return m_nextPage; }
    int loadedCount() const { return int(m_loadedFiles.size()); }
    const QList<CloudFileModel> &loadedFiles() const { return m_loadedFiles; }
    const QList<CloudFileModel> &shownFiles() const { return m_shownFiles; }
    bool showsEmptyState() const { return m_shownFiles.isEmpty() && !m_loading; }
    bool showsEndMarker() const { return !m_morePages && !m_loading && !m_shownFiles.isEmpty(); }
    QString emptyTitle() const;
    QString emptySubtitle() const;
    QString currentFolderId() const { return m_currentFolderId; }
    QString currentFolderName() const { return m_currentFolderName; }
    const QList<PathEntry> &pathStack() const { return m_pathStack; }
    QVariantList pathStackList() const;
    bool showsPathBar() const { return !m_pathStack.isEmpty() || m_currentFolderId != m_rootFolderId; }
    FileTypeFilter typeFilter() const { return m_typeFilter; }
    int typeFilterValue() const { return int(FileTypeFilter::Value(m_typeFilter)); }
    bool starredOnly() const { return m_starredOnly; }
    bool foldersOnly() const { return m_foldersOnly; }
    QStringList selectedIds() const { return m_selectedIds; }
    static QStringList filterLabels();

    // Where the list starts: the folder `folderId` ("" is the drive's root)
    // under the name `title`. Only before start(); the drive page keeps "" and "网盘".
    Q_INVOKABLE void setRoot(const QString &folderId, const QString &title);
    // The first page of the root; the view calls it once it is shown.
    Q_INVOKABLE void start();
    // One page: the next one, or with `refresh` the first one again, the
    // listing then replaced. Nothing while a page is loading, nor (without
    // refresh) once the folder has no more pages.
    QCoro::Task<> loadFiles(bool refresh = false);
    Q_INVOKABLE void loadMoreFiles();
    Q_INVOKABLE void refreshFiles();
    // The listing scrolled to `offset` of `maxOffset`: near the end, the next page.
    Q_INVOKABLE void onScroll(qreal offset, qreal maxOffset);

    // The chips. A type chip selected makes its filter the type filter, and
    // deselected sets `all`; both turn folders only off.
    Q_INVOKABLE void setTypeChip(int filter, bool selected);
    Q_INVOKABLE void setStarredOnly(bool on);
    Q_INVOKABLE void setFoldersOnly(bool on);
    // Whether the chip of `filter` shows selected: it is the filter and folders only is off.
    Q_INVOKABLE bool typeChipSelected(int filter) const;

    void navigateToFolder(const CloudFileModel &folder);
    Q_INVOKABLE void navigateToFolderAt(int row);
    Q_INVOKABLE void navigateBack();
    Q_INVOKABLE void navigateToPathIndex(int index);

    Q_INVOKABLE void toggleSelectFile(const QString &objectId);
    Q_INVOKABLE void clearSelection();
    // A tap on a shown entry: toggles it while a selection exists, else
    // enters a folder or opens the file (openFile).
    Q_INVOKABLE void handleFileTap(int row);

    // Local files and folders dropped on the listing go into the upload
    // queue for the open folder.
    Q_INVOKABLE void uploadDroppedPaths(const QStringList &paths);

    // The file operations. Entries are named by objectId; each acts on the
    // first loaded entry of that id.
    // The gallery over the shown images, videos and music from `file`, or
    // (audio, files, documents, archives) the system's application for it.
    void openFile(const CloudFileModel &file);
    // The action sheet's rows for the entry: {text, icon, action, red}; none
    // while a selection exists (the sheet then does not open).
    Q_INVOKABLE QVariantList actionRows(const QString &objectId) const;
    // The details sheet: {name, typeName, iconName, iconColor, rows: [[label, value]…]}.
    Q_INVOKABLE QVariantMap fileDetails(const QString &objectId) const;
    // The loaded entry (a CloudFileModel), or undefined.
    Q_INVOKABLE QVariant loadedFile(const QString &objectId) const;
    // What a name dialog says of `text`: `emptyMessage` when it trims to
    // nothing, "名称无效" for a name holding "/", "\" or a control character
    // or equal to "." or "..", else "" (the name may go).
    Q_INVOKABLE static QString nameError(const QString &text, const QString &emptyMessage);
    QCoro::Task<> renameFile(QString objectId, QString newName);
    QCoro::Task<> deleteFile(QString objectId);
    QCoro::Task<bool> downloadFile(QString objectId);
    QCoro::Task<> createFolderApi(QString name);
    QCoro::Task<> pickAndUploadFiles();
    QCoro::Task<> uploadFolder();
    void doUploadFiles(const QList<MFile> &files);
    // Merges what the queue finished into the open folder at the top.
    void handleNewUploadedFiles();
    // The selection: each still loaded entry downloaded side by side.
    Q_INVOKABLE void batchDownload();
    // The entry the selection shares (the first selected one still loaded),
    // the selection then cleared; undefined after "请先选择文件".
    Q_INVOKABLE QVariant batchShareFile();
    // Deletes the selected ids one after another; the first failure stops it.
    QCoro::Task<> executeBatchDelete();

    // For the views; each runs on without being awaited.
    Q_INVOKABLE void openWithOtherApp(const QString &objectId);
    Q_INVOKABLE void rename(const QString &objectId, const QString &newName);
    Q_INVOKABLE void remove(const QString &objectId);
    Q_INVOKABLE void download(const QString &objectId);
    Q_INVOKABLE void createFolder(const QString &name);
    Q_INVOKABLE void uploadFiles();
    Q_INVOKABLE void uploadPickedFolder();
    Q_INVOKABLE void batchDelete();

    CloudFileDownloader &downloader() const { return *m_downloader; }

    // The grid's shape at a listing width.
    Q_INVOKABLE static int gridColumns(qreal width);
    Q_INVOKABLE static qreal gridCellAspectRatio(qreal width);
    Q_INVOKABLE static qreal gridCellWidth(qreal width);

signals:
    void changed();
    void contextChanged();
    void transferProviderChanged();

private:
    void applyFilter();
    bool passesFilters(const CloudFileModel &file) const;
    // The folder change's reset: no entries, page 1, more pages, no merged ids.
    void resetListing();
    void enterFolder(const QString &folderId, const QString &folderName);
    void selectionChanged();
    // The index of the first loaded entry of `objectId`, or -1.
    qsizetype loadedIndexOf(const QString &objectId) const;
    void showError(const QString &message) const;
    // POSTs an operation: true once the server answered code 200 and the
    // state and its session still stand; otherwise false, after `failureText`
    // in a snack bar when they do.
    QCoro::Task<bool> postOperation(QString path, QJsonObject body, QString failureText);
    void showSuccess(const QString &message) const;

    ApiService &m_api;
    CloudFileDownloader *m_downloader;
    FilePickerService &m_picker;
    CloudFileListModel *m_model;
    QPointer<QQuickItem> m_context;
    QPointer<TransferProvider> m_transferProvider;

    QList<CloudFileModel> m_loadedFiles;
    QList<CloudFileModel> m_shownFiles;
    int m_nextPage = 1;
    bool m_loading = false;
    bool m_morePages = true;
    QStringList m_selectedIds;
    QList<PathEntry> m_pathStack;
    FileTypeFilter m_typeFilter = FileTypeFilter::all;
    bool m_starredOnly = false;
    bool m_foldersOnly = false;
    QString m_currentFolderId;
    QString m_currentFolderName = QString::fromUtf8(kRootTitle);
    QString m_rootFolderId;
    QStringList m_mergedIds;
    // Moves at every folder change: a page that answers an older listing is dropped.
    quint64 m_listingGeneration = 0;
    bool m_started = false;
};
