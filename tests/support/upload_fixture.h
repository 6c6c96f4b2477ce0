#pragma once

#include "core/api/file_api.h"
#include "fake_file_routes.h"
#include "fake_upload_routes.h"
#include "session_fixture.h"

// A signed-in, sealed session over the fake server with its file and upload
// routes, and the client's FileApi over that session's REST client.
class UploadFixture
{
public:
    explicit UploadFixture(FileApiTimings timings = {});
    ~UploadFixture();
    UploadFixture(const UploadFixture &) = delete;
    UploadFixture &operator=(const UploadFixture &) = delete;

    // Starts the server and signs in.
    bool start();

    SessionFixture session;
    FakeFileRoutes files{session.server};
    FakeUploadRoutes uploads{session.server, files};
    FileApi fileApi;
    FakeUserRoutes::IssuedSession issued;
};
