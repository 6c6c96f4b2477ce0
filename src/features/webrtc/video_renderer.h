#pragma once

#include "features/webrtc/call_timings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QtQmlIntegration/qqmlintegration.h>

#include <chrono>
#include <memory>

class MediaStream;
class MediaStreamTrack;
class QVideoSink;

// Shows the first video track of a stream (the local camera's preview or a
// peer's pictures) in a QVideoSink, the sink of a CallVideoView's
// VideoOutput. The pictures stay I420: the view's shaders convert the
// colours. They are handed over on the UI thread, the newest only: while the
// view is busy, newer pictures replace the one waiting, so a slow view never
// queues them.
//
// A call view initialises its renderer with its sink, attaches and detaches
// streams, and lets it go with release() when it closes.
class VideoRenderer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE(<QVideoSink>)
    Q_PROPERTY(bool initialized READ isInitialized NOTIFY initializedChanged)
    Q_PROPERTY(QVideoSink *videoSink READ videoSink NOTIFY initializedChanged)
    Q_PROPERTY(int videoWidth READ videoWidth NOTIFY resized)
    Q_PROPERTY(int videoHeight READ videoHeight NOTIFY resized)
    // The sink holds a picture of the attached stream: a view drawing it
    // covers what is below it (what lies under it need not be drawn).
    Q_PROPERTY(bool showingPicture READ isShowingPicture NOTIFY showingPictureChanged)

public:
    explicit VideoRenderer(QObject *parent = nullptr);
    ~VideoRenderer() override;

    // Attaches the sink the pictures go to (the renderer's "texture").
    // Nothing once disposed.
    Q_INVOKABLE void initialize(QVideoSink *sink);
    bool isInitialized() const { return m_sink != nullptr; }
    QVideoSink *videoSink() const { return m_sink; }
    bool isDisposed() const { return m_disposed; }

    // Shows `stream`'s first video track from its next picture on; null
    // detaches. A stream without video shows nothing.
    void setSrcObject(std::shared_ptr<MediaStream> stream);
    const std::shared_ptr<MediaStream> &srcObject() const { return m_stream; }

    // Detaches and lets the sink go; the renderer shows nothing from now on.
    Q_INVOKABLE void dispose();

    // Pictures handed to the sink since the renderer was made.
    qint64 renderedFrames() const { return m_renderedFrames; }
    QSize videoSize() const { return m_videoSize; }
    bool isShowingPicture() const { return m_firstFrameShown; }
    int videoWidth() const { return m_videoSize.width(); }
    int videoHeight() const { return m_videoSize.height(); }

    // How a call view lets its renderer go: detach, wait `delay` (pictures
    // under way land on a detached renderer, not on a disposed one), dispose;
    // nothing for a renderer that was never initialised.
    static QCoro::Task<> release(QPointer<VideoRenderer> renderer,
                                 std::chrono::milliseconds delay = CallTimings{}.rendererReleaseDelay);

signals:
    void initializedChanged();
    // The first picture of each attached stream has reached the sink.
    void firstFrameRendered();
    // The pictures changed size (also for the first one).
    void resized();
    void showingPictureChanged();
    void disposed();

private:
    struct Mailbox;
    void detachTrack();
    void takeFrame();
    void setShowingPicture(bool showing);

    QPointer<QVideoSink> m_sink;
    bool m_disposed = false;
    std::shared_ptr<MediaStream> m_stream;
    std::shared_ptr<MediaStreamTrack> m_track;
    int m_listenerKey = 0;
    std::shared_ptr<Mailbox> m_mailbox;
    bool m_firstFrameShown = false;
    qint64 m_renderedFrames = 0;
    QSize m_videoSize;
};
