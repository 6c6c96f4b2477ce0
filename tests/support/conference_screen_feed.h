#pragma once

#include <QHash>
#include <QString>

#include <memory>

class ConferenceScreenState;
class MediaStream;
class WebRTCService;

// Feeds a conference screen's state from a media engine in a conference, as
// the call state does in a group call: the engine's session and members,
// each member's remote media by owner, the local camera, and a room hosted
// by the local user. Every member, track or session the engine reports
// rebuilds the screen. Sets the engine's onRemoteTrack, onParticipantJoined
// and onSessionUpdate; both must outlive the feed.
class ConferenceScreenFeed
{
public:
    ConferenceScreenFeed(ConferenceScreenState &state, WebRTCService &engine, QString localUserId,
                         QString localUserName);

    // Each member's stream that carries video (else its first), by owner.
    const QHash<QString, std::shared_ptr<MediaStream>> &streams() const { return *m_streams; }

private:
    std::shared_ptr<QHash<QString, std::shared_ptr<MediaStream>>> m_streams;
};
