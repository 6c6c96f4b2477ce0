/*
 * Checks how contacts and contact requests are read from JSON, written back, copied and refused.
 * Small JSON fragments are joined into whole objects, and each goes through a model's fromJson,
 * which either returns a model or throws ModelParseError. The refusal tests compare the exact
 * message and the captured log lines, so a change of wording breaks them. The round trips go from
 * model to JSON text and back, and then compare whole models.
 */
#include "core/models/contact_model.h"
#include "core/models/contact_request_model.h"
#include "core/models/model_parse_error.h"
#include "json_literal.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A fragment without braces or commas at its ends: the caller adds both. A contact without either
// date is refused, so it goes into nearly all the JSON here.
const QByteArray kDates = R"("createdAt": "2026-03-04T05:06:07.123Z", "updatedAt": "2026-03-05T05:06:07.123Z")";
const QByteArray kUser = R"({"objectId": "u2", "nickname": "李四", "avatar": "b.png", "token": "tok-SECRET"})";

// Joins the fields of a request with one more fragment, and adds the comma only when there is
// something to append. "messages" is not among the fixed fields, so a call with nothing extra
// gives a request that must be refused.
QJsonObject requestJson(const QByteArray &extra)
{
    return jsonObject(R"({"objectId": "r1", "userId": "u1", "toUserId": "u2", "status": "pending", )" + kDates +
                      (extra.isEmpty() ? QByteArray() : ", " + extra) + "}");
}
} // namespace

class TestContactModel : public QObject
{
    Q_OBJECT

private slots:
    void minimalContact();
    void contactRefuses_data();
    void contactRefuses();
    void contactRefusalLogsOneLine();
    void contactWithBadUserLogsBothReaders();
    void contactRoundTrip();
    void contactCopyWith();
    void request_data();
    void request();
    void requestRefuses_data();
    void requestRefuses();
    void requestRoundTrip();
};

// An id and the two dates are enough for a contact. Missing texts read as empty, flags as false,
// and the two lists as none, so callers must tell "no list" from "an empty list".
void TestContactModel::minimalContact()
{
    LogCapture log;
    const ContactModel contact = ContactModel::fromJson(jsonObject(R"({"objectId": "k1", )" + kDates + "}"));

    QCOMPARE(contact.remark, QString());
    QCOMPARE(contact.remarkName, QString());
    QCOMPARE(contact.memo, QString());
    QCOMPARE(contact.status, QString());
    QCOMPARE(contact.avatar, QString());
    QCOMPARE(contact.isBlocked, false);
    QCOMPARE(contact.isStar, false);
    // Lists are none, not empty.
    QCOMPARE(contact.phones, std::nullopt);
    QCOMPARE(contact.tags, std::nullopt);
    // The placeholder user.
    QCOMPARE(contact.user, UserModel{});
    QCOMPARE(contact.user.online, false);
    // Falling back to defaults is normal reading and must not log anything.
    QVERIFY(log.lines().isEmpty());

    // Null is the same as absent.
    QCOMPARE(ContactModel::fromJson(jsonObject(R"({"objectId": "k1", "remark": null, "phones": null,
                                                    "user": null, "isStar": null, )" +
                                               kDates + "}")),
             contact);
}

// Each row gives the whole message, which tells a missing key from a value of the wrong kind and
// names the kind that was found. List positions count from 0.
void TestContactModel::contactRefuses_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    QTest::newRow("objectId missing") << "{" + kDates + "}" << u"\"objectId\" is missing"_s;
    QTest::newRow("createdAt missing") << R"({"objectId": "k1", "updatedAt": "2026-03-04T05:06:07Z"})"_ba
                                       << u"\"createdAt\" is missing"_s;
    QTest::newRow("updatedAt not a date")
        << R"({"objectId": "k1", "createdAt": "2026-03-04T05:06:07Z", "updatedAt": "x"})"_ba
        << u"\"updatedAt\" is not an ISO-8601 date: x"_s;
    QTest::newRow("phone a number") << R"({"objectId": "k1", "phones": [138], )" + kDates + "}"
                                    << u"\"phones\"[0] must be a string, not a number"_s;
    QTest::newRow("remarkName a number") << R"({"objectId": "k1", "remarkName": 1, )" + kDates + "}"
                                         << u"\"remarkName\" must be a string, not a number"_s;
    QTest::newRow("user a text") << R"({"objectId": "k1", "user": "u2", )" + kDates + "}"
                                 << u"\"user\" must be an object, not a string"_s;
}

void TestContactModel::contactRefuses()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);

    LogCapture log;
    try {
        ContactModel::fromJson(jsonObject(json));
        QFAIL("a bad contact was read");
    } catch (const ModelParseError &e) {
        QCOMPARE(e.message(), error);
    }
}

void TestContactModel::contactRefusalLogsOneLine()
{
    LogCapture log;
    // The first phone is a proper text, so the refusal must name index 1. The secret sits in
    // remark, and the exact comparison below leaves no room for it in the log.
    QVERIFY_THROWS_EXCEPTION(ModelParseError, ContactModel::fromJson(jsonObject(R"({"objectId": "k1",
        "phones": ["138", 139], "remark": "tok-SECRET", )" + kDates + "}")));

    QCOMPARE(log.lines().size(), 1);
    QCOMPARE(LogCapture::afterStamp(log.lines()[0]),
             u"[ERROR] [APP] ContactModel.fromJson error: \"phones\"[1] must be a "
             "string, not a number, #0 ContactModel.fromJson"_s);
}

// The nested user lacks its nickname, so UserModel refuses first and the error then passes through
// ContactModel, which logs it again in its own shorter form.
void TestContactModel::contactWithBadUserLogsBothReaders()
{
    LogCapture log;
    QVERIFY_THROWS_EXCEPTION(ModelParseError, ContactModel::fromJson(jsonObject(R"({"objectId": "k1",
        "user": {"objectId": "u2", "avatar": "b", "token": "tok-SECRET"}, )" + kDates +
                                                                                "}")));

    // Four lines come from the user reader and one from the contact reader, so the contact's line
    // is at index 4. Its trace lists the innermost reader first.
    QCOMPARE(log.lines().size(), 5);
    QCOMPARE(LogCapture::afterStamp(log.lines()[0]), u"[ERROR] [APP] UserModel.fromJson error"_s);
    QCOMPARE(LogCapture::afterStamp(log.lines()[4]),
             u"[ERROR] [APP] ContactModel.fromJson error: \"nickname\" is missing, "
             "#0 UserModel.fromJson #1 ContactModel.fromJson"_s);
    QVERIFY(!log.joined().contains(u"tok-SECRET"_s));
}

void TestContactModel::contactRoundTrip()
{
    const ContactModel contact = ContactModel::fromJson(jsonObject(R"({"objectId": "k1", "remark": "r",
        "remarkName": "老李", "phones": ["138", "139"], "tags": [], "memo": "m", "status": "normal",
        "isBlocked": true, "isStar": true, "avatar": "b.png", "user": )" +
                                                                   kUser + ", " + kDates + "}"));
    // An empty list in the JSON stays an empty list, unlike a missing one, which reads as none.
    QCOMPARE(contact.tags, QStringList());

    const QJsonObject written = contact.toJson();
    // One key for each field given above: eleven in the contact itself, counting the user as one,
    // plus the two dates.
    QCOMPARE(written.keys().size(), 13);
    QCOMPARE(written.value(u"createdAt"_s).toString(), u"2026-03-04T05:06:07.123Z"_s);
    // Goes through the JSON text, not just the object, so the written values must also survive
    // being printed and parsed.
    QCOMPARE(ContactModel::fromJson(jsonObject(jsonText(written))), contact);
}

void TestContactModel::contactCopyWith()
{
    const ContactModel contact = ContactModel::fromJson(
        jsonObject(R"({"objectId": "k1", "memo": "m", "phones": ["1"], "user": )" + kUser + ", " + kDates + "}"));

    QCOMPARE(contact.copyWith({}), contact);
    // None in the changes means "keep the old value". A copy can therefore empty the phones, as
    // below, but cannot turn them back into none.
    QCOMPARE(contact.copyWith({.phones = std::nullopt, .user = std::nullopt}), contact);

    const UserModel fresh{.objectId = u"u2"_s, .nickname = u"李四2"_s, .avatar = u"c.png"_s};
    // An empty text and an empty list are real values here and replace the old ones. The expected
    // model is built by hand from the original, so any field not named must be unchanged.
    const ContactModel changed = contact.copyWith({.isBlocked = true,
                                                   .memo = u""_s,
                                                   .phones = QStringList{},
                                                   .remarkName = u"老李"_s,
                                                   .tags = QStringList{u"朋友"_s},
                                                   .user = fresh});
    ContactModel expected = contact;
    expected.isBlocked = true;
    expected.memo = QString();
    expected.phones = QStringList{};
    expected.remarkName = u"老李"_s;
    expected.tags = QStringList{u"朋友"_s};
    expected.user = fresh;
    QCOMPARE(changed, expected);
}

void TestContactModel::request_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<int>("messageCount");
    QTest::addColumn<bool>("hasUser");

    QTest::newRow("empty greetings, no user") << requestJson(R"("messages": [])") << 0 << false;
    // A null user reads like an absent one. The list of greetings is stricter: requestRefuses_data
    // shows that a null there is refused.
    QTest::newRow("null users are none") << requestJson(R"("messages": [], "user": null, "toUser": null)") << 0
                                         << false;
    QTest::newRow("greetings and users")
        << requestJson(R"("messages": [{"userId": "u1", "message": "你好"}, {"userId": "u2", "message": "hi"}],
                          "user": )" +
                       kUser)
        << 2 << true;
}

void TestContactModel::request()
{
    QFETCH(QJsonObject, json);
    QFETCH(int, messageCount);
    QFETCH(bool, hasUser);

    const ContactRequestModel request = ContactRequestModel::fromJson(json);
    QCOMPARE(request.messages.size(), messageCount);
    QCOMPARE(request.user.has_value(), hasUser);
    // No row gives a real toUser, so it must stay none even in the row where user is filled: one
    // is not copied to the other.
    QCOMPARE(request.toUser, std::nullopt);
    QCOMPARE(request.status, u"pending"_s);
}

void TestContactModel::requestRefuses_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("error");

    QTest::newRow("messages absent") << requestJson({}) << u"\"messages\" is missing"_s;
    QTest::newRow("messages null") << requestJson(R"("messages": null)") << u"\"messages\" must be a list, not null"_s;
    QTest::newRow("greeting a text") << requestJson(R"("messages": ["hi"])")
                                     << u"\"messages\"[0] must be an object, not a string"_s;
    // Written out in full because requestJson sets status and toUserId itself, and this row and
    // the next need one of them missing or wrong.
    QTest::newRow("status missing") << jsonObject(R"({"objectId": "r1", "userId": "u1", "toUserId": "u2",
                                                     "messages": [], )" +
                                                  kDates + "}")
                                    << u"\"status\" is missing"_s;
    QTest::newRow("toUserId a number") << jsonObject(R"({"objectId": "r1", "userId": "u1", "toUserId": 2,
                                                        "status": "pending", "messages": [], )" +
                                                     kDates + "}")
                                       << u"\"toUserId\" must be a string, not a number"_s;
}

void TestContactModel::requestRefuses()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, error);

    LogCapture log;
    try {
        ContactRequestModel::fromJson(json);
        QFAIL("a bad request was read");
    } catch (const ModelParseError &e) {
        QCOMPARE(e.message(), error);
    }
    // One line: no trace and no JSON.
    QCOMPARE(log.lines().size(), 1);
    // The message must end the line. A contact's refusal goes on with its trace after the message,
    // so the two log forms are not interchangeable.
    QCOMPARE(LogCapture::afterStamp(log.lines()[0]), u"[ERROR] [APP] ContactRequestModel.fromJson error: "_s + error);
}

void TestContactModel::requestRoundTrip()
{
    const ContactRequestModel request = ContactRequestModel::fromJson(requestJson(
        R"("messages": [{"userId": "u1", "message": "你好"}], "user": )" + kUser + R"(, "toUser": )" + kUser));

    const QJsonObject written = request.toJson();
    // Nine keys: the four texts, the two dates, the greetings and the two users.
    QCOMPARE(written.keys().size(), 9);
    QCOMPARE(ContactRequestModel::fromJson(jsonObject(jsonText(written))), request);
}

BREVANT_TEST_GUILESS_MAIN(TestContactModel)
#include "tst_contact_model.moc"
