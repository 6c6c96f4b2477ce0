/*
 * Plays the account service in memory: handlers registered on the fake server sign users in, check
 * tokens and change accounts, passwords and devices. Accounts and issued sessions live in two
 * lists. A sign-in finds or creates the account, issues a session with its token and keys, and
 * makes it known to the server; later requests are matched to that session by token and reach the
 * account through its user id. Pointers into these lists hold only until the list changes, so
 * handlers copy what they need before they end a session.
 */
#include "fake_user_routes.h"

#include "core/models/iso_date_time.h"
#include "core/utils/clock.h"
#include "core/utils/crypto/key_derivation_settings.h"
#include "fake_brevant_server.h"
#include "fake_request.h"
#include "fake_response.h"
#include "server_crypto.h"

#include <QJsonArray>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
QString isoNow()
{
    return IsoDateTime::fromDateTime(now()).toString();
}

FakeResponse ok(const QJsonValue &data = QJsonValue::Undefined)
{
    return FakeResponse::envelope(200, u"success"_s, data);
}

// For refusals given when the caller may have no usable session, such as a failed login or a dead
// token. Handlers that have already found the session report errors such as a wrong old password
// through FakeResponse::envelope and leave encrypt alone.
FakeResponse refused(int code, const QString &message)
{
    FakeResponse response = FakeResponse::envelope(code, message);
    // A session the server no longer knows has no keys to seal with.
    response.encrypt = false;
    return response;
}

QString textOf(const QJsonObject &body, const QString &key)
{
    return body.value(key).toString();
}
} // namespace

FakeUserRoutes::FakeUserRoutes(FakeBrevantServer &server, QObject *parent)
    : QObject(parent)
    , m_server(server)
{
    install();
}

FakeUserRoutes::~FakeUserRoutes() = default;

void FakeUserRoutes::install()
{
    const auto route = [this](const QString &path, FakeResponse (FakeUserRoutes::*handler)(const FakeRequest &)) {
        // The server keeps this handler and may outlive the routes, so the guarded pointer turns a
        // late request into a 404 instead of a call on a destroyed object.
        m_server.on(u"POST"_s, path, [self = QPointer(this), handler, path](const FakeRequest &request) {
            if (!self) return refused(404, u"user routes gone"_s);
            // Looked up on each request, so a reply set or cleared after install() takes effect at
            // once. It goes ahead of the handler, which then neither checks the token nor changes
            // any state.
            if (const auto scripted = self->m_replies.constFind(path); scripted != self->m_replies.cend())
                return *scripted;
            return (self->*handler)(request);
        });
    };
    route(u"user/login"_s, &FakeUserRoutes::login);
    route(u"user/register"_s, &FakeUserRoutes::registerAccount);
    route(u"user/loginWithToken"_s, &FakeUserRoutes::loginWithToken);
    route(u"user/checkToken"_s, &FakeUserRoutes::checkToken);
    route(u"user/logout"_s, &FakeUserRoutes::logout);
    route(u"user/get"_s, &FakeUserRoutes::getUsers);
    route(u"user/profile"_s, &FakeUserRoutes::profile);
    route(u"user/updateProfile"_s, &FakeUserRoutes::updateProfile);
    route(u"user/updatePassword"_s, &FakeUserRoutes::updatePassword);
    route(u"user/deviceList"_s, &FakeUserRoutes::deviceList);
    route(u"user/kickDevice"_s, &FakeUserRoutes::kickDevice);
    route(u"user/sendCaptcha"_s, &FakeUserRoutes::sendCaptcha);
    route(u"user/updatePasswordWithCaptcha"_s, &FakeUserRoutes::resetPassword);
    route(u"user/deleteAccount"_s, &FakeUserRoutes::deleteAccount);
    m_server.on(u"POST"_s, u"user/sendVerifyCode"_s, ok());
    // Registered directly because bind() takes the field name as a second argument, which the
    // handler type of route() has no room for.
    m_server.on(u"POST"_s, u"user/bindPhone"_s, [self = QPointer(this)](const FakeRequest &request) {
        return self ? self->bind(request, u"phone"_s) : refused(404, u"user routes gone"_s);
    });
    m_server.on(u"POST"_s, u"user/bindEmail"_s, [self = QPointer(this)](const FakeRequest &request) {
        return self ? self->bind(request, u"email"_s) : refused(404, u"user routes gone"_s);
    });
    m_server.on(u"POST"_s, u"user/feedback"_s, [self = QPointer(this)](const FakeRequest &request) {
        if (!self) return refused(404, u"user routes gone"_s);
        if (!self->authenticated(request)) return refused(401, u"登录已过期"_s);
        return ok();
    });
}

void FakeUserRoutes::addAccount(const Account &account)
{
    m_accounts.append(account);
}

void FakeUserRoutes::setSettings(const QString &userId, const QJsonObject &settings)
{
    // An id without an account is ignored. The new settings replace the old ones as a whole.
    if (Account *known = findAccount(userId)) known->settings = settings;
}

void FakeUserRoutes::setReply(const QString &path, const FakeResponse &reply)
{
    // Stays in force for every later request to the path until clearReply(); a second reply for
    // the same path replaces the first.
    m_replies.insert(path, reply);
}

void FakeUserRoutes::clearReply(const QString &path)
{
    m_replies.remove(path);
}

std::optional<FakeUserRoutes::Account> FakeUserRoutes::account(const QString &userId) const
{
    // Returns a copy, so changes made to the result do not reach the stored account; findAccount()
    // is the way to edit one.
    for (const Account &known : m_accounts)
        if (known.objectId == userId) return known;
    return std::nullopt;
}

// The pointer leads into m_accounts and is valid only until an account is added or removed.
FakeUserRoutes::Account *FakeUserRoutes::findAccount(const QString &userId)
{
    for (Account &known : m_accounts)
        if (known.objectId == userId) return &known;
    return nullptr;
}

FakeUserRoutes::Account *FakeUserRoutes::findAccountByName(const QString &name)
{
    // Accounts without a phone or email hold empty strings, so an empty name would match the first
    // of them. Registering with just a phone would then be refused as a duplicate because of its
    // empty email.
    if (name.isEmpty()) return nullptr;
    for (Account &known : m_accounts)
        if (known.account == name || known.phone == name || known.email == name) return &known;
    return nullptr;
}

// Creates the session, files it in m_sessions and registers it with the server before returning,
// so that the server has the keys by the time the client uses them. The result is a copy: a later
// setTokenState() does not show in it.
FakeUserRoutes::IssuedSession FakeUserRoutes::issueSession(const QString &userId, const QJsonObject &deviceInfo)
{
    // One counter numbers the device, the token and the fallback key, so the first session gets
    // "device-1", a token made of "tok-1-" and 24 hex digits, and "device-key-1" when the client
    // sent no key.
    const int serial = ++m_issued;
    IssuedSession issued;
    issued.deviceInfo = deviceInfo;
    issued.deviceId = u"device-%1"_s.arg(serial);
    issued.session.token = u"tok-%1-"_s.arg(serial) + QString::fromLatin1(ServerCrypto::randomBytes(12).toHex());
    issued.session.userId = userId;
    const QString key = deviceInfo.value("key"_L1).toString();
    issued.session.deviceKey = key.isEmpty() ? u"device-key-%1"_s.arg(serial) : key;

    // The form decides what the client is given: nothing, the two finished keys, or one master
    // key. signInData() later tells these apart by which of the texts are empty.
    switch (m_keyForm) {
    case KeyForm::none:
        break;
    case KeyForm::plain: {
        const ServerCrypto::Keys keys{
            .aesKey = ServerCrypto::randomBytes(32), .hmacKey = ServerCrypto::randomBytes(32), .keyVersion = u"1"_s};
        issued.aesKey = ServerCrypto::keyText(keys.aesKey);
        issued.hmacKey = ServerCrypto::keyText(keys.hmacKey);
        issued.keyVersion = keys.keyVersion;
        issued.session.keys = keys;
        break;
    }
    case KeyForm::master: {
        const QByteArray master = ServerCrypto::randomBytes(32);
        // The server side keeps the derived keys, while the client is handed only the master key
        // and must derive the same pair with the same settings.
        auto keys = ServerCrypto::deriveFromMasterKey(master, KeyDerivationSettings::current());
        keys.keyVersion = u"2"_s;
        issued.masterKey = ServerCrypto::keyText(master);
        issued.keyVersion = keys.keyVersion;
        issued.session.keys = keys;
        break;
    }
    }
    m_sessions.append(issued);
    m_server.addSession(issued.session);
    return issued;
}

void FakeUserRoutes::setTokenState(const QString &token, TokenState state)
{
    // Only the state kept here changes; the server's own session and its keys remain, unlike after
    // endSession().
    for (IssuedSession &issued : m_sessions)
        if (issued.session.token == token) issued.state = state;
}

std::optional<FakeUserRoutes::IssuedSession> FakeUserRoutes::session(const QString &token) const
{
    for (const IssuedSession &issued : m_sessions)
        if (issued.session.token == token) return issued;
    return std::nullopt;
}

// Pass a copy of the token, not a reference into m_sessions: the removal below would destroy the
// string while it is still needed. Pointers and iterators into m_sessions are invalid afterwards.
// The token stops authenticating here at once, although the server forgets it only when the queued
// call runs.
void FakeUserRoutes::endSession(const QString &token)
{
    m_sessions.removeIf([&](const IssuedSession &issued) { return issued.session.token == token; });
    // The server keeps the keys until the reply that ends the session has been
    // sealed with them; it is sent right after the handler returns.
    QMetaObject::invokeMethod(
        this,
        [server = QPointer(&m_server), token] {
            if (server) server->removeSession(token);
        },
        Qt::QueuedConnection);
}

void FakeUserRoutes::addDevice(const QString &userId, const QJsonObject &device)
{
    m_extraDevices.append({userId, device});
}

// Finds the valid session behind a request, or returns null for a missing or unknown token and for
// one marked expired or revoked. The pointer leads into m_sessions, so it must not be used after a
// session is issued or ended.
FakeUserRoutes::IssuedSession *FakeUserRoutes::authenticated(const FakeRequest &request)
{
    QString token = request.header("token");
    const QString authorization = request.header("Authorization");
    // The "token" header has priority; the Authorization header is read only without it. "Bearer "
    // is 7 characters long, so "Bearer tok-1-ab" yields "tok-1-ab".
    if (token.isEmpty() && authorization.startsWith(u"Bearer "_s)) token = authorization.mid(7);
    if (token.isEmpty()) return nullptr;
    for (IssuedSession &issued : m_sessions)
        if (issued.session.token == token && issued.state == TokenState::valid) return &issued;
    return nullptr;
}

QJsonObject FakeUserRoutes::userJson(const Account &account) const
{
    QJsonObject user{
        {u"objectId"_s, account.objectId},
        {u"nickname"_s, account.nickname},
        {u"avatar"_s, account.avatar},
        {u"gender"_s, account.gender ? QJsonValue(*account.gender) : QJsonValue(QJsonValue::Null)},
        {u"signature"_s, account.signature},
        {u"phone"_s, account.phone},
        {u"email"_s, account.email},
        {u"region"_s, account.region},
        {u"online"_s, true},
        {u"createdAt"_s, u"2024-03-01T08:00:00.000Z"_s},
    };
    if (!account.settings.isEmpty()) user.insert(u"settings"_s, account.settings);
    return user;
}

QJsonObject FakeUserRoutes::deviceJson(const IssuedSession &issued, bool withToken) const
{
    QJsonObject device{
        {u"objectId"_s, issued.deviceId},
        {u"userId"_s, issued.session.userId},
        {u"platform"_s, issued.deviceInfo.value("platform"_L1).toString(u"windows"_s)},
        {u"name"_s, issued.deviceInfo.value("name"_L1).toString(u"Desktop"_s)},
        {u"key"_s, issued.session.deviceKey},
        {u"status"_s, u"online"_s},
        {u"online"_s, true},
        {u"loginAt"_s, isoNow()},
    };
    // Only the sign-in answer carries the token; the device list leaves it out, so one device does
    // not learn the token of another.
    if (withToken) device.insert(u"token"_s, issued.session.token);
    return device;
}

QJsonObject FakeUserRoutes::envelopeData(const QJsonObject &data) const
{
    QJsonObject withVersion = data;
    if (!m_serverVersion.isEmpty()) withVersion.insert(u"serverVersion"_s, m_serverVersion);
    return withVersion;
}

QJsonObject FakeUserRoutes::signInData(const IssuedSession &issued) const
{
    const auto known = account(issued.session.userId);
    // A session may be issued for a user id that has no account; the answer then names just the id
    // next to the token and device.
    QJsonObject data = known ? userJson(*known) : QJsonObject{{u"objectId"_s, issued.session.userId}};
    data.insert(u"token"_s, issued.session.token);
    data.insert(u"device"_s, deviceJson(issued, true));
    if (!issued.masterKey.isEmpty()) {
        data.insert(u"masterKey"_s, issued.masterKey);
        data.insert(u"newKeys"_s, true);
    }
    // The two keys are always set together in issueSession(), so testing one of them covers both.
    // With KeyForm::none neither branch runs and "newKeys" is absent.
    if (!issued.aesKey.isEmpty()) {
        data.insert(u"aesKey"_s, issued.aesKey);
        data.insert(u"hmacKey"_s, issued.hmacKey);
        data.insert(u"newKeys"_s, true);
    }
    if (!issued.keyVersion.isEmpty()) data.insert(u"keyVersion"_s, issued.keyVersion);
    return envelopeData(data);
}

FakeResponse FakeUserRoutes::login(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    const Account *known = findAccountByName(textOf(body, u"account"_s));
    // An unknown account and a wrong password get the same answer.
    if (!known || known->password != textOf(body, u"password"_s)) return refused(400, u"账号或密码错误"_s);
    return ok(signInData(issueSession(known->objectId, body.value("deviceInfo"_L1).toObject())));
}

FakeResponse FakeUserRoutes::registerAccount(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    const QString phone = textOf(body, u"phone"_s);
    const QString email = textOf(body, u"email"_s);
    // Each value is compared with the account name, phone and email of every account, so a phone
    // already used as an account name is refused as well.
    if (findAccountByName(phone) || findAccountByName(email)) return refused(400, u"该账号已注册"_s);
    Account created{.objectId = u"user-%1"_s.arg(m_accounts.size() + 1),
                    .account = phone.isEmpty() ? email : phone,
                    .password = textOf(body, u"password"_s),
                    .nickname = textOf(body, u"nickname"_s),
                    .phone = phone,
                    .email = email};
    // Has to come before signInData(), which looks the account up by id to fill in the profile.
    addAccount(created);
    return ok(signInData(issueSession(created.objectId, body.value("deviceInfo"_L1).toObject())));
}

FakeResponse FakeUserRoutes::loginWithToken(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    const QString token = textOf(body, u"token"_s);
    for (IssuedSession &issued : m_sessions) {
        // Token and user id must both match; a known token with another user's id ends in the 401
        // below.
        if (issued.session.token != token || issued.session.userId != textOf(body, u"objectId"_s)) continue;
        // A revoked session can't be brought back, but an expired one can: checkToken() answers it
        // 401, this login makes it valid again, and the next checkToken() answers 200.
        if (issued.state == TokenState::revoked) break;
        // The same token again, with the session's keys handed out anew.
        issued.state = TokenState::valid;
        return ok(signInData(issued));
    }
    return refused(401, u"登录已失效"_s);
}

FakeResponse FakeUserRoutes::checkToken(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    // The token under test comes from the body, not from the headers, so expired and revoked
    // sessions can be found and told apart by code: 401 for expired, 403 for revoked.
    const auto issued = session(textOf(body, u"token"_s));
    if (!issued || issued->session.userId != textOf(body, u"objectId"_s)) return refused(401, u"登录已过期"_s);
    switch (issued->state) {
    case TokenState::valid:
        return ok(envelopeData({}));
    case TokenState::expired:
        return refused(401, u"登录已过期"_s);
    case TokenState::revoked:
        return refused(403, u"登录已失效"_s);
    }
    return refused(401, u"登录已过期"_s);
}

FakeResponse FakeUserRoutes::logout(const FakeRequest &request)
{
    const IssuedSession *issued = authenticated(request);
    if (!issued) return refused(401, u"登录已过期"_s);
    // Copied because endSession() removes the entry that issued points to.
    const QString token = issued->session.token;
    endSession(token);
    return ok();
}

FakeResponse FakeUserRoutes::getUsers(const FakeRequest &request)
{
    if (!authenticated(request)) return refused(401, u"登录已过期"_s);
    QJsonArray users;
    // Ids without an account are skipped, so the answer may be shorter than the request; the
    // others keep the order asked for.
    for (const QJsonValue &id : request.json().toObject().value("userIds"_L1).toArray())
        if (const auto known = account(id.toString())) users.append(userJson(*known));
    return ok(users);
}

FakeResponse FakeUserRoutes::profile(const FakeRequest &request)
{
    if (!authenticated(request)) return refused(401, u"登录已过期"_s);
    const auto known = account(textOf(request.json().toObject(), u"objectId"_s));
    if (!known) return FakeResponse::envelope(404, u"用户不存在"_s);
    return ok(userJson(*known));
}

FakeResponse FakeUserRoutes::updateProfile(const FakeRequest &request)
{
    const IssuedSession *issued = authenticated(request);
    if (!issued) return refused(401, u"登录已过期"_s);
    Account *known = findAccount(issued->session.userId);
    if (!known) return FakeResponse::envelope(404, u"用户不存在"_s);
    const QJsonObject body = request.json().toObject();
    // The object replaces the stored settings entirely, so keys missing from it are lost.
    if (body.value("settings"_L1).isObject()) known->settings = body.value("settings"_L1).toObject();
    // null means "keep".
    const auto take = [&](const char *key, QString &field) {
        // Any string is taken, an empty one included, which clears the field; a missing key or
        // another type leaves it as it was.
        if (body.value(QLatin1StringView(key)).isString()) field = body.value(QLatin1StringView(key)).toString();
    };
    take("nickname", known->nickname);
    take("avatar", known->avatar);
    take("signature", known->signature);
    take("region", known->region);
    if (body.value("gender"_L1).isDouble()) known->gender = body.value("gender"_L1).toInt();
    return ok(userJson(*known));
}

FakeResponse FakeUserRoutes::updatePassword(const FakeRequest &request)
{
    const IssuedSession *issued = authenticated(request);
    if (!issued) return refused(401, u"登录已过期"_s);
    Account *known = findAccount(issued->session.userId);
    const QJsonObject body = request.json().toObject();
    if (!known || known->password != textOf(body, u"password"_s)) return FakeResponse::envelope(400, u"原密码错误"_s);
    known->password = textOf(body, u"newPassword"_s);
    return ok();
}

FakeResponse FakeUserRoutes::deviceList(const FakeRequest &request)
{
    const IssuedSession *issued = authenticated(request);
    if (!issued) return refused(401, u"登录已过期"_s);
    const QString userId = issued->session.userId;
    QJsonArray devices;
    // Lists the user's sessions whatever their state, the caller's own among them, and then the
    // devices added by addDevice().
    for (const IssuedSession &other : std::as_const(m_sessions))
        if (other.session.userId == userId) devices.append(deviceJson(other, false));
    for (const auto &[owner, device] : std::as_const(m_extraDevices))
        if (owner == userId) devices.append(device);
    return ok(devices);
}

FakeResponse FakeUserRoutes::kickDevice(const FakeRequest &request)
{
    const IssuedSession *issued = authenticated(request);
    if (!issued) return refused(401, u"登录已过期"_s);
    const QString userId = issued->session.userId;
    const QString deviceId = textOf(request.json().toObject(), u"deviceId"_s);
    for (const IssuedSession &other : std::as_const(m_sessions)) {
        if (other.session.userId == userId && other.deviceId == deviceId) {
            const QString token = other.session.token;
            endSession(token);
            // Leaves the loop at once, since endSession() has changed the list being walked. A
            // device may also end its own session this way.
            return ok();
        }
    }
    // Devices from addDevice() have no session, so removing the entry is enough. The count tells
    // whether one matched; with 0 the id is unknown for this user.
    const auto removed = m_extraDevices.removeIf(
        [&](const auto &entry) { return entry.first == userId && entry.second.value("objectId"_L1) == deviceId; });
    if (removed == 0) return FakeResponse::envelope(404, u"设备不存在"_s);
    return ok();
}

FakeResponse FakeUserRoutes::sendCaptcha(const FakeRequest &request)
{
    // Nothing is sent or stored here: resetPassword() compares the captcha with the fixed
    // kVerifyCode.
    if (!findAccountByName(textOf(request.json().toObject(), u"email"_s)))
        return FakeResponse::envelope(404, u"邮箱未注册"_s);
    return ok();
}

FakeResponse FakeUserRoutes::resetPassword(const FakeRequest &request)
{
    const QJsonObject body = request.json().toObject();
    Account *known = findAccountByName(textOf(body, u"email"_s));
    if (!known || textOf(body, u"captcha"_s) != QLatin1StringView(kVerifyCode))
        return FakeResponse::envelope(400, u"验证码错误"_s);
    // Needs no session, as the captcha stands in for the old password. Sessions already issued
    // stay as they are.
    known->password = textOf(body, u"newPassword"_s);
    return ok();
}

// The field name serves twice: as the key of the new value in the body and to choose the member it
// is written to, "phone" or otherwise the email.
FakeResponse FakeUserRoutes::bind(const FakeRequest &request, const QString &field)
{
    const IssuedSession *issued = authenticated(request);
    if (!issued) return refused(401, u"登录已过期"_s);
    Account *known = findAccount(issued->session.userId);
    const QJsonObject body = request.json().toObject();
    if (!known || textOf(body, u"verifyCode"_s) != QLatin1StringView(kVerifyCode))
        return FakeResponse::envelope(400, u"验证码错误"_s);
    (field == u"phone"_s ? known->phone : known->email) = textOf(body, field);
    return ok();
}

FakeResponse FakeUserRoutes::deleteAccount(const FakeRequest &request)
{
    const IssuedSession *issued = authenticated(request);
    if (!issued) return refused(401, u"登录已过期"_s);
    const QString userId = issued->session.userId;
    m_accounts.removeIf([&](const Account &known) { return known.objectId == userId; });
    // Tokens are gathered first because endSession() removes entries from m_sessions, which must
    // not happen while the loop walks it. The caller's own session is among them, and the user id
    // was copied above for the same reason.
    QStringList tokens;
    for (const IssuedSession &other : std::as_const(m_sessions))
        if (other.session.userId == userId) tokens.append(other.session.token);
    for (const QString &token : tokens)
        endSession(token);
    return ok();
}
