/*
 * Runs an SFU signalling client against a fake conference endpoint and checks the frames that
 * arrive there. Qt Test calls init() and cleanup() around each data row, so every row gets a new
 * conference, a new service and an empty frame list. A row carries a lambda that performs one send
 * plus the expected type and payload; the test connects, runs the lambda and polls the endpoint
 * until the frame is in. connect() has to finish before a send can have any effect, and the last
 * test checks the opposite case, before connecting and after dispose().
 */
#include "conference_session.h"
#include "features/webrtc/sfu_signaling_service.h"
#include "log_capture.h"
#include "run_task.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {
const QString kSfuSendsUser = u"u1001"_s;
const QString kSfuSendsToken = u"token-sfu-sends"_s;

using SfuSend = std::function<void(SfuSignalingService &)>;

// Text that does not parse gives an empty object here, and an empty object is how a row says "no
// payload". A mistyped literal therefore shows up as a key order mismatch in the test, not as a
// parse error.
QJsonObject sfuSendsJson(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
} // namespace

// Each send as the conference endpoint receives it over the client's real
// socket: one plain JSON text frame with "type", "roomId" and "payload" in
// that order, no "payload" when there is none, and nothing at all without
// a socket.
class TestSfuSignalingSends : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void eachSendAsTheEndpointReceivesIt_data();
    void eachSendAsTheEndpointReceivesIt();
    void leaveHasExactlyTypeAndRoom();
    void withoutSocketNothingIsWritten_data();
    void withoutSocketNothingIsWritten();

private:
    // Declared before the service it creates, so that even without cleanup() the service would be
    // destroyed first.
    std::unique_ptr<ConferenceSession> m_conference;
    std::unique_ptr<SfuSignalingService> m_service;
};

void TestSfuSignalingSends::init()
{
    m_conference = std::make_unique<ConferenceSession>();
    // A failed check in init() makes Qt Test skip the test function, so the tests can use both
    // pointers without checking them.
    QVERIFY(m_conference->start(kSfuSendsUser, kSfuSendsToken));
    m_conference->endpoint.setScripted(false);
    m_service = m_conference->makeService(kSfuSendsUser, u"Alice"_s);
}

void TestSfuSignalingSends::cleanup()
{
    // The client goes before the conference it is connected to; the reverse order would take the
    // endpoint away under an open socket.
    m_service.reset();
    m_conference.reset();
}

void TestSfuSignalingSends::eachSendAsTheEndpointReceivesIt_data()
{
    QTest::addColumn<SfuSend>("send");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QJsonObject>("payload"); // empty: the frame has no "payload"

    // The expected participantName is empty although init() makes the service with "Alice": the
    // name given there does not reach this frame.
    QTest::newRow("conferenceCreate") << SfuSend([](SfuSignalingService &s) { s.sendConferenceCreate(u"session-1"_s); })
                                      << u"conferenceCreate"_s
                                      << sfuSendsJson(R"({"participantName":"","sessionId":"session-1"})");
    QTest::newRow("conferenceJoin") << SfuSend([](SfuSignalingService &s) { s.sendConferenceJoin(u"session-2"_s); })
                                    << u"conferenceJoin"_s
                                    << sfuSendsJson(R"({"participantName":"","sessionId":"session-2"})");
    // The two \r\n are decoded by different readers: in the argument by the C++ compiler, in the
    // raw literal by the JSON parser. Both end up as the same CR and LF characters.
    QTest::newRow("offer") << SfuSend([](SfuSignalingService &s) { s.sendOffer(u"v=0\r\no=offer"_s); }) << u"offer"_s
                           << sfuSendsJson(R"({"type":"offer","sdp":"v=0\r\no=offer"})");
    QTest::newRow("answer") << SfuSend([](SfuSignalingService &s) { s.sendAnswer(u"v=0\r\no=answer"_s); })
                            << u"answer"_s << sfuSendsJson(R"({"type":"answer","sdp":"v=0\r\no=answer"})");
    QTest::newRow("iceCandidate, directly in the payload") << SfuSend([](SfuSignalingService &s) {
        s.sendIceCandidate(
            {.candidate = u"candidate:1 1 udp 1 127.0.0.1 5000 typ host"_s, .sdpMid = u"0"_s, .sdpMLineIndex = 0});
    }) << u"iceCandidate"_s << sfuSendsJson(R"({"candidate":
        "candidate:1 1 udp 1 127.0.0.1 5000 typ host","sdpMid":"0","sdpMLineIndex":0})");
    // Unset optionals must be present as null. QJsonObject tells a null value from a missing key
    // when comparing, so leaving the keys out would fail this row.
    QTest::newRow("iceCandidate without mid and index: null")
        << SfuSend([](SfuSignalingService &s) { s.sendIceCandidate({.candidate = u"c"_s}); }) << u"iceCandidate"_s
        << sfuSendsJson(R"({"candidate":"c","sdpMid":null,"sdpMLineIndex":null})");
    QTest::newRow("trackSubscribe") << SfuSend([](SfuSignalingService &s) { s.sendTrackSubscribe(u"track-a1"_s); })
                                    << u"trackSubscribe"_s << sfuSendsJson(R"({"trackId":"track-a1"})");
    QTest::newRow("trackSubscribeBatch") << SfuSend([](SfuSignalingService &s) {
        s.sendTrackSubscribeBatch({u"track-a1"_s, u"track-v1"_s});
    }) << u"trackSubscribeBatch"_s << sfuSendsJson(R"({"trackIds":["track-a1","track-v1"]})");
    // The expected object has one key, so isEmpty() is false and the test still asks for "payload"
    // in the frame.
    QTest::newRow("trackSubscribeBatch of none still names the list")
        << SfuSend([](SfuSignalingService &s) { s.sendTrackSubscribeBatch({}); }) << u"trackSubscribeBatch"_s
        << sfuSendsJson(R"({"trackIds":[]})");
    QTest::newRow("peerSync: no payload")
        << SfuSend([](SfuSignalingService &s) { s.sendPeerSync(); }) << u"peerSync"_s << QJsonObject();
    QTest::newRow("conferenceLeave: no payload")
        << SfuSend([](SfuSignalingService &s) { s.sendConferenceLeave(); }) << u"conferenceLeave"_s << QJsonObject();
}

void TestSfuSignalingSends::eachSendAsTheEndpointReceivesIt()
{
    QFETCH(SfuSend, send);
    QFETCH(QString, type);
    QFETCH(QJsonObject, payload);

    runTask(m_service->connect(u"g1"_s, u"conf_g1"_s, kSfuSendsToken));
    // Capturing starts after connect(), so the empty log asserted at the end speaks for the send
    // alone.
    LogCapture log;
    send(*m_service);
    // The frame crosses a socket and arrives later, hence the polling. The count covers frames of
    // any type, so connecting must not have sent one itself.
    QTRY_COMPARE(m_conference->endpoint.frames().size(), 1);

    const FakeConferenceFrame &frame = m_conference->endpoint.frames().first();
    QVERIFY(!frame.binary);
    QCOMPARE(frame.userId, kSfuSendsUser);
    const QStringList keys =
        payload.isEmpty() ? QStringList{u"type"_s, u"roomId"_s} : QStringList{u"type"_s, u"roomId"_s, u"payload"_s};
    // The order needs its own check because QJsonObject keeps its keys sorted and would hide it.
    // Comparing the whole list also proves that no further key is there.
    QCOMPARE(frame.keyOrder(), keys);
    QCOMPARE(frame.json().value(u"type"_s).toString(), type);
    QCOMPARE(frame.json().value(u"roomId"_s).toString(), u"conf_g1"_s);
    // A missing "payload" also reads as an empty object, so for peerSync and conferenceLeave this
    // line would pass either way; the key list above is what proves the absence.
    QCOMPARE(frame.json().value(u"payload"_s).toObject(), payload);
    // Sends write no log line (and so nothing of a description or candidate).
    QCOMPARE(log.lines(), QStringList());
}

// Exactly two keys: the leave names the room it was connected to and nothing else.
void TestSfuSignalingSends::leaveHasExactlyTypeAndRoom()
{
    runTask(m_service->connect(QString(), u"conf_room-7"_s, kSfuSendsToken));
    m_service->sendConferenceLeave();
    QTRY_COMPARE(m_conference->endpoint.frames().size(), 1);
    // Compares the raw text, so spacing and key order count too. The null first argument of
    // connect() leaves no trace in the frame.
    QCOMPARE(m_conference->endpoint.frames().first().text,
             u"{\"type\":\"conferenceLeave\",\"roomId\":\"conf_room-7\"}"_s);
}

void TestSfuSignalingSends::withoutSocketNothingIsWritten_data()
{
    QTest::addColumn<bool>("connectFirst"); // else: before connect
    QTest::newRow("before connect") << false;
    QTest::newRow("after dispose") << true;
}

void TestSfuSignalingSends::withoutSocketNothingIsWritten()
{
    QFETCH(bool, connectFirst);
    if (connectFirst) {
        // Opens the socket and gives it up again, so the sends below meet a service that had a
        // connection, not one that never got that far.
        runTask(m_service->connect(u"g1"_s, u"conf_g1"_s, kSfuSendsToken));
        m_service->dispose();
    }
    LogCapture log;
    // The same nine sends as in the table above. None may throw, write a frame or log a line.
    m_service->sendConferenceCreate(u"s1"_s);
    m_service->sendConferenceJoin(u"s1"_s);
    m_service->sendOffer(u"v=0"_s);
    m_service->sendAnswer(u"v=0"_s);
    m_service->sendIceCandidate({.candidate = u"c"_s});
    m_service->sendTrackSubscribe(u"t1"_s);
    m_service->sendTrackSubscribeBatch({u"t1"_s});
    m_service->sendPeerSync();
    m_service->sendConferenceLeave();

    // A frame sent just before the end would have arrived by the time a later one does.
    if (!connectFirst) {
        // A second service of the same user supplies the later frame. With peerSync as the single
        // frame, nothing from the nine sends can have come before it.
        auto other = m_conference->makeService(kSfuSendsUser);
        runTask(other->connect(u"g1"_s, u"conf_g1"_s, kSfuSendsToken));
        other->sendPeerSync();
        QTRY_COMPARE(m_conference->endpoint.frames().size(), 1);
        QCOMPARE(m_conference->endpoint.frames().first().connectionId, m_conference->connectionOf(kSfuSendsUser));
    } else {
        // Once the endpoint sees the connection closed, whatever was written to it earlier has
        // been delivered, so the frame count can be compared without polling.
        QTRY_COMPARE(m_conference->endpoint.openConnections().size(), 0);
        QCOMPARE(m_conference->endpoint.frames().size(), 0);
    }
    QCOMPARE(log.lines(), QStringList());
}

// The moc output has to be included in this file, because the Q_OBJECT class is declared here and
// not in a header.
BREVANT_TEST_GUILESS_MAIN(TestSfuSignalingSends)
#include "tst_sfu_signaling_sends.moc"
