/*
 * Connects a conference screen state to an engine in both directions: the state pulls a fresh
 * snapshot through a reader closure, while engine callbacks push by asking it to rebuild. Both
 * sides share one hash of remote streams.
 */
#include "conference_screen_feed.h"

#include "features/webrtc/conference_screen_state.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/webrtc_service.h"

ConferenceScreenFeed::ConferenceScreenFeed(ConferenceScreenState &state, WebRTCService &engine, QString localUserId,
                                           QString localUserName)
    : m_streams(std::make_shared<QHash<QString, std::shared_ptr<MediaStream>>>())
{
    // The closures hold their own reference to the hash, not to the feed object.
    auto streams = m_streams;
    state.setSnapshotReader([&engine, streams, localUserId, localUserName] {
        ConferenceScreenState::Snapshot snapshot;
        snapshot.session = engine.currentSession();
        if (snapshot.session) snapshot.room = RoomInfo::conference(snapshot.session->roomId, localUserId);
        snapshot.participants = engine.participants();
        snapshot.remoteStreams = *streams;
        snapshot.localVideo = engine.getLocalVideoStream();
        snapshot.frontCamera = engine.isFrontCamera();
        snapshot.localUserId = localUserId;
        snapshot.localUserName = localUserName;
        return snapshot;
    });
    engine.onRemoteTrack = [&state, streams](const QString &owner, std::shared_ptr<MediaStreamTrack>,
                                             std::shared_ptr<MediaStream> stream) {
        // A member's first stream stands until one with video replaces it; a later audio-only
        // stream never displaces it. The insert precedes the rebuild so that a new snapshot
        // includes the stream.
        if (!streams->contains(owner) || !stream->videoTracks().isEmpty()) streams->insert(owner, stream);
        state.rebuild();
    };
    engine.onParticipantJoined = [&state](const Participant &) { state.rebuild(); };
    engine.onSessionUpdate = [&state](const CallSession &) { state.rebuild(); };
}
