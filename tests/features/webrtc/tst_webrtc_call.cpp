#include "fake_permission_service.h"
#include "features/webrtc/call_pipeline.h"
#include "features/webrtc/data_channel.h"
#include "features/webrtc/data_channel_manager.h"
#include "features/webrtc/media_stream.h"
#include "features/webrtc/media_stream_manager.h"
#include "features/webrtc/media_stream_track.h"
#include "features/webrtc/webrtc_service.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"
#include "webrtc_test_peer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <memory>

using namespace Qt::StringLiterals;

// One-to-one calls between media engines over loopback, in a private network
// namespace, with the test passing offers, answers and candidates the way
// the call state machine does: two engines calling each other, and an engine
// answering a peer on plain webrtcbin that opens the "control" channel.
class TestWebRtcCall : public QObject
{
    Q_OBJECT

public:
    // What one side of a call heard from its engine.
    struct Side
    {
        std::unique_ptr<WebRTCService> engine;
        QList<CallState> states;
        QList<WebRTCError> errors;
        QList<std::shared_ptr<MediaStreamTrack>> remoteTracks;

        bool decodes(MediaStreamTrack::Kind kind) const
        {
            for (const auto &track : remoteTracks)
                if (track->kind() == kind && track->decodedCount() > 5) return true;
            return false;
        }
    };

private slots:
    void init();
    void cleanup();

    void enginesCallEachOther_data();
    void enginesCallEachOther();
    void everyCallsCaptureIsFreedWithTheCall();
    void togglesReachThePeerOverControl();
    void vanishedPeerFails();
    void engineDeletedAsItsCallEnds_data();
    void engineDeletedAsItsCallEnds();

private:
    void makeSide(Side &side, const QString &userId);
    // The caller calls the callee; returns once both are in the call.
    void callEachOther(CallType callType);

    Side m_caller;
    Side m_callee;
    std::unique_ptr<WebRtcTestPeer> m_peer;
};

Q_DECLARE_METATYPE(CallType)

namespace {
constexpr int kCallTimeoutMs = 30'000;

// The process's threads that a connection started: webrtcbin's own, its ICE
// agent's, and the threads they made (a thread takes its maker's name).
QStringList webRtcCallConnectionThreads()
{
    QStringList names;
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + u"/comm"_s));
        if (!comm.open(QIODevice::ReadOnly)) continue;
        const QString name = QString::fromUtf8(comm.readAll()).trimmed();
        if (name.startsWith(u"webrtcbin"_s)) names.append(name);
    }
    names.sort();
    return names;
}

// Whether the engine holds a data channel and none of its channels is open
// any more: the peer's close has reached this side.
bool webRtcCallChannelsClosed(const WebRTCService &engine)
{
    const QList<DataChannel *> channels = engine.findChildren<DataChannel *>();
    return !channels.isEmpty() && std::ranges::none_of(channels, [](const DataChannel *channel) {
        return channel->state() == DataChannel::State::open;
    });
}

// Counts the GStreamer elements (any GObject) given to it that were freed:
// GObject's weak references, looked up in the process, which links GStreamer
// through the test peer (its headers stay out of the tests). The count stays
// for the process's life, so that an element freed after a failed test
// harms nothing.
class WebRtcCallFreedElements
{
public:
    void watch(void *element)
    {
        using WeakRef = void (*)(void *, void (*)(void *, void *), void *);
        static const auto weakRef = reinterpret_cast<WeakRef>(dlsym(RTLD_DEFAULT, "g_object_weak_ref"));
        QVERIFY(weakRef && element);
        weakRef(element, &WebRtcCallFreedElements::freedOne, m_freed);
        ++m_watched;
    }
    int watched() const { return m_watched; }
    int freed() const { return *m_freed; }

private:
    static void freedOne(void *counter, void *) { ++*static_cast<std::atomic<int> *>(counter); }

    int m_watched = 0;
    std::atomic<int> *const m_freed = new std::atomic<int>(0);
};
} // namespace

void TestWebRtcCall::makeSide(Side &side, const QString &userId)
{
    auto permissions = std::make_shared<FakePermissionService>();
    permissions->statuses[Permission::microphone] = PermissionStatus::granted;
    permissions->statuses[Permission::camera] = PermissionStatus::granted;
    side.engine = std::make_unique<WebRTCService>(testEngineEnvironment(permissions));
    IceServerConfig loopback;
    loopback.loopbackOnly = true;
    side.engine->configure(loopback, {}, userId, u"User "_s + userId);
    side.engine->onCallStateChange = [&side](CallState state) { side.states.append(state); };
    side.engine->onError = [&side](const WebRTCError &error) { side.errors.append(error); };
    side.engine->onRemoteTrack = [&side](const QString &, std::shared_ptr<MediaStreamTrack> track,
                                         std::shared_ptr<MediaStream>) { side.remoteTracks.append(track); };
}

void TestWebRtcCall::init()
{
    m_caller = {};
    m_callee = {};
    makeSide(m_caller, u"u1"_s);
    makeSide(m_callee, u"u2"_s);
    // Candidates travel as signals: to the other side, under the sender's id.
    m_caller.engine->onIceCandidate = [this](const QString &, const RTCIceCandidate &candidate) {
        auto adding = m_callee.engine->addIceCandidate(candidate, u"u1"_s);
        Q_UNUSED(adding);
    };
    m_callee.engine->onIceCandidate = [this](const QString &peerId, const RTCIceCandidate &candidate) {
        QCOMPARE(peerId, u"u1"_s);
        auto adding = m_caller.engine->addIceCandidate(candidate, u"u2"_s);
        Q_UNUSED(adding);
    };
}

void TestWebRtcCall::cleanup()
{
    for (Side *side : {&m_caller, &m_callee}) {
        if (!side->engine) continue; // the test let it go
        if (side->engine->currentSession()) runTask(side->engine->endCall());
        runTask(side->engine->released());
        side->remoteTracks.clear();
        side->engine.reset();
    }
    m_peer.reset();
}

void TestWebRtcCall::enginesCallEachOther_data()
{
    QTest::addColumn<CallType>("callType");
    QTest::newRow("voice") << CallType::voice;
    QTest::newRow("video") << CallType::video;
}

void TestWebRtcCall::callEachOther(CallType callType)
{
    WebRTCService &caller = *m_caller.engine;
    WebRTCService &callee = *m_callee.engine;

    const CallSession outgoing = caller.createOutgoingCallSession(callType, {}, u"u2"_s, u"User u2"_s, u"c9"_s);
    runTask(caller.startCall(outgoing));
    // The invitation reaches the callee, who accepts: local media and a
    // connection to the caller that carries it, before any offer.
    CallSession ringing = outgoing;
    ringing.role = CallRole::callee;
    runTask(callee.acceptCall(ringing));
    QVERIFY(callee.hasLocalMedia());
    // On the acceptance the caller offers; the callee answers.
    runTask(caller.ensureMediaStreams(callType));
    const RTCSessionDescription offer = runTask(caller.createOffer());
    runTask(callee.setRemoteDescription(offer, u"u1"_s));
    const RTCSessionDescription answer = runTask(callee.createAnswer());
    // Both sides send what they have: an answer that only receives would be a fault.
    const int sendLines = int(answer.sdp.value_or(QString()).count(u"a=sendrecv"_s));
    QCOMPARE(sendLines, callType == CallType::video ? 2 : 1);
    runTask(caller.setRemoteDescription(answer, u"u2"_s));

    QTRY_VERIFY_WITH_TIMEOUT(caller.isInCall() && callee.isInCall(), kCallTimeoutMs);
}

void TestWebRtcCall::enginesCallEachOther()
{
    QFETCH(CallType, callType);
    callEachOther(callType);
    if (QTest::currentTestFailed()) return;
    WebRTCService &caller = *m_caller.engine;
    WebRTCService &callee = *m_callee.engine;
    QCOMPARE(m_caller.states.first(), CallState::connected);
    QCOMPARE(m_callee.states.first(), CallState::connected);
    QVERIFY(caller.currentSession()->connectedAt && callee.currentSession()->connectedAt);
    for (Side *side : {&m_caller, &m_callee}) {
        QTRY_VERIFY_WITH_TIMEOUT(side->decodes(MediaStreamTrack::Kind::audio), kCallTimeoutMs);
        if (callType == CallType::video)
            QTRY_VERIFY_WITH_TIMEOUT(side->decodes(MediaStreamTrack::Kind::video), kCallTimeoutMs);
        else
            QVERIFY(!side->decodes(MediaStreamTrack::Kind::video));
    }
    QVERIFY(m_caller.errors.isEmpty() && m_callee.errors.isEmpty());
    // The call's media, watched till they are freed: what decoded the remote
    // tracks, and the local capture.
    WebRtcCallFreedElements remote;
    WebRtcCallFreedElements local;
    for (Side *side : {&m_caller, &m_callee}) {
        for (const auto &track : std::as_const(side->remoteTracks))
            remote.watch(track->bin());
        const MediaStreamManager *media = side->engine->mediaStreamManager();
        for (const auto &stream : {media->localAudioStream(), media->localVideoStream()})
            for (const auto &track : stream ? stream->tracks() : QList<std::shared_ptr<MediaStreamTrack>>())
                local.watch(track->bin());
    }
    const int tracksPerSide = callType == CallType::video ? 2 : 1;
    QCOMPARE(remote.watched(), 2 * tracksPerSide);
    QCOMPARE(local.watched(), 2 * tracksPerSide);

    // Hanging up lets everything go: nothing of the call stays in either pipeline.
    for (Side *side : {&m_caller, &m_callee}) {
        runTask(side->engine->endCall());
        QCOMPARE(side->states.last(), CallState::ended);
        QVERIFY(!side->engine->isInCall() && !side->engine->hasLocalMedia());
        runTask(side->engine->released());
        QTRY_COMPARE(side->engine->pipeline()->elementCount(), 0);
        side->remoteTracks.clear();
    }
    // Nor does anything else hold the remote media (a message kept from the
    // pipeline's bus would hold its element, and the element its whole bin),
    // nor, once the engines are gone, anything of the call at all.
    QTRY_COMPARE(remote.freed(), remote.watched());
    for (Side *side : {&m_caller, &m_callee}) {
        runTask(side->engine->released());
        side->engine.reset();
    }
    QTRY_COMPARE(local.freed(), local.watched());
    // Nor any thread of the connections (streaming threads went with the elements).
    QTRY_COMPARE_WITH_TIMEOUT(webRtcCallConnectionThreads(), QStringList(), 5000);
}

// Call after call between the same engines, each call's capture (the local
// tracks' bins) is freed once it has ended, while the engines live on. A
// capture stopped while its connection let go of it could leave the
// pipeline holding a note of the unlinking, and with it the whole capture
// bin, for the engine's life.
void TestWebRtcCall::everyCallsCaptureIsFreedWithTheCall()
{
    WebRTCService &caller = *m_caller.engine;
    WebRTCService &callee = *m_callee.engine;
    constexpr int kCalls = 6;
    for (int call = 0; call < kCalls; ++call) {
        const CallSession outgoing =
            caller.createOutgoingCallSession(CallType::video, {}, u"u2"_s, u"User u2"_s, u"c%1"_s.arg(call));
        runTask(caller.startCall(outgoing));
        CallSession ringing = outgoing;
        ringing.role = CallRole::callee;
        runTask(callee.acceptCall(ringing));
        runTask(caller.ensureMediaStreams(CallType::video));
        runTask(callee.setRemoteDescription(runTask(caller.createOffer()), u"u1"_s));
        runTask(caller.setRemoteDescription(runTask(callee.createAnswer()), u"u2"_s));
        for (Side *side : {&m_caller, &m_callee})
            QTRY_VERIFY_WITH_TIMEOUT(side->decodes(MediaStreamTrack::Kind::video), kCallTimeoutMs);

        WebRtcCallFreedElements local;
        for (Side *side : {&m_caller, &m_callee}) {
            const MediaStreamManager *media = side->engine->mediaStreamManager();
            for (const auto &stream : {media->localAudioStream(), media->localVideoStream()})
                for (const auto &track : stream ? stream->tracks() : QList<std::shared_ptr<MediaStreamTrack>>())
                    local.watch(track->bin());
        }
        QCOMPARE(local.watched(), 4);
        for (Side *side : {&m_caller, &m_callee}) {
            runTask(side->engine->endCall());
            runTask(side->engine->released());
            QTRY_COMPARE(side->engine->pipeline()->elementCount(), 0);
            side->remoteTracks.clear();
        }
        QVERIFY2(QTest::qWaitFor([&local] { return local.freed() == local.watched(); }, 5000),
                 qPrintable(u"call %1: %2 of %3 capture bins freed"_s.arg(call + 1).arg(local.freed()).arg(
                     local.watched())));
    }
    QVERIFY(m_caller.errors.isEmpty() && m_callee.errors.isEmpty());
}

void TestWebRtcCall::togglesReachThePeerOverControl()
{
    m_peer = std::make_unique<WebRtcTestPeer>();
    QVERIFY(answerTestPeerCall(*m_callee.engine, *m_peer, kCallTimeoutMs));
    WebRTCService &engine = *m_callee.engine;
    // The callee's answer carries its microphone.
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->decodedAudioBuffers() > 5, kCallTimeoutMs);
    engine.toggleMute();
    engine.toggleMute();
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->receivedTexts().size(), 2, kCallTimeoutMs);
    const auto typeOf = [](const QString &text) {
        return QJsonDocument::fromJson(text.toUtf8()).object().value(u"type"_s).toString();
    };
    QCOMPARE(typeOf(m_peer->receivedTexts()[0]), u"muteAudio"_s);
    QCOMPARE(typeOf(m_peer->receivedTexts()[1]), u"unmuteAudio"_s);
    QCOMPARE(engine.currentSession()->isMuted, false);

    // What the peer reports about itself.
    m_peer->sendText(uR"({"type":"mediaState","isMuted":true})"_s);
    QTRY_COMPARE_WITH_TIMEOUT(engine.participants().size(), 1, kCallTimeoutMs);
    QCOMPARE(engine.participants().first().id, u"u1"_s);
    QVERIFY(engine.participants().first().isMuted);

    // A closed channel: the send fails with a warning, the flag stays.
    m_peer->closeDataChannel();
    LogCapture log;
    QTRY_VERIFY_WITH_TIMEOUT(!m_peer->isDataChannelOpen(), kCallTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(webRtcCallChannelsClosed(engine), kCallTimeoutMs);
    engine.toggleMute();
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(u"[WebRTCService] Failed to send mute state via data channel: "_s),
                             kCallTimeoutMs);
    QVERIFY(engine.currentSession()->isMuted);
    QCOMPARE(m_peer->receivedTexts().size(), 2);
}

void TestWebRtcCall::vanishedPeerFails()
{
    m_peer = std::make_unique<WebRtcTestPeer>();
    QVERIFY(answerTestPeerCall(*m_callee.engine, *m_peer, kCallTimeoutMs));
    // The peer's pipeline stops without a word: no hang-up, no close. How
    // long the engine takes to notice is measured by bench_vanished_peer.
    m_peer.reset();
    QTRY_VERIFY_WITH_TIMEOUT(m_callee.states.contains(CallState::failed), 120'000);
    QCOMPARE(m_callee.engine->currentSession()->state, CallState::failed);
    QTRY_VERIFY(!m_callee.errors.isEmpty());
    QCOMPARE(m_callee.errors.last().type(), WebRTCErrorType::connectionFailed);
    QCOMPARE(m_callee.errors.last().errorMessage(), u"Connection failed"_s);
}

void TestWebRtcCall::engineDeletedAsItsCallEnds_data()
{
    QTest::addColumn<bool>("peerVanishes");
    // Both engines hang up and are deleted at once, while the call's
    // elements leave their pipelines on workers.
    QTest::newRow("hung up") << false;
    // The peer's pipeline stops without a word and the engine is deleted
    // in the call, as when the program ends: its end closes the connection.
    QTest::newRow("peer vanished") << true;
}

// An engine deleted while its last call's teardown still runs (the program
// ending right after a call) stops its pipeline only once the call's
// elements are out and stopped: stopped under them, a streaming thread of
// the speaker or of a connection ran on into freed elements and the process
// crashed. The teardown is a race with the deletion, hence call after call.
void TestWebRtcCall::engineDeletedAsItsCallEnds()
{
    QFETCH(bool, peerVanishes);
    constexpr int kCalls = 6;
    for (int call = 0; call < kCalls; ++call) {
        if (call > 0) {
            cleanup();
            init();
        }
        if (peerVanishes) {
            m_peer = std::make_unique<WebRtcTestPeer>();
            QVERIFY(answerTestPeerCall(*m_callee.engine, *m_peer, kCallTimeoutMs));
            QTRY_VERIFY_WITH_TIMEOUT(m_callee.decodes(MediaStreamTrack::Kind::audio), kCallTimeoutMs);
            m_peer.reset();
            m_callee.engine.reset();
            continue;
        }
        callEachOther(CallType::video);
        if (QTest::currentTestFailed()) return;
        for (Side *side : {&m_caller, &m_callee})
            QTRY_VERIFY_WITH_TIMEOUT(side->decodes(MediaStreamTrack::Kind::audio), kCallTimeoutMs);
        for (Side *side : {&m_caller, &m_callee}) {
            runTask(side->engine->endCall());
            side->remoteTracks.clear();
            side->engine.reset();
        }
    }
    // Nothing of the calls is left running once the engines are gone.
    QTRY_COMPARE_WITH_TIMEOUT(webRtcCallConnectionThreads(), QStringList(), 10'000);
}

BREVANT_TEST_GUILESS_MAIN(TestWebRtcCall)
#include "tst_webrtc_call.moc"
