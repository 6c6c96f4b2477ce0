/*
 * Checks how user and device records are read from JSON, written back, copied, logged on failure
 * and seen from script. Reading either fills a model, with optional keys falling back to defaults,
 * or throws ModelParseError after logging a redacted copy of the input. Writing has two forms:
 * toJson leaves out the key material, and toStoredJson leaves out the tokens as well. Several
 * tests start from one full sign-in reply, so that tokens and keys are really present when their
 * absence is asserted. Tests that inspect the log create the LogCapture before the read.
 */
#include "core/models/device_model.h"
#include "core/models/model_parse_error.h"
#include "core/models/user_model.h"
#include "json_literal.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A sign-in reply: the user, the session token, the device and key material.
const QByteArray kSignInReply = R"({
    "objectId": "u1", "nickname": "张三", "avatar": "im/v1/file/a.png", "gender": 1,
    "signature": "hello", "phone": "13800000000", "email": "z@example.com", "region": "上海",
    "online": true, "token": "tok-SECRET-1",
    "createdAt": "2026-03-04T05:06:07.123Z", "updatedAt": "2026-03-05T01:02:03.456789Z",
    "settings": {"theme_color_index": 3, "tags": ["a"]},
    "device": {"objectId": "d1", "userId": "u1", "platform": "windows", "key": "dev-key-1",
               "token": "tok-SECRET-2", "online": true, "loginAt": "2026-03-04T05:06:07.000Z",
               "config": {"a": [1, 2]}},
    "newKeys": true, "aesKey": "aes-SECRET", "hmacKey": "hmac-SECRET", "keyVersion": "2",
    "masterKey": "master-SECRET"
})";

// Every token and key value that must not leak from the reply above belongs here, because the leak
// checks loop over this list: a value added to the reply alone goes unchecked. The device's "key"
// field is not listed, as a test below expects to see it in the log.
const QStringList kSecrets{u"tok-SECRET-1"_s, u"tok-SECRET-2"_s, u"aes-SECRET"_s, u"hmac-SECRET"_s, u"master-SECRET"_s};

// The log line text after the timestamp.
} // namespace

// No state is kept between slots: each parses its JSON afresh, so a slot can be run alone or in
// any order.
class TestUserModel : public QObject
{
    Q_OBJECT

private slots:
    void readsOptionalKeysWithDefaults_data();
    void readsOptionalKeysWithDefaults();
    void refusesBadRecords_data();
    void refusesBadRecords();
    void failedReadLogsWithoutSecrets();
    void writesNoKeyMaterial();
    void storedRecordCarriesNoToken();
    void roundTrip();
    void copyWithKeepsWhatIsNotGiven();
    void device_data();
    void device();
    void deviceRefusalLogsWithoutToken();
    void readableFromScript();
};

void TestUserModel::readsOptionalKeysWithDefaults_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<UserModel>("expected");

    // Holds the three required texts and leaves the rest at the model's defaults. Each expected
    // record is this one, changed or as it stands.
    const UserModel base{.objectId = u"u1"_s, .nickname = u"n"_s, .avatar = u"a"_s};
    // Copies base before applying the change, so one row's change cannot reach another.
    auto with = [&](auto change) {
        UserModel user = base;
        change(user);
        return user;
    };
    // The braces are left off so that a row can append more keys before closing the object.
    const QByteArray head = R"("objectId": "u1", "nickname": "n", "avatar": "a")";

    QTest::newRow("three required texts only: none, offline") << "{" + head + "}" << base;
    // A null under an optional key must read exactly like an absent key, which is why the expected
    // record is again plain base.
    QTest::newRow("nulls read as none and offline")
        << "{" + head + R"(, "gender": null, "online": null, "token": null, "settings": null, "device": null,
                        "createdAt": null, "keyVersion": null, "newKeys": null})"
        << base;
    QTest::newRow("gender 1.0 reads as 1")
        << "{" + head + R"(, "gender": 1.0})" << with([](UserModel &u) { u.gender = 1; });
    // The negative value tells truncation from rounding down: -2.7 becomes -2, where a floor would
    // give -3.
    QTest::newRow("gender truncates toward zero")
        << "{" + head + R"(, "gender": -2.7})" << with([](UserModel &u) { u.gender = -2; });
    // The texts "null" and "" are the strings tested here as no settings. The text "{}" is
    // refused, as a row of refusesBadRecords shows.
    QTest::newRow("settings text \"null\" is none") << "{" + head + R"(, "settings": "null"})" << base;
    QTest::newRow("settings empty text is none") << "{" + head + R"(, "settings": ""})" << base;
    // An empty object gives settings that are present and hold defaults, which differs from none.
    // The row after it expects the same plain UserSettings{}, so one bad field makes the whole
    // object fall back and the index beside it is not applied.
    QTest::newRow("settings {} gives default settings")
        << "{" + head + R"(, "settings": {}})" << with([](UserModel &u) { u.settings = UserSettings{}; });
    // A malformed settings object never fails the user.
    QTest::newRow("malformed settings give the default record")
        << "{" + head + R"(, "settings": {"is_dark_mode": "true", "theme_color_index": 4}})"
        << with([](UserModel &u) { u.settings = UserSettings{}; });
    // An empty string is a value: the optional is set and holds an empty QString.
    QTest::newRow("empty texts are texts, not none")
        << "{" + head + R"(, "signature": "", "token": ""})" << with([](UserModel &u) {
               u.signature = QString(u""_s);
               u.token = QString(u""_s);
           });
}

void TestUserModel::readsOptionalKeysWithDefaults()
{
    QFETCH(QByteArray, json);
    QFETCH(UserModel, expected);

    const UserModel user = UserModel::fromJson(jsonObject(json));
    QCOMPARE(user, expected);
    // Checks presence on its own, so that none and an empty signature stay distinct whatever the
    // record's equality does.
    QCOMPARE(user.signature.has_value(), expected.signature.has_value());
}

void TestUserModel::refusesBadRecords_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    // A missing key and a null one are both refused, but with different messages, and the full
    // text is compared.
    QTest::newRow("objectId missing") << R"({"nickname": "n", "avatar": "a"})"_ba << u"\"objectId\" is missing"_s;
    QTest::newRow("nickname null") << R"({"objectId": "u1", "nickname": null, "avatar": "a"})"_ba
                                   << u"\"nickname\" must be a string, not null"_s;
    QTest::newRow("avatar missing") << R"({"objectId": "u1", "nickname": "n"})"_ba << u"\"avatar\" is missing"_s;
    QTest::newRow("objectId a number") << R"({"objectId": 7, "nickname": "n", "avatar": "a"})"_ba
                                       << u"\"objectId\" must be a string, not a number"_s;
    QTest::newRow("gender a text") << R"({"objectId": "u", "nickname": "n", "avatar": "a", "gender": "1"})"_ba
                                   << u"\"gender\" must be a number, not a string"_s;
    QTest::newRow("online a text") << R"({"objectId": "u", "nickname": "n", "avatar": "a", "online": "true"})"_ba
                                   << u"\"online\" must be a bool, not a string"_s;
    QTest::newRow("phone a number") << R"({"objectId": "u", "nickname": "n", "avatar": "a", "phone": 138})"_ba
                                    << u"\"phone\" must be a string, not a number"_s;
    QTest::newRow("settings a list") << R"({"objectId": "u", "nickname": "n", "avatar": "a", "settings": []})"_ba
                                     << u"\"settings\" must be an object, not a list"_s;
    // Settings are not parsed out of a string: "{}" is refused even though it spells a valid
    // object.
    QTest::newRow("settings the text {}") << R"({"objectId": "u", "nickname": "n", "avatar": "a", "settings": "{}"})"_ba
                                          << u"\"settings\" must be an object, not a string"_s;
    // The message quotes the text that could not be read as a date.
    QTest::newRow("createdAt not a date")
        << R"({"objectId": "u", "nickname": "n", "avatar": "a", "createdAt": "soon"})"_ba
        << u"\"createdAt\" is not an ISO-8601 date: soon"_s;
    // The number is the instant 2026-03-04T05:06:07.089Z in milliseconds, a plausible date, yet it
    // is refused because dates must arrive as strings.
    QTest::newRow("createdAt epoch milliseconds")
        << R"({"objectId": "u", "nickname": "n", "avatar": "a", "createdAt": 1772600767089})"_ba
        << u"\"createdAt\" must be an ISO-8601 string, not a number"_s;
    // A fault inside the nested device fails the whole user, unlike malformed settings. The
    // message names the inner key without a path to it.
    QTest::newRow("device without userId")
        << R"({"objectId": "u", "nickname": "n", "avatar": "a", "device": {"objectId": "d"}})"_ba
        << u"\"userId\" is missing"_s;
    QTest::newRow("newKeys a text") << R"({"objectId": "u", "nickname": "n", "avatar": "a", "newKeys": "yes"})"_ba
                                    << u"\"newKeys\" must be a bool, not a string"_s;
}

void TestUserModel::refusesBadRecords()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);

    // Must exist before the read, because the error is logged while fromJson runs.
    LogCapture log;
    try {
        UserModel::fromJson(jsonObject(json));
        // Reached if fromJson returns without throwing, which would otherwise let the row go on to
        // the log check.
        QFAIL("a bad record was read");
    } catch (const ModelParseError &e) {
        QCOMPARE(e.message(), error);
        // what() must carry the same text as message(), encoded as UTF-8.
        QCOMPARE(QString::fromUtf8(e.what()), error);
    }
    // Throwing is not enough: the failure must be logged under the user's name too, even when the
    // nested device caused it.
    QVERIFY(log.contains(u"[ERROR] [APP] UserModel.fromJson error"_s));
}

void TestUserModel::failedReadLogsWithoutSecrets()
{
    QJsonObject json = jsonObject(kSignInReply);
    // Dropping a required key forces the failure while the tokens and keys stay in the input that
    // gets logged.
    json.remove(u"avatar"_s);

    LogCapture log;
    QVERIFY_THROWS_EXCEPTION(ModelParseError, UserModel::fromJson(json));

    // The four lines are the heading, the error, the stack trace and the JSON dump. The first and
    // last start with a stamp that varies, so it is cut off before comparing; the middle two are
    // compared whole.
    QCOMPARE(log.lines().size(), 4);
    QCOMPARE(LogCapture::afterStamp(log.lines()[0]), u"[ERROR] [APP] UserModel.fromJson error"_s);
    QCOMPARE(log.lines()[1], u"Error: \"avatar\" is missing"_s);
    QCOMPARE(log.lines()[2], u"Stack trace: #0 UserModel.fromJson"_s);
    QVERIFY(LogCapture::afterStamp(log.lines()[3]).startsWith(u"[ERROR] [APP] JSON data: {"_s));
    for (const QString &secret : kSecrets)
        QVERIFY2(!log.joined().contains(secret), qPrintable(secret));
    // The rest of the record is there to diagnose the failure.
    QVERIFY(log.lines()[3].contains(u"\"token\":\"[REDACTED]\""_s));
    QVERIFY(log.lines()[3].contains(u"\"nickname\":\"张三\""_s));
    // This version and the device's "key" below must stay readable, so redaction cannot simply
    // blank every field whose name contains "key".
    QVERIFY(log.lines()[3].contains(u"\"keyVersion\":\"2\""_s));
    QVERIFY(log.lines()[3].contains(u"\"key\":\"dev-key-1\""_s));
}

void TestUserModel::writesNoKeyMaterial()
{
    const QJsonObject json = UserModel::fromJson(jsonObject(kSignInReply)).toJson();

    // The model does hold these three after the read; toJson must omit the fields altogether, not
    // write them as null.
    for (const auto &key : {u"aesKey"_s, u"hmacKey"_s, u"masterKey"_s})
        QVERIFY2(!json.contains(key), qPrintable(key));
    QCOMPARE(json.value(u"keyVersion"_s).toString(), u"2"_s);
    QCOMPARE(json.value(u"newKeys"_s).toBool(), true);
    // The reply has 19 top-level keys, and leaving out the three above makes 16. A new field in
    // the written record changes this count.
    QCOMPARE(json.keys().size(), 16);
    // A UTC time with milliseconds comes back as the same text.
    QCOMPARE(json.value(u"createdAt"_s).toString(), u"2026-03-04T05:06:07.123Z"_s);
    // Microseconds survive as well: six fraction digits come back as six, and the three of
    // createdAt are not padded.
    QCOMPARE(json.value(u"updatedAt"_s).toString(), u"2026-03-05T01:02:03.456789Z"_s);
}

void TestUserModel::storedRecordCarriesNoToken()
{
    const UserModel user = UserModel::fromJson(jsonObject(kSignInReply));
    // Unlike toJson, this form drops the token at both levels, the user's and the device's.
    const QJsonObject stored = user.toStoredJson();

    QVERIFY(!stored.contains(u"token"_s));
    QVERIFY(!stored.value(u"device"_s).toObject().contains(u"token"_s));
    // Searching the serialized text finds a leaked value at any depth and under any key name.
    const QByteArray text = jsonText(stored);
    for (const QString &secret : kSecrets)
        QVERIFY2(!text.contains(secret.toUtf8()), qPrintable(secret));

    // Read back at the next start, it is the same user without token or keys.
    UserModel expected = user;
    // Clears just what storing drops, so any other field lost on the way makes the comparison
    // fail. The reply includes a device, which the dereference on the next line needs.
    expected.token.reset();
    expected.device->token.reset();
    expected.aesKey.reset();
    expected.hmacKey.reset();
    expected.masterKey.reset();
    QCOMPARE(UserModel::fromJson(jsonObject(text)), expected);
}

void TestUserModel::roundTrip()
{
    // The three keys are cleared before comparing because toJson does not write them. The tokens
    // stay, since toJson does write those.
    UserModel user = UserModel::fromJson(jsonObject(kSignInReply));
    user.aesKey.reset();
    user.hmacKey.reset();
    user.masterKey.reset();

    // Through the JSON text, as a record stored or sent would go.
    const UserModel again = UserModel::fromJson(jsonObject(jsonText(user.toJson())));
    QCOMPARE(again, user);
    // Equality alone would pass if both reads had lost the same nested data, for instance by
    // falling back to default settings. These two values come from the reply itself.
    QCOMPARE(again.settings->themeColorIndex, 3);
    QCOMPARE(again.device->config->value(u"a"_s).toArray().size(), 2);
}

void TestUserModel::copyWithKeepsWhatIsNotGiven()
{
    const UserModel user = UserModel::fromJson(jsonObject(kSignInReply));

    // Every field of the argument is optional, so an empty one gives back an equal record.
    QCOMPARE(user.copyWith({}), user);
    const UserModel withToken = user.copyWith({.token = u"new"_s});
    QCOMPARE(withToken.token, u"new"_s);
    QCOMPARE(withToken.settings, user.settings);

    const UserSettings dark = UserSettings{}.copyWith({.language = u"en"_s});
    // Given settings replace the old ones as a whole; they are not merged field by field.
    const UserModel withSettings = user.copyWith({.settings = dark});
    QCOMPARE(withSettings.settings, dark);
    QCOMPARE(withSettings.token, user.token);
    // None keeps: a copy cannot clear a value.
    QCOMPARE(user.copyWith({.settings = std::nullopt, .token = std::nullopt}), user);
}

void TestUserModel::device_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<DeviceModel>("expected");

    // The two ids are all that these rows supply as required keys; the other fields keep the
    // model's defaults.
    const DeviceModel base{.objectId = u"d1"_s, .userId = u"u1"_s};
    // A device's online flag has three states, none, false and true, so offline is a separate
    // record from base.
    DeviceModel offline = base;
    offline.online = false;
    DeviceModel logged = base;
    logged.logoutAt = IsoDateTime::parse(u"2026-03-04T05:06:07.089Z"_s);

    QTest::newRow("online absent stays none, not false") << R"({"objectId": "d1", "userId": "u1"})"_ba << base;
    QTest::newRow("online null stays none") << R"({"objectId": "d1", "userId": "u1", "online": null})"_ba << base;
    QTest::newRow("online false") << R"({"objectId": "d1", "userId": "u1", "online": false})"_ba << offline;
    QTest::newRow("date read") << R"({"objectId": "d1", "userId": "u1", "logoutAt": "2026-03-04T05:06:07.089Z"})"_ba
                               << logged;
}

void TestUserModel::device()
{
    QFETCH(QByteArray, json);
    QFETCH(DeviceModel, expected);

    const DeviceModel device = DeviceModel::fromJson(jsonObject(json));
    QCOMPARE(device, expected);
    // Tells none from false directly, the distinction that the first three rows turn on.
    QCOMPARE(device.online.has_value(), expected.online.has_value());
    const QJsonObject written = device.toJson();
    // The count is the same for each row, though the first sets just two fields, so unset fields
    // are written too. They must then read back as none for the next comparison to hold.
    QCOMPARE(written.keys().size(), 14);
    QCOMPARE(DeviceModel::fromJson(written), device);
}

void TestUserModel::deviceRefusalLogsWithoutToken()
{
    LogCapture log;
    // The numeric userId causes the refusal, with a token beside it that the log must hide.
    QVERIFY_THROWS_EXCEPTION(ModelParseError, DeviceModel::fromJson(jsonObject(
                                                  R"({"objectId": "d1", "userId": 5, "token": "tok-SECRET-2"})")));

    QCOMPARE(log.lines().size(), 4);
    QCOMPARE(LogCapture::afterStamp(log.lines()[0]), u"[ERROR] [APP] DeviceModel.fromJson error"_s);
    QCOMPARE(log.lines()[1], u"Error: \"userId\" must be a string, not a number"_s);
    // QJsonObject keeps its keys sorted, so the dump has a fixed order whatever the input's, and
    // the whole line can be compared. The faulty 5 is shown as it came.
    QCOMPARE(LogCapture::afterStamp(log.lines()[3]),
             u"[ERROR] [APP] JSON data: {\"objectId\":\"d1\",\"token\":\"[REDACTED]\",\"userId\":5}"_s);
}

void TestUserModel::readableFromScript()
{
    // Screens read the records as values.
    QJSEngine engine;
    const UserModel user = UserModel::fromJson(jsonObject(kSignInReply));
    // The engine finds properties by name, including those of the nested settings. A name it
    // cannot find would put "undefined" into the joined text below.
    engine.globalObject().setProperty(u"user"_s, engine.toScriptValue(user));
    QCOMPARE(
        engine.evaluate(u"user.nickname + ' ' + user.signature + ' ' + user.settings.themeColorIndex"_s).toString(),
        u"张三 hello 3"_s);
    // The reply fills both values, so undefined here means that script cannot see them, not that
    // they are empty. The strict comparison would also fail on null.
    QCOMPARE(engine.evaluate(u"user.token === undefined && user.aesKey === undefined"_s).toBool(), true);
}

BREVANT_TEST_GUILESS_MAIN(TestUserModel)
#include "tst_user_model.moc"
