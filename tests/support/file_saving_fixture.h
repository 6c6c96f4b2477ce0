#pragma once

#include "chat_fixture.h"
#include "core/services/file_manager.h"
#include "fake_file_revealer.h"
#include "fake_file_routes.h"
#include "qml_scene.h"

#include <QQuickWindow> // QmlScene destroys its window inline
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class AppProviders;
class QQuickItem;
class SnackBarRecorder;

// Where saving and opening files are tested: a signed-in session on the fake
// server with its file routes, the chat store, a file cache in a temporary
// folder over a fake file revealer, and a window whose root navigator shows a
// blank page, the calling view, with the chat store above it and its snack
// bars recorded.
class FileSavingFixture
{
public:
    FileSavingFixture();
    ~FileSavingFixture();

    // Starts the server, signs in and loads the window.
    bool start();
    // start(), then the message views' file opener and cache watcher use this
    // fixture's cache and session until the fixture goes.
    bool startForMessageViews();
    // The page on top of the root navigator.
    QQuickItem *page() const;
    // Builds `qml` inside the page, before it completes, so that its items
    // find the page's providers; none, with `error` set, when it does not build.
    std::unique_ptr<QQuickItem> createInPage(const QByteArray &qml, const QUrl &url, QString *error) const;
    // Serves `bytes` under `key` ("image/2024/a.png"); the absolute URL.
    QString serve(const QString &key, const QByteArray &bytes, const FakeFileFaults &faults = {});
    // GETs the file routes have received.
    int fileGets() const;
    // The snack bars shown so far, in order; an error one marked "error: ",
    // a success one "success: ".
    QStringList snackBars() const;

    ChatFixture chat;
    FakeFileRoutes *files = nullptr;
    QTemporaryDir documents;
    std::shared_ptr<FakeFileRevealer> revealer = std::make_shared<FakeFileRevealer>();
    std::unique_ptr<FileManager> fileManager;
    QmlScene scene;
    std::unique_ptr<AppProviders> registry;
    std::unique_ptr<SnackBarRecorder> snackBarRecorder;

private:
    bool m_servesMessageViews = false;
};
