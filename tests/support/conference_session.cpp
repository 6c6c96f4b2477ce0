/*
 * Signs users in on the fake server, builds signaling clients over the shared REST services, and
 * turns what such a client reports into text lines. A test can then find a user's socket at the
 * endpoint and compare the whole callback sequence, in order, as a plain string list.
 */
#include "conference_session.h"

#include "features/webrtc/sfu_signaling_service.h"

using namespace Qt::StringLiterals;

bool ConferenceSession::start(const QString &userId, const QString &token)
{
    // The underlying session takes the token first, the reverse of this method's order.
    return session.start(token, userId);
}

void ConferenceSession::addUser(const QString &userId, const QString &token)
{
    session.server.addSession(FakeSession{.token = token, .userId = userId, .deviceKey = {}, .keys = {}});
}

std::unique_ptr<SfuSignalingService> ConferenceSession::makeService(const QString &userId, const QString &userName,
                                                                    const QString &userAvatar, CallTimings timings)
{
    return std::make_unique<SfuSignalingService>(userId, userName, userAvatar, session.api, timings);
}

int ConferenceSession::connectionOf(const QString &userId) const
{
    // The last match wins, so the result is the newest only as long as openConnections() lists ids
    // in opening order: 3 then 5 for one user gives 5. Handshakes of connections no longer open
    // are passed over.
    int newest = 0;
    for (const int id : endpoint.openConnections())
        for (const FakeConferenceHandshake &handshake : endpoint.handshakes())
            if (handshake.connectionId == id && handshake.value(u"userId"_s) == userId) newest = id;
    return newest;
}

namespace {
QString sfuMemberLine(const QString &id, const QString &name, const QString &avatar, bool isHost,
                      const QStringList &tracks)
{
    // For example "u1", "Ann", no avatar, host, tracks a and b give "u1:Ann::host:a,b". Nothing is
    // escaped, so a colon inside a name reads like a separator.
    return id + u':' + name + u':' + avatar + u':' + (isHost ? u"host"_s : u"member"_s) + u':' + tracks.join(u',');
}
} // namespace

void recordSfuCallbacks(SfuSignalingService &service, QStringList &lines)
{
    QStringList *out = &lines;
    service.onDisconnected = [out] { out->append(u"disconnected"_s); };
    service.onConferenceCreated = [out](const QString &room) { out->append(u"created "_s + room); };
    service.onConferenceJoined = [out](const QString &room) { out->append(u"joined "_s + room); };
    service.onParticipantLeft = [out](const QString &peer) { out->append(u"left "_s + peer); };
    service.onPeerList = [out](const QList<SfuPeerInfo> &peers) {
        QStringList members;
        for (const SfuPeerInfo &peer : peers)
            members.append(sfuMemberLine(peer.id, peer.name, peer.avatar, peer.isHost, peer.tracks));
        out->append(u"peers ["_s + members.join(u"; "_s) + u']');
    };
    service.onParticipantJoined = [out](const SfuParticipantInfo &p) {
        out->append(u"participant "_s + sfuMemberLine(p.id, p.name, p.avatar, p.isHost, p.tracks));
    };
    service.onTrackAvailable = [out](const QString &track, const QString &kind, const QString &owner) {
        // The multi-argument arg() substitutes in one pass, so a "%2" inside a track id is kept
        // literally.
        out->append(u"trackAvailable %1 %2 %3"_s.arg(track, kind, owner));
    };
    service.onTrackRemoved = [out](const QString &track, const QString &owner) {
        out->append(u"trackRemoved %1 %2"_s.arg(track, owner));
    };
    service.onAnswer = [out](const QString &sdp) { out->append(u"answer "_s + sdp); };
    service.onOffer = [out](const QString &sdp) { out->append(u"offer "_s + sdp); };
    service.onIceCandidate = [out](const RTCIceCandidate &c) {
        // Presence is tested, not value: index 0 prints as "0", and an empty but present candidate
        // prints as empty text.
        out->append(u"ice %1 %2 %3"_s.arg(c.candidate.value_or(u"none"_s), c.sdpMid.value_or(u"none"_s),
                                          c.sdpMLineIndex ? QString::number(*c.sdpMLineIndex) : u"none"_s));
    };
    service.onError = [out](const QString &message) { out->append(u"error "_s + message); };
}
