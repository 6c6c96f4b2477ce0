#pragma once

#include "fake_conference_endpoint.h"
#include "features/webrtc/call_timings.h"
#include "websocket_session.h"

#include <QString>
#include <QStringList>

#include <memory>

class SfuSignalingService;

// The fake server with its conference endpoint beside the main one, the
// client's REST services pointed at it, and signed-in users whose sockets
// the endpoint accepts.
class ConferenceSession
{
public:
    // Starts the server with the first user signed in.
    bool start(const QString &userId, const QString &token);
    // One more signed-in user.
    void addUser(const QString &userId, const QString &token);

    // A client of `userId` over the session's REST services, not connected.
    std::unique_ptr<SfuSignalingService> makeService(const QString &userId, const QString &userName = {},
                                                     const QString &userAvatar = {}, CallTimings timings = {});
    // The connection id of the newest open socket of `userId` at the endpoint; 0 when none.
    int connectionOf(const QString &userId) const;

    WebSocketSession session;
    FakeConferenceEndpoint endpoint{session.server};
};

// Sets every callback of `service` to append one line to `lines` (which
// must outlive the callbacks):
//   "disconnected", "created <room>", "joined <room>", "left <peer>",
//   "peers [<id>:<name>:<avatar>:<host>:<track>,<track>; …]",
//   "participant <id>:<name>:<avatar>:<host>:<tracks>",
//   "trackAvailable <track> <kind> <owner>", "trackRemoved <track> <owner>",
//   "answer <sdp>", "offer <sdp>",
//   "ice <candidate> <sdpMid> <index>" (missing parts as "none"), "error <message>".
void recordSfuCallbacks(SfuSignalingService &service, QStringList &lines);
