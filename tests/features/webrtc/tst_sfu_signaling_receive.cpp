/*
 * Drives a connected signaling service by having the fake endpoint send it raw frames, then
 * compares what the callbacks recorded and what was logged. Before each test or data row, init
 * opens a fresh session and points the recording callbacks at one shared list. Most tests go
 * through deliver, which ends each batch with a sentinel frame, so that a frame expected to do
 * nothing can be checked without a fixed wait. The last two tests send directly, because their
 * callbacks hang up the socket or destroy the service before a sentinel could be reported.
 */
#include "conference_session.h"
#include "features/webrtc/sfu_signaling_service.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"

#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
const QString kSfuReceiveUser = u"u1001"_s;
const QString kSfuReceiveToken = u"token-sfu-receive"_s;
// Only the fixed start of the line, since the tests compare by prefix or containment; the detail
// after the colon is left open.
const QString kParseError = u"[ERROR] [SfuSignaling] [SfuSignaling] parse error: "_s;
// Once the sentinel's call is seen, every frame sent before it has been read.
const QString kSentinelFrame = uR"({"type":"participantLeft","senderId":"sentinel"})"_s;
// Must stay equal to what the recording callback writes for the sentinel frame, otherwise deliver
// waits until its time-out.
const QString kSentinelCall = u"left sentinel"_s;
} // namespace

// The unit's frames, written by the endpoint over the client's socket, as
// the owner's callbacks hear them; a frame that cannot be read is logged and
// dropped, and the next one is read as usual.
class TestSfuSignalingReceive : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void eachFrameAsTheCallbacksHearIt_data();
    void eachFrameAsTheCallbacksHearIt();
    void unsetCallbacksLeaveTheirPayloadUnread_data();
    void unsetCallbacksLeaveTheirPayloadUnread();
    void callbacksSwappedWhileTheyRun();
    void framesAreReadOneAtATime();
    void callbackThatDropsTheServiceEndsTheFrame();

private:
    // Writes the frames and then the sentinel, and waits for the sentinel's call.
    void deliver(const QStringList &frames, bool binary = false);
    // The recorded calls without the sentinel's. It filters by value and not by position, so the
    // order against the sentinel needs its own check.
    QStringList callsBeforeSentinel() const;

    std::unique_ptr<ConferenceSession> m_conference;
    // Declared after the conference that made it, so it is also destroyed first if cleanup has not
    // already released it.
    std::unique_ptr<SfuSignalingService> m_service;
    // The recording callbacks append to this list as frames are read, so it has to outlive the
    // service.
    QStringList m_calls;
    // The endpoint's number for this client's socket; 0 means none was found, which init rejects.
    int m_connection = 0;
};

void TestSfuSignalingReceive::init()
{
    m_conference = std::make_unique<ConferenceSession>();
    QVERIFY(m_conference->start(kSfuReceiveUser, kSfuReceiveToken));
    m_conference->endpoint.setScripted(false);
    m_service = m_conference->makeService(kSfuReceiveUser, u"Alice"_s);
    // Qt Test runs all rows on one object. A sentinel call left from the previous row would
    // satisfy deliver's wait before the new frame had been read.
    m_calls.clear();
    // Set before connect, so that a call made while connecting is recorded too.
    recordSfuCallbacks(*m_service, m_calls);
    runTask(m_service->connect(u"g1"_s, u"conf_g1"_s, kSfuReceiveToken));
    m_connection = m_conference->connectionOf(kSfuReceiveUser);
    QVERIFY(m_connection != 0);
}

void TestSfuSignalingReceive::cleanup()
{
    // The service goes while the conference it was made from still exists. It may already be null
    // here, after the test whose callback drops it.
    m_service.reset();
    m_conference.reset();
}

// Needs a participantLeft callback that records the sender, so a test that replaces that callback
// has to send its frames itself. A failed check returns from this helper only; the calling test
// runs on, though it is already marked as failed.
void TestSfuSignalingReceive::deliver(const QStringList &frames, bool binary)
{
    for (const QString &frame : frames) {
        // The same UTF-8 text either way, so only the kind of WebSocket frame differs between the
        // two branches.
        if (binary)
            QCOMPARE(m_conference->endpoint.sendBinary(m_connection, frame.toUtf8()), 1);
        else
            QCOMPARE(m_conference->endpoint.sendText(m_connection, frame), 1);
    }
    // Text even after binary frames, because a binary sentinel would be dropped as a parse error
    // and never reported.
    QCOMPARE(m_conference->endpoint.sendText(m_connection, kSentinelFrame), 1);
    QTRY_VERIFY(m_calls.contains(kSentinelCall));
}

QStringList TestSfuSignalingReceive::callsBeforeSentinel() const
{
    // Works on a copy: m_calls keeps the sentinel, which the caller still checks as the last
    // entry.
    QStringList calls = m_calls;
    calls.removeAll(kSentinelCall);
    return calls;
}

void TestSfuSignalingReceive::eachFrameAsTheCallbacksHearIt_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("logged"); // the first line's start after its stamp; empty: no line

    // Covers text frames; the one binary row is written out at the end of the table.
    const auto row = [](const char *name, const QString &frame, const QStringList &calls, const QString &logged = {}) {
        QTest::newRow(name) << frame << false << calls << logged;
    };

    // Confirmations name the service's room, whatever the frame says.
    row("conferenceCreated", uR"({"type":"conferenceCreated","senderId":"sfu","roomId":"other"})"_s,
        {u"created conf_g1"_s});
    row("conferenceJoined", uR"({"type":"conferenceJoined"})"_s, {u"joined conf_g1"_s});
    // A known type that is ignored on purpose: unlike an unknown type, it leaves no warning.
    row("connected: nothing", uR"({"type":"connected","senderId":"sfu"})"_s, {});
    row("conferenceLeft: nothing", uR"({"type":"conferenceLeft"})"_s, {});

    // Recorded as id:name:avatar:role:tracks. The numeric track 7 turns into text, and u3, which
    // has only an id, gets empty fields and the member role.
    row("peerList", uR"({"type":"peerList","payload":[{"id":"u2","name":"Bob","avatar":"/b.png","isHost":true,
        "tracks":["a2",7]},{"id":"u3"}]})"_s,
        {u"peers [u2:Bob:/b.png:host:a2,7; u3:::member:]"_s});
    row("peerList as an object: an empty list", uR"({"type":"peerList","payload":{"id":"u2"}})"_s, {u"peers []"_s});
    // One bad entry discards the whole list: u2 is valid and comes first, yet the callback isn't
    // called.
    row("peerList holding a number: parse error", uR"({"type":"peerList","payload":[{"id":"u2"},3]})"_s, {},
        kParseError);
    // A missing name reads as empty, as for u3 above, but a name of the wrong type is an error.
    row("peerList entry with a numeric name: parse error", uR"({"type":"peerList","payload":[{"name":5}]})"_s, {},
        kParseError);

    // The sender only fills in for a missing id; in the next row the payload's u8 wins over the
    // sender u9.
    row("participantJoined with only a name: the sender is the id",
        uR"({"type":"participantJoined","senderId":"u9","payload":{"name":"Bob"}})"_s,
        {u"participant u9:Bob::member:"_s});
    row("participantJoined whole", uR"({"type":"participantJoined","senderId":"u9","payload":{"id":"u8",
        "name":"Carol","avatar":"/c.png","isHost":false,"tracks":["v8"]}})"_s,
        {u"participant u8:Carol:/c.png:member:v8"_s});
    row("participantJoined without payload", uR"({"type":"participantJoined","senderId":"u9"})"_s,
        {u"participant u9:::member:"_s});
    row("participantJoined with a text isHost: parse error",
        uR"({"type":"participantJoined","senderId":"u9","payload":{"isHost":"yes"}})"_s, {}, kParseError);
    row("participantLeft: the sender", uR"({"type":"participantLeft","senderId":"u5","payload":{"id":"x"}})"_s,
        {u"left u5"_s});
    row("participantLeft without sender: empty", uR"({"type":"participantLeft"})"_s, {u"left "_s});

    // The owner falls back to the sender u2 here, while an explicit ownerId replaces the sender in
    // the next row.
    row("trackAvailable without owner takes the sender",
        uR"({"type":"trackAvailable","senderId":"u2","payload":{"trackId":"a2","kind":"audio"}})"_s,
        {u"trackAvailable a2 audio u2"_s});
    row("trackAvailable with an owner", uR"({"type":"trackAvailable","senderId":"sfu","payload":{"trackId":"v3",
        "kind":"video","ownerId":"u3"}})"_s,
        {u"trackAvailable v3 video u3"_s});
    row("trackAvailable without kind: parse error",
        uR"({"type":"trackAvailable","senderId":"u2","payload":{"trackId":"a2"}})"_s, {}, kParseError);
    row("trackAvailable with a numeric id: parse error",
        uR"({"type":"trackAvailable","payload":{"trackId":2,"kind":"audio"}})"_s, {}, kParseError);
    row("trackAvailable without payload: parse error", uR"({"type":"trackAvailable"})"_s, {}, kParseError);

    // One call for each id. Unlike trackAvailable, a missing owner is passed on as empty and not
    // replaced by the sender u2.
    row("trackRemoved, two ids, no owner: twice with \"\"",
        uR"({"type":"trackRemoved","senderId":"u2","payload":{"trackIds":["a2","v2"]}})"_s,
        {u"trackRemoved a2 "_s, u"trackRemoved v2 "_s});
    row("trackRemoved ids in their text form", uR"({"type":"trackRemoved","payload":{"trackIds":[7,"v2"],
        "ownerId":"u2"}})"_s,
        {u"trackRemoved 7 u2"_s, u"trackRemoved v2 u2"_s});
    // A trackIds that is not a list counts as no ids, whereas a payload that is not an object is
    // an error, as the next row shows.
    row("trackRemoved without a list: nothing", uR"({"type":"trackRemoved","payload":{"trackIds":"a2"}})"_s, {});
    row("trackRemoved with a list payload: parse error", uR"({"type":"trackRemoved","payload":["a2"]})"_s, {},
        kParseError);

    row("answer", uR"({"type":"answer","payload":{"type":"answer","sdp":"v=0 a"}})"_s, {u"answer v=0 a"_s});
    // A wrong type is an error but a missing sdp is not: the next row is dropped without a call or
    // a log line.
    row("answer with a numeric sdp: parse error", uR"({"type":"answer","payload":{"sdp":5}})"_s, {}, kParseError);
    row("answer without sdp: nothing, no line", uR"({"type":"answer","payload":{"type":"answer"}})"_s, {});
    row("answer without payload: nothing", uR"({"type":"answer"})"_s, {});
    row("offer", uR"({"type":"offer","payload":{"type":"offer","sdp":"v=0 o"}})"_s, {u"offer v=0 o"_s});
    // More lenient than trackRemoved, where a list payload is a parse error.
    row("offer with a list payload: nothing", uR"({"type":"offer","payload":["v=0"]})"_s, {});

    row("iceCandidate", uR"({"type":"iceCandidate","payload":{"candidate":"cand","sdpMid":"0","sdpMLineIndex":1}})"_s,
        {u"ice cand 0 1"_s});
    // Each part is optional and reported as absent, so an empty payload still makes the call;
    // without any payload there is none.
    row("iceCandidate, parts missing", uR"({"type":"iceCandidate","payload":{}})"_s, {u"ice none none none"_s});
    row("iceCandidate with a text index: parse error",
        uR"({"type":"iceCandidate","payload":{"candidate":"c","sdpMLineIndex":"1"}})"_s, {}, kParseError);
    row("iceCandidate without payload: nothing", uR"({"type":"iceCandidate"})"_s, {});

    row("error without payload", uR"({"type":"error","senderId":"sfu"})"_s, {u"error unknown SFU error"_s});
    row("error with a message", uR"({"type":"error","payload":{"message":"房间已满"}})"_s, {u"error 房间已满"_s});
    row("error with a payload but no message", uR"({"type":"error","payload":{"code":3}})"_s,
        {u"error unknown SFU error"_s});

    row("unknown type", uR"({"type":"bogus","payload":{}})"_s, {},
        u"[WARNING] [SfuSignaling] [SfuSignaling] unknown type: bogus"_s);
    row("types are case-sensitive", uR"({"type":"Answer","payload":{"sdp":"v=0"}})"_s, {},
        u"[WARNING] [SfuSignaling] [SfuSignaling] unknown type: Answer"_s);
    // An absent type is handled as an unknown one, while a type that is not text fails as a parse
    // error two rows below.
    row("missing type reads as \"\"", uR"({"senderId":"u2"})"_s, {},
        u"[WARNING] [SfuSignaling] [SfuSignaling] unknown type: "_s);
    row("numeric type: parse error", uR"({"type":1})"_s, {}, kParseError);
    row("numeric senderId: parse error", uR"({"type":"participantLeft","senderId":2})"_s, {}, kParseError);
    row("not JSON: parse error", u"{\"type\":"_s, {}, kParseError);
    row("a JSON list: parse error", uR"([{"type":"answer"}])"_s, {}, kParseError);
    // As a text frame this would be recorded as "left u5"; only the frame kind makes it fail.
    QTest::newRow("a binary frame: parse error")
        << uR"({"type":"participantLeft","senderId":"u5"})"_s << true << QStringList() << kParseError;
}

void TestSfuSignalingReceive::eachFrameAsTheCallbacksHearIt()
{
    QFETCH(QString, frame);
    QFETCH(bool, binary);
    QFETCH(QStringList, calls);
    QFETCH(QString, logged);

    // Starts after init has connected, so the log lines of connecting are not counted.
    LogCapture log;
    deliver({frame}, binary);
    QCOMPARE(callsBeforeSentinel(), calls);
    if (logged.isEmpty()) {
        // No line at all is allowed, which also requires the sentinel to be read without logging.
        QCOMPARE(log.lines(), QStringList());
    } else {
        QVERIFY2(!log.lines().isEmpty() && LogCapture::afterStamp(log.lines().first()).startsWith(logged),
                 qPrintable(log.joined()));
        // A parse error spans several lines: the message comes first and the stack trace last,
        // naming the method that caught it.
        if (logged == kParseError) {
            QVERIFY2(log.lines().last().startsWith(u"Stack trace: #0 "_s) &&
                         log.lines().last().endsWith(u"SfuSignalingService.onData"_s),
                     qPrintable(log.joined()));
        }
    }
    // The frame after it was read as usual, and the connection stays up.
    QCOMPARE(m_calls.last(), kSentinelCall);
    QVERIFY(m_service->isConnected());
}

void TestSfuSignalingReceive::unsetCallbacksLeaveTheirPayloadUnread_data()
{
    QTest::addColumn<QString>("frame");
    // False means the bad field goes unnoticed because nobody asked for it; true means the frame
    // is rejected even with no callback set.
    QTest::addColumn<bool>("parseError");

    QTest::newRow("trackAvailable without kind")
        << uR"({"type":"trackAvailable","payload":{"trackId":"a"}})"_s << false;
    QTest::newRow("trackAvailable still needs an object payload") << uR"({"type":"trackAvailable"})"_s << true;
    // The same kind of content is a parse error in the other table, where the callback is set and
    // the entries are read.
    QTest::newRow("peerList holding a number") << uR"({"type":"peerList","payload":[1]})"_s << false;
    QTest::newRow("participantJoined with a numeric id")
        << uR"({"type":"participantJoined","payload":{"id":1}})"_s << false;
    QTest::newRow("error with a numeric message") << uR"({"type":"error","payload":{"message":1}})"_s << false;
    QTest::newRow("answer with a numeric sdp is still checked")
        << uR"({"type":"answer","payload":{"sdp":1}})"_s << true;
    // The id list is empty, so no call would follow in any case; the owner is still read before
    // the ids are gone through.
    QTest::newRow("trackRemoved with a numeric owner is still checked")
        << uR"({"type":"trackRemoved","payload":{"trackIds":[],"ownerId":1}})"_s << true;
}

// Without its callback a frame calls nothing; the checks of the frame's
// shape still run, the fields only its callback needs are not read.
void TestSfuSignalingReceive::unsetCallbacksLeaveTheirPayloadUnread()
{
    QFETCH(QString, frame);
    QFETCH(bool, parseError);

    // onParticipantLeft stays set, since deliver waits for the sentinel through it.
    m_service->onTrackAvailable = nullptr;
    m_service->onPeerList = nullptr;
    m_service->onParticipantJoined = nullptr;
    m_service->onError = nullptr;
    m_service->onAnswer = nullptr;
    m_service->onTrackRemoved = nullptr;
    LogCapture log;
    deliver({frame});
    QCOMPARE(callsBeforeSentinel(), QStringList());
    // Compared both ways, so an unexpected parse error fails the row just as a missing one does.
    QCOMPARE(log.contains(kParseError), parseError);
}

// The owner may swap a callback from inside it (the confirmation wait
// installs its own and puts the old one back): the running one finishes
// unharmed and the next frame reaches the new one.
void TestSfuSignalingReceive::callbacksSwappedWhileTheyRun()
{
    const SfuSignalingService::RoomCallback original = m_service->onConferenceCreated;
    const QString captured = u"a capture that must outlive the swap"_s;
    // The captured text is read after the assignment, so the expected "waited" entry needs the
    // service to keep the running callback alive until it returns.
    m_service->onConferenceCreated = [this, original, captured](const QString &room) {
        m_service->onConferenceCreated = original; // destroys this lambda's stored copy
        m_calls.append(u"waited "_s + room + u' ' + captured);
    };
    // The swap happens in the middle of one frame: "a" reaches this callback, "b" and "c" the new
    // one, so the service has to look the callback up again for each id.
    m_service->onTrackRemoved = [this](const QString &track, const QString &) {
        m_calls.append(u"first "_s + track);
        m_service->onTrackRemoved = [this](const QString &next, const QString &) { m_calls.append(u"then "_s + next); };
    };
    // Two confirmations: the first reaches the temporary callback, the second the restored
    // recording one.
    deliver({uR"({"type":"conferenceCreated"})"_s, uR"({"type":"conferenceCreated"})"_s,
             uR"({"type":"trackRemoved","payload":{"trackIds":["a","b","c"]}})"_s});
    QCOMPARE(callsBeforeSentinel(), (QStringList{u"waited conf_g1 "_s + captured, u"created conf_g1"_s, u"first a"_s,
                                                 u"then b"_s, u"then c"_s}));
}

// A callback that waits in a nested event loop does not let what the socket
// reports meanwhile in while it runs: the socket's end is handled after the
// frame, not inside it.
void TestSfuSignalingReceive::framesAreReadOneAtATime()
{
    m_service->onParticipantLeft = [this](const QString &peer) {
        m_calls.append(u"begin "_s + peer);
        if (peer == u"u1") {
            // The unit hangs up while the owner is still busy with this frame.
            m_conference->endpoint.dropConnections(true);
            // Runs a nested event loop until the endpoint has no open socket; the short wait after
            // it gives the client's side time to report the close while this callback is still
            // running.
            QVERIFY(QTest::qWaitFor([this] { return m_conference->endpoint.openConnections().isEmpty(); }, 5000));
            QTest::qWait(20);
        }
        m_calls.append(u"end "_s + peer);
    };
    QCOMPARE(m_conference->endpoint.sendText(m_connection, uR"({"type":"participantLeft","senderId":"u1"})"_s), 1);
    // Waits for the begin, the end and the disconnect. A close handled too early would also give
    // three entries, but with "disconnected" between the other two.
    QTRY_COMPARE(m_calls.size(), 3);
    QCOMPARE(m_calls, (QStringList{u"begin u1"_s, u"end u1"_s, u"disconnected"_s}));
}

// A callback may let the service go (its owner leaves): the rest of the
// frame and the frames behind it are not read by a service that is gone.
void TestSfuSignalingReceive::callbackThatDropsTheServiceEndsTheFrame()
{
    // Records the track before the reset, because the reference passed in may not outlive the
    // service. Reading on would add "removed b".
    m_service->onTrackRemoved = [this](const QString &track, const QString &) {
        m_calls.append(u"removed "_s + track);
        m_service.reset();
    };
    QCOMPARE(
        m_conference->endpoint.sendText(m_connection, uR"({"type":"trackRemoved","payload":{"trackIds":["a","b"]}})"_s),
        1);
    // Sent before the event loop is waited on, so it follows the frame whose callback destroys the
    // service; if it were still read, "left late" would be recorded.
    QCOMPARE(m_conference->endpoint.sendText(m_connection, uR"({"type":"participantLeft","senderId":"late"})"_s), 1);
    QTRY_VERIFY(!m_service);
    // Leaves time for a late call: neither the second frame nor the closing socket may add an
    // entry, not even "disconnected".
    QTest::qWait(50);
    QCOMPARE(m_calls, QStringList{u"removed a"_s});
}

BREVANT_TEST_GUILESS_MAIN(TestSfuSignalingReceive)
#include "tst_sfu_signaling_receive.moc"
