#pragma once

#include "core/api/http_request.h"
#include "core/models/device_model.h"
#include "core/models/user_model.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

class ApiService;
struct UserSettings;

// Profile fields to change; a field left empty is sent as null, which the
// server reads as "keep".
struct ProfileUpdate
{
    std::optional<QString> avatar;
    std::optional<int> gender;
    std::optional<QString> nickname;
    std::optional<QString> region;
    std::optional<QString> signature;
};

// The signed-in user's own server paths: profile, settings, password, signed-in
// devices and feedback. Failing replies throw ApiError with the server's
// message or the call's default text; transport failures arrive as HttpError.
class UserApi
{
public:
    explicit UserApi(ApiService &api);

    // The process instance, over ApiService::instance().
    static UserApi &instance();

    QCoro::Task<UserModel> getUserProfile(QString userId);
    QCoro::Task<UserModel> updateUserProfile(ProfileUpdate update);
    QCoro::Task<UserModel> updateUserSettings(UserSettings settings);
    QCoro::Task<bool> updatePassword(QString newPassword, QString oldPassword);
    QCoro::Task<QList<DeviceModel>> getDeviceList();
    // Forces one of the user's devices offline.
    QCoro::Task<> logoutDevice(QString deviceId);
    // An empty `contact` is sent as null.
    QCoro::Task<> submitFeedback(QString contact, QString content, QString type);

private:
    ApiService &m_api;
};
