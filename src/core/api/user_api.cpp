/*
 * Talks to the server's "user/" paths. Each method builds a JSON body where one is needed, posts
 * it through ApiReply::post with a default error text, and turns the reply's data into models.
 * Data of the wrong shape is logged and rethrown as ApiError with that same text, so callers see
 * one kind of error for a bad reply. Parameters are taken by value because the coroutine may
 * outlive the caller's arguments while it waits.
 */
#include "core/api/user_api.h"

#include "core/api/api_error.h"
#include "core/api/api_reply.h"
#include "core/api/api_service.h"
#include "core/models/model_parse_error.h"
#include "core/models/user_settings.h"
#include "core/services/auth_manager.h"
#include "core/utils/logger.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {
const auto kUserApiTag = u"UserApi"_s;

// Shared by the profile, settings and password updates.
const auto kUpdateFailedText = u"更新失败"_s;

// Keeps the key in the body with a null value instead of leaving it out.
QJsonValue orNull(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// A user record from a reply's data; anything unreadable fails with the call's text.
UserModel userFrom(const QJsonValue &data, const QString &defaultText)
{
    // The shape is checked first because toObject() on any other value gives an empty object,
    // which would hide the wrong type from the reader.
    if (!data.isObject()) {
        Logger::error(u"Reply data is not a user record"_s, kUserApiTag);
        throw ApiError(defaultText);
    }
    try {
        return UserModel::fromJson(data.toObject());
    } catch (const ModelParseError &) {
        // fromJson has logged what was wrong; the user reads the call's own text.
        throw ApiError(defaultText);
    }
}
} // namespace

UserApi::UserApi(ApiService &api)
    : m_api(api)
{
}

UserApi &UserApi::instance()
{
    // Replies checked here may carry code 401: make sure its handler is in place.
    AuthManager::instance();
    static UserApi api(ApiService::instance());
    return api;
}

QCoro::Task<UserModel> UserApi::getUserProfile(QString userId)
{
    const auto failedText = u"获取失败"_s;
    HttpBody body = jsonBody({{u"objectId"_s, userId}});
    const QJsonValue data = co_await ApiReply::post(m_api, u"user/profile"_s, std::move(body), failedText);
    co_return userFrom(data, failedText);
}

QCoro::Task<UserModel> UserApi::updateUserProfile(ProfileUpdate update)
{
    // All five keys go out each time. Gender is tested as an optional, not as a number, so a set 0
    // is sent as 0 and only an unset one becomes null.
    HttpBody body = jsonBody({
        {u"nickname"_s, orNull(update.nickname)},
        {u"avatar"_s, orNull(update.avatar)},
        {u"gender"_s, update.gender ? QJsonValue(*update.gender) : QJsonValue(QJsonValue::Null)},
        {u"signature"_s, orNull(update.signature)},
        {u"region"_s, orNull(update.region)},
    });
    const QJsonValue data = co_await ApiReply::post(m_api, u"user/updateProfile"_s, std::move(body), kUpdateFailedText);
    co_return userFrom(data, kUpdateFailedText);
}

QCoro::Task<UserModel> UserApi::updateUserSettings(UserSettings settings)
{
    // Uses the same path as the profile update but sends the settings key alone, so no profile
    // field goes out, not even as null. The reply is again read as a whole user record.
    HttpBody body = jsonBody({{u"settings"_s, settings.toMap()}});
    const QJsonValue data = co_await ApiReply::post(m_api, u"user/updateProfile"_s, std::move(body), kUpdateFailedText);
    co_return userFrom(data, kUpdateFailedText);
}

// The new password comes first and the old one second; both are strings, so swapped arguments
// would still compile. The result is true whenever the call returns, since failure arrives as an
// exception.
QCoro::Task<bool> UserApi::updatePassword(QString newPassword, QString oldPassword)
{
    HttpBody body = jsonBody({{u"password"_s, oldPassword}, {u"newPassword"_s, newPassword}});
    co_await ApiReply::post(m_api, u"user/updatePassword"_s, std::move(body), kUpdateFailedText);
    co_return true;
}

QCoro::Task<QList<DeviceModel>> UserApi::getDeviceList()
{
    const auto failedText = u"获取设备列表失败"_s;
    HttpBody noBody;
    const QJsonValue data = co_await ApiReply::post(m_api, u"user/deviceList"_s, std::move(noBody), failedText);
    // toArray() on anything else gives an empty array, which would look like a user without
    // devices.
    if (!data.isArray()) {
        Logger::error(u"Device list reply data is not a list"_s, kUserApiTag);
        throw ApiError(failedText);
    }
    QList<DeviceModel> devices;
    const QJsonArray list = data.toArray();
    devices.reserve(list.size());
    try {
        // One unreadable entry fails the whole list, and devices already read are discarded. The
        // error thrown here for a non-object lands in the catch below, like those from
        // DeviceModel::fromJson.
        for (const QJsonValue &element : list) {
            if (!element.isObject()) throw ModelParseError(u"a listed device is not an object"_s);
            devices.append(DeviceModel::fromJson(element.toObject()));
        }
    } catch (const ModelParseError &error) {
        Logger::error(u"Device list reply unreadable: "_s + error.message(), kUserApiTag);
        throw ApiError(failedText);
    }
    co_return devices;
}

QCoro::Task<> UserApi::logoutDevice(QString deviceId)
{
    HttpBody body = jsonBody({{u"deviceId"_s, deviceId}});
    // The reply's data is not used; a normal return means the call succeeded.
    co_await ApiReply::post(m_api, u"user/kickDevice"_s, std::move(body), u"下线设备失败"_s);
}

QCoro::Task<> UserApi::submitFeedback(QString contact, QString content, QString type)
{
    HttpBody body = jsonBody({
        {u"type"_s, type},
        {u"content"_s, content},
        {u"contact"_s, contact.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(contact)},
    });
    co_await ApiReply::post(m_api, u"user/feedback"_s, std::move(body), u"提交反馈失败"_s);
}
