#pragma once

#include "fake_conference_endpoint.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class WebRtcTestPeer;

// The media side of the fake forwarding unit, behind FakeConferenceEndpoint
// (which it tells to leave offers alone): one plain webrtcbin peer per
// member's socket, pinned to 127.0.0.1. It answers a member's offer, trades
// candidates, and answers "trackSubscribe" and "trackSubscribeBatch" with an
// offer of its own that adds one m-line per subscribed track, each carrying
// "a=msid:<owner> <track>". The tracks it can offer belong to scripted
// members, whose test media it encodes itself, and to the members that
// connect: the audio and video lines a member's offer sends are announced to
// the others in its room as that member's tracks (trackAvailable, and in
// the endpoint's peerList from then on), and a subscriber gets them decoded
// and encoded again. Subscriptions that come while its offer is unanswered,
// or before the member's own offer, wait for the answer.
class FakeSfuMedia : public QObject
{
    Q_OBJECT

public:
    explicit FakeSfuMedia(FakeConferenceEndpoint &endpoint, QObject *parent = nullptr);
    ~FakeSfuMedia() override;

    // A member only the unit knows, with the tracks it publishes; its name
    // in the unit's announcements is "Member " + its id unless given.
    void addScriptedMember(const QString &memberId, const QList<FakeConferenceTrack> &tracks, const QString &name = {});
    // Tells the socket of `connectionId` of every scripted member: a
    // peerList of them, as the unit answers a newcomer.
    void announceMembers(int connectionId);
    // participantLeft and trackRemoved of the member to every open socket.
    void removeScriptedMember(const QString &memberId);

    // On: the tracks go out in stream "0", so that only the unit's
    // announcements name their owners.
    void setAnonymousStreams(bool anonymous) { m_anonymousStreams = anonymous; }

    // The size of the scripted members' pictures; 320 × 240 unless set.
    void setVideoSize(QSize size) { m_videoSize = size; }

    // The offers it sent to `connectionId` so far.
    int offersSent(int connectionId) const { return m_offersSent.value(connectionId); }

private:
    struct Member
    {
        std::shared_ptr<WebRtcTestPeer> peer;
        int nextSink = 0; // the m-line the next added track takes
        int mediaLines = 0;
        bool awaitingAnswer = false;
        bool answered = false; // the member's own offer has been answered
        QString userId;
        QString roomId; // empty while in no room
        QStringList queued;
        // "<stream> <track>" of each m-line that carries a forwarded track.
        QHash<int, QString> msidByLine;
    };
    struct Track
    {
        QString ownerId;
        bool video = false;
        // Where the member's decoded media waits to be sent on; empty for a scripted track.
        QString relayChannel;
    };

    void handle(const FakeConferenceFrame &frame);
    void play(const FakeConferenceFrame &frame);
    Member &memberOf(int connectionId);
    void subscribe(int connectionId, const QStringList &trackIds);
    // The audio and video lines the member's offer sends become its tracks.
    void publish(int connectionId, const QString &userId, const QString &offerSdp);
    // Where the media arriving on the connection is decoded for its subscribers.
    static QString relayChannelOf(int connectionId) { return QStringLiteral("fake-sfu-%1").arg(connectionId); }
    void joined(const FakeConferenceMember &member);
    void left(const FakeConferenceMember &member);

    FakeConferenceEndpoint &m_endpoint;
    QHash<int, Member> m_members;
    QHash<QString, QList<FakeConferenceTrack>> m_scripted; // member id -> its tracks
    QHash<QString, QString> m_scriptedNames;               // member id -> its name, when given
    QStringList m_scriptedOrder;
    QHash<QString, Track> m_tracks; // track id -> owner and kind
    QHash<int, int> m_offersSent;
    bool m_anonymousStreams = false;
    QSize m_videoSize{320, 240};
};
