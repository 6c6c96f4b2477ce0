/*
 * Turns account actions into POST requests and installs the session that a successful sign-in
 * returns. The three sign-in calls share one tail: the reply's data is parsed, the server version
 * saved, the credentials set on the REST client and the encryption manager, the user record
 * stored, and the keys set last. These and the account calls go through ApiReply, whereas
 * checkToken and logout post on the client directly and judge the outcome themselves. Logout also
 * compares the client's session generation around its request, so that it does not wipe a sign-in
 * that overtook it.
 */
#include "core/api/auth_api.h"

#include "core/api/api_error.h"
#include "core/api/api_reply.h"
#include "core/api/api_service.h"
#include "core/models/model_parse_error.h"
#include "core/services/auth_manager.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/storage_service.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {
const auto kAuthApiTag = u"AuthApi"_s;

const auto kSignInFailedText = u"登录失败"_s;

// A missing value and an empty string both count as no key.
bool hasText(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}
} // namespace

// Only references are kept, so the three objects must outlive this one and every coroutine still
// running on it.
AuthApi::AuthApi(ApiService &api, EncryptionManager &encryption, StorageService &storage)
    : m_api(api)
    , m_encryption(encryption)
    , m_storage(storage)
{
}

AuthApi &AuthApi::instance()
{
    // Replies checked here may carry code 401: make sure its handler is in place.
    AuthManager::instance();
    static AuthApi api(ApiService::instance(), EncryptionManager::instance(), StorageService::instance());
    return api;
}

// Arguments are taken by value: they live in the coroutine frame and stay valid across each
// co_await, even when the caller's own strings are gone.
QCoro::Task<UserModel> AuthApi::login(QString account, QString password, QJsonObject deviceInfo)
{
    Logger::info(u"login: account %1, device %2"_s.arg(
                     account, QString::fromUtf8(QJsonDocument(deviceInfo).toJson(QJsonDocument::Compact))),
                 kAuthApiTag);
    HttpBody body = jsonBody({{u"account"_s, account}, {u"password"_s, password}, {u"deviceInfo"_s, deviceInfo}});
    const QJsonValue data = co_await ApiReply::post(m_api, u"user/login"_s, std::move(body), kSignInFailedText);
    // Key names only: the values hold the token and the key material.
    Logger::info(u"login reply keys: "_s + data.toObject().keys().join(u", "_s), kAuthApiTag);
    co_return co_await completeSignIn(data, kSignInFailedText);
}

QCoro::Task<UserModel> AuthApi::registerUser(Registration registration)
{
    HttpBody body = jsonBody({
        {u"phone"_s, registration.phone},
        {u"email"_s, registration.email},
        {u"password"_s, registration.password},
        {u"nickname"_s, registration.nickname},
        {u"deviceInfo"_s, registration.deviceInfo},
        {u"verifyCode"_s, QJsonValue::Null},
    });
    const QJsonValue data = co_await ApiReply::post(m_api, u"user/register"_s, std::move(body), kSignInFailedText);
    co_return co_await completeSignIn(data, kSignInFailedText);
}

QCoro::Task<UserModel> AuthApi::loginWithToken(QString token, QString userId, QJsonObject deviceInfo)
{
    HttpBody body = jsonBody({{u"objectId"_s, userId}, {u"token"_s, token}, {u"deviceInfo"_s, deviceInfo}});
    const QJsonValue data =
        co_await ApiReply::post(m_api, u"user/loginWithToken"_s, std::move(body), kSignInFailedText);
    co_return co_await completeSignIn(data, kSignInFailedText);
}

QCoro::Task<bool> AuthApi::checkToken(QString token, QString userId, QJsonObject deviceInfo)
{
    HttpBody body = jsonBody({{u"objectId"_s, userId}, {u"token"_s, token}, {u"deviceInfo"_s, deviceInfo}});
    PostOptions options;
    options.maxRetries = 0;
    // Posted without ApiReply, which would throw on a failing code: here 401 and 403 are answers
    // to return, not errors.
    const HttpResponse response = co_await m_api.post(u"user/checkToken"_s, std::move(body), std::move(options));

    const QJsonObject reply = response.data.toObject();
    const QJsonValue code = reply.value("code"_L1);
    // Only a numeric code rejects the token: 401 gives false, while 500, the text "401" or a reply
    // without a code goes on to true.
    if (code.isDouble() && (code.toDouble() == 401 || code.toDouble() == 403)) co_return false;

    const QJsonValue data = reply.value("data"_L1);
    if (data.isObject()) {
        // The version is a label for the about page: failing to keep it must not
        // make a valid session look like a failed check.
        try {
            saveServerVersion(data);
        } catch (const StorageError &error) {
            Logger::warning(u"checkToken: could not save the server version: "_s + error.message(), kAuthApiTag);
        }
    }
    co_return true;
}

QCoro::Task<> AuthApi::logout(QJsonObject deviceInfo)
{
    // Noted before the first wait, since a value read later could already include the newer
    // sign-in. With 4 here and 5 after the request, logout leaves without clearing anything.
    const quint64 generation = m_api.sessionGeneration();
    try {
        HttpBody body = jsonBody({{u"deviceInfo"_s, deviceInfo}});
        PostOptions options;
        // A retry would be built from whatever credentials the client holds by
        // then: none after a local sign-out, or a newer session's.
        options.maxRetries = 0;
        co_await m_api.post(u"user/logout"_s, std::move(body), std::move(options));
    } catch (const std::exception &error) {
        Logger::error(u"退出失败: "_s + errorText(error));
    }
    // A sign-in that finished while the request was out owns the credentials and keys now.
    if (m_api.sessionGeneration() != generation) {
        Logger::info(u"logout: a newer session is signed in, its credentials stay"_s, kAuthApiTag);
        co_return;
    }
    // Stopped half-way: a sign-in made meanwhile keeps its keys too.
    if (!co_await m_api.clearToken()) co_return;
    co_await m_encryption.clearKeys();
}

// This and the account calls below drop the reply's data: finishing without an exception is the
// sign of success.
QCoro::Task<> AuthApi::sendResetEmail(QString email)
{
    HttpBody body = jsonBody({{u"email"_s, email}, {u"type"_s, u"resetPassword"_s}});
    co_await ApiReply::post(m_api, u"user/sendCaptcha"_s, std::move(body), u"发送失败"_s);
}

QCoro::Task<> AuthApi::resetPassword(QString captcha, QString email, QString newPassword)
{
    HttpBody body = jsonBody({{u"captcha"_s, captcha}, {u"email"_s, email}, {u"newPassword"_s, newPassword}});
    co_await ApiReply::post(m_api, u"user/updatePasswordWithCaptcha"_s, std::move(body), u"重置失败"_s);
}

QCoro::Task<> AuthApi::sendVerifyCode(QString target, QString type)
{
    HttpBody body = jsonBody({{u"target"_s, target}, {u"type"_s, type}});
    co_await ApiReply::post(m_api, u"user/sendVerifyCode"_s, std::move(body), u"发送验证码失败"_s);
}

QCoro::Task<> AuthApi::bindPhone(QString phone, QString verifyCode)
{
    HttpBody body = jsonBody({{u"phone"_s, phone}, {u"verifyCode"_s, verifyCode}});
    co_await ApiReply::post(m_api, u"user/bindPhone"_s, std::move(body), u"绑定手机号失败"_s);
}

QCoro::Task<> AuthApi::bindEmail(QString email, QString verifyCode)
{
    HttpBody body = jsonBody({{u"email"_s, email}, {u"verifyCode"_s, verifyCode}});
    co_await ApiReply::post(m_api, u"user/bindEmail"_s, std::move(body), u"绑定邮箱失败"_s);
}

// Only sends the request: this method itself leaves the token, the keys and the stored user record
// in place.
QCoro::Task<> AuthApi::deleteAccount()
{
    HttpBody noBody;
    co_await ApiReply::post(m_api, u"user/deleteAccount"_s, std::move(noBody), u"注销账号失败"_s);
}

// Nothing is stored until the record has parsed, so an unreadable reply leaves the earlier session
// as it was.
QCoro::Task<UserModel> AuthApi::completeSignIn(QJsonValue data, QString defaultText)
{
    if (!data.isObject()) {
        Logger::error(u"Sign-in reply carries no user record"_s, kAuthApiTag);
        throw ApiError(defaultText);
    }
    std::optional<UserModel> user;
    try {
        user = UserModel::fromJson(data.toObject());
    } catch (const ModelParseError &) {
        // fromJson has logged what was wrong; the user reads the call's own text.
        throw ApiError(defaultText);
    }
    saveServerVersion(data);
    // Passed as a copy, because the full record, token and keys included, is moved out to the
    // caller afterwards.
    co_await setupEncryption(*user);
    co_return std::move(*user);
}

void AuthApi::saveServerVersion(const QJsonValue &data)
{
    // Data that is no object, a missing entry or a value that is not a string all read as empty
    // text, and the version stored earlier then stays.
    const QString version = data.toObject().value("serverVersion"_L1).toString();
    if (!version.isEmpty()) m_storage.setString(QString::fromLatin1(kServerVersionEntry), version);
}

QCoro::Task<> AuthApi::setupEncryption(UserModel user)
{
    const QString token = user.token.value_or(QString());
    // No device record, or one without a key, gives an empty device key.
    const QString deviceKey = user.device ? user.device->key.value_or(QString()) : QString();
    // Comes first because setToken moves the session generation: from then on a logout still
    // waiting for its request sees a newer session and leaves this one alone.
    co_await m_api.setToken(token, user.objectId, deviceKey);
    co_await m_encryption.setToken(token);

    // The token stays with the REST client and the keys in the secure store only.
    const QByteArray stored = QJsonDocument(user.toStoredJson()).toJson(QJsonDocument::Compact);
    m_storage.setString(QString::fromLatin1(kUserEntry), QString::fromUtf8(stored));

    const bool hasMasterKey = hasText(user.masterKey);
    // A master key alone is enough, and so is an AES key together with an HMAC key. With only
    // aesKey given, setKeys is not called and the sign-in still succeeds.
    if (!hasMasterKey && !(hasText(user.aesKey) && hasText(user.hmacKey))) co_return;
    try {
        // Parts that were not sent go as empty strings, and a missing key version counts as "1".
        co_await m_encryption.setKeys(user.aesKey.value_or(QString()), user.hmacKey.value_or(QString()),
                                      user.keyVersion.value_or(u"1"_s), user.masterKey.value_or(QString()));
    } catch (const std::exception &error) {
        // The session works without keys: traffic then stays plain.
        Logger::error(u"Failed to save encryption keys: "_s + errorText(error), kAuthApiTag);
    }
}
