/*
 * Stacks a signed-in chat session, a file cache and a window on one another, and takes the window
 * side down first. start() has to succeed before the rest is used, since serve() and snackBars()
 * go through pointers it sets. Tests then build QML inside the top page, serve files to it, and
 * read back the requests and snack bars that result.
 */
#include "file_saving_fixture.h"

#include "core/navigation/navigator_state.h"
#include "core/services/file_opener.h"
#include "core/providers/app_providers.h"
#include "features/chat/widgets/message_types/file_cache_watcher.h"
#include "navigator_scene.h"
#include "shared/constants/app_theme.h"
#include "snack_bar_recorder.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

FileSavingFixture::FileSavingFixture() = default;

FileSavingFixture::~FileSavingFixture()
{
    // The static hooks point at this fixture's file manager and session, so they are cleared while
    // both still exist. A fixture that never set them leaves them alone.
    if (m_servesMessageViews) {
        FileCacheWatcher::setFileManagerForTesting(nullptr);
        FileOpener::setServicesForTesting(nullptr, nullptr);
    }
    // The window first: its items lead to the registry and the chat store.
    snackBarRecorder.reset();
    scene.reset();
    registry.reset();
}

bool FileSavingFixture::startForMessageViews()
{
    if (!start()) return false;
    FileOpener::setServicesForTesting(fileManager.get(), &chat.session.api);
    FileCacheWatcher::setFileManagerForTesting(fileManager.get());
    m_servesMessageViews = true;
    return true;
}

bool FileSavingFixture::start()
{
    if (!documents.isValid() || !chat.start()) return false;
    files = new FakeFileRoutes(chat.session.server);
    const FileManagerTimings timings{
        .connectTimeout = 5s, .receiveTimeout = 5s, .sendTimeout = 5s, .retryWaitUnit = 20ms};
    fileManager = std::make_unique<FileManager>(
        FileManagerOptions{.documentsDir = documents.path(), .timings = timings, .revealer = revealer});
    // The scene comes before the registry and the recorder, which need its engine and its window.
    if (!scene.load(navigatorScene(u"/empty"_s))) {
        qWarning().noquote() << scene.errorString();
        return false;
    }
    AppProviderSet providers;
    providers.chat = chat.store.get();
    registry = std::make_unique<AppProviders>(providers);
    registry->install(scene.engine());
    snackBarRecorder = std::make_unique<SnackBarRecorder>(scene.window());
    return true;
}

QQuickItem *FileSavingFixture::page() const
{
    NavigatorState *root = sceneRootNavigator(scene.window());
    // The top page sits at depth minus one: with a single page the depth is 1 and the index 0.
    return root ? root->pageAt(root->depth() - 1) : nullptr;
}

std::unique_ptr<QQuickItem> FileSavingFixture::createInPage(const QByteArray &qml, const QUrl &url,
                                                            QString *error) const
{
    QQmlComponent component(scene.engine());
    component.setData(qml, url);
    // beginCreate() makes the object but holds back its completion, so the parent set below is in
    // place before Component.onCompleted runs.
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.beginCreate(scene.engine()->rootContext())));
    if (!item) {
        if (error) *error = component.errorString();
        return nullptr;
    }
    // This sets the visual parent only; the caller still owns the item through the unique_ptr.
    item->setParentItem(page());
    component.completeCreate();
    return item;
}

QString FileSavingFixture::serve(const QString &key, const QByteArray &bytes, const FakeFileFaults &faults)
{
    files->addFile(key, bytes, faults);
    return files->url(key).toString();
}

int FileSavingFixture::fileGets() const
{
    int gets = 0;
    // Each matching request counts, so a file fetched twice adds 2.
    for (const FakeRequest &request : chat.session.server.requests())
        if (request.method == u"GET"_s && request.path.startsWith(u"/im/v1/file/"_s)) ++gets;
    return gets;
}

QStringList FileSavingFixture::snackBars() const
{
    QStringList shown;
    for (const SnackBarRecorder::Shown &bar : snackBarRecorder->shown()) {
        // The colour alone decides the mark: "x" in kError becomes "error: x", and in a colour
        // that is neither of the two it stays "x".
        if (bar.color == QColor::fromRgba(AppTheme::kError))
            shown.append(u"error: "_s + bar.message);
        else if (bar.color == QColor::fromRgba(AppTheme::kSuccess))
            shown.append(u"success: "_s + bar.message);
        else
            shown.append(bar.message);
    }
    return shown;
}
