/*
 * Carries pictures from a track's listener to a QVideoSink through a one-slot mailbox shared by
 * the two threads. The listener fills the slot under a mutex and posts one delivery over the
 * bridge; takeFrame() empties the slot and hands the picture to the sink. Each attached track gets
 * a mailbox and a bridge of its own, and detachTrack() cuts both off before it lets them go.
 */
#include "features/webrtc/video_renderer.h"

#include "features/webrtc/gst_thread_bridge.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_track.h"

#include <QCoroTimer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <mutex>

// The picture waiting for the UI thread, shared with the track's listener on
// GStreamer's threads. One per attached track: a detached one delivers nothing.
struct VideoRenderer::Mailbox
{
    std::shared_ptr<GstThreadBridge> bridge;
    std::mutex mutex;
    QVideoFrame frame;
    // A delivery is on its way to the UI thread and will take `frame`.
    bool posted = false;
};

VideoRenderer::VideoRenderer(QObject *parent)
    : QObject(parent)
{
}

VideoRenderer::~VideoRenderer()
{
    detachTrack();
}

void VideoRenderer::initialize(QVideoSink *sink)
{
    // A null sink leaves the present one in place; dispose() is what lets it go.
    if (m_disposed || !sink || m_sink == sink) return;
    m_sink = sink;
    emit initializedChanged();
}

void VideoRenderer::setSrcObject(std::shared_ptr<MediaStream> stream)
{
    if (m_disposed || stream == m_stream) return;
    detachTrack();
    m_stream = std::move(stream);
    setShowingPicture(false);
    if (!m_stream || m_stream->videoTracks().isEmpty()) return;

    m_track = m_stream->videoTracks().first();
    auto mailbox = std::make_shared<Mailbox>();
    mailbox->bridge = GstThreadBridge::create(this);
    m_mailbox = mailbox;
    // The listener shares ownership of the mailbox, so a call still running on another thread
    // keeps it alive after detachTrack() has dropped it.
    m_listenerKey = m_track->addFrameListener([mailbox](const QVideoFrame &frame) {
        const std::lock_guard lock(mailbox->mutex);
        mailbox->frame = frame;
        if (mailbox->posted) return; // the waiting delivery takes this newer picture
        mailbox->posted = true;
        mailbox->bridge->post([](QObject *target) { static_cast<VideoRenderer *>(target)->takeFrame(); });
    });
}

void VideoRenderer::detachTrack()
{
    if (m_track) m_track->removeFrameListener(m_listenerKey);
    if (m_mailbox) m_mailbox->bridge->detach();
    m_track.reset();
    m_mailbox.reset();
    m_stream.reset();
}

void VideoRenderer::takeFrame()
{
    if (!m_mailbox) return;
    QVideoFrame frame;
    {
        const std::lock_guard lock(m_mailbox->mutex);
        // The slot and the flag change under one lock. If the flag stayed set, the listener would
        // keep filling the slot and never post another delivery.
        frame = std::exchange(m_mailbox->frame, {});
        m_mailbox->posted = false;
    }
    if (!m_sink || !frame.isValid()) return;
    m_sink->setVideoFrame(frame);
    ++m_renderedFrames;
    if (!m_firstFrameShown) {
        setShowingPicture(true);
        emit firstFrameRendered();
    }
    if (frame.size() != m_videoSize) {
        m_videoSize = frame.size();
        emit resized();
    }
}

void VideoRenderer::setShowingPicture(bool showing)
{
    if (m_firstFrameShown == showing) return;
    m_firstFrameShown = showing;
    emit showingPictureChanged();
}

void VideoRenderer::dispose()
{
    if (m_disposed) return;
    detachTrack();
    setShowingPicture(false);
    m_disposed = true;
    if (m_sink) {
        m_sink->setVideoFrame({});
        m_sink = nullptr;
        emit initializedChanged();
    }
    emit disposed();
}

QCoro::Task<> VideoRenderer::release(QPointer<VideoRenderer> renderer, std::chrono::milliseconds delay)
{
    if (!renderer || !renderer->isInitialized()) co_return;
    renderer->setSrcObject(nullptr);
    // Precise: a coarse timer may fire a few per cent early.
    QTimer wait;
    wait.setTimerType(Qt::PreciseTimer);
    wait.setSingleShot(true);
    wait.start(delay);
    co_await qCoro(wait).waitForTimeout();
    // The renderer may have been destroyed during the wait; the QPointer is null then.
    if (renderer) renderer->dispose();
}
