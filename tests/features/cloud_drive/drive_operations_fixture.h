#pragma once

#include "core/services/file_manager.h"
#include "core/services/file_picker_service.h"
#include "core/services/thumbnail_service.h"
#include "fake_cloud_drive_routes.h"
#include "fake_file_revealer.h"
#include "fake_open_file_dialog.h"
#include "features/cloud_drive/cloud_file_downloader.h"
#include "features/cloud_drive/cloud_file_list_state.h"
#include "features/cloud_drive/transfer_provider.h"
#include "qml_scene.h"
#include "snack_bar_recorder.h"
#include "upload_fixture.h"

#include <QPointer>
#include <QTemporaryDir>

#include <memory>

// Where the drive's file operations are tested: a signed-in session on the
// fake server's drive, a file cache and a save folder in temporary folders,
// scripted file dialogs, the page's upload queue, the list's state over all
// of them, and a window whose root navigator shows a blank page, the list's
// view context, with its snack bars recorded. The opener of files and the
// share sheets made in views use this session until the fixture goes.
class DriveOperationsFixture
{
public:
    DriveOperationsFixture();
    ~DriveOperationsFixture();

    // Starts the server, signs in and loads the window.
    bool start();
    QString me() const { return upload.issued.session.userId; }
    ApiService &api() { return upload.session.api; }
    // The page on top of the root navigator.
    QQuickItem *page() const { return m_page; }
    // The save folder, below a root that must stay empty otherwise.
    QString saveDirectory() const;
    // Names in the save folder, sorted.
    QStringList savedNames() const;
    // Names in the save folder's parent besides the save folder.
    QStringList strayNames() const;
    // The snack bars shown so far.
    QStringList messages() const { return snackBars ? snackBars->messages() : QStringList(); }
    // The loaded entry of `objectId` in the state; a default one when none.
    CloudFileModel loaded(const QString &objectId) const;
    // Waits until the state's first page is in.
    bool loadRoot();
    // Runs the press action assistive technology offers on `item`; false when
    // the item is missing, hidden or offers none.
    static bool pressAccessibly(QQuickItem *item);
    // The visible control under the window that assistive technology reads as
    // `name` and can press; none when there is no such control.
    // Looks under `within` when given.
    QQuickItem *control(const QString &name, QQuickItem *within = nullptr) const;
    // Presses that control as assistive technology would.
    bool pressControl(const QString &name, QQuickItem *within = nullptr) const
    {
        return pressAccessibly(control(name, within));
    }
    // Puts `text` into the editor of the field named `fieldName` (objectName).
    bool typeInto(const QString &fieldName, const QString &text) const;
    // Pushes `route` with `arguments` on the root navigator; its page once it stands.
    QQuickItem *pushRoute(const QString &route, const QVariant &arguments = {});
    // Saves the window as brevant-cloud-drive-screens/<name>.png in the temporary
    // folder, after `settleMs` for animations to end.
    void saveScreen(const QString &name, int settleMs = 150);

    UploadFixture upload;
    std::unique_ptr<FakeCloudDriveRoutes> drive;
    QTemporaryDir cacheDir;
    QTemporaryDir saveRoot;
    std::unique_ptr<FileManager> fileManager;
    std::shared_ptr<FakeOpenFileDialog> dialog = std::make_shared<FakeOpenFileDialog>();
    std::unique_ptr<FilePickerService> picker;
    std::unique_ptr<ThumbnailService> thumbnails;
    std::unique_ptr<TransferProvider> provider;
    std::unique_ptr<CloudFileDownloader> downloader;
    std::unique_ptr<CloudFileListState> state;
    QmlScene scene;
    std::unique_ptr<SnackBarRecorder> snackBars;

private:
    QPointer<QQuickItem> m_page;
};
