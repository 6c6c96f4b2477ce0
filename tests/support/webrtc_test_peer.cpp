/*
 * Plays the far end of a call on plain webrtcbin, and sets up the engine that is tested against
 * it. Sources join the peer's pipeline first, then createDescription makes and applies an offer or
 * answer, and a remote line that comes up gets its own decoding bin, whose probes write to the
 * shared Counts. GStreamer calls back on its own threads, so what those callbacks share with the
 * test is atomic, held under the Counts mutex, or posted to the peer's thread. answerTestPeerCall
 * runs the whole sequence and keeps the event loop turning until the call is up.
 */
#include "webrtc_test_peer.h"

#include "fake_permission_service.h"

#include "fake_audio_session.h"
#include "features/webrtc/data_channel_manager.h"
#include "features/webrtc/gst_webrtc_headers.h"
#include "features/webrtc/media_source_factory.h"
#include "run_task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
// What a webrtcbin signal handler needs. Each connected handler owns one, freed by
// webRtcTestPeerDeleteContext when its closure goes.
struct WebRtcTestPeerContext
{
    // Turns null when the peer is destroyed, so a candidate still queued by then is dropped.
    QPointer<WebRtcTestPeer> peer;
    // Borrowed: the pipeline owns webrtcbin, which owns the handler, so a reference here would
    // close a cycle.
    GstElement *pipeline = nullptr;
    std::shared_ptr<WebRtcTestPeer::Counts> counts;
};

// Runs on a webrtcbin thread. The text belongs to the signal emission, so it is copied into
// `found` before the call is queued to the peer's thread; it arrives there only while that
// thread's event loop runs.
void webRtcTestPeerCandidate(GstElement *, guint mline, gchar *candidate, gpointer data)
{
    auto *context = static_cast<WebRtcTestPeerContext *>(data);
    const RTCIceCandidate found{.candidate = QString::fromUtf8(candidate), .sdpMid = {}, .sdpMLineIndex = int(mline)};
    QMetaObject::invokeMethod(
        context->peer.data(),
        [peer = context->peer, found] {
            if (peer && peer->onIceCandidate) peer->onIceCandidate(found);
        },
        Qt::QueuedConnection);
}

// `data` is one of the atomic counters in Counts. It goes up by one for each buffer the decoder
// puts out: one picture for video, one decoded packet for audio.
GstPadProbeReturn webRtcTestPeerCount(GstPad *, GstPadProbeInfo *, gpointer data)
{
    ++*static_cast<std::atomic<qint64> *>(data);
    return GST_PAD_PROBE_OK;
}

// The RMS of a buffer of 16-bit samples, full scale 1.
GstPadProbeReturn webRtcTestPeerMeasure(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    // Takes the samples as native 16-bit integers, which is what opusdec puts out; channels are
    // averaged together. A buffer whose samples are all 16384 or -16384 gives 16384 / 32768 = 0.5,
    // and a full-scale sine about 0.71. An empty buffer stores 0 instead of dividing by zero.
    GstMapInfo map;
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const auto *samples = reinterpret_cast<const qint16 *>(map.data);
        const gsize count = map.size / sizeof(qint16);
        double sum = 0;
        for (gsize i = 0; i < count; ++i)
            sum += double(samples[i]) * samples[i];
        static_cast<std::atomic<double> *>(data)->store(count ? std::sqrt(sum / double(count)) / 32768.0 : 0.0);
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

// Decodes one remote media line and counts what comes out of the decoder.
void webRtcTestPeerPadAdded(GstElement *, GstPad *pad, gpointer data)
{
    // The signal also fires for the sink pads that webRtcTestPeerAddSource requests; only source
    // pads carry remote media.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    auto *context = static_cast<WebRtcTestPeerContext *>(data);
    GstCaps *caps = gst_pad_get_current_caps(pad);
    const GstStructure *structure = gst_caps_get_structure(caps, 0);
    const bool video = g_strcmp0(gst_structure_get_string(structure, "media"), "video") == 0;
    // The line's codec as negotiated, fixed in front of the decoder: webrtcbin
    // asks what follows the pad when it offers again, and a depayloader's
    // open payload range would make that offer fail ("Could not reuse transceiver").
    int payload = 0;
    int clockRate = 0;
    gst_structure_get_int(structure, "payload", &payload);
    gst_structure_get_int(structure, "clock-rate", &clockRate);
    GstCaps *negotiated =
        gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, video ? "video" : "audio", "payload",
                            G_TYPE_INT, payload, "clock-rate", G_TYPE_INT, clockRate, "encoding-name", G_TYPE_STRING,
                            gst_structure_get_string(structure, "encoding-name"), nullptr);
    gst_caps_unref(caps);
    // The channel is read once, when the pad appears, and copied so that the lock isn't held while
    // the bin is built. A line already decoding keeps the sink it got here.
    QByteArray relay;
    {
        const std::lock_guard lock(context->counts->mutex);
        relay = context->counts->relayChannel;
    }
    // The queue gives decoding a thread of its own, so it doesn't hold up webrtcbin's. The names
    // let the filter and the decoder be found again after parsing.
    QByteArray description = video ? "capsfilter name=negotiated ! queue ! rtpvp8depay ! vp8dec name=decoder ! "
                                   : "capsfilter name=negotiated ! queue ! rtpopusdepay ! opusdec name=decoder ! ";
    if (relay.isEmpty())
        description += "fakesink async=false sync=false";
    else if (video)
        description += "videoconvert ! intervideosink sync=false async=false channel=" + relay + "-video";
    else
        description +=
            "audioconvert ! audioresample ! interaudiosink sync=false async=false channel=" + relay + "-audio";
    // TRUE exposes the one unlinked pad, the capsfilter's input, as the bin's "sink" pad, which is
    // linked at the end.
    GstElement *bin = gst_parse_bin_from_description(description.constData(), TRUE, nullptr);
    GstElement *filter = gst_bin_get_by_name(GST_BIN(bin), "negotiated");
    g_object_set(filter, "caps", negotiated, nullptr);
    gst_object_unref(filter);
    gst_caps_unref(negotiated);
    GstElement *decoder = gst_bin_get_by_name(GST_BIN(bin), "decoder");
    GstPad *decoded = gst_element_get_static_pad(decoder, "src");
    // The probe sits behind the decoder, so a count proves that media was decoded and not merely
    // that packets came in.
    gst_pad_add_probe(decoded, GST_PAD_PROBE_TYPE_BUFFER, webRtcTestPeerCount,
                      video ? &context->counts->video : &context->counts->audio, nullptr);
    if (!video)
        gst_pad_add_probe(decoded, GST_PAD_PROBE_TYPE_BUFFER, webRtcTestPeerMeasure, &context->counts->audioRms,
                          nullptr);
    gst_object_unref(decoded);
    gst_object_unref(decoder);
    // The pipeline is already playing, and an added bin doesn't follow by itself. It is brought to
    // that state before the link, since a pad that isn't active yet would refuse the first
    // packets.
    gst_bin_add(GST_BIN(context->pipeline), bin);
    gst_element_sync_state_with_parent(bin);
    GstPad *input = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, input);
    gst_object_unref(input);
}

void webRtcTestPeerDeleteContext(gpointer data, GClosure *)
{
    delete static_cast<WebRtcTestPeerContext *>(data);
}

// webrtcbin's answer to a request made with `promise`; throws its error.
const GstStructure *webRtcTestPeerWait(GstPromise *promise)
{
    // Blocks the calling thread until webrtcbin replies from its own. The reply stays the
    // promise's property, so callers read it before they drop the promise. It can be null on
    // success, as requests that only set something have nothing to return.
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) throw std::runtime_error("webrtcbin gave no answer");
    const GstStructure *reply = gst_promise_get_reply(promise);
    if (reply && gst_structure_has_field(reply, "error")) {
        GError *error = nullptr;
        gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
        // Copied into a std::string because the message is freed with the error, before the throw.
        const std::string text = error ? error->message : "webrtcbin refused";
        g_clear_error(&error);
        throw std::runtime_error(text);
    }
    return reply;
}

// Adds one encoded RTP source to a running peer. `description` must end in a payloader whose
// payload number matches the one in `caps`, since `caps` is what gets negotiated. With no
// `padName`, webrtcbin numbers the input itself.
void webRtcTestPeerAddSource(GstElement *pipeline, GstElement *webrtc, const char *stream, const char *description,
                             const char *caps, const char *padName = nullptr)
{
    GstElement *bin = gst_parse_bin_from_description(description, TRUE, nullptr);
    gst_bin_add(GST_BIN(pipeline), bin);
    GstCaps *preferences = gst_caps_from_string(caps);
    // Requesting the input also creates or picks the transceiver that will carry the track; the
    // caps tell webrtcbin which kind of media it is for.
    GstPad *input = gst_element_request_pad(
        webrtc, gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(webrtc), "sink_%u"), padName, preferences);
    // The property read returns a reference of its own, released below. The preference limits the
    // line to the one codec this source really sends.
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(input, "transceiver", &transceiver, nullptr);
    g_object_set(transceiver, "codec-preferences", preferences, nullptr);
    gst_object_unref(transceiver);
    gst_caps_unref(preferences);
    // The stream id that the offer will announce; tracks given the same id belong to one stream.
    g_object_set(input, "msid", stream, nullptr);
    GstPad *output = gst_element_get_static_pad(bin, "src");
    // Linked before it starts, as a live source with nowhere to push would stop with a not-linked
    // error.
    gst_pad_link(output, input);
    gst_element_sync_state_with_parent(bin);
    // webrtcbin names the track's stream in an offer only once it knows the
    // track's SSRC, from its first caps.
    for (int waited = 0; waited < 2000 && !gst_pad_has_current_caps(output); waited += 5)
        g_usleep(5000);
    gst_object_unref(output);
    gst_object_unref(input);
}
} // namespace

// Leaves the peer playing and ready for media, but without any track or channel yet.
WebRtcTestPeer::WebRtcTestPeer(QObject *parent)
    : QObject(parent)
{
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    m_pipeline = gst_pipeline_new("test-peer");
    m_webrtc = gst_element_factory_make("webrtcbin", "test-peer-webrtc");
    if (!m_webrtc) throw std::runtime_error("no webrtcbin");
    g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    // The NICE agent sits inside webrtcbin's ICE object. Once it has a local address set by hand
    // it gathers on that one alone, so a test doesn't depend on the machine's network interfaces.
    // Both reads return references, hence the two unrefs.
    GstWebRTCICE *ice = nullptr;
    g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
    NiceAgent *agent = nullptr;
    g_object_get(ice, "agent", &agent, nullptr);
    NiceAddress loopback;
    nice_address_init(&loopback);
    nice_address_set_from_string(&loopback, "127.0.0.1");
    nice_agent_add_local_address(agent, &loopback);
    g_object_unref(agent);
    gst_object_unref(ice);

    // A new context for each handler, because each handler's cleanup deletes the one it was given.
    const auto context = [this] { return new WebRtcTestPeerContext{this, m_pipeline, m_counts}; };
    g_signal_connect_data(m_webrtc, "on-ice-candidate", G_CALLBACK(webRtcTestPeerCandidate), context(),
                          webRtcTestPeerDeleteContext, GConnectFlags(0));
    g_signal_connect_data(m_webrtc, "pad-added", G_CALLBACK(webRtcTestPeerPadAdded), context(),
                          webRtcTestPeerDeleteContext, GConnectFlags(0));
    // The pipeline takes ownership of webrtcbin, so m_webrtc is a borrowed pointer from here on
    // and the destructor releases only the pipeline. The handlers are connected before anything
    // runs, so no early signal is missed.
    gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
}

WebRTCService::Environment testEngineEnvironment(std::shared_ptr<PermissionService> permissions)
{
    WebRTCService::Environment environment;
    environment.media = MediaStreamManager::Platform{
        .permissions = std::move(permissions),
        .audioSession = std::make_shared<FakeAudioSession>(),
        .sources = std::make_shared<MediaSourceFactory>(MediaSourceFactory::Capture::test, QSize(320, 240)),
        .audioOutput = QStringLiteral("fakesink sync=false async=false")};
    return environment;
}

std::unique_ptr<WebRTCService> makeConferenceTestEngine(ApiService *api)
{
    auto permissions = std::make_shared<FakePermissionService>();
    // Set before the engine is built, so that it finds both devices already allowed.
    permissions->statuses[Permission::microphone] = PermissionStatus::granted;
    permissions->statuses[Permission::camera] = PermissionStatus::granted;
    WebRTCService::Environment environment = testEngineEnvironment(permissions);
    environment.api = api;
    environment.timings.subscriptionBatch = std::chrono::milliseconds(100);
    return std::make_unique<WebRTCService>(environment);
}

// The callbacks stay set after the return and hold references, so `engine` and `peer` must both
// live for as long as either can still report a candidate.
bool answerTestPeerCall(WebRTCService &engine, WebRtcTestPeer &peer, int timeoutMs)
{
    const QString caller = QStringLiteral("u1");
    // Both directions are wired up before the offer: applying the local description inside
    // createOffer starts the gathering, and a candidate found with no callback set is dropped.
    peer.onIceCandidate = [&engine, caller](const RTCIceCandidate &candidate) {
        auto adding = engine.addIceCandidate(candidate, caller);
        Q_UNUSED(adding);
    };
    engine.onIceCandidate = [&peer](const QString &, const RTCIceCandidate &candidate) {
        peer.addIceCandidate(candidate);
    };
    // Media and channel come before the offer so that one exchange covers them all; anything added
    // later would need another offer.
    peer.addTestMedia();
    peer.createDataChannel(QStringLiteral("control"));
    CallSession ringing;
    ringing.sessionId = QStringLiteral("s-peer");
    ringing.callerId = caller;
    ringing.calleeId = engine.localUserId().value_or(QString());
    ringing.callType = CallType::voice;
    ringing.role = CallRole::callee;
    runTask(engine.acceptCall(ringing));
    // The answer can be made only once the engine has the offer, and the peer takes it only while
    // its own offer is pending, so these steps run strictly in turn.
    runTask(engine.setRemoteDescription(peer.createOffer(), caller));
    peer.setRemoteDescription(runTask(engine.createAnswer()));
    // Candidates from the peer are queued events, so the connection can't come up unless this loop
    // handles them. processEvents returns at once when nothing is pending, and the short sleep
    // keeps the loop from spinning. The state is tested before the deadline, so a call that is
    // already up gives true even with a timeout of 0.
    const QDeadlineTimer deadline(timeoutMs);
    while (!(engine.isInCall() && peer.isDataChannelOpen() && engine.dataChannelManager()->hasChannel())) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

WebRtcTestPeer::~WebRtcTestPeer()
{
    // This handler holds a bare pointer to the counts, so it is cut off first. Going to NULL then
    // stops the streaming threads, after which no probe can run and the objects can be released.
    if (m_channel) g_signal_handlers_disconnect_by_data(m_channel, m_counts.get());
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    if (m_channel) gst_object_unref(m_channel);
    gst_object_unref(m_pipeline);
}

void WebRtcTestPeer::addTestMedia(QSize size)
{
    const char *stream = "peer-stream";
    const QByteArray video = QStringLiteral("videotestsrc is-live=true pattern=ball ! video/x-raw,width=%1,height=%2,"
                                            "framerate=15/1 ! videoconvert ! vp8enc deadline=1 ! rtpvp8pay pt=96")
                                 .arg(size.width())
                                 .arg(size.height())
                                 .toUtf8();
    // The payload numbers appear twice per track, in the payloader and in the caps, and must stay
    // equal: 111 for Opus, 96 for VP8. Live sources produce at the pace of the clock, as a real
    // device would.
    webRtcTestPeerAddSource(m_pipeline, m_webrtc, stream,
                            "audiotestsrc is-live=true wave=sine ! audioconvert ! audioresample ! opusenc"
                            " ! rtpopuspay pt=111",
                            "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111");
    webRtcTestPeerAddSource(m_pipeline, m_webrtc, stream, video.constData(),
                            "application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=96");
}

// Called on a webrtcbin thread while the test may be reading the list, hence the lock.
static void webRtcTestPeerText(GstWebRTCDataChannel *, const gchar *text, gpointer data)
{
    auto *counts = static_cast<WebRtcTestPeer::Counts *>(data);
    const std::lock_guard lock(counts->mutex);
    counts->texts << QString::fromUtf8(text);
}

void WebRtcTestPeer::createDataChannel(const QString &label)
{
    const QByteArray name = label.toUtf8();
    // The signal returns a reference that the peer keeps until its destructor. The null options
    // ask for webrtcbin's defaults, an ordered and reliable channel.
    g_signal_emit_by_name(m_webrtc, "create-data-channel", name.constData(), nullptr, &m_channel);
    if (!m_channel) throw std::runtime_error("webrtcbin made no data channel");
    g_signal_connect(m_channel, "on-message-string", G_CALLBACK(webRtcTestPeerText), m_counts.get());
}

// Needs a channel from createDataChannel, as do sendText and sendBinary.
void WebRtcTestPeer::closeDataChannel()
{
    gst_webrtc_data_channel_close(m_channel);
}

// Returns a copy taken under the lock, so the caller can go through it while more messages arrive.
QStringList WebRtcTestPeer::receivedTexts() const
{
    const std::lock_guard lock(m_counts->mutex);
    return m_counts->texts;
}

// Set to playing while still empty, so that elements added later can take the playing state from
// their parent.
WebRtcTestPipeline::WebRtcTestPipeline()
{
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    m_pipeline = gst_pipeline_new("client-calls");
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
}

// Compares factory names, not element names, so two "audiotestsrc" in separate bins count as 2
// whatever they are called. The pipeline itself isn't among the items.
int WebRtcTestPipeline::countElements(const char *factory) const
{
    int count = 0;
    GstIterator *elements = gst_bin_iterate_recurse(GST_BIN(m_pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto *element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory *made = gst_element_get_factory(element);
        if (made && g_strcmp0(GST_OBJECT_NAME(made), factory) == 0) ++count;
        // Drops the reference to this element before the next one is stored in the same value.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    return count;
}

WebRtcTestPipeline::~WebRtcTestPipeline()
{
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_pipeline);
}

// Works like addTestMedia for one track, but with the input's name spelled out: a `sinkIndex` of 2
// asks for "sink_2", which must not be in use yet. `videoSize` has no effect on a sound track.
void WebRtcTestPeer::addTestTrack(bool video, const QString &streamId, int sinkIndex, QSize videoSize)
{
    const QByteArray stream = streamId.toUtf8();
    const QByteArray pad = QStringLiteral("sink_%1").arg(sinkIndex).toUtf8();
    const QByteArray source = QStringLiteral("videotestsrc is-live=true pattern=ball ! video/x-raw,width=%1,height=%2,"
                                             "framerate=15/1 ! videoconvert ! vp8enc deadline=1 ! rtpvp8pay pt=96")
                                  .arg(videoSize.width())
                                  .arg(videoSize.height())
                                  .toUtf8();
    if (video)
        webRtcTestPeerAddSource(m_pipeline, m_webrtc, stream.constData(), source.constData(),
                                "application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=96",
                                pad.constData());
    else
        webRtcTestPeerAddSource(m_pipeline, m_webrtc, stream.constData(),
                                "audiotestsrc is-live=true wave=sine ! audioconvert ! audioresample ! opusenc"
                                " ! rtpopuspay pt=111",
                                "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111",
                                pad.constData());
}

// Call it before the exchange that brings the tracks in, because the name is looked up when a
// track's pad appears. An empty name sends lines that appear later to a fakesink.
void WebRtcTestPeer::relayDecodedTo(const QString &channel)
{
    const std::lock_guard lock(m_counts->mutex);
    m_counts->relayChannel = channel.toUtf8();
}

// The suffixes match those of the sinks built in webRtcTestPeerPadAdded: with channel "a", one
// peer writes "a-video" and another reads it. These channels exist within one process only, so
// both peers must live in the same test program. Scaling and rate conversion hold the encoder's
// input at 320x240 and 15 frames a second, whatever size is relayed.
void WebRtcTestPeer::addRelayedTrack(bool video, const QString &streamId, int sinkIndex, const QString &channel)
{
    const QByteArray stream = streamId.toUtf8();
    const QByteArray pad = QStringLiteral("sink_%1").arg(sinkIndex).toUtf8();
    const QByteArray source = channel.toUtf8();
    if (video)
        webRtcTestPeerAddSource(m_pipeline, m_webrtc, stream.constData(),
                                QByteArray("intervideosrc channel=" + source +
                                           "-video ! videoconvert ! videoscale ! videorate"
                                           " ! video/x-raw,width=320,height=240,framerate=15/1 ! vp8enc deadline=1"
                                           " ! rtpvp8pay pt=96")
                                    .constData(),
                                "application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=96",
                                pad.constData());
    else
        webRtcTestPeerAddSource(m_pipeline, m_webrtc, stream.constData(),
                                QByteArray("interaudiosrc channel=" + source +
                                           "-audio ! audioconvert ! audioresample ! opusenc ! rtpopuspay pt=111")
                                    .constData(),
                                "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111",
                                pad.constData());
}

// Makes the offer or answer and applies it locally in one go, so the returned text is already in
// force on this side. Throws if webrtcbin refuses either step.
RTCSessionDescription WebRtcTestPeer::createDescription(bool offer)
{
    GstPromise *promise = gst_promise_new();
    g_signal_emit_by_name(m_webrtc, offer ? "create-offer" : "create-answer", nullptr, promise);
    const GstStructure *reply = webRtcTestPeerWait(promise);
    GstWebRTCSessionDescription *description = nullptr;
    // Reading the field makes a copy, which outlives the promise and is freed at the end.
    gst_structure_get(reply, offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    gst_promise_unref(promise);

    // Applying the description starts candidate gathering. Candidates found from now on aren't in
    // the text returned here; they come through onIceCandidate.
    GstPromise *local = gst_promise_new();
    g_signal_emit_by_name(m_webrtc, "set-local-description", description, local);
    webRtcTestPeerWait(local);
    gst_promise_unref(local);

    gchar *text = gst_sdp_message_as_text(description->sdp);
    RTCSessionDescription result{.sdp = QString::fromUtf8(text), .type = offer ? u"offer"_s : u"answer"_s};
    g_free(text);
    gst_webrtc_session_description_free(description);
    return result;
}

RTCSessionDescription WebRtcTestPeer::createOffer()
{
    return createDescription(true);
}

// Needs the remote offer to have been applied with setRemoteDescription.
RTCSessionDescription WebRtcTestPeer::createAnswer()
{
    return createDescription(false);
}

// Returns once webrtcbin has applied the description, so createAnswer can follow directly. A type
// other than "offer" counts as an answer.
void WebRtcTestPeer::setRemoteDescription(const RTCSessionDescription &description)
{
    GstSDPMessage *sdp = nullptr;
    gst_sdp_message_new_from_text(description.sdp.value_or(QString()).toUtf8().constData(), &sdp);
    // Takes over `sdp`, so freeing `remote` frees both.
    GstWebRTCSessionDescription *remote = gst_webrtc_session_description_new(
        description.type == u"offer"_s ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
    GstPromise *promise = gst_promise_new();
    g_signal_emit_by_name(m_webrtc, "set-remote-description", remote, promise);
    webRtcTestPeerWait(promise);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(remote);
}

void WebRtcTestPeer::addIceCandidate(const RTCIceCandidate &candidate)
{
    const QByteArray text = candidate.candidate.value_or(QString()).toUtf8();
    // An empty candidate only marks the end of gathering and has nothing to add.
    if (text.isEmpty()) return;
    // A missing line index becomes 0. With everything bundled, all lines share one transport, so
    // the first stands for them all.
    g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(candidate.sdpMLineIndex.value_or(0)), text.constData());
}

// A momentary reading, meant to be polled while the connection comes up.
bool WebRtcTestPeer::isConnected() const
{
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(m_webrtc, "connection-state", &state, nullptr);
    return state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED;
}

bool WebRtcTestPeer::isDataChannelOpen() const
{
    // No channel yet counts as not open, so this can be polled at any time.
    if (!m_channel) return false;
    GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
    g_object_get(m_channel, "ready-state", &state, nullptr);
    return state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN;
}

// The null error argument means a failed send isn't reported here; a test notices it by the
// message not arriving.
void WebRtcTestPeer::sendText(const QString &text)
{
    gst_webrtc_data_channel_send_string_full(m_channel, text.toUtf8().constData(), nullptr);
}

void WebRtcTestPeer::sendBinary(const QByteArray &data)
{
    // Copies the data, so `data` may go as soon as this returns.
    GBytes *bytes = g_bytes_new(data.constData(), gsize(data.size()));
    gst_webrtc_data_channel_send_data_full(m_channel, bytes, nullptr);
    g_bytes_unref(bytes);
}
