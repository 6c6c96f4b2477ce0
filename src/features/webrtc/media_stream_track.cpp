#include "features/webrtc/media_stream_track.h"

#include "features/webrtc/gst_webrtc_runtime.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace {
const GstWebRtcApi &trackGst()
{
    return GstWebRtcRuntime::api();
}

// Raw media to RTP. The valve lets a disabled track send nothing; the queue
// keeps a slow encoder from holding up the source.
QString localTrackPipeline(MediaStreamTrack::Kind kind, const QString &source)
{
    if (kind == MediaStreamTrack::Kind::audio)
        return source + u" ! valve name=gate drop=false ! queue ! audioconvert ! audioresample"
                        u" ! opusenc ! rtpopuspay pt=%1 ! queue"_s.arg(MediaStreamTrack::kOpusPayloadType);
    return source + u" ! valve name=gate drop=false ! queue ! videoconvert"
                    u" ! vp8enc deadline=1 keyframe-max-dist=30 ! rtpvp8pay pt=%1 ! queue"_s.arg(
                        MediaStreamTrack::kVp8PayloadType);
}
} // namespace

MediaStreamTrack::MediaStreamTrack(Kind kind, QString id, GstElement *bin, bool remote)
    : m_kind(kind)
    , m_id(std::move(id))
    , m_bin(bin)
    , m_remote(remote)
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
    gst.gst_object_ref_sink(bin);
    if (id.isEmpty()) id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return std::shared_ptr<MediaStreamTrack>(new MediaStreamTrack(kind, std::move(id), bin, false));
}

std::shared_ptr<MediaStreamTrack> MediaStreamTrack::createRemote(Kind kind, QString id, GstElement *bin)
{
    return std::shared_ptr<MediaStreamTrack>(new MediaStreamTrack(kind, std::move(id), bin, true));
}

QString MediaStreamTrack::kindName() const
{
    return m_kind == Kind::audio ? u"audio"_s : u"video"_s;
}

void MediaStreamTrack::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_remote || !m_bin) return;
    const GstWebRtcApi &gst = trackGst();
    if (GstElement *gate = gst.gst_bin_get_by_name(reinterpret_cast<GstBin *>(m_bin), "gate")) {
        gst.g_object_set(gate, "drop", enabled ? FALSE : TRUE, nullptr);
        gst.gst_object_unref(gate);
    }
}

QImage MediaStreamTrack::lastFrame() const
{
    const std::lock_guard lock(m_frameMutex);
    return m_lastFrame;
}

void MediaStreamTrack::setLastFrame(QImage frame)
{
    const std::lock_guard lock(m_frameMutex);
    m_lastFrame = std::move(frame);
}
