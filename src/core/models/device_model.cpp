/*
 * Reads a device record from JSON and writes it back under the same keys. Only objectId and userId
 * are required; the other twelve fields go through the optional readers, and toJson still writes a
 * key for those that hold nothing. A refused record is logged here, and the same error then goes
 * on to the caller.
 */
#include "core/models/device_model.h"

#include "core/models/model_json.h"
#include "core/models/model_parse_error.h"
#include "core/utils/logger.h"

using namespace Qt::StringLiterals;
using namespace ModelJson;

DeviceModel DeviceModel::fromJson(const QJsonObject &json)
{
    try {
        const JsonRecord record(json);
        DeviceModel device;
        device.objectId = requiredString(record, u"objectId");
        device.userId = requiredString(record, u"userId");
        device.platform = optionalString(record, u"platform");
        device.name = optionalString(record, u"name");
        device.key = optionalString(record, u"key");
        device.token = optionalString(record, u"token");
        device.status = optionalString(record, u"status");
        device.config = optionalObject(record, u"config");
        device.loginAt = optionalDate(record, u"loginAt");
        device.logoutAt = optionalDate(record, u"logoutAt");
        device.createdAt = optionalDate(record, u"createdAt");
        device.updatedAt = optionalDate(record, u"updatedAt");
        device.online = optionalBool(record, u"online");
        device.offlineAt = optionalDate(record, u"offlineAt");
        return device;
    } catch (ModelParseError &error) {
        // Added before the logging below, so the message and trace are taken from an error that
        // already carries this reader.
        error.addReader("DeviceModel.fromJson"_L1);
        Logger::error(u"DeviceModel.fromJson error"_s, {}, error.message(), error.stackTrace());
        // The record can hold the device's key and token, so it is logged through redactedText and
        // not as raw JSON.
        Logger::error(u"JSON data: "_s + redactedText(json));
        throw;
    }
}

QJsonObject DeviceModel::toJson() const
{
    // The ModelJson:: prefix is needed: inside this method a bare toJson finds the member first
    // and hides the namespace's overloads.
    return QJsonObject{
        {u"objectId"_s, objectId},
        {u"userId"_s, userId},
        {u"platform"_s, ModelJson::toJson(platform)},
        {u"name"_s, ModelJson::toJson(name)},
        {u"key"_s, ModelJson::toJson(key)},
        {u"token"_s, ModelJson::toJson(token)},
        {u"status"_s, ModelJson::toJson(status)},
        {u"config"_s, ModelJson::toJson(config)},
        {u"loginAt"_s, ModelJson::toJson(loginAt)},
        {u"logoutAt"_s, ModelJson::toJson(logoutAt)},
        {u"createdAt"_s, ModelJson::toJson(createdAt)},
        {u"updatedAt"_s, ModelJson::toJson(updatedAt)},
        {u"online"_s, ModelJson::toJson(online)},
        {u"offlineAt"_s, ModelJson::toJson(offlineAt)},
    };
}
