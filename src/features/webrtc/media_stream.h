#pragma once

#include "features/webrtc/media_stream_track.h"

#include <QList>
#include <QString>

#include <memory>

// The tracks of one call participant that belong together: the local audio
// stream, the local video stream, or what a peer sends on one connection.
// Used on the UI thread.
class MediaStream
{
public:
    explicit MediaStream(QString id)
        : m_id(std::move(id))
    {
    }

    const QString &id() const { return m_id; }
    const QList<std::shared_ptr<MediaStreamTrack>> &tracks() const { return m_tracks; }
    QList<std::shared_ptr<MediaStreamTrack>> audioTracks() const { return tracksOf(MediaStreamTrack::Kind::audio); }
    QList<std::shared_ptr<MediaStreamTrack>> videoTracks() const { return tracksOf(MediaStreamTrack::Kind::video); }

    // Nothing when the track is there already.
    void addTrack(std::shared_ptr<MediaStreamTrack> track);

private:
    QList<std::shared_ptr<MediaStreamTrack>> tracksOf(MediaStreamTrack::Kind kind) const;

    QString m_id;
    QList<std::shared_ptr<MediaStreamTrack>> m_tracks;
};
