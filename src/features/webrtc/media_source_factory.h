#pragma once

#include <QCoroTask>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>

class QSettings;
typedef struct _GstElement GstElement;

// One media device as the system lists it. `kind` is "audioinput",
// "audiooutput" or "videoinput".
struct MediaDeviceInfo
{
    QString deviceId;
    QString label;
    QString kind;

    bool operator==(const MediaDeviceInfo &) const = default;
};

// Where the local media of a call comes from: the microphone and the camera
// (pulsesrc, v4l2src; devices listed by GStreamer's device monitor), or,
// where no devices may be used (tests, CI, the demo), live test sources and
// a fixed device list. Overridable so that a test can script the devices.
class MediaSourceFactory
{
public:
    enum class Capture { devices, test };

    // The capture size and rate a call asks of the camera.
    static constexpr QSize kCameraSize{1280, 720};
    static constexpr int kCameraFrameRate = 30;

    explicit MediaSourceFactory(Capture capture = Capture::devices, QSize testVideoSize = kCameraSize);
    virtual ~MediaSourceFactory();

    // From the settings "calls/captureSource" ("test" for test sources) and
    // "calls/testVideoSize" ("640x480"; the camera's size when unset or unreadable).
    static std::shared_ptr<MediaSourceFactory> fromSettings(const QSettings &settings);
    static std::shared_ptr<MediaSourceFactory> fromSettings();

    Capture capture() const { return m_capture; }
    // The size of the captured pictures: the camera's, or the test size.
    QSize videoSize() const;

    // The devices, in the system's order; the fixed list with test sources.
    // Throws MediaTrackError when GStreamer cannot be loaded.
    virtual QCoro::Task<QList<MediaDeviceInfo>> enumerateDevices() const;
    // "Front Camera", "rear cam", "Test Microphone".
    static QList<MediaDeviceInfo> testDevices();

    // A new live source of raw audio or video (a floating reference), the
    // system's default device. Throws MediaTrackError when GStreamer lacks it.
    GstElement *createAudioSource() const;
    GstElement *createVideoSource() const;

private:
    Capture m_capture;
    QSize m_testVideoSize;
};
