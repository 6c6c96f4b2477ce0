#pragma once

#include "features/webrtc/floating_call_placement.h"
#include "features/webrtc/participant.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CallStateProvider;
class MediaStream;
class QQuickItem;
class QTimer;
class VideoRenderer;
struct CallSession;

// What the floating call window remembers while it is shown: collapsed or
// expanded, where it sits (FloatingCallPlacement decides, after the frames
// that lay it out), whether the controls are meant to show, and its two
// video renderers with the streams attached to them.
//
// It lives as long as the window: the call layer makes it when it starts
// showing the window and drops it when it stops. A session with a new id
// starts the window over; the same id only changes what is shown.
class FloatingCallState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("features/webrtc/call_state_provider.h")
    Q_MOC_INCLUDE("features/webrtc/video_renderer.h")
    Q_MOC_INCLUDE(<QQuickItem>)
    Q_PROPERTY(CallStateProvider *callState READ callState WRITE setCallState NOTIFY callStateChanged)
    // The CallSession the window shows, or undefined.
    Q_PROPERTY(QVariant session READ session WRITE setSession NOTIFY sessionChanged)
    // The layer the window floats in, and the window's outermost item, whose
    // laid-out size is the window's size.
    Q_PROPERTY(QQuickItem *area READ area WRITE setArea NOTIFY areaChanged)
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(qreal topInset MEMBER m_topInset NOTIFY areaChanged)
    Q_PROPERTY(qreal bottomInset MEMBER m_bottomInset NOTIFY areaChanged)

    Q_PROPERTY(bool expanded READ isExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool dragging READ isDragging NOTIFY draggingChanged)
    // The window's top-left corner in the layer; (-1, -1) until placed.
    Q_PROPERTY(QPointF offset READ offset NOTIFY offsetChanged)
    Q_PROPERTY(QSizeF size READ size NOTIFY sizeChanged)
    Q_PROPERTY(bool offsetInitialized READ isOffsetInitialized NOTIFY offsetChanged)
    // Cleared 3 s after a video call connects and flipped by a tap on the
    // video; the window draws the same either way.
    Q_PROPERTY(bool showControls READ showControls NOTIFY showControlsChanged)

    Q_PROPERTY(VideoRenderer *remoteRenderer READ remoteRenderer CONSTANT)
    Q_PROPERTY(VideoRenderer *localRenderer READ localRenderer CONSTANT)
    Q_PROPERTY(bool renderersInitialized READ renderersInitialized NOTIFY renderersInitializedChanged)
    // The first remote stream and the local video stream are there.
    Q_PROPERTY(bool hasRemoteStream READ hasRemoteStream NOTIFY streamsChanged)
    Q_PROPERTY(bool hasLocalStream READ hasLocalStream NOTIFY streamsChanged)
    Q_PROPERTY(bool mirrorLocal READ mirrorLocal NOTIFY streamsChanged)

public:
    // Controls of a connected video call are meant to hide after this.
    static constexpr auto kAutoHideDelay = std::chrono::seconds(3);

    explicit FloatingCallState(QObject *parent = nullptr);
    ~FloatingCallState() override;

    CallStateProvider *callState() const { return m_callState; }
    void setCallState(CallStateProvider *callState);
    QVariant session() const;
    void setSession(const QVariant &session);
    QQuickItem *area() const { return m_area; }
    void setArea(QQuickItem *area);
    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *target);

    bool isExpanded() const { return m_expanded; }
    bool isDragging() const { return m_dragging; }
    QPointF offset() const { return m_offset; }
    QSizeF size() const { return m_size; }
    bool isOffsetInitialized() const { return m_offsetInitialized; }
    bool showControls() const { return m_showControls; }
    bool wasConnected() const { return m_wasConnected; }
    bool isAutoHideRunning() const;
    void setAutoHideDelay(std::chrono::milliseconds delay) { m_autoHideDelay = delay; }

    VideoRenderer *remoteRenderer() const { return m_remoteRenderer; }
    VideoRenderer *localRenderer() const { return m_localRenderer; }
    bool renderersInitialized() const { return m_renderersInitialized; }
    bool hasRemoteStream() const { return m_remoteStream != nullptr; }
    bool hasLocalStream() const { return m_localStream != nullptr; }
    bool mirrorLocal() const { return m_mirrorLocal; }
    // The stream a window shows as the other side's: the first member's (in
    // the order they came) that has one, else the one remote stream of a
    // one-to-one call. None without any.
    static std::shared_ptr<MediaStream>
    firstRemoteStream(const QList<Participant> &participants,
                      const QHash<QString, std::shared_ptr<MediaStream>> &remoteStreams);
    // Renderers made by floating windows and not yet gone, in this process.
    static int liveRenderers();

    // One pointer event of a drag, moving by (dx, dy).
    Q_INVOKABLE void dragUpdate(qreal dx, qreal dy);
    Q_INVOKABLE void dragEnd();
    // Between the collapsed card and the expanded panel.
    Q_INVOKABLE void toggleExpand();
    Q_INVOKABLE void toggleControls();

signals:
    void callStateChanged();
    void sessionChanged();
    void areaChanged();
    void targetChanged();
    void expandedChanged();
    void draggingChanged();
    void offsetChanged();
    void sizeChanged();
    void showControlsChanged();
    void renderersInitializedChanged();
    void streamsChanged();

private:
    FloatingCallPlacement::Area currentArea() const;
    // The window's laid-out size once it has one (remembered), else the last known.
    QSizeF actualSize();
    void setOffset(QPointF offset);
    void setSize(QSizeF size);
    void setShowControls(bool show);
    // Schedules the first place once the window and its layer are known.
    void initOffset();
    // Runs `step` after the window's next frame, while this state stands.
    void afterNextFrame(std::function<void()> step);
    void onSession(const std::optional<CallSession> &session);
    void startAutoHideTimer();
    void cancelAutoHideTimer();
    void updateRenderersInitialized();
    // Attaches the streams that changed; a voice call's window shows none.
    void updateRenderers();
    bool isVideoCall() const;

    QPointer<CallStateProvider> m_callState;
    std::unique_ptr<CallSession> m_session;
    QPointer<QQuickItem> m_area;
    QPointer<QQuickItem> m_target;
    qreal m_topInset = 0;
    qreal m_bottomInset = 0;

    bool m_expanded = true;
    bool m_dragging = false;
    QPointF m_offset = FloatingCallPlacement::kUnplaced;
    QSizeF m_size = FloatingCallPlacement::kExpandedSize;
    bool m_offsetInitialized = false;
    // Bumped when a new call starts the window over: a placement scheduled
    // for the old one is dropped.
    quint64 m_placement = 0;
    bool m_showControls = true;
    bool m_wasConnected = false;
    QTimer *m_autoHideTimer = nullptr;
    std::chrono::milliseconds m_autoHideDelay = kAutoHideDelay;

    VideoRenderer *m_remoteRenderer = nullptr;
    VideoRenderer *m_localRenderer = nullptr;
    bool m_renderersInitialized = false;
    std::shared_ptr<MediaStream> m_remoteStream;
    std::shared_ptr<MediaStream> m_localStream;
    bool m_mirrorLocal = false;
};
