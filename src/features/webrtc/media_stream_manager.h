#pragma once

#include "core/utils/permission_manager.h"
#include "features/webrtc/media_source_factory.h"
#include "platform/permission_service.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class AudioSession;
class MediaStream;
class MediaStreamTrack;
class PermissionService;
typedef struct _GstElement GstElement;

// The kinds of media device ("audioinput", "audiooutput", "videoinput").
enum class MediaDeviceType { audioInput, audioOutput, videoInput };

// The local media of a call: the microphone stream and the camera stream,
// captured in the call's pipeline from the moment they are made (the camera's
// preview shows before any connection sends it), the device lists and the
// camera in use, mute and camera switches, the speaker-or-earpiece choice and
// the platform audio session. The media engine makes one per configuration.
//
// The microphone runs through an echo canceller that listens to what the
// call plays: remote audio goes through speaker() (see
// PeerConnectionManager::setAudioMixer).
class MediaStreamManager : public QObject
{
    Q_OBJECT

public:
    // What the manager uses of the system; an empty member is the desktop's
    // (the sources from the settings).
    struct Platform
    {
        std::shared_ptr<PermissionService> permissions;
        std::shared_ptr<AudioSession> audioSession;
        std::shared_ptr<MediaSourceFactory> sources;
        // The GStreamer description of what plays the call's sound.
        QString audioOutput = QStringLiteral("autoaudiosink");
    };

    // `pipeline` must outlive the manager and be playing.
    explicit MediaStreamManager(GstElement *pipeline, QObject *parent = nullptr);
    MediaStreamManager(GstElement *pipeline, Platform platform, QObject *parent = nullptr);
    // Stops the streams.
    ~MediaStreamManager() override;

    // Each asks for the permission first (over the call screens when a
    // navigator is mounted), stops the stream it replaces, and gives the new
    // one. Throws MediaTrackError: "Unable to getUserMedia: NotAllowedError - …"
    // when refused, or what capture failed with.
    QCoro::Task<std::shared_ptr<MediaStream>> createAudioStream();
    QCoro::Task<std::shared_ptr<MediaStream>> createVideoStream();

    // Lists the devices again and picks the camera: the first found, or the
    // last one whose label says it faces the user. Never throws.
    QCoro::Task<> enumerateDevices();
    QList<MediaDeviceInfo> getDevices(MediaDeviceType type) const;
    const std::optional<MediaDeviceInfo> &selectedCamera() const { return m_selectedCamera; }
    // Whether the camera in use faces the user: true unless its label says
    // back, rear, environment or 后置 (also without a camera).
    bool isFrontCamera() const;

    const std::shared_ptr<MediaStream> &localAudioStream() const { return m_localAudioStream; }
    const std::shared_ptr<MediaStream> &localVideoStream() const { return m_localVideoStream; }
    bool isAudioEnabled() const { return m_isAudioEnabled; }
    bool isVideoEnabled() const { return m_isVideoEnabled; }
    bool isSpeakerOn() const { return m_isSpeakerOn; }

    // Mute and camera switches: invert the first track's flag; nothing without a stream.
    void toggleAudio();
    void toggleVideo();
    // Stores the choice and, during a call (an audio stream exists), sets
    // the audio session for a voice call on it. Never throws.
    QCoro::Task<> setSpeakerOn(bool on);
    // Back to the idle application's audio session. Never throws.
    QCoro::Task<> deactivateAudioSession();

    // Lets both streams go: their capture stops on a worker thread (see
    // stopped()), and a stream being made meanwhile is given up. The flags,
    // the speaker choice and the devices stay.
    void stopStreams();
    // Completes when every capture stopped so far has left the pipeline.
    QCoro::Task<> stopped();

    // The mixer in the pipeline that plays the call's remote audio past the
    // microphone's echo probe; made on first use. Throws MediaTrackError when
    // GStreamer cannot make it.
    GstElement *speaker();
    // Takes the speaker out of the pipeline (see stopped()) once nothing
    // plays through it; the next speaker() makes a new one.
    void releaseSpeaker();

private:
    QCoro::Task<bool> ensurePermission(Permission permission);
    QCoro::Task<std::shared_ptr<MediaStream>> createStream(Permission permission);
    std::shared_ptr<MediaStream> captureAudio();
    std::shared_ptr<MediaStream> captureVideo();
    // `source` (floating) and the `processing` after it, in a bin of their
    // own in the pipeline, playing. Throws MediaTrackError.
    std::shared_ptr<MediaStreamTrack> startCapture(bool audio, GstElement *source, const QString &processing);
    void stopStream(const std::shared_ptr<MediaStream> &stream);

    GstElement *m_pipeline;
    Platform m_platform;
    PermissionManager m_permissionDialogs;
    // The echo probe the microphone's canceller listens to, named for this manager.
    QByteArray m_echoProbeName;
    GstElement *m_speakerMixer = nullptr;
    GstElement *m_speakerOutput = nullptr;

    std::shared_ptr<MediaStream> m_localAudioStream;
    std::shared_ptr<MediaStream> m_localVideoStream;
    QList<MediaDeviceInfo> m_audioInputs;
    QList<MediaDeviceInfo> m_audioOutputs;
    QList<MediaDeviceInfo> m_videoInputs;
    std::optional<MediaDeviceInfo> m_selectedCamera;
    bool m_isAudioEnabled = true;
    bool m_isVideoEnabled = true;
    bool m_isSpeakerOn = true;
    // Moves at every stopStreams(): a stream asked for before it is not made.
    int m_generation = 0;
    QList<QFuture<void>> m_stops;
};
