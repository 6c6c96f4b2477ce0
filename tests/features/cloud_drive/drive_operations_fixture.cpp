/*
 * Sets up the cloud drive's file list for tests: a fake drive server, a real file manager over
 * temporary folders, and a window with a page that the list state uses as its context. start()
 * also hands the same API to the pages' static test hooks, so pages opened by route talk to this
 * server too. The helpers then load the root folder, find and press controls through their
 * accessible names, push routes and save screenshots.
 */
#include "drive_operations_fixture.h"

#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/services/file_opener.h"
#include "features/cloud_drive/cloud_drive_page_state.h"
#include "features/cloud_drive/cloud_drive_search_delegate.h"
#include "features/cloud_drive/cloud_file_list_model.h"
#include "features/cloud_drive/recycle_bin_page_state.h"
#include "features/cloud_drive/share_sheet_state.h"
#include "features/cloud_drive/shared_folders_page_state.h"
#include "navigator_scene.h"
#include "quick_item_lookup.h"

#include <QAccessible>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

DriveOperationsFixture::DriveOperationsFixture() = default;

// The static hooks hold plain pointers to objects owned here, so they are cleared before anything
// is destroyed. After that, users go before what they use: the list state before the page, window,
// provider and downloader, the downloader before the file manager, and the fake drive last.
DriveOperationsFixture::~DriveOperationsFixture()
{
    FileOpener::setServicesForTesting(nullptr, nullptr);
    ShareSheetState::setApiServiceForTesting(nullptr);
    TransferProvider::setServicesForTesting(nullptr, nullptr, nullptr);
    CloudDriveSearchDelegate::setApiServiceForTesting(nullptr);
    CloudDrivePageState::setApiServiceForTesting(nullptr);
    CloudFileListState::setApiServiceForTesting(nullptr);
    SharedFoldersPageState::setApiServiceForTesting(nullptr);
    RecycleBinPageState::setApiServiceForTesting(nullptr);
    snackBars.reset();
    state.reset();
    // Deleting null does nothing, so this also holds when start() failed before making the page.
    delete m_page.data();
    scene.reset();
    provider.reset();
    thumbnails.reset();
    downloader.reset();
    fileManager.reset();
    drive.reset();
}

bool DriveOperationsFixture::start()
{
    if (!cacheDir.isValid() || !saveRoot.isValid()) return false;
    drive = std::make_unique<FakeCloudDriveRoutes>(upload.session.server, upload.files);
    // The drive is attached before the upload fixture starts, so its routes are in place when the
    // server begins to answer.
    upload.uploads.setCloudDrive(drive.get());
    if (!upload.start()) return false;
    // A retry wait counted in units of 20 ms keeps tests of failing requests short.
    const FileManagerTimings timings{
        .connectTimeout = 5s, .receiveTimeout = 5s, .sendTimeout = 5s, .retryWaitUnit = 20ms};
    fileManager = std::make_unique<FileManager>(FileManagerOptions{
        .documentsDir = cacheDir.path(), .timings = timings, .revealer = std::make_shared<FakeFileRevealer>()});
    FileOpener::setServicesForTesting(fileManager.get(), &api());
    ShareSheetState::setApiServiceForTesting(&api());
    CloudDriveSearchDelegate::setApiServiceForTesting(&api());
    CloudDrivePageState::setApiServiceForTesting(&api());
    CloudFileListState::setApiServiceForTesting(&api());
    SharedFoldersPageState::setApiServiceForTesting(&api());
    RecycleBinPageState::setApiServiceForTesting(&api());
    picker = std::make_unique<FilePickerService>(dialog);
    thumbnails = std::make_unique<ThumbnailService>(upload.fileApi);
    provider = std::make_unique<TransferProvider>(api(), upload.fileApi, *thumbnails);
    // Pages make their own providers; theirs use this session too.
    TransferProvider::setServicesForTesting(&api(), &upload.fileApi, thumbnails.get());
    downloader = std::make_unique<CloudFileDownloader>(api(), *fileManager);
    // "save" is the only entry made under saveRoot, so anything else found there was written
    // outside the save folder.
    QDir(saveRoot.path()).mkpath(u"save"_s);
    downloader->setSaveDirectory(saveDirectory());
    state = std::make_unique<CloudFileListState>(api(), *downloader, *picker);
    if (!scene.load(navigatorScene(u"/empty"_s))) {
        qWarning().noquote() << scene.errorString();
        return false;
    }
    scene.window()->resize(420, 760);
    m_page = addPageItem(scene.engine(), scene.window());
    if (!m_page) return false;
    // The state needs the page as its context, which is why the window is loaded first.
    state->setContext(m_page);
    state->setTransferProvider(provider.get());
    snackBars = std::make_unique<SnackBarRecorder>(scene.window());
    return true;
}

QString DriveOperationsFixture::saveDirectory() const
{
    return QDir(saveRoot.path()).filePath(u"save"_s);
}

QStringList DriveOperationsFixture::savedNames() const
{
    // Hidden entries are listed too, so a leftover temporary file shows up; sorting by name keeps
    // comparisons stable.
    return QDir(saveDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

QStringList DriveOperationsFixture::strayNames() const
{
    QStringList names = QDir(saveRoot.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    names.removeAll(u"save"_s);
    return names;
}

CloudFileModel DriveOperationsFixture::loaded(const QString &objectId) const
{
    // A file that is not loaded gives a default model, so callers should compare a field to tell
    // the two apart.
    return CloudFileModel::fromVariant(state->loadedFile(objectId)).value_or(CloudFileModel());
}

bool DriveOperationsFixture::loadRoot()
{
    state->start();
    // A load that ends with nextPage still at 1 does not count: the wait runs out after 5 s and
    // returns false.
    return QTest::qWaitFor([this] { return !state->loading() && state->nextPage() > 1; }, 5000);
}

// True means that the press was sent, not that it had an effect.
bool DriveOperationsFixture::pressAccessibly(QQuickItem *item)
{
    if (!item || !item->isVisible()) return false;
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
    if (!face || !face->actionInterface()) return false;
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// Searches level by level, so the match nearest the top wins. A hidden item is skipped with all
// its children, and a plain label with the same name is passed over because it offers no press
// action.
QQuickItem *DriveOperationsFixture::control(const QString &name, QQuickItem *within) const
{
    QList<QQuickItem *> pending{within ? within : scene.window()->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (!item->isVisible()) continue;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
        if (face && face->text(QAccessible::Name) == name && face->actionInterface() &&
            face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
            return item;
        pending.append(item->childItems());
    }
    return nullptr;
}

bool DriveOperationsFixture::typeInto(const QString &fieldName, const QString &text) const
{
    QQuickItem *field = itemNamed(scene.window()->contentItem(), fieldName);
    QQuickItem *editor = field ? itemNamed(field, u"fieldEditor"_s) : nullptr;
    // Sets the text at once, without key events; false when the field or its editor is not found.
    return editor && editor->setProperty("text", text);
}

QQuickItem *DriveOperationsFixture::pushRoute(const QString &route, const QVariant &arguments)
{
    NavigatorState *root = sceneRootNavigator(scene.window());
    // Read before the push: from depth 1 the wait is for 2, and the new page is then at index 1.
    // Waiting for the stack to stop being busy keeps callers from clicking during the transition.
    const int depth = root->depth();
    // The route's result is ignored, as the depth tells when the page is there.
    QCoro::connect(CustomNavigator::of().pushNamed(route, arguments), scene.window(), [](const QVariant &) {});
    if (!QTest::qWaitFor([&] { return root->depth() == depth + 1 && !root->stackView()->property("busy").toBool(); }))
        return nullptr;
    return root->pageAt(root->depth() - 1);
}

// A failed save marks the test as failed but returns only from here, so the caller runs on.
void DriveOperationsFixture::saveScreen(const QString &name, int settleMs)
{
    QTest::qWait(settleMs);
    const QString shots = QDir::temp().filePath(u"brevant-cloud-drive-screens"_s);
    QDir().mkpath(shots);
    QVERIFY(scene.window()->grabWindow().save(QDir(shots).filePath(name + u".png"_s)));
}
