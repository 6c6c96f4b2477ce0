/*
 * Runs the full-window call view: its status line, the controls that hide themselves, the two
 * video renderers and the error messages. The session set from outside supplies the texts and the
 * call type, while the live switches prefer the provider's own session. Nothing is heard from the
 * provider before start(); from then on its session updates steer the controls, and its change
 * signal refreshes errors, renderers and live properties. Streams are attached only after both
 * renderers have reported that they are initialised.
 */
#include "features/webrtc/calling_screen_state.h"

#include "core/utils/logger.h"
#include "features/webrtc/call_state_provider.h"
#include "features/webrtc/call_texts.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_track.h"
#include "features/webrtc/video_renderer.h"
#include "shared/constants/theme_extensions.h"

#include <QJSEngine>
#include <QTimer>
#include <QVideoSink>

#include <exception>

using namespace Qt::StringLiterals;

CallingScreenState::CallingScreenState(QObject *parent)
    : QObject(parent)
    , m_remoteRenderer(new VideoRenderer)
    , m_localRenderer(new VideoRenderer)
    , m_autoHideTimer(new QTimer(this))
    , m_statusTimer(new QTimer(this))
{
    for (VideoRenderer *renderer : {m_remoteRenderer.data(), m_localRenderer.data()}) {
        // The renderers have no parent and are handed to QML, so the JavaScript collector must be
        // kept from deleting what the destructor releases.
        QJSEngine::setObjectOwnership(renderer, QJSEngine::CppOwnership);
        connect(renderer, &VideoRenderer::initializedChanged, this, &CallingScreenState::onRendererInitialized);
    }
    // One start gives one hiding; starting it again while it runs begins the wait anew.
    m_autoHideTimer->setSingleShot(true);
    m_autoHideTimer->setInterval(m_timings.controlsAutoHide);
    // The timer dies with the screen, so a screen that went never hides anything.
    connect(m_autoHideTimer, &QTimer::timeout, this, [this] { setShowControls(false); });
    // Repeats, because the talk time grows while the session itself stays unchanged.
    m_statusTimer->setInterval(m_timings.statusRefresh);
    connect(m_statusTimer, &QTimer::timeout, this, &CallingScreenState::refreshStatus);
}

// Cuts the provider's signals first, then lets each renderer go. The delay is copied out of
// m_timings because the release goes on after this object is gone.
CallingScreenState::~CallingScreenState()
{
    disconnect(m_sessionSubscription);
    disconnect(m_changeListener);
    const bool release = m_renderersInitialized;
    const auto delay = m_timings.rendererRelease;
    for (const QPointer<VideoRenderer> &renderer : {m_remoteRenderer, m_localRenderer}) {
        if (!renderer) continue;
        disconnect(renderer, nullptr, this, nullptr);
        // A renderer that was not initialised skips the delayed release and is deleted from the
        // event loop.
        if (!release || !renderer->isInitialized()) {
            renderer->deleteLater();
            continue;
        }
        // Not awaited: the detached renderer goes on its own once disposed.
        [](QPointer<VideoRenderer> renderer, std::chrono::milliseconds delay) -> QCoro::Task<> {
            // The lambda captures nothing on purpose: parameters are copied into the coroutine's
            // frame, while captures would die with the temporary lambda at the first suspension.
            try {
                co_await VideoRenderer::release(renderer, delay);
            } catch (const std::exception &error) {
                Logger::warning(u"[CallingScreen] Error disposing renderer: "_s + QString::fromUtf8(error.what()));
            }
            // The renderer may have been deleted elsewhere during the delay, so the pointer is
            // tested again.
            if (renderer) renderer->deleteLater();
        }(renderer, delay);
    }
}

// The old provider is disconnected before the new one is stored, so it can no longer move the
// screen. Before start() the provider is only remembered, and start() connects it. Null is
// allowed: the live switches then read the screen's own session.
void CallingScreenState::setCallState(CallStateProvider *callState)
{
    if (m_callState == callState) return;
    disconnect(m_sessionSubscription);
    disconnect(m_changeListener);
    m_callState = callState;
    if (m_started) listenToProvider();
    emit callStateChanged();
    emit liveStateChanged();
}

QVariant CallingScreenState::qmlSession() const
{
    return QVariant::fromValue(m_session);
}

void CallingScreenState::setSession(const QVariant &session)
{
    // Undefined (no call) reads as an idle session without names.
    m_session = session.canConvert<CallSession>() ? session.value<CallSession>() : CallSession{};
    emit sessionChanged();
    emit liveStateChanged();
    // Updates the line at once; otherwise a new state would wait for the next tick, up to a second
    // by default.
    refreshStatus();
}

QString CallingScreenState::otherPartyName() const
{
    return CallTexts::otherPartyName(m_session);
}

// Trimmed so that an avatar made of blanks counts as no picture.
QString CallingScreenState::otherPartyAvatar() const
{
    const auto &avatar = m_session.role == CallRole::caller ? m_session.calleeAvatar : m_session.callerAvatar;
    return avatar.value_or(QString()).trimmed();
}

bool CallingScreenState::isFrontCamera() const
{
    return m_callState && m_callState->isFrontCamera();
}

// Looks for video tracks, since a remote stream that has only audio so far must not count as
// video.
bool CallingScreenState::hasRemoteVideo() const
{
    const auto stream = remoteStream();
    return stream && !stream->videoTracks().isEmpty();
}

bool CallingScreenState::hasLocalVideo() const
{
    return localStream() != nullptr;
}

bool CallingScreenState::isAutoHideRunning() const
{
    return m_autoHideTimer->isActive();
}

// Setting the interval of a running QTimer restarts its wait, so a change made while the controls
// are about to hide counts from now. The release delay needs no step here, as the destructor reads
// it.
void CallingScreenState::setTimings(const CallingScreenTimings &timings)
{
    m_timings = timings;
    m_autoHideTimer->setInterval(timings.controlsAutoHide);
    m_statusTimer->setInterval(timings.statusRefresh);
    emit timingsChanged();
}

void CallingScreenState::setAutoHideInterval(int milliseconds)
{
    auto timings = m_timings;
    timings.controlsAutoHide = std::chrono::milliseconds(milliseconds);
    setTimings(timings);
}

void CallingScreenState::setStatusRefreshInterval(int milliseconds)
{
    auto timings = m_timings;
    timings.statusRefresh = std::chrono::milliseconds(milliseconds);
    setTimings(timings);
}

// Guarded because a second run would connect the provider's signals twice and handle each update
// twice.
void CallingScreenState::start()
{
    if (m_started) return;
    m_started = true;
    // A screen opened on a connected call takes that as given, so the first connected update does
    // not count as a fresh connection and starts no hiding.
    m_wasConnected = m_session.state == CallState::connected;
    listenToProvider();
    refreshStatus();
    m_statusTimer->start();
}

// With the default 3 seconds, a tap at second 1 hides the controls and one at second 2 brings them
// back and restarts the timer, so they go at second 5. A timer left running by a hiding tap does
// no harm, as setShowControls ignores an unchanged value.
void CallingScreenState::toggleControls()
{
    setShowControls(!m_showControls);
    if (m_showControls && m_wasConnected) startAutoHideTimer();
}

void CallingScreenState::toggleMute()
{
    if (m_callState) m_callState->toggleMute();
}

void CallingScreenState::toggleCamera()
{
    if (m_callState) m_callState->toggleCamera();
}

void CallingScreenState::toggleSpeaker()
{
    if (m_callState) m_callState->toggleSpeaker();
}

// Reading the provider first lets a mute or camera switch show without waiting for setSession. The
// result is a copy, so it stays valid when the provider's session changes.
CallSession CallingScreenState::liveSession() const
{
    if (m_callState && m_callState->currentSession()) return *m_callState->currentSession();
    return m_session;
}

std::shared_ptr<MediaStream> CallingScreenState::remoteStream() const
{
    if (!m_callState || m_callState->remoteStreams().isEmpty()) return nullptr;
    return m_callState->remoteStreams().cbegin().value();
}

std::shared_ptr<MediaStream> CallingScreenState::localStream() const
{
    return m_callState ? m_callState->getLocalVideoStream() : nullptr;
}

// Expects no earlier connections to be in place: setCallState drops them first and start() runs
// once.
void CallingScreenState::listenToProvider()
{
    if (!m_callState) return;
    m_sessionSubscription =
        connect(m_callState, &CallStateProvider::sessionStream, this, &CallingScreenState::onSessionUpdate);
    m_changeListener = connect(m_callState, &CallStateProvider::changed, this, &CallingScreenState::onProviderChanged);
    // Streams that were there before the connection will raise no signal, so they are picked up
    // here.
    updateRenderers();
}

// Acts on the step into connected, not on the state: later updates of a connected call return
// early and do not restart the hiding. Any other state, reconnecting included, clears the flag and
// shows the controls for good, so the next connection starts the timer afresh. An empty update
// changes nothing.
void CallingScreenState::onSessionUpdate(const std::optional<CallSession> &session)
{
    if (!session) return;
    if (session->state == CallState::connected) {
        if (m_wasConnected) return;
        m_wasConnected = true;
        if (isVideo()) startAutoHideTimer();
        return;
    }
    m_wasConnected = false;
    cancelAutoHideTimer();
    setShowControls(true);
}

void CallingScreenState::onProviderChanged()
{
    checkError();
    updateRenderers();
    emit liveStateChanged();
}

// The provider's change signal also fires for other reasons while an error stays set, so the last
// text shown is remembered and not shown again at each change. Relies on m_callState being set,
// which holds because the provider's own signal leads here.
void CallingScreenState::checkError()
{
    const std::optional<QString> &error = m_callState->errorMessage();
    if (!error || error->isEmpty() || error == m_lastErrorShown) return;
    m_lastErrorShown = *error;
    ThemeExtensions::instance().showErrorSnackBar(parent(), *error);
}

// Runs when listening starts, on provider changes and once the renderers are ready. Whichever
// comes last does the attaching, so an early call may simply return.
void CallingScreenState::updateRenderers()
{
    if (!isVideo()) return;
    if (!m_renderersInitialized) {
        Logger::warning(u"[CallingScreen] Renderers not initialized yet"_s);
        return;
    }
    bindRenderer(m_remoteRenderer, remoteStream(), m_remoteTrack, u"remote"_s);
    bindRenderer(m_localRenderer, localStream(), m_localTrack, u"local"_s);
}

// Compares both the stream and its first video track. A stream with audio only is bound with a
// null track; when its first video track arrives, the stream is equal but the track is not, so it
// is attached anew. The weak reference does not keep a track alive, and an expired one reads as
// null.
void CallingScreenState::bindRenderer(VideoRenderer *renderer, std::shared_ptr<MediaStream> stream,
                                      std::weak_ptr<MediaStreamTrack> &boundTrack, const QString &which)
{
    if (!renderer) return;
    // A peer's stream may come with its audio first and gain its video
    // later: the same stream with a new first video track is attached anew.
    const auto videoTracks = stream ? stream->videoTracks() : QList<std::shared_ptr<MediaStreamTrack>>();
    const std::shared_ptr<MediaStreamTrack> track = videoTracks.isEmpty() ? nullptr : videoTracks.first();
    // Attaching the same picture source again would blank the view until its next picture.
    if (renderer->srcObject() == stream && boundTrack.lock() == track) return;
    Logger::info(u"[CallingScreen] %1 video: %2"_s.arg(which, stream ? stream->id() : u"none"_s));
    // The same stream is detached first, so the renderer sees its source change.
    if (renderer->srcObject() == stream) renderer->setSrcObject(nullptr);
    renderer->setSrcObject(std::move(stream));
    boundTrack = track;
}

// Called for each renderer, but goes on only when both are ready. The flag must be set before
// updateRenderers, which returns early without it.
void CallingScreenState::onRendererInitialized()
{
    if (m_renderersInitialized || !m_remoteRenderer || !m_localRenderer) return;
    if (!m_remoteRenderer->isInitialized() || !m_localRenderer->isInitialized()) return;
    m_renderersInitialized = true;
    emit renderersInitializedChanged();
    updateRenderers();
}

// Signals only a changed text, so a tick in a state without a talk time causes no work in QML.
void CallingScreenState::refreshStatus()
{
    const QString text = CallTexts::callingStatus(m_session);
    if (text == m_statusText) return;
    m_statusText = text;
    emit statusTextChanged();
}

void CallingScreenState::setShowControls(bool shown)
{
    if (m_showControls == shown) return;
    m_showControls = shown;
    emit showControlsChanged();
}

void CallingScreenState::startAutoHideTimer()
{
    m_autoHideTimer->start();
}

void CallingScreenState::cancelAutoHideTimer()
{
    m_autoHideTimer->stop();
}
