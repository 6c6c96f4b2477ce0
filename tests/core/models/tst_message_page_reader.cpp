/*
 * Reads the same JSON texts along a direct and a generic path and requires the same outcome from
 * both. Each table row holds a text and whether MessagePageReader should take it itself; the slot
 * checks that choice, then compares MessageApi::historyPage with genericPage, first on whether
 * there is a page at all and then on its messages. No expected models are written out, because the
 * generic reading serves as the reference. A separate test runs a page of 500 messages through the
 * direct reader.
 */
#include "core/api/api_reply_list.h"
#include "core/api/message_api.h"
#include "core/models/message_model.h"
#include "core/models/message_page_reader.h"
#include "core/models/model_parse_error.h"
#include "core/utils/json_text.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

// A history page read straight from its text must be exactly the page the
// generic JSON reader and MessageModel::fromJson make of it; what the page
// reader does not take is read the generic way.
class TestMessagePageReader : public QObject
{
    Q_OBJECT

private slots:
    void sameAsTheGenericReader_data();
    void sameAsTheGenericReader();
    void aLargePageIsReadDirectly();

private:
    // Wraps the messages as they stand, without checking them, so rows can pass in broken text.
    // The key "array" must match the one the readers are asked for.
    static QByteArray page(const QByteArray &messages) { return R"({"array":[)" + messages + "]}"; }
    // The generic reading of a history reply's data text; none when it refuses it.
    static std::optional<QList<MessageModel>> genericPage(const QByteArray &text);
    static QByteArray pageJson(const QList<MessageModel> &page);
};

namespace {
// Without braces, and apart from the content, so that a row can slip keys between the two, repeat
// one or leave the content out.
const QByteArray kPageHead = R"("objectId":"m1","createdAt":"2026-03-04T05:06:07.123Z","userId":"u1")";
const QByteArray kPageContent = R"("content":{"type":"text","text":"hi"})";
// Built from the two constants above while the program starts, so it has to stay below them:
// constants in one file are initialised in the order they are written.
const QByteArray kPageMessage = "{" + kPageHead + "," + kPageContent + "}";
} // namespace

std::optional<QList<MessageModel>> TestMessagePageReader::genericPage(const QByteArray &text)
{
    try {
        const auto value = JsonText::parse(text);
        // Text that does not parse is passed on as a string value, so asObject decides what
        // becomes of it, as it does for any other value that is not an object.
        const QJsonObject data = ApiReply::asObject(value ? *value : QJsonValue(QString::fromUtf8(text)));
        return ApiReply::modelList<MessageModel>(data, u"array"_s);
    } catch (const ModelParseError &) {
        // Only a parse refusal counts as "no page"; any other exception escapes and fails the
        // test.
        return std::nullopt;
    }
}

// Turns a page into compact text, so that two pages can be compared in one step and a mismatch
// shows up as readable JSON. QJsonObject sorts its keys, so the order in which they were filled in
// does not matter.
QByteArray TestMessagePageReader::pageJson(const QList<MessageModel> &page)
{
    QJsonArray list;
    for (const MessageModel &message : page)
        list.append(message.toJson());
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

void TestMessagePageReader::sameAsTheGenericReader_data()
{
    QTest::addColumn<QByteArray>("text");
    // Whether the page reader takes it itself rather than leaving it to the generic reader.
    QTest::addColumn<bool>("readDirectly");

    // Sets all twelve keys to something other than null, with a zone offset and microseconds in
    // the time, so that a field the direct reader misses or mixes up shows in the comparison.
    const QByteArray every =
        R"({"objectId":"m2","createdAt":"2026-03-04T05:06:07.089123+08:00","userId":"u2","nickname":"张三",)"
        R"("conversationId":"sc_1_2","content":{"type":"image","url":"a.png","path":"/home/x/a.png","bytes":3},)"
        R"("status":"sent","replyToMessageId":"m1","atUserIds":["u1","u3"],"isRevoked":true,)"
        R"("originalContent":"旧","readCount":7})";
    QTest::newRow("every field, local content keys dropped") << page(kPageMessage + "," + every) << true;
    QTest::newRow("empty list") << page({}) << true;
    // A null or absent list is an empty page, while a list of the wrong type, as in the string row
    // below, is refused.
    QTest::newRow("list null: empty page") << QByteArray(R"({"array":null,"total":0})") << true;
    QTest::newRow("no list: empty page") << QByteArray(R"({"hasMore":false})") << true;
    QTest::newRow("empty data") << QByteArray("{}") << true;
    // False only says that the page reader steps aside. Whether the generic reader then yields a
    // page ("generic" in the row names) or none ("refused") is not stored in the table; the slot
    // finds it out by running genericPage.
    QTest::newRow("data null: generic") << QByteArray("null") << false;
    QTest::newRow("data a list: refused") << QByteArray("[]") << false;
    QTest::newRow("list a string: refused") << QByteArray(R"({"array":"x"})") << false;
    QTest::newRow("an entry not an object: refused") << page(kPageMessage + ",1") << false;
    // Uses all four whitespace characters of JSON, also before the first brace and after the last
    // one.
    QTest::newRow("whitespace everywhere")
        << QByteArray(" \r\n\t{ \"array\" :\n[ { \"objectId\" : \"m1\" ,\t\"createdAt\":\"2026-03-04T05:06:07Z\" , "
                      "\"userId\" :\"u\", \"content\" : { } } ] }\n ")
        << true;
    // The object itself is complete here, so the reader has to look on to the end of the text
    // before it accepts the page.
    QTest::newRow("garbage after the data: refused") << page(kPageMessage) + "x" << false;
    QTest::newRow("second value after the data: refused") << page(kPageMessage) + "{}" << false;
    QTest::newRow("trailing comma: refused") << page(kPageMessage + ",") << false;
    // Drops the final "]}", leaving a whole message in a list that is never closed.
    QTest::newRow("cut short: refused") << page(kPageMessage).chopped(2) << false;
    // Values that are not kept must still be walked correctly: the escaped quote in "x\"y" would
    // end the string too early for a scan that stops at the first quote.
    QTest::newRow("unknown keys of every kind passed over")
        << page("{" + kPageHead + R"(,"extra":{"a":[1,-2.5,0,true,false,null,"x\"y",{}],"b":[]},"n":-0.125,)" +
                kPageContent + R"(,"z":"\u00e9"})")
        << true;
    // Harmless, because neither value is kept; the repeated known keys below are handed over
    // instead.
    QTest::newRow("unknown key repeated") << page("{" + kPageHead + R"(,"x":1,"x":2,)" + kPageContent + "}") << true;
    // 300 opening and 300 closing brackets balance, so the text is well formed and only its depth
    // makes the page reader give it up.
    QTest::newRow("unknown key deeply nested: generic")
        << page("{" + kPageHead + R"(,"x":)" + QByteArray(300, '[') + QByteArray(300, ']') + "," + kPageContent + "}")
        << false;
    QTest::newRow("field repeated: generic")
        << page("{" + kPageHead + R"(,"objectId":"m9",)" + kPageContent + "}") << false;
    QTest::newRow("content repeated: generic")
        << page("{" + kPageHead + "," + kPageContent + R"(,"content":{"type":"file"}})") << false;
    // The first list is empty and the second has one message, so the choice between them would
    // change the page. The page reader leaves that choice to the generic one.
    QTest::newRow("list repeated: generic") << QByteArray(R"({"array":[],"array":[)" + kPageMessage + "]}") << false;
    QTest::newRow("escaped key: generic")
        << page(R"({"object\u0049d":"m1","createdAt":"2026-03-04T05:06:07Z","userId":"u1",)" + kPageContent + "}")
        << false;
    QTest::newRow("key with non-ASCII letters passed over")
        << page("{" + kPageHead + R"(,"备注":"x",)" + kPageContent + "}") << true;

    // Texts.
    QTest::newRow("every simple escape") << page("{" + kPageHead +
                                                 R"(,"nickname":"a\"b\\c\/d\be\ff\ng\rh\ti\u00e9\u4e2d",)" +
                                                 kPageContent + "}")
                                         << true;
    // The two halves make one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. In the three
    // rows that follow, the halves do not form such a pair.
    QTest::newRow("surrogate pair escape")
        << page("{" + kPageHead + R"(,"nickname":"\ud83d\ude00!",)" + kPageContent + "}") << true;
    QTest::newRow("lone high surrogate: generic")
        << page("{" + kPageHead + R"(,"nickname":"\ud83d!",)" + kPageContent + "}") << false;
    QTest::newRow("lone low surrogate: generic")
        << page("{" + kPageHead + R"(,"nickname":"\ude00",)" + kPageContent + "}") << false;
    QTest::newRow("reversed pair: generic")
        << page("{" + kPageHead + R"(,"nickname":"\ude00\ud83d",)" + kPageContent + "}") << false;
    // In the raw literal the escape is six plain characters, so the text holds no real zero byte.
    QTest::newRow("escaped NUL: generic")
        << page("{" + kPageHead + R"(,"nickname":"a\u0000b",)" + kPageContent + "}") << false;
    QTest::newRow("unknown escape: refused")
        << page("{" + kPageHead + R"(,"nickname":"a\qb",)" + kPageContent + "}") << false;
    // Only two hex digits stand before the closing quote, where four are required.
    QTest::newRow("short unicode escape: refused")
        << page("{" + kPageHead + R"(,"nickname":"\u12",)" + kPageContent + "}") << false;
    // An ordinary literal, so the \x escapes become real bytes. These four encode U+1F600, the
    // character the surrogate pair above spells with escapes.
    QTest::newRow("raw UTF-8, CJK and emoji")
        << page("{" + kPageHead + ",\"nickname\":\"李四 \xF0\x9F\x98\x80\"," + kPageContent + "}") << true;
    // The \t of this ordinary literal is a real tab byte inside the string, which JSON wants
    // escaped.
    QTest::newRow("raw control character: generic")
        << page("{" + kPageHead + ",\"nickname\":\"a\tb\"," + kPageContent + "}") << false;
    // 0xC3 announces a second byte between 0x80 and 0xBF, but "(" is 0x28.
    QTest::newRow("malformed UTF-8: refused")
        << page("{" + kPageHead + ",\"nickname\":\"a\xC3(\"," + kPageContent + "}") << false;
    // These two bytes would decode to 0x2F, a slash, which has to be written as one byte.
    QTest::newRow("overlong UTF-8: refused")
        << page("{" + kPageHead + ",\"nickname\":\"\xC0\xAF\"," + kPageContent + "}") << false;
    // The bytes would decode to U+D800, half of a surrogate pair, which UTF-8 does not allow.
    QTest::newRow("encoded surrogate: refused")
        << page("{" + kPageHead + ",\"nickname\":\"\xED\xA0\x80\"," + kPageContent + "}") << false;
    // U+FFFE is correctly encoded here, unlike the three rows above, yet the page reader still
    // leaves it to the generic one.
    QTest::newRow("noncharacter: generic")
        << page("{" + kPageHead + ",\"nickname\":\"\xEF\xBF\xBE\"," + kPageContent + "}") << false;
    QTest::newRow("escaped date") << page(R"({"objectId":"m1","createdAt":"2026\u002d03-04T05:06:07Z","userId":"u1",)" +
                                          kPageContent + "}")
                                  << true;
    // The instant depends on the time zone of the machine, but both readings run on the same one,
    // so they still have to agree.
    QTest::newRow("date without a zone (local time)")
        << page(R"({"objectId":"m1","createdAt":"2026-03-04 05:06","userId":"u1",)" + kPageContent + "}") << true;
    QTest::newRow("date not ISO-8601: refused")
        << page(R"({"objectId":"m1","createdAt":"04.03.2026","userId":"u1",)" + kPageContent + "}") << false;

    // Types and defaults of the fields.
    QTest::newRow("optional texts null")
        << page(
               "{" + kPageHead +
               R"(,"nickname":null,"conversationId":null,"status":null,"replyToMessageId":null,"originalContent":null,)" +
               kPageContent + "}")
        << true;
    QTest::newRow("nickname a number: refused")
        << page("{" + kPageHead + R"(,"nickname":5,)" + kPageContent + "}") << false;
    QTest::newRow("objectId null: refused")
        << page(R"({"objectId":null,"createdAt":"2026-03-04T05:06:07Z","userId":"u1",)" + kPageContent + "}") << false;
    QTest::newRow("userId missing: refused")
        << page(R"({"objectId":"m1","createdAt":"2026-03-04T05:06:07Z",)" + kPageContent + "}") << false;
    QTest::newRow("content missing: refused") << page("{" + kPageHead + "}") << false;
    QTest::newRow("content a string: refused") << page("{" + kPageHead + R"(,"content":"hi"})") << false;
    // 1e400 is beyond the largest double, about 1.8e308, and the text holds half a surrogate pair.
    QTest::newRow("content with repeated keys, escapes and big numbers")
        << page("{" + kPageHead + R"(,"content":{"type":"a","type":"b","n":1e400,"t":"\ud83d","d":[[[{}]]]}})")
        << false;
    // Drops the oversized number and the lone surrogate of the row above but keeps the repeated
    // key, the exponent and the nested lists; the page is still handed over.
    QTest::newRow("content nested and odd, read by the generic reader")
        << page("{" + kPageHead + R"(,"content":{"type":"a","type":"b","n":12.5e3,"t":"\u00e9","d":[[[{}]]]}})")
        << false;
    QTest::newRow("content of usual keys")
        << page("{" + kPageHead + R"(,"content":{"type":"file","name":"报告.pdf","size":1024,"meta":{"w":1.5}}})")
        << true;
    QTest::newRow("atUserIds empty") << page("{" + kPageHead + R"(,"atUserIds":[],)" + kPageContent + "}") << true;
    QTest::newRow("atUserIds null") << page("{" + kPageHead + R"(,"atUserIds":null,)" + kPageContent + "}") << true;
    QTest::newRow("atUserIds with a number: refused")
        << page("{" + kPageHead + R"(,"atUserIds":["u1",2],)" + kPageContent + "}") << false;
    QTest::newRow("atUserIds a string: refused")
        << page("{" + kPageHead + R"(,"atUserIds":"u1",)" + kPageContent + "}") << false;
    QTest::newRow("isRevoked null") << page("{" + kPageHead + R"(,"isRevoked":null,)" + kPageContent + "}") << true;
    QTest::newRow("isRevoked false") << page("{" + kPageHead + R"(,"isRevoked":false,)" + kPageContent + "}") << true;
    QTest::newRow("isRevoked as text: refused")
        << page("{" + kPageHead + R"(,"isRevoked":"true",)" + kPageContent + "}") << false;
    QTest::newRow("readCount negative") << page("{" + kPageHead + R"(,"readCount":-12,)" + kPageContent + "}") << true;
    // Nine digits always fit a 32-bit int, whose largest value is 2147483647; the eleven digits
    // further down do not.
    QTest::newRow("readCount nine digits")
        << page("{" + kPageHead + R"(,"readCount":999999999,)" + kPageContent + "}") << true;
    QTest::newRow("readCount null") << page("{" + kPageHead + R"(,"readCount":null,)" + kPageContent + "}") << true;
    QTest::newRow("readCount truncated: generic")
        << page("{" + kPageHead + R"(,"readCount":2.7,)" + kPageContent + "}") << false;
    // The value is the whole number 1000, but the way it is spelt is enough for the page reader to
    // leave it.
    QTest::newRow("readCount with exponent: generic")
        << page("{" + kPageHead + R"(,"readCount":1e3,)" + kPageContent + "}") << false;
    QTest::newRow("readCount past int: generic")
        << page("{" + kPageHead + R"(,"readCount":12345678901,)" + kPageContent + "}") << false;
    QTest::newRow("readCount leading zero: refused")
        << page("{" + kPageHead + R"(,"readCount":07,)" + kPageContent + "}") << false;
    QTest::newRow("readCount as text: refused")
        << page("{" + kPageHead + R"(,"readCount":"3",)" + kPageContent + "}") << false;
    // The value would not be kept, yet passing over a number still includes checking its range.
    QTest::newRow("number of an unknown key past double: generic")
        << page("{" + kPageHead + R"(,"x":1e400,)" + kPageContent + "}") << false;
    QTest::newRow("bare minus: refused") << page("{" + kPageHead + R"(,"x":-,)" + kPageContent + "}") << false;
    QTest::newRow("misspelt literal: refused") << page("{" + kPageHead + R"(,"x":tru,)" + kPageContent + "}") << false;
}

void TestMessagePageReader::sameAsTheGenericReader()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, readDirectly);

    // Checked on its own because the comparison below would also pass if the page reader took
    // nothing and every page went the generic way.
    QCOMPARE(MessagePageReader::readPage(text, u"array"_s).has_value(), readDirectly);

    const std::optional<QList<MessageModel>> expected = genericPage(text);
    // Stays empty when historyPage throws, which puts a refusal in the same form as the one
    // genericPage returns.
    std::optional<QList<MessageModel>> read;
    try {
        read = MessageApi::historyPage(ApiReply::DataOrText{.text = text}, u"array"_s);
    } catch (const ModelParseError &) {
    }
    QCOMPARE(read.has_value(), expected.has_value());
    // Both refused, so there is nothing to compare. Past this point both optionals are known to
    // hold a page.
    if (!expected) return;
    // The texts come first because their mismatch is easier to read; the models are then compared
    // directly, which does not depend on what toJson writes.
    QCOMPARE(pageJson(*read), pageJson(*expected));
    QVERIFY(*read == *expected);
}

void TestMessagePageReader::aLargePageIsReadDirectly()
{
    // The usual page: many messages of the same few keys.
    QByteArray messages;
    for (int i = 0; i < 500; ++i) {
        // Commas go between messages only, since a trailing one would make the page unreadable.
        if (i) messages += ',';
        // Each arg call fills every place that has the lowest remaining number, so the order of
        // the calls matters. For i = 67 the message is m67 at minute 07, from user u1, with a
        // readCount of 2.
        messages += u"{\"objectId\":\"m%1\",\"createdAt\":\"2026-03-04T05:%2:00.123Z\",\"userId\":\"u%3\","
                    "\"nickname\":\"用户%3\",\"content\":{\"type\":\"text\",\"text\":\"第 %1 条\"},"
                    "\"status\":\"sent\",\"replyToMessageId\":null,\"isRevoked\":false,\"readCount\":%4}"_s.arg(i)
                        .arg(i % 60, 2, 10, QChar(u'0'))
                        .arg(i % 3)
                        .arg(i % 5)
                        .toUtf8();
    }
    const QByteArray text = page(messages);
    const auto direct = MessagePageReader::readPage(text, u"array"_s);
    // Stops here if the page was handed over; the lines below dereference the result.
    QVERIFY(direct);
    QCOMPARE(direct->size(), 500);
    QCOMPARE(pageJson(*direct), pageJson(*genericPage(text)));
}

BREVANT_TEST_MAIN(TestMessagePageReader)
#include "tst_message_page_reader.moc"
