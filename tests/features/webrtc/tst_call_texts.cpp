/*
 * Checks the texts and avatar paths that CallTexts derives from a call session: durations, status
 * lines, the other party's name and picture, and the strings of the floating window. Sessions come
 * from makeCallSession and are then adjusted field by field, so a test states just what its result
 * depends on. Where talk time matters, a ScopedClock pins the present 65 seconds after the epoch
 * at which the call connected. Some checks call the functions that take a CallSession, others
 * those that take a QVariant, the form in which a view passes its session property.
 */
#include "call_fixture.h"
#include "features/webrtc/call_texts.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The instant at which connected sessions start. Being fixed and in UTC, it keeps the expected
// times independent of the machine's clock and time zone.
const QDateTime kTextsEpoch(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the slot
// it is named after. Columns are fetched by name and type, so a change to addColumn needs the same
// change in the matching QFETCH.
class TestCallTexts : public QObject
{
    Q_OBJECT

private slots:
    void formatDuration_data();
    void formatDuration();
    void statusLines_data();
    void statusLines();
    void otherParty_data();
    void otherParty();
    void undefinedSessionReadsAsNoCall();
    void floatingWindowTexts_data();
    void floatingWindowTexts();
    void floatingWindowAvatar();
};

void TestCallTexts::formatDuration_data()
{
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << qint64(0) << u"00:00"_s;
    // 65999 ms is 65 whole seconds, 1 min 5 s; rounding to the nearest second would give 01:06
    // instead.
    QTest::newRow("65 s, part seconds dropped") << qint64(65999) << u"01:05"_s;
    QTest::newRow("just under an hour") << qint64(3599000) << u"59:59"_s;
    QTest::newRow("an hour on: hours field") << qint64(3600000) << u"01:00:00"_s;
    // 3725 = 1 * 3600 + 2 * 60 + 5, so each field has a different value and swapped fields would
    // show.
    QTest::newRow("3725 s") << qint64(3725000) << u"01:02:05"_s;
    QTest::newRow("a clock set back reads as zero") << qint64(-4000) << u"00:00"_s;
}

void TestCallTexts::formatDuration()
{
    QFETCH(qint64, milliseconds);
    QFETCH(QString, text);
    QCOMPARE(CallTexts::formatDuration(std::chrono::milliseconds(milliseconds)), text);
}

void TestCallTexts::statusLines_data()
{
    QTest::addColumn<CallState>("state");
    QTest::addColumn<bool>("connected65sAgo");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<QString>("calling");
    QTest::addColumn<QString>("floating");

    // The two texts differ here: the calling screen's line is empty for an idle call, while the
    // floating line names the state.
    QTest::newRow("idle") << CallState::idle << false << false << QString() << u"空闲"_s;
    QTest::newRow("calling") << CallState::calling << false << false << u"等待接听..."_s << u"等待接听..."_s;
    QTest::newRow("ringing") << CallState::ringing << false << false << u"响铃中..."_s << u"响铃中..."_s;
    QTest::newRow("connected, no time yet") << CallState::connected << false << false << u"通话中"_s << u"通话中"_s;
    QTest::newRow("connected 65 s") << CallState::connected << true << false << u"通话中 01:05"_s << u"01:05"_s;
    // The floating window shows the talk time only while connected.
    QTest::newRow("reconnecting") << CallState::reconnecting << true << false << u"重新连接中..."_s
                                  << u"重新连接中..."_s;
    // The clock stands at 65 s but the call ended at 5 s, so 00:05 proves that the time of an
    // ended call is counted up to endedAt and not up to the present.
    QTest::newRow("ended after 5 s") << CallState::ended << true << true << u"通话已结束 00:05"_s << u"通话已结束"_s;
    QTest::newRow("ended unconnected") << CallState::ended << false << false << u"通话已结束"_s << u"通话已结束"_s;
    QTest::newRow("failed") << CallState::failed << false << false << u"通话失败"_s << u"通话失败"_s;
}

void TestCallTexts::statusLines()
{
    QFETCH(CallState, state);
    QFETCH(bool, connected65sAgo);
    QFETCH(bool, ended);
    QFETCH(QString, calling);
    QFETCH(QString, floating);

    // Must be in place before the texts are built, since a running call's time is the present
    // minus connectedAt: 65 s, read as 01:05.
    ScopedClock clock(kTextsEpoch.addSecs(65));
    CallSession session = makeCallSession(state, CallRole::caller);
    if (connected65sAgo) session.connectedAt = kTextsEpoch;
    if (ended) session.endedAt = kTextsEpoch.addSecs(5);
    QCOMPARE(CallTexts::callingStatus(session), calling);
    QCOMPARE(CallTexts::floatingLine(session), floating);
}

void TestCallTexts::otherParty_data()
{
    QTest::addColumn<CallRole>("role");
    QTest::addColumn<std::optional<QString>>("calleeName");
    QTest::addColumn<QString>("shown");

    QTest::newRow("caller sees the callee") << CallRole::caller << std::optional(u"Bob"_s) << u"Bob"_s;
    // An empty optional stands for a callee without a name, which must still give a readable text.
    QTest::newRow("caller, callee unnamed") << CallRole::caller << std::optional<QString>() << u"Unknown"_s;
    QTest::newRow("callee sees the caller") << CallRole::callee << std::optional(u"Bob"_s) << u"Alice"_s;
    QTest::newRow("participant sees the caller") << CallRole::participant << std::optional<QString>() << u"Alice"_s;
}

void TestCallTexts::otherParty()
{
    QFETCH(CallRole, role);
    QFETCH(std::optional<QString>, calleeName);
    QFETCH(QString, shown);

    CallSession session = makeCallSession(CallState::connected, role);
    // Replaces whatever name the fixture gave, also with an empty optional, so the row alone
    // decides the callee's name. The caller's name, Alice, is left as makeCallSession set it.
    session.calleeName = calleeName;
    QCOMPARE(CallTexts::otherPartyName(session), shown);
    // The QVariant overload has to agree with the static one for the same session.
    QCOMPARE(CallTexts().otherPartyName(QVariant::fromValue(session)), shown);
}

// What a view shows while its session property is still undefined.
void TestCallTexts::undefinedSessionReadsAsNoCall()
{
    const CallTexts texts;
    QCOMPARE(texts.callingStatus(QVariant()), QString());
    QCOMPARE(texts.incomingState(QVariant()), QString());
    // With no session to read the call type from, the request text falls back to the voice
    // wording.
    QCOMPARE(texts.callRequest(QVariant()), u"语音通话请求"_s);

    CallSession video = makeCallSession(CallState::ringing, CallRole::callee);
    video.callType = CallType::video;
    QCOMPARE(texts.callRequest(QVariant::fromValue(video)), u"视频通话请求"_s);
    // The incoming side has its own wording: a ringing call reads here as waiting to be answered,
    // where callingStatus says that it is ringing.
    QCOMPARE(texts.incomingState(QVariant::fromValue(video)), u"等待接听..."_s);
}

// The floating window's header (state, and the time while connected or
// reconnecting) and its collapsed card (the time only while connected).
void TestCallTexts::floatingWindowTexts_data()
{
    QTest::addColumn<CallState>("state");
    QTest::addColumn<bool>("connected65sAgo");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("headerTime");
    QTest::addColumn<QString>("cardTime");

    QTest::newRow("calling") << CallState::calling << false << u"等待接听..."_s << QString() << QString();
    QTest::newRow("ringing") << CallState::ringing << false << u"响铃中..."_s << QString() << QString();
    QTest::newRow("connected, no time yet") << CallState::connected << false << u"通话中"_s << QString() << QString();
    QTest::newRow("connected 65 s") << CallState::connected << true << u"通话中"_s << u"01:05"_s << u"01:05"_s;
    QTest::newRow("reconnecting: the header keeps the time, the card not")
        << CallState::reconnecting << true << u"重新连接中..."_s << u"01:05"_s << QString();
    // connectedAt is set in this row, so the empty times come from the state and not from a
    // missing start time.
    QTest::newRow("ended: no time") << CallState::ended << true << u"通话已结束"_s << QString() << QString();
    QTest::newRow("idle") << CallState::idle << false << u"空闲"_s << QString() << QString();
}

void TestCallTexts::floatingWindowTexts()
{
    QFETCH(CallState, state);
    QFETCH(bool, connected65sAgo);
    QFETCH(QString, status);
    QFETCH(QString, headerTime);
    QFETCH(QString, cardTime);

    ScopedClock clock(kTextsEpoch.addSecs(65));
    CallSession session = makeCallSession(state, CallRole::caller);
    if (connected65sAgo) session.connectedAt = kTextsEpoch;
    const CallTexts texts;
    QCOMPARE(texts.floatingStatus(QVariant::fromValue(session)), status);
    QCOMPARE(texts.floatingDuration(QVariant::fromValue(session)), headerTime);
    QCOMPARE(texts.floatingCardDuration(QVariant::fromValue(session)), cardTime);
}

void TestCallTexts::floatingWindowAvatar()
{
    CallSession session = makeCallSession(CallState::connected, CallRole::caller);
    session.callerAvatar = u"files/alice.png"_s;
    // The caller's own picture is already set, so an empty result shows that it is not used in
    // place of the missing one.
    QCOMPARE(CallTexts::otherPartyAvatar(session), QString()); // the callee has none
    session.calleeAvatar = u"files/bob.png"_s;
    QCOMPARE(CallTexts::otherPartyAvatar(session), u"files/bob.png"_s);
    // A conference shows its caller (the host) for every other role.
    for (const CallRole role : {CallRole::callee, CallRole::host, CallRole::participant}) {
        // Both avatars are set by now, so the role alone decides which one is returned.
        session.role = role;
        QCOMPARE(CallTexts::otherPartyAvatar(session), u"files/alice.png"_s);
    }
    QCOMPARE(CallTexts().otherPartyAvatar(QVariant()), QString());
}

BREVANT_TEST_APPLESS_MAIN(TestCallTexts)
#include "tst_call_texts.moc"
