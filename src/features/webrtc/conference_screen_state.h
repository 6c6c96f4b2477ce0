#pragma once

#include "features/webrtc/call_session.h"
#include "features/webrtc/participant.h"
#include "features/webrtc/room_info.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CallStateProvider;
class MediaStream;
class QQuickWindow;
class VideoRenderer;

// What the conference screen shows and keeps while it is open: the call as
// the call state reads at each rebuild, whether the controls bar and the
// participants panel are shown, and the video renderers (the local one for
// the life of the screen, one per remote participant created ahead of its
// tile and kept until the screen closes). Closing the screen releases every
// renderer: detach, a short wait, dispose.
class ConferenceScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("features/webrtc/call_state_provider.h")
    Q_MOC_INCLUDE("features/webrtc/video_renderer.h")
    Q_MOC_INCLUDE(<QQuickWindow>)
    Q_PROPERTY(CallStateProvider *callState READ callState WRITE setCallState NOTIFY callStateChanged)
    // The window the screen is drawn in: renderers are requested ahead once
    // its first frame with the screen is on screen.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool showControls READ showControls NOTIFY showControlsChanged)
    Q_PROPERTY(bool showParticipants READ showParticipants NOTIFY showParticipantsChanged)
    Q_PROPERTY(bool isVideo READ isVideo NOTIFY changed)
    Q_PROPERTY(bool isHost READ isHost NOTIFY changed)
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY changed)
    Q_PROPERTY(bool isCameraOff READ isCameraOff NOTIFY changed)
    Q_PROPERTY(bool isSpeakerOn READ isSpeakerOn NOTIFY changed)
    Q_PROPERTY(bool isFrontCamera READ isFrontCamera NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString endText READ endText NOTIFY changed)
    Q_PROPERTY(QString localName READ localName NOTIFY changed)
    Q_PROPERTY(QString localAvatar READ localAvatar NOTIFY changed)
    Q_PROPERTY(VideoRenderer *localRenderer READ localRenderer CONSTANT)
    // The local camera has a stream to show (the tile makes its view).
    Q_PROPERTY(bool hasLocalVideo READ hasLocalVideo NOTIFY changed)
    // The local camera's pictures are drawn (its view initialised the renderer).
    Q_PROPERTY(bool localVideoShown READ localVideoShown NOTIFY changed)
    // One map per remote participant in the call state's order: id,
    // displayName, avatar, isMuted, isCameraOff, isHost, showVideo, renderer.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    // The participants panel: the local user ("我", always marked as host)
    // first, then the remote participants; the keys of tiles plus isLocal.
    Q_PROPERTY(QVariantList panelRows READ panelRows NOTIFY changed)

public:
    struct Timings
    {
        // The controls bar goes this long after it was shown or last used.
        std::chrono::milliseconds controlsHide = std::chrono::seconds(5);
        // Pictures under way land on a detached renderer, not a disposed one.
        std::chrono::milliseconds rendererRelease = std::chrono::milliseconds(50);
    };

    // What one rebuild reads of the call.
    struct Snapshot
    {
        std::optional<CallSession> session;
        std::optional<RoomInfo> room;
        QList<Participant> participants;
        QHash<QString, std::shared_ptr<MediaStream>> remoteStreams;
        std::shared_ptr<MediaStream> localVideo;
        bool frontCamera = false;
        QString localUserId;
        QString localUserName;
        QString localUserAvatar;

        // The call state as it is now, with the local user as the media
        // engine holds them.
        static Snapshot of(CallStateProvider &callState);
    };
    using SnapshotReader = std::function<Snapshot()>;
    // Makes the renderer of one participant; throws or returns none when it cannot.
    using RendererFactory = std::function<QCoro::Task<VideoRenderer *>(QString participantId)>;

    explicit ConferenceScreenState(QObject *parent = nullptr);
    ConferenceScreenState(Timings timings, QObject *parent = nullptr);
    ~ConferenceScreenState() override;

    CallStateProvider *callState() const;
    void setCallState(CallStateProvider *callState);
    QQuickWindow *window() const;
    void setWindow(QQuickWindow *window);
    // Where rebuilds read the call from; none: the call state.
    void setSnapshotReader(SnapshotReader reader);
    void setRendererFactory(RendererFactory factory);

    bool showControls() const { return m_showControls; }
    bool showParticipants() const { return m_showParticipants; }
    bool isVideo() const;
    bool isHost() const;
    bool isMuted() const;
    bool isCameraOff() const;
    bool isSpeakerOn() const;
    bool isFrontCamera() const { return m_snapshot.frontCamera; }
    QString countText() const;
    QString endText() const;
    QString localName() const { return m_snapshot.localUserName; }
    QString localAvatar() const { return m_snapshot.localUserAvatar; }
    VideoRenderer *localRenderer() const { return m_localRenderer; }
    bool hasLocalVideo() const;
    bool localVideoShown() const;
    QVariantList tiles() const { return m_tiles; }
    QVariantList panelRows() const { return m_panelRows; }

    // The remote renderers by participant id, and the video tracks counted
    // at each one's last attach.
    const QHash<QString, QPointer<VideoRenderer>> &remoteRenderers() const { return m_remoteRenderers; }
    const QHash<QString, int> &videoTrackCounts() const { return m_videoTrackCounts; }
    bool isControlsTimerRunning() const { return m_controlsHideTimer.isActive(); }

    // The host rule: the session's role is host, or the room's host is the local user.
    static bool localUserIsHost(const Snapshot &snapshot);
    // A participant's name, or its id when the name is empty.
    static QString displayName(const Participant &participant);

    // Reads the call again and rebuilds: in a video conference, requests
    // renderers ahead and attaches each tile's stream.
    Q_INVOKABLE void rebuild();
    // Requests the renderers of participants that have none yet, once per
    // participant; the screen runs it after its first frame.
    Q_INVOKABLE void preinitializeRenderersForParticipants();
    // Shows the controls bar and starts its 5 s again; every header and
    // controls button does this first.
    Q_INVOKABLE void resetControlsHideTimer();
    // A tap elsewhere on the screen shows or removes the controls bar.
    Q_INVOKABLE void toggleControls();
    Q_INVOKABLE void toggleParticipants();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleCamera();
    Q_INVOKABLE void toggleSpeaker();
    // The video grid for `tileCount` tiles in an area of width × height under
    // a top inset: {columns, tileWidth, tileHeight, rects (a list of rect)}.
    Q_INVOKABLE QVariantMap gridLayout(qreal width, qreal height, qreal topInset, int tileCount) const;

signals:
    void changed();
    void callStateChanged();
    void windowChanged();
    void showControlsChanged();
    void showParticipantsChanged();

private:
    void setShowControls(bool show);
    void startControlsHideTimer();
    // A rebuild on the next turn of the event loop (after a renderer arrives
    // or draws): several ask, one runs.
    void requestRebuild();
    void attachRemoteStream(const Participant &participant);
    void attachLocalStream();
    QCoro::Task<> ensureRenderer(QString participantId);
    void startEnsureRenderer(const QString &participantId);
    static QCoro::Task<> safeDisposeRenderer(QPointer<VideoRenderer> renderer, std::chrono::milliseconds delay);
    QVariantMap participantEntry(const Participant &participant) const;

    Timings m_timings;
    QPointer<CallStateProvider> m_callState;
    QMetaObject::Connection m_callStateConnection;
    QPointer<QQuickWindow> m_window;
    bool m_firstFramePassScheduled = false;
    SnapshotReader m_reader;
    RendererFactory m_rendererFactory;
    Snapshot m_snapshot;
    bool m_showControls = true;
    bool m_showParticipants = false;
    QTimer m_controlsHideTimer;
    VideoRenderer *m_localRenderer = nullptr;
    QHash<QString, QPointer<VideoRenderer>> m_remoteRenderers;
    QHash<QString, bool> m_initializingRenderers;
    QSet<QString> m_preinitializedIds;
    QHash<QString, int> m_videoTrackCounts;
    QVariantList m_tiles;
    QVariantList m_panelRows;
    bool m_rebuildRequested = false;
};
