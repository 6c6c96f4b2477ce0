#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <chrono>
#include <optional>

class FakeBrevantServer;
struct FakeRequest;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// One handshake at the conference endpoint.
struct FakeConferenceHandshake
{
    int connectionId = 0;
    QString rawQuery; // the query as it came, still encoded
    // The session the token names belongs to the userId of the query.
    bool authenticated = false;

    // A value of the query decoded as a form: "+" is a space, then the
    // percent-escapes as UTF-8. Empty when the key is missing.
    QString value(const QString &key) const;
};

// One frame a client sent.
struct FakeConferenceFrame
{
    int connectionId = 0;
    QString userId; // of the sending socket
    bool binary = false;
    QString text;     // a text frame as received
    QByteArray bytes; // a binary frame as received

    // The text as a JSON object; empty when it is none.
    QJsonObject json() const;
    QString type() const;
    // The keys of the object in the order the client wrote them.
    QStringList keyOrder() const;
};

// A member as it joined or left a room of the endpoint.
struct FakeConferenceMember
{
    QString roomId;
    QString userId;
    QString userName;       // as its socket's query gave it
    QString userAvatar;     // as its socket's query gave it
    QString conversationId; // as its socket's query gave it
    QString sessionId;      // of its conferenceCreate or conferenceJoin
    bool isHost = false;    // it created the room
    int connectionId = 0;   // its socket
};

// A media track a member publishes, scripted before the member joins.
struct FakeConferenceTrack
{
    QString trackId;
    QString kind; // "audio" or "video"
};

// The fake server's conference endpoint "/im/v1/webrtc", beside the main
// endpoint: the selective forwarding unit's signalling. It checks the
// query's userId and token against the server's sessions (an unknown token
// or another user's gets an "error" frame and a close) and records every
// frame. Frames go out as plain JSON {"type", "senderId", "payload"}.
//
// In its scripted mode (the default) it plays the unit:
// - conferenceCreate or conferenceJoin: the room of the frame's "roomId"
//   (else the query's) takes the member; conferenceCreated or
//   conferenceJoined {"roomId"} goes back, then peerList (the other members
//   with their tracks) to the newcomer, participantJoined (sender: the
//   newcomer) to the others, and trackAvailable for each scripted track:
//   the newcomer's to the others, the others' to the newcomer;
// - conferenceLeave, or a socket that closes while in a room:
//   participantLeft (sender: the leaver) and, when it had tracks,
//   trackRemoved {"trackIds", "ownerId"} to the others;
// - offer: answer {"type": "answer", "sdp"};
// - peerSync: peerList of the other members.
// Anything else is only recorded.
class FakeConferenceEndpoint : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kPath = "/im/v1/webrtc";
    // The sender of the unit's own frames.
    static constexpr auto kUnitSenderId = "sfu";
    static constexpr auto kDefaultAnswerSdp = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=fake-sfu-answer\r\nt=0 0\r\n";

    // Takes over the server's handshakes to kPath until destroyed; must not outlive `server`.
    explicit FakeConferenceEndpoint(FakeBrevantServer &server, QObject *parent = nullptr);
    ~FakeConferenceEndpoint() override;

    // Knobs.
    // Off: frames are only recorded and nothing is answered.
    void setScripted(bool scripted) { m_scripted = scripted; }
    // Every handshake is answered this long after it arrived.
    void setReadyDelay(std::chrono::milliseconds delay) { m_readyDelay = delay; }
    // conferenceCreate and conferenceJoin are recorded and never answered.
    void withholdConfirmation(bool withhold) { m_withholdConfirmation = withhold; }
    // conferenceCreate and conferenceJoin get "error" {"message"} in place of
    // the confirmation and join nothing; none: confirmed again.
    void refuseConfirmation(std::optional<QString> message) { m_refusal = std::move(message); }
    void setAnswerSdp(const QString &sdp) { m_answerSdp = sdp; }
    // Off: an offer is only recorded, left to whoever plays the media (FakeSfuMedia).
    void answerOffers(bool answer) { m_answerOffers = answer; }
    // Frames sent to every accepted socket at once, before the client has read anything.
    void greetWith(const QList<QJsonObject> &frames) { m_greeting = frames; }
    // The tracks `userId` publishes from its next join on.
    void setTracks(const QString &userId, const QList<FakeConferenceTrack> &tracks) { m_tracks[userId] = tracks; }
    // Ends every open socket: with a close frame, or by cutting the TCP
    // connection without one.
    void dropConnections(bool withCloseFrame = true);

    // Sends to the socket of `connectionId` while it is open; how many it was written to (0 or 1).
    int sendFrame(int connectionId, const QJsonObject &frame);
    int sendText(int connectionId, const QString &text);
    int sendBinary(int connectionId, const QByteArray &bytes);
    // {"type", "senderId", "payload"}; no "payload" when it is undefined.
    static QJsonObject frame(const QString &type, const QString &senderId, const QJsonValue &payload = {});

    const QList<FakeConferenceHandshake> &handshakes() const { return m_handshakes; }
    const QList<FakeConferenceFrame> &frames() const { return m_frames; }
    QList<FakeConferenceFrame> framesOfType(const QString &type) const;
    // The members of `roomId` by user id, in the order they joined.
    QStringList members(const QString &roomId) const;
    // The connection ids of the open sockets, oldest first.
    QList<int> openConnections() const;
    void clearRecords();

signals:
    void frameReceived(const FakeConferenceFrame &frame);
    // After the unit confirmed a member's create or join, and after a member
    // left its room (conferenceLeave, or its socket closed).
    void memberJoined(const FakeConferenceMember &member);
    void memberLeft(const FakeConferenceMember &member);

private:
    struct Client
    {
        int connectionId = 0;
        quint16 peerPort = 0; // ties the accepted socket to its handshake
        bool authenticated = false;
        QString userId;
        QString name;
        QString avatar;
        QString queryRoomId;
        QString conversationId;
        QString sessionId;
        QString roomId; // the room joined; empty when none
        bool isHost = false;
        QWebSocket *socket = nullptr;
    };

    void handleUpgrade(QTcpSocket *socket, const FakeRequest &request);
    void acceptPending();
    void receive(int connectionId, const QString &text);
    void receiveBinary(int connectionId, const QByteArray &bytes);
    void play(Client &sender, const FakeConferenceFrame &frame);
    void join(Client &member, const QString &roomId, bool asHost, const QString &confirmation);
    static FakeConferenceMember memberOf(const Client &client);
    void leave(Client &member);
    QJsonObject memberRecord(const Client &member) const;
    QJsonArray peersOf(const Client &member) const;
    void sendTo(const Client &receiver, const QJsonObject &frame);
    // The other open members of the room of `member`.
    QList<Client *> othersInRoom(const Client &member);
    Client *client(int connectionId);

    FakeBrevantServer &m_server;
    QWebSocketServer *m_webSocketServer;
    bool m_scripted = true;
    std::chrono::milliseconds m_readyDelay{0};
    bool m_withholdConfirmation = false;
    std::optional<QString> m_refusal;
    QString m_answerSdp = QString::fromLatin1(kDefaultAnswerSdp);
    bool m_answerOffers = true;
    QHash<QString, QList<FakeConferenceTrack>> m_tracks;
    QList<QJsonObject> m_greeting;
    QList<Client> m_pending;            // handshakes handed to the WebSocket server, not yet accepted
    QList<Client> m_clients;            // accepted sockets, open or closed
    QHash<QString, QList<int>> m_rooms; // room id -> connection ids, in joining order
    QList<FakeConferenceHandshake> m_handshakes;
    QList<FakeConferenceFrame> m_frames;
};
