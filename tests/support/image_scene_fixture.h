#pragma once

#include "fake_file_routes.h"
#include "session_fixture.h"
#include "shared/utils/image_network_factory.h"

#include <QTemporaryDir>

#include <memory>

class QmlScene;

// A signed-in session whose file routes serve pictures, and a scene whose
// pictures load through the app's network path with its disk cache in a
// temporary folder. When it goes, the scene is emptied and the process's
// image sources forget the session.
class ImageSceneFixture
{
public:
    explicit ImageSceneFixture(QmlScene &scene);
    ~ImageSceneFixture();

    bool start();
    // The requests for files ("/im/v1/file/…") the server has had.
    int fileRequests() const;

    SessionFixture session;
    std::unique_ptr<FakeFileRoutes> files;
    QTemporaryDir cacheDir;
    std::unique_ptr<ImageNetworkFactory> network;

private:
    QmlScene &m_scene;
};
