/*
 * Turns the state of a call into the lists and flags that QML binds to. A change of the call state
 * runs rebuild(), which takes a fresh snapshot, drops the local user from the members, requests
 * missing renderers, attaches streams and emits changed(). Renderers arrive through the coroutine
 * ensureRenderer(), which queues another rebuild so that a waiting stream gets attached. The
 * rebuild path and that coroutine share the renderer maps, keyed by participant id. The controls
 * bar runs apart from this, on a one-shot timer that the button actions restart.
 */
#include "features/webrtc/conference_screen_state.h"

#include "core/services/communication_service.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/webrtc/call_state_provider.h"
#include "features/webrtc/conference_grid_layout.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/video_renderer.h"
#include "features/webrtc/webrtc_service.h"

#include <QQuickWindow>
#include <QRectF>
#include <QVideoSink>

#include <stdexcept>

using namespace Qt::StringLiterals;

ConferenceScreenState::Snapshot ConferenceScreenState::Snapshot::of(CallStateProvider &callState)
{
    Snapshot snapshot;
    snapshot.session = callState.currentSession();
    snapshot.room = callState.currentRoom();
    snapshot.participants = callState.participants();
    snapshot.remoteStreams = callState.remoteStreams();
    snapshot.localVideo = callState.getLocalVideoStream();
    snapshot.frontCamera = callState.isFrontCamera();
    snapshot.localUserId = callState.localUserId();
    snapshot.localUserName = callState.localUserName();
    // The engine is set up for a user only once the call state is.
    if (callState.isInitialized())
        snapshot.localUserAvatar =
            CommunicationService::instance().webRtcService().localUserAvatar().value_or(QString());
    return snapshot;
}

ConferenceScreenState::ConferenceScreenState(QObject *parent)
    : ConferenceScreenState(Timings{}, parent)
{
}

ConferenceScreenState::ConferenceScreenState(Timings timings, QObject *parent)
    : QObject(parent)
    , m_timings(timings)
    , m_rendererFactory([](QString) -> QCoro::Task<VideoRenderer *> { co_return new VideoRenderer; })
    , m_localRenderer(new VideoRenderer(this))
{
    m_controlsHideTimer.setSingleShot(true);
    connect(&m_controlsHideTimer, &QTimer::timeout, this, [this] { setShowControls(false); });
    // The local renderer is ready once the local tile's view hands it its sink.
    connect(m_localRenderer, &VideoRenderer::initializedChanged, this, &ConferenceScreenState::requestRebuild);
    // The bar starts out shown, so its countdown has to start with the screen.
    startControlsHideTimer();
}

ConferenceScreenState::~ConferenceScreenState()
{
    m_controlsHideTimer.stop();
    // Each release runs on its own and outlives the screen by its short wait.
    QList<QPointer<VideoRenderer>> renderers{m_localRenderer};
    for (const auto &renderer : std::as_const(m_remoteRenderers))
        renderers.append(renderer);
    // The list holds guarded pointers, so a renderer that was already destroyed reads as null and
    // is skipped.
    for (const auto &renderer : std::as_const(renderers)) {
        if (!renderer) continue;
        // A late frame or resize signal must not reach a screen that is being destroyed.
        renderer->disconnect(this);
        // As a child, the renderer would be deleted with this object, before the release wait is
        // over.
        renderer->setParent(nullptr);
        safeDisposeRenderer(renderer, m_timings.rendererRelease);
    }
    m_remoteRenderers.clear();
    m_videoTrackCounts.clear();
}

CallStateProvider *ConferenceScreenState::callState() const
{
    return m_callState;
}

void ConferenceScreenState::setCallState(CallStateProvider *callState)
{
    if (m_callState == callState) return;
    // Otherwise the previous call state would go on triggering rebuilds of a screen that no longer
    // shows it.
    disconnect(m_callStateConnection);
    m_callState = callState;
    if (callState)
        m_callStateConnection = connect(callState, &CallStateProvider::changed, this, &ConferenceScreenState::rebuild);
    emit callStateChanged();
    rebuild();
}

QQuickWindow *ConferenceScreenState::window() const
{
    return m_window;
}

void ConferenceScreenState::setWindow(QQuickWindow *window)
{
    if (m_window == window) return;
    m_window = window;
    emit windowChanged();
    // The flag is never reset, so a later change of window schedules no second pass.
    if (!window || m_firstFramePassScheduled) return;
    m_firstFramePassScheduled = true;
    // Once, after the frame that first shows the screen; `this` as context
    // drops the pass with the screen.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(window, &QQuickWindow::frameSwapped, this, [this, connection] {
        // frameSwapped comes with each frame, so the slot removes its own connection. The handle
        // is shared because connect() returns it only after the lambda has captured it.
        disconnect(*connection);
        preinitializeRenderersForParticipants();
    });
    // Asks for a frame, since an idle window might not swap one and the pass would keep waiting.
    window->update();
}

void ConferenceScreenState::setSnapshotReader(SnapshotReader reader)
{
    m_reader = std::move(reader);
    rebuild();
}

void ConferenceScreenState::setRendererFactory(RendererFactory factory)
{
    m_rendererFactory = std::move(factory);
}

bool ConferenceScreenState::isVideo() const
{
    return m_snapshot.session && m_snapshot.session->callType == CallType::video;
}

bool ConferenceScreenState::isHost() const
{
    return localUserIsHost(m_snapshot);
}

bool ConferenceScreenState::isMuted() const
{
    return m_snapshot.session && m_snapshot.session->isMuted;
}

bool ConferenceScreenState::isCameraOff() const
{
    return m_snapshot.session && m_snapshot.session->isCameraOff;
}

bool ConferenceScreenState::isSpeakerOn() const
{
    // Without a session the speaker counts as on, while mute and camera-off count as false.
    return !m_snapshot.session || m_snapshot.session->isSpeakerOn;
}

QString ConferenceScreenState::countText() const
{
    // rebuild() takes the local user out of the list when their id is known, and the 1 counts them
    // again: 3 remote participants read as 4.
    return QString::number(m_snapshot.participants.size() + 1) + u" 人通话中"_s;
}

QString ConferenceScreenState::endText() const
{
    return isHost() ? u"结束会议"_s : u"离开会议"_s;
}

bool ConferenceScreenState::hasLocalVideo() const
{
    return !isCameraOff() && m_snapshot.localVideo != nullptr;
}

bool ConferenceScreenState::localVideoShown() const
{
    // A stream alone is not enough: until its view has initialised the renderer, there is nothing
    // to draw on.
    return hasLocalVideo() && m_localRenderer->isInitialized();
}

bool ConferenceScreenState::localUserIsHost(const Snapshot &snapshot)
{
    if (snapshot.session && snapshot.session->role == CallRole::host) return true;
    // An unknown local id must not match a room whose host id is empty too.
    return snapshot.room && !snapshot.localUserId.isEmpty() && snapshot.room->hostId == snapshot.localUserId;
}

QString ConferenceScreenState::displayName(const Participant &participant)
{
    return participant.name.isEmpty() ? participant.id : participant.name;
}

void ConferenceScreenState::rebuild()
{
    // Clearing the flag first makes a rebuild that is still queued do nothing, as this one covers
    // it. Requests made from here on, for instance by a renderer that arrives below, queue a new
    // one.
    m_rebuildRequested = false;
    if (m_reader)
        m_snapshot = m_reader();
    else if (m_callState)
        m_snapshot = Snapshot::of(*m_callState);
    else
        m_snapshot = {};
    // The local user has a tile and a panel row of its own, whatever the
    // member list says.
    if (!m_snapshot.localUserId.isEmpty())
        m_snapshot.participants.removeIf(
            [this](const Participant &participant) { return participant.id == m_snapshot.localUserId; });

    // Outside a video call no renderers are requested and no streams attached; the lists below are
    // still built.
    if (isVideo()) {
        // Renderers are asked for before the grid is laid out, so that tiles
        // rarely wait for one.
        preinitializeRenderersForParticipants();
        for (const Participant &participant : std::as_const(m_snapshot.participants))
            attachRemoteStream(participant);
        attachLocalStream();
    }

    QVariantList tiles;
    QVariantList rows;
    QVariantMap local{{u"id"_s, m_snapshot.localUserId},
                      {u"displayName"_s, u"我"_s},
                      {u"avatar"_s, QString()},
                      {u"isMuted"_s, isMuted()},
                      {u"isCameraOff"_s, isCameraOff()},
                      {u"isHost"_s, true},
                      {u"isLocal"_s, true}};
    rows.append(local);
    for (const Participant &participant : std::as_const(m_snapshot.participants)) {
        const QVariantMap entry = participantEntry(participant);
        tiles.append(entry);
        rows.append(entry);
    }
    // Both lists are replaced before the signal, so that a handler of changed() never sees new
    // tiles beside old rows.
    m_tiles = tiles;
    m_panelRows = rows;
    emit changed();
}

QVariantMap ConferenceScreenState::participantEntry(const Participant &participant) const
{
    // A missing id yields a null pointer here, and so does a renderer that has been destroyed.
    VideoRenderer *renderer = m_remoteRenderers.value(participant.id);
    // A tile shows video only in a video call, with a stream, the camera on and a renderer at
    // hand; while the renderer is still on its way the tile is built without it, and the rebuild
    // queued on its arrival corrects that.
    const bool showVideo = isVideo() && m_snapshot.remoteStreams.contains(participant.id) && !participant.isCameraOff &&
                           renderer != nullptr;
    return {{u"id"_s, participant.id},
            {u"displayName"_s, displayName(participant)},
            {u"avatar"_s, participant.avatar.value_or(QString())},
            {u"isMuted"_s, participant.isMuted},
            {u"isCameraOff"_s, participant.isCameraOff},
            {u"isHost"_s, participant.isHost},
            {u"isLocal"_s, false},
            {u"showVideo"_s, showVideo},
            {u"renderer"_s, QVariant::fromValue<QObject *>(renderer)}};
}

void ConferenceScreenState::requestRebuild()
{
    if (m_rebuildRequested) return;
    m_rebuildRequested = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // False when a direct rebuild() ran in the meantime, which has already shown the
            // newest state.
            if (m_rebuildRequested) rebuild();
        },
        Qt::QueuedConnection);
}

void ConferenceScreenState::preinitializeRenderersForParticipants()
{
    for (const Participant &participant : std::as_const(m_snapshot.participants)) {
        const QString &id = participant.id;
        if (id == m_snapshot.localUserId) continue;
        // Skips ids that have a renderer and ids whose renderer is still being made.
        if (m_remoteRenderers.contains(id) || m_initializingRenderers.value(id)) continue;
        // Once per participant: a renderer that failed is asked for again
        // only by its tile.
        if (m_preinitializedIds.contains(id)) continue;
        m_preinitializedIds.insert(id);
        startEnsureRenderer(id);
    }
}

void ConferenceScreenState::attachRemoteStream(const Participant &participant)
{
    const QString &id = participant.id;
    const std::shared_ptr<MediaStream> stream = m_snapshot.remoteStreams.value(id);
    VideoRenderer *renderer = m_remoteRenderers.value(id);
    if (!renderer) {
        // Unlike the pass ahead of the tiles, this asks again after a failure, at each rebuild in
        // which the renderer is still missing.
        if (!m_initializingRenderers.value(id)) {
            m_preinitializedIds.insert(id);
            startEnsureRenderer(id);
        }
        // The stream is not lost: the rebuild queued when the renderer arrives comes back here and
        // attaches it.
        return;
    }
    if (!stream) {
        // The stream is gone but the renderer stays, ready for a later one. Dropping the track
        // count as well keeps the map to attached streams.
        if (renderer->srcObject()) {
            renderer->setSrcObject(nullptr);
            m_videoTrackCounts.remove(id);
        }
        return;
    }
    // The count is compared because the stream object can stay the same while its tracks change.
    // With 1 recorded and 2 found, the stream is detached and attached again, and 2 is recorded. A
    // missing record reads as -1, which no real count equals.
    const int videoTracks = int(stream->videoTracks().size());
    if (stream != renderer->srcObject()) {
        renderer->setSrcObject(stream);
        m_videoTrackCounts.insert(id, videoTracks);
    } else if (videoTracks != m_videoTrackCounts.value(id, -1)) {
        // The same stream gained or lost a video track: attach it again so
        // that the renderer follows its first video track.
        renderer->setSrcObject(nullptr);
        renderer->setSrcObject(stream);
        m_videoTrackCounts.insert(id, videoTracks);
    }
}

void ConferenceScreenState::attachLocalStream()
{
    if (!m_localRenderer->isInitialized() || !m_snapshot.localVideo) return;
    // Rebuilds are frequent, so the stream is set only when it differs from the one attached.
    if (m_snapshot.localVideo != m_localRenderer->srcObject()) m_localRenderer->setSrcObject(m_snapshot.localVideo);
}

void ConferenceScreenState::startEnsureRenderer(const QString &participantId)
{
    // Runs the coroutine without waiting for it. With `this` as context the callback is dropped if
    // the screen goes away, but the coroutine itself goes on, hence its own check for that.
    QCoro::connect(ensureRenderer(participantId), this, [] {});
}

// The id is taken by value: a reference could dangle once the coroutine has been suspended and its
// caller has returned.
QCoro::Task<> ConferenceScreenState::ensureRenderer(QString participantId)
{
    if (m_remoteRenderers.contains(participantId) || m_initializingRenderers.value(participantId)) co_return;
    // Set before the first co_await, so that rebuilds running during the wait do not start a
    // second renderer for this id.
    m_initializingRenderers.insert(participantId, true);
    QPointer self(this);
    // The factory may hand over its renderer after the screen closed; then
    // nobody shows it.
    QPointer<VideoRenderer> renderer;
    // The error is kept rather than handled in the catch block, so that success and failure share
    // the check and the clean-up below.
    std::exception_ptr failure;
    try {
        renderer = co_await m_rendererFactory(participantId);
        if (!renderer) throw std::runtime_error("no renderer");
    } catch (...) {
        failure = std::current_exception();
    }
    // No member may be touched after the wait until this check has passed. The renderer has no
    // parent yet, so it must be deleted here.
    if (!self) {
        if (renderer) renderer->deleteLater();
        co_return;
    }
    // Removed on failure too; left in place, it would block further attempts for this id.
    m_initializingRenderers.remove(participantId);
    // No rebuild is requested after a failure. The next attempt waits for a rebuild with another
    // cause, which avoids an endless loop of failing and asking again.
    if (failure) {
        Logger::warning(u"[ConferenceScreen] Error initializing renderer: "_s + errorText(failure));
        co_return;
    }
    // From here on the screen owns the renderer; the destructor takes the parent away again for
    // the delayed release.
    renderer->setParent(this);
    connect(renderer, &VideoRenderer::firstFrameRendered, this, [this, participantId] {
        Logger::info(u"[ConferenceScreen] First frame rendered for "_s + participantId);
        requestRebuild();
    });
    connect(renderer, &VideoRenderer::resized, this, [this, participantId] {
        Logger::info(u"[ConferenceScreen] Video resized for "_s + participantId);
        requestRebuild();
    });
    m_remoteRenderers.insert(participantId, renderer);
    // Queued rather than called directly: a factory that finishes at once, like the default one,
    // gets here from inside rebuild(), whose loop over the participants would lose its list if the
    // snapshot were replaced.
    requestRebuild();
}

// Static, with its arguments by value, because it goes on after the screen that started it has
// been destroyed.
QCoro::Task<> ConferenceScreenState::safeDisposeRenderer(QPointer<VideoRenderer> renderer,
                                                         std::chrono::milliseconds delay)
{
    try {
        co_await VideoRenderer::release(renderer, delay);
    } catch (const std::exception &error) {
        Logger::warning(u"[ConferenceScreen] Error disposing renderer: "_s + errorText(error));
    }
    // Reached after a failed release as well. The pointer is checked because the renderer may have
    // been destroyed during the wait.
    if (renderer) renderer->deleteLater();
}

void ConferenceScreenState::setShowControls(bool show)
{
    // An unchanged value emits nothing, so repeated button presses do not notify QML each time.
    if (m_showControls == show) return;
    m_showControls = show;
    emit showControlsChanged();
}

void ConferenceScreenState::startControlsHideTimer()
{
    // Starting a running QTimer restarts it, so the full time counts from the last use.
    m_controlsHideTimer.start(m_timings.controlsHide);
}

void ConferenceScreenState::resetControlsHideTimer()
{
    setShowControls(true);
    startControlsHideTimer();
}

void ConferenceScreenState::toggleControls()
{
    setShowControls(!m_showControls);
    // Tests the value just flipped: a bar now shown gets a fresh countdown, while a hidden one
    // needs none.
    if (m_showControls)
        startControlsHideTimer();
    else
        m_controlsHideTimer.stop();
}

void ConferenceScreenState::toggleParticipants()
{
    resetControlsHideTimer();
    m_showParticipants = !m_showParticipants;
    emit showParticipantsChanged();
}

void ConferenceScreenState::toggleMute()
{
    resetControlsHideTimer();
    // Nothing is changed locally. The buttons follow when the call state reports its change and
    // rebuild() reads it.
    if (m_callState) m_callState->toggleMute();
}

void ConferenceScreenState::toggleCamera()
{
    resetControlsHideTimer();
    if (m_callState) m_callState->toggleCamera();
}

void ConferenceScreenState::toggleSpeaker()
{
    resetControlsHideTimer();
    if (m_callState) m_callState->toggleSpeaker();
}

QVariantMap ConferenceScreenState::gridLayout(qreal width, qreal height, qreal topInset, int tileCount) const
{
    const QSizeF area(width, height);
    // The same area, inset and count go to both calls, since the rectangles are centred on the
    // assumption that the grid was made for them. With a count of 0 the size is that of a single
    // tile, but rects is empty.
    const auto grid = ConferenceGridLayout::compute(area, topInset, tileCount);
    QVariantList rects;
    for (const QRectF &rect : ConferenceGridLayout::tileRects(grid, area, topInset, tileCount))
        rects.append(rect);
    return {{u"columns"_s, grid.columns},
            {u"tileWidth"_s, grid.tileSize.width()},
            {u"tileHeight"_s, grid.tileSize.height()},
            {u"rects"_s, rects}};
}
