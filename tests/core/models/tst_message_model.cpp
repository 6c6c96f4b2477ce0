/*
 * Checks that MessageModel reads itself from JSON, refuses bad JSON with an exact message, writes
 * itself back without loss and copies itself with changes. Qt Test calls each function ending in
 * _data first and then runs the slot of the same name once per row of that table. Expected models
 * come from base() and baseWith(), whose values match those in kMessageHead, so the JSON fragment
 * and the model must be changed together.
 */
#include "core/models/message_model.h"
#include "core/models/model_parse_error.h"
#include "json_literal.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Has no braces of its own: a row puts "{" before it and appends further keys and "}" after it.
// Content is left out so that rows can vary it or omit it.
const QByteArray kMessageHead = R"("objectId": "m1", "createdAt": "2026-03-04T05:06:07.123Z", "userId": "u1")";

// Dereferences the parsed date unchecked, so the text must stay a valid one. Fields not named here
// keep their defaults, which is what the rows with null or absent keys are compared with.
MessageModel base()
{
    return MessageModel{.objectId = u"m1"_s,
                        .createdAt = *IsoDateTime::parse(u"2026-03-04T05:06:07.123Z"_s),
                        .userId = u"u1"_s,
                        .content = QJsonObject{{u"text"_s, u"hi"_s}}};
}

// Hands the change a fresh model by reference, so an edit made for one row cannot reach another.
MessageModel baseWith(auto change)
{
    MessageModel message = base();
    change(message);
    return message;
}

} // namespace

class TestMessageModel : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void refusalLogsTwoLines();
    void roundTrip_data();
    void roundTrip();
    void copyWith();
};

void TestMessageModel::reads_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<MessageModel>("expected");

    QTest::newRow("content without type") << "{" + kMessageHead + R"(, "content": {"text": "hi"}})" << base();
    // An explicit null in an optional key must give the same model as leaving the key out, hence
    // the same base() as the row above.
    QTest::newRow("nulls take defaults")
        << "{" + kMessageHead + R"(, "content": {"text": "hi"}, "nickname": null, "atUserIds": null, "isRevoked": null,
                         "readCount": null, "status": null})"
        << base();
    // An empty list is a value of its own: the optional is set and holds nothing, whereas null or
    // an absent key leaves it unset.
    QTest::newRow("atUserIds [] stays an empty list")
        << "{" + kMessageHead + R"(, "content": {"text": "hi"}, "atUserIds": []})"
        << baseWith([](MessageModel &m) { m.atUserIds = QStringList{}; });
    QTest::newRow("readCount 2.0 reads as 2")
        << "{" + kMessageHead + R"(, "content": {"text": "hi"}, "readCount": 2.0})"
        << baseWith([](MessageModel &m) { m.readCount = 2; });
    // 2.9 must give 2, where rounding would give 3.
    QTest::newRow("readCount truncates toward zero")
        << "{" + kMessageHead + R"(, "content": {"text": "hi"}, "readCount": 2.9})"
        << baseWith([](MessageModel &m) { m.readCount = 2; });
    QTest::newRow("recalled message")
        << "{" + kMessageHead + R"(, "content": {"type": "system", "text": "撤回了一条消息"},
                                                        "isRevoked": true, "originalContent": "hi"})"
        << baseWith([](MessageModel &m) {
               m.content = QJsonObject{{u"type"_s, u"system"_s}, {u"text"_s, u"撤回了一条消息"_s}};
               m.isRevoked = true;
               m.originalContent = u"hi"_s;
           });
}

void TestMessageModel::reads()
{
    QFETCH(QByteArray, json);
    QFETCH(MessageModel, expected);

    const MessageModel message = MessageModel::fromJson(jsonObject(json));
    QCOMPARE(message, expected);
    // Checked apart from the equality above, so that an unset list and an empty one are told apart
    // here whatever the comparison operator makes of them.
    QCOMPARE(message.atUserIds.has_value(), expected.atUserIds.has_value());
}

void TestMessageModel::refuses_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    QTest::newRow("objectId missing") << R"({"createdAt": "2026-03-04T05:06:07Z", "userId": "u", "content": {}})"_ba
                                      << u"\"objectId\" is missing"_s;
    QTest::newRow("createdAt missing") << R"({"objectId": "m", "userId": "u", "content": {}})"_ba
                                       << u"\"createdAt\" is missing"_s;
    // The text has the right shape but February has no 30th day, so a check of the pattern alone
    // would let it through. The message quotes the text.
    QTest::newRow("createdAt not a date")
        << R"({"objectId": "m", "createdAt": "2026-02-30T00:00:00Z", "userId": "u", "content": {}})"_ba
        << u"\"createdAt\" is not an ISO-8601 date: 2026-02-30T00:00:00Z"_s;
    QTest::newRow("createdAt a number")
        << R"({"objectId": "m", "createdAt": 1772600767089, "userId": "u", "content": {}})"_ba
        << u"\"createdAt\" must be an ISO-8601 string, not a number"_s;
    // Null in a required key is reported as a wrong type, not as missing, and does not fall back
    // to a default as it does for optional keys.
    QTest::newRow("userId null") << R"({"objectId": "m", "createdAt": "2026-03-04T05:06:07Z", "userId": null,
                                        "content": {}})"_ba
                                 << u"\"userId\" must be a string, not null"_s;
    QTest::newRow("content missing") << "{" + kMessageHead + "}" << u"\"content\" is missing"_s;
    QTest::newRow("content a text") << "{" + kMessageHead + R"(, "content": "hi"})"
                                    << u"\"content\" must be an object, not a string"_s;
    // The index in the message counts from zero: "a" is entry 0 and the number 2 is entry 1.
    QTest::newRow("mention not a text") << "{" + kMessageHead + R"(, "content": {}, "atUserIds": ["a", 2]})"
                                        << u"\"atUserIds\"[1] must be a string, not a number"_s;
    QTest::newRow("readCount a text") << "{" + kMessageHead + R"(, "content": {}, "readCount": "2"})"
                                      << u"\"readCount\" must be a number, not a string"_s;
    // No conversion between types: 1 does not pass for true.
    QTest::newRow("isRevoked a number") << "{" + kMessageHead + R"(, "content": {}, "isRevoked": 1})"
                                        << u"\"isRevoked\" must be a bool, not a number"_s;
}

void TestMessageModel::refuses()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);

    LogCapture log;
    try {
        MessageModel::fromJson(jsonObject(json));
        // Reached only when nothing was thrown. An exception of another type is not caught below
        // and so does not count as a refusal.
        QFAIL("a bad message was read");
    } catch (const ModelParseError &e) {
        QCOMPARE(e.message(), error);
    }
}

void TestMessageModel::refusalLogsTwoLines()
{
    // Lacks createdAt to force the refusal and carries a token, so a single read shows both the
    // error and the redaction.
    const QByteArray json =
        R"({"objectId": "m1", "userId": "u1", "content": {"type": "callInvite", "token": "call-tok"}})";
    // Must exist before the read below, as the lines are logged during it.
    LogCapture log;
    QVERIFY_THROWS_EXCEPTION(ModelParseError, MessageModel::fromJson(jsonObject(json)));

    QCOMPARE(log.lines().size(), 4);
    QCOMPARE(LogCapture::afterStamp(log.lines()[0]), u"[ERROR] [APP] MessageModel.fromJson error"_s);
    QCOMPARE(log.lines()[1], u"Error: \"createdAt\" is missing"_s);
    QCOMPARE(log.lines()[2], u"Stack trace: #0 MessageModel.fromJson"_s);
    // Keys come out in alphabetical order because QJsonObject keeps them sorted, not in the order
    // of the source. Only the token's value is replaced; its key and the type beside it stay.
    QCOMPARE(LogCapture::afterStamp(log.lines()[3]),
             u"[ERROR] [APP] JSON data: {\"content\":{\"token\":\"[REDACTED]\",\"type\":\"callInvite\"},"
             "\"objectId\":\"m1\",\"userId\":\"u1\"}"_s);
}

void TestMessageModel::roundTrip_data()
{
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("every key") << R"({"objectId": "m1", "createdAt": "2026-03-04T05:06:07.123Z", "userId": "u1",
        "nickname": "李四", "conversationId": "c1", "status": "sent", "replyToMessageId": "m0",
        "atUserIds": ["u2", "all"], "isRevoked": false, "originalContent": null, "readCount": 1,
        "content": {"type": "text", "text": "@王五 hi", "quote": {"objectId": "m0", "content": {"n": [1, 2.5]}}}})"_ba;
    // Six fraction digits: a time kept in milliseconds would lose the final 456. The empty userId
    // shows that a required text must be present but may be empty.
    QTest::newRow("microsecond time") << R"({"objectId": "m2", "createdAt": "2026-03-04T05:06:07.123456Z",
        "userId": "", "content": {"type": "image"}})"_ba;
}

void TestMessageModel::roundTrip()
{
    QFETCH(QByteArray, json);

    const QJsonObject source = jsonObject(json);
    const MessageModel message = MessageModel::fromJson(source);
    const QJsonObject written = message.toJson();
    // All twelve keys are written whatever the source had; the second row supplies only four.
    QCOMPARE(written.keys().size(), 12);
    QCOMPARE(MessageModel::fromJson(jsonObject(jsonText(written))), message);
    // The time goes out as the very text it came in as (history cursors).
    QCOMPARE(written.value(u"createdAt"_s).toString(), source.value(u"createdAt"_s).toString());
    // Walks the keys of the source only, so defaults written for keys it lacked are not compared.
    // A null in the source must be written as null, since a missing key reads as undefined, which
    // is not equal to null.
    for (auto it = source.begin(); it != source.end(); ++it)
        QCOMPARE(written.value(it.key()), it.value());
}

void TestMessageModel::copyWith()
{
    // Gives several fields values other than their defaults, so a copy that drops one of them is
    // noticed.
    const MessageModel message = baseWith([](MessageModel &m) {
        m.status = u"sending"_s;
        m.atUserIds = QStringList{u"u2"_s};
        m.readCount = 3;
        m.nickname = u"n"_s;
    });

    const MessageModel sent = message.copyWith({.status = u"sent"_s});
    QCOMPARE(sent.status, u"sent"_s);
    QCOMPARE(sent.content, message.content);
    QCOMPARE(sent.atUserIds, message.atUserIds);
    QCOMPARE(sent.readCount, 3);
    QCOMPARE(sent.createdAt, message.createdAt);

    // An empty optional means "not given", so the status stays "sending" rather than being
    // cleared.
    QCOMPARE(message.copyWith({.status = std::nullopt}), message);

    // One microsecond is the smallest step the time can be moved here, so a copy that rounds to
    // milliseconds would fail.
    const IsoDateTime later = IsoDateTime::fromMicrosecondsSinceEpoch(message.createdAt.toMicrosecondsSinceEpoch() + 1);
    const QJsonObject recalled{{u"type"_s, u"system"_s}, {u"text"_s, u"撤回了一条消息"_s}};
    const MessageModel changed =
        message.copyWith({.content = recalled, .createdAt = later, .isRevoked = true, .originalContent = u"hi"_s});
    // Starts from the source message, so the comparison also covers the fields that copyWith was
    // not asked to change.
    MessageModel expected = message;
    expected.content = recalled;
    expected.createdAt = later;
    expected.isRevoked = true;
    expected.originalContent = u"hi"_s;
    QCOMPARE(changed, expected);
}

BREVANT_TEST_GUILESS_MAIN(TestMessageModel)
#include "tst_message_model.moc"
