#pragma once

#include "core/utils/text_error.h"

#include <QHash>
#include <QString>
#include <QVideoFrame>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

typedef struct _GstElement GstElement;

// A media track could not be made.
class MediaTrackError : public TextError
{
public:
    using TextError::TextError;
};

// One track of a call: the local microphone or camera, encoded for sending,
// or a remote track decoded in the call's pipeline. Each is a GStreamer bin;
// a local one enters the pipeline when a peer connection sends it, unless it
// is a capture track, which runs in the pipeline from its creation (the
// microphone and the camera of a call, with the camera's preview). The
// counters and the pictures are written on GStreamer's threads and read on
// any.
class MediaStreamTrack
{
public:
    enum class Kind { audio, video };

    ~MediaStreamTrack();
    MediaStreamTrack(const MediaStreamTrack &) = delete;
    MediaStreamTrack &operator=(const MediaStreamTrack &) = delete;

    // A local track: `source` is a GStreamer description of the raw source
    // ("pulsesrc", "v4l2src", "audiotestsrc is-live=true"), encoded as Opus
    // or VP8 and packed as RTP with the kind's own payload type (two kinds on
    // one payload type would make the other side decode video as audio).
    // Throws MediaTrackError when GStreamer cannot build it.
    static std::shared_ptr<MediaStreamTrack> createLocal(Kind kind, const QString &source, QString id = {});
    // A remote track decoded by `bin` (owned from now on), which the peer
    // connection has put into the pipeline.
    static std::shared_ptr<MediaStreamTrack> createRemote(Kind kind, QString id, GstElement *bin);
    // A local track that `bin` (owned from now on) captures and encodes in
    // the pipeline it already plays in. Its "src" pad is fed by a tee that
    // lets the capture run while no connection links it. A video bin's
    // appsink named "preview" gives the track's pictures.
    static std::shared_ptr<MediaStreamTrack> createCapture(Kind kind, GstElement *bin);
    // Hands each I420 sample of `appsink` to `track` as a picture. The sink
    // keeps at most two samples and drops older ones (max-buffers, drop are
    // the caller's), so a slow reader never makes GStreamer queue pictures.
    static void deliverFramesOf(GstElement *appsink, const std::shared_ptr<MediaStreamTrack> &track);

    // The payload types of what this client sends.
    static constexpr int kOpusPayloadType = 111;
    static constexpr int kVp8PayloadType = 96;

    const QString &id() const { return m_id; }
    Kind kind() const { return m_kind; }
    // "audio" or "video"
    QString kindName() const;
    bool isRemote() const { return m_remote; }
    bool isCapture() const { return m_capture; }

    bool enabled() const { return m_enabled; }
    // A disabled local track sends nothing: silence from a muted microphone
    // (its volume element "mute"), no pictures from a camera (its valve "gate").
    void setEnabled(bool enabled);

    // The track's bin: a local one's output is RTP, a remote one's input.
    GstElement *bin() const { return m_bin; }

    // Buffers decoded so far (remote audio) or pictures (remote video, local preview).
    qint64 decodedCount() const { return m_decoded; }
    // The last picture (I420); invalid before the first.
    QVideoFrame lastVideoFrame() const;

    // Called with each new picture on a GStreamer thread; it must not block.
    using FrameListener = std::function<void(const QVideoFrame &frame)>;
    // Returns the key that removes it.
    int addFrameListener(FrameListener listener);
    // Once it returns the listener is not called any more.
    void removeFrameListener(int key);

    // GStreamer's threads report what they decoded.
    void countDecoded() { ++m_decoded; }
    void deliverFrame(const QVideoFrame &frame);

private:
    MediaStreamTrack(Kind kind, QString id, GstElement *bin, bool remote, bool capture = false);

    const Kind m_kind;
    const QString m_id;
    GstElement *const m_bin;
    const bool m_remote;
    const bool m_capture;
    std::atomic<bool> m_enabled = true;
    std::atomic<qint64> m_decoded = 0;
    mutable std::mutex m_frameMutex;
    QVideoFrame m_lastFrame;
    QHash<int, FrameListener> m_frameListeners;
    int m_nextListenerKey = 0;
};
