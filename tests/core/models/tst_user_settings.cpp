/*
 * Checks how UserSettings turns JSON into a record and back, and how copyWith changes a copy. The
 * two reading tests are table-driven: each row gives JSON text, jsonObject() parses it, fromJson()
 * reads it, and the result is compared with a whole expected record. Expected records start from a
 * default UserSettings and change just the fields the row is about. A failed read hands back the
 * default record and does not throw to the caller, so LogCapture is what tells a good read from a
 * bad one.
 */
#include "core/models/user_settings.h"
#include "json_literal.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Written out here instead of being read from UserSettings, so a change to the default tags fails
// defaults(). The order counts too, because QStringList compares element by element.
const QStringList kDefaultTags{u"同事"_s, u"朋友"_s, u"家人"_s, u"同学"_s, u"客户"_s, u"合作伙伴"_s};

// Builds an expected record by letting `change` edit a default one in place. The `auto` parameter
// makes this a template, so a lambda can be passed directly. The lambda has to take UserSettings
// by reference: one that took it by value would edit its own copy and leave the defaults.
UserSettings settingsWith(auto change)
{
    UserSettings settings;
    change(settings);
    return settings;
}

} // namespace

// Qt Test runs the private slots in declaration order. A slot ending in _data is no test itself:
// it fills the rows for the slot named without the suffix, which then runs once per row. Because
// the Q_OBJECT class sits in a .cpp file, the .moc include at the end is needed to link.
class TestUserSettings : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void reads_data();
    void reads();
    void malformedGivesDefaultRecord_data();
    void malformedGivesDefaultRecord();
    void writesAllKeys();
    void copyWith();
};

// Reads the members of a default-constructed record without any JSON, which fixes the meaning of
// the `UserSettings{}` that the tables below compare against.
void TestUserSettings::defaults()
{
    const UserSettings settings;
    QCOMPARE(settings.addFriendPermission, 0);
    QCOMPARE(settings.readReceiptEnabled, true);
    QCOMPARE(settings.language, u"zh_CN"_s);
    // Asks for an unset optional. An empty string would be a set value and fail here.
    QCOMPARE(settings.chatBackground, std::nullopt);
    QCOMPARE(settings.fontSizeIndex, 1);
    QCOMPARE(settings.isDarkMode, false);
    QCOMPARE(settings.followSystemTheme, false);
    QCOMPARE(settings.cacheThreshold, 100);
    QCOMPARE(settings.tags, kDefaultTags);
}

// Input that has to be read without a log line, each row with the record it gives.
void TestUserSettings::reads_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<UserSettings>("expected");

    QTest::newRow("{} gives every default, six tags") << "{}"_ba << UserSettings{};
    // A null counts as a missing key whatever the key holds: a text, a list, a number, a bool or
    // the optional background.
    QTest::newRow("nulls give the defaults")
        << R"({"language": null, "tags": null, "cache_threshold": null, "sound_enabled": null,
               "chat_background": null})"_ba
        << UserSettings{};
    // An empty list is a value and not a gap, so the six default tags must not come back.
    QTest::newRow("empty tag list stays empty")
        << R"({"tags": []})"_ba << settingsWith([](UserSettings &s) { s.tags.clear(); });
    // Rounding would give 3, so this row fails if the conversion stops truncating.
    QTest::newRow("font size 2.7 truncates to 2")
        << R"({"font_size_index": 2.7})"_ba << settingsWith([](UserSettings &s) { s.fontSizeIndex = 2; });
    // -1.9 becomes -1. Both rounding and flooring would give -2.
    QTest::newRow("negative numbers truncate toward zero")
        << R"({"add_friend_permission": -1.9})"_ba << settingsWith([](UserSettings &s) { s.addFriendPermission = -1; });
    // The values differ from those in defaults(), such as 500 against 100 and "en" against
    // "zh_CN", so a key that was skipped would show up as its default.
    QTest::newRow("snake-case keys") << R"({"is_dark_mode": true, "follow_system_theme": true,
                                           "theme_color_index": 7, "cache_threshold": 500,
                                           "chat_background_dark": "#101010", "language": "en",
                                           "read_receipt_enabled": false, "tags": ["x", "y"]})"_ba
                                     << settingsWith([](UserSettings &s) {
                                            s.isDarkMode = true;
                                            s.followSystemTheme = true;
                                            s.themeColorIndex = 7;
                                            s.cacheThreshold = 500;
                                            s.chatBackgroundDark = u"#101010"_s;
                                            s.language = u"en"_s;
                                            s.readReceiptEnabled = false;
                                            s.tags = {u"x"_s, u"y"_s};
                                        });
    // The record's own camel-case names are not its JSON keys.
    QTest::newRow("camel-case keys are ignored") << R"({"isDarkMode": true, "fontSizeIndex": 3})"_ba << UserSettings{};
}

void TestUserSettings::reads()
{
    QFETCH(QByteArray, json);
    QFETCH(UserSettings, expected);

    LogCapture log;
    QCOMPARE(UserSettings::fromJson(jsonObject(json)), expected);
    // The error path also returns a default record. Without this check, the rows that expect
    // `UserSettings{}` would pass even if their JSON were rejected.
    QVERIFY(log.lines().isEmpty());
}

// The second column is the text expected after "Error: " in the log. It names the key, the type
// wanted and the type found.
void TestUserSettings::malformedGivesDefaultRecord_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    // One bad value throws away the good ones too.
    QTest::newRow("bool as text") << R"({"is_dark_mode": "true", "font_size_index": 3, "tags": []})"_ba
                                  << u"\"is_dark_mode\" must be a bool, not a string"_s;
    // Text is not converted, even when it spells a number.
    QTest::newRow("number as text") << R"({"cache_threshold": "500"})"_ba
                                    << u"\"cache_threshold\" must be a number, not a string"_s;
    // The index in the message is zero-based: "a" at 0 is accepted and the number at 1 is
    // reported.
    QTest::newRow("tag not a text") << R"({"tags": ["a", 1]})"_ba << u"\"tags\"[1] must be a string, not a number"_s;
    // A comma-separated text is not split into tags.
    QTest::newRow("tags a text") << R"({"tags": "a,b"})"_ba << u"\"tags\" must be a list, not a string"_s;
    QTest::newRow("language a number") << R"({"language": 5})"_ba << u"\"language\" must be a string, not a number"_s;
    // The background may be null or absent, but a value of another type is still an error.
    QTest::newRow("background an object")
        << R"({"chat_background": {}})"_ba << u"\"chat_background\" must be a string, not an object"_s;
}

void TestUserSettings::malformedGivesDefaultRecord()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);

    LogCapture log;
    QCOMPARE(UserSettings::fromJson(jsonObject(json)), UserSettings{});

    // One failure gives four lines: the heading, the error, the stack trace and the JSON that was
    // read.
    QCOMPARE(log.lines().size(), 4);
    QCOMPARE(LogCapture::afterStamp(log.lines()[0]), u"[ERROR] [UserSettings] UserSettings.fromJson error"_s);
    QCOMPARE(log.lines()[1], u"Error: "_s + error);
    QCOMPARE(log.lines()[2], u"Stack trace: #0 UserSettings.fromJson"_s);
    // The expected text is made from the parsed object, because the spacing and key order of the
    // row's own text do not survive parsing.
    QCOMPARE(LogCapture::afterStamp(log.lines()[3]),
             u"[ERROR] [UserSettings] JSON data: "_s + QString::fromUtf8(jsonText(jsonObject(json))));
}

void TestUserSettings::writesAllKeys()
{
    // Three fields leave their defaults, so the round trip at the end cannot succeed by returning
    // a default record.
    const UserSettings settings = settingsWith([](UserSettings &s) {
        s.chatBackground = u"0xFF000000"_s;
        s.fontSizeIndex = 3;
        s.isDarkMode = true;
    });
    const QJsonObject map = settings.toMap();

    const QStringList keys{u"add_friend_permission"_s,
                           u"read_receipt_enabled"_s,
                           u"show_online_status"_s,
                           u"allow_search_by_phone"_s,
                           u"allow_search_by_email"_s,
                           u"language"_s,
                           u"chat_background"_s,
                           u"chat_background_dark"_s,
                           u"notifications_enabled"_s,
                           u"sound_enabled"_s,
                           u"vibration_enabled"_s,
                           u"theme_color_index"_s,
                           u"font_size_index"_s,
                           u"is_dark_mode"_s,
                           u"follow_system_theme"_s,
                           u"cache_threshold"_s,
                           u"tags"_s};
    // QJsonObject::keys() is sorted, while the list above is not. A new setting has to be added to
    // that list or this comparison fails.
    QStringList sortedKeys = keys;
    sortedKeys.sort();
    QCOMPARE(map.keys(), sortedKeys);
    // An unset background is written as null and not left out: for a missing key value() gives
    // undefined, for which isNull() is false.
    QVERIFY(map.value(u"chat_background_dark"_s).isNull());
    QCOMPARE(map.value(u"tags"_s).toArray().size(), 6);
    QCOMPARE(settings.toJson(), map);
    // The way back also shows that the null background becomes an unset optional again and not an
    // empty text.
    QCOMPARE(UserSettings::fromJson(map), settings);
}

void TestUserSettings::copyWith()
{
    const UserSettings themed = settingsWith([](UserSettings &s) {
        s.themeColorIndex = 5;
        s.fontSizeIndex = 2;
        s.isDarkMode = true;
        s.followSystemTheme = true;
        s.chatBackground = u"#FFFFFF"_s;
    });

    // Starting from a copy of `themed` means the comparison also covers the fields that copyWith
    // was not asked to change.
    UserSettings expected = themed;
    expected.cacheThreshold = 500;
    QCOMPARE(themed.copyWith({.cacheThreshold = 500}), expected);

    // None keeps the old background: a copy cannot clear it.
    QCOMPARE(themed.copyWith({.chatBackground = std::nullopt}), themed);

    // Sets every field this test can pass at once. Designated initializers must follow the
    // declaration order of the parameter struct, so a new one has to go in its place and not
    // simply at the end.
    const UserSettings all = themed.copyWith({.addFriendPermission = 2,
                                              .allowSearchByEmail = false,
                                              .allowSearchByPhone = false,
                                              .cacheThreshold = 1,
                                              .chatBackground = u"a"_s,
                                              .chatBackgroundDark = u"b"_s,
                                              .language = u"en"_s,
                                              .notificationsEnabled = false,
                                              .readReceiptEnabled = false,
                                              .showOnlineStatus = false,
                                              .soundEnabled = false,
                                              .tags = QStringList{},
                                              .vibrationEnabled = false});
    QCOMPARE(all.addFriendPermission, 2);
    QCOMPARE(all.chatBackgroundDark, u"b"_s);
    // An empty list that is passed in replaces the tags, unlike a parameter that is left out.
    QCOMPARE(all.tags, QStringList{});
    QCOMPARE(all.vibrationEnabled, false);
    // The theme fields have no copyWith parameter and always survive.
    QCOMPARE(all.themeColorIndex, 5);
    QCOMPARE(all.fontSizeIndex, 2);
    QCOMPARE(all.isDarkMode, true);
    QCOMPARE(all.followSystemTheme, true);
}

BREVANT_TEST_GUILESS_MAIN(TestUserSettings)
#include "tst_user_settings.moc"
