/*
 * Runs the engine through whole conference calls and checks both what its callbacks report and
 * which frames reach the endpoint. For each test, init() builds a new endpoint and a configured
 * engine; create() or joinConference() starts the call, sendToClient() plays the forwarding unit,
 * and sent() condenses the recorded frames into comparable lines. Callbacks append to member
 * lists, so their order can be checked too. Frames, timers and error reports arrive through the
 * event loop, so a test waits for a visible effect first and then checks that nothing else
 * happened. The engine points into the conference session and has to be released before that
 * session is destroyed.
 */
#include "conference_session.h"
#include "fake_permission_service.h"
#include "features/webrtc/conference_permission_manager.h"
#include "features/webrtc/peer_connection_manager.h"
#include "features/webrtc/sfu_signaling_service.h"
#include "features/webrtc/webrtc_service.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"
#include "webrtc_test_peer.h"

#include <QJsonArray>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace Qt::StringLiterals;

// The media engine in a conference, against the fake server's conference
// endpoint driven by hand: the start with its confirmation, the exchange of
// descriptions with the forwarding unit one at a time, the member list, the
// subscriptions to remote tracks with their batching and audit, and leaving.
// Local media comes from test sources; the one connection goes over
// loopback, in a private network namespace.
class TestWebRtcConference : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // QTest does not run a slot ending in _data as a test: it fills the table, and the slot
    // without the suffix then runs once per row, with init() and cleanup() around each run.
    void createConferenceRoomAndSession_data();
    void createConferenceRoomAndSession();
    void joinConferenceSendsJoinUnderTheGivenSession();
    void failedStartUndoesEverything_data();
    void failedStartUndoesEverything();
    void errorAfterTheStartIsOnlyLogged();
    void startEndedWhileWaitingStopsQuietly();
    void unitOffersWaitForTheAnswerInArrivalOrder();
    void failedAnswerDropsQueuedOffers();
    void firstPeerList_data();
    void firstPeerList();
    void batchingUntilQuietThenOneByOne();
    void removedTrackLeavesThePendingBatch();
    void auditSyncsAndAsksAgainForMarkedTracks();
    void membersJoinAndLeave();
    void leaveConferenceTellsTheUnitAndEndsTheSession();

private:
    // How the handler in init() reacts to conferenceCreate and conferenceJoin: confirm sends the
    // matching success frame, withhold sends nothing so that the engine's timeout runs out, and
    // refuse sends an error frame.
    enum class Confirmation { confirm, withhold, refuse };
    void makeEngine(CallTimings timings);
    // The id is taken by value because the coroutine suspends: its frame then owns a copy, where a
    // reference to a caller's temporary would dangle.
    QCoro::Task<RoomInfo> create(QString conversationId = u"g1"_s);
    void sendToClient(const QString &type, const QString &senderId, const QJsonValue &payload = {});
    // The frames of the given types the client sent, as "type payload-summary".
    QStringList sent(const QStringList &types) const;
    static CallTimings shortTimings();
    // A valid description without media lines.
    inline static const QString kEmptySdp = QString::fromLatin1(FakeConferenceEndpoint::kDefaultAnswerSdp);
    // Both forms of a request for tracks, a single id or a list. Passing them to sent() together
    // keeps the order between single and batched requests visible.
    inline static const QStringList kSubscriptionFrames{u"trackSubscribe"_s, u"trackSubscribeBatch"_s};

    // Declared before the engine, and so destroyed after it if cleanup() did not already see to
    // that: the engine's environment holds a plain pointer to the api inside.
    std::unique_ptr<ConferenceSession> m_conference;
    std::shared_ptr<FakePermissionService> m_permissions;
    std::unique_ptr<WebRTCService> m_engine;
    // Read when the client's frame arrives, not when the handler is connected, so a test may
    // change it up to the moment it starts a call.
    Confirmation m_confirmation = Confirmation::confirm;
    QList<WebRTCError> m_errors;
    QList<CallState> m_states;
    QList<CallSession> m_sessions;
    QStringList m_members; // "joined <id>:<name>:<host>", "left <id>"
};

namespace {
const QString kWebRtcConferenceUser = u"u1"_s;
const QString kWebRtcConferenceToken = u"token-conference"_s;
} // namespace

CallTimings TestWebRtcConference::shortTimings()
{
    CallTimings timings;
    // The expected messages in failedStartUndoesEverything_data() spell out "300 ms", so the two
    // have to change together.
    timings.conferenceConfirmTimeout = std::chrono::milliseconds(300);
    // Long enough for a test's frames sent back to back to land in one batch on a busy machine.
    timings.subscriptionBatch = std::chrono::milliseconds(400);
    // No audit unless a test asks for one.
    timings.subscriptionAudit = std::chrono::hours(1);
    return timings;
}

void TestWebRtcConference::init()
{
    m_conference = std::make_unique<ConferenceSession>();
    QVERIFY(m_conference->start(kWebRtcConferenceUser, kWebRtcConferenceToken));
    // Tests need the client's offer to stay unanswered until they answer it themselves, for
    // example to see the unit's offers queue up behind it.
    m_conference->endpoint.setScripted(false);
    m_confirmation = Confirmation::confirm;
    // The connection belongs to the endpoint, which cleanup() destroys, so handlers do not pile up
    // from one init() to the next. Other frame types pass through untouched and are left to the
    // tests.
    connect(&m_conference->endpoint, &FakeConferenceEndpoint::frameReceived, this,
            [this](const FakeConferenceFrame &frame) {
                const QString type = frame.type();
                if (type != u"conferenceCreate"_s && type != u"conferenceJoin"_s) return;
                // The confirmation repeats the room id of the request, so it fits whichever room
                // the engine chose, including one made from a random UUID.
                const QString room = frame.json().value(u"roomId"_s).toString();
                // Confirmation::withhold matches neither branch, so no reply is sent. A reply goes
                // to the connection the request came from.
                if (m_confirmation == Confirmation::confirm)
                    m_conference->endpoint.sendFrame(
                        frame.connectionId,
                        FakeConferenceEndpoint::frame(type == u"conferenceCreate"_s ? u"conferenceCreated"_s
                                                                                  : u"conferenceJoined"_s,
                                                      u"sfu"_s, QJsonObject{{u"roomId"_s, room}}));
                else if (m_confirmation == Confirmation::refuse)
                    m_conference->endpoint.sendFrame(
                        frame.connectionId,
                        FakeConferenceEndpoint::frame(u"error"_s, u"sfu"_s, QJsonObject{{u"message"_s, u"房间已满"_s}}));
            });
    m_permissions = std::make_shared<FakePermissionService>();
    m_permissions->statuses[Permission::microphone] = PermissionStatus::granted;
    m_permissions->statuses[Permission::camera] = PermissionStatus::granted;
    // QTest uses one object for all tests and rows, so lists left filled would carry events over
    // from the previous run.
    m_errors.clear();
    m_states.clear();
    m_sessions.clear();
    m_members.clear();
    makeEngine(shortTimings());
}

// Creates an engine with the given timings, connects its callbacks to the lists and configures it.
// init() calls it with the short timings; a test that needs others calls it again before it starts
// a call, since a running call would not survive the replacement.
void TestWebRtcConference::makeEngine(CallTimings timings)
{
    // On a second call the old engine is reset and its release awaited before the assignment below
    // destroys it, in the same order as in cleanup().
    if (m_engine) {
        runTask(m_engine->resetConfig());
        runTask(m_engine->released());
    }
    WebRTCService::Environment environment = testEngineEnvironment(m_permissions);
    environment.timings = timings;
    // A plain pointer: m_conference has to outlive this engine.
    environment.api = &m_conference->session.api;
    m_engine = std::make_unique<WebRTCService>(environment);
    m_engine->onError = [this](const WebRTCError &error) { m_errors.append(error); };
    m_engine->onCallStateChange = [this](CallState state) { m_states.append(state); };
    m_engine->onSessionUpdate = [this](const CallSession &session) { m_sessions.append(session); };
    // A member becomes one string, for example "joined u2:Bob:member", so one comparison covers
    // identity, name, role and order.
    m_engine->onParticipantJoined = [this](const Participant &p) {
        m_members.append(u"joined %1:%2:%3"_s.arg(p.id, p.name, p.isHost ? u"host"_s : u"member"_s));
    };
    m_engine->onParticipantLeft = [this](const Participant &p) { m_members.append(u"left "_s + p.id); };
    IceServerConfig loopback;
    loopback.loopbackOnly = true;
    // The user id has to be the one given to m_conference->start(), because sendToClient() looks
    // up the client's connection by it.
    m_engine->configure(loopback, {}, kWebRtcConferenceUser, u"Alice"_s);
}

void TestWebRtcConference::cleanup()
{
    // A disposed engine gets no reset, but its release is awaited in either case. The engine then
    // goes before the conference whose api it points to.
    if (!m_engine->isDisposed()) runTask(m_engine->resetConfig());
    runTask(m_engine->released());
    m_engine.reset();
    m_conference.reset();
}

// Starts a voice conference as host. With the default id "g1" the room becomes "conf_g1". The task
// completes after the unit's confirmation, and a failed start comes out of it as an exception.
QCoro::Task<RoomInfo> TestWebRtcConference::create(QString conversationId)
{
    co_return co_await m_engine->createConference(CallType::voice, conversationId, kWebRtcConferenceToken);
}

// Sends one frame to the client as if from senderId. The client must already be connected, so a
// start has to come first. A failed check in here returns only from this helper: the test is
// marked as failed but its next lines still run.
void TestWebRtcConference::sendToClient(const QString &type, const QString &senderId, const QJsonValue &payload)
{
    const int connection = m_conference->connectionOf(kWebRtcConferenceUser);
    QVERIFY(connection != 0);
    QCOMPARE(m_conference->endpoint.sendFrame(connection, FakeConferenceEndpoint::frame(type, senderId, payload)), 1);
}

// Condenses recorded frames in order of arrival, for example to "trackSubscribe a2" or
// "trackSubscribeBatch [a2,v2]". A frame with neither key, such as peerSync, yields its bare type.
QStringList TestWebRtcConference::sent(const QStringList &types) const
{
    QStringList lines;
    for (const FakeConferenceFrame &frame : m_conference->endpoint.frames()) {
        if (!types.contains(frame.type())) continue;
        const QJsonObject payload = frame.json().value(u"payload"_s).toObject();
        QString line = frame.type();
        if (payload.contains(u"trackId"_s)) line += u' ' + payload.value(u"trackId"_s).toString();
        if (payload.contains(u"trackIds"_s)) {
            QStringList ids;
            for (const QJsonValue &id : payload.value(u"trackIds"_s).toArray())
                ids.append(id.toString());
            line += u" ["_s + ids.join(u',') + u']';
        }
        lines.append(line);
    }
    return lines;
}

namespace {
// A member as the unit describes it, never a host. An empty name is allowed: the engine then shows
// the id, so "u3" without a name is reported as "joined u3:u3:member".
QJsonObject conferenceMember(const QString &id, const QStringList &tracks, const QString &name = {})
{
    return {{u"id"_s, id},
            {u"name"_s, name},
            {u"avatar"_s, QString()},
            {u"isHost"_s, false},
            {u"tracks"_s, QJsonArray::fromStringList(tracks)}};
}

// The payload of trackAvailable. The owner decides the outcome: the engine asks for tracks of
// others and not for those of its own user.
QJsonObject conferenceTrack(const QString &trackId, const QString &owner, const QString &kind = u"audio"_s)
{
    return {{u"trackId"_s, trackId}, {u"kind"_s, kind}, {u"ownerId"_s, owner}};
}

} // namespace


void TestWebRtcConference::createConferenceRoomAndSession_data()
{
    QTest::addColumn<QString>("conversationId");
    QTest::newRow("room after the conversation") << u"g1"_s;
    QTest::newRow("no conversation: a fresh UUID") << QString();
}

void TestWebRtcConference::createConferenceRoomAndSession()
{
    QFETCH(QString, conversationId);
    const RoomInfo room = runTask(create(conversationId));
    if (conversationId.isEmpty()) {
        // "conf_" has five characters, so mid(5) leaves the UUID alone. QUuid::Random is version
        // 4; a string that is no UUID would parse to a null id and fail the comparison.
        QVERIFY(room.roomId.startsWith(u"conf_"_s));
        QCOMPARE(QUuid::fromString(room.roomId.mid(5)).version(), QUuid::Random);
    } else {
        QCOMPARE(room.roomId, u"conf_g1"_s);
    }
    QCOMPARE(room.name, u"群组通话"_s);
    QCOMPARE(room.hostId, kWebRtcConferenceUser);
    QCOMPARE(room.maxParticipants, 9);
    QCOMPARE(m_engine->currentRoom(), room);
    QCOMPARE(m_engine->sfuRoomId(), room.roomId);

    const CallSession session = m_engine->currentSession().value();
    QCOMPARE(session.roomId, room.roomId);
    QCOMPARE(session.role, CallRole::host);
    QCOMPARE(session.state, CallState::connected);
    QVERIFY(session.isConference && session.connectedAt && session.isSpeakerOn);
    QCOMPARE(session.callerId, kWebRtcConferenceUser);
    QCOMPARE(session.callerName, u"Alice"_s);
    // A successful start reports the session exactly once; a failed one does not report it, as
    // failedStartUndoesEverything() checks.
    QCOMPARE(m_sessions.size(), 1);
    QVERIFY(m_engine->isSubscriptionAuditRunning());
    QVERIFY(m_engine->permissionManager()->hasStreams());

    // conferenceCreate under the session, then the local offer; the
    // answer is still awaited.
    const QList<FakeConferenceFrame> creates = m_conference->endpoint.framesOfType(u"conferenceCreate"_s);
    QCOMPARE(creates.size(), 1);
    QCOMPARE(creates[0].json().value(u"roomId"_s).toString(), room.roomId);
    QCOMPARE(creates[0].json().value(u"payload"_s).toObject().value(u"sessionId"_s).toString(), session.sessionId);
    // The offer may still be on its way when create() returns, hence the wait.
    QTRY_COMPARE(m_conference->endpoint.framesOfType(u"offer"_s).size(), 1);
    // Still busy because the handler in init() confirms the room but does not answer the offer.
    QVERIFY(m_engine->sdpBusy());
    QVERIFY(m_engine->peerConnectionManager()->getPeerConnection(room.roomId));
    // The room id also travels in the handshake of the socket, before any frame is sent.
    QCOMPARE(m_conference->endpoint.handshakes().last().value(u"roomId"_s), room.roomId);
}

// Joining differs from creating in three ways checked here: the caller's session id is used, the
// role is participant, and neither a RoomInfo nor local streams exist afterwards. An offer is made
// all the same.
void TestWebRtcConference::joinConferenceSendsJoinUnderTheGivenSession()
{
    runTask(m_engine->joinConference(u"conf_g7"_s, kWebRtcConferenceToken, CallType::voice, u"g7"_s, u"s-given"_s));
    const CallSession session = m_engine->currentSession().value();
    QCOMPARE(session.sessionId, u"s-given"_s);
    QCOMPARE(session.role, CallRole::participant);
    // Only createConference() yields a RoomInfo; the room joined is known by its id alone.
    QCOMPARE(m_engine->currentRoom(), std::nullopt);
    QVERIFY(!m_engine->permissionManager()->hasStreams());
    const QList<FakeConferenceFrame> joins = m_conference->endpoint.framesOfType(u"conferenceJoin"_s);
    QCOMPARE(joins.size(), 1);
    QCOMPARE(joins[0].json().value(u"payload"_s).toObject().value(u"sessionId"_s).toString(), u"s-given"_s);
    QTRY_COMPARE(m_conference->endpoint.framesOfType(u"offer"_s).size(), 1);
}

void TestWebRtcConference::failedStartUndoesEverything_data()
{
    // Four rows: create and join, each once with silence and once with an error. The cause is the
    // tail of the expected error message, either the timeout text naming the awaited frame or the
    // text of the unit's error frame.
    QTest::addColumn<bool>("joining");
    QTest::addColumn<int>("confirmation");
    QTest::addColumn<QString>("cause");
    QTest::newRow("create: no confirmation in time")
        << false << int(Confirmation::withhold) << u"no conferenceCreated within 300 ms"_s;
    QTest::newRow("create: an error during the wait") << false << int(Confirmation::refuse) << u"房间已满"_s;
    QTest::newRow("join: no confirmation in time")
        << true << int(Confirmation::withhold) << u"no conferenceJoined within 300 ms"_s;
    QTest::newRow("join: an error during the wait") << true << int(Confirmation::refuse) << u"房间已满"_s;
}

void TestWebRtcConference::failedStartUndoesEverything()
{
    QFETCH(bool, joining);
    QFETCH(int, confirmation);
    QFETCH(QString, cause);
    // Set before the start, since the handler looks at it when the request arrives.
    m_confirmation = Confirmation(confirmation);
    // Begins before the start so that a line logged during the wait for the confirmation would be
    // caught.
    LogCapture log;
    if (joining)
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(m_engine->joinConference(u"conf_g1"_s, kWebRtcConferenceToken,
                                                                               CallType::voice, u"g1"_s)));
    else
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(create()));

    // Signaling, session, room id and audit must all be gone once the exception is out, without a
    // further turn of the event loop.
    QCOMPARE(m_engine->sfuSignaling(), nullptr);
    QCOMPARE(m_engine->currentSession(), std::nullopt);
    QCOMPARE(m_engine->sfuRoomId(), std::nullopt);
    QVERIFY(!m_engine->isSubscriptionAuditRunning());
    QVERIFY(m_sessions.isEmpty());
    // The error report comes through the event loop, later than the exception, so it has to be
    // waited for. Exactly one is expected.
    QTRY_COMPARE(m_errors.size(), 1);
    QCOMPARE(m_errors[0].type(), WebRTCErrorType::connectionFailed);
    // For a join without confirmation the full text is "Failed to join conference: no
    // conferenceJoined within 300 ms".
    QCOMPARE(m_errors[0].errorMessage(),
             (joining ? u"Failed to join conference: "_s : u"Failed to create conference: "_s) + cause);
    // The refusal went to the wait, not to the logging handler.
    QVERIFY(!log.contains(u"[WebRTCService] SFU error:"_s));
    // No offer was made, and the socket is closed.
    QVERIFY(m_conference->endpoint.framesOfType(u"offer"_s).isEmpty());
    // The endpoint notices the closing of the socket only through the event loop.
    QTRY_VERIFY(m_conference->endpoint.openConnections().isEmpty());
}

// The same error frame that makes a start fail while the engine waits for confirmation leaves an
// established call alone: the session stays and onError is not called.
void TestWebRtcConference::errorAfterTheStartIsOnlyLogged()
{
    runTask(create());
    LogCapture log;
    sendToClient(u"error"_s, u"sfu"_s, QJsonObject{{u"message"_s, u"later trouble"_s}});
    // The wait gave the logging handler back.
    QTRY_VERIFY(log.contains(u"[WebRTCService] SFU error: later trouble"_s));
    QVERIFY(m_engine->currentSession());
    QVERIFY(m_errors.isEmpty());
}

void TestWebRtcConference::startEndedWhileWaitingStopsQuietly()
{
    m_confirmation = Confirmation::withhold;
    // A QCoro task runs at once up to its first suspension, so the start is under way although
    // nothing awaits it yet. Keeping the task lets the test end the call in the middle.
    QCoro::Task<RoomInfo> starting = create();
    // Once the request has reached the endpoint, the engine is waiting for a confirmation that
    // will not come. Ending the call earlier would test a different moment.
    QTRY_COMPARE(m_conference->endpoint.framesOfType(u"conferenceCreate"_s).size(), 1);
    // The call ends while the start waits for the unit: the start then
    // neither undoes what followed nor reports its own failure.
    runTask(m_engine->endCall());
    // The start still has to finish with an exception, because its caller is owed a RoomInfo that
    // no longer makes sense.
    QVERIFY_THROWS_EXCEPTION(std::exception, runTask(std::move(starting)));
    QCOMPARE(m_engine->sfuSignaling(), nullptr);
    QCOMPARE(m_engine->currentSession(), std::nullopt);
    QVERIFY(!m_engine->isSubscriptionAuditRunning());
    QCoreApplication::processEvents(); // a report would reach onError on the next turn
    QVERIFY(m_errors.isEmpty());
    // One ended from endCall() and nothing more: the abandoned start adds no failed state and no
    // second ended.
    QCOMPARE(m_states, QList<CallState>{CallState::ended});
}

// Checks that the engine never has two exchanges of descriptions open at once. Offers that arrive
// while its own is unanswered are queued and, after the answer is applied, handled in order, each
// with its own answer.
void TestWebRtcConference::unitOffersWaitForTheAnswerInArrivalOrder()
{
    runTask(create());
    QTRY_COMPARE(m_conference->endpoint.framesOfType(u"offer"_s).size(), 1);
    const QString clientOffer =
        m_conference->endpoint.framesOfType(u"offer"_s)[0].json()[u"payload"_s][u"sdp"_s].toString();

    // The test peer plays the unit: it answers the client's offer, then
    // offers twice, each time with one more track. The second offer cannot
    // be answered before the first (a line would vanish), so the lines of
    // the answers tell the order.
    WebRtcTestPeer unit;
    // The peer has to take the client's offer first: its answer and its own later offers then
    // continue the same set of media lines, and the engine can apply them one after another.
    unit.setRemoteDescription({clientOffer, u"offer"_s});
    const RTCSessionDescription answer = unit.createAnswer();
    unit.addTestTrack(false, u"u2"_s, 1);
    const QString first = *unit.createOffer().sdp;
    unit.addTestTrack(false, u"u3"_s, 2);
    const QString second = *unit.createOffer().sdp;
    // Each media section of an SDP begins with a line "m=". Including the newline before it
    // excludes a match in the middle of a line, and no section is missed because the session lines
    // come first.
    const auto mediaLines = [](const QString &sdp) { return sdp.count(u"\nm="_s); };
    // The client's own audio line plus one added track makes 2, and the second added track makes
    // 3. These counts identify the answers below.
    QCOMPARE(mediaLines(first), 2);
    QCOMPARE(mediaLines(second), 3);

    // Sent back to back, before any answer, so both meet a busy engine.
    sendToClient(u"offer"_s, u"sfu"_s, QJsonObject{{u"type"_s, u"offer"_s}, {u"sdp"_s, first}});
    sendToClient(u"offer"_s, u"sfu"_s, QJsonObject{{u"type"_s, u"offer"_s}, {u"sdp"_s, second}});
    // Both wait, oldest first, while the client's own offer is unanswered.
    QTRY_COMPARE(m_engine->pendingSfuOffers(), (QStringList{first, second}));
    QVERIFY(m_engine->sdpBusy());
    QVERIFY(m_conference->endpoint.framesOfType(u"answer"_s).isEmpty());

    // Applying the unit's answer lets them through, one exchange at a time.
    sendToClient(u"answer"_s, u"sfu"_s, answer.toJson());
    // Two answers follow from a single answer of the unit: finishing one exchange starts the next
    // until the queue is empty.
    QTRY_COMPARE(m_conference->endpoint.framesOfType(u"answer"_s).size(), 2);
    QTRY_VERIFY(!m_engine->sdpBusy());
    QVERIFY(m_engine->pendingSfuOffers().isEmpty());
    const QList<FakeConferenceFrame> answers = m_conference->endpoint.framesOfType(u"answer"_s);
    // An answer has as many media lines as its offer, so 2 and then 3 shows that the older offer
    // was handled first.
    QCOMPARE(mediaLines(answers[0].json()[u"payload"_s][u"sdp"_s].toString()), 2);
    QCOMPARE(mediaLines(answers[1].json()[u"payload"_s][u"sdp"_s].toString()), 3);
    QVERIFY(m_errors.isEmpty());
}

// If the unit's answer cannot be applied, the queued offers are discarded rather than tried
// against a connection in the wrong state, and the engine becomes free again.
void TestWebRtcConference::failedAnswerDropsQueuedOffers()
{
    runTask(create());
    QTRY_COMPARE(m_conference->endpoint.framesOfType(u"offer"_s).size(), 1);
    LogCapture log;
    sendToClient(u"offer"_s, u"sfu"_s, QJsonObject{{u"type"_s, u"offer"_s}, {u"sdp"_s, kEmptySdp}});
    // Waiting until the offer is in the queue makes sure that the failure below finds something to
    // drop.
    QTRY_COMPARE(m_engine->pendingSfuOffers().size(), 1);
    // An answer without the offer's media lines is refused.
    sendToClient(u"answer"_s, u"sfu"_s, QJsonObject{{u"type"_s, u"answer"_s}, {u"sdp"_s, kEmptySdp}});
    QTRY_VERIFY(log.contains(u"[WebRTCService] SFU setAnswer failed: "_s));
    // The busy mark has to fall on failure too, or later offers of the unit would wait for an
    // exchange that cannot finish.
    QVERIFY(!m_engine->sdpBusy());
    QVERIFY(m_engine->pendingSfuOffers().isEmpty());
    QVERIFY(m_conference->endpoint.framesOfType(u"answer"_s).isEmpty());
    // The report reaches onError on a later turn, after the log line the test waited for.
    QTRY_VERIFY(!m_errors.isEmpty());
    QCOMPARE(m_errors[0].type(), WebRTCErrorType::signalingError);
}

void TestWebRtcConference::firstPeerList_data()
{
    // "members" is the payload of peerList, "sent" the expected requests as sent() prints them,
    // and "joined" the expected lines in m_members.
    QTest::addColumn<QJsonArray>("members");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("joined");

    // The list also holds the local user with track a1, which shows up neither in the batch nor
    // among the members. The batch keeps the order of the list: a2, v2, then a3.
    QTest::newRow("two members, three tracks: one batch at once")
        << QJsonArray{conferenceMember(u"u2"_s, {u"a2"_s, u"v2"_s}, u"Bob"_s), conferenceMember(u"u3"_s, {u"a3"_s}),
                      conferenceMember(kWebRtcConferenceUser, {u"a1"_s})}
        << QStringList{u"trackSubscribeBatch [a2,v2,a3]"_s}
        << QStringList{u"joined u2:Bob:member"_s, u"joined u3:u3:member"_s};
    QTest::newRow("a batch of one is a single subscribe")
        << QJsonArray{conferenceMember(u"u2"_s, {u"a2"_s})} << QStringList{u"trackSubscribe a2"_s}
        << QStringList{u"joined u2:u2:member"_s};
    // The duplicate is dropped before the form of the request is chosen: two entries shrink to one
    // id, which goes out as a plain trackSubscribe instead of a batch.
    QTest::newRow("a track listed twice is asked for once")
        << QJsonArray{conferenceMember(u"u2"_s, {u"a2"_s, u"a2"_s})} << QStringList{u"trackSubscribe a2"_s}
        << QStringList{u"joined u2:u2:member"_s};
    QTest::newRow("own tracks only: nothing asked, no member")
        << QJsonArray{conferenceMember(kWebRtcConferenceUser, {u"a1"_s})} << QStringList{} << QStringList{};
    QTest::newRow("empty list") << QJsonArray{} << QStringList{} << QStringList{};
}

void TestWebRtcConference::firstPeerList()
{
    QFETCH(QJsonArray, members);
    // This local variable hides the member function of the same name, hence this->sent() below.
    QFETCH(QStringList, sent);
    QFETCH(QStringList, joined);
    runTask(create());
    // The start alone does not count as the first flush; a peer list has to arrive, even an empty
    // one.
    QVERIFY(!m_engine->initialFlushDone());
    sendToClient(u"peerList"_s, u"sfu"_s, members);
    QTRY_COMPARE(m_members, joined);
    // Flushed by the end of the list, not by the batch timer.
    QVERIFY(m_engine->pendingTrackSubscriptions().isEmpty());
    QTRY_COMPARE(this->sent(kSubscriptionFrames), sent);
    // In rows that expect nothing, the comparisons above already hold before the list arrives.
    // This wait shows that the list was handled, which gives the checks below their meaning.
    if (sent.isEmpty()) QTRY_VERIFY(m_engine->initialFlushDone());
    QVERIFY(!m_engine->subscribedTracks().contains(u"a1"_s));
    // value() gives an empty string for an unknown track: own tracks in a peer list get no owner
    // entry. One announced by trackAvailable does, as batchingUntilQuietThenOneByOne() shows.
    QCOMPARE(m_engine->trackOwners().value(u"a1"_s), QString());
}

// Follows the two phases after the first flush. While tracks keep arriving within the 400 ms
// interval they gather in one batch; once that interval has passed quietly, each new track is
// requested on its own without delay.
void TestWebRtcConference::batchingUntilQuietThenOneByOne()
{
    runTask(create());
    sendToClient(u"peerList"_s, u"sfu"_s, QJsonArray{conferenceMember(u"u2"_s, {u"a2"_s, u"v2"_s})});
    QTRY_COMPARE(sent(kSubscriptionFrames), QStringList{u"trackSubscribeBatch [a2,v2]"_s});

    // Within the quiet interval after the flush: batched, and every new
    // track pushes the batch back.
    sendToClient(u"trackAvailable"_s, u"sfu"_s, conferenceTrack(u"a4"_s, u"u4"_s));
    QTRY_COMPARE(m_engine->pendingTrackSubscriptions(), QStringList{u"a4"_s});
    sendToClient(u"trackAvailable"_s, u"sfu"_s, conferenceTrack(u"v4"_s, u"u4"_s, u"video"_s));
    QTRY_COMPARE(m_engine->pendingTrackSubscriptions(), (QStringList{u"a4"_s, u"v4"_s}));
    // Still only the request from the peer list: v4 has joined a4 in the pending batch and has not
    // triggered a request.
    QCOMPARE(sent(kSubscriptionFrames).size(), 1);
    QTRY_COMPARE(sent(kSubscriptionFrames),
                 (QStringList{u"trackSubscribeBatch [a2,v2]"_s, u"trackSubscribeBatch [a4,v4]"_s}));
    // An announced owner the engine did not know becomes a member.
    QVERIFY(m_members.contains(u"joined u4:u4:member"_s));

    // After the quiet interval every track goes at once, each once; own
    // tracks never.
    QTRY_VERIFY(m_engine->initialFlushDone());
    // Four announcements, two of which must have no effect: the repeated a5 and the user's own a1.
    // v5 comes last on purpose. Once its request is seen, the others have been handled, so the
    // exact list proves that nothing was sent for them.
    sendToClient(u"trackAvailable"_s, u"sfu"_s, conferenceTrack(u"a5"_s, u"u2"_s));
    sendToClient(u"trackAvailable"_s, u"sfu"_s, conferenceTrack(u"a5"_s, u"u2"_s));
    sendToClient(u"trackAvailable"_s, u"sfu"_s, conferenceTrack(u"a1"_s, kWebRtcConferenceUser));
    sendToClient(u"trackAvailable"_s, u"sfu"_s, conferenceTrack(u"v5"_s, u"u2"_s, u"video"_s));
    QTRY_COMPARE(sent(kSubscriptionFrames),
                 (QStringList{u"trackSubscribeBatch [a2,v2]"_s, u"trackSubscribeBatch [a4,v4]"_s,
                              u"trackSubscribe a5"_s, u"trackSubscribe v5"_s}));
    QVERIFY(m_engine->pendingTrackSubscriptions().isEmpty());
    // The own track is recorded with its owner although it is not requested; the audit has to tell
    // it apart from a missing one.
    QCOMPARE(m_engine->trackOwners().value(u"a1"_s), kWebRtcConferenceUser);
}

// Tracks announced before any peer list also wait in the batch. Removing one takes it out of the
// pending list and the owner map, and the batch goes out with what is left.
void TestWebRtcConference::removedTrackLeavesThePendingBatch()
{
    runTask(create());
    sendToClient(u"trackAvailable"_s, u"sfu"_s, conferenceTrack(u"a2"_s, u"u2"_s));
    sendToClient(u"trackAvailable"_s, u"sfu"_s, conferenceTrack(u"v2"_s, u"u2"_s, u"video"_s));
    // All three frames are sent back to back so that the removal arrives before the 400 ms batch
    // timer fires.
    sendToClient(u"trackRemoved"_s, u"sfu"_s, QJsonObject{{u"trackIds"_s, QJsonArray{u"a2"_s}}, {u"ownerId"_s, u"u2"_s}});
    QTRY_COMPARE(m_engine->pendingTrackSubscriptions(), QStringList{u"v2"_s});
    QVERIFY(!m_engine->trackOwners().contains(u"a2"_s));
    // Two tracks were announced but one remains, so the request is a single subscribe and not a
    // batch.
    QTRY_COMPARE(sent(kSubscriptionFrames), QStringList{u"trackSubscribe v2"_s});
}

void TestWebRtcConference::auditSyncsAndAsksAgainForMarkedTracks()
{
    CallTimings timings = shortTimings();
    // Longer than the 400 ms batch interval, so the first flush can settle before the first audit.
    timings.subscriptionAudit = std::chrono::milliseconds(600);
    makeEngine(timings);
    runTask(create());
    sendToClient(u"peerList"_s, u"sfu"_s, QJsonArray{conferenceMember(u"u2"_s, {u"a2"_s, u"v2"_s})});
    // An own track that the engine knows but has not subscribed to. An audit that compared only
    // those two sets would take it for missing.
    sendToClient(u"trackAvailable"_s, u"sfu"_s, conferenceTrack(u"a1"_s, kWebRtcConferenceUser));
    QTRY_VERIFY(m_engine->initialFlushDone());
    // Each period syncs the member list; nothing is missing yet.
    QTRY_COMPARE(sent({u"peerSync"_s}).size(), 1);
    QCOMPARE(sent(kSubscriptionFrames), QStringList{u"trackSubscribeBatch [a2,v2]"_s});

    // An offer of the unit that cannot be answered marks what was asked for.
    LogCapture log;
    // The description has no media lines and does not fit the client's offer, so it is refused.
    // This ends the exchange and clears the busy mark, while the connection itself still has its
    // offer open.
    sendToClient(u"answer"_s, u"sfu"_s, QJsonObject{{u"type"_s, u"answer"_s}, {u"sdp"_s, kEmptySdp}});
    QTRY_VERIFY(!m_engine->sdpBusy());
    // The client still waits for an answer to its own offer: an offer now is refused.
    sendToClient(u"offer"_s, u"sfu"_s, QJsonObject{{u"type"_s, u"offer"_s}, {u"sdp"_s, kEmptySdp}});
    // Both tracks asked for so far are marked, not a particular one: the failed offer does not say
    // which of them it was to carry.
    QTRY_COMPARE(m_engine->failedSubscriptions(), (QStringList{u"a2"_s, u"v2"_s}));
    QVERIFY(log.contains(u"[WebRTCService] SFU handleServerOffer failed: "_s));
    // Frames up to here belong to the earlier audit and the first batch; the loop below looks only
    // at what follows.
    const int before = m_conference->endpoint.frames().size();

    // The next tick: peerSync first, then each marked track again.
    QTRY_COMPARE(sent(kSubscriptionFrames).size(), 3);
    QTRY_COMPARE(sent(kSubscriptionFrames).size(), 3);
    QStringList after;
    for (qsizetype i = before; i < m_conference->endpoint.frames().size(); ++i) {
        const QString type = m_conference->endpoint.frames()[i].type();
        // Other frames, such as ICE candidates, may fall in between and do not matter for the
        // order.
        if (type == u"peerSync"_s || kSubscriptionFrames.contains(type)) after.append(type);
    }
    // Only the first three are compared, because a further audit may already have added another
    // peerSync.
    QCOMPARE(after.mid(0, 3), (QStringList{u"peerSync"_s, u"trackSubscribe"_s, u"trackSubscribe"_s}));
    QCOMPARE(sent(kSubscriptionFrames).mid(1), (QStringList{u"trackSubscribe a2"_s, u"trackSubscribe v2"_s}));
    // The marks are cleared once the tracks are asked for again, so later audits do not repeat the
    // requests.
    QVERIFY(m_engine->failedSubscriptions().isEmpty());
    // Own tracks never count as missing.
    QTRY_VERIFY(sent({u"peerSync"_s}).size() >= 3);
    // Three in total: the first batch and the two repeats for a2 and v2.
    QCOMPARE(sent(kSubscriptionFrames).size(), 3);
}

void TestWebRtcConference::membersJoinAndLeave()
{
    runTask(create());
    sendToClient(u"peerList"_s, u"sfu"_s,
                 QJsonArray{conferenceMember(u"u2"_s, {u"a2"_s}, u"Bob"_s), conferenceMember(u"u3"_s, {u"a3"_s})});
    // The unit echoes the client's own arrival. It must not add a member, so no line for u1
    // appears in the list below.
    sendToClient(u"participantJoined"_s, kWebRtcConferenceUser, conferenceMember(kWebRtcConferenceUser, {u"a1"_s}));
    // A second arrival of a known member replaces the entry: it is reported again, now as host and
    // without the name Bob, but does not count twice, as the number of permissions shows.
    sendToClient(u"participantJoined"_s, u"u2"_s,
                 QJsonObject{{u"id"_s, u"u2"_s}, {u"name"_s, u""_s}, {u"isHost"_s, true}}); // no name: the id
    QTRY_COMPARE(m_members, (QStringList{u"joined u2:Bob:member"_s, u"joined u3:u3:member"_s,
                                         u"joined u2:u2:host"_s}));
    QCOMPARE(m_engine->permissionManager()->permissions().size(), 3); // the host and two members

    sendToClient(u"participantLeft"_s, u"u2"_s);
    // The repeated leave must have no effect; only one "left u2" is expected.
    sendToClient(u"participantLeft"_s, u"u2"_s);
    // Frames are handled in order, so once the arrival of u5 is reported, both leaves are done and
    // a second "left u2" would already be in the list.
    sendToClient(u"participantJoined"_s, u"u5"_s, conferenceMember(u"u5"_s, {})); // a sentinel
    // Three arrivals from before, one leave and the arrival of u5.
    QTRY_COMPARE(m_members.size(), 5);
    QCOMPARE(m_members.mid(3), (QStringList{u"left u2"_s, u"joined u5:u5:member"_s}));
    // The tracks of u2 go with it, while a3 of the remaining u3 keeps its owner.
    QVERIFY(!m_engine->trackOwners().contains(u"a2"_s));
    QCOMPARE(m_engine->trackOwners().value(u"a3"_s), u"u3"_s);
    // u3 and u5. The permissions below count one more, because they include the local host.
    QCOMPARE(m_engine->participants().size(), 2);
    QCOMPARE(m_engine->permissionManager()->permissions().size(), 3);
}

void TestWebRtcConference::leaveConferenceTellsTheUnitAndEndsTheSession()
{
    const RoomInfo room = runTask(create());
    sendToClient(u"peerList"_s, u"sfu"_s, QJsonArray{conferenceMember(u"u2"_s, {u"a2"_s})});
    // Waits until a track has been requested, so that there are subscriptions and owners for the
    // leave to clear.
    QTRY_COMPARE(sent(kSubscriptionFrames).size(), 1);
    // Whether the connection still stood when the unit heard of the leave.
    std::optional<bool> connectionStood;
    // A second handler beside the one from init(). It runs while the endpoint receives the leave
    // frame, the one moment at which the state of the connection can be compared with the order of
    // events.
    connect(&m_conference->endpoint, &FakeConferenceEndpoint::frameReceived, this,
            [&](const FakeConferenceFrame &frame) {
                if (frame.type() != u"conferenceLeave"_s) return;
                connectionStood = m_engine->peerConnectionManager() &&
                                  m_engine->peerConnectionManager()->getPeerConnection(room.roomId) != nullptr;
                m_states.append(CallState::idle); // marks the moment in the state list
            });
    runTask(m_engine->leaveConference());
    QTRY_VERIFY(connectionStood.has_value());
    QCOMPARE(m_conference->endpoint.framesOfType(u"conferenceLeave"_s).size(), 1);
    // idle is the mark set by the handler above, ended comes from the engine. In this order they
    // show that the unit had received the leave before the end of the call was reported.
    QCOMPARE(m_states, (QList<CallState>{CallState::idle, CallState::ended}));
    QCOMPARE(m_engine->sfuSignaling(), nullptr);
    QCOMPARE(m_engine->sfuRoomId(), std::nullopt);
    QCOMPARE(m_engine->currentRoom(), std::nullopt);
    QCOMPARE(m_engine->currentSession(), std::nullopt);
    QVERIFY(m_engine->trackOwners().isEmpty() && m_engine->subscribedTracks().isEmpty());
    QVERIFY(!m_engine->initialFlushDone() && !m_engine->isSubscriptionAuditRunning());
    QVERIFY(m_engine->participants().isEmpty());
    // The list of participants is emptied without a report for each: onParticipantLeft stands for
    // others leaving, not for the end of the own call.
    QVERIFY(!m_members.contains(u"left u2"_s));
    // The manager itself stays, as the engine is still configured; only the connection for this
    // room is gone.
    QCOMPARE(m_engine->peerConnectionManager()->getPeerConnection(room.roomId), nullptr);
}

BREVANT_TEST_GUILESS_MAIN(TestWebRtcConference)
#include "tst_webrtc_conference.moc"
