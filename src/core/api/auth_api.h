#pragma once

#include "core/api/http_request.h"
#include "core/models/user_model.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class ApiService;
class EncryptionManager;
class StorageService;

// What a new account is registered with.
struct Registration
{
    QString phone;
    QString email;
    QString password;
    QString nickname;
    // DeviceService::getDeviceInfo(), sent as it is.
    QJsonObject deviceInfo;
};

// The server's sign-in and account paths. A successful sign-in installs the
// session on the client: token, user id and device key on the REST client,
// the stored user record, the server version and the encryption keys.
//
// Failing replies throw ApiError with the server's message or the call's
// default text; transport failures arrive as HttpError.
class AuthApi
{
public:
    // Preference entries this class writes.
    static constexpr auto kUserEntry = "user";                    // the signed-in user without token or keys
    static constexpr auto kServerVersionEntry = "server_version"; // the last version a sign-in or check reported

    AuthApi(ApiService &api, EncryptionManager &encryption, StorageService &storage);

    // The process instance, over the process's REST client, keys and preferences.
    static AuthApi &instance();

    QCoro::Task<UserModel> login(QString account, QString password, QJsonObject deviceInfo);
    // `register` is a reserved word in C++.
    QCoro::Task<UserModel> registerUser(Registration registration);
    QCoro::Task<UserModel> loginWithToken(QString token, QString userId, QJsonObject deviceInfo);
    // False only when the server answers code 401 or 403; sent once, never
    // retried, and transport failures are thrown to the caller.
    QCoro::Task<bool> checkToken(QString token, QString userId, QJsonObject deviceInfo);
    // Tells the server, then forgets the token and the keys even when the
    // request failed.
    QCoro::Task<> logout(QJsonObject deviceInfo);

    QCoro::Task<> sendResetEmail(QString email);
    QCoro::Task<> resetPassword(QString captcha, QString email, QString newPassword);
    // `type` is "phone" (target: the number) or "email" (target: the address).
    QCoro::Task<> sendVerifyCode(QString target, QString type);
    QCoro::Task<> bindPhone(QString phone, QString verifyCode);
    QCoro::Task<> bindEmail(QString email, QString verifyCode);
    QCoro::Task<> deleteAccount();

private:
    // Reads a sign-in reply and installs its session.
    QCoro::Task<UserModel> completeSignIn(QJsonValue data, QString defaultText);
    void saveServerVersion(const QJsonValue &data);
    QCoro::Task<> setupEncryption(UserModel user);

    ApiService &m_api;
    EncryptionManager &m_encryption;
    StorageService &m_storage;
};
