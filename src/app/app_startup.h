#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>

class QObject;
class QQmlApplicationEngine;
class QQmlEngine;

// What start-up does, step by step; the process's steps act on the real
// services, tests hand in their own.
struct AppStartupSteps
{
    std::function<void()> registerGeoWebViewWindows;
    // True when this process is a media-preview window and its window runs:
    // the client's own start-up then stops.
    std::function<QCoro::Task<bool>()> runMediaPreviewWindowIfNeeded;
    // Starts compiling the root view's QML and its first page's on the QML
    // loader thread, to be ready by the time the root view is shown; creates nothing.
    std::function<void()> prepareRootView;
    // Throws when the media library cannot start.
    std::function<void()> initializeMediaEngine;
    std::function<QCoro::Task<>()> ensureCacheDirectoryExists;
    std::function<QCoro::Task<>()> initializeWindowManager;
    // A click on the window's close button reaches the application instead of closing it.
    std::function<QCoro::Task<>()> preventClose;
    std::function<QCoro::Task<>()> initTray;
    std::function<QCoro::Task<>()> initApiService;
    std::function<QCoro::Task<>()> initEncryption;
    // Started and left to run; the configuration arrives when it arrives.
    std::function<void()> loadClientConfig;
    std::function<void()> initializeMedia;
    std::function<void()> initializeMessageSound;
    std::function<void()> showRootView;
    // Media and message sounds start this long after the rest, off the first frames' path.
    std::chrono::milliseconds mediaInitializationDelay{2000};
};

// The start of the process, after the application object exists.
class AppStartup
{
public:
    // The steps in their order; completes when the root view shows or the
    // media-preview window has taken over. A step that fails is logged and
    // the next one runs. The delayed media start is tied to `context`.
    static QCoro::Task<> run(AppStartupSteps steps, QObject *context);

    // The process's steps: the root view is Main.qml loaded into `engine`.
    static AppStartupSteps processSteps(QQmlApplicationEngine &engine, QStringList arguments);

    // The root view's QML file and its first page's.
    static QList<QUrl> rootViewSources();
    // Starts compiling `sources` in `engine`'s loader thread. The returned
    // object (a child of the engine) holds their components, and with them
    // the compiled types, until it is deleted: a load of the same files
    // meanwhile only creates their objects.
    static QObject *prepareInBackground(QQmlEngine &engine, const QList<QUrl> &sources);

    // Makes the application cache folder and its "cacheimage" folder where
    // they are missing. Never throws: a failure is logged.
    static QCoro::Task<> ensureCacheDirectoryExists(QString cacheDirectory);
    // The platform's application cache folder.
    static QString cacheDirectory();
};
