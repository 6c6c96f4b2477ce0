#pragma once

#include "platform/mpv_player.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class AudioRecorderService;

struct MediaServiceTimings
{
    // How long a media file stays open, paused, before its duration is read.
    std::chrono::milliseconds durationProbeWait = std::chrono::milliseconds(500);
};

// The chat page's handle on voice recording (it forwards to the one voice
// recorder it owns) and the measure of a media file's duration before it is sent.
class MediaService : public QObject
{
    Q_OBJECT

public:
    using Timings = MediaServiceTimings;

    MediaService(std::unique_ptr<AudioRecorderService> recorder, MpvPlayerOptions playerOptions = {},
                 Timings timings = {}, QObject *parent = nullptr);
    ~MediaService() override;

    // The process instance, created on first use, over the desktop's default sound input.
    static MediaService &instance();

    AudioRecorderService &recorder() const { return *m_recorder; }

    void initialize();
    // The recording's path, or none when the recorder refused or failed. Never throws.
    QCoro::Task<std::optional<QString>> startRecording();
    // The path is read afterwards with getRecordPath().
    QCoro::Task<> stopRecording();
    // Stops the recording and deletes its file.
    QCoro::Task<> cancelRecording();
    void resetRecorder();
    std::optional<QString> getRecordPath() const;
    void dispose();

    // The duration of the media at `location` (a local path or an "http"
    // address) in whole seconds; none when it is not above 0 or the media
    // cannot be opened. Never throws.
    QCoro::Task<std::optional<int>> getMediaDuration(QString location);

private:
    std::unique_ptr<AudioRecorderService> m_recorder;
    MpvPlayerOptions m_playerOptions;
    Timings m_timings;
};
