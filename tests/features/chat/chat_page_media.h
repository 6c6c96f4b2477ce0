#pragma once

#include "core/api/file_api.h"
#include "core/services/file_manager.h"
#include "core/services/media_service.h"
#include "core/services/thumbnail_service.h"
#include "core/utils/permission_manager.h"
#include "fake_file_revealer.h"
#include "fake_file_routes.h"
#include "fake_permission_service.h"
#include "fake_upload_routes.h"
#include "features/chat/audio_recorder_service.h"
#include "features/chat/chat_page_controller.h"
#include "features/chat/media_message_service.h"
#include "home_session_fixture.h"
#include "platform/gst_voice_recorder.h"
#include "sound_files.h"

#include <QTemporaryDir>

#include <memory>

// What the chat screen's controller sends files and voice notes with, over a
// home session's server: the file and upload routes, the REST file client, a
// file cache, a media service that records a live test tone, thumbnails, and
// the system's permissions as the test scripts them (the microphone and the
// camera granted at first). Made after the session started; gone before it.
struct ChatPageMedia
{
    explicit ChatPageMedia(HomeSessionFixture &session)
        : session(session)
        , fileRoutes(session.server)
        , uploads(session.server, fileRoutes)
        , fileApi(session.session.session.api)
        , files(FileManagerOptions{.documentsDir = documents.path(), .revealer = std::make_shared<FakeFileRevealer>()})
        , media(std::make_unique<AudioRecorderService>([] { return std::make_unique<GstVoiceRecorder>(testTone()); }),
                SoundFiles::silentPlayer(), MediaServiceTimings{std::chrono::milliseconds(0)})
        , thumbnails(fileApi)
        , permissions(system)
    {
        system->statuses[Permission::microphone] = PermissionStatus::granted;
        system->statuses[Permission::camera] = PermissionStatus::granted;
    }

    ~ChatPageMedia() { media.dispose(); }

    // A live sine wave stands in for the microphone.
    static GstAudioSource testTone() { return {"audiotestsrc", {{"is-live", "true"}}}; }

    // The controller's services over these; the file picker and the call
    // state are the process's (the view tree's) unless the caller sets them.
    ChatPageControllerServices services(UserService *users)
    {
        return {
            .users = users,
            .media = &media,
            .makeMediaMessages =
                [this](QObject *owner) {
                    return new MediaMessageService({.media = media,
                                                    .thumbnails = thumbnails,
                                                    .fileApi = fileApi,
                                                    .contactApi = session.contactApi,
                                                    .files = files,
                                                    .contacts = session.contacts.get()},
                                                   owner);
                },
            .permissions = &permissions,
            .fileApi = &fileApi,
            .files = &files,
        };
    }

    HomeSessionFixture &session;
    FakeFileRoutes fileRoutes;
    FakeUploadRoutes uploads;
    FileApi fileApi;
    QTemporaryDir documents;
    FileManager files;
    MediaService media;
    ThumbnailService thumbnails;
    std::shared_ptr<FakePermissionService> system = std::make_shared<FakePermissionService>();
    PermissionManager permissions;
};
