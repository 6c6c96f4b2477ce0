#pragma once

#include "core/services/call_sound_service.h"
#include "features/webrtc/webrtc_service.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

// The media engine as the call state drives it, with no media: it writes
// each step into `steps` ("startCall <session>", "createOffer", "endCall",
// "setRemoteDescription <type> <peer>", ...) and the test reports the
// connection states and errors a real engine would.
class RecordingCallEngine : public WebRTCService
{
    Q_OBJECT

public:
    using WebRTCService::WebRTCService;

    QStringList steps;
    // Local media exists (startCall makes it).
    bool media = false;
    // startCall waits for releaseMedia() before it makes the media.
    bool holdMedia = false;
    // endCall throws this text after it ended the call.
    std::optional<QString> endCallFailure;
    // acceptCall reports this error and makes no media, as a refused device would.
    std::optional<QString> acceptFailure;
    // rejectCall throws this text after it ended the call.
    std::optional<QString> rejectFailure;

    void releaseMedia() { emit mediaReleased(); }
    // What the engine reports when its peer connection changes: failed
    // comes with the error "Connection failed".
    void reportConnection(CallState state);

    QCoro::Task<CallSession> startCall(CallSession session) override;
    QCoro::Task<> acceptCall(CallSession session) override;
    QCoro::Task<> rejectCall(CallSession session) override;
    QCoro::Task<> abortOutgoingCall(QString sessionId) override;
    QCoro::Task<> ensureMediaStreams(CallType callType) override;
    QCoro::Task<RTCSessionDescription> createOffer() override;
    QCoro::Task<RTCSessionDescription> createAnswer() override;
    QCoro::Task<> setRemoteDescription(RTCSessionDescription description, QString peerId) override;
    QCoro::Task<> addIceCandidate(RTCIceCandidate candidate, QString peerId) override;
    QCoro::Task<> endCall() override;
    bool hasLocalMedia() const override { return media; }

    // Conferences, recorded as "createConference <conversation>", "joinConference
    // <room> <session>" and "leaveConference". Both starts make the session
    // (connected, the local user as caller) and report it, as the engine does
    // once its media is offered.
    QCoro::Task<RoomInfo> createConference(CallType callType, QString conversationId, QString token) override;
    QCoro::Task<> joinConference(QString roomId, QString token, CallType callType,
                                 std::optional<QString> conversationId,
                                 std::optional<QString> sessionId = std::nullopt) override;
    QCoro::Task<> leaveConference() override;
    // A start throws this text before it makes anything.
    std::optional<QString> conferenceFailure;
    // joinConference waits for releaseMedia() before it completes; with
    // reportJoinEarly its session is reported before the wait.
    bool holdJoin = false;
    bool reportJoinEarly = false;

signals:
    void mediaReleased();

private:
    // A connected conference session of the local user.
    CallSession conferenceSession(const QString &sessionId, const QString &roomId,
                                  const std::optional<QString> &conversationId, CallType callType, CallRole role) const;
};

// Call tones that only write what they do into `tones` ("ring", "ring
// stopped", "end"); the end tone starts `endToneDelay` after it is asked for.
struct RecordedCallTones
{
    QStringList tones;
    std::chrono::milliseconds endToneDelay{0};

    // A sound service over such players.
    std::unique_ptr<CallSoundService> makeService();
};
