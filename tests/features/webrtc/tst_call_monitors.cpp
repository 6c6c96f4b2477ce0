/*
 * Checks the bookkeeping and parsing around calls with no window or live connection: set-up
 * history, per-peer statistics, ICE configuration from settings, STUN addresses and control
 * messages. Each test builds its own objects, so they share no state and can run in any order. The
 * address and message tests take their cases from data tables, where a null expected string stands
 * for input that is turned down.
 */
#include "features/webrtc/adaptive_bitrate_manager.h"
#include "features/webrtc/data_channel_message.h"
#include "features/webrtc/ice_server_config.h"
#include "features/webrtc/peer_connection.h"
#include "features/webrtc/performance_monitor.h"
#include "features/webrtc/quality_monitor_manager.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// What the media engine records about its calls, the ICE servers it hands
// webrtcbin, and how a control-channel message is read.
class TestCallMonitors : public QObject
{
    Q_OBJECT

private slots:
    void historyKeepsTheLastHundred();
    void resetKeepsHistoryDisposeClears();
    void connectionTimerCountsCandidates();
    void peerStatsReplacedPerPeer();
    void loopbackSettingPinsIceWithoutServers();
    void stunUrlsInWebrtcbinForm_data();
    void stunUrlsInWebrtcbinForm();
    void controlMessageDecoding_data();
    void controlMessageDecoding();
};

void TestCallMonitors::historyKeepsTheLastHundred()
{
    // The argument is the history limit. The loop below makes 101 records, one more than fits.
    PerformanceMonitor monitor(100);
    for (int i = 0; i < 101; ++i) {
        monitor.startConnectionTimer();
        // Round i counts i candidates, so the count identifies the record: rounds 0 to 100 leave 1
        // in the first kept record and 100 in the last.
        for (int c = 0; c < i; ++c)
            monitor.incrementIceCandidateCount();
        monitor.stopConnectionTimer();
    }
    // The 101st record dropped the oldest (the one with no candidates).
    QCOMPARE(monitor.history().size(), 100);
    QCOMPARE(monitor.history().first().iceCandidateCount, 1);
    QCOMPARE(monitor.history().last().iceCandidateCount, 100);
}

void TestCallMonitors::resetKeepsHistoryDisposeClears()
{
    PerformanceMonitor monitor;
    monitor.startConnectionTimer();
    monitor.incrementIceCandidateCount();
    monitor.stopConnectionTimer();
    // A second set-up is left running with one candidate, so reset() has a start time and a count
    // to clear. It was never stopped, so it adds no record and the history stays at one.
    monitor.startConnectionTimer();
    monitor.incrementIceCandidateCount();
    monitor.reset();
    // A start time of 0 means that no set-up is being timed.
    QCOMPARE(monitor.connectionStartTime(), 0);
    QCOMPARE(monitor.iceCandidateCount(), 0);
    QCOMPARE(monitor.history().size(), 1);
    monitor.dispose();
    QVERIFY(monitor.history().isEmpty());
}

void TestCallMonitors::connectionTimerCountsCandidates()
{
    PerformanceMonitor monitor;
    QCOMPARE(monitor.connectionStartTime(), 0);
    // This candidate arrives before the timer starts and must not be counted in the next record.
    monitor.incrementIceCandidateCount();
    // A new set-up starts its count afresh.
    monitor.startConnectionTimer();
    QVERIFY(monitor.connectionStartTime() > 0);
    QCOMPARE(monitor.iceCandidateCount(), 0);
    monitor.incrementIceCandidateCount();
    monitor.incrementIceCandidateCount();
    monitor.stopConnectionTimer();
    QCOMPARE(monitor.history().last().iceCandidateCount, 2);
    // Start and stop can fall within the same millisecond, so 0 is a valid duration.
    QVERIFY(monitor.history().last().setupMilliseconds >= 0);
}

void TestCallMonitors::peerStatsReplacedPerPeer()
{
    QualityMonitorManager quality;
    AdaptiveBitrateManager bitrate;
    // Statistics are keyed by peer id: three updates for two ids leave two entries, and the later
    // latency of 30 replaces the 10 for u2002.
    quality.updatePeerStats(u"u2002"_s, {{u"latency"_s, 10}});
    quality.updatePeerStats(u"conf_9"_s, {{u"latency"_s, 20}});
    quality.updatePeerStats(u"u2002"_s, {{u"latency"_s, 30}});
    QCOMPARE(quality.peerStats().size(), 2);
    QCOMPARE(quality.peerStats().value(u"u2002"_s).value(u"latency"_s).toInt(), 30);
    // Stopping also drops the collected statistics, so no peer from an ended call is left in the
    // map.
    quality.stopMonitoring();
    bitrate.stopAdaptiveBitrate();
    QVERIFY(quality.peerStats().isEmpty());
    QVERIFY(quality.qualities().isEmpty());
}

void TestCallMonitors::loopbackSettingPinsIceWithoutServers()
{
    // Declared before the settings so that it is destroyed after them: QSettings may still write
    // its file on destruction.
    QTemporaryDir directory;
    QSettings settings(directory.filePath(u"client.ini"_s), QSettings::IniFormat);
    settings.setValue(u"deployment/stunServer"_s, u"stun:stun.example.org:3478"_s);
    // Both keys are set on purpose: the loopback flag must win over the configured STUN server and
    // leave the list empty.
    settings.setValue(u"deployment/iceLoopbackOnly"_s, true);
    const IceServerConfig pinned = IceServerConfig::defaultConfig(settings);
    QVERIFY(pinned.servers.isEmpty());
    QVERIFY(pinned.loopbackOnly);
    QCOMPARE(pinned.toJson().value(u"servers"_s).toArray().size(), 0);
    QCOMPARE(pinned.toJson().value(u"transportPolicy"_s).toString(), u"all"_s);

    // Only the flag changes. The STUN address is still in the settings and comes back as the
    // single server.
    settings.setValue(u"deployment/iceLoopbackOnly"_s, false);
    const IceServerConfig open = IceServerConfig::defaultConfig(settings);
    QVERIFY(!open.loopbackOnly);
    QCOMPARE(open.servers.size(), 1);
}

void TestCallMonitors::stunUrlsInWebrtcbinForm_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("stun: host and port") << u"stun:stun.example.org:3478"_s << u"stun://stun.example.org:3478"_s;
    QTest::newRow("already webrtcbin's form") << u"stun://127.0.0.1:3478"_s << u"stun://127.0.0.1:3478"_s;
    // Other schemes are not rewritten; they give an empty string, as does a STUN address without a
    // host.
    QTest::newRow("turn is not stun") << u"turn:relay.example.org:3478"_s << QString();
    QTest::newRow("scheme alone") << u"stun:"_s << QString();
}

void TestCallMonitors::stunUrlsInWebrtcbinForm()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(PeerConnection::webrtcbinStunServer(url), expected);
}

void TestCallMonitors::controlMessageDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QString>("type"); // null: dropped

    // The same bytes go through both decoders and must give the same type.
    const QByteArray mute = R"({"type":"muteAudio","timestamp":1700000000000})";
    QTest::newRow("text object") << mute << false << u"muteAudio"_s;
    QTest::newRow("binary object") << mute << true << u"muteAudio"_s;
    // Valid JSON is not enough: an array, or a bare string as further down, is dropped because a
    // message has to be an object.
    QTest::newRow("text array") << QByteArray("[1,2]") << false << QString();
    QTest::newRow("binary array") << QByteArray("[1,2]") << true << QString();
    QTest::newRow("not json") << QByteArray("muteAudio") << false << QString();
    QTest::newRow("empty text") << QByteArray() << false << QString();
    QTest::newRow("empty binary") << QByteArray() << true << QString();
    QTest::newRow("json string") << QByteArray("\"muteAudio\"") << false << QString();
    // Each byte is one character: é as the two UTF-8 bytes reads as two characters.
    QTest::newRow("binary bytes as Latin-1")
        << QByteArray("{\"type\":\"caf\xc3\xa9\"}") << true << u"caf\u00c3\u00a9"_s;
    QTest::newRow("text as UTF-8") << QByteArray("{\"type\":\"caf\xc3\xa9\"}") << false << u"caf\u00e9"_s;
    // A control character must be escaped inside a string; between tokens
    // white space may be raw.
    const char rawNulText[] = "{\"type\":\"o\",\"a\x00" "b\":1}";
    // The length is given explicitly, since the NUL inside would otherwise end the text early;
    // minus one leaves out the terminator.
    const QByteArray rawNul(rawNulText, sizeof rawNulText - 1);
    QTest::newRow("raw NUL in a key, text") << rawNul << false << QString();
    QTest::newRow("raw NUL in a key, binary") << rawNul << true << QString();
    QTest::newRow("raw tab in a value") << QByteArray("{\"type\":\"a\tb\"}") << false << QString();
    // The escaped quote does not close the string, so the newline after it is still inside and the
    // message is dropped.
    QTest::newRow("raw newline after an escaped quote")
        << QByteArray("{\"type\":\"a\\\"\n\"}") << true << QString();
    QTest::newRow("escaped newline") << QByteArray("{\"type\":\"a\\nb\"}") << false << u"a\nb"_s;
    // In the JSON the value is a, then two backslashes, then the closing quote. The backslashes
    // pair up, so the quote does end the string and the newline after it is allowed white space.
    QTest::newRow("raw white space between tokens")
        << QByteArray("{\n\t\"type\" :\r\n\"a\\\\\"\n}") << true << u"a\\"_s;
}

void TestCallMonitors::controlMessageDecoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, binary);
    QFETCH(QString, type);
    // Text rows are decoded from UTF-8 first, while binary rows pass their raw bytes on; the two é
    // rows differ for this reason.
    const auto decoded =
        binary ? DataChannelMessage::decodeBinary(bytes) : DataChannelMessage::decodeText(QString::fromUtf8(bytes));
    // Tests for null rather than empty, because null is the table's mark for a dropped message.
    QCOMPARE(decoded.has_value(), !type.isNull());
    if (decoded) QCOMPARE(decoded->value(u"type"_s).toString(), type);
}

BREVANT_TEST_APPLESS_MAIN(TestCallMonitors)
#include "tst_call_monitors.moc"
