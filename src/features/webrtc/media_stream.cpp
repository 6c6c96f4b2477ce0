/*
 * Keeps a participant's tracks in the order they were added, without nulls or duplicates, and
 * filters them by kind into new lists.
 */
#include "features/webrtc/media_stream.h"

void MediaStream::addTrack(std::shared_ptr<MediaStreamTrack> track)
{
    if (track && !m_tracks.contains(track)) m_tracks.append(std::move(track));
}

QList<std::shared_ptr<MediaStreamTrack>> MediaStream::tracksOf(MediaStreamTrack::Kind kind) const
{
    QList<std::shared_ptr<MediaStreamTrack>> found;
    for (const auto &track : m_tracks) {
        if (track->kind() == kind) found.append(track);
    }
    return found;
}
