/*
 * Turns the call provider's session and room, together with the two minimised flags, into the one
 * Layer value that the QML getters read. A change on the provider or the communication service
 * leads to rebuild(), which copies the provider's state, runs classify() and emits changed(). The
 * buttons start coroutines on the provider whose failures are reported instead of thrown, and the
 * view then follows from the provider's next state. A new session id also schedules the clearing
 * of both flags, which ends in a second rebuild().
 */
#include "app/call_overlay_controller.h"

#include "core/services/communication_service.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/webrtc/call_state_provider.h"
#include "shared/constants/theme_extensions.h"

#include <QCoroTask>
#include <QDebug>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <exception>
#include <functional>

using namespace Qt::StringLiterals;

namespace {
const auto kCallOverlayTag = u"GlobalCallOverlay"_s;

// Awaits one of the provider's call operations; a failure only shows in the
// log, as `report` writes it.
QCoro::Task<> runCallOperation(QPointer<CallStateProvider> provider, QCoro::Task<> (CallStateProvider::*operation)(),
                               std::function<void(const QString &error)> report)
{
    // Without a provider the operation ends quietly and nothing is reported, but the caller's
    // completion handler still runs.
    if (!provider) co_return;
    try {
        co_await (provider.data()->*operation)();
    } catch (...) {
        // Catching everything here means the task finishes normally after a failure too, which
        // endFromFloating() relies on to clear its flag.
        report(errorText(std::current_exception()));
    }
}

void logCallFailure(const QString &what, const QString &error)
{
    Logger::warning(what + u" failed: "_s + error, kCallOverlayTag);
}

void printEndCallError(const QString &error)
{
    qDebug().noquote() << u"Error ending call: "_s + error;
}
} // namespace

CallOverlayController::Layer CallOverlayController::classify(const std::optional<CallSession> &session, bool hasRoom,
                                                             bool callMinimized, bool conferenceMinimized)
{
    Layer layer;
    // No session gives the default layer: nothing incoming or active, no barrier, and View::None.
    if (!session) return layer;
    const CallState state = session->state;
    const CallRole role = session->role;
    // Ringing is split by role: for the callee it is the incoming dialog, for the caller it counts
    // as an active call below.
    layer.incoming = state == CallState::ringing && role == CallRole::callee;
    layer.active = state == CallState::calling || state == CallState::connected || state == CallState::reconnecting ||
                   (state == CallState::ringing && role == CallRole::caller);
    // A group call whose room is not known (yet) is shown as a one-to-one call.
    layer.conference = layer.active && session->isConference && hasRoom;
    // An incoming call keeps the barrier whatever the flags are; for an active call, either flag
    // being set lifts it.
    layer.showBarrier = layer.incoming || (layer.active && !callMinimized && !conferenceMinimized);
    // Each kind of call looks at its own flag for the view. A connected group call with a known
    // room and only callMinimized set still gives ConferenceScreen; an incoming call matches
    // neither branch and leaves the view at None.
    if (layer.conference)
        layer.view = conferenceMinimized ? View::ConferenceFloating : View::ConferenceScreen;
    else if (layer.active)
        layer.view = callMinimized ? View::CallingFloating : View::CallingScreen;
    return layer;
}

CallOverlayController::CallOverlayController(QObject *parent)
    : CallOverlayController(&CommunicationService::instance(), parent)
{
}

CallOverlayController::CallOverlayController(CommunicationService *communication, QObject *parent)
    : QObject(parent)
    , m_communication(communication)
{
    if (m_communication)
        connect(m_communication, &CommunicationService::onCallSession, this, &CallOverlayController::rebuild);
}

CallOverlayController::~CallOverlayController() = default;

void CallOverlayController::setCallState(CallStateProvider *callState)
{
    if (m_callState == callState) return;
    // Drops all connections from the old provider to this object, including the one on
    // destroyed(), so its later signals no longer cause rebuilds.
    if (m_callState) disconnect(m_callState, nullptr, this, nullptr);
    m_callState = callState;
    if (m_callState) {
        connect(m_callState, &CallStateProvider::changed, this, &CallOverlayController::rebuild);
        // Queued, so that rebuild() runs once the provider's destruction is over; m_callState
        // reads null by then and the layer empties.
        connect(m_callState, &QObject::destroyed, this, &CallOverlayController::rebuild, Qt::QueuedConnection);
    }
    // The layer is brought up to date first, so a handler of callStateChanged() already reads the
    // new provider's state.
    rebuild();
    emit callStateChanged();
}

QQuickWindow *CallOverlayController::window() const
{
    return m_window;
}

void CallOverlayController::setWindow(QQuickWindow *window)
{
    if (m_window == window) return;
    m_window = window;
    emit windowChanged();
}

QVariant CallOverlayController::session() const
{
    return m_session ? QVariant::fromValue(*m_session) : QVariant();
}

QVariant CallOverlayController::room() const
{
    return m_room;
}

void CallOverlayController::rebuild()
{
    const std::optional<CallSession> session = m_callState ? m_callState->currentSession() : std::nullopt;
    const std::optional<RoomInfo> room = m_callState ? m_callState->currentRoom() : std::nullopt;
    // The last id is kept when the session goes away. Sessions A, none, A therefore count as one
    // call and leave the flags alone, while A followed by B schedules a reset.
    if (session && session->sessionId != m_lastSessionId) {
        m_lastSessionId = session->sessionId;
        scheduleFlagReset();
    }
    m_session = session ? std::make_unique<CallSession>(*session) : nullptr;
    m_room = room ? QVariant::fromValue(*room) : QVariant();
    m_conferenceHost = m_callState && m_callState->hostsCurrentCall();
    // On a new call this still uses the old flags, as the reset scheduled above runs later and
    // rebuilds again.
    m_layer = classify(session, room.has_value(), m_callMinimized, m_conferenceMinimized);
    emit changed();
}

void CallOverlayController::scheduleFlagReset()
{
    // Several new sessions arriving before the reset share the one that is already scheduled.
    if (m_resetScheduled) return;
    m_resetScheduled = true;
    // The frame that first shows the new call is drawn with the flags as
    // they were; `this` as context drops the reset with the layer.
    if (m_window && m_window->isExposed()) {
        // The handler must disconnect itself, but its connection handle exists only after
        // connect() returns; the shared pointer lets the lambda see the value assigned afterwards.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(m_window, &QQuickWindow::frameSwapped, this, [this, connection] {
            // frameSwapped comes with each frame, so without this the flags would be cleared again
            // on later frames and a call could not stay minimised.
            disconnect(*connection);
            resetFlags();
        });
        // Asks for a frame, since a window with nothing to redraw might not swap one and the reset
        // would keep waiting.
        m_window->update();
    } else {
        QTimer::singleShot(0, this, &CallOverlayController::resetFlags);
    }
}

void CallOverlayController::resetFlags()
{
    m_resetScheduled = false;
    if (!m_callMinimized && !m_conferenceMinimized) return;
    m_callMinimized = false;
    m_conferenceMinimized = false;
    // The session id is already the last one seen, so this rebuild does not schedule another
    // reset.
    rebuild();
}

void CallOverlayController::accept()
{
    // A failed answer leaves the user with a call that did not start: the
    // reason shows over the call layer (the item that declares this controller).
    const QPointer<QQuickItem> layer = qobject_cast<QQuickItem *>(parent());
    QCoro::connect(runCallOperation(m_callState, &CallStateProvider::acceptCall,
                                    [layer](const QString &error) {
                                        logCallFailure(u"acceptCall"_s, error);
                                        // The item is held by a QPointer because it may be gone by
                                        // the time the answer fails; the failure is then only
                                        // logged.
                                        if (layer) ThemeExtensions::instance().showErrorSnackBar(layer, error);
                                    }),
                   this, [] {});
}

void CallOverlayController::reject()
{
    QCoro::connect(runCallOperation(m_callState, &CallStateProvider::rejectCall,
                                    [](const QString &error) { logCallFailure(u"rejectCall"_s, error); }),
                   this, [] {});
}

void CallOverlayController::endFromScreen()
{
    QCoro::connect(runCallOperation(m_callState, &CallStateProvider::endCall, printEndCallError), this, [] {});
}

void CallOverlayController::endFromFloating()
{
    // The flag of the window that was pressed, whatever the call state is
    // once the end has finished.
    const View pressed = m_layer.view;
    // With this object as the context, the handler is dropped if the controller is destroyed
    // before the call has ended.
    QCoro::connect(runCallOperation(m_callState, &CallStateProvider::endCall, printEndCallError), this,
                   [this, pressed] {
                       if (pressed == View::ConferenceFloating) m_conferenceMinimized = false;
                       if (pressed == View::CallingFloating) m_callMinimized = false;
                       rebuild();
                   });
}

void CallOverlayController::minimize()
{
    // m_layer.view does not change until rebuild(), so at most one of the two flags is set; with
    // any other view shown, neither is.
    if (m_layer.view == View::ConferenceScreen) m_conferenceMinimized = true;
    if (m_layer.view == View::CallingScreen) m_callMinimized = true;
    rebuild();
}

void CallOverlayController::maximize()
{
    if (m_layer.view == View::ConferenceFloating) m_conferenceMinimized = false;
    if (m_layer.view == View::CallingFloating) m_callMinimized = false;
    rebuild();
}
