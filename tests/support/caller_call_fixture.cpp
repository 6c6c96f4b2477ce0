/*
 * Assembles the caller's side of a call and drives it. start builds the layers from the bottom up:
 * server, signed-in client, facade over the engine, tones, and last the call state, which
 * makeProvider can replace later while the rest stays. placeCall, settle and decodedFromPeer work
 * on that call state and facade, so they need a successful start first.
 */
#include "caller_call_fixture.h"

#include "core/services/communication_service.h"
#include "fake_permission_service.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/signal_message.h"
#include "features/webrtc/signaling_service.h"
#include "features/webrtc/webrtc_service.h"
#include "run_task.h"
#include "webrtc_test_peer.h"

#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

CallerCallFixture::CallerCallFixture(QString callerToken, std::unique_ptr<WebRTCService> callEngine)
    : token(std::move(callerToken))
    , engine(std::move(callEngine))
{
}

std::unique_ptr<WebRTCService> CallerCallFixture::loopbackEngine(const QString &userId, const QString &userName,
                                                                 ApiService *api)
{
    auto permissions = std::make_shared<FakePermissionService>();
    permissions->statuses[Permission::microphone] = PermissionStatus::granted;
    permissions->statuses[Permission::camera] = PermissionStatus::granted;
    WebRTCService::Environment environment = testEngineEnvironment(permissions);
    // Without an API the environment keeps its own API setting and batch time.
    if (api) {
        environment.api = api;
        environment.timings.subscriptionBatch = std::chrono::milliseconds(100);
    }
    auto engine = std::make_unique<WebRTCService>(environment);
    IceServerConfig loopback;
    loopback.loopbackOnly = true;
    engine->configure(loopback, {}, userId, userName);
    return engine;
}

CallerCallFixture::~CallerCallFixture()
{
    // Users go before what they use: the call state points to the sounds, the facade and the
    // transport, and the facade points to the engine and the transport.
    calls.reset();
    sounds.reset();
    facade.reset();
    engine.reset();
    client.reset();
}

bool CallerCallFixture::start(CallTimings timings)
{
    if (!server.start()) return false;
    client = std::make_unique<CallClient>(kCaller, token);
    // The client's own signalling can stay deaf, because the tests hear signals through the
    // facade's signalling service.
    if (!client->signIn(server.server, CallClient::Hearing::nothing)) return false;
    facade = std::make_unique<CommunicationService>(
        CommunicationService::Dependencies{.transport = &client->transport(), .engine = engine.get()});
    sounds = tones.makeService();
    return makeProvider(timings);
}

bool CallerCallFixture::makeProvider(CallTimings timings, ScreenSaverInhibitor *keepAwake)
{
    // The old call state is destroyed before its successor is made, so the two never work on the
    // same facade at once.
    calls.reset();
    windowRaises = 0;
    calls = std::make_unique<CallStateProvider>(
        CallStateProviderServices{.communication = facade.get(),
                                  .transport = &client->transport(),
                                  .showMainWindow = [this] { ++windowRaises; },
                                  .sounds = sounds.get(),
                                  .keepAwake = keepAwake,
                                  .deviceId = [this] { return client->device().getDeviceId(); },
                                  .timings = timings});
    stream.clear();
    // Connected before initialize runs, so that a session emitted during it is recorded too.
    QObject::connect(calls.get(), &CallStateProvider::sessionStream, calls.get(),
                     [this](const std::optional<CallSession> &session) { stream.append(session); });
    runTask(calls->initialize(token, u"/avatars/u1001.png"_s, kCaller, u"Li Lei"_s));
    return calls->isInitialized();
}

CallSession CallerCallFixture::placeCall(CallType callType)
{
    const std::optional<CallSession> begun =
        calls->beginOutgoingCall(callType, std::nullopt, kCallee, u"Han Meimei"_s, kConversation);
    // A default-constructed session tells the test that no call was begun.
    if (!begun) return {};
    runTask(calls->startCall(kConversation, *begun));
    // This is the session as it was begun; changes made while startCall ran are found in the
    // recorded stream instead.
    return *begun;
}

// Sends a uniquely numbered marker behind the frames already written and waits for it; as a socket
// delivers in order, its arrival means the earlier ones came before it. The third call waits for
// marker-3, so a late marker-2 from a call that timed out cannot end the wait.
bool CallerCallFixture::settle()
{
    // A conferenceJoin is heard by the signalling and ignored by the one-to-one state.
    const QString marker = u"marker-%1"_s.arg(++m_markers);
    bool seen = false;
    SignalingService &signalling = facade->signalingService();
    // The call state's own handler keeps hearing every other conferenceJoin.
    const SignalingService::MessageCallback heard = signalling.onParticipantJoinedConference;
    // The marker is swallowed here, while other messages go on to the previous handler if there is
    // one.
    signalling.onParticipantJoinedConference = [&seen, marker, heard](const SignalMessage &message) {
        if (message.sessionId == marker)
            seen = true;
        else if (heard)
            heard(message);
    };
    const QJsonObject data{{u"senderId"_s, kCallee}, {u"targetId"_s, kCaller}, {u"sessionId"_s, marker}};
    // When the frame went to no socket there is nothing to wait for, and the result is false at
    // once.
    const bool sent =
        server.endpoint.sendFrameToUser(kCaller, QJsonObject{{u"type"_s, u"conferenceJoin"_s}, {u"data"_s, data}}) > 0;
    const bool arrived = sent && QTest::qWaitFor([&seen] { return seen; }, 5000);
    // Restored after a timeout as well, since the temporary handler refers to the local variable
    // seen, which ends with this call.
    signalling.onParticipantJoinedConference = heard;
    return arrived;
}

qint64 CallerCallFixture::decodedFromPeer(MediaStreamTrack::Kind kind) const
{
    // Tracks may arrive in streams of their own.
    qint64 decoded = 0;
    // The counts are compared, not added: two audio tracks that decoded 10 and 25 buffers give 25.
    // Without a matching track the result is 0.
    for (const auto &stream : calls->remoteStreams())
        if (stream)
            for (const auto &track : stream->tracks())
                if (track->kind() == kind) decoded = std::max(decoded, track->decodedCount());
    return decoded;
}
