/*
 * Wraps a GStreamer bin as an audio or video track and carries decoded pictures from an appsink to
 * listeners. A track owns one reference to its bin, and setEnabled() reaches into that bin by
 * element name to mute or gate it. Pictures arrive through deliverTrackSample(), are copied into a
 * QVideoFrame and pass to deliverFrame(), which stores the latest and calls the listeners. The
 * last frame and the listeners are shared between threads under m_frameMutex.
 */
#include "features/webrtc/media_stream_track.h"

#include "features/webrtc/call_pipeline.h"
#include "features/webrtc/gst_webrtc_runtime.h"

#include <QUuid>
#include <QVideoFrameFormat>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {
const GstWebRtcApi &trackGst()
{
    return GstWebRtcRuntime::api();
}

// Raw media to RTP. A muted microphone sends silence, a disabled camera
// nothing (the valve); the queue keeps a slow encoder from holding up the source.
QString localTrackPipeline(MediaStreamTrack::Kind kind, const QString &source)
{
    // arg() applies to the literal alone, before it is joined to the source, so a percent sign in
    // the source description is not taken for a marker.
    if (kind == MediaStreamTrack::Kind::audio)
        return source + u" ! queue ! audioconvert ! audioresample ! volume name=mute"
                        u" ! opusenc ! rtpopuspay pt=%1 ! queue"_s.arg(MediaStreamTrack::kOpusPayloadType);
    return source + u" ! valve name=gate drop=false ! queue ! videoconvert ! %1 ! rtpvp8pay pt=%2 ! queue"_s
                        .arg(QLatin1StringView(CallPipeline::kVp8Encoder))
                        .arg(MediaStreamTrack::kVp8PayloadType);
}

// A copy of an I420 sample's planes: the renderer's shaders convert the
// colours, the CPU only moves the bytes. Invalid when the sample is not I420.
QVideoFrame i420VideoFrame(GstSample *sample)
{
    const GstWebRtcApi &gst = trackGst();
    GstCaps *caps = gst.gst_sample_get_caps(sample);
    GstBuffer *buffer = gst.gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst.gst_video_info_from_caps(&info, caps)) return {};
    if (GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_I420) return {};
    GstVideoFrame mapped;
    // From here on the buffer is mapped, and both outcomes below have to reach the unmap at the
    // end.
    if (!gst.gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ)) return {};
    const int width = GST_VIDEO_FRAME_WIDTH(&mapped);
    const int height = GST_VIDEO_FRAME_HEIGHT(&mapped);
    QVideoFrame frame(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_YUV420P));
    if (frame.map(QVideoFrame::WriteOnly)) {
        for (int plane = 0; plane < 3; ++plane) {
            // I420 halves the two colour planes in both directions, rounding up: 1280x720 has
            // colour planes of 640x360, and 5x3 has planes of 3x2. Rounding down would lose the
            // last column and row of odd sizes.
            const int rows = plane == 0 ? height : (height + 1) / 2;
            const int rowBytes = plane == 0 ? width : (width + 1) / 2;
            const auto *from = static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, plane));
            // The two sides may pad their rows differently, so rows are copied one at a time, each
            // with its own stride, and only the picture's bytes are moved.
            const int fromStride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, plane);
            uchar *to = frame.bits(plane);
            const int toStride = frame.bytesPerLine(plane);
            for (int row = 0; row < rows; ++row)
                std::memcpy(to + qsizetype(row) * toStride, from + qsizetype(row) * fromStride, size_t(rowBytes));
        }
        frame.unmap();
    } else {
        frame = {};
    }
    gst.gst_video_frame_unmap(&mapped);
    return frame;
}

// Called by the appsink for each new sample. The weak pointer is locked for the length of the
// delivery, so the track cannot be destroyed in the middle of it; when the track has gone, the
// sample is just released. A sample that does not convert to a picture is still counted as
// decoded.
GstFlowReturn deliverTrackSample(GstAppSink *sink, gpointer data)
{
    const GstWebRtcApi &gst = trackGst();
    GstSample *sample = gst.gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_EOS;
    if (auto track = static_cast<std::weak_ptr<MediaStreamTrack> *>(data)->lock()) {
        if (const QVideoFrame frame = i420VideoFrame(sample); frame.isValid()) track->deliverFrame(frame);
        track->countDecoded();
    }
    gst.gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// Runs when the appsink lets go of its callbacks and frees the weak pointer allocated for them in
// deliverFramesOf().
void deleteDeliveredTrack(gpointer data)
{
    delete static_cast<std::weak_ptr<MediaStreamTrack> *>(data);
}
} // namespace

MediaStreamTrack::MediaStreamTrack(Kind kind, QString id, GstElement *bin, bool remote, bool capture)
    : m_kind(kind)
    , m_id(std::move(id))
    , m_bin(bin)
    , m_remote(remote)
    , m_capture(capture)
{
}

MediaStreamTrack::~MediaStreamTrack()
{
    // The pipeline holds its own reference while the bin is in it.
    if (m_bin) trackGst().gst_object_unref(m_bin);
}

std::shared_ptr<MediaStreamTrack> MediaStreamTrack::createLocal(Kind kind, const QString &source, QString id)
{
    const GstWebRtcApi &gst = trackGst();
    GError *error = nullptr;
    const QByteArray description = localTrackPipeline(kind, source).toUtf8();
    GstElement *bin = gst.gst_parse_bin_from_description(description.constData(), TRUE, &error);
    if (!bin) {
        const QString reason = error ? QString::fromUtf8(error->message) : u"unknown error"_s;
        if (error) gst.g_error_free(error);
        throw MediaTrackError(u"Failed to create the %1 track: "_s.arg(kind == Kind::audio ? "audio" : "video") +
                              reason);
    }
    if (error) gst.g_error_free(error); // a warning about a missing property, the bin stands
    // Makes the floating reference the track's own, the one its destructor gives back.
    gst.gst_object_ref_sink(bin);
    if (id.isEmpty()) id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return std::shared_ptr<MediaStreamTrack>(new MediaStreamTrack(kind, std::move(id), bin, false));
}

// Takes over a reference to the bin without adding one, so the caller has to hand in one that the
// destructor may release.
std::shared_ptr<MediaStreamTrack> MediaStreamTrack::createRemote(Kind kind, QString id, GstElement *bin)
{
    return std::shared_ptr<MediaStreamTrack>(new MediaStreamTrack(kind, std::move(id), bin, true));
}

std::shared_ptr<MediaStreamTrack> MediaStreamTrack::createCapture(Kind kind, GstElement *bin)
{
    auto track = std::shared_ptr<MediaStreamTrack>(
        new MediaStreamTrack(kind, QUuid::createUuid().toString(QUuid::WithoutBraces), bin, false, true));
    const GstWebRtcApi &gst = trackGst();
    // Only a bin with an element named "preview" delivers pictures; the microphone's has none, and
    // its track is made without callbacks.
    if (GstElement *preview = gst.gst_bin_get_by_name(reinterpret_cast<GstBin *>(bin), "preview")) {
        deliverFramesOf(preview, track);
        gst.gst_object_unref(preview);
    }
    return track;
}

void MediaStreamTrack::deliverFramesOf(GstElement *appsink, const std::shared_ptr<MediaStreamTrack> &track)
{
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = deliverTrackSample;
    // The appsink gets a weak pointer because a shared one would close a circle: the track holds
    // the bin, the bin the appsink, and the appsink the track, so none would be freed.
    trackGst().gst_app_sink_set_callbacks(reinterpret_cast<GstAppSink *>(appsink), &callbacks,
                                          new std::weak_ptr<MediaStreamTrack>(track), deleteDeliveredTrack);
}

QString MediaStreamTrack::kindName() const
{
    return m_kind == Kind::audio ? u"audio"_s : u"video"_s;
}

void MediaStreamTrack::setEnabled(bool enabled)
{
    m_enabled = enabled;
    // For a remote track the flag is merely stored; what the peer sends is not changed.
    if (m_remote || !m_bin) return;
    const GstWebRtcApi &gst = trackGst();
    // Both names are tried whatever the kind: video bins contain "gate" and audio bins "mute", and
    // the one that is missing is skipped.
    if (GstElement *gate = gst.gst_bin_get_by_name(reinterpret_cast<GstBin *>(m_bin), "gate")) {
        gst.g_object_set(gate, "drop", enabled ? FALSE : TRUE, nullptr);
        gst.gst_object_unref(gate);
    }
    if (GstElement *mute = gst.gst_bin_get_by_name(reinterpret_cast<GstBin *>(m_bin), "mute")) {
        gst.g_object_set(mute, "mute", enabled ? FALSE : TRUE, nullptr);
        gst.gst_object_unref(mute);
    }
}

QVideoFrame MediaStreamTrack::lastVideoFrame() const
{
    const std::lock_guard lock(m_frameMutex);
    return m_lastFrame;
}

int MediaStreamTrack::addFrameListener(FrameListener listener)
{
    const std::lock_guard lock(m_frameMutex);
    // Keys count upwards and are not reused after a removal, so an old key cannot remove a newer
    // listener.
    const int key = ++m_nextListenerKey;
    m_frameListeners.insert(key, std::move(listener));
    return key;
}

void MediaStreamTrack::removeFrameListener(int key)
{
    const std::lock_guard lock(m_frameMutex);
    m_frameListeners.remove(key);
}

void MediaStreamTrack::deliverFrame(const QVideoFrame &frame)
{
    // Under the lock: a listener removed on another thread is not called afterwards.
    const std::lock_guard lock(m_frameMutex);
    m_lastFrame = frame;
    // Listeners run on the delivering thread with the lock held, so a slow one holds up the stream
    // as well as lastVideoFrame() on other threads.
    for (const auto &listener : std::as_const(m_frameListeners))
        listener(frame);
}
