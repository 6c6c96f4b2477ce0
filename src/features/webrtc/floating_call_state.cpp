/*
 * Keeps what the floating call window needs while it is shown: its place and size, the visibility
 * of its controls, and two video renderers. Setting the session, area or target tries the first
 * placement, which is scheduled once all three are there; later moves take their offsets from
 * FloatingCallPlacement. The session property gives the call type and starts the window over for
 * another call, while the provider's sessionStream drives the auto-hide timer and its changed
 * signal refreshes the streams. Streams are attached to the renderers only after both have been
 * initialised.
 */
#include "features/webrtc/floating_call_state.h"

#include "core/utils/logger.h"
#include "features/webrtc/call_session.h"
#include "features/webrtc/call_state_provider.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/video_renderer.h"

#include <QCoroTask>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QVideoSink>

#include <atomic>
#include <exception>

using namespace Qt::StringLiterals;

namespace {
// Goes up when a renderer is made and down when it is destroyed, so it also counts renderers still
// being released after their FloatingCallState has gone.
std::atomic<int> floatingCallLiveRenderers = 0;

VideoRenderer *makeFloatingCallRenderer(QObject *parent)
{
    auto *renderer = new VideoRenderer(parent);
    ++floatingCallLiveRenderers;
    QObject::connect(renderer, &QObject::destroyed, [] { --floatingCallLiveRenderers; });
    return renderer;
}

std::optional<CallSession> floatingCallSessionOf(const QVariant &value)
{
    if (!value.isValid() || !value.canConvert<CallSession>()) return std::nullopt;
    return value.value<CallSession>();
}

// Detaches the renderer's stream, waits, and disposes it; then lets it go.
// Pictures still under way land on a detached renderer, never on a gone one.
QCoro::Task<> releaseFloatingCallRenderer(QPointer<VideoRenderer> renderer)
{
    // A failed release is only logged, so that the deletion below is still reached. The QPointer
    // tells whether the renderer was destroyed during the wait.
    try {
        co_await VideoRenderer::release(renderer);
    } catch (const std::exception &error) {
        Logger::warning(u"[FloatingCallWidget] Error disposing renderer: "_s + QString::fromUtf8(error.what()));
    }
    if (renderer) renderer->deleteLater();
}
} // namespace

FloatingCallState::FloatingCallState(QObject *parent)
    : QObject(parent)
    , m_autoHideTimer(new QTimer(this))
    , m_remoteRenderer(makeFloatingCallRenderer(this))
    , m_localRenderer(makeFloatingCallRenderer(this))
{
    m_autoHideTimer->setSingleShot(true);
    connect(m_autoHideTimer, &QTimer::timeout, this, [this] {
        // When the timer fires on a collapsed window, the controls flag stays as it was.
        if (m_expanded) setShowControls(false);
    });
    // The views initialise the renderers with their sinks.
    connect(m_remoteRenderer, &VideoRenderer::initializedChanged, this, &FloatingCallState::updateRenderersInitialized);
    connect(m_localRenderer, &VideoRenderer::initializedChanged, this, &FloatingCallState::updateRenderersInitialized);
}

FloatingCallState::~FloatingCallState()
{
    // The window is going: renderers that were never initialised go with
    // it; initialised ones are released after it, each on its own.
    if (!m_renderersInitialized) return;
    for (VideoRenderer *renderer : {m_remoteRenderer, m_localRenderer}) {
        // Without a parent the renderer is not deleted along with this object's children; the
        // release coroutine deletes it at its end. The renderer also serves as the context of the
        // connection, since this object is going.
        renderer->setParent(nullptr);
        QCoro::connect(releaseFloatingCallRenderer(renderer), renderer, [] {});
    }
}

int FloatingCallState::liveRenderers()
{
    return floatingCallLiveRenderers;
}

void FloatingCallState::setCallState(CallStateProvider *callState)
{
    if (m_callState == callState) return;
    if (m_callState) disconnect(m_callState, nullptr, this, nullptr);
    m_callState = callState;
    if (m_callState) {
        connect(m_callState, &CallStateProvider::sessionStream, this, &FloatingCallState::onSession);
        connect(m_callState, &CallStateProvider::changed, this, &FloatingCallState::updateRenderers);
    }
    // Runs for a null provider too, which clears the streams taken from the previous one.
    updateRenderers();
    emit callStateChanged();
}

QVariant FloatingCallState::session() const
{
    return m_session ? QVariant::fromValue(*m_session) : QVariant();
}

void FloatingCallState::setSession(const QVariant &value)
{
    const std::optional<CallSession> session = floatingCallSessionOf(value);
    // Clearing leaves the placement alone. The next session then counts as the first, not as
    // another call, and does not start the window over.
    if (!session) {
        if (!m_session) return;
        m_session.reset();
        emit sessionChanged();
        return;
    }
    // Both flags compare with the old session, so they have to be worked out before m_session is
    // replaced.
    const bool first = !m_session;
    const bool anotherCall = m_session && m_session->sessionId != session->sessionId;
    m_session = std::make_unique<CallSession>(*session);
    // A window opened on a call that is already connected starts with this set, so onSession does
    // not start the auto-hide timer for it.
    if (first) m_wasConnected = session->state == CallState::connected;
    if (anotherCall) {
        // A different call: the window starts over and is placed anew.
        m_wasConnected = session->state == CallState::connected;
        // Steps already waiting for a frame hold the old number and drop themselves; clearing
        // m_offsetInitialized lets initOffset() below schedule a new placement.
        ++m_placement;
        m_offsetInitialized = false;
        if (!m_expanded) {
            m_expanded = true;
            emit expandedChanged();
        }
        if (m_dragging) {
            m_dragging = false;
            emit draggingChanged();
        }
        setShowControls(true);
        setSize(FloatingCallPlacement::kExpandedSize);
        setOffset(FloatingCallPlacement::kUnplaced);
    }
    emit sessionChanged();
    updateRenderers();
    initOffset();
}

void FloatingCallState::setArea(QQuickItem *area)
{
    if (m_area == area) return;
    m_area = area;
    emit areaChanged();
    initOffset();
}

void FloatingCallState::setTarget(QQuickItem *target)
{
    if (m_target == target) return;
    m_target = target;
    emit targetChanged();
    initOffset();
}

bool FloatingCallState::isAutoHideRunning() const
{
    return m_autoHideTimer->isActive();
}

FloatingCallPlacement::Area FloatingCallState::currentArea() const
{
    if (!m_area) return {};
    return {QSizeF(m_area->width(), m_area->height()), m_topInset, m_bottomInset};
}

QSizeF FloatingCallState::actualSize()
{
    // A width or height of zero means the item is not laid out yet. Remembering a new size emits
    // sizeChanged, so asking for the size can notify the views.
    if (m_target && m_target->width() > 0 && m_target->height() > 0)
        setSize(QSizeF(m_target->width(), m_target->height()));
    return m_size;
}

void FloatingCallState::setOffset(QPointF offset)
{
    if (m_offset == offset) return;
    m_offset = offset;
    emit offsetChanged();
}

void FloatingCallState::setSize(QSizeF size)
{
    if (m_size == size) return;
    m_size = size;
    emit sizeChanged();
}

void FloatingCallState::setShowControls(bool show)
{
    if (m_showControls == show) return;
    m_showControls = show;
    emit showControlsChanged();
}

void FloatingCallState::initOffset()
{
    if (m_offsetInitialized || !m_area || !m_target || !m_session) return;
    // Set before the frame arrives, so that further setter calls do not schedule a second
    // placement. The signal announces offsetInitialized, which shares it with the offset; the
    // offset itself is still unplaced.
    m_offsetInitialized = true;
    emit offsetChanged();
    // The first frame lays the window out unplaced; its size is known after it.
    afterNextFrame([this] { setOffset(FloatingCallPlacement::initialOffset(currentArea(), actualSize())); });
}

void FloatingCallState::afterNextFrame(std::function<void()> step)
{
    const quint64 placement = m_placement;
    auto guarded = [this, placement, step = std::move(step)] {
        // Dropped when the window is gone or a new call started it over.
        if (!m_target || placement != m_placement) return;
        step();
    };
    QQuickWindow *window = m_target ? m_target->window() : nullptr;
    // An unexposed window may not swap a frame at all, so the step then runs on the next turn of
    // the event loop instead.
    if (window && window->isExposed()) {
        // The handler has to disconnect itself after one frame, but its connection is known only
        // once connect() returns; the shared pointer lets it read the value later. Passing this as
        // context brings the call to this object's thread, as frameSwapped can come from the
        // render thread.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(window, &QQuickWindow::frameSwapped, this, [connection, guarded] {
            QObject::disconnect(*connection);
            guarded();
        });
        // Asks for a frame, because a scene in which nothing changed may not draw one.
        window->update();
    } else {
        QTimer::singleShot(0, this, guarded);
    }
}

void FloatingCallState::dragUpdate(qreal dx, qreal dy)
{
    const std::optional<QPointF> moved =
        FloatingCallPlacement::dragTo(currentArea(), actualSize(), m_offset, QPointF(dx, dy));
    // An ignored event does not begin a drag either, so a tap with a slight tremor leaves
    // dragEnd() nothing to snap.
    if (!moved) return;
    if (!m_dragging) {
        m_dragging = true;
        emit draggingChanged();
    }
    setOffset(*moved);
}

void FloatingCallState::dragEnd()
{
    if (!m_dragging) return;
    m_dragging = false;
    emit draggingChanged();
    setOffset(FloatingCallPlacement::snapToEdge(currentArea(), actualSize(), m_offset));
}

void FloatingCallState::toggleExpand()
{
    m_expanded = !m_expanded;
    emit expandedChanged();
    // The nominal size is announced at once; actualSize() replaces it after the frame if the item
    // was laid out differently.
    setSize(m_expanded ? FloatingCallPlacement::kExpandedSize : FloatingCallPlacement::kCollapsedSize);
    // The layer as it is now; the window's new size once it is laid out.
    const FloatingCallPlacement::Area area = currentArea();
    afterNextFrame([this, area] {
        const QSizeF size = actualSize();
        // Collapsing from 280 to 80 wide at x 704 in a layer 1000 wide leaves 216 on the right,
        // less than 704 on the left, so x becomes 1000 - 80 - 16 = 904.
        setOffset(FloatingCallPlacement::snapToEdge(area, size, m_offset));
    });
}

void FloatingCallState::toggleControls()
{
    setShowControls(!m_showControls);
    // Hiding the controls by hand does not stop a running timer; when it fires, there is nothing
    // left to change.
    if (m_showControls && m_wasConnected) startAutoHideTimer();
}

void FloatingCallState::onSession(const std::optional<CallSession> &session)
{
    if (!session) return;
    if (session->state == CallState::connected) {
        // m_wasConnected lets the timer start once per connection, however often the connected
        // state is reported. The call type is read from m_session, not from the argument, so the
        // session property has to be set by then.
        if (!m_wasConnected && isVideoCall()) {
            m_wasConnected = true;
            startAutoHideTimer();
        }
        return;
    }
    // Leaving the connected state arms the timer again for the next connection and brings the
    // controls back.
    m_wasConnected = false;
    cancelAutoHideTimer();
    setShowControls(true);
}

void FloatingCallState::startAutoHideTimer()
{
    // Starting a running timer restarts it, so the full delay counts from the latest call.
    m_autoHideTimer->start(m_autoHideDelay);
}

void FloatingCallState::cancelAutoHideTimer()
{
    m_autoHideTimer->stop();
}

bool FloatingCallState::isVideoCall() const
{
    return m_session && m_session->callType == CallType::video;
}

void FloatingCallState::updateRenderersInitialized()
{
    // Either renderer may be ready first; the signal of the second one gets past this check. The
    // flag is never cleared again.
    if (m_renderersInitialized || !m_remoteRenderer->isInitialized() || !m_localRenderer->isInitialized()) return;
    m_renderersInitialized = true;
    emit renderersInitializedChanged();
    updateRenderers();
}

std::shared_ptr<MediaStream>
FloatingCallState::firstRemoteStream(const QList<Participant> &participants,
                                     const QHash<QString, std::shared_ptr<MediaStream>> &streams)
{
    if (streams.isEmpty()) return nullptr;
    for (const Participant &participant : participants) {
        // An unknown id yields null, so members without a stream are passed over.
        if (const auto stream = streams.value(participant.id)) return stream;
    }
    // A one-to-one call has one; keys sorted so that the choice holds still.
    QStringList peers = streams.keys();
    // The order of QHash keys is arbitrary and can differ between runs; with peers "b" and "a",
    // sorting always picks "a".
    peers.sort();
    return streams.value(peers.constFirst());
}

void FloatingCallState::updateRenderers()
{
    std::shared_ptr<MediaStream> remote;
    std::shared_ptr<MediaStream> local;
    bool mirror = false;
    // Otherwise both streams stay null, and the code below detaches whatever was shown before.
    if (m_callState && isVideoCall()) {
        remote = firstRemoteStream(m_callState->participants(), m_callState->remoteStreams());
        local = m_callState->getLocalVideoStream();
        mirror = m_callState->isFrontCamera();
    }
    const bool changed = remote != m_remoteStream || local != m_localStream || mirror != m_mirrorLocal;
    m_remoteStream = remote;
    m_localStream = local;
    m_mirrorLocal = mirror;
    if (m_renderersInitialized) {
        // Compared with what the renderer holds rather than with m_remoteStream: streams found
        // before the renderers were initialised are already recorded there but not yet attached.
        if (m_remoteRenderer->srcObject() != remote) m_remoteRenderer->setSrcObject(remote);
        if (m_localRenderer->srcObject() != local) m_localRenderer->setSrcObject(local);
    }
    // Sent last, so that listeners find the renderers already updated.
    if (changed) emit streamsChanged();
}
