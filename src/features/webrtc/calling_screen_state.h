#pragma once

#include "features/webrtc/call_session.h"
#include "features/webrtc/call_timings.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <chrono>
#include <memory>
#include <optional>

class CallStateProvider;
class MediaStream;
class MediaStreamTrack;
class QTimer;
class VideoRenderer;

// How the calling screen paces itself; tests shorten both.
struct CallingScreenTimings
{
    // A video call's controls go this long after the call connects or after
    // a tap brings them back.
    std::chrono::milliseconds controlsAutoHide = std::chrono::seconds(3);
    // The status line's talk time moves this often.
    std::chrono::milliseconds statusRefresh = std::chrono::seconds(1);
    // A renderer is let go this long after its stream was detached.
    std::chrono::milliseconds rendererRelease = CallTimings{}.rendererReleaseDelay;
};

// What the full-window call view shows and does, kept out of QML so that a
// test reaches it without a window: the other party, the status line (moved
// once a second), the live switches, the controls that a video call hides
// after a while, the call's video renderers and the call errors it shows.
//
// The screen is alive while the call layer shows it: it never closes itself.
// Its renderers are released (detached, then disposed a little later) when it
// goes, and only once they were initialised.
class CallingScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("features/webrtc/call_state_provider.h")
    Q_MOC_INCLUDE("features/webrtc/video_renderer.h")
    Q_PROPERTY(CallStateProvider *callState READ callState WRITE setCallState NOTIFY callStateChanged)
    // The CallSession the call layer hands the screen on every rebuild.
    Q_PROPERTY(QVariant session READ qmlSession WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(bool isVideo READ isVideo NOTIFY sessionChanged)
    Q_PROPERTY(QString otherPartyName READ otherPartyName NOTIFY sessionChanged)
    // A server path or URL; empty without a picture.
    Q_PROPERTY(QString otherPartyAvatar READ otherPartyAvatar NOTIFY sessionChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(bool showControls READ showControls NOTIFY showControlsChanged)
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY liveStateChanged)
    Q_PROPERTY(bool isCameraOff READ isCameraOff NOTIFY liveStateChanged)
    Q_PROPERTY(bool isSpeakerOn READ isSpeakerOn NOTIFY liveStateChanged)
    Q_PROPERTY(bool isFrontCamera READ isFrontCamera NOTIFY liveStateChanged)
    Q_PROPERTY(VideoRenderer *remoteRenderer READ remoteRenderer CONSTANT)
    Q_PROPERTY(VideoRenderer *localRenderer READ localRenderer CONSTANT)
    Q_PROPERTY(bool renderersInitialized READ renderersInitialized NOTIFY renderersInitializedChanged)
    // The remote stream carries video; the local video stream exists.
    Q_PROPERTY(bool hasRemoteVideo READ hasRemoteVideo NOTIFY liveStateChanged)
    Q_PROPERTY(bool hasLocalVideo READ hasLocalVideo NOTIFY liveStateChanged)
    // Milliseconds; see CallingScreenTimings.
    Q_PROPERTY(int autoHideInterval READ autoHideInterval WRITE setAutoHideInterval NOTIFY timingsChanged)
    Q_PROPERTY(
        int statusRefreshInterval READ statusRefreshInterval WRITE setStatusRefreshInterval NOTIFY timingsChanged)

public:
    explicit CallingScreenState(QObject *parent = nullptr);
    ~CallingScreenState() override;

    CallStateProvider *callState() const { return m_callState; }
    void setCallState(CallStateProvider *callState);
    const CallSession &session() const { return m_session; }
    QVariant qmlSession() const;
    void setSession(const QVariant &session);

    bool isVideo() const { return m_session.callType == CallType::video; }
    QString otherPartyName() const;
    QString otherPartyAvatar() const;
    const QString &statusText() const { return m_statusText; }
    bool showControls() const { return m_showControls; }
    bool isMuted() const { return liveSession().isMuted; }
    bool isCameraOff() const { return liveSession().isCameraOff; }
    bool isSpeakerOn() const { return liveSession().isSpeakerOn; }
    bool isFrontCamera() const;
    VideoRenderer *remoteRenderer() const { return m_remoteRenderer; }
    VideoRenderer *localRenderer() const { return m_localRenderer; }
    bool renderersInitialized() const { return m_renderersInitialized; }
    bool hasRemoteVideo() const;
    bool hasLocalVideo() const;
    bool wasConnected() const { return m_wasConnected; }
    bool isAutoHideRunning() const;

    const CallingScreenTimings &timings() const { return m_timings; }
    void setTimings(const CallingScreenTimings &timings);
    int autoHideInterval() const { return int(m_timings.controlsAutoHide.count()); }
    void setAutoHideInterval(int milliseconds);
    int statusRefreshInterval() const { return int(m_timings.statusRefresh.count()); }
    void setStatusRefreshInterval(int milliseconds);

    // Starts the screen: the connected flag from the session it opened on,
    // the provider's session updates and changes heard. Called once the QML
    // object is complete; a C++ owner calls it itself.
    void start();

    // A tap on the video: the controls flip; shown again on a connected
    // call, they go once more after the delay.
    Q_INVOKABLE void toggleControls();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleCamera();
    Q_INVOKABLE void toggleSpeaker();

    void classBegin() override {}
    void componentComplete() override { start(); }

signals:
    void callStateChanged();
    void sessionChanged();
    void statusTextChanged();
    void showControlsChanged();
    void liveStateChanged();
    void renderersInitializedChanged();
    void timingsChanged();

private:
    // The provider's session when it has one, else the screen's.
    CallSession liveSession() const;
    std::shared_ptr<MediaStream> remoteStream() const;
    std::shared_ptr<MediaStream> localStream() const;
    void listenToProvider();
    void onSessionUpdate(const std::optional<CallSession> &session);
    void onProviderChanged();
    void checkError();
    void updateRenderers();
    // Gives `renderer` the stream when it (or its first video track) is not
    // the one it shows.
    void bindRenderer(VideoRenderer *renderer, std::shared_ptr<MediaStream> stream,
                      std::weak_ptr<MediaStreamTrack> &boundTrack, const QString &which);
    void onRendererInitialized();
    void refreshStatus();
    void setShowControls(bool shown);
    void startAutoHideTimer();
    void cancelAutoHideTimer();

    QPointer<CallStateProvider> m_callState;
    CallSession m_session;
    CallingScreenTimings m_timings;
    QString m_statusText;
    bool m_started = false;
    bool m_showControls = true;
    bool m_wasConnected = false;
    bool m_renderersInitialized = false;
    // Not children: a renderer outlives the screen by its release delay.
    QPointer<VideoRenderer> m_remoteRenderer;
    QPointer<VideoRenderer> m_localRenderer;
    // The video tracks the renderers were given, to see a stream gain its video.
    std::weak_ptr<MediaStreamTrack> m_remoteTrack;
    std::weak_ptr<MediaStreamTrack> m_localTrack;
    QTimer *m_autoHideTimer = nullptr;
    QTimer *m_statusTimer = nullptr;
    QMetaObject::Connection m_sessionSubscription;
    QMetaObject::Connection m_changeListener;
    std::optional<QString> m_lastErrorShown;
};
