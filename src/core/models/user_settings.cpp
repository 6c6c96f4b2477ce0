/*
 * Reads the preferences from JSON, writes them back and makes changed copies. fromJson is all or
 * nothing: it passes the header's default as the fallback for most keys, and one refused value
 * discards everything read before it. toMap writes the same keys that fromJson reads, so a new
 * setting has to be added to both. It also needs a place in Changes and copyWith if callers are to
 * change it there.
 */
#include "core/models/user_settings.h"

#include "core/models/model_json.h"
#include "core/models/model_parse_error.h"
#include "core/utils/logger.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;
using namespace ModelJson;

namespace {
const QString kUserSettingsTag = u"UserSettings"_s;
} // namespace

const QStringList &UserSettings::defaultTags()
{
    // Built on the first call and shared from then on. As a local static it is ready even when a
    // UserSettings is constructed during the static initialisation of another file, since the tags
    // member calls this function.
    static const QStringList tags{u"同事"_s, u"朋友"_s, u"家人"_s, u"同学"_s, u"客户"_s, u"合作伙伴"_s};
    return tags;
}

UserSettings UserSettings::fromJson(const QJsonObject &json)
{
    try {
        const JsonRecord record(json);
        // An untouched record supplies the fallbacks, so the default values are written down in
        // the header only. Changing an initialiser there also changes what a missing key reads as.
        const UserSettings defaults;
        UserSettings settings;
        settings.addFriendPermission = intOr(record, u"add_friend_permission", defaults.addFriendPermission);
        settings.readReceiptEnabled = boolOr(record, u"read_receipt_enabled", defaults.readReceiptEnabled);
        settings.showOnlineStatus = boolOr(record, u"show_online_status", defaults.showOnlineStatus);
        settings.allowSearchByPhone = boolOr(record, u"allow_search_by_phone", defaults.allowSearchByPhone);
        settings.allowSearchByEmail = boolOr(record, u"allow_search_by_email", defaults.allowSearchByEmail);
        settings.language = stringOr(record, u"language", defaults.language);
        // The two backgrounds have no default to fall back on; an empty optional stands for no
        // colour set.
        settings.chatBackground = optionalString(record, u"chat_background");
        settings.chatBackgroundDark = optionalString(record, u"chat_background_dark");
        settings.notificationsEnabled = boolOr(record, u"notifications_enabled", defaults.notificationsEnabled);
        settings.soundEnabled = boolOr(record, u"sound_enabled", defaults.soundEnabled);
        settings.vibrationEnabled = boolOr(record, u"vibration_enabled", defaults.vibrationEnabled);
        settings.themeColorIndex = intOr(record, u"theme_color_index", defaults.themeColorIndex);
        settings.fontSizeIndex = intOr(record, u"font_size_index", defaults.fontSizeIndex);
        settings.isDarkMode = boolOr(record, u"is_dark_mode", defaults.isDarkMode);
        settings.followSystemTheme = boolOr(record, u"follow_system_theme", defaults.followSystemTheme);
        settings.cacheThreshold = intOr(record, u"cache_threshold", defaults.cacheThreshold);
        settings.tags = stringListOr(record, u"tags", defaults.tags);
        return settings;
    } catch (ModelParseError &error) {
        // The error ends in this handler, so UserModel.fromJson never appears in the trail of a
        // settings failure.
        error.addReader("UserSettings.fromJson"_L1);
        Logger::error(u"UserSettings.fromJson error"_s, kUserSettingsTag, error.message(), error.stackTrace());
        Logger::error(u"JSON data: "_s + redactedText(json), kUserSettingsTag);
        // The partly filled record is dropped. If "tags", the last key, has the wrong type after
        // sixteen good ones, the language is still "zh_CN" and not the one just read. The caller
        // cannot tell this result from a record that really holds the defaults; only the log shows
        // the difference.
        return {};
    }
}

QJsonObject UserSettings::toMap() const
{
    // The keys must match those in fromJson letter for letter: a misspelt one would read back as
    // its default without an error.
    return QJsonObject{
        {u"add_friend_permission"_s, addFriendPermission},
        {u"read_receipt_enabled"_s, readReceiptEnabled},
        {u"show_online_status"_s, showOnlineStatus},
        {u"allow_search_by_phone"_s, allowSearchByPhone},
        {u"allow_search_by_email"_s, allowSearchByEmail},
        {u"language"_s, language},
        {u"chat_background"_s, ModelJson::toJson(chatBackground)},
        {u"chat_background_dark"_s, ModelJson::toJson(chatBackgroundDark)},
        {u"notifications_enabled"_s, notificationsEnabled},
        {u"sound_enabled"_s, soundEnabled},
        {u"vibration_enabled"_s, vibrationEnabled},
        {u"theme_color_index"_s, themeColorIndex},
        {u"font_size_index"_s, fontSizeIndex},
        {u"is_dark_mode"_s, isDarkMode},
        {u"follow_system_theme"_s, followSystemTheme},
        {u"cache_threshold"_s, cacheThreshold},
        {u"tags"_s, QJsonArray::fromStringList(tags)},
    };
}

UserSettings UserSettings::copyWith(const Changes &changes) const
{
    // Starting from a full copy carries over the theme fields, which Changes does not offer.
    UserSettings copy = *this;
    copy.addFriendPermission = changes.addFriendPermission.value_or(addFriendPermission);
    copy.allowSearchByEmail = changes.allowSearchByEmail.value_or(allowSearchByEmail);
    copy.allowSearchByPhone = changes.allowSearchByPhone.value_or(allowSearchByPhone);
    copy.cacheThreshold = changes.cacheThreshold.value_or(cacheThreshold);
    // These two are optional in the record as well, so value_or, which yields a plain text, cannot
    // take the current value as its fallback. An empty change keeps the colour; an empty text
    // replaces it, and qmlChatBackground returns the same for that as for no colour.
    if (changes.chatBackground) copy.chatBackground = changes.chatBackground;
    if (changes.chatBackgroundDark) copy.chatBackgroundDark = changes.chatBackgroundDark;
    copy.language = changes.language.value_or(language);
    copy.notificationsEnabled = changes.notificationsEnabled.value_or(notificationsEnabled);
    copy.readReceiptEnabled = changes.readReceiptEnabled.value_or(readReceiptEnabled);
    copy.showOnlineStatus = changes.showOnlineStatus.value_or(showOnlineStatus);
    copy.soundEnabled = changes.soundEnabled.value_or(soundEnabled);
    // An empty list counts as a given value and removes all tags; only an unset member keeps them.
    copy.tags = changes.tags.value_or(tags);
    copy.vibrationEnabled = changes.vibrationEnabled.value_or(vibrationEnabled);
    return copy;
}
