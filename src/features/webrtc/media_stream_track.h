#pragma once

#include "core/utils/text_error.h"

#include <QImage>
#include <QString>

#include <atomic>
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
// a local one enters the pipeline when a peer connection sends it. The
// counters and the last picture are written on GStreamer's threads and read
// on any.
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

    // The payload types of what this client sends.
    static constexpr int kOpusPayloadType = 111;
    static constexpr int kVp8PayloadType = 96;

    const QString &id() const { return m_id; }
    Kind kind() const { return m_kind; }
    // "audio" or "video"
    QString kindName() const;
    bool isRemote() const { return m_remote; }

    bool enabled() const { return m_enabled; }
    // A disabled local track sends nothing.
    void setEnabled(bool enabled);

    // The track's bin: a local one's output is RTP, a remote one's input.
    GstElement *bin() const { return m_bin; }

    // Buffers decoded so far (remote audio) or pictures (remote video).
    qint64 decodedCount() const { return m_decoded; }
    // The last remote picture, for the renderer; null before the first.
    QImage lastFrame() const;

    // GStreamer's threads report what they decoded.
    void countDecoded() { ++m_decoded; }
    void setLastFrame(QImage frame);

private:
    MediaStreamTrack(Kind kind, QString id, GstElement *bin, bool remote);

    const Kind m_kind;
    const QString m_id;
    GstElement *const m_bin;
    const bool m_remote;
    std::atomic<bool> m_enabled = true;
    std::atomic<qint64> m_decoded = 0;
    mutable std::mutex m_frameMutex;
    QImage m_lastFrame;
};
