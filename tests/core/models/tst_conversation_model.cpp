/*
 * Checks how conversations, with their nested info, users, notice and last message, are read from
 * JSON, written back and copied. The reader first forgives some faults: bad dates become the
 * current time, and blank nested records are dropped. What is still wrong after that throws
 * ModelParseError and is logged with the map as the caller passed it. Tests that compare a
 * filled-in date pin the clock before reading, so both sides see the same moment. The rest build
 * on a short head of required fields or on one full group.
 */
#include "core/models/conversation_model.h"
#include "core/models/model_parse_error.h"
#include "json_literal.h"
#include "log_capture.h"
#include "scoped_clock.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

#include <climits>

using namespace Qt::StringLiterals;

namespace {
const QDateTime kNow(QDate(2026, 3, 4), QTime(5, 6, 7, 89), QTimeZone::utc());
// The four texts a conversation cannot do without; refuses_data removes them one at a time. No
// dates are given, so a conversation made from this alone gets the current time for both.
const QByteArray kConversationHead = R"("objectId": "c1", "type": "group", "userId": "u1", "status": "normal")";

// A conversation with its fields but with `extra` appended (a JSON fragment).
QJsonObject conversationJson(const QByteArray &extra = {})
{
    return jsonObject("{" + kConversationHead + (extra.isEmpty() ? QByteArray() : ", " + extra) + "}");
}

// For texts known to be valid dates: the parsed result is used without a check.
IsoDateTime at(const QString &text)
{
    return *IsoDateTime::parse(text);
}

// A group with every nested record filled in.
const QByteArray kFullGroup = R"({
    "objectId": "c1", "createdAt": "2026-01-01T00:00:00.000Z", "updatedAt": "2026-03-04T05:06:07.123Z",
    "type": "group", "userId": "u1", "status": "normal", "isTop": true, "isMute": true,
    "isShowNickname": false, "saveToContact": true, "nickname": "小张", "remark": "memo",
    "unreadCount": 4, "name": "项目群", "readNoticeId": "n0", "deleteAt": "2026-03-04T05:06:07.123456Z",
    "toUser": {"objectId": "u2", "nickname": "李四", "avatar": "b.png", "online": true},
    "info": {
        "objectId": "i1", "createdAt": "2026-01-01T00:00:00.000Z", "updatedAt": "2026-03-04T05:06:07.123Z",
        "userId": "u1", "name": "项目群", "avatar": null, "status": "normal", "type": "group",
        "notice": {"objectId": "n1", "text": "周五发版"},
        "members": ["u1", "u2"],
        "users": [{"objectId": "u1", "nickname": "张三", "avatar": "a.png", "settings": {"tags": []}},
                  {"objectId": "u2", "nickname": "李四", "avatar": "b.png", "gender": 2}],
        "lastMessage": {"objectId": "m1", "createdAt": "2026-03-04T05:06:07.123Z", "userId": "u2",
                        "nickname": "李四", "content": {"type": "text", "text": "hi"}, "atUserIds": []},
        "isCustomAvatar": true, "allowQrCodeJoin": false, "needAdminApproval": true,
        "onlyAdminCanRename": true, "leader": "u1", "admins": ["u2"]
    }
})";
} // namespace

// Slots ending in _data fill the rows for the slot of the same name, which Qt Test then runs once
// for each row.
class TestConversationModel : public QObject
{
    Q_OBJECT

private slots:
    void badDatesBecomeNow_data();
    void badDatesBecomeNow();
    void deleteAt_data();
    void deleteAt();
    void infoThatIsNotAnObjectIsEmpty_data();
    void infoThatIsNotAnObjectIsEmpty();
    void blankPlaceholdersAreDropped();
    void defaults();
    void unreadCounts_data();
    void unreadCounts();
    void refuses_data();
    void refuses();
    void refusalLogsTheCallersMap();
    void nestedUserRefusalIsLoggedTwice();
    void roundTrip();
    void copyWith();
    void infoCopyWithReplacesLastMessage();
};

void TestConversationModel::badDatesBecomeNow_data()
{
    QTest::addColumn<QByteArray>("createdAt");

    QTest::newRow("missing") << QByteArray();
    QTest::newRow("null") << R"("createdAt": null)"_ba;
    // A number is not taken as a count of milliseconds: like the other rows, it gives the pinned
    // time.
    QTest::newRow("a number") << R"("createdAt": 1772600767089)"_ba;
    QTest::newRow("a text that is no date") << R"("createdAt": "last week")"_ba;
    QTest::newRow("an object") << R"("createdAt": {"iso": "2026-01-01T00:00:00Z"})"_ba;
}

void TestConversationModel::badDatesBecomeNow()
{
    QFETCH(QByteArray, createdAt);

    ScopedClock clock(kNow);
    const ConversationModel conversation = ConversationModel::fromJson(conversationJson(createdAt));
    QCOMPARE(conversation.createdAt, IsoDateTime::fromDateTime(kNow));
    // No row gives updatedAt, so it must fall back on its own, whatever createdAt held.
    QCOMPARE(conversation.updatedAt, IsoDateTime::fromDateTime(kNow));
}

// A bad deleteAt becomes none, where a bad createdAt becomes now. Falling back to now here would
// give a conversation a delete time that the server never sent.
void TestConversationModel::deleteAt_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<std::optional<IsoDateTime>>("expected");

    QTest::newRow("absent") << QByteArray() << std::optional<IsoDateTime>();
    QTest::newRow("a text that is no date") << R"("deleteAt": "never")"_ba << std::optional<IsoDateTime>();
    QTest::newRow("a number") << R"("deleteAt": 5)"_ba << std::optional<IsoDateTime>();
    // 13:06:07 at eight hours ahead is 05:06:07 UTC, so the two must compare equal as instants.
    QTest::newRow("an ISO-8601 text") << R"("deleteAt": "2026-03-04T13:06:07+08:00")"_ba
                                      << std::optional(at(u"2026-03-04T05:06:07Z"_s));
}

void TestConversationModel::deleteAt()
{
    QFETCH(QByteArray, extra);
    QFETCH(std::optional<IsoDateTime>, expected);

    QCOMPARE(ConversationModel::fromJson(conversationJson(extra)).deleteAt, expected);
}

void TestConversationModel::infoThatIsNotAnObjectIsEmpty_data()
{
    QTest::addColumn<QByteArray>("info");

    QTest::newRow("absent") << QByteArray();
    QTest::newRow("null") << R"("info": null)"_ba;
    QTest::newRow("a plain text id") << R"("info": "i1")"_ba;
    QTest::newRow("a list") << R"("info": [])"_ba;
}

void TestConversationModel::infoThatIsNotAnObjectIsEmpty()
{
    QFETCH(QByteArray, info);

    // Both the reader and ConversationInfo::empty() fill in the current time, at two separate
    // calls. Without a pinned clock their dates could differ and the comparison would fail now and
    // then.
    ScopedClock clock(kNow);
    const ConversationInfo read = ConversationModel::fromJson(conversationJson(info)).info;
    QCOMPARE(read, ConversationInfo::empty());
    QCOMPARE(read.type, QString());
    // Joining by QR code is allowed by default, so an empty info is not simply one with all its
    // flags off.
    QCOMPARE(read.allowQrCodeJoin, true);
    QCOMPARE(read.users, std::nullopt);
    QCOMPARE(read.lastMessage, std::nullopt);
    QCOMPARE(read.createdAt, IsoDateTime::fromDateTime(kNow));
}

void TestConversationModel::blankPlaceholdersAreDropped()
{
    const QByteArray user = R"({"objectId": "u2", "nickname": "李四", "avatar": "b.png"})";
    // Of the five entries in users, just the full one counts: an empty object, a null, an empty id
    // and a bare text are skipped. The notice goes too, as its objectId is a number and not a
    // text.
    const ConversationModel conversation = ConversationModel::fromJson(
        conversationJson(R"("toUser": {}, "info": {"users": [{}, )" + user + R"(, null, {"objectId": ""}, "u3"],
           "lastMessage": {}, "notice": {"objectId": 5}})"));

    QCOMPARE(conversation.toUser, std::nullopt);
    QCOMPARE(conversation.info.users, std::optional(QList<UserModel>{UserModel::fromJson(jsonObject(user))}));
    QCOMPARE(conversation.info.lastMessage, std::nullopt);
    QCOMPARE(conversation.info.notice, std::nullopt);

    // An object with an empty id and a bare text id both count as no user. Once the id is a real
    // text, the record is read strictly, and refuses_data shows a missing nickname being refused.
    QCOMPARE(ConversationModel::fromJson(conversationJson(R"("toUser": {"objectId": ""})")).toUser, std::nullopt);
    QCOMPARE(ConversationModel::fromJson(conversationJson(R"("toUser": "u2")")).toUser, std::nullopt);
    // An empty list is kept as a list.
    QCOMPARE(ConversationModel::fromJson(conversationJson(R"("info": {"users": []})")).info.users,
             std::optional(QList<UserModel>{}));
}

void TestConversationModel::defaults()
{
    // Null inside info is mild: the id becomes an empty text and the lists become empty. The
    // conversation's own objectId has no such default.
    const ConversationModel conversation = ConversationModel::fromJson(conversationJson(
        R"("unreadCount": 3.0, "nickname": null, "info": {"objectId": null, "members": null, "admins": null})"));
    QCOMPARE(conversation.unreadCount, 3);
    // On unless the server says otherwise, unlike the three flags that follow.
    QCOMPARE(conversation.isShowNickname, true);
    QCOMPARE(conversation.isTop, false);
    QCOMPARE(conversation.isMute, false);
    QCOMPARE(conversation.saveToContact, false);
    QCOMPARE(conversation.nickname, std::nullopt);
    QCOMPARE(conversation.info.objectId, QString());
    QCOMPARE(conversation.info.members, QStringList());
    QCOMPARE(conversation.info.allowQrCodeJoin, true);
    QCOMPARE(conversation.info.needAdminApproval, false);
}

// Pins down a count that is always usable as an int: fractions are cut, values outside the range
// are held at 0 or INT_MAX, and other kinds read as 0.
void TestConversationModel::unreadCounts_data()
{
    QTest::addColumn<QByteArray>("unreadCount");
    QTest::addColumn<int>("read");

    QTest::newRow("a whole number") << R"("unreadCount": 4)"_ba << 4;
    // Cut, not rounded: 2.9 gives 2, where rounding would give 3.
    QTest::newRow("a fraction is cut") << R"("unreadCount": 2.9)"_ba << 2;
    QTest::newRow("the top of the int range") << R"("unreadCount": 2147483647)"_ba << INT_MAX;
    // 3000000000 is above INT_MAX, 2147483647. A plain conversion to int could not hold it, so the
    // limit has to be applied while the value is still a double.
    QTest::newRow("above the int range is held at its top") << R"("unreadCount": 3000000000)"_ba << INT_MAX;
    QTest::newRow("far above it too") << R"("unreadCount": 1e300)"_ba << INT_MAX;
    // A count below 0 would take unread messages of other conversations off the badge.
    QTest::newRow("a negative count is 0") << R"("unreadCount": -3.7)"_ba << 0;
    QTest::newRow("far below 0 too") << R"("unreadCount": -1e300)"_ba << 0;
    // Not refused: a count the server got wrong must not cost the conversation.
    QTest::newRow("a count as text is 0") << R"("unreadCount": "3")"_ba << 0;
    QTest::newRow("a bool is 0") << R"("unreadCount": true)"_ba << 0;
    QTest::newRow("an object is 0") << R"("unreadCount": {"count": 3})"_ba << 0;
    QTest::newRow("null is 0") << R"("unreadCount": null)"_ba << 0;
    QTest::newRow("missing is 0") << QByteArray() << 0;
}

void TestConversationModel::unreadCounts()
{
    QFETCH(QByteArray, unreadCount);
    QFETCH(int, read);
    const ConversationModel conversation = ConversationModel::fromJson(conversationJson(unreadCount));
    QCOMPARE(conversation.unreadCount, read);
    // The corrected number is what gets written, so a bad count from the server does not come back
    // out of the model.
    QCOMPARE(conversation.toJson().value("unreadCount"_L1), QJsonValue(read));
}

void TestConversationModel::refuses_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("error");

    // Takes each required key out of an otherwise good conversation, so the missing key is the one
    // thing left to refuse.
    for (const auto &key : {u"objectId"_s, u"type"_s, u"userId"_s, u"status"_s}) {
        QJsonObject json = conversationJson();
        json.remove(key);
        QTest::addRow("%s missing", qPrintable(key)) << json << u"\"%1\" is missing"_s.arg(key);
    }
    QTest::newRow("isTop a text") << conversationJson(R"("isTop": "yes")")
                                  << u"\"isTop\" must be a bool, not a string"_s;
    // The id is a real text, so this is not a blank placeholder to drop, and the user's missing
    // nickname must refuse the whole conversation.
    QTest::newRow("toUser without nickname")
        << conversationJson(R"("toUser": {"objectId": "u2", "avatar": "b"})") << u"\"nickname\" is missing"_s;
    QTest::newRow("notice without text") << conversationJson(R"("info": {"notice": {"objectId": "n1"}})")
                                         << u"\"text\" is missing"_s;
    QTest::newRow("member id a number") << conversationJson(R"("info": {"members": ["u1", 2]})")
                                        << u"\"members\"[1] must be a string, not a number"_s;
    QTest::newRow("users a text") << conversationJson(R"("info": {"users": "u1"})")
                                  << u"\"users\" must be a list, not a string"_s;
    QTest::newRow("last message without createdAt")
        << conversationJson(R"("info": {"lastMessage": {"objectId": "m1", "userId": "u", "content": {}}})")
        << u"\"createdAt\" is missing"_s;
    QTest::newRow("info type a number") << conversationJson(R"("info": {"type": 1})")
                                        << u"\"type\" must be a string, not a number"_s;
    // The null flag takes its default, so the error must name the second flag and not the first.
    QTest::newRow("allowQrCodeJoin null is fine, a text is not")
        << conversationJson(R"("info": {"allowQrCodeJoin": null, "needAdminApproval": "no"})")
        << u"\"needAdminApproval\" must be a bool, not a string"_s;
}

void TestConversationModel::refuses()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, error);

    LogCapture log;
    try {
        ConversationModel::fromJson(json);
        QFAIL("a bad conversation was read");
    } catch (const ModelParseError &e) {
        QCOMPARE(e.message(), error);
    }
    // Looks for the conversation's own entry anywhere in the log, because a nested reader that
    // refuses may have logged its lines before it.
    QVERIFY(log.contains(u"[ERROR] [APP] ConversationModel.fromJson error"_s));
}

void TestConversationModel::refusalLogsTheCallersMap()
{
    // The map as passed, not the repaired one: no dates filled in, the
    // placeholder toUser still there, and the peer's token hidden.
    const QJsonObject json = jsonObject(R"({"objectId": "c1", "type": "single", "userId": "u1",
        "info": {"notice": {"objectId": "n1"}}, "toUser": {"token": "tok-SECRET"}})");
    LogCapture log;
    QVERIFY_THROWS_EXCEPTION(ModelParseError, ConversationModel::fromJson(json));

    // One refusal gives four lines: a heading, the error, the trace and the JSON. The notice here
    // lacks its text as well, but the missing status is what gets reported.
    QCOMPARE(log.lines().size(), 4);
    QCOMPARE(LogCapture::afterStamp(log.lines()[0]), u"[ERROR] [APP] ConversationModel.fromJson error"_s);
    QCOMPARE(log.lines()[1], u"Error: \"status\" is missing"_s);
    QCOMPARE(log.lines()[2], u"Stack trace: #0 ConversationModel.fromJson"_s);
    // The keys come out sorted, as QJsonObject holds them, and not in the order written above.
    QCOMPARE(LogCapture::afterStamp(log.lines()[3]),
             u"[ERROR] [APP] JSON data: {\"info\":{\"notice\":{\"objectId\":\"n1\"}},\"objectId\":\"c1\","
             "\"toUser\":{\"token\":\"[REDACTED]\"},\"type\":\"single\",\"userId\":\"u1\"}"_s);
}

void TestConversationModel::nestedUserRefusalIsLoggedTwice()
{
    LogCapture log;
    QVERIFY_THROWS_EXCEPTION(ModelParseError,
                             ConversationModel::fromJson(conversationJson(
                                 R"("info": {"users": [{"objectId": "u2", "nickname": null, "avatar": "b"}]})")));

    // Four lines from the user reader and then four from the conversation reader, so the second
    // heading is at index 4.
    QCOMPARE(log.lines().size(), 8);
    QCOMPARE(LogCapture::afterStamp(log.lines()[0]), u"[ERROR] [APP] UserModel.fromJson error"_s);
    QCOMPARE(LogCapture::afterStamp(log.lines()[4]), u"[ERROR] [APP] ConversationModel.fromJson error"_s);
    QCOMPARE(log.lines()[5], u"Error: \"nickname\" must be a string, not null"_s);
    // ConversationInfo adds its step to the trace but has no log entry of its own, which is why
    // three steps go with eight lines and not twelve.
    QCOMPARE(log.lines()[6],
             u"Stack trace: #0 UserModel.fromJson #1 ConversationInfo.fromJson #2 ConversationModel.fromJson"_s);
}

void TestConversationModel::roundTrip()
{
    const ConversationModel conversation = ConversationModel::fromJson(jsonObject(kFullGroup));
    // These checks show that the nested records were really read. Had they been dropped as blanks,
    // the round trip below would compare nothing with nothing and still pass.
    QVERIFY(conversation.info.notice);
    QCOMPARE(conversation.info.users->size(), 2);
    QVERIFY(conversation.info.lastMessage);
    QVERIFY(conversation.toUser);

    const QJsonObject written = conversation.toJson();
    // As many keys as the full group has, both here and in its info. The avatar that is null in
    // the input is counted, so a field with no value is still written.
    QCOMPARE(written.keys().size(), 18);
    QCOMPARE(written.value(u"info"_s).toObject().keys().size(), 18);
    QCOMPARE(ConversationModel::fromJson(jsonObject(jsonText(written))), conversation);
    QCOMPARE(written.value(u"updatedAt"_s).toString(), u"2026-03-04T05:06:07.123Z"_s);
    // Six digits of the second are kept where the input had six, and three where it had three. A
    // date cut to milliseconds would lose the 456 at the end.
    QCOMPARE(written.value(u"deleteAt"_s).toString(), u"2026-03-04T05:06:07.123456Z"_s);

    // A conversation made locally, with none where nothing is known.
    ScopedClock clock(kNow);
    const ConversationModel local{.objectId = u"c2"_s,
                                  .createdAt = IsoDateTime::fromDateTime(kNow),
                                  .updatedAt = IsoDateTime::fromDateTime(kNow),
                                  .type = u"single"_s,
                                  .userId = u"u1"_s,
                                  .status = u"normal"_s,
                                  .info = ConversationInfo::empty()};
    // A missing key would read as Undefined, for which isNull() is false. The key must therefore
    // be there and hold null.
    QVERIFY(local.toJson().value(u"deleteAt"_s).isNull());
    QVERIFY(local.toJson().value(u"toUser"_s).isNull());
    QCOMPARE(ConversationModel::fromJson(jsonObject(jsonText(local.toJson()))), local);
}

void TestConversationModel::copyWith()
{
    const ConversationModel conversation = ConversationModel::fromJson(jsonObject(kFullGroup));

    ConversationModel read = conversation;
    read.unreadCount = 0;
    // Zero is a real new value and not "unchanged", so a copy can mark a conversation as read.
    QCOMPARE(conversation.copyWith({.unreadCount = 0}), read);

    // None keeps the old delete time: a copy cannot clear it.
    QCOMPARE(conversation.copyWith({.deleteAt = std::nullopt}), conversation);

    const IsoDateTime later = at(u"2026-04-01T00:00:00Z"_s);
    const UserModel peer{.objectId = u"u9"_s, .nickname = u"n"_s, .avatar = u"a"_s};
    // The new info replaces the old one whole. Nothing of the old members, notice or last message
    // is merged into it.
    const ConversationModel changed = conversation.copyWith({.deleteAt = later,
                                                             .info = ConversationInfo{},
                                                             .readNoticeId = u"n1"_s,
                                                             .status = u"leave"_s,
                                                             .toUser = peer,
                                                             .unreadCount = 9,
                                                             .updatedAt = later});
    ConversationModel expected = conversation;
    expected.deleteAt = later;
    expected.info = ConversationInfo{};
    expected.readNoticeId = u"n1"_s;
    expected.status = u"leave"_s;
    expected.toUser = peer;
    expected.unreadCount = 9;
    expected.updatedAt = later;
    QCOMPARE(changed, expected);
}

void TestConversationModel::infoCopyWithReplacesLastMessage()
{
    const ConversationInfo info = ConversationModel::fromJson(jsonObject(kFullGroup)).info;
    const MessageModel newer{.objectId = u"m2"_s, .createdAt = at(u"2026-03-05T00:00:00Z"_s), .userId = u"u1"_s};

    // Takes the message and the time as plain arguments, not as a set of changes. The rest of the
    // info, the users and members included, must stay as it was.
    const ConversationInfo copy = info.copyWith(newer, newer.createdAt);
    ConversationInfo expected = info;
    expected.lastMessage = newer;
    expected.updatedAt = newer.createdAt;
    QCOMPARE(copy, expected);
}

BREVANT_TEST_GUILESS_MAIN(TestConversationModel)
#include "tst_conversation_model.moc"
