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
// and a test tone, and decodes what the caller sends. Its signals travel
// through `signalling`, which must hear the user's socket.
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
    };

    ScriptedCallPeer(SignalingService &signalling, QString token, Script script, QObject *parent = nullptr);
    ~ScriptedCallPeer() override;

    // What the caller's media gave so far (none before the call).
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
    void watchConnection();
    void dropMedia();

    SignalingService &m_signalling;
    QString m_token;
    Script m_script;
    std::optional<SignalMessage> m_call;
    std::unique_ptr<WebRtcTestPeer> m_media;
    QString m_state = QStringLiteral("idle");
};
