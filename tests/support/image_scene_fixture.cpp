/*
 * Joins a session's fake file routes, the image sources and the scene's network access in start(),
 * and takes the links apart again on destruction.
 */
#include "image_scene_fixture.h"

#include "qml_scene.h"
#include "shared/widgets/image_sources.h"

using namespace Qt::StringLiterals;

ImageSceneFixture::ImageSceneFixture(QmlScene &scene)
    : m_scene(scene)
{
}

ImageSceneFixture::~ImageSceneFixture()
{
    // The destructor's body runs before the members are destroyed, so the scene and the image
    // sources let go of `network` and `session.api` while both still exist.
    m_scene.reset();
    m_scene.setNetworkAccessManagerFactory(nullptr);
    ImageSources::instance().setApiService(nullptr);
}

bool ImageSceneFixture::start()
{
    if (!session.start() || !cacheDir.isValid()) return false;
    files = std::make_unique<FakeFileRoutes>(session.server);
    ImageSources::instance().setApiService(&session.api);
    network = std::make_unique<ImageNetworkFactory>(ImageNetworkFactory::cacheFolderIn(cacheDir.path()));
    m_scene.setNetworkAccessManagerFactory(network.get());
    return true;
}

int ImageSceneFixture::fileRequests() const
{
    int count = 0;
    for (const FakeRequest &request : session.server.requests())
        count += request.path.startsWith(u"/im/v1/file/"_s);
    return count;
}
