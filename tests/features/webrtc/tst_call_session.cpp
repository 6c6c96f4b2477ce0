/*
 * Checks the value type CallSession: how long a call has lasted, how copies with changes are made,
 * which fields count for equality and hash, and how a session is written as JSON. The tests start
 * from makeCallSession() and work on plain values, with no server, engine or event loop. Time
 * comes from a ScopedClock where it matters, so the durations are exact.
 */
#include "call_fixture.h"
#include "features/webrtc/call_session.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The instant is given in UTC and is the same one that toJsonOfAFreshOutgoingSession() expects as
// the session's createdAt, so the two have to change together.
const QDateTime kSessionEpoch(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);

using Change = std::function<void(CallSession &)>;
} // namespace

class TestCallSession : public QObject
{
    Q_OBJECT

private slots:
    void durationFollowsConnectedAndEnded();
    void copyWithReplacesGivenFieldsOnly();
    void copyNeverClearsAField();
    void equalityAndHash_data();
    void equalityAndHash();
    void toJsonOfAFreshOutgoingSession();
};

// Never connected: no duration; connected: grows with the clock; ended: the
// fixed span from connectedAt to endedAt.
void TestCallSession::durationFollowsConnectedAndEnded()
{
    // The clock stands at second 100 and the call connects at second 40, which gives 60 s; 5 s
    // later it is 65 s. Ended at second 50, the call lasted 10 s, however far the clock moves on
    // after that.
    ScopedClock clock(kSessionEpoch.addSecs(100));
    CallSession session = makeCallSession(CallState::calling, CallRole::caller);
    // A call that has not connected has no duration at all, which is different from a duration of
    // zero.
    QCOMPARE(session.duration(), std::nullopt);

    session = session.copyWith({.state = CallState::connected, .connectedAt = kSessionEpoch.addSecs(40)});
    QCOMPARE(session.duration(), std::optional(60000ms));
    clock.advance(5000);
    QCOMPARE(session.duration(), std::optional(65000ms));

    session = session.copyWith({.state = CallState::ended, .endedAt = kSessionEpoch.addSecs(50)});
    clock.advance(60000);
    QCOMPARE(session.duration(), std::optional(10000ms));
}

void TestCallSession::copyWithReplacesGivenFieldsOnly()
{
    const CallSession original = makeCallSession(CallState::ringing, CallRole::callee);
    // The speaker is on in a fresh session, so false here is a real change: copyWith() must tell a
    // flag given as false from one not given.
    const CallSession copy = original.copyWith({.isMuted = true,
                                                .isSpeakerOn = false,
                                                .isConference = true,
                                                .conversationId = u"conversation-2"_s,
                                                .callerName = u"Carol"_s,
                                                .callerAvatar = u"/avatars/carol.png"_s});
    QVERIFY(copy.isMuted);
    QVERIFY(!copy.isSpeakerOn);
    QVERIFY(copy.isConference);
    QCOMPARE(copy.conversationId, u"conversation-2"_s);
    QCOMPARE(copy.callerName, u"Carol"_s);
    QCOMPARE(copy.callerAvatar, u"/avatars/carol.png"_s);
    // Not given: kept.
    QCOMPARE(copy.state, CallState::ringing);
    QCOMPARE(copy.callerId, original.callerId);
    QCOMPARE(copy.sessionId, original.sessionId);
    QCOMPARE(copy.calleeName, original.calleeName);
    QCOMPARE(copy.createdAt, original.createdAt);
}

// copyWith(state: ended) without endedAt keeps the endedAt there was: none
// for a running call, the earlier one otherwise.
void TestCallSession::copyNeverClearsAField()
{
    CallSession running = makeCallSession(CallState::connected, CallRole::caller);
    running.connectedAt = kSessionEpoch;
    running.callerAvatar = u"/avatars/alice.png"_s;
    const CallSession ended = running.copyWith({.state = CallState::ended});
    QCOMPARE(ended.endedAt, std::nullopt);
    QCOMPARE(ended.connectedAt, kSessionEpoch);
    QCOMPARE(ended.callerAvatar, u"/avatars/alice.png"_s);

    // An end time can be set without a state. The later change to failed gives none, so the copy
    // still ends at second 9.
    const CallSession stamped = running.copyWith({.endedAt = kSessionEpoch.addSecs(9)});
    QCOMPARE(stamped.copyWith({.state = CallState::failed}).endedAt, kSessionEpoch.addSecs(9));
    QCOMPARE(stamped.copyWith({}), stamped);
}

void TestCallSession::equalityAndHash_data()
{
    // Each row holds a function that alters one field, wrapped in Change because the streamed type
    // must match the column's type.
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("equal");

    // Names and avatars take no part.
    QTest::newRow("caller name") << Change([](CallSession &s) { s.callerName = u"Other"_s; }) << true;
    QTest::newRow("caller avatar") << Change([](CallSession &s) { s.callerAvatar = u"/a.png"_s; }) << true;
    QTest::newRow("callee name") << Change([](CallSession &s) { s.calleeName.reset(); }) << true;
    QTest::newRow("callee avatar") << Change([](CallSession &s) { s.calleeAvatar = u"/b.png"_s; }) << true;
    // Each of the 17 compared fields.
    QTest::newRow("session id") << Change([](CallSession &s) { s.sessionId = u"x"_s; }) << false;
    QTest::newRow("room id") << Change([](CallSession &s) { s.roomId = u"x"_s; }) << false;
    QTest::newRow("conversation id absent vs empty")
        << Change([](CallSession &s) { s.conversationId = QString(); }) << false;
    QTest::newRow("caller id") << Change([](CallSession &s) { s.callerId = u"x"_s; }) << false;
    QTest::newRow("callee id") << Change([](CallSession &s) { s.calleeId = u"x"_s; }) << false;
    QTest::newRow("call type") << Change([](CallSession &s) { s.callType = CallType::video; }) << false;
    QTest::newRow("state") << Change([](CallSession &s) { s.state = CallState::ended; }) << false;
    QTest::newRow("role") << Change([](CallSession &s) { s.role = CallRole::host; }) << false;
    QTest::newRow("conference") << Change([](CallSession &s) { s.isConference = true; }) << false;
    // One millisecond is enough to make two sessions differ.
    QTest::newRow("created at") << Change([](CallSession &s) { s.createdAt = s.createdAt.addMSecs(1); }) << false;
    QTest::newRow("connected at") << Change([](CallSession &s) { s.connectedAt = s.createdAt; }) << false;
    QTest::newRow("ended at") << Change([](CallSession &s) { s.endedAt = s.createdAt; }) << false;
    QTest::newRow("muted") << Change([](CallSession &s) { s.isMuted = true; }) << false;
    QTest::newRow("camera off") << Change([](CallSession &s) { s.isCameraOff = true; }) << false;
    QTest::newRow("screen sharing") << Change([](CallSession &s) { s.isScreenSharing = true; }) << false;
    // Set to false, unlike the other flags, since the speaker is on to begin with and true would
    // change nothing.
    QTest::newRow("speaker") << Change([](CallSession &s) { s.isSpeakerOn = false; }) << false;
    QTest::newRow("error message") << Change([](CallSession &s) { s.errorMessage = u"x"_s; }) << false;
}

void TestCallSession::equalityAndHash()
{
    QFETCH(Change, change);
    QFETCH(bool, equal);

    const CallSession session = makeCallSession(CallState::connected, CallRole::callee);
    CallSession other = session;
    // The change is made to a copy, so the two sessions differ in that one field at most and the
    // result can be put down to it.
    change(other);
    QCOMPARE(session == other, equal);
    // The hash is compared only for equal sessions, where it must agree. Unequal ones may share a
    // hash, so nothing is asked of them.
    if (equal) QCOMPARE(qHash(session), qHash(other));
}

void TestCallSession::toJsonOfAFreshOutgoingSession()
{
    const CallSession session = makeCallSession(CallState::calling, CallRole::caller);
    const QJsonObject json = session.toJson();
    // The 17 compared fields and the four names and avatars make 21. Fields without a value are
    // written too, as null.
    QCOMPARE(json.keys().size(), 21);
    QCOMPARE(json.value(u"state"_s), u"calling"_s);
    QCOMPARE(json.value(u"role"_s), u"caller"_s);
    QCOMPARE(json.value(u"callType"_s), u"voice"_s);
    // isNull() is false for a key that is missing, so these lines prove that the key is there and
    // holds null.
    QVERIFY(json.value(u"connectedAt"_s).isNull());
    QVERIFY(json.value(u"endedAt"_s).isNull());
    QVERIFY(json.value(u"callerAvatar"_s).isNull());
    QVERIFY(json.value(u"errorMessage"_s).isNull());
    QCOMPARE(json.value(u"isSpeakerOn"_s), true);
    QCOMPARE(json.value(u"isMuted"_s), false);
    QCOMPARE(json.value(u"conversationId"_s), u"conversation-1"_s);
    // Written in UTC with milliseconds, even when they are zero, and a closing Z.
    QCOMPARE(json.value(u"createdAt"_s), u"2026-03-04T05:06:07.000Z"_s);
}

BREVANT_TEST_APPLESS_MAIN(TestCallSession)
#include "tst_call_session.moc"
