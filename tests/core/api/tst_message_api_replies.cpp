/*
 * Parses JSON literals straight into ActiveCallInfo and MessageReadReceipts, without a server or a
 * session. Each table row carries the JSON, a flag saying whether it must be refused, and the
 * record expected otherwise; the test function either expects a ModelParseError or compares the
 * whole record. Small helpers build matching JSON and values, so a row states only what differs
 * from the usual case.
 */
#include "core/api/active_call_info.h"
#include "core/api/message_read_receipts.h"
#include "core/models/model_parse_error.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kRepliesReadAt = u"2026-03-04T05:06:07.089123Z"_s;

// A valid reader without readAt. Entries in extra are added, or replace a key of the same name, so
// passing a numeric userId turns just that field wrong.
QJsonObject reader(const QJsonObject &extra = {})
{
    QJsonObject json{{u"userId"_s, u"u-1"_s}, {u"nickname"_s, u"韩梅梅"_s}, {u"avatar"_s, u"/a.png"_s}};
    for (auto entry = extra.begin(); entry != extra.end(); ++entry)
        json.insert(entry.key(), entry.value());
    return json;
}

// What a reply without keys gives, spelled out rather than taken from the
// struct's own defaults.
ActiveCallInfo voiceCall()
{
    ActiveCallInfo call;
    call.callType = u"voice"_s;
    call.callerAvatar = std::nullopt;
    return call;
}

// The parsed counterpart of reader(): the three texts must stay the same in both, and only the
// time varies.
MessageReadReceiptItem readerItem(std::optional<IsoDateTime> readAt)
{
    return {.userId = u"u-1"_s, .nickname = u"韩梅梅"_s, .avatar = u"/a.png"_s, .readAt = readAt};
}
} // namespace

Q_DECLARE_METATYPE(ActiveCallInfo)
Q_DECLARE_METATYPE(MessageReadReceipts)

// The two reply records of the message calls, JSON literal to value: the
// defaults of absent keys, the numbers and times the server may send, and the
// wrong types that refuse the whole record.
class TestMessageApiReplies : public QObject
{
    Q_OBJECT

private slots:
    void activeCall_data();
    void activeCall();
    void readReceipts_data();
    void readReceipts();
};

void TestMessageApiReplies::activeCall_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<ActiveCallInfo>("call");

    // A record that parses as it stands. The refusal rows below change one key of it at a time, so
    // that key alone can be the cause.
    const QJsonObject full{
        {u"sessionId"_s, u"s-1"_s},      {u"roomId"_s, u"r-1"_s},          {u"callerUserId"_s, u"u-1"_s},
        {u"callerName"_s, u"韩梅梅"_s},  {u"callerAvatar"_s, u"/a.png"_s}, {u"callType"_s, u"video"_s},
        {u"conversationId"_s, u"g-1"_s}, {u"participantCount"_s, 3},       {u"createdAt"_s, kRepliesReadAt}};
    QTest::newRow("every key; participantCount and createdAt are not kept")
        << full << false
        << ActiveCallInfo{.sessionId = u"s-1"_s,
                          .roomId = u"r-1"_s,
                          .callerUserId = u"u-1"_s,
                          .callerName = u"韩梅梅"_s,
                          .callerAvatar = u"/a.png"_s,
                          .callType = u"video"_s,
                          .conversationId = u"g-1"_s};
    QTest::newRow("empty: texts empty, no avatar, a voice call") << QJsonObject() << false << voiceCall();
    // Null is accepted even for participantCount, which is checked for its type but has no field
    // in the result.
    QTest::newRow("null values count as absent") << QJsonObject{{u"callType"_s, QJsonValue::Null},
                                                                {u"callerAvatar"_s, QJsonValue::Null},
                                                                {u"participantCount"_s, QJsonValue::Null}}
                                                 << false << voiceCall();

    // The keys that are not kept are in the list too: a participantCount sent as text or a numeric
    // createdAt refuses the record although neither value would be stored. A callerAvatar of 0 is
    // refused as well, since only null counts as absent.
    const struct
    {
        const char *key;
        QJsonValue value;
    } wrong[] = {
        {"sessionId", 7},          {"roomId", true},
        {"callerUserId", 1},       {"callerName", QJsonArray()},
        {"callerAvatar", 0},       {"callType", 1},
        {"conversationId", 2.5},   {"participantCount", u"3"_s},
        {"createdAt", 1772600767}, {"participantCount", QJsonObject()},
    };
    for (const auto &w : wrong) {
        QJsonObject json = full;
        // The key already exists in the copy, so insert() replaces its value and the other eight
        // stay valid.
        json.insert(QString::fromLatin1(w.key), w.value);
        // Every column needs a value, but activeCall() returns before it compares the empty record
        // of a refused row.
        QTest::addRow("%s of the wrong type is refused", w.key) << json << true << ActiveCallInfo{};
    }
}

void TestMessageApiReplies::activeCall()
{
    QFETCH(QJsonObject, json);
    QFETCH(bool, refused);
    QFETCH(ActiveCallInfo, call);

    if (refused) {
        QVERIFY_THROWS_EXCEPTION(ModelParseError, ActiveCallInfo::fromJson(json));
        return;
    }
    const ActiveCallInfo parsed = ActiveCallInfo::fromJson(json);
    QCOMPARE(parsed, call);
    // Checked against the expected callType, so the row with video must give true and the voice
    // rows false.
    QCOMPARE(parsed.isVideoCall(), call.callType == u"video"_s);
}

void TestMessageApiReplies::readReceipts_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<MessageReadReceipts>("receipts");

    const IsoDateTime readAt = *IsoDateTime::parse(kRepliesReadAt);
    // JSON has a single number type, so a whole number written as 3.0 must be accepted as an int.
    QTest::newRow("total 3.0 is 3; readers in order")
        << QJsonObject{{u"total"_s, 3.0},
                       {u"hasMore"_s, true},
                       {u"readers"_s, QJsonArray{reader({{u"readAt"_s, kRepliesReadAt}})}}}
        << false << MessageReadReceipts{.total = 3, .hasMore = true, .readers = {readerItem(readAt)}};
    // Cut towards zero and not rounded: 2.9 gives 2, not 3.
    QTest::newRow("a fractional total is cut")
        << QJsonObject{{u"total"_s, 2.9}} << false << MessageReadReceipts{.total = 2};
    QTest::newRow("empty: no readers, nothing more") << QJsonObject() << false << MessageReadReceipts{};
    // The total is taken as sent and not counted from the list, so 4 stands beside no readers.
    QTest::newRow("null readers: none") << QJsonObject{{u"readers"_s, QJsonValue::Null}, {u"total"_s, 4}} << false
                                        << MessageReadReceipts{.total = 4};
    QTest::newRow("reader without readAt: no time") << QJsonObject{{u"readers"_s, QJsonArray{reader()}}} << false
                                                    << MessageReadReceipts{.readers = {readerItem(std::nullopt)}};
    // A text that is no time only loses the time. A readAt that is not text at all refuses the
    // record, as the last row shows.
    QTest::newRow("unparsable readAt: no time, the reader kept")
        << QJsonObject{{u"readers"_s, QJsonArray{reader({{u"readAt"_s, u"昨天"_s}})}}} << false
        << MessageReadReceipts{.readers = {readerItem(std::nullopt)}};
    // The empty object still yields an entry; it is not dropped from the list.
    QTest::newRow("an empty reader: empty texts") << QJsonObject{{u"readers"_s, QJsonArray{QJsonObject()}}} << false
                                                  << MessageReadReceipts{.readers = {MessageReadReceiptItem{}}};

    QTest::newRow("total as text is refused") << QJsonObject{{u"total"_s, u"3"_s}} << true << MessageReadReceipts{};
    QTest::newRow("hasMore as a number is refused") << QJsonObject{{u"hasMore"_s, 1}} << true << MessageReadReceipts{};
    QTest::newRow("readers as a map is refused")
        << QJsonObject{{u"readers"_s, reader()}} << true << MessageReadReceipts{};
    // One bad entry refuses the whole record; the list is not returned without it.
    QTest::newRow("a reader that is a text is refused")
        << QJsonObject{{u"readers"_s, QJsonArray{u"u-1"_s}}} << true << MessageReadReceipts{};
    QTest::newRow("a numeric userId is refused")
        << QJsonObject{{u"readers"_s, QJsonArray{reader({{u"userId"_s, 1}})}}} << true << MessageReadReceipts{};
    // The cast selects QJsonValue's 64-bit integer constructor; where the literal's own type is
    // long, the call would be ambiguous without it.
    QTest::newRow("a numeric readAt is refused")
        << QJsonObject{{u"readers"_s, QJsonArray{reader({{u"readAt"_s, qint64(1772600767089)}})}}} << true
        << MessageReadReceipts{};
}

void TestMessageApiReplies::readReceipts()
{
    QFETCH(QJsonObject, json);
    QFETCH(bool, refused);
    QFETCH(MessageReadReceipts, receipts);

    if (refused) {
        QVERIFY_THROWS_EXCEPTION(ModelParseError, MessageReadReceipts::fromJson(json));
        return;
    }
    // Compares the total, the hasMore flag and the readers in their order in one step.
    QCOMPARE(MessageReadReceipts::fromJson(json), receipts);
}

BREVANT_TEST_APPLESS_MAIN(TestMessageApiReplies)
#include "tst_message_api_replies.moc"
