/*
 * Supplies the sources of a call's audio and video, either real devices or generated test media,
 * as chosen once from the settings. The choice made at construction steers the device list, the
 * picture size and which GStreamer elements are built. Listing real devices blocks, so it runs on
 * a background worker, while test devices are returned directly. Failures to load GStreamer or to
 * create an element surface as MediaTrackError.
 */
#include "features/webrtc/media_source_factory.h"

#include "core/utils/background_task.h"
#include "features/webrtc/gst_webrtc_runtime.h"
#include "features/webrtc/media_stream_track.h"

#include <QRegularExpression>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace {
const auto kCaptureSourceSetting = u"calls/captureSource"_s;
const auto kTestVideoSizeSetting = u"calls/testVideoSize"_s;

const GstWebRtcApi &sourceGst()
{
    // Callers of this factory then have one exception type to handle, whether the runtime or a
    // single element is missing.
    try {
        return GstWebRtcRuntime::api();
    } catch (const GstRuntimeError &error) {
        throw MediaTrackError(QString::fromUtf8(error.what()));
    }
}

QString deviceKind(const QString &deviceClass)
{
    // Matches part of the class, so a longer one such as "Audio/Source/Virtual" still becomes
    // audioinput. A class that fits none gives an empty kind, and the probe skips that device.
    if (deviceClass.contains(u"Audio/Source"_s)) return u"audioinput"_s;
    if (deviceClass.contains(u"Audio/Sink"_s)) return u"audiooutput"_s;
    if (deviceClass.contains(u"Video/Source"_s)) return u"videoinput"_s;
    return {};
}

// A stable id for the device: its node or path where the provider gives
// one, else its name.
QString deviceId(const GstWebRtcApi &gst, GstDevice *device, const QString &label)
{
    GstStructure *properties = gst.gst_device_get_properties(device);
    QString id;
    // The first key present wins, so a camera with both a V4L2 path and a node name is known by
    // its path.
    for (const char *key : {"api.v4l2.path", "device.path", "node.name", "udev.id"}) {
        if (!properties) break;
        if (const gchar *value = gst.gst_structure_get_string(properties, key)) {
            id = QString::fromUtf8(value);
            break;
        }
    }
    if (properties) gst.gst_structure_free(properties);
    return id.isEmpty() ? label : id;
}

// Blocks while the providers probe (the sound server, /dev/video*): run on a worker.
QList<MediaDeviceInfo> probeMediaDevices()
{
    const GstWebRtcApi &gst = sourceGst();
    GstDeviceMonitor *monitor = gst.gst_device_monitor_new();
    for (const char *deviceClass : {"Audio/Source", "Audio/Sink", "Video/Source"})
        gst.gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
    QList<MediaDeviceInfo> found;
    GList *devices = gst.gst_device_monitor_get_devices(monitor);
    for (GList *item = devices; item; item = item->next) {
        auto *device = static_cast<GstDevice *>(item->data);
        gchar *name = gst.gst_device_get_display_name(device);
        gchar *deviceClass = gst.gst_device_get_device_class(device);
        const QString label = QString::fromUtf8(name);
        const QString kind = deviceKind(QString::fromUtf8(deviceClass));
        gst.g_free(name);
        gst.g_free(deviceClass);
        if (!kind.isEmpty()) found.append({deviceId(gst, device, label), label, kind});
        // The returned list carries a reference to each device, so skipped devices are released
        // too; g_list_free then frees only the list cells.
        gst.gst_object_unref(device);
    }
    gst.g_list_free(devices);
    gst.gst_object_unref(monitor);
    return found;
}

GstElement *makeSourceElement(const char *factory)
{
    GstElement *source = sourceGst().gst_element_factory_make(factory, nullptr);
    if (!source) throw MediaTrackError(u"GStreamer has no %1 element"_s.arg(QLatin1StringView(factory)));
    return source;
}
} // namespace

MediaSourceFactory::MediaSourceFactory(Capture capture, QSize testVideoSize)
    : m_capture(capture)
    , m_testVideoSize(testVideoSize)
{
}

MediaSourceFactory::~MediaSourceFactory() = default;

std::shared_ptr<MediaSourceFactory> MediaSourceFactory::fromSettings(const QSettings &settings)
{
    const Capture capture =
        settings.value(kCaptureSourceSetting).toString() == u"test"_s ? Capture::test : Capture::devices;
    QSize size = kCameraSize;
    // "640 x 480" gives 640 by 480. Each side needs two to four digits, so "5x5" or "12800x720"
    // doesn't match and the camera size stays; the limit also means toInt cannot overflow.
    static const QRegularExpression sizePattern(u"^\\s*(\\d{2,4})\\s*[xX×]\\s*(\\d{2,4})\\s*$"_s);
    if (const auto match = sizePattern.match(settings.value(kTestVideoSizeSetting).toString()); match.hasMatch())
        size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
    return std::make_shared<MediaSourceFactory>(capture, size);
}

std::shared_ptr<MediaSourceFactory> MediaSourceFactory::fromSettings()
{
    return fromSettings(QSettings());
}

QSize MediaSourceFactory::videoSize() const
{
    return m_capture == Capture::test ? m_testVideoSize : kCameraSize;
}

QList<MediaDeviceInfo> MediaSourceFactory::testDevices()
{
    return {{u"test-front-camera"_s, u"Front Camera"_s, u"videoinput"_s},
            {u"test-rear-camera"_s, u"rear cam"_s, u"videoinput"_s},
            {u"test-microphone"_s, u"Test Microphone"_s, u"audioinput"_s}};
}

QCoro::Task<QList<MediaDeviceInfo>> MediaSourceFactory::enumerateDevices() const
{
    if (m_capture == Capture::test) co_return testDevices();
    co_return co_await runInBackground(probeMediaDevices);
}

GstElement *MediaSourceFactory::createAudioSource() const
{
    if (m_capture == Capture::devices) return makeSourceElement("pulsesrc");
    GstElement *source = makeSourceElement("audiotestsrc");
    // The arguments are variadic and unconverted: freq and volume must be written as doubles,
    // because a plain 440 would be read wrongly.
    sourceGst().g_object_set(source, "is-live", TRUE, "freq", 440.0, "volume", 0.5, nullptr);
    return source;
}

GstElement *MediaSourceFactory::createVideoSource() const
{
    if (m_capture == Capture::devices) return makeSourceElement("v4l2src");
    // The test camera: the colour bars (a still picture), drawn once in the
    // size and format the capture asks for and sent again at its rate, live.
    // Drawing them for every picture would cost more than a camera does.
    const GstWebRtcApi &gst = sourceGst();
    GError *error = nullptr;
    // TRUE exposes the unlinked output of imagefreeze as a pad of the bin, so callers can link the
    // bin like a single source element.
    GstElement *source =
        gst.gst_parse_bin_from_description("videotestsrc num-buffers=1 ! imagefreeze is-live=true", TRUE, &error);
    // Copies the message before the error is freed; it is used only if no element came back.
    const QString reason = error ? QString::fromUtf8(error->message) : u"unknown error"_s;
    if (error) gst.g_error_free(error);
    if (!source) throw MediaTrackError(u"GStreamer has no test camera: "_s + reason);
    return source;
}
