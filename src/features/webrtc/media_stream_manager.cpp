/*
 * Builds and tears down a call's local microphone and camera captures inside a GStreamer pipeline
 * handed in from outside. createStream() is the spine: permission, device list, stop of the old
 * stream, a wait for that stop, then captureAudio() or captureVideo(), which both go through
 * startCapture(). Teardown runs on worker threads through leavePipelineInBackground(), and the
 * futures kept in m_stops let stopped() await it. Coroutines that touch members after a wait check
 * a QPointer first, and createStream() also checks m_generation. The speaker branch belongs to the
 * microphone's path too, as it holds the echo probe.
 */
#include "features/webrtc/media_stream_manager.h"

#include "core/navigation/custom_navigator.h"
#include "core/navigation/navigator_state.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/webrtc/call_pipeline.h"
#include "features/webrtc/gst_webrtc_runtime.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_track.h"
#include "platform/desktop_audio_session.h"
#include "platform/linux_permission_service.h"

#include <QCoroFuture>
#include <QPointer>
#include <QPromise>
#include <QQuickItem>
#include <QThreadPool>
#include <QUuid>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {
const auto kMediaStreamManagerTag = u"MediaStreamManager"_s;
const auto kMicrophoneRefused = u"Unable to getUserMedia: NotAllowedError - 麦克风权限未授予"_s;
const auto kCameraRefused = u"Unable to getUserMedia: NotAllowedError - 摄像头权限未授予"_s;
const auto kMicrophonePurpose = u"用于语音通话和视频通话中的语音传输"_s;
const auto kCameraPurpose = u"用于视频通话中的视频画面传输"_s;
const auto kStreamsStopped = u"The call's media were stopped while the stream was being made"_s;

// Turns a failure to load GStreamer into the MediaTrackError that callers of createStream() and
// speaker() are told to expect, with the original text kept.
const GstWebRtcApi &mediaGst()
{
    try {
        return GstWebRtcRuntime::api();
    } catch (const GstRuntimeError &error) {
        throw MediaTrackError(QString::fromUtf8(error.what()));
    }
}

// Microphone to Opus: the echo canceller (which listens to the probe before
// the speaker), noise suppression and gain control work on 48 kHz mono; a
// muted microphone goes on sending, silence. The tee's pad, ghosted as the
// bin's "src", lets the capture run while no connection sends it.
QString audioCapturePipeline(const QByteArray &echoProbe)
{
    // The mute sits after webrtcdsp, so the canceller goes on working on the real microphone
    // signal while the track is muted. The element names are looked up elsewhere: startCapture()
    // needs "first" and "rtp" and throws without them, while MediaStreamTrack::setEnabled() looks
    // for "mute" and would do nothing if it were renamed.
    return u"audioconvert name=first ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=1"
           u" ! webrtcdsp echo-cancel=true noise-suppression=true gain-control=true probe=%1"
           u" ! volume name=mute ! audioconvert ! opusenc ! rtpopuspay pt=%2"
           u" ! tee name=rtp allow-not-linked=true"_s.arg(QString::fromLatin1(echoProbe))
               .arg(MediaStreamTrack::kOpusPayloadType);
}

// Camera to VP8, at the call's size and rate, with the local preview split
// off as I420 pictures. A camera turned off passes nothing (the valve), to
// the preview or the peer. The preview keeps two pictures at most: a slow
// view never holds up the camera.
QString videoCapturePipeline(QSize size, int frameRate)
{
    // The arguments fill the markers by number, not by position, so %5 may stand before %4:
    // 1280x720 at 30 gives width=1280,height=720,framerate=30/1, then the payload type, then the
    // encoder. With async=false the preview sink does not hold up the bin's state change until a
    // first picture arrives, which a closed valve would never let through. The second queue gives
    // the encoder a thread of its own, apart from the preview.
    return u"videoconvert name=first ! videoscale ! videorate"
           u" ! video/x-raw,format=I420,width=%1,height=%2,framerate=%3/1"
           u" ! valve name=gate drop=false ! tee name=split"
           u" split. ! queue leaky=downstream max-size-buffers=2"
           u" ! appsink name=preview sync=false async=false max-buffers=2 drop=true"
           u" split. ! queue ! %5 ! rtpvp8pay pt=%4"
           u" ! tee name=rtp allow-not-linked=true"_s.arg(size.width())
               .arg(size.height())
               .arg(frameRate)
               .arg(MediaStreamTrack::kVp8PayloadType)
               .arg(QLatin1StringView(CallPipeline::kVp8Encoder));
}

// Sets `element` to NULL and takes it out of `pipeline` on a worker thread:
// stopping a source joins its streaming thread.
QFuture<void> leavePipelineInBackground(GstElement *pipeline, GstElement *element)
{
    const GstWebRtcApi &gst = mediaGst();
    // Both references are taken on the calling thread, before the job is queued, because the
    // manager or the track may drop theirs before a worker gets to run. The job releases them at
    // its end.
    gst.gst_object_ref(pipeline);
    gst.gst_object_ref(element);
    // A QPromise cannot be copied, so a shared pointer carries it into the job and keeps it alive
    // until finish().
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    CallPipeline::stateChangePool().start([promise, pipeline, element,
                                           work = CallPipeline::workStarted(pipeline)]() mutable {
        const GstWebRtcApi &gst = GstWebRtcRuntime::api();
        // Out of the pipeline first: a state change of the pipeline meanwhile
        // would otherwise leave it in a state of its choosing.
        {
            // Not while a connection unlinks its output (see structureLock).
            const std::lock_guard structure(CallPipeline::structureLock());
            // An element that has already left the pipeline, or never was in it, skips the removal
            // and is still set to NULL.
            if (GST_OBJECT_PARENT(element) == GST_OBJECT_CAST(pipeline))
                gst.gst_bin_remove(reinterpret_cast<GstBin *>(pipeline), element);
        }
        // A failure is only logged. The future finishes all the same, so a coroutine waiting in
        // stopped() is not left hanging by a device that will not close.
        if (gst.gst_element_set_state(element, GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE)
            Logger::warning(u"Error stopping tracks: the capture would not stop"_s, kMediaStreamManagerTag);
        gst.gst_object_unref(element);
        gst.gst_object_unref(pipeline);
        // The references and the token from workStarted() are let go before the future finishes,
        // so whoever waits on it resumes with this job holding nothing of the pipeline.
        work.reset();
        promise->finish();
    });
    return future;
}

// Numbers the echo probes across all managers in the process. webrtcdsp finds its probe by name,
// so two managers alive at once need different names, or one microphone could cancel against the
// other call's sound.
std::atomic<int> echoProbeCount = 0;
} // namespace

MediaStreamManager::MediaStreamManager(GstElement *pipeline, QObject *parent)
    : MediaStreamManager(pipeline, Platform{}, parent)
{
}

MediaStreamManager::MediaStreamManager(GstElement *pipeline, Platform platform, QObject *parent)
    : QObject(parent)
    , m_pipeline(pipeline)
    , m_platform([&platform] {
        // The empty members are filled in here, inside the initializer, because
        // m_permissionDialogs is declared after m_platform and is built from its permissions.
        // Moving m_platform below it in the class would hand it an unset pointer.
        if (!platform.permissions) platform.permissions = std::make_shared<LinuxPermissionService>();
        if (!platform.audioSession) platform.audioSession = std::make_shared<DesktopAudioSession>();
        if (!platform.sources) platform.sources = MediaSourceFactory::fromSettings();
        return std::move(platform);
    }())
    , m_permissionDialogs(m_platform.permissions)
    , m_echoProbeName("brevant-echo-probe-" + QByteArray::number(++echoProbeCount))
{
}

MediaStreamManager::~MediaStreamManager()
{
    // Stopping also moves m_generation, but a createStream() still waiting gives up through its
    // QPointer, as the manager no longer exists when it resumes. The jobs started here hold their
    // own references and may finish after the destructor has returned.
    stopStreams();
    // Each element carries two references: the pipeline's, dropped when the worker removes it, and
    // the manager's, dropped here. The futures are not stored, since m_stops goes away with the
    // manager.
    for (GstElement *element : {std::exchange(m_speakerOutput, nullptr), std::exchange(m_speakerMixer, nullptr)}) {
        if (!element) continue;
        leavePipelineInBackground(m_pipeline, element);
        mediaGst().gst_object_unref(element);
    }
}

QCoro::Task<std::shared_ptr<MediaStream>> MediaStreamManager::createAudioStream()
{
    return createStream(Permission::microphone);
}

QCoro::Task<std::shared_ptr<MediaStream>> MediaStreamManager::createVideoStream()
{
    return createStream(Permission::camera);
}

QCoro::Task<std::shared_ptr<MediaStream>> MediaStreamManager::createStream(Permission permission)
{
    const bool audio = permission == Permission::microphone;
    const QPointer self(this);
    // Remembered by value, to be compared after each wait. If it is 0 here and stopStreams() runs
    // during the permission dialog, m_generation is 1 on resuming and the stream is given up
    // before a device is opened.
    const int generation = m_generation;
    // Given up once the manager is gone or the call's media were stopped
    // meanwhile: a late stream would keep the microphone or camera open.
    const auto givenUp = [&self, generation] { return !self || self->m_generation != generation; };
    try {
        const bool granted = co_await ensurePermission(permission);
        // Checked before the answer itself: ensurePermission() also returns false when the manager
        // has gone, and that must not be reported as a refusal by the user.
        if (givenUp()) throw MediaTrackError(kStreamsStopped);
        if (!granted) throw MediaTrackError(audio ? kMicrophoneRefused : kCameraRefused);

        co_await enumerateDevices();
        if (givenUp()) throw MediaTrackError(kStreamsStopped);
        // An empty list is no reason to stop. The listing may have failed, and the source opens
        // the system's default device without using the list, so the capture itself decides.
        if (getDevices(audio ? MediaDeviceType::audioInput : MediaDeviceType::videoInput).isEmpty()) {
            Logger::warning(audio ? u"[MediaStreamManager] No audio input devices found"_s
                                  : u"[MediaStreamManager] No video input devices found"_s,
                            kMediaStreamManagerTag);
        }

        // The stream this one replaces stops first: left running, it would
        // keep the device open (and hold the echo probe) with no one to stop it.
        std::shared_ptr<MediaStream> &current = audio ? m_localAudioStream : m_localVideoStream;
        // The member is emptied before the wait that follows, so during it localAudioStream() or
        // localVideoStream() gives null rather than a stream whose capture is on its way out.
        if (current) stopStream(std::exchange(current, nullptr));
        co_await stopped();
        if (givenUp()) throw MediaTrackError(kStreamsStopped);

        // From here to the end nothing waits, so stopStreams() cannot come between starting the
        // capture and storing the stream where it would be found and stopped.
        std::shared_ptr<MediaStream> stream = audio ? captureAudio() : captureVideo();
        (audio ? m_localAudioStream : m_localVideoStream) = stream;
        (audio ? m_isAudioEnabled : m_isVideoEnabled) = true;
        co_return stream;
    } catch (const std::exception &error) {
        Logger::error(u"[MediaStreamManager] "_s +
                          (audio ? u"Failed to create audio stream: "_s : u"Failed to create video stream: "_s) +
                          errorText(error),
                      kMediaStreamManagerTag);
        // Logged here and passed on, so the caller still gets the original exception.
        throw;
    }
}

QCoro::Task<bool> MediaStreamManager::ensurePermission(Permission permission)
{
    const bool microphone = permission == Permission::microphone;
    const QPointer self(this);
    // The local copy keeps the service alive across the waits, even when the manager is destroyed
    // meanwhile. The direct request further down relies on it as well.
    const std::shared_ptr<PermissionService> service = m_platform.permissions;
    const PermissionStatus status = co_await service->status(permission);
    Logger::info((microphone ? u"[MediaStreamManager] Microphone permission status: "_s
                             : u"[MediaStreamManager] Camera permission status: "_s) +
                     permissionStatusName(status),
                 kMediaStreamManagerTag);
    if (status == PermissionStatus::granted) co_return true;
    // The dialogs below are a member of the manager, so its existence has to be settled before
    // they are used.
    if (!self) co_return false;

    // The navigator the application shows now; its dialogs go above the call screens.
    const NavigatorState *navigator = CustomNavigator::of().navigatorState();
    // With a mounted navigator the dialogs handle every status other than granted, permanent
    // denial included. Without one there is nowhere to show a dialog, and the service is asked
    // directly.
    if (QQuickItem *context = navigator ? navigator->stackView() : nullptr) {
        // Not one co_await over a conditional: GCC 12 runs both of its tasks.
        if (microphone)
            co_return co_await m_permissionDialogs.requestMicrophonePermission(context, kMicrophonePurpose, true);
        co_return co_await m_permissionDialogs.requestCameraPermission(context, kCameraPurpose, true);
    }
    // No request is made after a permanent denial; the result is the same refusal that
    // createStream() reports for a plain no.
    if (status == PermissionStatus::permanentlyDenied) co_return false;
    const PermissionStatus requested = co_await service->request(permission);
    Logger::info((microphone ? u"[MediaStreamManager] Microphone permission request result: "_s
                             : u"[MediaStreamManager] Camera permission request result: "_s) +
                     permissionStatusName(requested),
                 kMediaStreamManagerTag);
    co_return requested == PermissionStatus::granted;
}

QCoro::Task<> MediaStreamManager::enumerateDevices()
{
    const QPointer self(this);
    const std::shared_ptr<MediaSourceFactory> sources = m_platform.sources;
    QList<MediaDeviceInfo> devices;
    try {
        devices = co_await sources->enumerateDevices();
    } catch (const std::exception &error) {
        Logger::warning(u"Failed to enumerate devices: "_s + errorText(error), kMediaStreamManagerTag);
        // After a failure the lists and the selected camera stay as they were, since clearing
        // starts only once a new listing is in hand.
        co_return;
    }
    if (!self) co_return;
    m_audioInputs.clear();
    m_audioOutputs.clear();
    m_videoInputs.clear();
    for (const MediaDeviceInfo &device : std::as_const(devices)) {
        // Devices of any other kind are left out of all three lists.
        if (device.kind == u"audioinput"_s) {
            m_audioInputs.append(device);
        } else if (device.kind == u"audiooutput"_s) {
            m_audioOutputs.append(device);
        } else if (device.kind == u"videoinput"_s) {
            m_videoInputs.append(device);
            // The first camera, unless a later one says it faces the user.
            const QString label = device.label.toLower();
            // With the cameras "Front Camera" and "rear cam", the first is taken because nothing
            // is selected yet, and the second matches neither word and leaves it. In the opposite
            // order "rear cam" is taken first and "Front Camera" then replaces it.
            if (!m_selectedCamera || label.contains(u"front"_s) || label.contains(u"user"_s)) m_selectedCamera = device;
        }
    }
}

QList<MediaDeviceInfo> MediaStreamManager::getDevices(MediaDeviceType type) const
{
    switch (type) {
    case MediaDeviceType::audioInput:
        return m_audioInputs;
    case MediaDeviceType::audioOutput:
        return m_audioOutputs;
    case MediaDeviceType::videoInput:
        return m_videoInputs;
    }
    return {};
}

// Searches the lower-cased label for words that mean a rear camera, so "Rear Cam" gives false and
// "Front Camera" true. A label that says nothing about direction, such as "USB Camera", counts as
// facing the user, and so does the empty label used when no camera is selected.
bool MediaStreamManager::isFrontCamera() const
{
    const QString label = m_selectedCamera ? m_selectedCamera->label.toLower() : QString();
    for (const QString &back : {u"back"_s, u"rear"_s, u"environment"_s, u"后置"_s}) {
        if (label.contains(back)) return false;
    }
    return true;
}

void MediaStreamManager::toggleAudio()
{
    if (!m_localAudioStream) return;
    const auto tracks = m_localAudioStream->audioTracks();
    if (tracks.isEmpty()) return;
    // The track does the muting and the member is read back from it, so the flag follows the
    // track. Without a stream or a track the flag keeps its value.
    tracks.first()->setEnabled(!tracks.first()->enabled());
    m_isAudioEnabled = tracks.first()->enabled();
}

void MediaStreamManager::toggleVideo()
{
    if (!m_localVideoStream) return;
    const auto tracks = m_localVideoStream->videoTracks();
    if (tracks.isEmpty()) return;
    tracks.first()->setEnabled(!tracks.first()->enabled());
    m_isVideoEnabled = tracks.first()->enabled();
}

QCoro::Task<> MediaStreamManager::setSpeakerOn(bool on)
{
    // Stored before the check for a stream, so a choice made ahead of the call is kept although no
    // session is configured for it.
    m_isSpeakerOn = on;
    try {
        if (!m_localAudioStream) co_return;
        const std::shared_ptr<AudioSession> session = m_platform.audioSession;
        try {
            // The session is configured before it is activated, so it does not start with the
            // settings of the idle application. Everything used after the first wait is a local,
            // which lets the coroutine finish even if the manager has gone.
            co_await session->configure(AudioSessionConfiguration::voiceCall(on));
            co_await session->setActive(true);
            Logger::info(on ? u"Audio output set to speaker"_s : u"Audio output set to earpiece"_s,
                         kMediaStreamManagerTag);
        } catch (const std::exception &error) {
            Logger::warning((on ? u"Failed to set speaker output: "_s : u"Failed to set earpiece output: "_s) +
                                errorText(error),
                            kMediaStreamManagerTag);
        }
    } catch (const std::exception &error) {
        Logger::warning(u"Failed to set speaker: "_s + errorText(error), kMediaStreamManagerTag);
    }
}

QCoro::Task<> MediaStreamManager::deactivateAudioSession()
{
    const std::shared_ptr<AudioSession> session = m_platform.audioSession;
    try {
        // The reverse of setSpeakerOn(): first inactive, then the ambient settings. If
        // deactivating throws, the configuration is not touched.
        co_await session->setActive(false);
        co_await session->configure(AudioSessionConfiguration::ambientSession());
        Logger::info(u"[MediaStreamManager] Audio session restored to ambient and deactivated"_s,
                     kMediaStreamManagerTag);
    } catch (const std::exception &error) {
        Logger::warning(u"[MediaStreamManager] Failed to deactivate audio session: "_s + errorText(error),
                        kMediaStreamManagerTag);
    }
}

void MediaStreamManager::stopStreams()
{
    // Moved even when there are no streams yet, because one may be in the making: createStream()
    // compares this number after its waits.
    ++m_generation;
    for (const auto &stream : {m_localAudioStream, m_localVideoStream}) {
        if (stream) stopStream(stream);
    }
    m_localAudioStream.reset();
    m_localVideoStream.reset();
}

void MediaStreamManager::stopStream(const std::shared_ptr<MediaStream> &stream)
{
    // Finished stops are dropped here so that the list does not grow with each stream made during
    // a long call.
    m_stops.removeIf([](const QFuture<void> &stop) { return stop.isFinished(); });
    try {
        for (const auto &track : stream->tracks()) {
            // The worker takes its own reference to the bin, so it does not matter whether the
            // track outlives the stop. Until the last holder lets go of the track, its bin exists,
            // but outside the pipeline.
            if (track->bin()) m_stops.append(leavePipelineInBackground(m_pipeline, track->bin()));
        }
    } catch (const std::exception &error) {
        Logger::warning(u"Error stopping tracks: "_s + errorText(error), kMediaStreamManagerTag);
    }
    // Nothing else to dispose of: the stream goes with its last holder.
}

QCoro::Task<> MediaStreamManager::stopped()
{
    // Works on a copy, because m_stops can change, or vanish with the manager, while this waits.
    // Stops added after this point are not waited for.
    const QList<QFuture<void>> stops = m_stops;
    for (QFuture<void> stop : stops)
        co_await stop;
}

GstElement *MediaStreamManager::speaker()
{
    if (m_speakerMixer) return m_speakerMixer;
    const GstWebRtcApi &gst = mediaGst();
    const QByteArray description = (u"audioconvert ! audioresample ! webrtcechoprobe name=%1 ! audioconvert ! "_s.arg(
                                        QString::fromLatin1(m_echoProbeName)) +
                                    m_platform.audioOutput)
                                       .toUtf8();
    GError *error = nullptr;
    // TRUE gives the bin ghost pads for its unlinked ends, here the sink of the first
    // audioconvert, to which the mixer is linked below.
    GstElement *output = gst.gst_parse_bin_from_description(description.constData(), TRUE, &error);
    // The message is copied before the error is freed. An error may come with a usable bin, so
    // success is judged by the elements and not by the error.
    const QString reason = error ? QString::fromUtf8(error->message) : QString();
    if (error) gst.g_error_free(error);
    GstElement *mixer = gst.gst_element_factory_make("audiomixer", nullptr);
    if (!output || !mixer) {
        // New elements carry a floating reference. ref_sink turns it into an owned one, which the
        // unref then drops, so whichever of the two was made is freed.
        if (output) gst.gst_object_unref(gst.gst_object_ref_sink(output));
        if (mixer) gst.gst_object_unref(gst.gst_object_ref_sink(mixer));
        throw MediaTrackError(u"Failed to create the call's audio output: "_s +
                              (reason.isEmpty() ? u"GStreamer has no audiomixer element"_s : reason));
    }
    // Sunk before they are added, so the manager holds references besides the pipeline's and both
    // pointers stay valid until releaseSpeaker() or the destructor.
    m_speakerOutput = static_cast<GstElement *>(gst.gst_object_ref_sink(output));
    m_speakerMixer = static_cast<GstElement *>(gst.gst_object_ref_sink(mixer));
    gst.gst_bin_add(reinterpret_cast<GstBin *>(m_pipeline), m_speakerOutput);
    gst.gst_bin_add(reinterpret_cast<GstBin *>(m_pipeline), m_speakerMixer);
    gst.gst_element_link(m_speakerMixer, m_speakerOutput);
    // The output is started before the mixer, so that what the mixer pushes meets elements that
    // are ready for it.
    gst.gst_element_sync_state_with_parent(m_speakerOutput);
    gst.gst_element_sync_state_with_parent(m_speakerMixer);
    return m_speakerMixer;
}

void MediaStreamManager::releaseSpeaker()
{
    for (GstElement *element : {std::exchange(m_speakerOutput, nullptr), std::exchange(m_speakerMixer, nullptr)}) {
        if (!element) continue;
        // The next speaker() gives its probe the same name, so these futures join m_stops, where
        // createStream() waits for the old probe to leave before it starts a microphone.
        m_stops.append(leavePipelineInBackground(m_pipeline, element));
        mediaGst().gst_object_unref(element);
    }
}

std::shared_ptr<MediaStream> MediaStreamManager::captureAudio()
{
    speaker(); // the echo canceller looks for its probe when it starts, and fails without it
    auto stream = std::make_shared<MediaStream>(QUuid::createUuid().toString(QUuid::WithoutBraces));
    stream->addTrack(
        startCapture(true, m_platform.sources->createAudioSource(), audioCapturePipeline(m_echoProbeName)));
    return stream;
}

std::shared_ptr<MediaStream> MediaStreamManager::captureVideo()
{
    auto stream = std::make_shared<MediaStream>(QUuid::createUuid().toString(QUuid::WithoutBraces));
    stream->addTrack(
        startCapture(false, m_platform.sources->createVideoSource(),
                     videoCapturePipeline(m_platform.sources->videoSize(), MediaSourceFactory::kCameraFrameRate)));
    return stream;
}

std::shared_ptr<MediaStreamTrack> MediaStreamManager::startCapture(bool audio, GstElement *source,
                                                                   const QString &processing)
{
    const GstWebRtcApi &gst = mediaGst();
    // Owning the source from the start lets the failure path below release it with a plain unref.
    gst.gst_object_ref_sink(source);
    GError *error = nullptr;
    const QByteArray description = processing.toUtf8();
    // FALSE, as both ends are joined by hand: the source is linked to "first" inside the bin, and
    // a requested pad of the tee becomes the bin's only output.
    GstElement *bin = gst.gst_parse_bin_from_description(description.constData(), FALSE, &error);
    const QString reason = error ? QString::fromUtf8(error->message) : QString();
    if (error) gst.g_error_free(error);
    if (!bin) {
        gst.gst_object_unref(source);
        throw MediaTrackError((audio ? u"Failed to capture audio: "_s : u"Failed to capture video: "_s) + reason);
    }
    gst.gst_object_ref_sink(bin); // the track's reference
    gst.gst_bin_add(reinterpret_cast<GstBin *>(bin), source);
    gst.gst_object_unref(source); // the bin holds it now
    GstElement *first = gst.gst_bin_get_by_name(reinterpret_cast<GstBin *>(bin), "first");
    const bool linked = first && gst.gst_element_link(source, first);
    // Lookups by name return a new reference, which has to be given back here and for the tee
    // below.
    if (first) gst.gst_object_unref(first);
    // The output: a pad of the tee at the end, which goes on when nothing is linked to it.
    GstElement *rtp = gst.gst_bin_get_by_name(reinterpret_cast<GstBin *>(bin), "rtp");
    GstPad *teePad = rtp ? gst.gst_element_request_pad_simple(rtp, "src_%u") : nullptr;
    if (teePad) {
        gst.gst_element_add_pad(bin, gst.gst_ghost_pad_new("src", teePad));
        // The ghost pad keeps its own reference to the tee's pad. The pointer is only compared
        // with null after this.
        gst.gst_object_unref(teePad);
    }
    if (rtp) gst.gst_object_unref(rtp);
    const auto kind = audio ? MediaStreamTrack::Kind::audio : MediaStreamTrack::Kind::video;
    // Made before it plays, so the first preview picture reaches the track.
    auto track = MediaStreamTrack::createCapture(kind, bin);
    // Checked only now that the track exists: throwing destroys it, and its destructor releases
    // the bin, which has not joined the pipeline or been started.
    if (!linked || !teePad)
        throw MediaTrackError(u"Failed to link the capture of the %1 track"_s.arg(track->kindName()));
    gst.gst_bin_add(reinterpret_cast<GstBin *>(m_pipeline), bin);
    if (gst.gst_element_sync_state_with_parent(bin) == FALSE) {
        // The bin is in the pipeline by now and may have opened the device, so it takes the same
        // way out as a stopped stream. The next createStream() waits for it before it tries again.
        m_stops.append(leavePipelineInBackground(m_pipeline, bin));
        throw MediaTrackError(u"The %1 capture would not start"_s.arg(track->kindName()));
    }
    return track;
}
