#include "features/webrtc/peer_connection.h"

#include "core/utils/background_task.h"
#include "features/webrtc/call_pipeline.h"
#include "features/webrtc/data_channel.h"
#include "features/webrtc/gst_thread_bridge.h"
#include "features/webrtc/gst_webrtc_runtime.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_track.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QPointer>
#include <QRegularExpression>

#include <coroutine>
#include <mutex>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// How long addTrack waits for a new track's first caps, and how often it looks.
constexpr auto kTrackCapsWait = 2000ms;
constexpr auto kTrackCapsPoll = 5ms;

const GstWebRtcApi &pcGst()
{
    return GstWebRtcRuntime::api();
}

// The text of a GError in a promise's reply, or of a missing reply.
QString peerConnectionReplyError(const GstStructure *reply)
{
    if (!reply || !pcGst().gst_structure_has_field(reply, "error")) return {};
    const GValue *value = pcGst().gst_structure_get_value(reply, "error");
    const auto *error = value ? static_cast<const GError *>(pcGst().g_value_get_boxed(value)) : nullptr;
    return error && error->message ? QString::fromUtf8(error->message) : u"webrtcbin refused the request"_s;
}

GstWebRTCSDPType peerConnectionSdpType(const QString &type)
{
    if (type == u"offer"_s) return GST_WEBRTC_SDP_TYPE_OFFER;
    if (type == u"pranswer"_s) return GST_WEBRTC_SDP_TYPE_PRANSWER;
    if (type == u"answer"_s) return GST_WEBRTC_SDP_TYPE_ANSWER;
    if (type == u"rollback"_s) return GST_WEBRTC_SDP_TYPE_ROLLBACK;
    throw PeerConnectionError(u"Unknown session description type: "_s + type);
}

// Remote RTP to decoded media. Anything but Opus and VP8 is dropped: this
// client offers nothing else. Audio for a mixer ends unlinked (the bin's
// "src" pad). Pictures stay I420, as the decoder gives them, for the
// renderer; the sink keeps two at most, dropping older ones.
QString remoteTrackPipeline(const QString &encoding, const QString &audioOutput, bool toMixer)
{
    if (encoding == u"OPUS"_s)
        return u"queue ! rtpopusdepay ! opusdec name=decoder ! audioconvert ! audioresample"_s +
               (toMixer ? QString() : u" ! "_s + audioOutput);
    if (encoding == u"VP8"_s)
        return u"queue ! rtpvp8depay ! vp8dec name=decoder ! videoconvert ! video/x-raw,format=I420"
               u" ! appsink name=frames sync=false async=false max-buffers=2 drop=true"_s;
    return u"fakesink sync=false async=false"_s;
}

GstPadProbeReturn countDecodedAudio(GstPad *, GstPadProbeInfo *, gpointer data)
{
    if (auto track = static_cast<std::weak_ptr<MediaStreamTrack> *>(data)->lock()) track->countDecoded();
    return GST_PAD_PROBE_OK;
}

void deleteWeakTrack(gpointer data)
{
    delete static_cast<std::weak_ptr<MediaStreamTrack> *>(data);
}

// The stream and track ids the remote description gives media line `mline`:
// "a=msid:<stream> <track>", or the msid of an "a=ssrc" line.
std::pair<QString, QString> remoteMediaIds(GstElement *webrtc, guint mline)
{
    const GstWebRtcApi &gst = pcGst();
    GstWebRTCSessionDescription *description = nullptr;
    gst.g_object_get(webrtc, "remote-description", &description, nullptr);
    if (!description) return {};
    QString msid;
    if (const GstSDPMedia *media = mline < gst.gst_sdp_message_medias_len(description->sdp)
                                       ? gst.gst_sdp_message_get_media(description->sdp, mline)
                                       : nullptr) {
        if (const gchar *value = gst.gst_sdp_media_get_attribute_val(media, "msid")) {
            msid = QString::fromUtf8(value);
        } else {
            for (guint i = 0; const gchar *ssrc = gst.gst_sdp_media_get_attribute_val_n(media, "ssrc", i); ++i) {
                const QString line = QString::fromUtf8(ssrc);
                if (const qsizetype at = line.indexOf(u" msid:"_s); at >= 0) {
                    msid = line.mid(at + 6);
                    break;
                }
            }
        }
    }
    gst.gst_webrtc_session_description_free(description);
    const QStringList parts = msid.split(u' ', Qt::SkipEmptyParts);
    return {parts.value(0), parts.value(1)};
}
// webrtcbin writes a track's ssrc, and with it the stream id (msid), into an
// offer only from its transceiver's codec preferences: once the track's caps
// flow (the payloader's, with the ssrc), they become the preferences.
void preferSentCaps(GstPad *sent)
{
    const GstWebRtcApi &gst = pcGst();
    GstCaps *caps = gst.gst_pad_get_current_caps(sent);
    GstPad *input = gst.gst_pad_get_peer(sent);
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    if (input) gst.g_object_get(input, "transceiver", &transceiver, nullptr);
    if (transceiver && caps) gst.g_object_set(transceiver, "codec-preferences", caps, nullptr);
    if (transceiver) gst.gst_object_unref(transceiver);
    if (input) gst.gst_object_unref(input);
    if (caps) gst.gst_caps_unref(caps);
}
} // namespace

// webrtcbin's answer to one request, kept until the coroutine that asked
// reads it on the UI thread.
struct PeerConnectionReply
{
    PeerConnectionReply() = default;
    PeerConnectionReply(const PeerConnectionReply &) = delete;
    PeerConnectionReply &operator=(const PeerConnectionReply &) = delete;
    ~PeerConnectionReply()
    {
        if (promise) pcGst().gst_promise_unref(promise);
    }

    // Resumes the waiting coroutine once, on the UI thread.
    void settle(QString why = {})
    {
        if (settled) return;
        settled = true;
        failure = std::move(why);
        if (waiter) std::exchange(waiter, nullptr).resume();
    }

    GstPromise *promise = nullptr;
    std::coroutine_handle<> waiter;
    bool settled = false;
    // Set when the connection closed before webrtcbin answered.
    QString failure;
};

struct PeerConnectionReplyAwaiter
{
    std::shared_ptr<PeerConnectionReply> reply;
    bool await_ready() const noexcept { return reply->settled; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { reply->waiter = handle; }
    void await_resume() const noexcept {}
};

struct PeerConnection::Shared
{
    ~Shared()
    {
        if (audioMixer) pcGst().gst_object_unref(audioMixer);
    }

    std::shared_ptr<GstThreadBridge> bridge;
    GstElement *pipeline = nullptr;
    // Our reference, given up by the closing.
    GstElement *webrtc = nullptr;
    QString audioOutput;
    // Our reference, or none.
    GstElement *audioMixer = nullptr;
    QString peerId;

    std::mutex mutex;
    bool closing = false;
    // Remote tracks whose bins are in the pipeline.
    QList<std::shared_ptr<MediaStreamTrack>> remoteTracks;

    // UI thread only: requests webrtcbin has not answered yet.
    QList<std::shared_ptr<PeerConnectionReply>> pending;
};

struct PeerConnectionEvents
{
    using Shared = PeerConnection::Shared;

    // Handlers hold the shared state weakly: it goes with the connection.
    static gpointer userData(const std::shared_ptr<Shared> &shared) { return new std::weak_ptr<Shared>(shared); }
    static void deleteUserData(gpointer data, GClosure *) { delete static_cast<std::weak_ptr<Shared> *>(data); }
    static std::shared_ptr<Shared> sharedOf(gpointer data)
    {
        return static_cast<std::weak_ptr<Shared> *>(data)->lock();
    }

    static void connect(const std::shared_ptr<Shared> &shared, const char *signal, void *handler)
    {
        pcGst().g_signal_connect_data(shared->webrtc, signal, reinterpret_cast<GCallback>(handler), userData(shared),
                                      deleteUserData, GConnectFlags(0));
    }

    static void iceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data)
    {
        const auto shared = sharedOf(data);
        if (!shared) return;
        const RTCIceCandidate found{.candidate = QString::fromUtf8(candidate ? candidate : ""),
                                    .sdpMid = std::nullopt,
                                    .sdpMLineIndex = int(mline)};
        shared->bridge->post([found](QObject *target) {
            auto *connection = static_cast<PeerConnection *>(target);
            if (connection->onIceCandidate) connection->onIceCandidate(found);
        });
    }

    static void connectionState(GObject *webrtc, GParamSpec *, gpointer data)
    {
        const auto shared = sharedOf(data);
        if (!shared) return;
        GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
        pcGst().g_object_get(webrtc, "connection-state", &state, nullptr);
        RTCPeerConnectionState mapped = RTCPeerConnectionState::new_;
        switch (state) {
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
            mapped = RTCPeerConnectionState::connecting;
            break;
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
            mapped = RTCPeerConnectionState::connected;
            break;
        case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
            mapped = RTCPeerConnectionState::disconnected;
            break;
        case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
            mapped = RTCPeerConnectionState::failed;
            break;
        case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
            mapped = RTCPeerConnectionState::closed;
            break;
        default:
            break;
        }
        shared->bridge->post([mapped](QObject *target) {
            auto *connection = static_cast<PeerConnection *>(target);
            if (connection->m_connectionState == mapped) return;
            connection->m_connectionState = mapped;
            if (connection->onConnectionStateChange) connection->onConnectionStateChange(mapped);
        });
    }

    static void gatheringState(GObject *webrtc, GParamSpec *, gpointer data)
    {
        const auto shared = sharedOf(data);
        if (!shared) return;
        GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
        pcGst().g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
        const RTCIceGatheringState mapped =
            state == GST_WEBRTC_ICE_GATHERING_STATE_GATHERING  ? RTCIceGatheringState::gathering
            : state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE ? RTCIceGatheringState::complete
                                                               : RTCIceGatheringState::new_;
        shared->bridge->post([mapped](QObject *target) {
            auto *connection = static_cast<PeerConnection *>(target);
            if (connection->onIceGatheringStateChange) connection->onIceGatheringStateChange(mapped);
        });
    }

    static void dataChannel(GstElement *, GstWebRTCDataChannel *channel, gpointer data)
    {
        const auto shared = sharedOf(data);
        if (!shared || !channel) return;
        // Listening starts here, before the channel can deliver anything.
        auto channelBridge = DataChannel::listen(channel);
        shared->bridge->post([channel, channelBridge](QObject *target) {
            auto *connection = static_cast<PeerConnection *>(target);
            auto *wrapped = new DataChannel(channel, channelBridge, connection);
            if (connection->onDataChannel) connection->onDataChannel(wrapped);
        });
    }

    // A remote media line started: decode it in the pipeline, on this
    // streaming thread (data flows at once), then tell the UI thread.
    static void padAdded(GstElement *webrtc, GstPad *pad, gpointer data)
    {
        const auto shared = sharedOf(data);
        if (!shared || GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
        const GstWebRtcApi &gst = pcGst();

        GstCaps *caps = gst.gst_pad_get_current_caps(pad);
        if (!caps) caps = gst.gst_pad_query_caps(pad, nullptr);
        QString media, encoding;
        if (caps && gst.gst_caps_get_size(caps) > 0) {
            const GstStructure *structure = gst.gst_caps_get_structure(caps, 0);
            media = QString::fromUtf8(gst.gst_structure_get_string(structure, "media"));
            encoding = QString::fromUtf8(gst.gst_structure_get_string(structure, "encoding-name")).toUpper();
        }
        if (caps) gst.gst_caps_unref(caps);
        const auto kind = media == u"video"_s ? MediaStreamTrack::Kind::video : MediaStreamTrack::Kind::audio;

        guint mline = 0;
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        gst.g_object_get(pad, "transceiver", &transceiver, nullptr);
        if (transceiver) {
            gst.g_object_get(transceiver, "mlineindex", &mline, nullptr);
            gst.gst_object_unref(transceiver);
        }
        auto [streamId, trackId] = remoteMediaIds(webrtc, mline);
        // webrtcbin names the pad's stream itself when the description gave one.
        gchar *padStream = nullptr;
        gst.g_object_get(pad, "msid", &padStream, nullptr);
        if (padStream && *padStream) streamId = QString::fromUtf8(padStream);
        gst.g_free(padStream);
        if (trackId.isEmpty()) trackId = u"%1-%2"_s.arg(media.isEmpty() ? u"media"_s : media).arg(mline);

        const bool toMixer = shared->audioMixer && kind == MediaStreamTrack::Kind::audio;
        const QByteArray description = remoteTrackPipeline(encoding, shared->audioOutput, toMixer).toUtf8();
        GError *error = nullptr;
        GstElement *bin = gst.gst_parse_bin_from_description(description.constData(), TRUE, &error);
        if (error) gst.g_error_free(error);
        if (!bin) return;
        gst.gst_object_ref_sink(bin);
        auto track = MediaStreamTrack::createRemote(kind, trackId, bin);
        if (GstElement *frames = gst.gst_bin_get_by_name(reinterpret_cast<GstBin *>(bin), "frames")) {
            MediaStreamTrack::deliverFramesOf(frames, track);
            gst.gst_object_unref(frames);
        } else if (GstElement *decoder = gst.gst_bin_get_by_name(reinterpret_cast<GstBin *>(bin), "decoder")) {
            GstPad *decoded = gst.gst_element_get_static_pad(decoder, "src");
            gst.gst_pad_add_probe(decoded, GST_PAD_PROBE_TYPE_BUFFER, countDecodedAudio,
                                  new std::weak_ptr<MediaStreamTrack>(track), deleteWeakTrack);
            gst.gst_object_unref(decoded);
            gst.gst_object_unref(decoder);
        }

        {
            const std::lock_guard lock(shared->mutex);
            if (shared->closing) return; // the track and its bin go with this scope
            shared->remoteTracks.append(track);
            gst.gst_bin_add(reinterpret_cast<GstBin *>(shared->pipeline), bin);
        }
        if (toMixer) {
            GstPad *decoded = gst.gst_element_get_static_pad(bin, "src");
            GstPad *mixerInput = gst.gst_element_request_pad_simple(shared->audioMixer, "sink_%u");
            if (decoded && mixerInput) gst.gst_pad_link(decoded, mixerInput);
            if (mixerInput) gst.gst_object_unref(mixerInput);
            if (decoded) gst.gst_object_unref(decoded);
        }
        gst.gst_element_sync_state_with_parent(bin);
        GstPad *input = gst.gst_element_get_static_pad(bin, "sink");
        gst.gst_pad_link(pad, input);
        gst.gst_object_unref(input);

        shared->bridge->post([track, streamId](QObject *target) {
            static_cast<PeerConnection *>(target)->trackArrived(track, streamId);
        });
    }

    static void replied(GstPromise *, gpointer data)
    {
        auto *context = static_cast<std::pair<std::weak_ptr<Shared>, std::weak_ptr<PeerConnectionReply>> *>(data);
        const auto shared = context->first.lock();
        if (!shared) return;
        shared->bridge->post([reply = context->second](QObject *target) {
            const auto answered = reply.lock();
            if (!answered) return;
            static_cast<PeerConnection *>(target)->m_shared->pending.removeOne(answered);
            answered->settle();
        });
    }
    static void deleteReplyContext(gpointer data)
    {
        delete static_cast<std::pair<std::weak_ptr<Shared>, std::weak_ptr<PeerConnectionReply>> *>(data);
    }

    // Takes the elements out of the pipeline and lets them go. Blocks while
    // GStreamer's threads stop: run on a worker.
    static void removeElements(GstElement *pipeline, const QList<GstElement *> &elements, GstElement *webrtc)
    {
        const GstWebRtcApi &gst = pcGst();
        for (GstElement *element : elements) {
            // A remote audio bin that played through a mixer gives its mixer input back.
            GstPad *mixerInput = nullptr;
            if (GstPad *output = gst.gst_element_get_static_pad(element, "src")) {
                mixerInput = gst.gst_pad_get_peer(output);
                gst.gst_object_unref(output);
            }
            gst.gst_element_set_state(element, GST_STATE_NULL);
            gst.gst_bin_remove(reinterpret_cast<GstBin *>(pipeline), element);
            // A negotiated webrtcbin is held by its own transports (a cycle
            // our release does not end): disposed once it is out of the
            // pipeline and stopped, it lets its ICE agent, its children and
            // their threads go instead of keeping them for the process's life.
            if (element == webrtc) gst.g_object_run_dispose(reinterpret_cast<GObject *>(element));
            gst.gst_object_unref(element);
            if (mixerInput) {
                if (auto *mixer = reinterpret_cast<GstElement *>(GST_OBJECT_PARENT(mixerInput)))
                    gst.gst_element_release_request_pad(mixer, mixerInput);
                gst.gst_object_unref(mixerInput);
            }
        }
    }
};

QString rtcPeerConnectionStateName(RTCPeerConnectionState state)
{
    switch (state) {
    case RTCPeerConnectionState::new_:
        return u"new"_s;
    case RTCPeerConnectionState::connecting:
        return u"connecting"_s;
    case RTCPeerConnectionState::connected:
        return u"connected"_s;
    case RTCPeerConnectionState::disconnected:
        return u"disconnected"_s;
    case RTCPeerConnectionState::failed:
        return u"failed"_s;
    case RTCPeerConnectionState::closed:
        return u"closed"_s;
    }
    return {};
}

QString rtcIceGatheringStateName(RTCIceGatheringState state)
{
    switch (state) {
    case RTCIceGatheringState::new_:
        return u"new"_s;
    case RTCIceGatheringState::gathering:
        return u"gathering"_s;
    case RTCIceGatheringState::complete:
        return u"complete"_s;
    }
    return {};
}

PeerConnection::PeerConnection(QString peerId, const PeerConnectionConfiguration &configuration, GstElement *pipeline,
                               QObject *parent)
    : QObject(parent)
    , m_peerId(std::move(peerId))
{
    const GstWebRtcApi *api = nullptr;
    try {
        api = &GstWebRtcRuntime::api();
    } catch (const GstRuntimeError &error) {
        throw PeerConnectionError(QString::fromUtf8(error.what()));
    }
    const GstWebRtcApi &gst = *api;
    GstElement *webrtc = gst.gst_element_factory_make("webrtcbin", nullptr);
    if (!webrtc) throw PeerConnectionError(u"GStreamer has no webrtcbin element"_s);
    gst.gst_object_ref_sink(webrtc);

    m_shared = std::make_shared<Shared>();
    m_shared->bridge = GstThreadBridge::create(this);
    m_shared->pipeline = pipeline;
    m_shared->webrtc = webrtc;
    m_shared->audioOutput = configuration.audioOutput;
    if (configuration.audioMixer)
        m_shared->audioMixer = static_cast<GstElement *>(gst.gst_object_ref(configuration.audioMixer));
    m_shared->peerId = m_peerId;

    gst.g_object_set(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "ice-transport-policy",
                     GST_WEBRTC_ICE_TRANSPORT_POLICY_ALL, nullptr);
    if (!configuration.loopbackOnly) {
        // webrtcbin takes one STUN server: the first of the list.
        for (const QString &url : configuration.iceServerUrls) {
            const QByteArray stun = webrtcbinStunServer(url).toUtf8();
            if (stun.isEmpty()) continue;
            gst.g_object_set(webrtc, "stun-server", stun.constData(), nullptr);
            break;
        }
    }
    GstWebRTCICE *ice = nullptr;
    gst.g_object_get(webrtc, "ice-agent", &ice, nullptr);
    NiceAgent *agent = nullptr;
    if (ice) gst.g_object_get(ice, "agent", &agent, nullptr);
    if (agent) {
        // Without answered keepalives a peer that vanished without a word
        // would leave the connection "connected" for ever: libnice only
        // fails a pair when its connectivity checks go unanswered.
        gst.g_object_set(agent, "keepalive-conncheck", TRUE, nullptr);
        // No port mappings asked of the local network's router: a call
        // reaches its peer over STUN and relays, and the mapping client's
        // own thread would outlive the connection.
        gst.g_object_set(agent, "upnp", FALSE, nullptr);
        if (configuration.loopbackOnly) {
            // libnice skips loopback addresses unless it is told to use one.
            NiceAddress loopback;
            gst.nice_address_init(&loopback);
            gst.nice_address_set_from_string(&loopback, "127.0.0.1");
            gst.nice_agent_add_local_address(agent, &loopback);
        }
        gst.g_object_unref(agent);
    }
    if (ice) gst.gst_object_unref(ice);

    PeerConnectionEvents::connect(m_shared, "on-ice-candidate",
                                  reinterpret_cast<void *>(PeerConnectionEvents::iceCandidate));
    PeerConnectionEvents::connect(m_shared, "notify::connection-state",
                                  reinterpret_cast<void *>(PeerConnectionEvents::connectionState));
    PeerConnectionEvents::connect(m_shared, "notify::ice-gathering-state",
                                  reinterpret_cast<void *>(PeerConnectionEvents::gatheringState));
    PeerConnectionEvents::connect(m_shared, "on-data-channel",
                                  reinterpret_cast<void *>(PeerConnectionEvents::dataChannel));
    PeerConnectionEvents::connect(m_shared, "pad-added", reinterpret_cast<void *>(PeerConnectionEvents::padAdded));

    gst.gst_bin_add(reinterpret_cast<GstBin *>(pipeline), webrtc);
    gst.gst_element_sync_state_with_parent(webrtc);
}

PeerConnection::~PeerConnection()
{
    if (m_closed) return;
    // Dropped without close(): stop reporting now, take the elements out in
    // the background.
    auto running = close();
    Q_UNUSED(running);
}

QString PeerConnection::webrtcbinStunServer(const QString &url)
{
    if (url.startsWith(u"stun://"_s)) return url;
    if (!url.startsWith(u"stun:"_s) || url.size() == 5) return {};
    return u"stun://"_s + url.mid(5);
}

std::shared_ptr<PeerConnectionReply> PeerConnection::newReply()
{
    auto reply = std::make_shared<PeerConnectionReply>();
    reply->promise = pcGst().gst_promise_new_with_change_func(
        PeerConnectionEvents::replied,
        new std::pair<std::weak_ptr<Shared>, std::weak_ptr<PeerConnectionReply>>(m_shared, reply),
        PeerConnectionEvents::deleteReplyContext);
    m_shared->pending.append(reply);
    return reply;
}

QCoro::Task<> PeerConnection::awaitReply(std::shared_ptr<PeerConnectionReply> reply)
{
    co_await PeerConnectionReplyAwaiter{reply};
    if (!reply->failure.isEmpty()) throw PeerConnectionError(reply->failure);
    const GstWebRtcApi &gst = pcGst();
    if (gst.gst_promise_wait(reply->promise) != GST_PROMISE_RESULT_REPLIED)
        throw PeerConnectionError(u"webrtcbin gave no answer"_s);
    if (const QString error = peerConnectionReplyError(gst.gst_promise_get_reply(reply->promise)); !error.isEmpty())
        throw PeerConnectionError(error);
}

QCoro::Task<RTCSessionDescription> PeerConnection::createOffer()
{
    return createDescription(true);
}

QCoro::Task<RTCSessionDescription> PeerConnection::createAnswer()
{
    return createDescription(false);
}

QCoro::Task<RTCSessionDescription> PeerConnection::createDescription(bool offer)
{
    if (m_closed) throw PeerConnectionError(u"The peer connection is closed"_s);
    const GstWebRtcApi &gst = pcGst();
    const auto reply = newReply();
    gst.g_signal_emit_by_name(m_shared->webrtc, offer ? "create-offer" : "create-answer", nullptr, reply->promise);
    co_await awaitReply(reply);

    const char *field = offer ? "offer" : "answer";
    const GValue *value = gst.gst_structure_get_value(gst.gst_promise_get_reply(reply->promise), field);
    const auto *description =
        value ? static_cast<const GstWebRTCSessionDescription *>(gst.g_value_get_boxed(value)) : nullptr;
    if (!description || !description->sdp) throw PeerConnectionError(u"webrtcbin gave no description"_s);
    gchar *text = gst.gst_sdp_message_as_text(description->sdp);
    RTCSessionDescription result{.sdp = QString::fromUtf8(text), .type = QString::fromLatin1(field)};
    gst.g_free(text);
    if (!offer && !m_dtlsRole.isEmpty() && dtlsRoleOf(*result.sdp) != m_dtlsRole)
        result.sdp = withDtlsRole(*result.sdp, m_dtlsRole);
    co_return result;
}

namespace {
const QRegularExpression &peerConnectionSetupLine()
{
    static const QRegularExpression line(u"^a=setup:([a-z]*)"_s, QRegularExpression::MultilineOption);
    return line;
}
} // namespace

QString PeerConnection::dtlsRoleOf(const QString &sdp)
{
    const QString role = peerConnectionSetupLine().match(sdp).captured(1);
    return role == u"active"_s || role == u"passive"_s ? role : QString();
}

QString PeerConnection::withDtlsRole(const QString &answer, const QString &role)
{
    QString kept = answer;
    return kept.replace(peerConnectionSetupLine(), u"a=setup:"_s + role);
}

namespace {
// A webrtcbin description from ours; throws PeerConnectionError for SDP it cannot read.
GstWebRTCSessionDescription *peerConnectionDescription(const RTCSessionDescription &description)
{
    const GstWebRtcApi &gst = pcGst();
    const GstWebRTCSDPType type = peerConnectionSdpType(description.type.value_or(QString()));
    GstSDPMessage *sdp = nullptr;
    const QByteArray text = description.sdp.value_or(QString()).toUtf8();
    if (gst.gst_sdp_message_new_from_text(text.constData(), &sdp) != GST_SDP_OK || !sdp)
        throw PeerConnectionError(u"The session description is not valid SDP"_s);
    return gst.gst_webrtc_session_description_new(type, sdp);
}
} // namespace

QCoro::Task<> PeerConnection::setLocalDescription(RTCSessionDescription description)
{
    return applyDescription("set-local-description", std::move(description));
}

QCoro::Task<> PeerConnection::setRemoteDescription(RTCSessionDescription description)
{
    return applyDescription("set-remote-description", std::move(description));
}

QCoro::Task<> PeerConnection::applyDescription(const char *signal, RTCSessionDescription description)
{
    if (m_closed) throw PeerConnectionError(u"The peer connection is closed"_s);
    const GstWebRtcApi &gst = pcGst();
    GstWebRTCSessionDescription *converted = peerConnectionDescription(description);
    const auto reply = newReply();
    gst.g_signal_emit_by_name(m_shared->webrtc, signal, converted, reply->promise);
    gst.gst_webrtc_session_description_free(converted);
    co_await awaitReply(reply);
    if (description.type != u"answer"_s) co_return;
    const QString stated = dtlsRoleOf(description.sdp.value_or(QString()));
    if (stated.isEmpty()) co_return;
    const bool local = qstrcmp(signal, "set-local-description") == 0;
    // A remote answer states the other side's role; ours is the opposite.
    m_dtlsRole = local ? stated : (stated == u"active"_s ? u"passive"_s : u"active"_s);
}

QCoro::Task<> PeerConnection::addIceCandidate(RTCIceCandidate candidate)
{
    if (m_closed) throw PeerConnectionError(u"The peer connection is closed"_s);
    const QByteArray text = candidate.candidate.value_or(QString()).toUtf8();
    // An empty candidate only marks the end of the remote candidates.
    if (text.isEmpty()) co_return;
    // With max-bundle every media line shares the first one's transport.
    const guint mline = guint(std::max(0, candidate.sdpMLineIndex.value_or(0)));
    pcGst().g_signal_emit_by_name(m_shared->webrtc, "add-ice-candidate", mline, text.constData());
}

QCoro::Task<> PeerConnection::addTrack(std::shared_ptr<MediaStreamTrack> track, std::shared_ptr<MediaStream> stream)
{
    if (m_closed) throw PeerConnectionError(u"The peer connection is closed"_s);
    if (!track || track->isRemote() || !track->bin()) throw PeerConnectionError(u"Only a local track can be sent"_s);
    const GstWebRtcApi &gst = pcGst();
    GstElement *bin = track->bin();
    if (track->isCapture()) {
        // It runs in the pipeline already; its output is free unless a connection sends it.
        GstPad *output = gst.gst_element_get_static_pad(bin, "src");
        const bool linked = !output || gst.gst_pad_is_linked(output);
        if (output) gst.gst_object_unref(output);
        if (linked) throw PeerConnectionError(u"The track is sent on another connection already: "_s + track->id());
    } else if (!gst.gst_bin_add(reinterpret_cast<GstBin *>(m_shared->pipeline), bin)) {
        throw PeerConnectionError(u"The track is sent on another connection already: "_s + track->id());
    }

    // What the track sends, known before its first packet: the transceiver
    // takes its kind and codec from these caps, so that an offer made right
    // away already describes it and a remote offer's media line of the same
    // kind is matched to it.
    const bool audio = track->kind() == MediaStreamTrack::Kind::audio;
    const QByteArray capsText = audio
                                    ? u"application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=%1"_s
                                          .arg(MediaStreamTrack::kOpusPayloadType)
                                          .toUtf8()
                                    : u"application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=%1"_s
                                          .arg(MediaStreamTrack::kVp8PayloadType)
                                          .toUtf8();
    GstCaps *caps = gst.gst_caps_from_string(capsText.constData());
    auto *webrtcClass =
        reinterpret_cast<GstElementClass *>(reinterpret_cast<GTypeInstance *>(m_shared->webrtc)->g_class);
    GstPad *input = gst.gst_element_request_pad(
        m_shared->webrtc, gst.gst_element_class_get_pad_template(webrtcClass, "sink_%u"), nullptr, caps);
    if (!input) {
        gst.gst_caps_unref(caps);
        throw PeerConnectionError(u"webrtcbin refused a new track"_s);
    }
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    gst.g_object_get(input, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        gst.g_object_set(transceiver, "codec-preferences", caps, nullptr);
        gst.gst_object_unref(transceiver);
    }
    gst.gst_caps_unref(caps);
    if (stream) {
        const QByteArray msid = stream->id().toUtf8();
        gst.g_object_set(input, "msid", msid.constData(), nullptr);
    }
    GstPad *output = gst.gst_element_get_static_pad(bin, "src");
    GstPadLinkReturn linked = GST_PAD_LINK_REFUSED;
    {
        // A capture may be leaving the pipeline on a worker meanwhile (the
        // previous call's media stopping): never linked in the middle of that
        // removal, which undoes its links; once it is out, the link is refused.
        const std::lock_guard structure(CallPipeline::structureLock());
        linked = gst.gst_pad_link(output, input);
    }
    gst.gst_object_unref(output);
    gst.gst_object_unref(input);
    if (linked != GST_PAD_LINK_OK) throw PeerConnectionError(u"webrtcbin refused the track: "_s + track->id());
    gst.gst_element_sync_state_with_parent(bin);
    m_senderTrackIds.append(track->id());
    m_sentTracks.append(track);

    // webrtcbin matches a remote offer's media lines to this track only once
    // its caps have reached webrtcbin: wait for the first ones (a live source
    // gives them within milliseconds), so that an offer applied next is
    // answered with the track.
    const QPointer self(this);
    for (auto waited = 0ms; waited < kTrackCapsWait; waited += kTrackCapsPoll) {
        GstPad *sent = gst.gst_element_get_static_pad(bin, "src");
        const bool flowing = gst.gst_pad_has_current_caps(sent);
        if (flowing) preferSentCaps(sent);
        gst.gst_object_unref(sent);
        if (flowing) co_return;
        co_await QCoro::sleepFor(kTrackCapsPoll);
        if (!self || m_closed) co_return;
    }
}

void PeerConnection::trackArrived(std::shared_ptr<MediaStreamTrack> track, const QString &streamId)
{
    QList<std::shared_ptr<MediaStream>> streams;
    if (!streamId.isEmpty()) {
        std::shared_ptr<MediaStream> stream;
        for (const auto &known : std::as_const(m_remoteStreams)) {
            if (known->id() == streamId) stream = known;
        }
        if (!stream) {
            stream = std::make_shared<MediaStream>(streamId);
            m_remoteStreams.append(stream);
        }
        stream->addTrack(track);
        streams.append(stream);
    }
    if (onTrack) onTrack(std::move(track), std::move(streams));
}

QCoro::Task<> PeerConnection::close()
{
    if (m_closed) co_return;
    m_closed = true;
    m_connectionState = RTCPeerConnectionState::closed;
    m_shared->bridge->detach();
    const GstWebRtcApi &gst = pcGst();

    // Requests webrtcbin will not answer now fail, after this step.
    for (const auto &reply : std::exchange(m_shared->pending, {})) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [reply] { reply->settle(u"The peer connection is closed"_s); },
            Qt::QueuedConnection);
    }

    // The channels the remote side opened end with the connection; closing
    // them again later does nothing.
    for (DataChannel *channel : findChildren<DataChannel *>()) {
        auto closing = channel->close();
        Q_UNUSED(closing);
    }

    // Downstream first: what decodes webrtcbin's output, webrtcbin, then the
    // local sources. Stopped the other way round, a source blocked on
    // webrtcbin's full queues (nothing drains them before the connection is
    // up) would never let go of its streaming thread.
    QList<GstElement *> elements;
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->closing = true;
        for (const auto &track : std::as_const(m_shared->remoteTracks))
            elements.append(static_cast<GstElement *>(gst.gst_object_ref(track->bin())));
    }
    // A capture track goes on capturing for the local preview and the next
    // connection: only its link to webrtcbin goes, before webrtcbin stops
    // (a source whose push met a stopping webrtcbin would stop for good).
    // The capture may be leaving the pipeline on a worker meanwhile (the
    // call's local media stop first): never in the middle of an unlink.
    {
        const std::lock_guard structure(CallPipeline::structureLock());
        for (const auto &track : std::as_const(m_sentTracks)) {
            if (!track->isCapture()) continue;
            GstPad *output = gst.gst_element_get_static_pad(track->bin(), "src");
            if (GstPad *input = output ? gst.gst_pad_get_peer(output) : nullptr) {
                gst.gst_pad_unlink(output, input);
                gst.gst_object_unref(input);
            }
            if (output) gst.gst_object_unref(output);
        }
    }
    GstElement *webrtc = std::exchange(m_shared->webrtc, nullptr);
    elements.append(webrtc);
    for (const auto &track : std::as_const(m_sentTracks)) {
        if (!track->isCapture()) elements.append(static_cast<GstElement *>(gst.gst_object_ref(track->bin())));
    }
    // The pipeline, the handlers' state and the tracks stay until the elements are out.
    auto *pipeline = static_cast<GstElement *>(gst.gst_object_ref(m_shared->pipeline));
    // Made before the wait: GCC 12 destroys a lambda's captures twice when it
    // is a temporary of a co_await expression.
    auto removal = runInBackground(CallPipeline::stateChangePool(),
                                   [pipeline, elements, webrtc, shared = m_shared, sent = m_sentTracks,
                                    work = CallPipeline::workStarted(pipeline)]() mutable {
                                       PeerConnectionEvents::removeElements(pipeline, elements, webrtc);
                                       pcGst().gst_object_unref(pipeline);
                                       work.reset();
                                   });
    co_await std::move(removal);
}
