/*
 * Plays the media unit of a fake conference: it answers the members' offers, records the tracks
 * they publish and offers them the tracks they subscribe to. Frames from the endpoint reach play()
 * through handle(), and each connection has a Member with its own WebRtcTestPeer. `m_tracks` is
 * shared by publishing and subscribing; a track with a relay channel comes from a connected
 * member, one without is scripted and gets generated media. A connection has at most one unit
 * offer open at a time, so subscriptions that can't be served yet wait in `queued` until an offer
 * or answer from the member has been handled.
 */
#include "fake_sfu_media.h"

#include "features/webrtc/rtc_ice_candidate.h"
#include "features/webrtc/rtc_session_description.h"
#include "webrtc_test_peer.h"

#include <QJsonArray>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

FakeSfuMedia::FakeSfuMedia(FakeConferenceEndpoint &endpoint, QObject *parent)
    : QObject(parent)
    , m_endpoint(endpoint)
{
    // play() answers each offer itself; an answer from the endpoint as well would give the client
    // two for one offer.
    m_endpoint.answerOffers(false);
    connect(&m_endpoint, &FakeConferenceEndpoint::frameReceived, this, &FakeSfuMedia::handle);
    connect(&m_endpoint, &FakeConferenceEndpoint::memberJoined, this, &FakeSfuMedia::joined);
    connect(&m_endpoint, &FakeConferenceEndpoint::memberLeft, this, &FakeSfuMedia::left);
}

void FakeSfuMedia::joined(const FakeConferenceMember &joiner)
{
    // Creates the entry or completes one that an earlier offer made, so the peer and the queue in
    // it are kept.
    Member &member = m_members[joiner.connectionId];
    member.userId = joiner.userId;
    member.roomId = joiner.roomId;
}

void FakeSfuMedia::left(const FakeConferenceMember &leaver)
{
    // The endpoint has told the others of its tracks: the unit forgets them.
    if (m_members.contains(leaver.connectionId)) m_members[leaver.connectionId].roomId.clear();
    // The entry stays, with its peer; the empty room only keeps publish() from announcing to or
    // for it. Tracks are matched by channel, not by owner, so those the same user sends over
    // another connection remain.
    const QString channel = relayChannelOf(leaver.connectionId);
    bool had = false;
    for (auto it = m_tracks.begin(); it != m_tracks.end();) {
        if (it->relayChannel == channel) {
            it = m_tracks.erase(it);
            had = true;
        } else {
            ++it;
        }
    }
    if (had) m_endpoint.setTracks(leaver.userId, {});
}

void FakeSfuMedia::publish(int connectionId, const QString &userId, const QString &offerSdp)
{
    // Holds an empty `roomId` if the offer came before the join; the tracks are then recorded but
    // not announced here.
    const Member &member = m_members[connectionId];
    const QString channel = relayChannelOf(connectionId);
    QList<FakeConferenceTrack> published;
    // The first piece is the session part and is dropped. Each other piece starts with its media
    // kind, such as "audio 9 ...", so a data channel's "application" section falls out below.
    for (const QString &section : offerSdp.split(u"\nm="_s).mid(1)) {
        const bool video = section.startsWith(u"video"_s);
        if (!video && !section.startsWith(u"audio"_s)) continue;
        // The member sends nothing in these directions. A section that names no direction counts
        // as sending, which is the SDP default.
        if (section.contains(u"a=recvonly"_s) || section.contains(u"a=inactive"_s)) continue;
        // The track id the member's msid names, unless another member's track has it.
        QString trackId;
        const qsizetype msid = section.indexOf(u"a=msid:"_s);
        if (msid >= 0) {
            // The 7 is the length of "a=msid:". From "a=msid:s1 cam1" the parts are "s1" and
            // "cam1", and the track id is "cam1".
            const QStringList parts =
                section.mid(msid + 7, section.indexOf(u'\r', msid) - msid - 7).split(u' ', Qt::SkipEmptyParts);
            if (parts.size() > 1 && parts.at(1) != u"-"_s) trackId = parts.at(1);
        }
        const QString kind = video ? u"video"_s : u"audio"_s;
        // Falls back to an id such as "u1001-video". The result is the same for each later offer,
        // so a renegotiation finds the track in `m_tracks` and does not announce it again.
        if (trackId.isEmpty() || (m_tracks.contains(trackId) && m_tracks.value(trackId).ownerId != userId))
            trackId = userId + u'-' + kind;
        if (m_tracks.contains(trackId)) continue; // published before
        m_tracks.insert(trackId, Track{userId, video, channel});
        published.append({trackId, kind});
    }
    if (published.isEmpty()) return;
    QList<FakeConferenceTrack> all;
    // `published` holds only the new tracks, for the frames below; setTracks() gets all that this
    // connection sends, earlier ones included.
    for (auto it = m_tracks.cbegin(); it != m_tracks.cend(); ++it)
        if (it->ownerId == userId && it->relayChannel == channel)
            all.append({it.key(), it->video ? u"video"_s : u"audio"_s});
    m_endpoint.setTracks(userId, all);
    if (member.roomId.isEmpty()) return; // its join announces them
    for (auto other = m_members.cbegin(); other != m_members.cend(); ++other) {
        // Skips the publisher, and connections that are in another room or have left theirs.
        if (other.key() == connectionId || other->roomId != member.roomId) continue;
        for (const FakeConferenceTrack &track : std::as_const(published))
            m_endpoint.sendFrame(other.key(), FakeConferenceEndpoint::frame(u"trackAvailable"_s, userId,
                                                                            QJsonObject{{u"trackId"_s, track.trackId},
                                                                                        {u"kind"_s, track.kind},
                                                                                        {u"ownerId"_s, userId}}));
    }
}

FakeSfuMedia::~FakeSfuMedia() = default;

void FakeSfuMedia::addScriptedMember(const QString &memberId, const QList<FakeConferenceTrack> &tracks,
                                     const QString &name)
{
    // An empty name keeps the one set before, if any; otherwise announceMembers() makes one up,
    // such as "Member m1".
    if (!name.isEmpty()) m_scriptedNames.insert(memberId, name);
    // A member added again keeps its place and is listed once.
    if (!m_scripted.contains(memberId)) m_scriptedOrder.append(memberId);
    m_scripted.insert(memberId, tracks);
    // Without a relay channel, subscribe() takes the track as one to generate.
    for (const FakeConferenceTrack &track : tracks)
        m_tracks.insert(track.trackId, Track{memberId, track.kind == u"video"_s});
}

void FakeSfuMedia::announceMembers(int connectionId)
{
    QJsonArray peers;
    for (const QString &memberId : std::as_const(m_scriptedOrder)) {
        QJsonArray tracks;
        for (const FakeConferenceTrack &track : m_scripted.value(memberId))
            tracks.append(track.trackId);
        peers.append(QJsonObject{{u"id"_s, memberId},
                                 {u"name"_s, m_scriptedNames.value(memberId, u"Member "_s + memberId)},
                                 {u"avatar"_s, QString()},
                                 {u"isHost"_s, false},
                                 {u"tracks"_s, tracks}});
    }
    m_endpoint.sendFrame(
        connectionId, FakeConferenceEndpoint::frame(u"peerList"_s,
                                                    QString::fromLatin1(FakeConferenceEndpoint::kUnitSenderId), peers));
}

void FakeSfuMedia::removeScriptedMember(const QString &memberId)
{
    QJsonArray trackIds;
    // take() also removes the member. An unknown id yields no tracks, but "participantLeft" still
    // goes out, without a "trackRemoved" after it.
    for (const FakeConferenceTrack &track : m_scripted.take(memberId)) {
        trackIds.append(track.trackId);
        m_tracks.remove(track.trackId);
    }
    m_scriptedOrder.removeAll(memberId);
    m_scriptedNames.remove(memberId);
    for (const int connectionId : m_endpoint.openConnections()) {
        m_endpoint.sendFrame(connectionId, FakeConferenceEndpoint::frame(u"participantLeft"_s, memberId));
        if (!trackIds.isEmpty())
            m_endpoint.sendFrame(connectionId, FakeConferenceEndpoint::frame(
                                                   u"trackRemoved"_s, memberId,
                                                   QJsonObject{{u"trackIds"_s, trackIds}, {u"ownerId"_s, memberId}}));
    }
}

FakeSfuMedia::Member &FakeSfuMedia::memberOf(int connectionId)
{
    Member &member = m_members[connectionId];
    // Made at the connection's first offer and kept for later exchanges. The callback holds the
    // connection id and `this`, so it must not run after this object is gone.
    if (!member.peer) {
        member.peer = std::make_shared<WebRtcTestPeer>();
        member.peer->onIceCandidate = [this, connectionId](const RTCIceCandidate &candidate) {
            m_endpoint.sendFrame(
                connectionId, FakeConferenceEndpoint::frame(u"iceCandidate"_s,
                                                            QString::fromLatin1(FakeConferenceEndpoint::kUnitSenderId),
                                                            candidate.toJson()));
        };
    }
    return member;
}

void FakeSfuMedia::handle(const FakeConferenceFrame &frame)
{
    // An exception must not leave a slot that Qt calls. A peer that fails, on a bad SDP for
    // instance, leads to a warning, and what play() had changed by then stays changed.
    try {
        play(frame);
    } catch (const std::exception &error) {
        qWarning("FakeSfuMedia: %s failed: %s", qPrintable(frame.type()), error.what());
    }
}

void FakeSfuMedia::play(const FakeConferenceFrame &frame)
{
    const QString type = frame.type();
    const QJsonValue payload = frame.json().value(u"payload"_s);
    const QString unit = QString::fromLatin1(FakeConferenceEndpoint::kUnitSenderId);
    if (type == u"offer"_s) {
        Member &member = memberOf(frame.connectionId);
        // What the member sends arrives decoded where its subscribers' tracks read it.
        member.peer->relayDecodedTo(relayChannelOf(frame.connectionId));
        const QString offer = payload[u"sdp"_s].toString();
        member.peer->setRemoteDescription({offer, u"offer"_s});
        const RTCSessionDescription answer = member.peer->createAnswer();
        member.mediaLines = int(answer.sdp.value_or(QString()).count(u"\nm="_s));
        // webrtcbin ties input "sink_<n>" to m-line n: new tracks take the lines after these.
        member.nextSink = std::max(member.nextSink, member.mediaLines);
        member.answered = true;
        // Goes out before publish() and subscribe() send anything, so the member has its answer
        // before it gets a new offer from the unit.
        m_endpoint.sendFrame(frame.connectionId, FakeConferenceEndpoint::frame(u"answer"_s, unit, answer.toJson()));
        publish(frame.connectionId, frame.userId, offer);
        Member &answered = m_members[frame.connectionId];
        // Serves subscriptions that came before the first offer. If an offer of the unit is still
        // open, they wait for its answer instead. The queue is emptied before the call because
        // subscribe() may add to it again.
        if (!answered.awaitingAnswer && !answered.queued.isEmpty())
            subscribe(frame.connectionId, std::exchange(answered.queued, {}));
    } else if (type == u"answer"_s) {
        // value() returns a copy and creates no entry, so an answer from an unknown connection
        // leaves `m_members` as it was.
        if (!m_members.value(frame.connectionId).peer) return;
        Member &member = m_members[frame.connectionId];
        member.peer->setRemoteDescription({payload[u"sdp"_s].toString(), u"answer"_s});
        // Has to be cleared before subscribe() runs, or that would only queue the ids again.
        member.awaitingAnswer = false;
        if (!member.queued.isEmpty()) subscribe(frame.connectionId, std::exchange(member.queued, {}));
    } else if (type == u"iceCandidate"_s) {
        // A candidate that comes before the connection's first offer has no peer to go to and is
        // dropped.
        if (m_members.value(frame.connectionId).peer)
            m_members[frame.connectionId].peer->addIceCandidate(RTCIceCandidate::fromJson(payload.toObject()));
    } else if (type == u"trackSubscribe"_s) {
        subscribe(frame.connectionId, {payload[u"trackId"_s].toString()});
    } else if (type == u"trackSubscribeBatch"_s) {
        QStringList ids;
        for (const QJsonValue &id : payload[u"trackIds"_s].toArray())
            ids.append(id.toString());
        subscribe(frame.connectionId, ids);
    }
}

void FakeSfuMedia::subscribe(int connectionId, const QStringList &trackIds)
{
    Member &member = m_members[connectionId];
    // No connection to carry them yet, or an exchange under way: after the answer.
    if (!member.peer || !member.answered || member.awaitingAnswer) {
        // Ids are queued unchecked; whether the track still exists is decided when the queue is
        // served.
        member.queued += trackIds;
        return;
    }
    QStringList added;
    for (const QString &trackId : trackIds) {
        // Unknown ids, such as those of a member who has left meanwhile, are passed over without a
        // reply.
        if (!m_tracks.contains(trackId)) continue;
        const Track track = m_tracks.value(trackId);
        if (track.ownerId == member.userId) continue; // its own, never sent back
        const QString stream = m_anonymousStreams ? u"0"_s : track.ownerId;
        member.msidByLine.insert(member.nextSink, stream + u' ' + trackId);
        if (track.relayChannel.isEmpty())
            member.peer->addTestTrack(track.video, stream, member.nextSink++, m_videoSize);
        else
            member.peer->addRelayedTrack(track.video, stream, member.nextSink++, track.relayChannel);
        added.append(trackId);
    }
    // Without a new track no offer goes out and `awaitingAnswer` stays false; setting it would
    // block later subscriptions, as no answer would come.
    if (added.isEmpty()) return;
    QString sdp = member.peer->createOffer().sdp.value_or(QString());
    // Each m-line of a track the unit forwards names its owner and track, in
    // place of the ids webrtcbin made up (which it writes anew in every offer).
    QStringList sections = sdp.split(u"\r\nm="_s);
    for (qsizetype section = 1; section < sections.size(); ++section) {
        const QString msid = member.msidByLine.value(int(section - 1));
        if (msid.isEmpty()) continue;
        QStringList lines = sections[section].split(u"\r\n"_s);
        // The SDP ends with a line break, so its last section splits into a final empty string. It
        // is taken off so that the new msid line goes before it, then put back to keep the closing
        // line break.
        const bool last = lines.last().isEmpty();
        if (last) lines.removeLast();
        lines.removeIf([](const QString &line) { return line.startsWith(u"a=msid:"_s); });
        for (QString &line : lines) {
            // "a=ssrc:77 msid:x y" becomes "a=ssrc:77 msid:u2002 cam1"; ssrc lines with other
            // attributes are kept unchanged.
            const qsizetype at = line.startsWith(u"a=ssrc:"_s) ? line.indexOf(u" msid:"_s) : -1;
            if (at >= 0) line = line.left(at) + u" msid:"_s + msid;
        }
        lines.append(u"a=msid:"_s + msid);
        if (last) lines.append(QString());
        sections[section] = lines.join(u"\r\n"_s);
    }
    sdp = sections.join(u"\r\nm="_s);
    member.mediaLines = int(sections.size() - 1);
    // From here until the member's answer, further subscriptions are queued. Only the text sent to
    // the member has the new ids; the peer is not given the rewritten SDP.
    member.awaitingAnswer = true;
    ++m_offersSent[connectionId];
    m_endpoint.sendFrame(connectionId, FakeConferenceEndpoint::frame(
                                           u"offer"_s, QString::fromLatin1(FakeConferenceEndpoint::kUnitSenderId),
                                           QJsonObject{{u"type"_s, u"offer"_s}, {u"sdp"_s, sdp}}));
}
