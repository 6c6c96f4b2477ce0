/*
 * Reads a user record from JSON, writes it back in two forms and makes changed copies. fromJson
 * hands the nested settings and device to their own readers; the first refused value ends the
 * read, is logged and goes on to the caller. toStoredJson starts from toJson and takes the tokens
 * out, so a key added to toJson also reaches the stored record unless it is removed there.
 */
#include "core/models/user_model.h"

#include "core/models/model_json.h"
#include "core/models/model_parse_error.h"
#include "core/utils/logger.h"

using namespace Qt::StringLiterals;
using namespace ModelJson;

namespace {
// "settings" may come as the text "null" or "": both mean no settings. Any
// other text stays and is refused as not an object.
std::optional<UserSettings> readSettings(const JsonRecord &record)
{
    const QJsonValue value = record.value(u"settings");
    // Malformed settings inside an object do not fail the user: UserSettings::fromJson catches the
    // parse error and gives the defaults.
    if (value.isObject()) return UserSettings::fromJson(value.toObject());
    if (value.isNull() || value.isUndefined()) return std::nullopt;
    if (value.isString()) {
        const QString text = value.toString();
        if (text.isEmpty() || text == u"null") return std::nullopt;
    }
    // A number, a boolean, an array or a text such as "abc" ends here. Nothing is returned after
    // this call, so it has to throw.
    failType(u"settings", "an object"_L1, value);
}

std::optional<DeviceModel> readDevice(const JsonRecord &record)
{
    const auto device = optionalObject(record, u"device");
    if (!device) return std::nullopt;
    // A parse error thrown by the device reader is not caught here, so it fails the whole user.
    return DeviceModel::fromJson(*device);
}
} // namespace

UserModel UserModel::fromJson(const QJsonObject &json)
{
    try {
        const JsonRecord record(json);
        UserModel user;
        user.objectId = requiredString(record, u"objectId");
        user.nickname = requiredString(record, u"nickname");
        user.avatar = requiredString(record, u"avatar");
        user.gender = optionalInt(record, u"gender");
        user.signature = optionalString(record, u"signature");
        user.phone = optionalString(record, u"phone");
        user.email = optionalString(record, u"email");
        user.region = optionalString(record, u"region");
        user.online = boolOr(record, u"online", false);
        user.token = optionalString(record, u"token");
        user.createdAt = optionalDate(record, u"createdAt");
        user.updatedAt = optionalDate(record, u"updatedAt");
        user.settings = readSettings(record);
        user.device = readDevice(record);
        user.newKeys = optionalBool(record, u"newKeys");
        user.aesKey = optionalString(record, u"aesKey");
        user.hmacKey = optionalString(record, u"hmacKey");
        user.keyVersion = optionalString(record, u"keyVersion");
        user.masterKey = optionalString(record, u"masterKey");
        return user;
    } catch (ModelParseError &error) {
        // The reader is added before the logging, so the logged trail already names it. The error
        // is caught by reference and rethrown with a bare throw, so the caller gets the same
        // object with the longer trail.
        error.addReader("UserModel.fromJson"_L1);
        Logger::error(u"UserModel.fromJson error"_s, {}, error.message(), error.stackTrace());
        // The record can carry the session token and key material, so it is logged through
        // redactedText and not as it came.
        Logger::error(u"JSON data: "_s + redactedText(json));
        throw;
    }
}

QJsonObject UserModel::toJson() const
{
    // Settings or a device that are not set are written as JSON null, which readSettings reads
    // back as none. A user that held key material does not compare equal after a round trip,
    // because those three fields come back empty.
    return QJsonObject{
        {u"objectId"_s, objectId},
        {u"nickname"_s, nickname},
        {u"avatar"_s, avatar},
        {u"gender"_s, ModelJson::toJson(gender)},
        {u"signature"_s, ModelJson::toJson(signature)},
        {u"phone"_s, ModelJson::toJson(phone)},
        {u"email"_s, ModelJson::toJson(email)},
        {u"region"_s, ModelJson::toJson(region)},
        {u"online"_s, online},
        {u"token"_s, ModelJson::toJson(token)},
        {u"createdAt"_s, ModelJson::toJson(createdAt)},
        {u"updatedAt"_s, ModelJson::toJson(updatedAt)},
        {u"settings"_s, settings ? QJsonValue(settings->toJson()) : QJsonValue(QJsonValue::Null)},
        {u"device"_s, device ? QJsonValue(device->toJson()) : QJsonValue(QJsonValue::Null)},
        {u"newKeys"_s, ModelJson::toJson(newKeys)},
        {u"keyVersion"_s, ModelJson::toJson(keyVersion)},
    };
}

QJsonObject UserModel::toStoredJson() const
{
    QJsonObject json = toJson();
    json.remove(u"token");
    if (device) {
        // The object in json is a separate value, so the device is built again, stripped of its
        // token and inserted over the first one. Without a device the key stays null.
        QJsonObject storedDevice = device->toJson();
        storedDevice.remove(u"token");
        json.insert(u"device", storedDevice);
    }
    return json;
}

UserModel UserModel::copyWith(const Changes &changes) const
{
    UserModel copy = *this;
    // An empty member means "keep", so neither field can be cleared through this method. A token
    // given as an empty text does replace the old one.
    if (changes.settings) copy.settings = changes.settings;
    if (changes.token) copy.token = changes.token;
    return copy;
}
