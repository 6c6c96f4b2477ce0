#pragma once

#include "features/webrtc/rtc_ice_candidate.h"
#include "features/webrtc/rtc_session_description.h"
#include "features/webrtc/signal_message.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class SignalingService;
class WebRtcTestPeer;

// A user of the fake server who answers one-to-one calls by a script, with
// media on plain webrtcbin (nothing of the client's own media code): on a
// callInvite it rings (callRinging), accepts after `answerDelay`, answers
// the caller's offer, trickles its candidates, sends a moving test picture
// and a test tone, and decodes what the caller sends. It can also place a
// call: it invites, and on callAccept offers its media with the "control"
// data channel. Two calls between it and one user at once are settled as
// the client settles them: the call whose session id sorts first goes on.
// Its signals travel through `signalling`, which must hear the user's socket.
class ScriptedCallPeer : public QObject
{
    Q_OBJECT

public:
    enum class Answer {
        accept, // ring, then accept after answerDelay
        never,  // stay silent: the server's no-answer timeout ends the call
        reject, // callReject at once
        busy,   // callBusy at once
    };
    struct Script
    {
        Answer answer = Answer::accept;
        std::chrono::milliseconds answerDelay{2000};
        // Hang up this long after the media connected.
        std::optional<std::chrono::milliseconds> hangUpAfter;
        // This long after the media connected, drop the pipeline and stay
        // silent, as a peer whose machine went away.
        std::optional<std::chrono::milliseconds> vanishAfter;
        QSize videoSize = QSize(640, 480);
        // When called while idle, call the caller back at once, as a user who
        // pressed call at the same moment.
        bool callBackWhenCalled = false;
        // The session id of the calls it places; empty: a fresh one each time.
        QString callSessionId;
    };

    ScriptedCallPeer(SignalingService &signalling, QString token, Script script, QObject *parent = nullptr);
    ~ScriptedCallPeer() override;

    // Invites `calleeId` to a video call in their one-to-one conversation;
    // nothing while a call is under way.
    void placeCall(const QString &calleeId);

    // What the other side's media gave so far (none before the call).
    qint64 decodedVideoFrames() const;
    qint64 decodedAudioBuffers() const;
    bool isMediaConnected() const;
    // "idle", "ringing", "accepted", "connected", "hung up", "vanished", "ended".
    const QString &state() const { return m_state; }

signals:
    void stateChanged(const QString &state);

private:
    void setState(const QString &state);
    void handleInvite(const SignalMessage &invite);
    void accept();
    void handleOffer(const QString &senderId, const RTCSessionDescription &offer);
    void handleCandidate(const QString &senderId, const RTCIceCandidate &candidate);
    void handleEnd(const SignalMessage &message);
    void handleAccepted(const SignalMessage &message);
    void handleAnswer(const QString &senderId, const RTCSessionDescription &answer);
    // Media with its candidates going to the other party.
    void makeMedia();
    void watchConnection();
    void dropMedia();

    SignalingService &m_signalling;
    QString m_token;
    Script m_script;
    // The call: the invitation, or for a placed call the same fields with
    // the callee as sender.
    std::optional<SignalMessage> m_call;
    bool m_placed = false;
    std::unique_ptr<WebRtcTestPeer> m_media;
    QString m_state = QStringLiteral("idle");
};
