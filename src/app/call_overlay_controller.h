#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <memory>
#include <optional>

class CallStateProvider;
class CommunicationService;
class QQuickWindow;
struct CallSession;

// What the app-wide call layer draws for the call state: the incoming-call
// dialog, the dark barrier, and at most one call view, full size or shrunk
// to the floating window. The two minimised flags live here; they change
// only through the views' actions and are cleared after the frame that first
// shows a new call, so that a new call always opens full size.
class CallOverlayController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("features/webrtc/call_state_provider.h")
    Q_MOC_INCLUDE(<QQuickWindow>)
    Q_PROPERTY(CallStateProvider *callState READ callState WRITE setCallState NOTIFY callStateChanged)
    // The window the layer is drawn in: the flags are cleared after its next
    // frame. Without one (or while it is not exposed), on the next turn of
    // the event loop.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool incoming READ incoming NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool conference READ conference NOTIFY changed)
    Q_PROPERTY(bool showBarrier READ showBarrier NOTIFY changed)
    Q_PROPERTY(View view READ view NOTIFY changed)
    Q_PROPERTY(bool callMinimized READ callMinimized NOTIFY changed)
    Q_PROPERTY(bool conferenceMinimized READ conferenceMinimized NOTIFY changed)
    // The provider's session (a CallSession) and room (a RoomInfo), or undefined.
    Q_PROPERTY(QVariant session READ session NOTIFY changed)
    Q_PROPERTY(QVariant room READ room NOTIFY changed)
    // The local user hosts the conference.
    Q_PROPERTY(bool conferenceHost READ conferenceHost NOTIFY changed)

public:
    // The one call view shown, if any. Capitalised, as QML reads enum values.
    enum class View { None, ConferenceScreen, ConferenceFloating, CallingScreen, CallingFloating };
    Q_ENUM(View)

    struct Layer
    {
        // Ringing on this side.
        bool incoming = false;
        // Being placed, rung as the caller, connected or reconnecting.
        bool active = false;
        // Active, a group call, and its room known.
        bool conference = false;
        bool showBarrier = false;
        View view = View::None;

        bool operator==(const Layer &) const = default;
    };
    // The layer for a session (or none), whether the provider holds a room,
    // and the two flags.
    static Layer classify(const std::optional<CallSession> &session, bool hasRoom, bool callMinimized,
                          bool conferenceMinimized);

    // Listens to the process CommunicationService.
    explicit CallOverlayController(QObject *parent = nullptr);
    // Listens to `communication` (none: to nothing).
    CallOverlayController(CommunicationService *communication, QObject *parent);
    ~CallOverlayController() override;

    CallStateProvider *callState() const { return m_callState; }
    void setCallState(CallStateProvider *callState);
    QQuickWindow *window() const;
    void setWindow(QQuickWindow *window);

    bool incoming() const { return m_layer.incoming; }
    bool active() const { return m_layer.active; }
    bool conference() const { return m_layer.conference; }
    bool showBarrier() const { return m_layer.showBarrier; }
    View view() const { return m_layer.view; }
    bool callMinimized() const { return m_callMinimized; }
    bool conferenceMinimized() const { return m_conferenceMinimized; }
    QVariant session() const;
    QVariant room() const;
    bool conferenceHost() const { return m_conferenceHost; }

    // The incoming dialog's buttons. A failed answer shows its text in an
    // error snack bar over the item this controller belongs to.
    Q_INVOKABLE void accept();
    Q_INVOKABLE void reject();
    // The full-size views' end button: the call ends without being waited for.
    Q_INVOKABLE void endFromScreen();
    // The floating window's end button: once the call has ended, or failed to,
    // the window's flag is cleared.
    Q_INVOKABLE void endFromFloating();
    // Shrinks the full-size view shown to the floating window.
    Q_INVOKABLE void minimize();
    // Returns from the floating window to the full-size view.
    Q_INVOKABLE void maximize();

signals:
    void changed();
    void callStateChanged();
    void windowChanged();

private:
    void rebuild();
    void scheduleFlagReset();
    void resetFlags();

    QPointer<CallStateProvider> m_callState;
    QPointer<CommunicationService> m_communication;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<CallSession> m_session;
    QVariant m_room;
    Layer m_layer;
    bool m_conferenceHost = false;
    bool m_callMinimized = false;
    bool m_conferenceMinimized = false;
    std::optional<QString> m_lastSessionId;
    bool m_resetScheduled = false;
};
