/*
 * Runs the process's start-up as one coroutine over a table of replaceable steps. processSteps()
 * fills the table with calls to the real services, and run() goes through it in a fixed order: a
 * media-preview process leaves early, otherwise QML compiles in the background while the services
 * initialise, and the root view is shown last. The steps for preparing and showing the view share
 * one slot that holds the compiled components between them.
 */
#include "app/app_startup.h"

#include "app/startup_trace.h"
#include "core/api/api_service.h"
#include "core/routes/app_routes.h"
#include "core/services/client_config_service.h"
#include "core/services/media_service.h"
#include "core/services/tray_service.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/chat/message_sound_service.h"
#include "features/media_preview/media_preview_window.h"
#include "geo/webview/geo_web_view_windows.h"
#include "platform/qt_window_manager.h"
#include "shared/utils/image_network_factory.h"

#include <QDir>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
const auto kAppStartupTag = u"MyApp"_s;
const auto kCacheDirectoryTag = u"Main"_s;

// Runs one awaited step; a failure is logged and start-up goes on.
QCoro::Task<> runLogged(const std::function<QCoro::Task<>()> &step, const QString &what)
{
    // The await is inside the try, so this catches both a step that throws at once and a task that
    // fails later. Both parameters are references used across a suspension: await the call in the
    // same expression, as run() does, or the temporary `what` is gone when a failure is logged.
    try {
        co_await step();
    } catch (const std::exception &error) {
        Logger::error(what + u" failed: "_s + errorText(error), kAppStartupTag);
    }
}
} // namespace

QCoro::Task<> AppStartup::run(AppStartupSteps steps, QObject *context)
{
    steps.registerGeoWebViewWindows();
    const bool isMediaPreviewWindow = co_await steps.runMediaPreviewWindowIfNeeded();
    // A media-preview process must get no tray, REST client or root view, so this check comes
    // before all of them.
    if (isMediaPreviewWindow) co_return;
    StartupTrace::mark("not a media-preview window"_L1);
    // Compiled while the next steps wait on the keychain and the tray.
    steps.prepareRootView();

    // This step is a plain function with nothing to await, so it has its own try instead of
    // runLogged().
    try {
        steps.initializeMediaEngine();
    } catch (const std::exception &error) {
        Logger::error(u"Failed to initialise the media library: "_s + errorText(error), kAppStartupTag);
    }
    // Not wrapped in runLogged(): the process's step logs its own failures and does not throw.
    co_await steps.ensureCacheDirectoryExists();
    StartupTrace::mark("cache folders"_L1);
    co_await runLogged(steps.initializeWindowManager, u"Window manager initialisation"_s);
    co_await runLogged(steps.preventClose, u"Turning on prevent-close"_s);
    StartupTrace::mark("window manager"_L1);
    co_await runLogged(steps.initTray, u"Tray initialisation"_s);
    StartupTrace::mark("tray"_L1);
    co_await runLogged(steps.initApiService, u"REST client initialisation"_s);
    StartupTrace::mark("REST client"_L1);
    co_await runLogged(steps.initEncryption, u"Encryption initialisation"_s);
    StartupTrace::mark("encryption"_L1);

    steps.loadClientConfig();
    // The two functions are copied into the callback because `steps` lives in this coroutine's
    // frame, which can be gone when the delay (2000 ms by default) ends. If `context` is destroyed
    // first, the callback does not run.
    QTimer::singleShot(
        steps.mediaInitializationDelay, context,
        [initializeMedia = steps.initializeMedia, initializeMessageSound = steps.initializeMessageSound] {
            initializeMedia();
            initializeMessageSound();
        });
    StartupTrace::mark("client configuration load started"_L1);
    steps.showRootView();
    StartupTrace::mark("root view built"_L1);
}

AppStartupSteps AppStartup::processSteps(QQmlApplicationEngine &engine, QStringList arguments)
{
    AppStartupSteps steps;
    steps.registerGeoWebViewWindows = &registerGeoWebViewWindows;
    steps.runMediaPreviewWindowIfNeeded = [arguments = std::move(arguments)] {
        return runMediaPreviewWindowIfNeeded(arguments);
    };
    // The compiled types are held until the root view is built from them.
    auto prepared = std::make_shared<QPointer<QObject>>();
    // The shared pointer gives this step and showRootView one common slot. The QPointer inside it
    // becomes null if the engine, the parent of the prepared object, is destroyed in between.
    steps.prepareRootView = [engine = QPointer(&engine), prepared] {
        if (engine) *prepared = prepareInBackground(*engine, rootViewSources());
    };
    // libmpv is not loaded here: it maps FFmpeg and its codecs (some 26 MiB)
    // and the first screen plays nothing. The first player loads it and logs
    // its failure (MpvPlayer).
    steps.initializeMediaEngine = [] {};
    steps.ensureCacheDirectoryExists = [] { return ensureCacheDirectoryExists(cacheDirectory()); };
    // The coroutine lambdas here capture nothing. Captures live in the lambda object and not in
    // the coroutine frame, so one that captured and suspended would depend on the lambda outliving
    // it.
    steps.initializeWindowManager = []() -> QCoro::Task<> {
        QtWindowManager::shared();
        co_return;
    };
    steps.preventClose = []() -> QCoro::Task<> {
        // Takes effect on the shared manager before any window is attached; showRootView attaches
        // it later.
        QtWindowManager::shared().setPreventClose(true);
        co_return;
    };
    steps.initTray = []() -> QCoro::Task<> {
        TrayService::instance().init();
        co_return;
    };
    steps.initApiService = [] { return ApiService::instance().init(); };
    steps.initEncryption = [] { return EncryptionManager::instance().init(); };
    steps.loadClientConfig = [] {
        // Not awaited, so a slow configuration load does not hold up the root view.
        QCoro::connect(ClientConfigService::instance().load(), &ClientConfigService::instance(), [] {});
    };
    steps.initializeMedia = [] { MediaService::instance().initialize(); };
    steps.initializeMessageSound = [] { MessageSoundService::instance().initialize(); };
    steps.showRootView = [engine = QPointer(&engine), prepared] {
        if (!engine) return;
        engine->load(rootViewSources().constFirst());
        // Only after load(): deleting the components earlier would give up the compiled types
        // before they are used. If nothing was prepared the pointer is null and the delete does
        // nothing.
        delete prepared->data();
        // No root object means Main.qml failed to load, and there is no window to attach.
        if (engine->rootObjects().isEmpty()) return;
        auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QtWindowManager::shared().attach(window);
        StartupTrace::watch(window, engine);
    };
    return steps;
}

QList<QUrl> AppStartup::rootViewSources()
{
    // Main.qml must stay first, as showRootView loads the first entry; the splash page is only
    // compiled ahead.
    return {QUrl(u"qrc:/Brevant/app/Main.qml"_s),
            AppRoutes::buildPage(RouteSettings{AppRoutes::splash(), {}}).source.toUrl()};
}

QObject *AppStartup::prepareInBackground(QQmlEngine &engine, const QList<QUrl> &sources)
{
    // The components are children of this object, so deleting it releases them all.
    auto *prepared = new QObject(&engine);
    // A file that fails to compile fails again, and is reported, when it is loaded.
    for (const QUrl &source : sources)
        new QQmlComponent(&engine, source, QQmlComponent::Asynchronous, prepared);
    return prepared;
}

QCoro::Task<> AppStartup::ensureCacheDirectoryExists(QString cacheDirectory)
{
    try {
        // Checked first because QDir takes an empty path as the working directory. The throws here
        // lead to the one warning below.
        if (cacheDirectory.isEmpty()) throw std::runtime_error("no application cache folder on this system");
        QDir cache(cacheDirectory);
        if (!cache.exists() && !cache.mkpath(u"."_s))
            throw std::runtime_error(("cannot create " + cacheDirectory).toStdString());
        const QString images = ImageNetworkFactory::cacheFolderIn(cacheDirectory);
        if (!QDir(images).exists() && !QDir().mkpath(images))
            throw std::runtime_error(("cannot create " + images).toStdString());
    } catch (const std::exception &error) {
        Logger::warning(u"Failed to create cache directory: "_s + errorText(error), kCacheDirectoryTag);
    }
    // Makes the function a coroutine; nothing is awaited, so the folders are dealt with before the
    // call returns.
    co_return;
}

QString AppStartup::cacheDirectory()
{
    // The path contains the application's name, so that must be set before this is called.
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}
