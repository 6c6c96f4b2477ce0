#pragma once

#include "call_relay_fixture.h"
#include "features/webrtc/call_state_provider.h"
#include "features/webrtc/call_timings.h"
#include "features/webrtc/media_stream_track.h"
#include "log_capture.h"
#include "recording_call_engine.h"

#include <QList>

#include <memory>
#include <optional>

class ApiService;
class CommunicationService;
class ScreenSaverInhibitor;
class WebRTCService;

// The caller's side of one-to-one call tests: the fake server's relay on
// 127.0.0.1, the caller u1001 signed in (its socket not yet open), the
// communication facade over the given media engine, recorded call tones,
// and the call state over them, initialised for the caller.
class CallerCallFixture
{
public:
    static inline const QString kCaller = QStringLiteral("u1001");
    static inline const QString kCallee = QStringLiteral("u2002");
    static inline const QString kConversation = QStringLiteral("sc_u1001_u2002");

    CallerCallFixture(QString token, std::unique_ptr<WebRTCService> engine);
    // A real media engine for the caller (or the user given): test sources,
    // microphone and camera granted, ICE on 127.0.0.1 only; conferences go
    // to the host of `api` when one is given, with subscriptions batched
    // over 100 ms.
    static std::unique_ptr<WebRTCService> loopbackEngine(const QString &userId = kCaller,
                                                         const QString &userName = QStringLiteral("Li Lei"),
                                                         ApiService *api = nullptr);
    ~CallerCallFixture();
    CallerCallFixture(const CallerCallFixture &) = delete;
    CallerCallFixture &operator=(const CallerCallFixture &) = delete;

    // Starts the server, signs the caller in and makes the facade and the
    // call state (with `timings`); false when any of it fails.
    bool start(CallTimings timings = {});
    // Makes the call state afresh, keeping the screen awake through
    // `keepAwake`, and initialises it; sessionStream is recorded in `stream`.
    bool makeProvider(CallTimings timings, ScreenSaverInhibitor *keepAwake = nullptr);
    // beginOutgoingCall and startCall to the callee; the begun session.
    CallSession placeCall(CallType callType = CallType::video);
    // Waits until the caller's signalling has handled everything the server
    // wrote to it so far (a marker the one-to-one call state ignores comes back).
    bool settle();
    // The most frames (or audio buffers) of `kind` any remote track of the call has decoded.
    qint64 decodedFromPeer(MediaStreamTrack::Kind kind) const;

    const QString token;
    LogCapture log;
    CallRelayServer server;
    std::unique_ptr<CallClient> client;
    std::unique_ptr<WebRTCService> engine;
    std::unique_ptr<CommunicationService> facade;
    RecordedCallTones tones;
    std::unique_ptr<CallSoundService> sounds;
    std::unique_ptr<CallStateProvider> calls;
    QList<std::optional<CallSession>> stream;
    int windowRaises = 0;

private:
    int m_markers = 0;
};
