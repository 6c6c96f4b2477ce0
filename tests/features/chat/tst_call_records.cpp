/*
 * Checks the text a chat shows for a call signal, first straight from CallRecordText::text and
 * then as it reaches a row on screen. The table test asks for each entry twice, as the one who
 * sent the signal and as the one who got it, so a mix-up of the two sides fails wherever their
 * wordings differ. The second test hands message contents and senders to the rows fixture, opens
 * them as a chat and compares the line and the side of each row with its record; it starts the
 * fixture first and stops it at the end.
 */
#include "features/webrtc/call_record_text.h"
#include "message_rows_fixture.h"
#include "test_registry.h"

#include <QDir>
#include <QQuickWindow>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

// The call records of a chat: the line for each kind of call signal, read
// from the side of whoever reads it, and the rows of a chat that holds them.
class TestCallRecords : public QObject, private MessageRowsFixture
{
    Q_OBJECT

private slots:
    void recordLine_data();
    void recordLine();
    void aChatShowsEachRecord();

private:
    static QString callRecordsShotPath(const QString &name)
    {
        // The folder is made before the path is handed out, because saving an image does not
        // create missing directories.
        const QString shots = QDir::temp().filePath(u"brevant-calling-screen-shots"_s);
        QDir().mkpath(shots);
        return QDir(shots).filePath(name);
    }
};

void TestCallRecords::recordLine_data()
{
    QTest::addColumn<QString>("callType");
    QTest::addColumn<QString>("type");
    QTest::addColumn<std::optional<qint64>>("duration");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("received");

    // An empty optional of exactly the column's type: a data row rejects a value of another type,
    // so a bare std::nullopt would not fit.
    const std::optional<qint64> none;
    QTest::newRow("video invitation") << u"video"_s << u"callInvite"_s << none << u"发起了视频通话"_s
                                      << u"邀请你进行视频通话"_s;
    QTest::newRow("voice invitation") << u"voice"_s << u"callInvite"_s << none << u"发起了语音通话"_s
                                      << u"邀请你进行语音通话"_s;
    QTest::newRow("refused") << u"voice"_s << u"callReject"_s << none << u"你拒绝了通话"_s << u"对方拒绝了通话"_s;
    QTest::newRow("cancelled") << u"voice"_s << u"callCancel"_s << none << u"你取消了通话"_s << u"对方取消了通话"_s;
    QTest::newRow("hangup without a duration")
        << u"voice"_s << u"callHangup"_s << none << u"通话结束"_s << u"通话结束"_s;
    // A duration of 0 reads like a missing one: the bare line, not "0:00".
    QTest::newRow("hangup after 0 s") << u"voice"_s << u"callHangup"_s << std::optional<qint64>(0) << u"通话结束"_s
                                      << u"通话结束"_s;
    QTest::newRow("hangup after 59 s: minutes unpadded")
        << u"voice"_s << u"callHangup"_s << std::optional<qint64>(59) << u"通话结束 0:59"_s << u"通话结束 0:59"_s;
    // 3725 s is 62 full minutes (3720 s) and 5 s: the minutes run on past 59 and the seconds keep
    // two digits.
    QTest::newRow("hangup after 3725 s: no hours field")
        << u"video"_s << u"callHangup"_s << std::optional<qint64>(3725) << u"通话结束 62:05"_s << u"通话结束 62:05"_s;
    QTest::newRow("busy") << u"voice"_s << u"callBusy"_s << none << u"对方正忙"_s << u"对方正忙"_s;
    QTest::newRow("no answer") << u"voice"_s << u"callNoAnswer"_s << none << u"对方未接听"_s << u"未接听"_s;
    QTest::newRow("accepted") << u"video"_s << u"callAccept"_s << none << u"视频通话"_s << u"视频通话"_s;
    QTest::newRow("ringing") << u"voice"_s << u"callRinging"_s << none << u"语音通话"_s << u"语音通话"_s;
    // The records the client adds itself when call signals arrive.
    QTest::newRow("a local call record, audio is voice")
        << u"audio"_s << u"call"_s << std::optional<qint64>(30) << u"语音通话"_s << u"语音通话"_s;
    QTest::newRow("no kind") << u"video"_s << QString() << none << u"视频通话"_s << u"视频通话"_s;
}

void TestCallRecords::recordLine()
{
    QFETCH(QString, callType);
    QFETCH(QString, type);
    QFETCH(std::optional<qint64>, duration);
    QFETCH(QString, sent);
    QFETCH(QString, received);
    // The third argument tells whether the reader sent the signal: for callReject, true gives the
    // "you refused" line and false the "other side refused" one.
    QCOMPARE(CallRecordText::text(callType, type, true, duration), sent);
    QCOMPARE(CallRecordText::text(callType, type, false, duration), received);
}

// A chat with each kind of record, from the peer and from the user: each
// row's line is the record's, the duration read from the message.
void TestCallRecords::aChatShowsEachRecord()
{
    QVERIFY(startRows());
    const QString self = rowsSelfId();
    const QString peer = u"u-han"_s;
    struct Record
    {
        QJsonObject content;
        QString sender;
        QString line;
    };
    // Records without a callType cover signals whose line does not depend on it. The last one has
    // the subtype callHangup, yet its line is the plain voice call, because the line follows its
    // type, "call".
    const QList<Record> records{
        {{{u"type"_s, u"callInvite"_s}, {u"callType"_s, u"video"_s}}, self, u"发起了视频通话"_s},
        {{{u"type"_s, u"callInvite"_s}, {u"callType"_s, u"video"_s}}, peer, u"邀请你进行视频通话"_s},
        {{{u"type"_s, u"callNoAnswer"_s}}, self, u"对方未接听"_s},
        {{{u"type"_s, u"callNoAnswer"_s}}, peer, u"未接听"_s},
        {{{u"type"_s, u"callReject"_s}}, peer, u"对方拒绝了通话"_s},
        {{{u"type"_s, u"callCancel"_s}}, self, u"你取消了通话"_s},
        {{{u"type"_s, u"callBusy"_s}}, peer, u"对方正忙"_s},
        {{{u"type"_s, u"callHangup"_s}, {u"duration"_s, 59}}, self, u"通话结束 0:59"_s},
        {{{u"type"_s, u"callHangup"_s}, {u"callType"_s, u"video"_s}, {u"duration"_s, 3725}}, peer, u"通话结束 62:05"_s},
        {{{u"type"_s, u"callHangup"_s}}, peer, u"通话结束"_s},
        {{{u"type"_s, u"call"_s}, {u"callType"_s, u"audio"_s}, {u"callSubType"_s, u"callHangup"_s}},
         peer,
         u"语音通话"_s},
    };
    // Parallel lists: entry i of both belongs to record i.
    QList<QJsonObject> contents;
    QStringList senders;
    for (const Record &record : records) {
        contents.append(record.content);
        senders.append(record.sender);
    }
    openRows(contents, {}, senders);
    // With 11 records, record 0 is the oldest and sits at index 10, record 10 at index 0.
    for (qsizetype i = 0; i < records.size(); ++i) {
        // The list shows the newest at the bottom, first in its order.
        const int newestFirst = int(records.size() - 1 - i);
        QQuickItem *record = rowItem(newestFirst, u"callContent"_s);
        // Stops before a missing row is read, and names the line that was expected there.
        QVERIFY2(record, qPrintable(records.at(i).line));
        QCOMPARE(record->property("line").toString(), records.at(i).line);
        QCOMPARE(record->property("isMine").toBool(), records.at(i).sender == self);
    }
    // List and window grow so that more rows fit in the picture, and a new frame is awaited so
    // that the grab shows the new size.
    m_list->setProperty("height", 800);
    m_f->scene.window()->resize(480, 860);
    QVERIFY(QmlScene::waitForFrame(m_f->scene.window()));
    m_f->scene.window()->grabWindow().save(callRecordsShotPath(u"call-records.png"_s));
    stopRows();
}

BREVANT_TEST_MAIN(TestCallRecords)
#include "tst_call_records.moc"
